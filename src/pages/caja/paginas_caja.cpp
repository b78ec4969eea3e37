/*
 * Turns a destination into a newly created page, so callers need only the enum and not the headers
 * of the pages.
 */
#include "pages/caja/paginas_caja.h"

#include "pages/ajustes/descuentos_page.h"
#include "pages/ajustes/metodos_pago_page.h"

#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/corte_caja_page.h"
#include "pages/caja/historial_cortes_page.h"
#include "pages/caja/historial_ventas_page.h"
#include "pages/caja/reglas_cancelacion_page.h"
#include "pages/caja/reporte_diario_page.h"
#include "pages/caja/ventas_pendientes_page.h"

QWidget *paginaDeCaja(DestinoCaja destino) {
    // Without a default case the compiler can warn when a new destination has no page here. Each
    // call creates a page without a parent, so the caller must give it an owner.
    switch (destino) {
    case DestinoCaja::historialVentas:
        return new HistorialVentasPage;
    case DestinoCaja::corteCaja:
        return new CorteCajaPage;
    case DestinoCaja::historialCortes:
        return new HistorialCortesCajaPage;
    case DestinoCaja::reportesDia:
        return new ReportesDiariosPage;
    case DestinoCaja::ventasPendientes:
        return new VentasPendientesPage;
    case DestinoCaja::cancelacionesDevoluciones:
        return new CancelacionesDevolucionesPage;
    case DestinoCaja::cancelacionesOperacion:
        return new CancelacionesOperacionPage;
    case DestinoCaja::metodosPago:
        return new ajustes::MetodosPagoPage;
    case DestinoCaja::descuentos:
        return new ajustes::DescuentosPage;
    }
    // Reached only by a value that matches none of the cases.
    return nullptr;
}
