/*
 * Every figure for the day starts from the same filtered list, which is then summed, counted,
 * averaged or grouped by payment method, so the figures agree on which sales count. The all-time
 * total filters out cancelled sales only and needs no clock. The object holds nothing but its
 * clock; the history is passed in on each call.
 */
#include "venta/ventas_hoy.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "venta/registro_venta.h"

#include <QStringList>

#include <array>

namespace venta {

namespace {

// Needs one colour for each group name _normalizarMetodoPago can return; a fifth group would make
// at() throw.
const std::array<quint32, 4> kColoresPorPosicion = {0xFF059669, 0xFF2563EB, 0xFFF59E0B, 0xFF64748B};

Dinero sumar(const Json &ventas) {
    Dinero total;
    for (const Json &v : ventas)
        total += montoVenta(v);
    return total;
}

} // namespace

bool ventaCancelada(const Json &venta) {
    return ventaRegistroCancelada(venta);
}

QString metodoPagoVenta(const Json &venta) {
    const Json &registro = lectores::_map(venta);
    return lectores::_texto(json::campo(registro, "metodo_pago"),
                            lectores::_texto(json::campo(registro, "forma_pago"), QStringLiteral("Efectivo")));
}

// The order of the tests decides mixed texts: "Tarjeta o transferencia" is "Tarjeta". "SPEI" gives
// "Transferencia", "Cheque" gives "Otro", and an empty text counts as cash.
QString _normalizarMetodoPago(const QString &metodo) {
    const QString m = metodo.toLower();
    if (m.contains(QLatin1String("tarj")))
        return QStringLiteral("Tarjeta");
    if (m.contains(QLatin1String("trans")) || m.contains(QLatin1String("spei")))
        return QStringLiteral("Transferencia");
    if (!m.isEmpty() && !m.contains(QLatin1String("efect")))
        return QStringLiteral("Otro");
    return QStringLiteral("Efectivo");
}

VentasHoy::VentasHoy(reloj::Fuente reloj) : _reloj(std::move(reloj)) {}

Json VentasHoy::ventasHoyLista(const Json &historial) const {
    // The clock is read once per list, so a midnight passing during the loop cannot split the
    // sales over two days.
    const QDate hoy = (_reloj ? _reloj().toLocalTime() : reloj::ahora()).date();
    Json deHoy = Json::array();
    Json vigentes = Json::array();
    bool algunaFechada = false;
    if (!historial.is_array())
        return deHoy;
    // Both candidate lists are filled in one pass, since whether any sale has a date is known only
    // at the end. A cancelled sale dated yesterday plus a valid undated one gives an empty day,
    // not one sale.
    for (const Json &v : historial) {
        const Json &venta = lectores::_map(v);
        const std::optional<QDateTime> fecha = fechas::_fechaItem(venta);
        algunaFechada = algunaFechada || fecha.has_value();
        if (ventaCancelada(venta))
            continue;
        vigentes.push_back(venta);
        if (fecha && fecha->date() == hoy)
            deHoy.push_back(venta);
    }
    // Dated or not is a trait of the data: a cancelled sale with a date still
    // says that the others' missing dates are not today.
    return algunaFechada ? deHoy : vigentes;
}

Dinero VentasHoy::ventasHoy(const Json &historial) const {
    return sumar(ventasHoyLista(historial));
}

qint64 VentasHoy::ticketsHoy(const Json &historial) const {
    return static_cast<qint64>(ventasHoyLista(historial).size());
}

// Sum and count come from one list, so they always describe the same sales. On a day without
// sales, dividido receives a count of 0.
Dinero VentasHoy::ticketPromedioHoy(const Json &historial) const {
    const Json hoy = ventasHoyLista(historial);
    return sumar(hoy).dividido(static_cast<qint64>(hoy.size()));
}

QList<PaymentMethodData> VentasHoy::metodosPagoHoy(const Json &historial) const {
    QList<PaymentMethodData> grupos;
    // Finds the group or appends it with zero. The reference points into `grupos` and a later
    // append can invalidate it, so it is used at once and not kept.
    auto grupo = [&grupos](const QString &nombre) -> PaymentMethodData & {
        for (PaymentMethodData &g : grupos) {
            if (g.nombre == nombre)
                return g;
        }
        grupos.append({nombre, Dinero(), 0.0, 0});
        return grupos.last();
    };
    for (const Json &venta : ventasHoyLista(historial))
        grupo(_normalizarMetodoPago(metodoPagoVenta(venta))).monto += montoVenta(venta);
    for (const char *nombre : {"Efectivo", "Tarjeta", "Transferencia", "Otro"})
        grupo(QString::fromLatin1(nombre));

    Dinero total;
    for (const PaymentMethodData &g : grupos)
        total += g.monto;
    // Shares need the finished total, hence a second pass. Card sales of 300 followed by cash of
    // 100 give "Tarjeta" 0.75 and "Efectivo" 0.25, then the two empty groups; "Tarjeta" takes the
    // first colour because it came first.
    for (qsizetype i = 0; i < grupos.size(); ++i) {
        grupos[i].porcentaje = grupos[i].monto.fraccionDe(total);
        grupos[i].color = kColoresPorPosicion.at(static_cast<std::size_t>(i));
    }
    return grupos;
}

Dinero VentasHoy::ventasTotal(const Json &historial) {
    Json vigentes = Json::array();
    if (historial.is_array()) {
        for (const Json &v : historial) {
            if (!ventaCancelada(v))
                vigentes.push_back(v);
        }
    }
    return sumar(vigentes);
}

} // namespace venta
