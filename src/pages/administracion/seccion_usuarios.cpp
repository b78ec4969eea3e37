#include "pages/administracion/seccion_usuarios.h"

#include "pages/dashboard/state.h"

SeccionUsuarios::SeccionUsuarios(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Usuarios"),
                          .subtitulo = QStringLiteral("Usuarios y sesiones activas."),
                          .lista = &PcDashboardPageState::listaUsuarios,
                          .nombreRegistros = QStringLiteral("usuarios")},
                         parent) {
    setObjectName(QStringLiteral("seccion_usuarios"));
}

QWidget *_usuariosView(PcDashboardPage &pagina) {
    return new SeccionUsuarios(pagina);
}
