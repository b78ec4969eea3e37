/*
 * Hands the dashboard page one view builder for each section registered here. A builder is a
 * function that takes the page and returns a widget, and only the functions are passed on, so this
 * code calls none of them itself. Compras and proveedores share one view and differ just in the
 * title given to it.
 */
#include "pages/pc_dashboard_secciones.h"

#include "pages/pc_dashboard_page.h"
#include "pages/pc_dashboard_seccion_configuracion.h"
#include "pages/pc_dashboard_seccion_controlados.h"
#include "pages/pc_dashboard_seccion_inicio.h"
#include "pages/pc_dashboard_seccion_inventario.h"
#include "pages/pc_dashboard_seccion_multisucursal.h"
#include "pages/pc_dashboard_seccion_proveedores.h"
#include "pages/pc_dashboard_seccion_reportes.h"
#include "pages/pc_dashboard_seccion_usuarios.h"
#include "pages/pc_dashboard_seccion_ventas.h"
#include "pages/venta/clientes_view.h"

void registrarSeccionesPc(PcDashboardPage &pagina) {
    pagina.registrarSeccion(PcSection::inicio, &_inicioView);
    pagina.registrarSeccion(PcSection::usuarios, &_usuariosView);
    pagina.registrarSeccion(PcSection::inventario, &_inventarioView);
    pagina.registrarSeccion(PcSection::multisucursal, &_multisucursalView);
    // A lambda wraps this view because it takes a title as well as the page.
    pagina.registrarSeccion(PcSection::compras, [](PcDashboardPage &p) {
        return _proveedoresView(p, QStringLiteral("Compras y proveedores"));
    });
    pagina.registrarSeccion(PcSection::ventas, &_ventasView);
    pagina.registrarSeccion(PcSection::clientes, &_clientesView);
    // Called with the page alone, which leaves the title to the view.
    pagina.registrarSeccion(PcSection::proveedores, [](PcDashboardPage &p) { return _proveedoresView(p); });
    pagina.registrarSeccion(PcSection::reportes, &_reportesView);
    pagina.registrarSeccion(PcSection::controlados, &_controladosView);
    pagina.registrarSeccion(PcSection::configuracion, &_configuracionView);
}
