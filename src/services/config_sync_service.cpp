/*
 * Reads and saves settings modules on the server, backed by a local row per pharmacy and module. A
 * successful answer refreshes that row, unless a read finds a save still pending there; a save
 * made without connection is written with the pending mark, and sincronizarPendientes sends the
 * marked rows one by one. The row holds only a hash of the critical PIN, so recordarPin puts the
 * clear PIN in the secure store after the row is written, and restaurarPin joins the two again
 * before a cached map is shown or sent.
 */
#include "services/config_sync_service.h"

#include "core/app_config.h"
#include "services/api_configuracion.h"
#include "services/api_respuesta.h"
#include "services/api_usuario_actual.h"
#include "services/configuracion_offline_db.h"
#include "services/secure_store.h"

#include <optional>

namespace {

using Db = ConfiguracionOfflineDb;

// What the reply decoder says when the server's front reports the server
// unreachable (522, 523): a save then waits locally like one without network.
const QString kTextoServidorInalcanzable =
    QStringLiteral("Sin conexión a internet. Revisa internet o espera a que el servidor vuelva.");

using ApiService::okVerdadero;

// Anything that is not an object, null included, becomes an empty map, so callers can look up and
// iterate keys without checking.
Json objeto(const Json &valor) {
    return valor.is_object() ? valor : Json::object();
}

bool esSeguridad(const QString &modulo) {
    return modulo == Db::kModuloSeguridad;
}

// False means the row was not written. Callers then skip recordarPin, since a new clear PIN would
// no longer match the hash left in the old row.
bool guardarSinFallar(const Json &modulo, int farmaciaId, const QString &nombre, bool pendiente) {
    try {
        Db::guardarCache(modulo, farmaciaId, nombre, pendiente);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// No value stands both for a row that does not exist and for a store that could not be read;
// callers treat the two alike.
std::optional<Json> leerSinFallar(int farmaciaId, const QString &nombre) {
    try {
        return Db::obtenerCache(farmaciaId, nombre);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool pendienteSinFallar(int farmaciaId, const QString &nombre) {
    try {
        return Db::estaPendiente(farmaciaId, nombre);
    } catch (const std::exception &) {
        return false;
    }
}

// Keeps the secure store's clear PIN in step with the cached "seguridad"
// row just written from `modulo`.
QCoro::Task<> recordarPin(int farmaciaId, QString nombre, Json modulo) {
    if (!esSeguridad(nombre))
        co_return;
    const QString pin = Db::_textoPin(json::campo(modulo, Db::kClavePin));
    const QString clave = ConfigSyncService::_clavePinSeguro(farmaciaId);
    try {
        // A blank PIN leaves no hash in the row, so the clear copy is removed as well.
        if (pin.isEmpty()) {
            co_await SecureStore::borrar(clave);
            co_return;
        }
        const std::optional<QString> guardado = co_await SecureStore::leer(clave);
        // A missing entry also compares as different, so the first PIN is written, while an
        // unchanged one costs no write.
        if (guardado != pin)
            co_await SecureStore::escribir(clave, pin);
    } catch (const std::exception &e) {
        // Only logged, as the cached row already stands. Unless the store holds this same PIN,
        // restaurarPin will later find no match and report the row as incomplete.
        ApiService::_log(QStringLiteral("ERROR GUARDANDO PIN CRITICO: ") + QString::fromUtf8(e.what()));
    }
}

struct PinRestaurado {
    Json mapa;
    bool completo = true; // false: the row had a PIN that could not be recovered
};

// A cached "seguridad" map as callers see it: the hash gives way to the clear
// PIN from the secure store when that PIN matches it, and is never handed out.
QCoro::Task<PinRestaurado> restaurarPin(int farmaciaId, QString nombre, Json modulo) {
    PinRestaurado resultado{objeto(modulo), true};
    // Other modules, and a "seguridad" row without a hash, pass through unchanged and count as
    // complete: there is no PIN to recover.
    if (!esSeguridad(nombre) || !resultado.mapa.contains(Db::kClaveHashPin))
        co_return resultado;
    const Json hash = resultado.mapa.at(Db::kClaveHashPin);
    std::optional<QString> pin;
    try {
        pin = co_await SecureStore::leer(ConfigSyncService::_clavePinSeguro(farmaciaId));
    } catch (const std::exception &) {
        // A store that cannot be read counts as one without a PIN, so the map comes back
        // incomplete instead of the call failing.
        pin.reset();
    }
    // The stored PIN is checked against the hash because row and secure store are written
    // separately and may differ; an older PIN must not be shown or sent as the current one.
    resultado.completo = pin && hash.is_string() && Db::_pinCoincide(*pin, json::texto(hash));
    // Built as a second map because the first is being iterated. The hash key is either replaced
    // by the clear PIN or left out.
    Json mapa = Json::object();
    for (const auto &[clave, valor] : resultado.mapa.items()) {
        if (clave != Db::kClaveHashPin)
            mapa[clave] = valor;
        else if (resultado.completo)
            mapa[Db::kClavePin] = pin->trimmed();
    }
    resultado.mapa = std::move(mapa);
    co_return resultado;
}

QCoro::Task<Json> respuestaDesdeCache(int farmaciaId, QString nombre, Json copia) {
    // An unrecovered PIN is simply absent from "data"; the reply is still "ok" because the other
    // settings are usable.
    const PinRestaurado restaurado = co_await restaurarPin(farmaciaId, nombre, std::move(copia));
    co_return Json{
        {"ok", true}, {"offline", true}, {"data", restaurado.mapa}, {"mensaje", ConfigSyncService::kMensajeCache}};
}

} // namespace

// Writer and reader of the PIN both take their key from here. For pharmacy 7 the text handed to
// namespacedKey is "pin_critico_7_v1".
QString ConfigSyncService::_clavePinSeguro(int farmaciaId) {
    return AppConfig::namespacedKey(QStringLiteral("pin_critico_%1_v1").arg(farmaciaId));
}

QCoro::Task<Json> ConfigSyncService::obtenerModulo(Json defaults, QString modulo) {
    // Read once before the first wait, so that the request, the cache row and the PIN key all
    // belong to the same pharmacy even if the current one changes meanwhile.
    const int farmaciaId = ApiService::farmaciaActualId();
    const Json respuesta = co_await ApiService::obtenerConfiguracionModulo(modulo, farmaciaId);

    if (okVerdadero(respuesta)) {
        const Json data = objeto(json::campo(respuesta, "data"));
        // A save still waiting to be sent is what the server will hold once it
        // is sent: keep it, and show it rather than the older server copy.
        if (pendienteSinFallar(farmaciaId, modulo)) {
            if (std::optional<Json> pendiente = leerSinFallar(farmaciaId, modulo))
                co_return co_await respuestaDesdeCache(farmaciaId, modulo, std::move(*pendiente));
        }
        if (guardarSinFallar(data, farmaciaId, modulo, false))
            co_await recordarPin(farmaciaId, modulo, data);
        co_return Json{{"ok", true}, {"offline", false}, {"data", data}};
    }

    // Any failed answer leads here, not only a lost connection, and the copy is used whether or
    // not it is pending.
    if (std::optional<Json> copia = leerSinFallar(farmaciaId, modulo))
        co_return co_await respuestaDesdeCache(farmaciaId, modulo, std::move(*copia));

    const Json &error = json::campo(respuesta, "error");
    // The defaults are returned only when no local copy could be read, and they are not written to
    // the cache.
    co_return Json{{"ok", false},
                   {"offline", true},
                   {"data", defaults},
                   {"error", error.is_null() ? Json("No hay configuración disponible.") : error}};
}

QCoro::Task<Json> ConfigSyncService::guardarModulo(Json configuracion, QString modulo) {
    const int farmaciaId = ApiService::farmaciaActualId();
    const Json respuesta = co_await ApiService::guardarConfiguracionModulo(modulo, configuracion, farmaciaId);

    if (okVerdadero(respuesta)) {
        // What the server returned is cached, not what was sent, so the row follows any change the
        // server made to the values.
        const Json data = objeto(json::campo(respuesta, "data"));
        if (guardarSinFallar(data, farmaciaId, modulo, false))
            co_await recordarPin(farmaciaId, modulo, data);
        co_return Json{{"ok", true}, {"offline", false}, {"data", data}};
    }

    const Json &error = json::campo(respuesta, "error");
    const QString texto = error.is_string() ? json::texto(error) : QString();
    // Only these two exact texts queue the save. Any other error is the server's refusal, which
    // sending again later would not cure, so it goes back to the caller and the cache stays
    // untouched.
    if (texto == ApiService::kTextoSinConexion || texto == kTextoServidorInalcanzable) {
        if (guardarSinFallar(configuracion, farmaciaId, modulo, true))
            co_await recordarPin(farmaciaId, modulo, configuracion);
        co_return Json{{"ok", true}, {"offline", true}, {"data", configuracion}, {"mensaje", kMensajeGuardadoLocal}};
    }
    co_return Json{{"ok", false}, {"offline", false}, {"data", configuracion}, {"error", error}};
}

QCoro::Task<Json> ConfigSyncService::sincronizarPendientes() {
    Json filas = Json::array();
    try {
        filas = Db::listarPendientes();
    } catch (const std::exception &) {
        filas = Json::array();
    }

    int sincronizadas = 0;
    int errores = 0;
    for (const Json &fila : filas) {
        const Json &nombre = json::campo(fila, "modulo");
        const QString modulo = nombre.is_null() ? QString() : json::texto(nombre);
        bool numero = false;
        int farmaciaId = json::texto(json::campo(fila, "farmacia_id")).trimmed().toInt(&numero, 10);
        // A row whose pharmacy number cannot be read as an integer is sent for the current
        // pharmacy.
        if (!numero)
            farmaciaId = ApiService::farmaciaActualId();

        const PinRestaurado envio = co_await restaurarPin(farmaciaId, modulo, objeto(json::campo(fila, "data")));
        if (!envio.completo) {
            // Sending it without its PIN would clear the PIN on the server.
            ApiService::_log(QStringLiteral("ERROR SINCRONIZANDO CONFIGURACION: ") + modulo +
                             QStringLiteral(": falta el PIN critico guardado en este equipo"));
            // The row keeps its pending mark, so a later run tries it again, and the remaining
            // rows are still sent.
            ++errores;
            continue;
        }
        const Json respuesta = co_await ApiService::guardarConfiguracionModulo(modulo, envio.mapa, farmaciaId);
        if (!okVerdadero(respuesta)) {
            ++errores;
            continue;
        }
        try {
            // Taken from the row as listed, with its hash, and not from envio.mapa, which carries
            // the clear PIN and would never equal the stored text. If the user saved again during
            // the request, the texts differ and the newer save stays pending.
            const QString enviado = QString::fromUtf8(json::aBytes(json::campo(fila, "data")));
            Db::marcarSincronizada(farmaciaId, modulo, enviado);
        } catch (const std::exception &) {
        }
        ++sincronizadas;
    }

    // Counted afresh, since saves may have been queued while the requests ran. With three rows and
    // one refused, the reply has "ok" false, 2 sent and 1 error, and at least that refused row is
    // still pending.
    int pendientes = 0;
    try {
        pendientes = Db::contarPendientes();
    } catch (const std::exception &) {
        pendientes = 0;
    }
    co_return Json{
        {"ok", errores == 0}, {"sincronizadas", sincronizadas}, {"errores", errores}, {"pendientes", pendientes}};
}

bool ConfigSyncService::verificarPinCritico(const QString &pin) {
    try {
        return Db::verificarPinCritico(ApiService::farmaciaActualId(), pin);
    } catch (const std::exception &) {
        return false;
    }
}
