/*
 * Reads the time limits out of the stored rules and holds a sale's date against them.
 * horasCancelacion and diasDevolucion pass through limiteRegla, which leaves the text parsing to
 * limiteDeTexto; fueraDePlazo uses the result and returns the message to show, or an empty text.
 */
#include "venta/reglas_cancelacion.h"

#include "core/fechas.h"

#include <algorithm>
#include <cmath>

namespace venta {

Json reglasCancelacionPorDefecto() {
    return Json{{"permitir_cancelaciones", true}, {"permitir_devoluciones", true},
                {"requiere_admin", true},         {"pedir_motivo", true},
                {"regresar_stock", true},         {"registrar_movimiento", true},
                {"imprimir_comprobante", true},   {"horas_cancelacion", 24},
                {"dias_devolucion", 7},           {"nota_interna", ""}};
}

std::optional<qint64> limiteDeTexto(const QString &texto) {
    const QString t = texto.trimmed();
    bool ok = false;
    // Integers are tried first because a double would round large ones, those past 2^53.
    if (const qint64 n = t.toLongLong(&ok); ok)
        return n;
    const double d = t.toDouble(&ok);
    // A whole number written as a decimal; past the range of one it is none.
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.0e18)
        return std::nullopt;
    // The bound of 9.0e18 lies under the qint64 maximum of about 9.22e18, so this cast cannot
    // overflow.
    return static_cast<qint64>(d);
}

std::optional<qint64> limiteRegla(const Json &valor) {
    if (valor.is_null() || valor.is_boolean() || valor.is_object() || valor.is_array() || valor.is_discarded())
        return std::nullopt;
    return limiteDeTexto(json::texto(valor));
}

qint64 horasCancelacion(const Json &reglas) {
    return limiteRegla(json::campo(reglas, "horas_cancelacion")).value_or(24);
}

qint64 diasDevolucion(const Json &reglas) {
    return limiteRegla(json::campo(reglas, "dias_devolucion")).value_or(7);
}

QString fueraDePlazo(const Json &reglas, const Json &venta, const QString &tipo, const QDateTime &ahora) {
    // Far-off limits stay far off without overflowing the arithmetic.
    constexpr qint64 kTope = 1'000'000'000;
    const std::optional<QDateTime> fecha = fechas::_parseFechaFlexible(json::textoDe(json::campo(venta, "fecha")));
    if (!fecha)
        return {};
    // Any type other than "devolucion" is held to the cancellation hours.
    if (tipo == QLatin1String("devolucion")) {
        const qint64 dias = diasDevolucion(reglas);
        // The last instant still counts as in time. Only the arithmetic uses the clamped value;
        // the message shows the stored one.
        if (ahora <= fecha->addDays(std::clamp(dias, -kTope, kTope)))
            return {};
        return QStringLiteral("La venta supera el plazo para devolver (%1 dias).").arg(dias);
    }
    const qint64 horas = horasCancelacion(reglas);
    // At 24 hours this adds 86400 seconds: a sale of 10:00 can be cancelled until 10:00 the next
    // day.
    if (ahora <= fecha->addSecs(std::clamp(horas, -kTope, kTope) * 3600))
        return {};
    return QStringLiteral("La venta supera el plazo para cancelar (%1 h).").arg(horas);
}

} // namespace venta
