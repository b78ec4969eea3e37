/*
 * Sums the amounts of the day's sales and passes list and total on to inicio::gananciaEstimadaHoy
 * for the estimate.
 */
#include "venta/reporte_dia.h"

#include "core/lectores.h"
#include "core/resumen_inicio.h"
#include "venta/ventas_hoy.h"

namespace venta {

Dinero gananciaEstimadaHoy(const Json &ventasHoyLista) {
    Dinero total;
    for (const Json &v : lectores::_lista(ventasHoyLista))
        total += montoVenta(v);
    return inicio::gananciaEstimadaHoy(ventasHoyLista, total);
}

} // namespace venta
