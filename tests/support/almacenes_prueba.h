#pragma once

// Fresh local state for one test function: preferences in a new folder under
// the test's throwaway HOME, no PIN digests, no token, nobody signed in,
// cheap digests for the PINs the test stores, and a secure store made to
// fail for chosen keys while a test needs it.

#include "services/almacenes/preferencias.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/pines_locales.h"
#include "services/sesion/secure_store.h"
#include "support/digest_prueba.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>

namespace pruebas {

// While it lives, the secure store fails every operation `falla` picks.
class FalloAlmacenSeguro final {
public:
    explicit FalloAlmacenSeguro(SecureStore::FalloDePruebas falla) {
        SecureStore::_fijarFalloDePruebas(std::move(falla));
    }
    ~FalloAlmacenSeguro() { SecureStore::_fijarFalloDePruebas({}); }
    FalloAlmacenSeguro(const FalloAlmacenSeguro &) = delete;
    FalloAlmacenSeguro &operator=(const FalloAlmacenSeguro &) = delete;

    // Fails `operacion` on every key that starts with `prefijo`.
    static SecureStore::FalloDePruebas al(SecureStore::Operacion operacion, QString prefijo) {
        return [operacion, prefijo](SecureStore::Operacion op, const QString &key) {
            return op == operacion && key.startsWith(prefijo);
        };
    }
};

// Runs `tarea` to its end and gives the text of the error it raised, empty
// when none (QCoro::waitFor would wait for ever on a task that raises).
inline QString errorAlTerminar(QCoro::Task<> tarea) {
    auto capturar = [](QCoro::Task<> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            co_return QString::fromUtf8(e.what());
        } catch (...) {
            co_return QStringLiteral("error desconocido");
        }
        co_return QString();
    };
    return QCoro::waitFor(capturar(std::move(tarea)));
}

struct Almacenes {
    std::unique_ptr<QTemporaryDir> carpeta;

    void reiniciar() {
        usarPocasIteraciones();
        SecureStore::_fijarFalloDePruebas({});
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
