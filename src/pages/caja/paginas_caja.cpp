#include "pages/caja/paginas_caja.h"

#include "pages/caja/corte_caja_page.h"
#include "pages/caja/historial_ventas_page.h"

QWidget *paginaDeCaja(DestinoCaja destino) {
    switch (destino) {
    case DestinoCaja::historialVentas:
        return new HistorialVentasPage;
    case DestinoCaja::corteCaja:
        return new CorteCajaPage;
    case DestinoCaja::historialCortes:
    case DestinoCaja::reportesDia:
    case DestinoCaja::ventasPendientes:
    case DestinoCaja::metodosPago:
    case DestinoCaja::descuentos:
    case DestinoCaja::cancelacionesDevoluciones:
    case DestinoCaja::cancelacionesOperacion:
        break;
    }
    return nullptr;
}
