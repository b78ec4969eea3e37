#include "services/notificaciones/notificaciones_background_service.h"

#include "core/app_config.h"
#include "services/almacenes/preferencias.h"

QString BackgroundNotificationsService::keyActivas() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_enabled_v1"));
}

void BackgroundNotificationsService::desactivar() {
    Preferencias::abrir()->setValue(keyActivas(), false);
}
