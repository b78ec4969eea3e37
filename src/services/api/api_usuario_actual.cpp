/*
 * Holds the signed-in user's record and a remembered pharmacy id as process-wide state, and
 * derives from them identity, rights, request parameters and row filtering. aplicarUsuarioActual
 * installs or clears the record; the readers look keys up in it under several spellings and take
 * the first usable value. The pharmacy id is kept apart, so it survives a record that lacks one
 * until _olvidarFarmaciaIdCache resets it. Outgoing requests get their tenant through the query
 * builders and conTenant, while incoming rows go through perteneceA. The coroutines at the end
 * refresh the record from the server and apply the merged result.
 */
#include "services/api/api_usuario_actual.h"

#include <limits>
#include <optional>

namespace ApiService {

namespace {

// Null until a user is applied, and null again after a non-object is applied; the rights checks
// therefore test for an object first.
Json &registroActual() {
    static Json registro;
    return registro;
}

qint64 &farmaciaRecordada() {
    static qint64 id = 0;
    return id;
}

// The order is the priority: _intDesde stops at the first key holding a positive number.
const QStringList &clavesFarmacia() {
    static const QStringList claves = {QStringLiteral("farmacia_id"), QStringLiteral("farmaciaId"),
                                       QStringLiteral("tenant_id"), QStringLiteral("tenantId")};
    return claves;
}

const QStringList &clavesSucursal() {
    static const QStringList claves = {QStringLiteral("sucursal_id"), QStringLiteral("sucursalId")};
    return claves;
}

// Trimmed and lower-cased, so callers can compare against lower-case literals: " Admin " matches
// "admin".
QString rolActual() {
    const Json &rol = json::campo(registroActual(), "rol");
    return rol.is_null() ? QString() : json::texto(rol).trimmed().toLower();
}

bool banderaActual(const char *clave) { return _valorTrue(json::campo(registroActual(), clave)); }

} // namespace

// A reference to the live record, not a snapshot: its contents change with the next
// aplicarUsuarioActual. Copy it if the values must stay the same across a co_await.
const Json &usuarioActual() { return registroActual(); }

// Replaces the whole record, with no merging. A non-object clears the record but leaves the
// remembered pharmacy, so a full sign-out also needs _olvidarFarmaciaIdCache.
void aplicarUsuarioActual(const Json &registro) {
    if (!registro.is_object()) {
        registroActual() = nullptr;
        return;
    }
    registroActual() = registro;
    const qint64 farmacia = _intDesde(registro, clavesFarmacia());
    if (farmacia > 0)
        farmaciaRecordada() = farmacia;
}

qint64 _farmaciaIdCache() { return farmaciaRecordada(); }

void _olvidarFarmaciaIdCache() { farmaciaRecordada() = 0; }

// Zero stands for "no usable number", whether the value is null, unparsable or out of range. Text
// is trimmed and must be a whole decimal: " 42 " gives 42, "4.5" gives 0.
qint64 _enteroDe(const Json &valor) {
    if (valor.is_null())
        return 0;
    // A whole number reads as its own digits would.
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<quint64>();
        // Casting a value above the signed maximum would turn it into a negative id, so it counts
        // as absent.
        return n <= quint64(std::numeric_limits<qint64>::max()) ? qint64(n) : 0;
    }
    // This test is also true for unsigned numbers, which is why they are handled before it.
    if (valor.is_number_integer())
        return valor.get<qint64>();
    bool ok = false;
    const qint64 n = json::texto(valor).trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Zero and negative values are skipped like missing ones, so a later key can still answer:
// {"farmacia_id": 0, "tenant_id": "7"} gives 7.
qint64 _intDesde(const Json &mapa, const QStringList &claves) {
    if (!mapa.is_object())
        return 0;
    for (const QString &clave : claves) {
        const qint64 n = _enteroDe(json::campo(mapa, clave));
        if (n > 0)
            return n;
    }
    return 0;
}

qint64 _intActual(const QStringList &claves) { return _intDesde(registroActual(), claves); }

QString _textoUsuarioActual(const QStringList &claves) {
    for (const QString &clave : claves) {
        const Json &v = json::campo(registroActual(), clave);
        if (v.is_null())
            continue;
        const QString texto = json::texto(v).trimmed();
        // The literal text "null" counts as missing, so the search moves on to the next key.
        if (!texto.isEmpty() && texto != QLatin1String("null"))
            return texto;
    }
    return QString();
}

// Reading also updates the remembered id whenever the record has one. Otherwise the remembered id
// answers, and 0 means that no pharmacy is known.
qint64 farmaciaActualId() {
    const qint64 id = _intActual(clavesFarmacia());
    if (id > 0) {
        farmaciaRecordada() = id;
        return id;
    }
    return farmaciaRecordada();
}

// Unlike the pharmacy, the branch has no remembered fallback: without one in the record this is 0.
qint64 sucursalActualId() { return _intActual(clavesSucursal()); }

qint64 usuarioActualId() { return _intActual({QStringLiteral("id"), QStringLiteral("usuario_id")}); }

QString nombreUsuarioActual() {
    return _textoUsuarioActual(
        {QStringLiteral("nombre"), QStringLiteral("usuario"), QStringLiteral("correo"), QStringLiteral("email")});
}

// The prefix keeps the kinds of identity apart: id 5 gives "id:5" and a user named "5" gives
// "usuario:5". Names and mail addresses are lower-cased so that case does not change the key; the
// result is empty when the record identifies nobody.
QString claveUsuarioActual() {
    if (const qint64 id = usuarioActualId(); id > 0)
        return QStringLiteral("id:") + QString::number(id);
    if (const QString usuario = _textoUsuarioActual({QStringLiteral("usuario")}); !usuario.isEmpty())
        return QStringLiteral("usuario:") + usuario.toLower();
    if (const QString correo = _textoUsuarioActual({QStringLiteral("correo"), QStringLiteral("email")});
        !correo.isEmpty())
        return QStringLiteral("correo:") + correo.toLower();
    return QString();
}

Json valorUsuarioActual(const char *clave, const Json &siFalta) {
    const Json &valor = json::campo(registroActual(), clave);
    return valor.is_null() ? siFalta : valor;
}

void agregarUsuarioOperacion(Json &cuerpo, bool conId, const char *nombrePorDefecto, const char *rolPorDefecto) {
    // The record's "id" goes out unconverted, with its own JSON type; "usuario_id" in the record
    // is not consulted here, unlike in usuarioActualId.
    if (conId)
        cuerpo["usuario_id"] = json::campo(registroActual(), "id");
    cuerpo["usuario_nombre"] = valorUsuarioActual("nombre", nombrePorDefecto);
    cuerpo["usuario_rol"] = valorUsuarioActual("rol", rolPorDefecto);
}

// Strict on purpose of meaning: only 1 counts among numbers, so 2 is false. Text is not trimmed,
// so "TRUE" is true but " 1" is false.
bool _valorTrue(const Json &valor) {
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number())
        return valor.get<double>() == 1.0;
    if (valor.is_null())
        return false;
    const QString texto = json::texto(valor);
    return texto == QLatin1String("1") || texto.toLower() == QLatin1String("true");
}

