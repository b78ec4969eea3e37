/*
 * Builds the embedded catalogue view over the dashboard state and passes the state's later changes
 * on to it, so the same page follows the inventory and the search.
 */
#include "pages/asistente/seccion_controlados.h"

#include "pages/asistente/medicamentos_controlados_page.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"

QWidget *_controladosView(PcDashboardPage &pagina) {
    PcDashboardPageState &estado = pagina.estado();
    // The state's own list, read where it is (the state outlives its views).
    auto *catalogo = new MedicamentosControladosPage(true, &estado.productosInventario, estado.busquedaGlobal);
    catalogo->usarPendientesDe(&estado.productosInventario,
                               [&estado] { return estado.inventarioDerivado().pendientesIa(); });
    // The page is the context object, so the connection ends when the page is destroyed.
    QObject::connect(&estado, &PcDashboardPageState::cambio, catalogo,
                     [catalogo, &estado](PcDashboardPageState::Partes partes) {
                         // Inventory is tested first because actualizar carries the query too: a
                         // change with both flags needs one call.
                         if (partes & PcDashboardPageState::Parte::inventario)
                             catalogo->actualizar(estado.productosInventario, estado.busquedaGlobal);
                         else if (partes & PcDashboardPageState::Parte::navegacion)
                             catalogo->actualizarBusqueda(estado.busquedaGlobal);
                     });
    return catalogo;
}
