/*
 * Runs the session wrappers against scripted HTTP answers and turns their results into JSON or
 * text that a test can compare. EntornoSesion ties the parts together: prepararCaso makes the
 * Guion the server's fallback, so a request goes from a wrapper to the server and on to
 * Guion::responder, which picks a handler by method and path. Answers have to be registered after
 * prepararCaso, because it empties the script. The stored token, the current user and the log sink
 * are shared by the whole process, so prepararCaso sets them again for every case.
 */
#pragma once

// What the tests of the sign-in, user and session wrappers share: the
// stand-in server with a per-test script, a signed-in administrator, a stored
// token, and every wrapper callable by name with fixed arguments.

#include "services/api/api_service.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/secure_store.h"
#include "support/test_env.h"

#include <QHash>
#include <QStringList>

namespace pruebas_sesion {

using namespace ApiService;

// Returned by tokenGuardado when nothing is stored, which keeps a missing token apart from a
// stored empty one in a comparison.
inline const QString kSinToken = QStringLiteral("<ninguno>");
// Written in the comma-joined form that claves produces, so one string comparison covers both the
// names and their order.
inline const QString kClavesPayload = QStringLiteral("dispositivo_id,device_id,plataforma,platform,tipo_dispositivo,"
                                                     "session_type,session_scope,permitir_una_sesion_por_plataforma");

// Malformed text raises a parse exception instead of giving a null value.
inline Json J(const QString &texto) {
    return Json::parse(texto.toStdString());
}

// Compact JSON text, so QCOMPARE can show both sides.
inline QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Keys come out in the object's own iteration order. A value that is not an object gives the same
// empty text as an object without keys.
inline QString claves(const Json &objeto) {
    QStringList lista;
    if (objeto.is_object()) {
        for (const auto &[clave, valor] : objeto.items())
            lista << QString::fromStdString(clave);
    }
    return lista.join(QLatin1Char(','));
}

inline QString queryTexto(const RecordedRequest &r) {
    QStringList partes;
    for (const auto &[k, v] : r.query())
        partes << k + QLatin1Char('=') + v;
    return partes.join(QLatin1Char('&'));
}

// waitFor runs an event loop until the read ends, so plain test code can call this without being a
// coroutine.
inline QString tokenGuardado() {
    const auto token = QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_tokenKey()));
    return token.value_or(kSinToken);
}

inline void guardarToken(const QString &token) {
    QCoro::waitFor(SecureStore::escribir(AuthSessionStorage::_tokenKey(), token));
}

inline Json admin() {
    return J(R"({"id":1,"nombre":"Ana Admin","usuario":"ana","correo":"ana@farmacia.mx","rol":"admin",
                 "farmacia_id":9,"sucursal_id":3})");
}

// Key order aside, for merges that may append keys.
inline QString sinOrden(const Json &registro) {
    // nlohmann::json sorts object keys, so {"b":1,"a":2} and {"a":2,"b":1} both end as
    // {"a":2,"b":1}. The order inside arrays still counts.
    return QString::fromStdString(nlohmann::json::parse(registro.dump()).dump());
}

inline Json valor(bool activo) {
    return Json{{"valor", activo}};
}

// Keeps ok and error beside the rows, since an empty list alone would not tell a failure from an
// empty result.
inline Json lista(const ListaApi &l) {
    return Json{{"filas", l.filas}, {"ok", l.ok}, {"error", l.error}};
}

