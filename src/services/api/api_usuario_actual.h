#pragma once

// The signed-in user of this process and the tenant (pharmacy and branch)
// every request is scoped to.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace ApiService {

// The current user record, or null when nobody is signed in. Only
// aplicarUsuarioActual (and the logout) replace it.
const Json &usuarioActual();
void aplicarUsuarioActual(const Json &registro);

// Whether `clave` of a user record speaks of the user's role and rights: the
// role, the owner and super-administrator flags, the permission map and every
// "puede_" flag.
bool esClaveDeDerechos(const std::string &clave);
// A copy of the record without its role and rights.
Json sinDerechos(const Json &registro);

qint64 farmaciaActualId();
qint64 sucursalActualId();
qint64 usuarioActualId();
QString nombreUsuarioActual();
// The current user as one key that a write kept for later is matched against:
// "id:" and the id, else "usuario:" or "correo:" and the lower-case text;
// empty with nobody signed in or a record that names nobody.
QString claveUsuarioActual();

// The current user's raw value under `clave`; `siFalta` when it is missing or
// null (an empty text stays empty).
Json valorUsuarioActual(const char *clave, const Json &siFalta = nullptr);

// Who acts, as a request body names them: "usuario_id" (with `conId`) the raw
// "id", then "usuario_nombre" and "usuario_rol", the defaults only for a
// missing or null value. Keys already in the body keep their place.
void agregarUsuarioOperacion(Json &cuerpo, bool conId, const char *nombrePorDefecto, const char *rolPorDefecto);

// The last pharmacy id above 0 seen in a current record; the logout clears it.
qint64 _farmaciaIdCache();
void _olvidarFarmaciaIdCache();

// The whole number of a value: its text form, trimmed, as a decimal integer
// with an optional sign; 0 when it does not parse ("3.0" does not).
qint64 _enteroDe(const Json &valor);
qint64 _intActual(const QStringList &claves);
qint64 _intDesde(const Json &mapa, const QStringList &claves);
QString _textoUsuarioActual(const QStringList &claves);

bool _valorTrue(const Json &valor);

bool esAdmin();
bool esCajero();
bool puedeVerNotificacionesAdmin();

Query queryTenantActual();
// "farmacia_id" alone, farmaciaActualId() as digits ("0" included).
Query queryFarmaciaActual();
Json conTenant(const Json &cuerpo);
Json filtrarTenantActual(Json lista, bool permitirSinTenant = false);
bool perteneceATenantActual(const Json &fila, bool permitirSinTenant = false);
// The same test with the user read once, now: for rows read on another
// thread, and to tell whom a list was filtered for.
struct TenantFijo {
    qint64 farmacia = 0;
    qint64 usuario = 0;
    bool permitirSinTenant = false;
    bool pertenece(const Json &fila) const;
};
TenantFijo tenantActual(bool permitirSinTenant = false);

// "/api/me": the server's record of the user its token was issued to, or
// null on any failure.
QCoro::Task<Json> leerUsuarioDelServidor();
QCoro::Task<Json> resolverUsuarioPorCorreo(Json registro);
QCoro::Task<Json> normalizarUsuarioActual();

} // namespace ApiService
