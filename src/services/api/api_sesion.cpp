/*
 * Carries out sign-in, sign-out, PIN, activity, user and active-session requests, and keeps the
 * local session in step with the answers. That session is the stored token plus the current user
 * record, and a sign-in saves the token before it applies the record and completes it with further
 * requests. Routines that must act on a reply send and decode it themselves, while the rest
 * describe a call and hand it to the shared map or list routines. Failed exchanges come back as
 * values, so callers look at "ok" or the list's fields instead of catching.
 */
#include "services/api/api_sesion.h"

#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"

#include <QStringList>

// Every request below is built in a named local before it is awaited: GCC 12
// destroys a braced temporary argument of a co_await expression twice.

namespace ApiService {

namespace {

const QString kNoHayUsuario = QStringLiteral("No hay usuario activo");
const QString kPermisoInsuficiente = QStringLiteral("Permiso insuficiente");

// Returned by reference so the caller can assign it. Empty means not known yet. Signing out does
// not clear it, so the value lasts for the life of the process.
QString &googleDesktopClientId() {
    static QString cache;
    return cache;
}

Json fallo(const QString &error) {
    return Json{{"ok", false}, {"error", error}};
}

// A value's text, trimmed; a missing or null value is the empty text, not "null".
QString textoRecortado(const Json &valor) {
    return json::textoDe(valor).trimmed();
}

// Adds `extra` to a copy of `base`, the values of `extra` winning, except that
// an "id" the record already has is kept: a merge completes the signed-in
// user's record and must never turn it into someone else's.
Json fusionarConservandoId(const Json &base, const Json &extra) {
    // A null "id" counts as absent and can be filled in. Base `{id: 7, rol: "a"}` with extra `{id:
    // 9, rol: "b"}` gives `{id: 7, rol: "b"}`. Null values in `extra` overwrite as well. `extra`
    // must be an object, which both callers test beforehand.
    Json copia = base.is_object() ? base : Json::object();
    const bool conId = !json::campo(copia, "id").is_null();
    for (const auto &[clave, valor] : extra.items()) {
        if (clave == "id" && conId)
            continue;
        copia[clave] = valor;
    }
    return copia;
}

// The activity heartbeat's record of the user over the current one. A role
// other than the stored one comes with the rights the server gives it: the
// flags of the old role are not carried over when the reply leaves them out.
Json conLatido(const Json &actual, const Json &latido) {
    // Trimmed and lower-cased, so "Admin " against "admin" is no change of role.
    const auto rolDe = [](const Json &registro) { return textoRecortado(json::campo(registro, "rol")).toLower(); };
    const bool otroRol = !json::campo(latido, "rol").is_null() && rolDe(latido) != rolDe(actual);
    // The old rights are dropped before the merge, not after it, so the flags that the heartbeat
    // does bring remain.
    return fusionarConservandoId(otroRol ? sinDerechos(actual) : actual, latido);
}

QString tokenDe(const Json &respuesta) {
    return textoRecortado(json::campo(respuesta, "token"));
}

// An id of 0 stands for unknown, which is why the comparisons ask for an id above 0. The two texts
// are held trimmed and in lower case, so they can be compared directly.
struct Identidad {
    qint64 id = 0;
    QString usuario;
    QString correo;
};

Identidad identidadDe(const Json &registro) {
    return {_enteroDe(json::campo(registro, "id")), textoRecortado(json::campo(registro, "usuario")).toLower(),
            textoRecortado(json::campo(registro, "correo")).toLower()};
}

// The signed-in user's row of the user list: by id first, then by user name
// or e-mail. Never by display name, which two people may share, and never a
// row that carries another user's id.
const Json *filaDelUsuario(const Json &actual, const Json &filas) {
    // The result points into `filas` and is valid only as long as that list lives; it is null when
    // no row matches.
    const Identidad yo = identidadDe(actual);
    // The id pass covers the whole list before any name is tried, so a later id match beats an
    // earlier name match. For user 7 "ana", the rows (no id, "ana") and (7, "ana2") give the
    // second.
    if (yo.id > 0) {
        for (const Json &fila : filas) {
            if (identidadDe(fila).id == yo.id)
                return &fila;
        }
    }
    for (const Json &fila : filas) {
        const Identidad otra = identidadDe(fila);
        // With both ids known and different, an equal name or e-mail does not count. A row without
        // an id can still match by text.
        if (yo.id > 0 && otra.id > 0 && otra.id != yo.id)
            continue;
        if (!yo.usuario.isEmpty() && yo.usuario == otra.usuario)
            return &fila;
        // The e-mail is also compared with the row's user name, because a row may hold the address
        // there.
        if (!yo.correo.isEmpty() && (yo.correo == otra.usuario || yo.correo == otra.correo))
            return &fila;
    }
    return nullptr;
}

// Completes the freshly signed-in record with the user's row (permissions,
// branch, setup flag). Any failure leaves the sign-in as it is.
QCoro::Task<> completarDesdeListaUsuarios() {
    try {
        // A failed listing yields empty rows, so no row is found and the record stays untouched.
        // `lista` must outlive `fila`, which points into it.
        const ListaApi lista = co_await listarUsuarios();
        // Read after the wait, so the merge starts from the record that is current now, not from
        // one taken before the request.
        const Json actual = usuarioActual();
        const Json *fila = filaDelUsuario(actual, lista.filas);
        if (fila == nullptr || !fila->is_object())
            co_return;
        // Worked out before the merge and written after it, since the merge would take the row's
        // value: true at sign-in and false in the row stays true.
        const bool configurada = _valorTrue(json::campo(actual, "configuracion_inicial_completa")) ||
                                 _valorTrue(json::campo(*fila, "configuracion_inicial_completa"));
        Json fusion = fusionarConservandoId(actual, *fila);
        fusion["configuracion_inicial_completa"] = configurada;
        aplicarUsuarioActual(fusion);
    } catch (...) {
    }
}

// The parameters are taken by value because the coroutine still needs them after its first wait.
// The PIN fields go on top of the session payload, and the tenant step comes last, over the
// complete body. `conPregunta` is set when saving a PIN and adds an empty secret question; the
// empty answer is sent in both cases.
QCoro::Task<Json> cuerpoPin(QString pin, Json usuario, bool conPregunta) {
    Json cuerpo = co_await AuthSessionStorage::sessionPayload();
    cuerpo["usuario_id"] = _enteroDe(json::primeroNoNulo(usuario, {"id", "usuario_id"}));
    cuerpo["usuario"] = textoRecortado(json::primeroNoNulo(usuario, {"usuario", "correo"})).toLower();
    cuerpo["pin"] = pin.trimmed();
    if (conPregunta)
        cuerpo["pregunta_secreta"] = "";
    cuerpo["respuesta_secreta"] = "";
    co_return conTenant(cuerpo);
}

// The heartbeat takes its user text with this list before sending, and the check after the reply
// uses it again. Both must use the same list, or the texts compared could come from different
// fields.
const QStringList &clavesUsuario() {
    static const QStringList claves = {QStringLiteral("usuario"), QStringLiteral("correo"), QStringLiteral("email")};
    return claves;
}

// Holds the same keys as clavesUsuario, but with "correo" at the front; it supplies the
// heartbeat's "correo".
const QStringList &clavesCorreo() {
    static const QStringList claves = {QStringLiteral("correo"), QStringLiteral("email"), QStringLiteral("usuario")};
    return claves;
}

// Whether the user a heartbeat was sent for is still the current one. Two
// known ids decide on their own; the user text only stands in when an id is
// missing on either side.
bool sigueSiendoElMismoUsuario(qint64 usuarioId, const QString &usuarioTexto, qint64 farmaciaId) {
    // No current user, as after signing out, or a different pharmacy ends the comparison at once.
    if (!usuarioActual().is_object() || farmaciaActualId() != farmaciaId)
        return false;
    // Sent for id 7 while id 8 is current gives false even if the user texts agree. Sent with id 0
    // and "ana", the answer depends on the current text still being "ana". An empty text matches
    // nobody.
    const qint64 actual = usuarioActualId();
    if (usuarioId > 0 && actual > 0)
        return usuarioId == actual;
    return !usuarioTexto.isEmpty() && usuarioTexto == _textoUsuarioActual(clavesUsuario());
}

// `accion` becomes part of the path pattern without encoding, so it has to be a fixed word; only
// the id goes through the placeholder. "activar" with 15 gives "/api/usuarios/activar/15". The
// pharmacy travels in the query and there is no body, hence "Accept" alone.
LlamadaMapa llamadaEstadoUsuario(const QString &accion, qint64 usuarioId, const QString &textoRechazo,
                                 const QString &prefijoFallo) {
    return {
        .peticion = {.metodo = "POST",
                     .ruta = _ruta(QStringLiteral("/api/usuarios/") + accion + QStringLiteral("/{}"), {usuarioId}),
                     .query = queryFarmaciaActual(),
                     .encabezados = Encabezados::SoloAccept},
        .exito = Exito::Status200YOk,
        .rechazo = FormaRechazo::Rechazo,
        .textoRechazo = textoRechazo,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = prefijoFallo,
    };
}

// Shared by the plain wrapper and the one that reports the status, so both send the same request
// and differ just in what they return.
LlamadaMapa llamadaActivarUsuario(qint64 usuarioId) {
    return llamadaEstadoUsuario(QStringLiteral("activar"), usuarioId, QStringLiteral("No se pudo activar el usuario"),
                                QStringLiteral("Error activando usuario: "));
}

LlamadaMapa llamadaDesactivarUsuario(qint64 usuarioId) {
    return llamadaEstadoUsuario(QStringLiteral("desactivar"), usuarioId,
                                QStringLiteral("No se pudo desactivar el usuario"),
                                QStringLiteral("Error desactivando usuario: "));
}

// Builds the request for both creating and editing. An absent id is sent as an explicit null and
// marks a new user, and that is also the case in which the recovery fields are included.
LlamadaMapa llamadaGuardarUsuario(const DatosUsuario &u) {
    Json cuerpo{
        {"id", u.id ? Json(*u.id) : Json()},
        {"nombre", u.nombre},
        {"usuario", u.usuario},
        {"password", u.password},
        {"rol", u.rol},
        {"activo", u.activo},
        {"es_propietario_farmacia", u.esPropietarioFarmacia},
        {"sucursal_id", u.sucursalId ? Json(*u.sucursalId) : Json()},
    };
    // An edit does not touch the recovery question: empty texts would blank it.
    if (!u.id) {
        cuerpo["pregunta_secreta"] = "";
        cuerpo["respuesta_secreta"] = "";
    }
    cuerpo["permisos"] = u.permisos;
    // The branch is put back to null on the result of this call. Setting it beforehand would let
    // the tenant step fill it in again.
    Json enviado = conTenant(cuerpo);
    // A user without a branch (an owner) stays without one: the tenant step
    // would give it the editor's.
    if (!u.sucursalId)
        enviado["sucursal_id"] = nullptr;
    return {
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/usuarios/guardar"),
                     .cuerpo = std::move(enviado),
                     .encabezados = Encabezados::Ambos},
        .exito = Exito::Status200YOk,
        .rechazo = FormaRechazo::Rechazo,
        .textoRechazo = QStringLiteral("No se pudo guardar el usuario"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error guardando usuario: "),
    };
}

} // namespace

// A reply with another status counts as inactive, just like a time-out or a failed connection. No
// exception leaves the routine.
QCoro::Task<bool> servidorActivo() {
    try {
        Peticion peticion{.ruta = QStringLiteral("/api/health"), .encabezados = Encabezados::Ninguno, .limite = 8s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        co_return reply.status == 200;
    } catch (...) {
        co_return false;
    }
}

// Drops the error text, so an empty result does not say whether the exchange failed or the server
// has no id. Callers that need the difference use consultarGoogleDesktopClientId.
QCoro::Task<QString> obtenerGoogleDesktopClientId() {
    const ClienteGoogleDesktop cliente = co_await consultarGoogleDesktopClientId();
    co_return cliente.id;
}

// There are three outcomes: an id; both fields empty when the status is not 200 or the reply names
// no id; or an error text when the exchange threw. A cached id is returned without a request.
QCoro::Task<ClienteGoogleDesktop> consultarGoogleDesktopClientId() {
    const QString guardado = googleDesktopClientId().trimmed();
    if (!guardado.isEmpty())
        co_return ClienteGoogleDesktop{.id = guardado};
    try {
        Peticion peticion{
            .ruta = QStringLiteral("/api/config/public"), .encabezados = Encabezados::Ninguno, .limite = 8s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        if (reply.status != 200)
            co_return ClienteGoogleDesktop{};
        const Json r = _decodeResponse(reply);
        // An empty answer is cached too, which makes the next call ask again.
        const QString id = textoRecortado(json::primeroNoNulo(r, {"google_desktop_client_id", "google_pc_client_id"}));
        googleDesktopClientId() = id;
        co_return ClienteGoogleDesktop{.id = id};
    } catch (const std::exception &e) {
        co_return ClienteGoogleDesktop{.error = _mensajeErrorConexion(_textoExcepcion(e))};
    } catch (...) {
        // The empty text is no connection error and has nothing to show, so the default fallback
        // "No se pudo procesar la solicitud" results.
        co_return ClienteGoogleDesktop{.error = _mensajeErrorConexion(QString())};
    }
}

namespace {
// The user record a sign-in reply gives, with "configuracion_inicial_completa"
// taken from the reply, else from the record, when either has it.
Json usuarioDeInicio(const Json &respuesta) {
    const Json &recibido = json::campo(respuesta, "usuario");
    Json usuario = recibido.is_object() ? recibido : Json::object();
    // A copy, not a reference, because it is replaced below and then written into `usuario`, the
    // object it may have come from. A false in the reply is not null, so it wins over a true in
    // the record.
    Json bandera = json::campo(respuesta, "configuracion_inicial_completa");
    if (bandera.is_null())
        bandera = json::campo(usuario, "configuracion_inicial_completa");
    if (!bandera.is_null())
        usuario["configuracion_inicial_completa"] = bandera;
    return usuario;
}

// Sends a sign-in and, when the server accepts it, keeps the reply's token (a
// reply without one must not leave an earlier user's token behind) and makes
// the reply's user the current one, completed from the user list when asked
// and from "/api/me".
QCoro::Task<Json> iniciarSesionCon(Peticion peticion, bool completarConLista) {
    // Exceptions are left to the two sign-in routines, which word them differently.
    const RespuestaHttp reply = co_await _enviar(std::move(peticion));
    Json r = _decodeResponse(reply);
    // A refusal is returned as decoded, before the stored token or the current user is touched.
    if (!okVerdadero(r))
        co_return r;
    QString token = tokenDe(r);
    // Must finish before the steps below, which send requests as the new user. If saving throws,
    // the previous user record is not replaced.
    co_await AuthSessionStorage::saveToken(std::move(token));
    aplicarUsuarioActual(usuarioDeInicio(r));
    if (completarConLista)
        co_await completarDesdeListaUsuarios();
    co_await normalizarUsuarioActual();
    // The reply itself is returned, without what the completion steps added; the full record is
    // the one usuarioActual() gives.
    co_return r;
}
} // namespace

// The one text typed may be a user name or an e-mail, so it is sent under both keys. The password
// is trimmed here and in verificarPasswordActual alike; changing one alone would make the same
// typed text pass in one place and fail in the other.
QCoro::Task<Json> login(QString identificador, QString password) {
    try {
        Json cuerpo = co_await AuthSessionStorage::sessionPayload();
        const QString id = identificador.trimmed();
        cuerpo["correo"] = id;
        cuerpo["usuario"] = id;
        cuerpo["password"] = password.trimmed();
        Peticion peticion{.metodo = "POST",
                          .ruta = QStringLiteral("/api/login"),
                          .cuerpo = std::move(cuerpo),
                          .encabezados = Encabezados::Ambos,
                          .limite = 12s};
        co_return co_await iniciarSesionCon(std::move(peticion), true);
    } catch (const std::exception &e) {
        co_return fallo(_mensajeErrorConexion(_textoExcepcion(e)));
    } catch (...) {
        co_return fallo(_mensajeErrorConexion(QString()));
    }
}

QCoro::Task<Json> loginGoogleDesktopCode(QString code, QString codeVerifier, QString redirectUri) {
    const QString prefijo = QStringLiteral("No se pudo iniciar con Google: ");
    try {
        Json cuerpo = co_await AuthSessionStorage::sessionPayload();
        // Stops before any request is sent, and without the Google prefix, which is reserved for
        // exchanges that threw. A refusal by the server also comes back unprefixed.
        if (code.trimmed().isEmpty())
            co_return fallo(QStringLiteral("No se recibio codigo de Google"));
        cuerpo["code"] = code.trimmed();
        cuerpo["redirect_uri"] = redirectUri.trimmed();
        cuerpo["code_verifier"] = codeVerifier.trimmed();
        Peticion peticion{.metodo = "POST",
                          .ruta = QStringLiteral("/api/auth/google/desktop"),
                          .cuerpo = std::move(cuerpo),
                          .encabezados = Encabezados::Ambos,
                          .limite = 25s};
        co_return co_await iniciarSesionCon(std::move(peticion), false);
    } catch (const std::exception &e) {
        // A dropped or timed-out exchange reads as every other sign-in's.
        co_return fallo(prefijo + _mensajeErrorConexion(_textoExcepcion(e)));
    } catch (...) {
        co_return fallo(prefijo + QStringLiteral("error desconocido"));
    }
}

namespace {
// Built from scratch, so nothing from the sign-in reply, such as its token, reaches the caller.
Json respuestaPasswordCorrecta() {
    return Json{{"ok", true}, {"mensaje", "Contraseña correcta"}};
}
} // namespace

// Asks the sign-in address about the password but does not sign in: neither saveToken nor
// aplicarUsuarioActual is called, so the session in progress stays as it is. The three early
// returns cover no current user, a record without any name or e-mail, and a blank password; none
// of them sends a request.
QCoro::Task<Json> verificarPasswordActual(QString password) {
    const Json actual = usuarioActual();
    if (!actual.is_object())
        co_return fallo(kNoHayUsuario);
    const QString identificador = textoRecortado(json::primeroNoNulo(actual, {"usuario", "correo", "email"}));
    if (identificador.isEmpty())
        co_return fallo(QStringLiteral("No se encontró el usuario actual"));
    if (password.trimmed().isEmpty())
        co_return fallo(QStringLiteral("Escribe tu contraseña"));

    // Only the answer is used: whatever token or user the reply holds is dropped.
    Json cuerpo{{"usuario", identificador}, {"correo", identificador}, {"password", password.trimmed()}};
    LlamadaMapa llamada{
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/login"),
                     .cuerpo = std::move(cuerpo),
                     .encabezados = Encabezados::Ambos},
        .exito = Exito::Status200YOk,
        .alExito = [](const Json &, const RespuestaHttp &) { return respuestaPasswordCorrecta(); },
        .rechazo = FormaRechazo::Rechazo,
        .textoRechazo = QStringLiteral("Contraseña incorrecta"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("No se pudo verificar la contraseña: "),
    };
    co_return co_await _solicitarMapa(std::move(llamada));
}

// The server is told first, while the token is still stored, and its answer is ignored. Each step
// has its own try block, so a failed or timed-out logout, limited to 5 seconds, does not keep the
// local session from being closed.
QCoro::Task<> cerrarSesion() {
    try {
        Peticion peticion{
            .metodo = "POST", .ruta = QStringLiteral("/api/logout"), .encabezados = Encabezados::Ninguno, .limite = 5s};
        co_await _enviar(std::move(peticion));
    } catch (...) {
    }
    try {
        co_await AuthSessionStorage::clearToken();
    } catch (...) {
    }
    // A null record means nobody is signed in. A heartbeat reply that arrives after this fails its
    // is_object test and cannot bring the user back.
    aplicarUsuarioActual(Json());
    _olvidarFarmaciaIdCache();
}

// Adds "_status" to the answer so the caller can tell a PIN the server turned down, which has the
// HTTP status, from an exchange that threw, which has 0.
QCoro::Task<Json> validarPinUsuarioServidor(QString pin, Json usuario) {
    try {
        Json cuerpo = co_await cuerpoPin(pin, usuario, false);
        Peticion peticion{.metodo = "POST",
                          .ruta = QStringLiteral("/api/usuarios/pin/verificar"),
                          .cuerpo = std::move(cuerpo),
                          .encabezados = Encabezados::Ambos,
                          .limite = 12s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        Json r = _decodeResponse(reply);
        // Only a token that is there replaces the stored one; none keeps it.
        if (const QString token = tokenDe(r); okVerdadero(r) && !token.isEmpty())
            co_await AuthSessionStorage::saveToken(token);
        // Writing a key is fine on any reply, since _decodeResponse returns an object even for an
        // unreadable body.
        r["_status"] = reply.status;
        co_return r;
    } catch (const std::exception &e) {
        co_return Json{
            {"ok", false}, {"_status", 0}, {"error", "No se pudo validar PIN remoto: " + _textoExcepcion(e)}};
    } catch (...) {
        co_return Json{{"ok", false}, {"_status", 0}, {"error", "No se pudo validar PIN remoto: error desconocido"}};
    }
}

// Works like the validation but sends the empty secret question too, and gives no "_status".
QCoro::Task<Json> guardarPinUsuarioServidor(QString pin, Json usuario) {
    const QString prefijo = QStringLiteral("No se pudo guardar PIN remoto: ");
    try {
        Json cuerpo = co_await cuerpoPin(pin, usuario, true);
        Peticion peticion{.metodo = "POST",
                          .ruta = QStringLiteral("/api/usuarios/pin/guardar"),
                          .cuerpo = std::move(cuerpo),
                          .encabezados = Encabezados::Ambos,
                          .limite = 12s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        const Json r = _decodeResponse(reply);
        // Only a token that is there replaces the stored one; none keeps it.
        if (const QString token = tokenDe(r); okVerdadero(r) && !token.isEmpty())
            co_await AuthSessionStorage::saveToken(token);
        co_return r;
    } catch (const std::exception &e) {
        // The exception's own text is kept after the prefix. _esErrorConexion searches anywhere in
        // a text, so it still recognises a "SocketException" in the result.
        co_return fallo(prefijo + _textoExcepcion(e));
    } catch (...) {
        co_return fallo(prefijo + QStringLiteral("error desconocido"));
    }
}

QCoro::Task<Json> marcarUsuarioActualEnUso(bool enUso) {
    try {
        Json cuerpo = co_await AuthSessionStorage::sessionPayload();
        // These three values record whom the heartbeat is for. They are read after the wait for
        // the payload and before sending, and compared with the current user once the reply is in.
        const qint64 usuarioId = usuarioActualId();
        const QString usuarioTexto = _textoUsuarioActual(clavesUsuario());
        const qint64 farmaciaId = farmaciaActualId();
        // Either an id or a text is enough to go on; without both, no request is sent.
        if (usuarioId <= 0 && usuarioTexto.isEmpty())
            co_return fallo(kNoHayUsuario);

        cuerpo["usuario_id"] = usuarioId;
        cuerpo["usuario"] = usuarioTexto;
        cuerpo["correo"] = _textoUsuarioActual(clavesCorreo());
        cuerpo["en_uso"] = enUso;
        Peticion peticion{.metodo = "POST",
                          .ruta = QStringLiteral("/api/usuarios/actividad"),
                          .cuerpo = conTenant(cuerpo),
                          .encabezados = Encabezados::Ambos,
                          .limite = 8s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        const Json r = _decodeResponse(reply);
        // Refers into `r`, which therefore has to stay alive and unchanged until the merge is
        // done.
        const Json &usuario = json::campo(r, "usuario");
        // The reply may arrive after another user was selected or the turn ended.
        if (reply.status == 200 && okVerdadero(r) && usuario.is_object() &&
            sigueSiendoElMismoUsuario(usuarioId, usuarioTexto, farmaciaId))
            aplicarUsuarioActual(conLatido(usuarioActual(), usuario));
        co_return r;
    } catch (...) {
        co_return fallo(QStringLiteral("No se pudo registrar actividad"));
    }
}

// A blank search adds no "buscar" parameter and lists without a search text; this is also how the
// sign-in completion calls it.
QCoro::Task<ListaApi> listarUsuarios(QString buscar) {
    Query query = queryFarmaciaActual();
    if (!buscar.trimmed().isEmpty())
        query.append({QStringLiteral("buscar"), buscar.trimmed()});
    LlamadaLista llamada{
        .peticion = {.ruta = QStringLiteral("/api/usuarios/listar"),
                     .query = std::move(query),
                     .encabezados = Encabezados::SoloAccept},
        .exito = Exito::Status200YOk,
        .clave = "usuarios",
        .filtrarTenant = true,
        .lineaLog = QStringLiteral("ERROR LISTANDO USUARIOS: "),
    };
    co_return co_await _solicitarLista(std::move(llamada));
}

// Reads the same "usuarios" key as listarUsuarios, but from another address, without a search and
// without asking for the tenant filter.
QCoro::Task<ListaApi> listarUsuariosSeleccion() {
    LlamadaLista llamada{
        .peticion = {.ruta = QStringLiteral("/api/usuarios/seleccion"),
                     .query = queryFarmaciaActual(),
                     .encabezados = Encabezados::SoloAccept},
        .exito = Exito::Status200YOk,
        .clave = "usuarios",
        .lineaLog = QStringLiteral("ERROR LISTANDO USUARIOS PARA SELECCION: "),
    };
    co_return co_await _solicitarLista(std::move(llamada));
}

// Not a coroutine: it builds the whole call first and returns the task. The temporary user data
// may end here because the call holds its own values and is passed on by value.
QCoro::Task<Json> guardarUsuario(std::optional<qint64> id, QString nombre, QString usuario, QString password,
                                 QString rol, bool activo, bool esPropietarioFarmacia, std::optional<qint64> sucursalId,
                                 Json permisos) {
    return _solicitarMapa(llamadaGuardarUsuario({.id = id,
                                                 .nombre = std::move(nombre),
                                                 .usuario = std::move(usuario),
                                                 .password = std::move(password),
                                                 .rol = std::move(rol),
                                                 .activo = activo,
                                                 .esPropietarioFarmacia = esPropietarioFarmacia,
                                                 .sucursalId = sucursalId,
                                                 .permisos = std::move(permisos)}));
}

// Sends the same request as guardarUsuario but keeps the status and the decoded reply, which
// _esRechazoDelServidor and _resultadoDesconocido need to judge a failed write.
QCoro::Task<MapaConEstado> _guardarUsuarioConEstado(DatosUsuario usuario) {
    return _solicitarMapaConEstado(llamadaGuardarUsuario(usuario));
}

QCoro::Task<Json> activarUsuario(qint64 usuarioId) {
    return _solicitarMapa(llamadaActivarUsuario(usuarioId));
}

QCoro::Task<Json> desactivarUsuario(qint64 usuarioId) {
    return _solicitarMapa(llamadaDesactivarUsuario(usuarioId));
}

// For callers that must know whether a failed activation was refused or may still have been
// carried out.
QCoro::Task<MapaConEstado> _activarUsuarioConEstado(qint64 usuarioId) {
    return _solicitarMapaConEstado(llamadaActivarUsuario(usuarioId));
}

QCoro::Task<MapaConEstado> _desactivarUsuarioConEstado(qint64 usuarioId) {
    return _solicitarMapaConEstado(llamadaDesactivarUsuario(usuarioId));
}

QCoro::Task<ListaApi> listarSesionesActivas() {
    // Answered locally, without a request. `ok` stays false and `error` is filled, so the caller
    // can tell this from an empty list of sessions.
    if (!esAdmin()) {
        ListaApi vacia;
        vacia.error = kPermisoInsuficiente;
        co_return vacia;
    }
    LlamadaLista llamada{
        .peticion = {.ruta = QStringLiteral("/api/sesiones/activas"),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::SoloAccept},
        .exito = Exito::Status200YOk,
        .clave = "sesiones",
        .lineaLog = QStringLiteral("ERROR LISTANDO SESIONES ACTIVAS: "),
    };
    co_return co_await _solicitarLista(std::move(llamada));
}

// The id is encoded as one path segment, so "a/b" becomes "a%2Fb" and cannot lead to another
// address. An empty id, "." or ".." makes the path refused, and nothing is sent.
QCoro::Task<Json> cerrarSesionActiva(QString sesionId) {
    const QString prefijo = QStringLiteral("No se pudo cerrar la sesion: ");
    if (!esAdmin())
        co_return fallo(kPermisoInsuficiente);
    // The success test looks at the status alone, and a reply that fails it is returned as it
    // came. The caller gets the server's decoded answer either way and has to read "ok" itself.
    LlamadaMapa llamada{
        .peticion = {.metodo = "POST",
                     .ruta = _ruta(QStringLiteral("/api/sesiones/{}/cerrar"), {sesionId}),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ambos},
        .exito = Exito::Status200Solo,
        .rechazo = FormaRechazo::Respuesta,
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = prefijo,
    };
    co_return co_await _solicitarMapa(std::move(llamada));
}

} // namespace ApiService
