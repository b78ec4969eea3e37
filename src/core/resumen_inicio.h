#pragma once

// The day's figures the home view adds to today's sales: the estimated
// profit and margin, today's prescriptions, those waiting for review, and
// whether a product was made with the assistant. Pure: they read only what
// they are given and the injected clock.

#include "core/dinero.h"
#include "core/json.h"
#include "core/reloj.h"

namespace inicio {

// Walks today's sales: a sale's first not-null profit key ("ganancia",
// "utilidad", "ganancia_estimada", "profit") counts when above 0; otherwise
// its amount minus its cost, when both are above 0; otherwise 26 % of its
// amount. Without any sale of the first two kinds the estimate is 26 % of
// `ventasHoy`; a negative sum gives 0.
Dinero gananciaEstimadaHoy(const Json &ventasHoyLista, Dinero ventasHoy);
// The one estimate every screen that works out the day's profit shows: the
// rule above over today's sales and their own total (venta::montoVenta).
Dinero gananciaEstimadaHoy(const Json &ventasHoyLista);

// The profit's share of the day's total in percent, 0 to 100; 0 without sales.
double margenEstimadoHoy(Dinero ganancia, Dinero ventasHoy);

// Prescriptions dated today. When none is, 0 if any prescription has a
// readable date, else all of them (records without dates count as today's).
qint64 recetasHoy(const Json &recetas, const reloj::Fuente &reloj = {});

// Prescriptions whose "estado" (else "estatus") contains "pend", "revis" or
// "valid", in any case.
qint64 recetasPendientes(const Json &recetas);

// "fuente" (else "origen") contains "ia" in any case, or "creado_con_ia" or
// "generado_ia" reads true, or "descripcion_ia" is not empty.
bool _productoCreadoConIa(const Json &producto);

} // namespace inicio
