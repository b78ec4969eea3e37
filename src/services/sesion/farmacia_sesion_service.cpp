/*
 * Keeps the pharmacy installed on this PC, its selectable users and the turn of whoever is
 * working. Sign-in writes the owner record, and the selection list comes from the server or,
 * failing that, from the cached list, with the owner added when absent. A PIN goes to the server
 * first; if the server cannot answer, a local digest may accept it, and the turn then runs with
 * the token held until confirmarPinPendiente settles it. Activating and closing a turn keep the
 * stored token tied to the person it was issued to. The pending PIN is process-wide state shared
 * by these steps.
 */
#include "services/sesion/farmacia_sesion_service.h"

#include "core/app_config.h"
#include "core/con_limite.h"
#include "core/fuente_foto.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/preferencias.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/intentos_pin.h"
#include "services/sesion/pines_locales.h"
#include "services/almacenes/preferencias.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// A value's text, trimmed; missing, null, an empty text and "null" give the
// empty text.
QString textoUsable(const Json &valor) {
    if (valor.is_null())
        return QString();
    const QString texto = json::texto(valor).trimmed();
    return texto == QLatin1String("null") ? QString() : texto;
}

// An unusable value does not stop the search: with "nombre" set to "null" and "usuario" set to
// "ana", asking for both in that order gives "ana".
QString primerTexto(const Json &registro, std::initializer_list<const char *> claves) {
    for (const char *clave : claves) {
        const QString texto = textoUsable(json::campo(registro, clave));
        if (!texto.isEmpty())
            return texto;
    }
    return QString();
}

using ApiService::okVerdadero;

Json objetoO(const Json &valor) {
    return valor.is_object() ? valor : Json::object();
}

QString leerPreferencia(const QString &clave) {
    return Preferencias::abrir()->value(clave).toString();
}

void escribirPreferencia(const QString &clave, const QVariant &valor) {
    Preferencias::abrir()->setValue(clave, valor);
}

// A missing, blank or non-object setting comes back as a null value, not as an empty object, so
// callers can use is_object() to tell whether a record was stored.
Json leerObjetoPreferencia(const QString &clave) {
    const QString texto = leerPreferencia(clave);
    if (texto.trimmed().isEmpty())
        return Json();
    const Json valor = json::desdeBytes(texto.toUtf8());
    return valor.is_object() ? valor : Json();
}

// Key of a record with no identity at all. It carries the prefix of a username key, so
// esClaveFuerte has to exclude it by its full text.
const QString kClaveLocal = QStringLiteral("usuario:local");

// One kind of identity: the prefix of its key and the field names it may arrive under, tried in
// order. The order of the table is the order of the resulting keys, so an id comes before a
// username and a display name comes last.
struct CampoIdentidad {
    const char *prefijo;
    std::initializer_list<const char *> claves;
};

// clang-format off
const CampoIdentidad kCamposIdentidad[] = {
    {"id", {"id", "usuario_id"}},
    {"usuario", {"usuario"}},
    {"correo", {"correo", "email"}},
    {"google", {"google_sub", "googleSub"}},
    {"nombre", {"nombre"}},
};
// clang-format on

bool esClaveFuerte(const QString &clave) {
    // Keys made from a display name are not strong either, since two people may share one; they
    // fall through to the prefix test and fail it.
    if (clave == kClaveLocal)
        return false;
    return clave.startsWith(QLatin1String("id:")) || clave.startsWith(QLatin1String("usuario:")) ||
           clave.startsWith(QLatin1String("correo:")) || clave.startsWith(QLatin1String("google:"));
}

// One common key is enough: a record with id 7 and username "ana" matches one that has only the
// username "Ana", through "usuario:ana". Anything that is not an object matches nobody, so callers
// may pass a null record.
bool compartenIdentidad(const Json &a, const Json &b) {
    if (!a.is_object() || !b.is_object())
        return false;
    const QStringList deA = FarmaciaSesionService::_clavesComparables(a);
    const QStringList deB = FarmaciaSesionService::_clavesComparables(b);
    return std::any_of(deA.begin(), deA.end(), [&deB](const QString &clave) { return deB.contains(clave); });
}

bool estaActivo(const Json &fila) {
    // A row without the flag counts as active; only a flag that is present and not true hides the
    // user.
    const Json &activo = json::campo(fila, "activo");
    return activo.is_null() || ApiService::_valorTrue(activo);
}

// The stored selection list of `farmaciaId` when it is there and every row
// of it is a record; none when the key, the pharmacy's entry or a row is
// missing or broken.
std::optional<Json> listaGuardadaLegible(qint64 farmaciaId) {
    if (farmaciaId < 1)
        return std::nullopt;
    const Json cache = leerObjetoPreferencia(FarmaciaSesionService::_keyUsuariosSeleccion());
    const Json &entrada = json::campo(cache, QString::number(farmaciaId));
    if (!entrada.is_array() || entrada.empty())
        return std::nullopt;
    // Stricter than _usuariosSeleccionCache, which skips broken rows: here one broken row voids
    // the list, because the caller counts users and a skipped row could make two look like one.
    if (!std::all_of(entrada.begin(), entrada.end(), [](const Json &fila) { return fila.is_object(); }))
        return std::nullopt;
    return entrada;
}

// The server's active users for `base`'s pharmacy: the selection list, else
// the full list; empty on any failure.
QCoro::Task<Json> usuariosActivosDelServidor(Json base) {
    Json filas = Json::array();
    try {
        const ApiService::ListaApi seleccion = co_await ApiService::listarUsuariosSeleccion();
        Json servidor = seleccion.filas;
        // The full list is asked for only when the selection list has no rows at all. A selection
        // list whose rows are all inactive gives an empty result without a second request.
        if (!servidor.is_array() || servidor.empty()) {
            const ApiService::ListaApi todos = co_await ApiService::listarUsuarios();
            servidor = todos.filas;
        }
        for (const Json &fila : servidor) {
            if (fila.is_object() && estaActivo(fila))
                filas.push_back(FarmaciaSesionService::_conTenantBase(base, fila));
        }
    } catch (...) {
        // Rows gathered before the failure are dropped as well, so the caller gets a complete list
        // or an empty one and never caches half of it.
        filas = Json::array();
    }
    co_return filas;
}

