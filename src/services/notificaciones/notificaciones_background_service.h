#pragma once

// The switch of the background tasks (offline sync and administrator
// notifications). The desktop program schedules neither task and only ever
// switches them off.

#include <QString>

class BackgroundNotificationsService final {
public:
    BackgroundNotificationsService() = delete;

    // Namespaced "background_notifications_enabled_v1"; false when missing.
    static QString keyActivas();

    // Writes false under the enable key.
    static void desactivar();
};
