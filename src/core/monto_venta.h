#pragma once

// The amount of a sale record, read the one way every figure of the day
// reads it: the home estimate here in the core and the sales layer above it.

#include "core/dinero.h"
#include "core/json.h"

namespace venta {

// "total_con_impuesto", else "total", whichever is not null first.
Dinero montoVenta(const Json &venta);

} // namespace venta
