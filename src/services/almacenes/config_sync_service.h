#pragma once

// One way for every settings page to read and save a named settings module
// of the current pharmacy: the server first, the local copy when the server
// does not answer, and a queue of saves made without connection that
// `sincronizarPendientes` sends later. Never throws; the local store never
// makes a module call fail.
//
// Only a save that surely never reached the server is queued: one whose
// answer never came may have been taken, and is read back instead. A save
// that waits to be sent is never dropped or overwritten by a read, and
// goes out only while its own pharmacy is current and under the session of
// the user who saved it; one the server turns down is dropped, and its error
// kept for the settings page. A turn whose PIN the server has not confirmed
// queues nothing (its writes are refused), and a queued row that does not say
// who saved it in a confirmed turn is dropped unsent, with a note for the page. The critical PIN of
// "seguridad" is kept out of the cache file: the file holds its DigestPin,
// and the clear PIN, which the server must still receive, lives only in the
// operating system's secure store, per pharmacy.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class ConfigSyncService final {
public:
    ConfigSyncService() = delete;

    // {"ok", "offline", "data", and "mensaje" or "error"}.
    static QCoro::Task<Json> obtenerModulo(Json defaults, QString modulo);
    static QCoro::Task<Json> guardarModulo(Json configuracion, QString modulo);

    // After a save answered with kClaveSinRespuesta: reads the server's copy
    // of the module. Taken, it answers as an accepted save; shown undone,
    // "ok" false with an error that offers the save again; unread, "ok"
    // false with kClaveSinRespuesta still set: the page reads the module
    // from the server before it offers the save again.
    static QCoro::Task<Json> comprobarGuardado(Json configuracion, QString modulo);

    // Marks a reply to a save whose answer never came (a time-out, a
    // dropped connection, a gateway's 502 or 504): the server may hold it,
    // so it was not queued. Its "error" says it is not known yet.
    static constexpr const char *kClaveSinRespuesta = "sin_respuesta";

    // Sends the current pharmacy's saves made without connection by the
    // current user: {"ok", "sincronizadas", "errores", "pendientes"}.
    static QCoro::Task<Json> sincronizarPendientes();

    // The last queued save of `modulo` that the server turned down (or this
    // PC would not send) for the current pharmacy, {"modulo", "farmacia_id",
    // "error", "rechazado_en", "descartada_aqui"}, or null. Kept until a save
    // of the module is accepted.
    static Json ultimoRechazo(const QString &modulo);

    // Forgets the pharmacy's cached modules, queued saves, refusals and the
    // critical PIN in the secure store. Tries both stores, then throws the
    // first failure.
    static QCoro::Task<> olvidarFarmacia(qint64 farmaciaId);

    // Whether `pin`, trimmed, is the critical PIN last cached for the current
    // pharmacy; for the critical-action confirmation without server. The
    // comparison runs on the thread pool.
    static QCoro::Task<bool> verificarPinCritico(QString pin);

    // Secure-store key of the clear critical PIN of a pharmacy.
    static QString _clavePinSeguro(qint64 farmaciaId);

    // Marks a reply from the local copy of "seguridad" whose critical PIN
    // could not be recovered on this PC: its "data" lacks the PIN, and saving
    // it back would clear the PIN on the server.
    static constexpr const char *kClavePinFaltante = "pin_critico_faltante";

    static inline const QString kMensajeCache = QStringLiteral("Configuración cargada desde cache offline.");
    static inline const QString kMensajeGuardadoLocal =
        QStringLiteral("Sin conexión a internet. Se guardó localmente y se sincronizará después.");
};