// Matching the "puede_" prefix covers any permission flag named that way without listing it here.
bool esClaveDeDerechos(const std::string &clave) {
    return clave == "rol" || clave == "es_super_admin" || clave == "es_propietario_farmacia" || clave == "permisos" ||
           clave.starts_with("puede_");
}

Json sinDerechos(const Json &registro) {
    Json resultado = Json::object();
    if (!registro.is_object())
        return resultado;
    for (const auto &[clave, valor] : registro.items()) {
        if (!esClaveDeDerechos(clave))
            resultado[clave] = valor;
    }
    return resultado;
}

// Either the role or one of four flags is enough, so a user with another role and
// "puede_configuracion" set still passes.
bool esAdmin() {
    if (!registroActual().is_object())
        return false;
    const QString rol = rolActual();
    if (rol == QLatin1String("admin") || rol == QLatin1String("administrador") || rol == QLatin1String("propietario"))
        return true;
    return banderaActual("es_super_admin") || banderaActual("es_propietario_farmacia") ||
           banderaActual("puede_configuracion") || banderaActual("puede_gestionar_usuarios");
}

bool esCajero() {
    if (!registroActual().is_object())
        return false;
    const QString rol = rolActual();
    return rol == QLatin1String("caja") || rol == QLatin1String("cajero");
}

