/*
 * Picks the amount field of a sale and hands it to `Dinero`; a value that is not a map is read as
 * an empty record.
 */
#include "core/monto_venta.h"

#include "core/lectores.h"

namespace venta {

Dinero montoVenta(const Json &venta) {
    return Dinero::leer(json::primeroNoNulo(lectores::_map(venta), {"total_con_impuesto", "total"}));
}

} // namespace venta
