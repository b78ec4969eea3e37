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

int farmaciaActualId();
int sucursalActualId();
int usuarioActualId();
QString nombreUsuarioActual();

// The last pharmacy id above 0 seen in a current record; the logout clears it.
int _farmaciaIdCache();
void _olvidarFarmaciaIdCache();

// The whole number of a value: its text form, trimmed, as a decimal integer
// with an optional sign; 0 when it does not parse ("3.0" does not).
qint64 _enteroDe(const Json &valor);
int _intActual(const QStringList &claves);
int _intDesde(const Json &mapa, const QStringList &claves);
QString _textoUsuarioActual(const QStringList &claves);

bool _valorTrue(const Json &valor);

bool esAdmin();
bool esCajero();
bool puedeVerNotificacionesAdmin();

Query queryTenantActual();
Json conTenant(const Json &cuerpo);
Json filtrarTenantActual(const Json &lista, bool permitirSinTenant = false);
bool perteneceATenantActual(const Json &fila, bool permitirSinTenant = false);

QCoro::Task<Json> resolverUsuarioPorCorreo(Json registro);
QCoro::Task<Json> normalizarUsuarioActual();

} // namespace ApiService
