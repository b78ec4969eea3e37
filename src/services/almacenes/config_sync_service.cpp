#include "services/almacenes/config_sync_service.h"

#include "core/app_config.h"
#include "core/escritura_sin_respuesta.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/sesion/digest_pin.h"
#include "services/sesion/secure_store.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <functional>
#include <optional>

namespace {

using Db = ConfiguracionOfflineDb;

// What the reply decoder says when the server's front reports the server
// unreachable (522, 523): a save then waits locally like one without network.
const QString kTextoServidorInalcanzable =
    QStringLiteral("Sin conexión a internet. Revisa internet o espera a que el servidor vuelva.");

using ApiService::okVerdadero;

Json objeto(const Json &valor) {
    return valor.is_object() ? valor : Json::object();
}

bool esSeguridad(const QString &modulo) {
    return modulo == Db::kModuloSeguridad;
}

bool guardarSinFallar(const Json &modulo, qint64 farmaciaId, const QString &nombre, bool pendiente,
                      const Db::Autor &autor = Db::Autor::actual()) {
    try {
        Db::guardarCache(modulo, farmaciaId, nombre, pendiente, autor);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<Json> leerSinFallar(qint64 farmaciaId, const QString &nombre) {
    try {
        return Db::obtenerCache(farmaciaId, nombre);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool pendienteSinFallar(qint64 farmaciaId, const QString &nombre) {
    try {
        return Db::estaPendiente(farmaciaId, nombre);
    } catch (const std::exception &) {
        return false;
    }
}

void borrarRechazoSinFallar(qint64 farmaciaId, const QString &nombre) {
    try {
        Db::borrarRechazo(farmaciaId, nombre);
    } catch (const std::exception &) {
    }
}

QString textoError(const Json &respuesta) {
    const Json &error = json::campo(respuesta, "error");
    return error.is_string() ? json::texto(error) : QString();
}

QCoro::Task<bool> pinCoincide(QString pin, QString digest) {
    QByteArray secreto = pin.trimmed().toUtf8();
    if (secreto.isEmpty() || digest.isEmpty())
        co_return false;
    co_return co_await DigestPin::coincideAparte(std::move(digest), std::move(secreto));
}

// The map as the cache keeps it: the critical PIN of "seguridad" gives way to
// its digest, derived on the thread pool and only when the PIN is not the one
// whose digest the row already holds (that digest, salt and all, stays).
QCoro::Task<Json> paraCache(qint64 farmaciaId, QString nombre, Json modulo) {
    const Json mapa = objeto(modulo);
    if (!esSeguridad(nombre) || !mapa.contains(Db::kClavePin))
        co_return mapa;
    const QString pin = Db::_textoPin(mapa.at(Db::kClavePin));
    QString digest;
    if (!pin.isEmpty()) {
        QString guardado;
        if (const std::optional<Json> anterior = leerSinFallar(farmaciaId, nombre)) {
            const Json &hash = json::campo(*anterior, Db::kClaveHashPin);
            if (hash.is_string())
                guardado = json::texto(hash);
        }
        if (co_await pinCoincide(pin, guardado)) {
            digest = guardado;
        } else {
            QByteArray secreto = pin.toUtf8();
            digest = co_await DigestPin::derivarAparte(std::move(secreto));
        }
    }
    const Json resultado = Db::_sinPinEnClaro(mapa, nombre, digest);
    co_return resultado;
}

// Keeps the secure store's clear PIN in step with the cached "seguridad"
// row just written from `modulo`.
QCoro::Task<> recordarPin(qint64 farmaciaId, QString nombre, Json modulo) {
    if (!esSeguridad(nombre))
        co_return;
    const QString pin = Db::_textoPin(json::campo(modulo, Db::kClavePin));
    const QString clave = ConfigSyncService::_clavePinSeguro(farmaciaId);
    try {
        if (pin.isEmpty()) {
            co_await SecureStore::borrar(clave);
            co_return;
        }
        const std::optional<QString> guardado = co_await SecureStore::leer(clave);
        if (guardado != pin)
            co_await SecureStore::escribir(clave, pin);
    } catch (const std::exception &e) {
        ApiService::_log(QStringLiteral("ERROR GUARDANDO PIN CRITICO: ") + QString::fromUtf8(e.what()));
    }
}

struct PinRestaurado {
    Json mapa;
    bool completo = true; // false: the row had a PIN that could not be recovered
};

// A cached "seguridad" map as callers see it: the hash gives way to the clear
// PIN from the secure store when that PIN matches it, and is never handed out.
QCoro::Task<PinRestaurado> restaurarPin(qint64 farmaciaId, QString nombre, Json modulo) {
    PinRestaurado resultado{objeto(modulo), true};
    if (!esSeguridad(nombre) || !resultado.mapa.contains(Db::kClaveHashPin))
        co_return resultado;
    const Json hash = resultado.mapa.at(Db::kClaveHashPin);
    std::optional<QString> pin;
    try {
        pin = co_await SecureStore::leer(ConfigSyncService::_clavePinSeguro(farmaciaId));
    } catch (const std::exception &) {
        pin.reset();
    }
    resultado.completo = false;
    if (pin && hash.is_string()) {
        QString clara = *pin;
        QString digest = json::texto(hash);
        resultado.completo = co_await pinCoincide(std::move(clara), std::move(digest));
    }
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

QCoro::Task<Json> respuestaDesdeCache(qint64 farmaciaId, QString nombre, Json copia) {
    const PinRestaurado restaurado = co_await restaurarPin(farmaciaId, nombre, std::move(copia));
    Json respuesta{
        {"ok", true}, {"offline", true}, {"data", restaurado.mapa}, {"mensaje", ConfigSyncService::kMensajeCache}};
    if (!restaurado.completo)
        respuesta[ConfigSyncService::kClavePinFaltante] = true;
    co_return respuesta;
}

// Keeps the server's copy of a module, unless a save still waits there to be
// sent: that save is what the server will hold once it is sent. False when a
// pending save kept the row.
QCoro::Task<bool> guardarCopiaDelServidor(qint64 farmaciaId, QString nombre, Json data) {
    if (pendienteSinFallar(farmaciaId, nombre))
        co_return false;
    const Json paraGuardar = co_await paraCache(farmaciaId, nombre, data);
    // A save made while the digest was derived wins as well.
    if (pendienteSinFallar(farmaciaId, nombre))
        co_return false;
    if (guardarSinFallar(paraGuardar, farmaciaId, nombre, false))
        co_await recordarPin(farmaciaId, nombre, data);
    co_return true;
}

// How a save whose answer never came is told: in the words of every other
// write, naming the module as its page does.
sinrespuesta::Escritura escrituraDe(const QString &modulo) {
    static const QHash<QString, QString> nombres{
        {QStringLiteral("impuestos"), QStringLiteral("impuestos")},
        {QStringLiteral("metodos_pago"), QStringLiteral("metodos de pago")},
        {QStringLiteral("descuentos"), QStringLiteral("descuentos")},
        {QStringLiteral("impresoras"), QStringLiteral("impresoras")},
        {QStringLiteral("cancelaciones_devoluciones"), QStringLiteral("cancelaciones y devoluciones")},
        {QStringLiteral("seguridad"), QStringLiteral("seguridad")},
    };
    return {QStringLiteral("el cambio de ") + nombres.value(modulo, modulo), QStringLiteral("quedo guardado"),
            QStringLiteral("la configuracion del servidor")};
}

// Whether the server's copy holds every key of what was sent, as sent.
bool muestraLoEnviado(const Json &copia, const Json &enviado) {
    if (!copia.is_object() || !enviado.is_object())
        return false;
    for (const auto &[clave, valor] : enviado.items()) {
        if (!copia.contains(clave) || copia.at(clave) != valor)
            return false;
    }
    return true;
}

// What the server's copy of a module shows of a save whose answer never came.
struct Lectura {
    sinrespuesta::Desenlace desenlace = sinrespuesta::Desenlace::SinSaber;
    Json copia; // the server's module when it was read
};

QCoro::Task<Lectura> leerDesenlace(qint64 farmaciaId, QString modulo, Json enviado) {
    const Json copia = co_await ApiService::obtenerConfiguracionModulo(modulo, farmaciaId);
    if (!okVerdadero(copia))
        co_return Lectura{};
    const Json data = objeto(json::campo(copia, "data"));
    const bool hecha = muestraLoEnviado(data, enviado);
    co_return Lectura{hecha ? sinrespuesta::Desenlace::Hecha : sinrespuesta::Desenlace::NoHecha, data};
}

// Queued rows whose last upload got no answer, by "<pharmacy>/<module>": the
// next pass reads the server's copy before it sends one again.
QSet<QString> &subidasSinSaber() {
    static QSet<QString> filas;
    return filas;
}

QString claveFila(qint64 farmaciaId, const QString &modulo) {
    return QString::number(farmaciaId) + QLatin1Char('/') + modulo;
}

// A save the server took (or a read showed taken): its copy replaces the
// row, a pending one included, and an earlier refusal is forgotten.
QCoro::Task<> guardarAceptado(qint64 farmaciaId, QString modulo, Json data) {
    const Json paraGuardar = co_await paraCache(farmaciaId, modulo, data);
    if (guardarSinFallar(paraGuardar, farmaciaId, modulo, false))
        co_await recordarPin(farmaciaId, modulo, data);
    borrarRechazoSinFallar(farmaciaId, modulo);
}

bool esRechazo(const ApiService::GuardadoModulo &guardado) {
    return ApiService::_esRechazoDelServidor(guardado);
}

// Why a queued row may not be sent under any session: nobody knows who saved
// it (stored before this PC recorded that), or it was saved in a turn whose
// PIN the server had not confirmed. Empty when it may go out.
QString motivoDeDescarte(const Json &fila) {
    const Json &por = json::campo(fila, "guardado_por");
    if (!por.is_string() || json::texto(por).isEmpty())
        return QStringLiteral("se guardaron antes de que este equipo registrara quién los guardó. Revísalos y "
                              "guárdalos de nuevo.");
    const Json &confirmado = json::campo(fila, "turno_confirmado");
    if (!confirmado.is_boolean() || !confirmado.get<bool>())
        return QStringLiteral("se guardaron en una sesión cuyo PIN el servidor no había confirmado.");
    return QString();
}

// Drops a queued row that will not go out, keeps why for the settings page
// and, the row being gone, fetches the server's copy for the page instead.
QCoro::Task<> descartar(qint64 farmaciaId, QString modulo, QString motivo, QString enviado, bool aqui,
                        std::function<bool()> esDeLaFarmaciaActual) {
    bool quitada = false;
    try {
        quitada = Db::marcarRechazada(farmaciaId, modulo, motivo, enviado, aqui);
    } catch (const std::exception &) {
        quitada = false;
    }
    if (!quitada || !esDeLaFarmaciaActual())
        co_return;
    const Json copia = co_await ApiService::obtenerConfiguracionModulo(modulo, farmaciaId);
    if (okVerdadero(copia) && esDeLaFarmaciaActual())
        co_await guardarCopiaDelServidor(farmaciaId, modulo, objeto(json::campo(copia, "data")));
}

} // namespace

QString ConfigSyncService::_clavePinSeguro(qint64 farmaciaId) {
    return AppConfig::namespacedKey(QStringLiteral("pin_critico_%1_v1").arg(farmaciaId));
}

QCoro::Task<Json> ConfigSyncService::obtenerModulo(Json defaults, QString modulo) {
    const qint64 farmaciaId = ApiService::farmaciaActualId();
    const Json respuesta = co_await ApiService::obtenerConfiguracionModulo(modulo, farmaciaId);

    if (okVerdadero(respuesta)) {
        const Json data = objeto(json::campo(respuesta, "data"));
        if (!co_await guardarCopiaDelServidor(farmaciaId, modulo, data)) {
            if (std::optional<Json> pendiente = leerSinFallar(farmaciaId, modulo))
                co_return co_await respuestaDesdeCache(farmaciaId, modulo, std::move(*pendiente));
        }
        co_return Json{{"ok", true}, {"offline", false}, {"data", data}};
    }

    if (std::optional<Json> copia = leerSinFallar(farmaciaId, modulo))
        co_return co_await respuestaDesdeCache(farmaciaId, modulo, std::move(*copia));

    const Json &error = json::campo(respuesta, "error");
    co_return Json{{"ok", false},
                   {"offline", true},
                   {"data", defaults},
                   {"error", error.is_null() ? Json("No hay configuración disponible.") : error}};
}

QCoro::Task<Json> ConfigSyncService::guardarModulo(Json configuracion, QString modulo) {
    const qint64 farmaciaId = ApiService::farmaciaActualId();
    // Who pressed "Guardar": a save kept for later goes out only under them.
    const Db::Autor autor = Db::Autor::actual();
    const ApiService::GuardadoModulo envio =
        co_await ApiService::_guardarConfiguracionModuloConEstado(modulo, configuracion, farmaciaId);
    const Json &respuesta = envio.respuesta;

    if (okVerdadero(respuesta)) {
        const Json data = objeto(json::campo(respuesta, "data"));
        co_await guardarAceptado(farmaciaId, modulo, data);
        co_return Json{{"ok", true}, {"offline", false}, {"data", data}};
    }

    // The server may have it: queued, it would arrive twice. The caller
    // reads the module back (comprobarGuardado) before offering it again.
    if (ApiService::_resultadoDesconocido(envio))
        co_return Json{{"ok", false},
                       {"offline", false},
                       {"data", configuracion},
                       {kClaveSinRespuesta, true},
                       {"error", sinrespuesta::avisoDesconocido(escrituraDe(modulo))}};

    const Json &error = json::campo(respuesta, "error");
    const QString texto = error.is_string() ? json::texto(error) : QString();
    // Only a save that surely never reached the server waits here. A turn
    // whose PIN the server has not confirmed keeps nothing for later (the
    // request itself is refused then; this holds whatever the reason).
    const bool sinConexion = ApiService::_nuncaLlego(envio) || texto == kTextoServidorInalcanzable;
    if (sinConexion && !autor.confirmado)
        co_return Json{
            {"ok", false}, {"offline", false}, {"data", configuracion}, {"error", ApiService::kTextoPinSinConfirmar}};
    if (sinConexion) {
        const Json paraGuardar = co_await paraCache(farmaciaId, modulo, configuracion);
        if (guardarSinFallar(paraGuardar, farmaciaId, modulo, true, autor))
            co_await recordarPin(farmaciaId, modulo, configuracion);
        co_return Json{{"ok", true}, {"offline", true}, {"data", configuracion}, {"mensaje", kMensajeGuardadoLocal}};
    }
    co_return Json{{"ok", false}, {"offline", false}, {"data", configuracion}, {"error", error}};
}

QCoro::Task<Json> ConfigSyncService::comprobarGuardado(Json configuracion, QString modulo) {
    const qint64 farmaciaId = ApiService::farmaciaActualId();
    const sinrespuesta::Escritura escritura = escrituraDe(modulo);
    const Lectura lectura = co_await leerDesenlace(farmaciaId, modulo, configuracion);
    if (lectura.desenlace == sinrespuesta::Desenlace::Hecha) {
        co_await guardarAceptado(farmaciaId, modulo, lectura.copia);
        co_return Json{{"ok", true}, {"offline", false}, {"data", lectura.copia}};
    }
    if (lectura.desenlace == sinrespuesta::Desenlace::NoHecha) {
        co_await guardarCopiaDelServidor(farmaciaId, modulo, lectura.copia);
        co_return Json{{"ok", false},
                       {"offline", false},
                       {"data", configuracion},
                       {"error", sinrespuesta::avisoNoRegistrada(QStringLiteral("Sin respuesta del servidor"),
                                                                 escritura.accion)}};
    }
    co_return Json{{"ok", false},
                   {"offline", false},
                   {"data", configuracion},
                   {kClaveSinRespuesta, true},
                   {"error", sinrespuesta::avisoLecturaFallida(escritura)}};
}

QCoro::Task<Json> ConfigSyncService::sincronizarPendientes() {
    Json filas = Json::array();
    try {
        filas = Db::listarPendientesConAutor();
    } catch (const std::exception &) {
        filas = Json::array();
    }

    int sincronizadas = 0;
    int errores = 0;
    for (const Json &fila : filas) {
        const Json &nombre = json::campo(fila, "modulo");
        const QString modulo = nombre.is_null() ? QString() : json::texto(nombre);
        const qint64 farmaciaId = ApiService::_enteroDe(json::campo(fila, "farmacia_id"));
        // A row goes out only under its own pharmacy's session; another
        // pharmacy's row waits for that pharmacy.
        auto esDeLaFarmaciaActual = [farmaciaId] {
            return farmaciaId > 0 && farmaciaId == ApiService::farmaciaActualId();
        };
        if (!esDeLaFarmaciaActual())
            continue;
        const QString descarte = motivoDeDescarte(fila);
        const QString guardadoPor = json::textoDe(json::campo(fila, "guardado_por"));
        // Another user's save waits for that user's own session.
        auto esDelUsuarioActual = [guardadoPor] { return guardadoPor == ApiService::claveUsuarioActual(); };
        if (descarte.isEmpty() && !esDelUsuarioActual())
            continue;
        const QString enviado = QString::fromUtf8(json::aBytes(json::campo(fila, "data")));
        if (!descarte.isEmpty()) {
            ++errores;
            ApiService::_log(QStringLiteral("CONFIGURACION NO ENVIADA: %1 de la farmacia %2: %3")
                                 .arg(modulo, QString::number(farmaciaId), descarte));
            co_await descartar(farmaciaId, modulo, descarte, enviado, true, esDeLaFarmaciaActual);
            continue;
        }

        const PinRestaurado envio = co_await restaurarPin(farmaciaId, modulo, objeto(json::campo(fila, "data")));
        if (!envio.completo) {
            // Sending it without its PIN would clear the PIN on the server.
            ApiService::_log(QStringLiteral("ERROR SINCRONIZANDO CONFIGURACION: ") + modulo +
                             QStringLiteral(": falta el PIN critico guardado en este equipo"));
            ++errores;
            continue;
        }
        if (!esDeLaFarmaciaActual() || !esDelUsuarioActual())
            continue;
        auto marcarEnviada = [&] {
            try {
                Db::marcarSincronizada(farmaciaId, modulo, enviado);
            } catch (const std::exception &) {
            }
            borrarRechazoSinFallar(farmaciaId, modulo);
            subidasSinSaber().remove(claveFila(farmaciaId, modulo));
            ++sincronizadas;
        };
        // An upload that got no answer may have been taken: the server's
        // copy decides, and the row goes out again only when it shows the
        // save undone.
        auto desenlaceAnterior = [&]() -> QCoro::Task<sinrespuesta::Desenlace> {
            const Lectura lectura = co_await leerDesenlace(farmaciaId, modulo, envio.mapa);
            if (lectura.desenlace == sinrespuesta::Desenlace::NoHecha)
                subidasSinSaber().remove(claveFila(farmaciaId, modulo));
            co_return lectura.desenlace;
        };
        if (subidasSinSaber().contains(claveFila(farmaciaId, modulo))) {
            const sinrespuesta::Desenlace antes = co_await desenlaceAnterior();
            if (antes == sinrespuesta::Desenlace::Hecha) {
                marcarEnviada();
                continue;
            }
            if (antes == sinrespuesta::Desenlace::SinSaber || !esDeLaFarmaciaActual() || !esDelUsuarioActual()) {
                ++errores;
                continue;
            }
        }
        const ApiService::GuardadoModulo guardado =
            co_await ApiService::_guardarConfiguracionModuloConEstado(modulo, envio.mapa, farmaciaId);
        if (okVerdadero(guardado.respuesta)) {
            marcarEnviada();
            continue;
        }
        if (ApiService::_resultadoDesconocido(guardado)) {
            subidasSinSaber().insert(claveFila(farmaciaId, modulo));
            if (co_await desenlaceAnterior() == sinrespuesta::Desenlace::Hecha) {
                marcarEnviada();
                continue;
            }
        }
        ++errores;
        if (!esRechazo(guardado))
            continue;

        const QString error = textoError(guardado.respuesta);
        ApiService::_log(QStringLiteral("CONFIGURACION RECHAZADA POR EL SERVIDOR: %1 de la farmacia %2: %3")
                             .arg(modulo, QString::number(farmaciaId), error));
        co_await descartar(farmaciaId, modulo, error, enviado, false, esDeLaFarmaciaActual);
    }

    int pendientes = 0;
    try {
        pendientes = Db::contarPendientes();
    } catch (const std::exception &) {
        pendientes = 0;
    }
    co_return Json{
        {"ok", errores == 0}, {"sincronizadas", sincronizadas}, {"errores", errores}, {"pendientes", pendientes}};
}

Json ConfigSyncService::ultimoRechazo(const QString &modulo) {
    try {
        if (std::optional<Json> rechazo = Db::ultimoRechazo(ApiService::farmaciaActualId(), modulo))
            return *rechazo;
    } catch (const std::exception &) {
    }
    return Json();
}

QCoro::Task<> ConfigSyncService::olvidarFarmacia(qint64 farmaciaId) {
    std::exception_ptr error;
    try {
        Db::olvidarFarmacia(farmaciaId);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        QString clave = _clavePinSeguro(farmaciaId);
        co_await SecureStore::borrar(std::move(clave));
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<bool> ConfigSyncService::verificarPinCritico(QString pin) {
    QString digest;
    try {
        if (const std::optional<Json> cache =
                Db::obtenerCache(ApiService::farmaciaActualId(), Db::kModuloSeguridad)) {
            const Json &hash = json::campo(*cache, Db::kClaveHashPin);
            if (hash.is_string())
                digest = json::texto(hash);
        }
    } catch (const std::exception &) {
        digest.clear();
    }
    co_return co_await pinCoincide(std::move(pin), std::move(digest));
}
