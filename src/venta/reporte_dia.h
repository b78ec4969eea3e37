#pragma once

// What the reports show of the day, built on the PC from the loaded lists:
// the estimated profit.

#include "core/dinero.h"
#include "core/json.h"

namespace venta {

// The sales' own profit figures, else amount less cost; without any, 26 % of
// the day's total. Never below 0.
Dinero gananciaEstimadaHoy(const Json &ventasHoyLista);

} // namespace venta
