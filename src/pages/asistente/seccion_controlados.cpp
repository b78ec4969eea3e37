#include "pages/asistente/seccion_controlados.h"

#include "pages/asistente/medicamentos_controlados_page.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"

QWidget *_controladosView(PcDashboardPage &pagina) {
    PcDashboardPageState &estado = pagina.estado();
    auto *catalogo = new MedicamentosControladosPage(true, estado.productosInventario, estado.busquedaGlobal);
    QObject::connect(&estado, &PcDashboardPageState::cambio, catalogo,
                     [catalogo, &estado] { catalogo->actualizar(estado.productosInventario, estado.busquedaGlobal); });
    return catalogo;
}
