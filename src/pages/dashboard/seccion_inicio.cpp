#include "pages/dashboard/seccion_inicio.h"

#include "pages/dashboard/state.h"

SeccionInicio::SeccionInicio(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Inicio"),
                          .subtitulo = QStringLiteral("Resumen de la farmacia."),
                          .lista = &PcDashboardPageState::historialVentas,
                          .nombreRegistros = QStringLiteral("ventas")},
                         parent) {
    setObjectName(QStringLiteral("seccion_inicio"));
}

QWidget *_inicioView(PcDashboardPage &pagina) {
    return new SeccionInicio(pagina);
}