// Narrower than esAdmin: "puede_configuracion" and "puede_gestionar_usuarios" do not grant this.
bool puedeVerNotificacionesAdmin() {
    if (!registroActual().is_object())
        return false;
    const QString rol = rolActual();
    if (rol == QLatin1String("admin") || rol == QLatin1String("administrador") || rol == QLatin1String("propietario"))
        return true;
    return banderaActual("es_super_admin") || banderaActual("es_propietario_farmacia");
}

// Parameters without a usable value are left out. "correo" falls back to the user name, so it may
// carry text that is not a mail address.
Query queryTenantActual() {
    Query query;
    const qint64 farmacia = farmaciaActualId();
    if (farmacia > 0)
        query.append({QStringLiteral("farmacia_id"), QString::number(farmacia)});
    const qint64 sucursal = sucursalActualId();
    if (sucursal > 0)
        query.append({QStringLiteral("sucursal_id"), QString::number(sucursal)});
    const QString correo =
        _textoUsuarioActual({QStringLiteral("correo"), QStringLiteral("email"), QStringLiteral("usuario")});
    if (!correo.isEmpty())
        query.append({QStringLiteral("correo"), correo});
    return query;
}

// The parameter is present even when no pharmacy is known, and then reads "0".
Query queryFarmaciaActual() {
    return {{QStringLiteral("farmacia_id"), QString::number(farmaciaActualId())}};
}

// The body's own values take precedence over the current user's. With current pharmacy 7 and
// branch 2, {"sucursalId": "3"} gains farmacia_id 7 and sucursal_id 3, and keeps its original key.
Json conTenant(const Json &cuerpo) {
    const Json &farmaciaPropia = json::campo(cuerpo, "farmacia_id");
    // Only a null or missing pharmacy is filled in; an explicit 0 is not replaced and stays in the
    // copy as it came.
    const Json farmacia = farmaciaPropia.is_null() ? Json(farmaciaActualId()) : farmaciaPropia;

    const Json &sucursalPropia = json::campo(cuerpo, "sucursal_id");
    qint64 sucursal = _enteroDe(sucursalPropia.is_null() ? json::campo(cuerpo, "sucursalId") : sucursalPropia);
    if (sucursal < 1)
        sucursal = sucursalActualId();

    // General inventory belongs to no branch, so none is added; a "sucursal_id" already in the
    // body stays in the copy.
    const bool general = _valorTrue(json::campo(cuerpo, "inventario_general")) ||
                         json::texto(json::campo(cuerpo, "destino_inventario")).trimmed().toLower() ==
                             QLatin1String("general");

    Json copia = cuerpo.is_object() ? cuerpo : Json::object();
    if (_enteroDe(farmacia) > 0)
        copia["farmacia_id"] = farmacia;
    if (!general && sucursal > 0)
        copia["sucursal_id"] = sucursal;
    return copia;
}

namespace {

const QStringList &clavesDueno() {
    static const QStringList claves = {QStringLiteral("usuario_id"), QStringLiteral("usuarioId"),
                                       QStringLiteral("user_id"), QStringLiteral("creado_por_usuario_id"),
                                       QStringLiteral("propietario_usuario_id")};
    return claves;
}

// The current user's pharmacy and id, each read the first time a row needs
// it and then kept for the rest of the list.
struct Tenant {
    // Empty means not read yet. A stored 0 is a finished read, so it is not repeated for later
    // rows.
    std::optional<qint64> farmacia;
    std::optional<qint64> usuario;