using fuente_foto::esDireccionWeb;
using fuente_foto::esRutaDeRed;

// A photo text from a server record as an address on a server: an absolute
// address stays, anything else becomes a path on the default server, so the
// screens never take it for a file of this PC.
QString fotoDeServidor(const QString &texto) {
    // For example, "fotos/7.jpg" becomes "/fotos/7.jpg", while a network path gives the empty text
    // and the caller moves on to its next candidate.
    if (esRutaDeRed(texto))
        return QString();
    if (esDireccionWeb(texto) || texto.startsWith(QLatin1Char('/')))
        return texto;
    const QString ruta = QLatin1Char('/') + texto;
    // Tested again with the slash in place, because the added character may complete a network
    // path that the bare text did not show.
    return esRutaDeRed(ruta) ? QString() : ruta;
}

void registrarFallo(const QString &que, const std::exception_ptr &error) {
    QString texto = QStringLiteral("error desconocido");
    // Rethrowing is the way to reach the message inside an exception_ptr. A null pointer, or an
    // exception not derived from std::exception, leaves the default text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        texto = QString::fromUtf8(e.what());
    } catch (...) {
    }
    ApiService::_log(que + texto);
}

// The key the stored token is recorded under for `usuario`.
QString claveDelToken(const Json &usuario) {
    // Only the first comparable key is recorded, and tieneTokenDeUsuario later looks for it among
    // all of the user's keys. A token recorded under "id:7" is therefore not matched by a record
    // that carries only a username.
    const QStringList claves = FarmaciaSesionService::_clavesComparables(usuario);
    return claves.isEmpty() ? QString() : claves.first();
}

// Records the stored token as `usuario`'s. A failure only leaves the token
// unattributed, which makes the next user's activation drop it.
QCoro::Task<> atribuirToken(Json usuario) {
    std::exception_ptr error;
    try {
        QString clave = claveDelToken(usuario);
        co_await AuthSessionStorage::marcarUsuarioDelToken(std::move(clave));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        registrarFallo(QStringLiteral("No se pudo registrar el usuario del token: "), error);
}

// The PIN wrappers store a token only when a successful reply carries one.
QCoro::Task<> atribuirTokenSiVino(Json respuesta, Json usuario) {
    if (okVerdadero(respuesta) && !textoUsable(json::campo(respuesta, "token")).isEmpty())
        co_await atribuirToken(usuario);
}

// Nobody may work under another user's token: a stored token that was not
// issued to `usuario` is deleted before `usuario` works.
QCoro::Task<> soltarTokenAjeno(Json usuario) {
    const QString token = co_await AuthSessionStorage::token();
    // A token whose record is absent or describes another token also counts as someone else's,
    // since usuarioDelToken then gives an empty key that matches no user.
    if (token.isEmpty() || co_await FarmaciaSesionService::tieneTokenDeUsuario(usuario))
        co_return;
    // The token goes first: if the second delete fails, the record left behind describes a token
    // that is no longer stored, and its fingerprint makes it count for nobody.
    co_await AuthSessionStorage::clearToken();
    co_await AuthSessionStorage::olvidarUsuarioDelToken();
}

// The PIN of the current turn while the server has not seen it.
struct PinPorConfirmar {
    Json usuario;
    QString pin;
    // Tells two turns apart even when user and PIN are the same, so an answer requested for an
    // earlier turn cannot settle a later one.
    quint64 turno = 0;
};

// Empty when no PIN waits. This and the token hold are separate pieces of state: they are set
// together, but a refused PIN clears this one and leaves the hold in place.
std::optional<PinPorConfirmar> &pinPorConfirmar() {
    static std::optional<PinPorConfirmar> pendiente;
    return pendiente;
}

// Numbers start at 1, so the 0 a PinPorConfirmar has by default belongs to no real turn.
quint64 nuevoTurnoDePin() {
    static quint64 turno = 0;
    return ++turno;
}

// Ends the wait and frees the token together. Code that must keep the token held, as after a
// refusal, resets the optional directly instead of calling this.
void soltarPinPorConfirmar() {
    pinPorConfirmar().reset();
    AuthSessionStorage::retenerToken(false);
}

// Until the server has the PIN, the turn works as without a server.
void esperarConfirmacion(PinPorConfirmar pendiente) {
    pinPorConfirmar() = std::move(pendiente);
    AuthSessionStorage::retenerToken(true);
}

// `usuario`, accepted by the server, with its role and rights from the
// server: those of the PIN reply when it named a role, else a fresh read of
// the user the token belongs to (nothing when that fails or names someone
// else).
QCoro::Task<Json> conDerechosDelServidor(Json usuario) {
    // A role in the PIN reply saves a second request. The callers pass a record whose local rights
    // were already taken out, so a role found here did not come from this PC's copy.
    if (!json::campo(usuario, "rol").is_null())
        co_return usuario;
    const Json delServidor = co_await ApiService::leerUsuarioDelServidor();
    // compartenIdentidad is false unless both sides are objects, so an answer without a record is
    // discarded by the same test as one that names another person.
    if (!compartenIdentidad(usuario, delServidor))
        co_return usuario;
    Json resultado = usuario;
    for (const auto &[clave, valor] : delServidor.items())
        resultado[clave] = valor;
    co_return resultado;
}

// Takes the owner as an argument because olvidarInstalacion still needs the pharmacy after it has
// removed the stored owner record. A farmacia_id of 0 with a tenant_id of 12 gives 12; when
// neither is at least 1, the current pharmacy is used.
qint64 farmaciaDeLaInstalacionDe(const Json &owner) {
    qint64 farmacia = ApiService::_enteroDe(json::campo(owner, "farmacia_id"));
    if (farmacia < 1)
        farmacia = ApiService::_enteroDe(json::campo(owner, "tenant_id"));
    return farmacia >= 1 ? farmacia : ApiService::farmaciaActualId();
}

qint64 farmaciaDeLaInstalacion() {
    return farmaciaDeLaInstalacionDe(leerObjetoPreferencia(FarmaciaSesionService::_keyOwner()));
}

} // namespace