// Every wrapper with fixed arguments, its result folded into one map.
inline QCoro::Task<Json> llamar(QString nombre) {
    // nombre is taken by value, so the coroutine frame holds its own copy and does not depend on
    // the caller's string across a co_await.
    if (nombre == QLatin1String("servidorActivo")) {
        const bool activo = co_await servidorActivo();
        co_return valor(activo);
    }
    // The blanks around the arguments let a test see on the wire which values are trimmed and
    // which go out as given.
    if (nombre == QLatin1String("login"))
        co_return co_await login(QStringLiteral("  ana@farmacia.mx "), QStringLiteral(" secreto "));
    if (nombre == QLatin1String("loginGoogle"))
        co_return co_await loginGoogleDesktopCode(QStringLiteral(" codigo "), QStringLiteral(" verificador "),
                                                  QStringLiteral(" http://127.0.0.1:5000/google-auth "));
    if (nombre == QLatin1String("verificarPassword"))
        co_return co_await verificarPasswordActual(QStringLiteral(" secreto "));
    if (nombre == QLatin1String("cerrarSesion")) {
        // The user and pharmacy are read after the await, so the result shows what sign-out left
        // in memory.
        co_await cerrarSesion();
        co_return Json{{"usuario", usuarioActual()}, {"farmacia", farmaciaActualId()}};
    }
    if (nombre == QLatin1String("validarPin"))
        co_return co_await validarPinUsuarioServidor(QStringLiteral(" 1234 "),
                                                     J(R"({"usuario_id":4,"correo":" Luis@X.mx "})"));
    if (nombre == QLatin1String("guardarPin"))
        co_return co_await guardarPinUsuarioServidor(QStringLiteral(" 1234 "), J(R"({"id":4,"usuario":"Luis"})"));
    if (nombre == QLatin1String("actividad"))
        co_return co_await marcarUsuarioActualEnUso(false);
    if (nombre == QLatin1String("listarUsuarios"))
        co_return lista(co_await listarUsuarios(QStringLiteral("  ana maria ")));
    if (nombre == QLatin1String("usuariosSeleccion"))
        co_return lista(co_await listarUsuariosSeleccion());
    if (nombre == QLatin1String("guardarUsuario"))
        co_return co_await guardarUsuario(std::nullopt, QStringLiteral("Luis"), QStringLiteral("luis"), QString(),
                                          QStringLiteral("cajero"), true, false, std::nullopt,
                                          J(R"({"puede_vender":true})"));
    if (nombre == QLatin1String("guardarUsuarioEditado"))
        co_return co_await guardarUsuario(15, QStringLiteral("Luis"), QStringLiteral("luis"), QString(),
                                          QStringLiteral("cajero"), true, false, 4, J(R"({"puede_vender":true})"));
    if (nombre == QLatin1String("activarUsuario"))
        co_return co_await activarUsuario(15);
    if (nombre == QLatin1String("desactivarUsuario"))
        co_return co_await desactivarUsuario(15);
    if (nombre == QLatin1String("sesionesActivas"))
        co_return lista(co_await listarSesionesActivas());
    // The blank, slash and question mark show whether the identifier stays inside one path
    // segment.
    if (nombre == QLatin1String("cerrarSesionActiva"))
        co_return co_await cerrarSesionActiva(QStringLiteral("a b/c?d"));
    qFatal("wrapper desconocido: %s", qPrintable(nombre));
}

// The scripts of one test. The stand-in server lives for the whole run (it
// must not be destroyed while a silent request still holds a connection), so
// each test starts from an empty script instead of a new server.
class Guion final {
public:
    void on(const QByteArray &metodo, const QString &ruta, ScriptedReply respuesta) {
        on(metodo, ruta, [respuesta](const RecordedRequest &) { return respuesta; });
    }
    // The key looks like "GET /ruta". Registering the same key again replaces the earlier handler,
    // and the method "*" serves any method through the second lookup in responder.
    void on(const QByteArray &metodo, const QString &ruta, StandInServer::Handler handler) {
        _rutas.insert(QString::fromLatin1(metodo) + QLatin1Char(' ') + ruta, std::move(handler));
    }
    void porDefecto(StandInServer::Handler handler) { _porDefecto = std::move(handler); }
    // Also gives _porDefecto its first handler, so it has to run before responder can fall back on
    // it.
    void reiniciar() {
        _rutas.clear();
        _porDefecto = [](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); };
    }
    ScriptedReply responder(const RecordedRequest &r) const {
        // The exact method is tried before the "*" entry, so a specific answer wins over a general
        // one for the same path.
        for (const QString &clave : {QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path, "* " + r.path}) {
            if (_rutas.contains(clave))
                return _rutas.value(clave)(r);
        }
        return _porDefecto(r);
    }

private:
    QHash<QString, StandInServer::Handler> _rutas;
    StandInServer::Handler _porDefecto;
};

struct EntornoSesion {
    StandInServer server;
    Guion guion;
    QStringList logs;

    bool arrancar() {
        return server.listen();
    }

    // Each case starts with an empty script, the administrator signed in and
    // "tok-previo" stored.
    bool prepararCaso() {
        if (!testenv::usarServidor(server))
            return false;
        server.reset();
        guion.reiniciar();
        // The lambda keeps this object's address, so the environment must stay in place while the
        // server can call it.
        server.setFallback([this](const RecordedRequest &r) { return guion.responder(r); });
        guardarToken(QStringLiteral("tok-previo"));
        aplicarUsuarioActual(admin());
        // Cleared after the steps above, because from the second case on the previous sink is
        // still installed and they may have logged through it.
        logs.clear();
        _fijarSalidaLog([this](const QString &linea) { logs << linea; });
        return true;
    }

    // The body is parsed at registration, so invalid JSON fails in the test's setup and not while
    // a request is being answered.
    void responder(const QByteArray &metodo, const QString &ruta, const QString &cuerpo, int status = 200) {
        guion.on(metodo, ruta, ScriptedReply::json(J(cuerpo), status));
    }
};

} // namespace pruebas_sesion
