#include "pages/inventario/seccion_multisucursal.h"

#include "pages/dashboard/state.h"

SeccionMultisucursal::SeccionMultisucursal(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Multisucursal"),
                          .subtitulo = QStringLiteral("Sucursales de la cadena."),
                          .lista = &PcDashboardPageState::listaSucursales,
                          .nombreRegistros = QStringLiteral("sucursales")},
                         parent) {
    setObjectName(QStringLiteral("seccion_multisucursal"));
}

QWidget *_multisucursalView(PcDashboardPage &pagina) {
    return new SeccionMultisucursal(pagina);
}
