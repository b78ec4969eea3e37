#pragma once

// Today's sales figures, derived on the PC from the loaded sales history
// (there is no server figure for them): which sales are today's, their total,
// count and average, the total of all loaded sales and today's payment
// groups. Computed afresh on every read; the clock comes in through the
// constructor.

#include "core/dinero.h"
#include "core/json.h"
#include "core/monto_venta.h"
#include "core/reloj.h"

#include <QList>
#include <QString>

namespace venta {

// One payment group of today's sales; `color` is an ARGB value.
struct PaymentMethodData {
    QString nombre;
    Dinero monto;
    double porcentaje = 0.0; // share of the day's total, 0 to 1
    quint32 color = 0;
};

// The records' one reading of a cancelled or returned sale
// (ventaRegistroCancelada), which the day's figures share with the pages.
bool ventaCancelada(const Json &venta);
// "metodo_pago", else "forma_pago" (an empty text or "null" does not count), else "Efectivo".
QString metodoPagoVenta(const Json &venta);
// "Tarjeta", "Transferencia", "Otro" or "Efectivo".
QString _normalizarMetodoPago(const QString &metodo);

class VentasHoy final {
public:
    // An empty clock reads reloj::ahora().
    explicit VentasHoy(reloj::Fuente reloj = {});

    // Today's sales in the loaded order, cancelled and returned ones left
    // out. When no loaded sale has a readable date at all, every loaded sale
    // counts as today's.
    Json ventasHoyLista(const Json &historial) const;
    Dinero ventasHoy(const Json &historial) const;
    qint64 ticketsHoy(const Json &historial) const;
    Dinero ticketPromedioHoy(const Json &historial) const;
    // The four groups in the order they first appear today, the missing ones
    // after them with 0; colours by position.
    QList<PaymentMethodData> metodosPagoHoy(const Json &historial) const;

    // Every loaded sale that is not cancelled, whatever its day.
    static Dinero ventasTotal(const Json &historial);

private:
    reloj::Fuente _reloj;
};

} // namespace venta