QString FarmaciaSesionService::_keyInstalada() {
    return AppConfig::namespacedKey(QStringLiteral("farmacia_instalada_v1"));
}

QString FarmaciaSesionService::_keyOwner() {
    return AppConfig::namespacedKey(QStringLiteral("owner_usuario_v1"));
}

QString FarmaciaSesionService::_keyUsuariosSeleccion() {
    return AppConfig::namespacedKey(QStringLiteral("usuarios_seleccion_cache_v1"));
}

QString FarmaciaSesionService::_keyPins() {
    return PinesLocales::_prefijo();
}

QString FarmaciaSesionService::_keyFotosPerfil() {
    return AppConfig::namespacedKey(QStringLiteral("usuario_fotos_perfil_v1"));
}

QString FarmaciaSesionService::_keyRespuestasSecretas() {
    return AppConfig::namespacedKey(QStringLiteral("usuario_respuestas_secretas_v1"));
}

// ---- installation

QCoro::Task<bool> FarmaciaSesionService::tieneInstalacion() {
    co_return Preferencias::abrir()->value(_keyInstalada(), false).toBool();
}

QCoro::Task<Json> FarmaciaSesionService::usuarioBaseInstalacion() {
    co_return leerObjetoPreferencia(_keyOwner());
}

QCoro::Task<> FarmaciaSesionService::guardarInstalacionDesdeLogin(Json respuestaLogin) {
    const Json &actual = ApiService::usuarioActual();
    // The user in the reply is the base, and each field of the current user overwrites it, so the
    // owner record holds the union of both.
    Json owner = objetoO(json::campo(respuestaLogin, "usuario"));
    if (actual.is_object()) {
        for (const auto &[clave, valor] : actual.items())
            owner[clave] = valor;
    }

    QString rol = textoUsable(json::campo(actual, "rol"));
    if (rol.isEmpty())
        rol = textoUsable(json::campo(respuestaLogin, "rol"));
    // Whoever signs in to install the pharmacy is taken as its administrator unless a role is
    // named. The three flags below follow the same idea: absent means true, but an explicit false
    // is kept.
    owner["rol"] = rol.isEmpty() ? QStringLiteral("admin") : rol;
    for (const char *bandera : {"es_propietario_farmacia", "puede_configuracion", "puede_gestionar_usuarios"}) {
        const Json &propia = json::campo(actual, bandera);
        owner[bandera] = propia.is_null() ? Json(true) : propia;
    }
    const qint64 farmacia = ApiService::farmaciaActualId();
    owner["farmacia_id"] = farmacia;
    owner["tenant_id"] = farmacia;

    {
        // The inner scope lets go of the settings object before the coroutine suspends on the
        // token store below. By then the installation is already recorded, and a failure to
        // attribute the token does not undo it.
        const auto preferencias = Preferencias::abrir();
        preferencias->setValue(_keyInstalada(), true);
        preferencias->setValue(_keyOwner(), QString::fromUtf8(json::aBytes(owner)));
    }
    // The sign-in has just stored this user's token.
    co_await atribuirToken(owner);
}

QCoro::Task<QString> FarmaciaSesionService::nombreFarmacia() {
    const Json owner = co_await usuarioBaseInstalacion();
    const QString nombre = primerTexto(
        owner, {"farmacia_nombre", "nombre_farmacia", "nombreFarmacia", "farmacia", "negocio", "empresa", "tienda"});
    // Also the result on a PC with no installation, where the owner is null and none of the names
    // is found.
    co_return nombre.isEmpty() ? QStringLiteral("Boticel") : nombre;
}

