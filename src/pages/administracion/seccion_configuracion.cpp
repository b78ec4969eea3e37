#include "pages/administracion/seccion_configuracion.h"

#include "core/app_config.h"
#include "pages/dashboard/state.h"

SeccionConfiguracion::SeccionConfiguracion(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Configuracion"),
                          .subtitulo = QStringLiteral("Configuracion de la farmacia."),
                          .badgeFijo = QStringLiteral("Version ") + AppConfig::versionCompleta()},
                         parent) {
    setObjectName(QStringLiteral("seccion_configuracion"));
}

QWidget *_configuracionView(PcDashboardPage &pagina) {
    return new SeccionConfiguracion(pagina);
}
