#include "pages/venta/seccion_reportes.h"

#include "pages/dashboard/state.h"

SeccionReportes::SeccionReportes(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Reportes"),
                          .subtitulo = QStringLiteral("Ventas y reportes del dia."),
                          .lista = &PcDashboardPageState::historialVentas,
                          .nombreRegistros = QStringLiteral("ventas")},
                         parent) {
    setObjectName(QStringLiteral("seccion_reportes"));
}

QWidget *_reportesView(PcDashboardPage &pagina) {
    return new SeccionReportes(pagina);
}
