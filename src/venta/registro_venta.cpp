/*
 * Reads single values out of loosely typed sale records and turns them into what a page or ticket
 * shows. banderaRegistro settles the flag, ventaRegistroCancelada combines it with the sale's
 * state, and anulacionVenta builds on both and on the date reading. The functions keep no state
 * and leave the record unchanged.
 */
#include "venta/registro_venta.h"

#include "core/lectores.h"

#include <QDateTime>

namespace venta {

QString fechaRegistroVenta(const Json &valor) {
    const QString texto = valor.is_null() ? QString() : json::texto(valor).trimmed();
    if (texto.isEmpty() || texto == QLatin1String("null"))
        return QStringLiteral("Sin fecha");
    // The parsing works on a copy, so a date that cannot be read comes back with its blank
    // untouched.
    QString iso = texto;
    if (!iso.contains(QLatin1Char('T'))) {
        if (const qsizetype blanco = iso.indexOf(QLatin1Char(' ')); blanco >= 0)
            iso[blanco] = QLatin1Char('T');
    }
    QDateTime fecha = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!fecha.isValid())
        fecha = QDateTime::fromString(iso, Qt::ISODate);
    if (!fecha.isValid())
        return texto;
    // Shown as written: only a zone designator moves it, to UTC.
    if (fecha.timeSpec() != Qt::LocalTime)
        fecha = fecha.toUTC();
    // "2026-12-16T23:30:00-06:00" shows as 17/12/2026 05:30; without the "-06:00" it stays
    // 16/12/2026 23:30.
    return fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QRgb colorMetodoPagoRegistro(const QString &metodo) {
    // The words are looked for anywhere in the text, so a mixed "Efectivo y tarjeta" takes the
    // cash colour.
    const QString m = metodo.toLower();
    if (m.contains(QLatin1String("efectivo")))
        return 0xFF059669;
    if (m.contains(QLatin1String("tarjeta")))
        return 0xFF2563EB;
    if (m.contains(QLatin1String("transferencia")))
        return 0xFF0F766E;
    return 0xFF0F172A;
}

bool banderaRegistro(const Json &valor, bool siFalta) {
    if (valor.is_null() || valor.is_discarded())
        return siFalta;
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number())
        return valor.get<double>() == 1.0;
    // A text that is present but not recognised, even a blank one, is false and does not fall back
    // to `siFalta`.
    const QString t = json::texto(valor).trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") ||
           t == QStringLiteral("sí");
}

bool ventaRegistroCancelada(const Json &venta) {
    if (!venta.is_object())
        return false;
    if (banderaRegistro(json::campo(venta, "cancelada")))
        return true;
    // A "cancelada" flag that is false does not settle it; the state can still say so.
    const QString estado = lectores::_texto(json::campo(venta, "estado")).toLower();
    return estado == QLatin1String("cancelada") || estado == QLatin1String("devuelta");
}

AnulacionVenta anulacionVenta(const Json &venta) {
    AnulacionVenta anulacion;
    if (!ventaRegistroCancelada(venta))
        return anulacion;
    // The state decides the word even when the flag is what marked the sale: a true flag with any
    // state but "devuelta" gives CANCELADA.
    const bool devuelta = lectores::_texto(json::campo(venta, "estado")).toLower() == QLatin1String("devuelta");
    anulacion.estado = devuelta ? QStringLiteral("DEVUELTA") : QStringLiteral("CANCELADA");
    const Json &fecha = json::primeroNoNulo(venta, {"cancelacion_fecha", "fecha_cancelacion"});
    // Without this test a missing date would be shown as "Sin fecha" instead of being left empty.
    if (!lectores::_texto(fecha).isEmpty())
        anulacion.fecha = fechaRegistroVenta(fecha);
    anulacion.motivo = lectores::_texto(json::campo(venta, "cancelacion_motivo"));
    return anulacion;
}

// A stored 0 is not null and is taken. The reference may point into `linea`, so it must not
// outlive it.
const Json &importeLineaVenta(const Json &linea) {
    return json::primeroNoNulo(linea, {"subtotal", "total", "importe"});
}

const Json &precioLineaVenta(const Json &linea) {
    return json::primeroNoNulo(linea, {"precio_venta", "precio_unitario", "precio", "precio_publico"});
}

} // namespace venta
