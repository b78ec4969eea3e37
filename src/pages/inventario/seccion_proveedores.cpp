#include "pages/inventario/seccion_proveedores.h"

#include "pages/dashboard/state.h"

SeccionProveedores::SeccionProveedores(PcDashboardPage &pagina, const QString &titulo, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = titulo,
                          .subtitulo = QStringLiteral("Proveedores y entradas de mercancia."),
                          .lista = &PcDashboardPageState::listaProveedores,
                          .nombreRegistros = QStringLiteral("proveedores")},
                         parent) {
    setObjectName(QStringLiteral("seccion_proveedores"));
}

QWidget *_proveedoresView(PcDashboardPage &pagina, const QString &titulo) {
    return new SeccionProveedores(pagina, titulo);
}
