#pragma once

// One way for every settings page to read and save a named settings module
// of the current pharmacy: the server first, the local copy when the server
// does not answer, and a queue of saves made without connection that
// `sincronizarPendientes` sends later. Never throws; the local store never
// makes a module call fail.
//
// A save that waits to be sent is never dropped or overwritten by a read.
// The critical PIN of "seguridad" is kept out of the cache file: the file
// holds a salted hash, and the clear PIN, which the server must still
// receive, lives only in the operating system's secure store, per pharmacy.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class ConfigSyncService final {
public:
    ConfigSyncService() = delete;

    // {"ok", "offline", "data", and "mensaje" or "error"}.
    static QCoro::Task<Json> obtenerModulo(Json defaults, QString modulo);
    static QCoro::Task<Json> guardarModulo(Json configuracion, QString modulo);

    // Sends the saves made without connection: {"ok", "sincronizadas", "errores", "pendientes"}.
    static QCoro::Task<Json> sincronizarPendientes();

    // Whether `pin`, trimmed, is the critical PIN last cached for the current
    // pharmacy; for the critical-action confirmation without server.
    static QCoro::Task<bool> verificarPinCritico(QString pin);

    // Secure-store key of the clear critical PIN of a pharmacy.
    static QString _clavePinSeguro(int farmaciaId);

    static inline const QString kMensajeCache = QStringLiteral("Configuración cargada desde cache offline.");
    static inline const QString kMensajeGuardadoLocal =
        QStringLiteral("Sin conexión a internet. Se guardó localmente y se sincronizará después.");
};
