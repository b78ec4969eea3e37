/*
 * Turns loosely typed JSON values into flags, numbers and text, and a reply into what a page
 * shows. The readers share one notion of absence, null or discarded, which yields the caller's
 * fallback before any conversion. Numbers mostly travel through text: the JSON readers take the
 * value's text and pass it to the same parsers used for typed fields. Nothing is stored here; only
 * the permission check looks beyond its arguments, at the signed-in user.
 */
#include "services/ajustes/modulo_ajustes.h"

#include "services/api/api_usuario_actual.h"

#include <cmath>
#include <stdexcept>

namespace ajustes {

namespace {

bool falta(const Json &valor) {
    return valor.is_null() || valor.is_discarded();
}

// The fallback covers absence only: an empty or unknown text gives false even when `respaldo` is
// true. With `amplia`, " Yes " is true; without it, false.
bool banderaDe(const Json &valor, bool respaldo, bool amplia) {
    if (falta(valor))
        return respaldo;
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number())
        return valor.get<double>() == 1.0;
    QString texto = json::texto(valor).toLower();
    if (amplia)
        texto = texto.trimmed();
    // The accented form needs QStringLiteral, since QLatin1String would read its UTF-8 bytes as
    // separate Latin-1 characters and never match.
    return texto == QLatin1String("true") || texto == QLatin1String("1") || texto == QLatin1String("si") ||
           texto == QStringLiteral("sí") || (amplia && texto == QLatin1String("yes"));
}

} // namespace

bool bandera(const Json &valor, bool respaldo) {
    return banderaDe(valor, respaldo, false);
}

bool banderaImpuestos(const Json &valor, bool respaldo) {
    return banderaDe(valor, respaldo, true);
}

std::optional<qint64> enteroDeTexto(const QString &texto) {
    bool ok = false;
    // Empty text, a decimal part or a value beyond 64 bits clears `ok`, so the caller gets no
    // value instead of a misleading 0.
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> decimalDeTexto(const QString &texto) {
    bool ok = false;
    const double n = texto.trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

qint64 entero(const Json &valor, qint64 respaldo) {
    // A number stored as 24.0 has the text "24.0", which does not parse as whole, so it gives
    // `respaldo`, not 24.
    return falta(valor) ? respaldo : enteroDeTexto(json::texto(valor)).value_or(respaldo);
}

double decimal(const Json &valor, double respaldo) {
    return falta(valor) ? respaldo : decimalDeTexto(json::texto(valor)).value_or(respaldo);
}

double decimalImpuestos(const Json &valor, double respaldo) {
    if (valor.is_number()) {
        const double n = valor.get<double>();
        return std::isfinite(n) ? n : respaldo;
    }
    return decimal(valor, respaldo);
}

QString textoCampo(const Json &valor, const QString &siFalta) {
    return falta(valor) ? siFalta : json::texto(valor);
}

Json datosCargados(const Json &respuesta) {
    const Json &datos = json::campo(respuesta, "data");
    if (datos.is_null())
        return Json::object();
    if (!datos.is_object())
        throw std::runtime_error("la configuracion recibida no es un mapa");
    return datos;
}

bool esOffline(const Json &respuesta) {
    const Json &v = json::campo(respuesta, "offline");
    return v.is_boolean() && v.get<bool>();
}

Reporte reporteGuardado(const Json &respuesta) {
    const Json &ok = json::campo(respuesta, "ok");
    // Only a boolean true counts as saved; an "ok" holding 1 or "true" is reported as an error.
    if (ok.is_boolean() && ok.get<bool>())
        return {kGuardadoConExito, esOffline(respuesta) ? Tono::guardadoLocal : Tono::guardado};
    const Json &error = json::campo(respuesta, "error");
    const QString texto = error.is_null() ? QString() : json::texto(error);
    return {texto.isEmpty() ? kNoSePudoGuardar : texto, Tono::error};
}

bool permisoConfiguracionActual() {
    const Json &usuario = ApiService::usuarioActual();
    if (!usuario.is_object())
        return false;
    if (ApiService::esAdmin())
        return true;
    // Presence decides, not truth: an owner flag of false denies access even when
    // "puede_configuracion" is true.
    const Json &propietario = json::campo(usuario, "es_propietario_farmacia");
    return ApiService::_valorTrue(propietario.is_null() ? json::campo(usuario, "puede_configuracion") : propietario);
}

} // namespace ajustes
