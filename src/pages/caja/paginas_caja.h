#pragma once

// Where the pages of the sales records and the cash register lead: one
// destination for each page that the hub, the closing page and the sale
// detail push, and the one function that creates it.

#include <QWidget>

enum class DestinoCaja {
    historialVentas,
    corteCaja,
    historialCortes,
    reportesDia,
    ventasPendientes,
    metodosPago,
    descuentos,
    cancelacionesDevoluciones,
    // The cancellations and returns of sales (not their rules).
    cancelacionesOperacion,
};

// The page created without arguments; null for a page the program does not
// have yet.
QWidget *paginaDeCaja(DestinoCaja destino);
