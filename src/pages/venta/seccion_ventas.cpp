#include "pages/venta/seccion_ventas.h"

#include "pages/dashboard/state.h"

SeccionVentas::SeccionVentas(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Ventas"),
                          .subtitulo = QStringLiteral("Venta de mostrador."),
                          .lista = &PcDashboardPageState::productosInventario,
                          .nombreRegistros = QStringLiteral("productos")},
                         parent) {
    setObjectName(QStringLiteral("seccion_ventas"));
}

QWidget *_ventasView(PcDashboardPage &pagina) {
    return new SeccionVentas(pagina);
}
