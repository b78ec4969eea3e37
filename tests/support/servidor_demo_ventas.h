#pragma once

// How the sample pharmacy reads its own sale records, shared by the counter's
// summary, the closing and the daily report so they never differ.

#include "core/dinero.h"
#include "core/json.h"
#include "core/lectores.h"

namespace demo {

// Neither cancelled nor returned.
inline bool ventaVigente(const Json &venta) {
    const QString estado = json::texto(json::campo(venta, "estado"));
    return !lectores::_bool(json::campo(venta, "cancelada"), false) && estado != QLatin1String("cancelada") &&
           estado != QLatin1String("devuelta");
}

// The sale's amount less the cost it was booked with; a sale without a cost
// is estimated at 26 % of its amount, as the program estimates it.
inline Dinero gananciaVenta(const Json &venta) {
    const Dinero monto = Dinero::leer(json::campo(venta, "total"));
    const Dinero costo = Dinero::leer(json::campo(venta, "costo_total"));
    if (monto > Dinero() && costo > Dinero())
        return monto - costo;
    return (monto * 26).dividido(100);
}

} // namespace demo