QCoro::Task<> FarmaciaSesionService::olvidarInstalacion(bool conservarVentasPendientes) {
    // The installed pharmacy and the current one, whose settings this PC keeps;
    // rows saved while no pharmacy was known belong to this installation too.
    QList<qint64> farmacias{0, ApiService::farmaciaActualId()};
    // Read before the settings are removed below, because both the list of pharmacies and the
    // deletion of sales depend on it.
    const Json owner = leerObjetoPreferencia(_keyOwner());
    // Text that is not a number turns into 0, which is already in the list. With current pharmacy
    // 5 and both owner fields at 5 the list is 0, 5, 5, 5, and the loop below handles 0 and 5 once
    // each.
    for (const char *clave : {"farmacia_id", "tenant_id"})
        farmacias << textoUsable(json::campo(owner, clave)).toLongLong();
    {
        const auto preferencias = Preferencias::abrir();
        for (const QString &clave : {_keyInstalada(), _keyOwner(), _keyPins(), _keyUsuariosSeleccion(),
                                     _keyFotosPerfil(), _keyRespuestasSecretas(), IntentosPin::_key()})
            preferencias->remove(clave);
    }
    // Done before the first wait of this method, so a confirmation still waiting for the server
    // finds no pending PIN and ends without touching any user.
    soltarPinPorConfirmar();
    // The sign-out runs even when a local store fails, and the first failure
    // is reported afterwards.
    std::exception_ptr error;
    try {
        co_await PinesLocales::olvidarTodos();
    } catch (...) {
        error = std::current_exception();
    }
    QList<qint64> olvidadas;
    for (const qint64 farmacia : farmacias) {
        if (farmacia < 0 || olvidadas.contains(farmacia))
            continue;
        // Noted before the deletes run, so a pharmacy whose delete fails is not tried again when
        // its number turns up a second time.
        olvidadas << farmacia;
        try {
            co_await ConfigSyncService::olvidarFarmacia(farmacia);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
        // A separate try, so a failure in the settings store does not keep the inventory from
        // being deleted. Pharmacy 0 has settings to forget, but its inventory is not asked for.
        try {
            if (farmacia >= 1)
                InventarioOfflineDb::olvidarFarmacia(farmacia);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    // The installed pharmacy's sales, with those stored without a pharmacy.
    try {
        // Uses the owner read at the start; the stored record is gone by now. The caller's flag
        // decides whether sales still pending are kept.
        VentasOfflineDb::olvidarFarmacia(farmaciaDeLaInstalacionDe(owner), conservarVentasPendientes);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    co_await ApiService::cerrarSesion();
    co_await AuthSessionStorage::olvidarUsuarioDelToken();
    if (error)
        std::rethrow_exception(error);
}

// ---- users

QStringList FarmaciaSesionService::usuarioKeys(const Json &usuario) {
    // Gives at most one key per kind of identity, in table order and in lower case. A record with
    // "id" 0, "usuario_id" 7 and "usuario" " Ana " gives "id:7" and "usuario:ana": the 0 counts as
    // no id, so the next field name is tried.
    QStringList claves;
    for (const CampoIdentidad &campo : kCamposIdentidad) {
        for (const char *clave : campo.claves) {
            const QString valor = textoUsable(json::campo(usuario, clave)).toLower();
            if (valor.isEmpty() || valor == QLatin1String("0"))
                continue;
            const QString identidad = QString::fromLatin1(campo.prefijo) + QLatin1Char(':') + valor;
            if (!claves.contains(identidad))
                claves << identidad;
            // The first usable field name settles this kind of identity; a differing value under
            // its other names is ignored.
            break;
        }
    }
    // The list is never empty, and usuarioKey relies on that when it takes the first element.
    if (claves.isEmpty())
        claves << kClaveLocal;
    return claves;
}

QString FarmaciaSesionService::usuarioKey(const Json &usuario) {
    return usuarioKeys(usuario).first();
}

// Drops the display name as soon as something stronger exists: id 7 with name "Ana" leaves only
// "id:7", so two users called Ana with different ids do not match. A record without a strong key
// keeps what it has, the name or the local key.
QStringList FarmaciaSesionService::_clavesComparables(const Json &usuario) {
    const QStringList claves = usuarioKeys(usuario);
    QStringList fuertes;
    for (const QString &clave : claves) {
        if (esClaveFuerte(clave))
            fuertes << clave;
    }
    return fuertes.isEmpty() ? claves : fuertes;
}

QString FarmaciaSesionService::nombreUsuario(const Json &usuario) {
    const QString nombre = primerTexto(usuario, {"nombre", "usuario", "correo", "email"});
    return nombre.isEmpty() ? QStringLiteral("Usuario") : nombre;
}

// Only for display: an unknown or missing role reads as "Cajero". Decisions about rights go
// through _esAdminLike, which also looks at the flags.
QString FarmaciaSesionService::rolUsuario(const Json &usuario) {
    const QString rol = textoUsable(json::campo(usuario, "rol")).toLower();
    if (rol == QLatin1String("admin") || rol == QLatin1String("administrador"))
        return QStringLiteral("Administrador");
    if (rol == QLatin1String("encargado"))
        return QStringLiteral("Encargado");
    return QStringLiteral("Cajero");
}

QString FarmaciaSesionService::preguntaSecretaUsuario(const Json &usuario) {
    return primerTexto(usuario, {"pregunta_secreta", "preguntaSecreta", "secret_question"});
}

bool FarmaciaSesionService::_esAdminLike(const Json &usuario) {
    const Json &valorRol = json::campo(usuario, "rol");
    const QString rol = valorRol.is_null() ? QString() : json::texto(valorRol).trimmed().toLower();
    if (rol == QLatin1String("admin") || rol == QLatin1String("administrador"))
        return true;
    // One true flag is enough whatever the role says, so a user shown as "Encargado" who has
    // puede_configuracion is treated like an administrator.
    return ApiService::_valorTrue(json::campo(usuario, "es_propietario_farmacia")) ||
           ApiService::_valorTrue(json::campo(usuario, "puede_configuracion")) ||
           ApiService::_valorTrue(json::campo(usuario, "puede_gestionar_usuarios"));
}

Json FarmaciaSesionService::_conTenantBase(const Json &base, const Json &usuario) {
    Json farmacia;
    // The first value that is not null wins, the user's fields ahead of the base's. A user with
    // only tenant_id 5 over a base with farmacia_id 3 ends up with 5 in both fields.
    for (const auto &[registro, clave] : {std::pair{&usuario, "farmacia_id"}, std::pair{&usuario, "tenant_id"},
                                          std::pair{&base, "farmacia_id"}, std::pair{&base, "tenant_id"}}) {
        const Json &valor = json::campo(*registro, clave);
        if (!valor.is_null()) {
            farmacia = valor;
            break;
        }
    }
    if (farmacia.is_null())
        farmacia = ApiService::farmaciaActualId();

    Json sucursal = json::campo(usuario, "sucursal_id");
    if (sucursal.is_null())
        sucursal = json::campo(base, "sucursal_id");

    Json resultado = objetoO(usuario);
    resultado["farmacia_id"] = farmacia;
    resultado["tenant_id"] = farmacia;
    // Left out when neither record names a branch, so the result does not gain a null field.
    if (!sucursal.is_null())
        resultado["sucursal_id"] = sucursal;
    for (const char *clave : {"farmacia_nombre", "nombre_farmacia", "nombreFarmacia", "farmacia", "negocio", "empresa",
                              "tienda", "configuracion_inicial_completa"}) {
        const Json &propio = json::campo(usuario, clave);
        const Json &deBase = json::campo(base, clave);
        // The base only fills gaps; a pharmacy name the user's record already carries is not
        // replaced.
        if (propio.is_null() && !deBase.is_null())
            resultado[clave] = deBase;
    }
    return resultado;
}

QCoro::Task<Json> FarmaciaSesionService::usuariosParaSeleccion(std::chrono::milliseconds limiteServidor) {
    const Json owner = co_await usuarioBaseInstalacion();
    // Without an installation there is nobody to offer, and neither the server nor the cache is
    // consulted.
    if (!owner.is_object())
        co_return Json::array();
    // Passing the owner as both arguments gives its two pharmacy fields the same value before it
    // serves as the base for other rows.
    const Json base = _conTenantBase(owner, owner);
    // Before anyone has been made current no pharmacy may be known yet. The owner is applied first
    // so that the pharmacy read next, which is also the cache key, can come from the installation.
    if (ApiService::farmaciaActualId() < 1)
        ApiService::aplicarUsuarioActual(base);
    const qint64 farmacia = ApiService::farmaciaActualId();

    // A late answer is dropped whole: it caches nothing, so it cannot bring
    // back a cache that was forgotten meanwhile.
    Json filas = Json::array();
    try {
        auto delServidor = usuariosActivosDelServidor(base);
        auto limitada = conLimite(std::move(delServidor), limiteServidor);
        // Running out of time gives no value and a failure throws; both leave the rows empty,
        // which leads to the cached list below.
        const std::optional<Json> leidas = co_await std::move(limitada);
        if (leidas && leidas->is_array())
            filas = *leidas;
    } catch (...) {
    }
    // Filed under the pharmacy read before the request, so a change of current pharmacy during the
    // wait cannot store this list under another one. Only server rows reach this point, before the
    // owner is added.
    if (!filas.empty())
        _guardarUsuariosSeleccionCache(farmacia, filas);

    if (filas.empty()) {
        filas = Json::array();
        const Json cache = _usuariosSeleccionCache(farmacia);
        // Cached rows go through the active test and the base again, so they take the pharmacy's
        // name from the present owner record where they lack one.
        for (const Json &fila : cache) {
            if (estaActivo(fila))
                filas.push_back(_conTenantBase(base, fila));
        }
    }

    const QString claveOwner = usuarioKey(base);
    const bool ownerPresente =
        std::any_of(filas.begin(), filas.end(), [&](const Json &fila) { return usuarioKey(fila) == claveOwner; });
    // Lets the owner be chosen even when neither the server nor the cache has a list. The position
    // is provisional, since the sort below orders the rows again.
    if (!ownerPresente)
        filas.insert(filas.begin(), base);

    // One read of the index serves all the rows. A row counts as having a PIN when its record says
    // so or when this PC holds a digest under one of its comparable keys.
    const QSet<QString> conPin = co_await PinesLocales::indice();
    std::vector<Json> marcadas;
    for (Json fila : filas) {
        bool pin = ApiService::_valorTrue(json::campo(fila, "pin_configurado"));
        if (!pin) {
            const QStringList claves = _clavesComparables(fila);
            pin = std::any_of(claves.begin(), claves.end(),
                              [&](const QString &clave) { return conPin.contains(PinesLocales::_idEntrada(clave)); });
        }
        fila["pin_configurado"] = pin;
        // A question in the record counts as configured even without the flag, while the answer
        // below is judged by its flag alone.
        fila["pregunta_secreta_configurada"] =
            ApiService::_valorTrue(json::campo(fila, "pregunta_secreta_configurada")) ||
            !preguntaSecretaUsuario(fila).isEmpty();
        fila["respuesta_secreta_configurada"] =
            ApiService::_valorTrue(json::campo(fila, "respuesta_secreta_configurada"));
        marcadas.push_back(std::move(fila));
    }

    // Administrators come first, then names by character value, so "Zoe" sorts before "ana". The
    // stable sort keeps users of equal rank and name in the order they arrived.
    std::stable_sort(marcadas.begin(), marcadas.end(), [](const Json &a, const Json &b) {
        const bool adminA = _esAdminLike(a);
        const bool adminB = _esAdminLike(b);
        if (adminA != adminB)
            return adminA;
        return QString::compare(nombreUsuario(a), nombreUsuario(b), Qt::CaseSensitive) < 0;
    });
    Json resultado = Json::array();
    for (Json &fila : marcadas)
        resultado.push_back(std::move(fila));
    co_return resultado;
}

QCoro::Task<Json> FarmaciaSesionService::usuarioParaInicioDirecto(std::chrono::milliseconds limiteServidor) {
    const Json usuarios = co_await usuariosParaSeleccion(limiteServidor);
    // A null result tells the caller to ask for a user and a PIN. Skipping them needs exactly one
    // selectable user, and that user must have administrator rights.
    if (usuarios.size() != 1 || !_esAdminLike(usuarios.front()))
        co_return Json();
    // The owner alone is also what a missing or broken list leaves: only a
    // stored list that names this one administrator, and nobody else, lets
    // the PIN be skipped.
    const std::optional<Json> guardada = listaGuardadaLegible(ApiService::farmaciaActualId());
    if (!guardada)
        co_return Json();
    // Inactive rows do not count against the shortcut: one active administrator stored beside two
    // inactive users still qualifies, while two active users do not.
    Json activas = Json::array();
    for (const Json &fila : *guardada) {
        if (estaActivo(fila))
            activas.push_back(fila);
    }
    // The stored user must also be the one about to be returned; a list naming somebody else means
    // the owner was merely added to fill a gap.
    if (activas.size() != 1 || usuarioKey(activas.front()) != usuarioKey(usuarios.front()))
        co_return Json();
    co_return usuarios.front();
}

// The setting is one object with a list per pharmacy under its number as text, such as "12". Rows
// that are not objects are skipped, so a partly broken list still offers its readable users.
Json FarmaciaSesionService::_usuariosSeleccionCache(qint64 farmaciaId) {
    Json filas = Json::array();
    if (farmaciaId < 1)
        return filas;
    const Json cache = leerObjetoPreferencia(_keyUsuariosSeleccion());
    const Json &entrada = json::campo(cache, QString::number(farmaciaId));
    if (!entrada.is_array())
        return filas;
    for (const Json &fila : entrada) {
        if (fila.is_object())
            filas.push_back(fila);
    }
    return filas;
}

void FarmaciaSesionService::_guardarUsuariosSeleccionCache(qint64 farmaciaId, const Json &filas) {
    // An empty list is not stored, so a server that returns nobody cannot wipe the last list that
    // worked.
    if (farmaciaId < 1 || !filas.is_array() || filas.empty())
        return;
    Json cache = leerObjetoPreferencia(_keyUsuariosSeleccion());
    if (!cache.is_object())
        cache = Json::object();
    // Only this pharmacy's entry is replaced; lists stored for others stay as they were.
    cache[json::clave(QString::number(farmaciaId))] = filas;
    escribirPreferencia(_keyUsuariosSeleccion(), QString::fromUtf8(json::aBytes(cache)));
}

// ---- PINs

QCoro::Task<Json> FarmaciaSesionService::validarAccesoUsuario(Json usuario, QString pin) {
    pin = pin.trimmed();
    // A PIN this short is turned down before any check and is not counted as a failed attempt.
    if (pin.size() < 4)
        co_return Json();
    // A user who must wait gets no check at all, so guessing stays slow
    // with or without the server.
    if (segundosDeEsperaPin(usuario) > 0)
        co_return Json();
    const QString claveIntentos = _claveIntentos(usuario);

    const _PinServidorResultado servidor = co_await _validarPinEnServidor(usuario, pin);
    if (servidor.usuario.is_object()) {
        // The server's yes wipes the failures counted for this user and ends any wait left by an
        // earlier turn that only this PC had accepted.
        IntentosPin::limpiar(claveIntentos);
        soltarPinPorConfirmar();
        // The server has decided; not being able to keep the PIN for offline
        // use must not turn its yes into a no.
        std::exception_ptr error;
        try {
            // Both records are passed so that the digest is stored under the keys of the row the
            // user was chosen from as well as those in the server's answer.
            co_await guardarPinUsuarioActualizado(pin, servidor.usuario, usuario);
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            registrarFallo(QStringLiteral("No se pudo guardar el PIN en este equipo: "), error);
        // Comes before the rights are read, because that read answers for whoever the stored token
        // belongs to, which could still be the previous user.
        co_await soltarTokenAjeno(servidor.usuario);
        const Json aceptado = co_await conDerechosDelServidor(servidor.usuario);
        co_return aceptado;
    }

    // The local digests are consulted only when the server could not answer; after a refusal this
    // test stops short and the attempt counts as failed.
    if (servidor.permitirLocal && co_await _validarPinLocal(usuario, pin)) {
        IntentosPin::limpiar(claveIntentos);
        const Json owner = co_await usuarioBaseInstalacion();
        const Json aceptado = _conTenantBase(objetoO(owner), usuario);
        // An earlier user's token is removed before the wait begins, so the token being held is
        // this user's or there is none.
        co_await soltarTokenAjeno(aceptado);
        // Only the digest said yes: the server is asked as soon as it answers.
        esperarConfirmacion(PinPorConfirmar{.usuario = aceptado, .pin = pin, .turno = nuevoTurnoDePin()});
        co_return aceptado;
    }
    // Reached both by a refusal from the server and by a local mismatch, so attempts are counted
    // alike with and without a connection.
    IntentosPin::registrarFallo(claveIntentos);
    co_return Json();
}

QString FarmaciaSesionService::_claveIntentos(const Json &usuario) {
    // Uses the strongest key, so for a user with an id a changed display name does not start the
    // count afresh.
    const QStringList claves = _clavesComparables(usuario);
    return claves.isEmpty() ? usuarioKey(usuario) : claves.first();
}

qint64 FarmaciaSesionService::segundosDeEsperaPin(const Json &usuario) {
    // The limit is that of the pharmacy installed on this PC, not one named in the record of the
    // user trying to enter.
    return IntentosPin::segundosDeEspera(_claveIntentos(usuario), IntentosPin::limite(farmaciaDeLaInstalacion()));
}

bool FarmaciaSesionService::hayPinPorConfirmar() {
    return pinPorConfirmar().has_value();
}

bool FarmaciaSesionService::turnoSinConfirmar() {
    // Not the opposite of having no pending PIN: after a refusal hayPinPorConfirmar is false while
    // this stays true until cerrarUsuarioActual releases the token.
    return AuthSessionStorage::tokenRetenido();
}

QCoro::Task<ConfirmacionPin> FarmaciaSesionService::confirmarPinPendiente() {
    // Lets one question be under way at a time. A second caller gets sinRespuesta, the same as
    // when the server is silent, and the pending PIN is left alone.
    static bool preguntando = false;
    if (!pinPorConfirmar())
        co_return ConfirmacionPin::ninguna;
    // The turn it belonged to is over.
    if (usuarioKey(ApiService::usuarioActual()) != usuarioKey(pinPorConfirmar()->usuario)) {
        soltarPinPorConfirmar();
        co_return ConfirmacionPin::ninguna;
    }
    if (preguntando)
        co_return ConfirmacionPin::sinRespuesta;
    preguntando = true;
    // A copy, because the shared optional may be emptied or refilled while the server is awaited;
    // its turn number is compared with the current one afterwards.
    const PinPorConfirmar pendiente = *pinPorConfirmar();
    _PinServidorResultado servidor;
    std::exception_ptr error;
    try {
        servidor = co_await _validarPinEnServidor(pendiente.usuario, pendiente.pin);
    } catch (...) {
        error = std::current_exception();
    }
    // Reached on success and on failure, since the exception was caught above; left set, it would
    // block every later confirmation.
    preguntando = false;
    if (error) {
        registrarFallo(QStringLiteral("No se pudo confirmar el PIN: "), error);
        co_return ConfirmacionPin::sinRespuesta;
    }
    // Another turn started while the server was asked.
    if (!pinPorConfirmar() || pinPorConfirmar()->turno != pendiente.turno)
        co_return ConfirmacionPin::ninguna;
    if (servidor.usuario.is_object()) {
        // The hold has to end before conDerechosDelServidor runs, because no request that carries
        // the token is sent while it lasts.
        soltarPinPorConfirmar();
        // The turn goes on as the server knows the user, not as this PC's
        // copy of the selection list had it; until a fresh read lands, the
        // turn has no rights the server did not name.
        if (usuarioKey(ApiService::usuarioActual()) == usuarioKey(pendiente.usuario)) {
            ApiService::aplicarUsuarioActual(servidor.usuario);
            const Json confirmado = co_await conDerechosDelServidor(servidor.usuario);
            // The turn may have ended while the user was read.
            if (usuarioKey(ApiService::usuarioActual()) == usuarioKey(servidor.usuario))
                ApiService::aplicarUsuarioActual(confirmado);
        }
        co_return ConfirmacionPin::confirmada;
    }
    if (servidor.permitirLocal)
        co_return ConfirmacionPin::sinRespuesta;
    // The token stays held: nothing goes out under a refused turn, its end
    // included (cerrarUsuarioActual releases it once the token is gone).
    pinPorConfirmar().reset();
    // A refusal that arrives late counts like one at the door, so entering wrong PINs without a
    // connection still leads to the waiting time.
    IntentosPin::registrarFallo(_claveIntentos(pendiente.usuario));
    co_return ConfirmacionPin::rechazada;
}

QCoro::Task<_PinServidorResultado> FarmaciaSesionService::_validarPinEnServidor(Json usuario, QString pin) {
    const Json respuesta = co_await ApiService::validarPinUsuarioServidor(pin, usuario);
    const Json &delServidor = json::campo(respuesta, "usuario");
    if (okVerdadero(respuesta) && delServidor.is_object()) {
        // The local copy gives up its rights before the server's fields go over it, so what this
        // PC had stored cannot grant anything the reply does not name.
        Json combinado = ApiService::sinDerechos(usuario);
        for (const auto &[clave, valor] : delServidor.items())
            combinado[clave] = valor;
        const Json owner = co_await usuarioBaseInstalacion();
        _PinServidorResultado aceptado{.usuario = _conTenantBase(objetoO(owner), combinado), .permitirLocal = false};
        // The token is recorded for the merged user, whose keys include those the server sent, and
        // not for the row originally chosen.
        co_await atribuirTokenSiVino(respuesta, aceptado.usuario);
        co_return aceptado;
    }

    // Decides who has the last word: 0 or 503 leaves the PIN to the local digests, while 401 or
    // 429 does not.
    const int status = static_cast<int>(ApiService::_enteroDe(json::campo(respuesta, "_status")));
    const QString error = textoUsable(json::campo(respuesta, "error")).toLower();
    const Json &codigoPropio = json::campo(respuesta, "codigo");
    const QString codigo =
        textoUsable(codigoPropio.is_null() ? json::campo(respuesta, "code") : codigoPropio).toLower();
    // Looked at before the status, so a reply of 500 that says the PIN is wrong does not reach the
    // rule below that would let this PC decide.
    if (codigo.contains(QLatin1String("pin_incorrecto")) || error.contains(QLatin1String("pin incorrecto")) ||
        error.contains(QStringLiteral("pin inválido")) || error.contains(QLatin1String("pin invalido")))
        co_return _PinServidorResultado{};

    // Only a server that could not answer (no reply, or a failure of its
    // own) leaves the decision to this PC. A refusal of any kind, a rejected
    // or expired session included, stays a refusal.
    co_return _PinServidorResultado{.usuario = Json(), .permitirLocal = status == 0 || status >= 500};
}

QCoro::Task<bool> FarmaciaSesionService::_validarPinLocal(Json usuario, QString pin) {
    if (pin.trimmed().size() < 4)
        co_return false;
    // Only comparable keys are tried. Digests are also stored under the display name, and this
    // keeps one saved for another person with that name from opening the turn of a user who has an
    // id.
    QStringList claves = _clavesComparables(usuario);
    const bool coincide = co_await PinesLocales::coincide(std::move(claves), std::move(pin));
    co_return coincide;
}

QCoro::Task<> FarmaciaSesionService::guardarPinUsuarioActualizado(QString pin, Json usuario, Json usuarioAnterior) {
    pin = pin.trimmed();
    if (pin.isEmpty())
        co_return;
    Json copia = objetoO(usuario);
    copia["pin_configurado"] = true;

    // The union of old and new keys, old ones first. If the earlier record had only the username
    // "ana" and the new one adds id 7, the digest goes under "usuario:ana" and "id:7", and either
    // record finds it later.
    QStringList claves = usuarioAnterior.is_object() ? usuarioKeys(usuarioAnterior) : QStringList();
    for (const QString &clave : usuarioKeys(copia)) {
        if (!claves.contains(clave))
            claves << clave;
    }
    // Stored here before the server is told, so a request that fails still leaves the PIN usable
    // without a connection.
    co_await PinesLocales::guardar(claves, pin);

    const Json respuesta = co_await ApiService::guardarPinUsuarioServidor(pin, copia);
    if (okVerdadero(respuesta)) {
        copia["pin_configurado"] = true;
        const Json &idPropio = json::campo(respuesta, "id");
        const Json &id = idPropio.is_null() ? json::campo(respuesta, "usuario_id") : idPropio;
        // The id in the reply is taken over before the token is attributed, so the token can be
        // recorded under the id key.
        if (!id.is_null())
            copia["id"] = id;
        co_await atribuirTokenSiVino(respuesta, copia);
    }
    // Runs even when the server did not accept the change, because the digest is already on this
    // PC and the owner record should show it.
    co_await _actualizarUsuarioBaseSiCoincide(usuarioAnterior, copia);
}

QCoro::Task<> FarmaciaSesionService::_actualizarUsuarioBaseSiCoincide(Json anterior, Json usuario) {
    const Json owner = co_await usuarioBaseInstalacion();
    if (!owner.is_object())
        co_return;
    // A shared display name is not the owner: only a key that identifies
    // one person may rewrite the owner record.
    if (!compartenIdentidad(owner, anterior) && !compartenIdentidad(owner, usuario))
        co_return;

    // Starts from the stored owner and lets the new record win field by field; fields only the
    // owner had are preserved.
    Json nuevo = owner;
    if (usuario.is_object()) {
        for (const auto &[clave, valor] : usuario.items())
            nuevo[clave] = valor;
    }
    for (const char *bandera : {"es_propietario_farmacia", "puede_configuracion", "puede_gestionar_usuarios"}) {
        const Json &propia = json::campo(usuario, bandera);
        const Json &guardada = json::campo(owner, bandera);
        // The updated user's own flag comes first, then the one stored for the owner, then true.
        // An explicit false in either record therefore survives, unless the user's record
        // overrides the owner's.
        nuevo[bandera] = !propia.is_null() ? propia : !guardada.is_null() ? guardada : Json(true);
    }
    escribirPreferencia(_keyOwner(), QString::fromUtf8(json::aBytes(_conTenantBase(owner, nuevo))));
}

QCoro::Task<bool> FarmaciaSesionService::tienePinUsuario(Json usuario) {
    // A flag set in the record answers without touching the store; anything else is looked up in
    // the local index.
    if (ApiService::_valorTrue(json::campo(usuario, "pin_configurado")))
        co_return true;
    const bool local = co_await _tienePinLocal(usuario);
    co_return local;
}

QCoro::Task<bool> FarmaciaSesionService::_tienePinLocal(Json usuario) {
    const QSet<QString> indice = co_await PinesLocales::indice();
    if (indice.isEmpty())
        co_return false;
    for (const QString &clave : _clavesComparables(usuario)) {
        // The index holds entry identifiers and not the keys themselves, so each key is converted
        // before the lookup.
        if (indice.contains(PinesLocales::_idEntrada(clave)))
            co_return true;
    }
    co_return false;
}

// ---- photos

QString FarmaciaSesionService::fotoPerfilDesdeUsuario(const Json &usuario) {
    // A null argument means the current user, whereas an empty object is taken as a user without a
    // photo.
    const Json &registro = usuario.is_null() ? ApiService::usuarioActual() : usuario;
    if (!registro.is_object())
        return QString();
    // The order of the names is their priority. A value that is empty or that fotoDeServidor
    // rejects does not end the search; the next name gets its chance.
    for (const char *clave :
         {"foto_perfil_url", "foto_perfil", "foto_url", "foto_perfil_local", "foto", "imagen_url", "imagen",
          "avatar_url", "avatar", "photo_url", "photoUrl", "picture", "picture_url", "profile_photo_url"}) {
        const QString texto = textoUsable(json::campo(registro, clave));
        if (texto.isEmpty())
            continue;
        const QString foto = fotoDeServidor(texto);
        if (!foto.isEmpty())
            return foto;
    }
    return QString();
}

QCoro::Task<QString> FarmaciaSesionService::fotoPerfilUsuario(Json usuario) {
    const Json registro = usuario.is_null() ? ApiService::usuarioActual() : usuario;
    if (!registro.is_object())
        co_return QString();
    // A photo in the record wins over the one remembered on this PC, which is only a fallback.
    const QString propia = fotoPerfilDesdeUsuario(registro);
    if (!propia.isEmpty())
        co_return propia;

    const Json fotos = leerObjetoPreferencia(_keyFotosPerfil());
    // All keys are tried here, the display name included, from the strongest down.
    for (const QString &clave : usuarioKeys(registro)) {
        const QString foto = textoUsable(json::campo(fotos, clave));
        // Returned as stored, without fotoDeServidor: this setting may name a file of this PC,
        // which that function would turn into a path on the server. Only network paths are passed
        // over.
        if (!foto.isEmpty() && !esRutaDeRed(foto))
            co_return foto;
    }
    co_return QString();
}

// ---- a user's turn

QCoro::Task<> FarmaciaSesionService::activarUsuario(Json usuario) {
    const Json guardado = co_await usuarioBaseInstalacion();
    const Json owner = objetoO(guardado);
    const Json combinado = _conTenantBase(owner, usuario);
    // Only the turn whose PIN waits for the server stays held.
    if (!pinPorConfirmar() || usuarioKey(pinPorConfirmar()->usuario) != usuarioKey(combinado))
        soltarPinPorConfirmar();
    // The current user is emptied before the new one goes in, so one person's record is not
    // applied directly over another's.
    ApiService::aplicarUsuarioActual(Json());
    ApiService::aplicarUsuarioActual(combinado);
    // Must come before the mark below, which would otherwise go out with the previous user's
    // token.
    co_await soltarTokenAjeno(combinado);

    const Json respuesta = co_await ApiService::marcarUsuarioActualEnUso(true);
    const Json &delServidor = json::campo(respuesta, "usuario");
    // Another user may have been made current while the mark was on its way.
    if (!delServidor.is_object() || usuarioKey(ApiService::usuarioActual()) != usuarioKey(combinado))
        co_return;
    Json actualizado = combinado;
    // An id already known is kept even if the reply has a different one. usuarioKey starts from
    // the id, and changing it in the middle of a turn would break the comparisons that tie the
    // current user to the pending PIN.
    const bool conId = !json::campo(combinado, "id").is_null();
    for (const auto &[clave, valor] : delServidor.items()) {
        if (clave == "id" && conId)
            continue;
        actualizado[clave] = valor;
    }
    // The base is applied again because the server's fields may have replaced the pharmacy fields
    // with nulls or left the two differing.
    ApiService::aplicarUsuarioActual(_conTenantBase(owner, actualizado));
}

QCoro::Task<> FarmaciaSesionService::cerrarUsuarioActual() {
    // A turn the server has not confirmed, or refused, sends nothing under
    // its token, not even its end.
    const bool sinConfirmar = AuthSessionStorage::tokenRetenido();
    // Dropped before anything is awaited, so a confirmation under way finds its turn over when the
    // answer arrives. The hold itself stays until the end of this method.
    pinPorConfirmar().reset();
    if (!sinConfirmar)
        co_await ApiService::marcarUsuarioActualEnUso(false);
    // Each is tried even when the other fails: a token the store could not
    // delete must at least stop counting as this user's.
    std::exception_ptr error;
    // The mark above had to go first, since it needs the token that is deleted here.
    try {
        co_await AuthSessionStorage::clearToken();
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await AuthSessionStorage::olvidarUsuarioDelToken();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    // The turn ends here even when a delete failed; the first failure is rethrown only after the
    // user is cleared and the hold released.
    ApiService::aplicarUsuarioActual(Json());
    AuthSessionStorage::retenerToken(false);
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<bool> FarmaciaSesionService::tieneTokenDeUsuario(Json usuario) {
    if (!usuario.is_object())
        co_return false;
    // Empty when no token is stored, when nobody was recorded for it or when the record describes
    // an earlier token; in each case the answer is no.
    const QString clave = co_await AuthSessionStorage::usuarioDelToken();
    co_return !clave.isEmpty() && _clavesComparables(usuario).contains(clave);
}
