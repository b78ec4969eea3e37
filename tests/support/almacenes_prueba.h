#pragma once

// Fresh local state for one test function: preferences in a new folder under
// the test's throwaway HOME, no PIN digests, no token, nobody signed in, and
// cheap digests for the PINs the test stores.

#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/pines_locales.h"
#include "services/almacenes/preferencias.h"
#include "support/digest_prueba.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pruebas {

struct Almacenes {
    std::unique_ptr<QTemporaryDir> carpeta;

    void reiniciar() {
        usarPocasIteraciones();
        carpeta = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/prefs-XXXXXX"));
        QVERIFY(carpeta->isValid());
        Preferencias::_usarArchivoDePruebas(carpeta->filePath(QStringLiteral("boticel.ini")));
        QCoro::waitFor(PinesLocales::olvidarTodos());
        QCoro::waitFor(AuthSessionStorage::clearToken());
        QCoro::waitFor(AuthSessionStorage::olvidarUsuarioDelToken());
        ApiService::aplicarUsuarioActual(Json());
        ApiService::_olvidarFarmaciaIdCache();
    }
};

} // namespace pruebas
