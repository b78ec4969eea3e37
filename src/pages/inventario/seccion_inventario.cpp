#include "pages/inventario/seccion_inventario.h"

#include "pages/dashboard/state.h"

SeccionInventario::SeccionInventario(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Inventario"),
                          .subtitulo = QStringLiteral("Productos de la sucursal de trabajo."),
                          .lista = &PcDashboardPageState::productosInventario,
                          .nombreRegistros = QStringLiteral("productos")},
                         parent) {
    setObjectName(QStringLiteral("seccion_inventario"));
}

QWidget *_inventarioView(PcDashboardPage &pagina) {
    return new SeccionInventario(pagina);
}