    qint64 farmaciaId() {
        if (!farmacia)
            farmacia = farmaciaActualId();
        return *farmacia;
    }
    qint64 usuarioId() {
        if (!usuario)
            usuario = _intActual({QStringLiteral("id")});
        return *usuario;
    }
};

// A pharmacy on the row settles the matter alone: with current pharmacy 8, a row of pharmacy 7 is
// refused even if the current user owns it. The owner is compared only when the row names no
// pharmacy, and permitirSinTenant decides when either side of that comparison is unknown.
bool perteneceA(const Json &fila, Tenant &tenant, bool permitirSinTenant) {
    const qint64 farmaciaFila = _intDesde(fila, clavesFarmacia());
    if (farmaciaFila > 0)
        return farmaciaFila == tenant.farmaciaId();
    const qint64 duenoFila = _intDesde(fila, clavesDueno());
    if (duenoFila < 1)
        return permitirSinTenant;
    const qint64 usuario = tenant.usuarioId();
    if (usuario < 1)
        return permitirSinTenant;
    return duenoFila == usuario;
}

} // namespace

bool perteneceATenantActual(const Json &fila, bool permitirSinTenant) {
    Tenant tenant;
    return perteneceA(fila, tenant, permitirSinTenant);
}

bool TenantFijo::pertenece(const Json &fila) const {
    // Both values are supplied up front, so rows are judged by the captured tenant even if the
    // current user has changed since.
    Tenant tenant{.farmacia = farmacia, .usuario = usuario};
    return perteneceA(fila, tenant, permitirSinTenant);
}

// Reads both ids at once, unlike the lazy reads of a list filter, because the result has to stand
// apart from later changes to the record.
TenantFijo tenantActual(bool permitirSinTenant) {
    Tenant tenant;
    return {.farmacia = tenant.farmaciaId(), .usuario = tenant.usuarioId(), .permitirSinTenant = permitirSinTenant};
}

// Keeps the order of the rows and drops those that are not objects. A non-array gives an empty
// array.
Json filtrarTenantActual(Json lista, bool permitirSinTenant) {
    Json resultado = Json::array();
    if (!lista.is_array())
        return resultado;
    Tenant tenant;
    // The JSON type has no reserve of its own, so the underlying array is reached to avoid
    // reallocations while rows are added.
    resultado.get_ref<Json::array_t &>().reserve(lista.size());
    for (Json &fila : lista) {
        if (fila.is_object() && perteneceA(fila, tenant, permitirSinTenant))
            resultado.push_back(std::move(fila));
    }
    return resultado;
}

// The record only decides whether to ask: one of the three fields must contain "@". The address
// itself is not sent, since "/api/me" answers for the session; otherwise the result is null.
QCoro::Task<Json> resolverUsuarioPorCorreo(Json registro) {
    bool conCorreo = false;
    for (const char *clave : {"correo", "email", "usuario"}) {
        const Json &v = json::campo(registro, clave);
        if (v.is_null())
            continue;
        const QString texto = json::texto(v).trimmed().toLower();
        if (!texto.isEmpty() && texto != QLatin1String("null") && texto.contains(QLatin1Char('@'))) {
            conCorreo = true;
            break;
        }
    }
    if (!conCorreo)
        co_return Json();
    co_return co_await leerUsuarioDelServidor();
}

// Null covers every failure alike, exceptions included, so callers need only test for an object.
QCoro::Task<Json> leerUsuarioDelServidor() {
    try {
        Peticion p;
        p.ruta = QStringLiteral("/api/me");
        p.limite = 8s;
        const RespuestaHttp reply = co_await _enviar(std::move(p));
        const Json decodificada = _decodeResponse(reply);
        const Json &usuario = json::campo(decodificada, "usuario");
        // All three must hold: a 200 reply without a true ok mark or without a user object is
        // treated as no answer.
        if (reply.status == 200 && okVerdadero(decodificada) && usuario.is_object())
            co_return usuario;
    } catch (...) {
    }
    co_return Json();
}

QCoro::Task<Json> normalizarUsuarioActual() {
    // Works on a copy because the request suspends this coroutine; the shared record is not
    // touched until the merge is complete.
    Json copia = registroActual().is_object() ? registroActual() : Json::object();
    const Json servidor = co_await resolverUsuarioPorCorreo(copia);
    if (servidor.is_object()) {
        // Server fields overwrite local ones, nulls included, while keys the server did not send
        // keep their local values.
        for (const auto &[clave, valor] : servidor.items())
            copia[clave] = valor;
    }
    aplicarUsuarioActual(copia);
    co_return copia;
}

} // namespace ApiService
