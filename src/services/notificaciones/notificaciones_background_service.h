#pragma once

// The background tasks a host scheduler could run (the offline sync and the
// fetch of administrator notifications) and the preferences that enable them
// and say whom they work for. On the desktop they are dormant: nothing
// schedules them and the program only ever switches them off.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QSettings;

namespace background {

inline const QString tareaSincronizar = QStringLiteral("boticel_background_sync");
inline const QString tareaNotificaciones = QStringLiteral("boticel_background_notifications");

// Given the task's name, answers whether it did its work (a task with nothing
// to do, or an unknown name, succeeds).
using RutinaTarea = std::function<QCoro::Task<bool>(QString nombre)>;

} // namespace background

// The entry point a scheduler would call; the program registers no task.
background::RutinaTarea boticelBackgroundDispatcher();

class BackgroundNotificationsService final {
public:
    BackgroundNotificationsService() = delete;

    // Namespaced keys; missing values read false, 0 or "".
    static QString keyActivas();       // "background_notifications_enabled_v1"
    static QString keyFarmaciaId();    // "background_notifications_farmacia_id_v1"
    static QString keyEsAdmin();       // "background_notifications_admin_v1"
    static QString keyUsuarioId();     // "background_notifications_usuario_id_v1"
    static QString keySucursalId();    // "background_notifications_sucursal_id_v1"
    static QString keyUsuarioNombre(); // "background_notifications_usuario_nombre_v1"

    // Writes false under the enable key.
    static void desactivar();

    // Sales, settings and inventory, when enabled for a pharmacy with a
    // stored token. False when a step could not do its work.
    static QCoro::Task<bool> sincronizarOfflineSeguro(QSettings &preferencias);
    // The administrators' notifications, handed to the local notifications.
    static QCoro::Task<bool> buscarNotificacionesAdmin(QSettings &preferencias);

    // The current user rebuilt from the keys. The role comes only from the
    // installation's user record, and only while the stored token is that
    // user's and it is the same user of the same pharmacy; otherwise
    // "cajero". A preference alone never makes anyone an administrator.
    static QCoro::Task<> _restaurarContextoUsuario(QSettings &preferencias);
};

// Shows administrator notifications on the system; the desktop has no such
// channel, so it shows nothing.
class NotificacionesLocalesService final {
public:
    NotificacionesLocalesService() = delete;

    static QCoro::Task<> mostrarNotificacionesAdmin(Json notificaciones);
    static void inicializar();
    static bool inicializado() { return _inicializado; }
    static bool disponibles() { return _disponibles; }

private:
    static inline bool _ocupado = false;
    static inline bool _inicializado = false;
    static inline bool _disponibles = false;
};
