#pragma once

// What the installation and session tests share: fresh preferences in a
// folder under this test's HOME, an emptied secure store, nobody signed in,
// and a stand-in server that accepts PIN saves and activity marks.

#include "core/app_config.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/sesion/pines_locales.h"
#include "services/almacenes/preferencias.h"
#include "services/sesion/secure_store.h"
#include "support/almacenes_prueba.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace prueba {

inline Json j(const char *texto) {
    return Json::parse(texto);
}

inline QString clave(const char *nombre) {
    return AppConfig::namespacedKey(QString::fromLatin1(nombre));
}

using Almacenes = pruebas::Almacenes;
using pruebas::FalloAlmacenSeguro;

// Writes the installation as the login page leaves it.
inline void instalar(const Json &owner) {
    const auto preferencias = Preferencias::abrir();
    preferencias->setValue(FarmaciaSesionService::_keyInstalada(), true);
    preferencias->setValue(FarmaciaSesionService::_keyOwner(), QString::fromStdString(owner.dump()));
}

inline void aceptarGuardadoYActividad(StandInServer &server) {
    server.on("POST", QStringLiteral("/api/usuarios/pin/guardar"), ScriptedReply::json(Json{{"ok", true}}));
    server.on("POST", QStringLiteral("/api/usuarios/actividad"), ScriptedReply::json(Json{{"ok", true}}));
}

// Stores a PIN's local digests for `usuario` while the server is away, so the
// server's PIN store cannot hand out a token on the way.
inline void guardarPinSinServidor(StandInServer &server, const QString &pin, const Json &usuario) {
    testenv::usarServidorApagado();
    QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(pin, usuario));
    testenv::usarServidor(server);
}

} // namespace prueba
