/*
 * Sets up the clients section by giving SeccionProvisional its title, its subtitle, the list to
 * show and the word for its records.
 */
#include "pages/venta/seccion_clientes.h"

#include "pages/dashboard/state.h"

// lista is a pointer to member: it names the list without copying its contents.
SeccionClientes::SeccionClientes(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Clientes"),
                          .subtitulo = QStringLiteral("Clientes de la farmacia."),
                          .lista = &PcDashboardPageState::listaClientes,
                          .nombreRegistros = QStringLiteral("clientes")},
                         parent) {
    setObjectName(QStringLiteral("seccion_clientes"));
}

QWidget *_clientesView(PcDashboardPage &pagina) {
    return new SeccionClientes(pagina);
}
