/*
 * Hands the page one view function per section, each called with the page itself, so a new section
 * needs its header included here and an entry in the table.
 */
#include "pages/dashboard/secciones.h"

#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/administracion/seccion_configuracion.h"
#include "pages/asistente/seccion_controlados.h"
#include "pages/dashboard/seccion_inicio.h"
#include "pages/inventario/seccion_inventario.h"
#include "pages/inventario/seccion_multisucursal.h"
#include "pages/inventario/seccion_proveedores.h"
#include "pages/venta/seccion_reportes.h"
#include "pages/administracion/seccion_usuarios.h"
#include "pages/venta/seccion_ventas.h"
#include "pages/venta/clientes_view.h"

void registrarSeccionesPc(PcDashboardPage &pagina) {
    pagina.registrarSeccion(PcSection::inicio, &_inicioView);
    pagina.registrarSeccion(PcSection::usuarios, &_usuariosView);
    pagina.registrarSeccion(PcSection::inventario, &_inventarioView);
    pagina.registrarSeccion(PcSection::multisucursal, &_multisucursalView);
    // Purchases and suppliers share _proveedoresView and differ in the title. The lambda fixes
    // that second argument, since an entry is called with the page alone.
    pagina.registrarSeccion(PcSection::compras, [](PcDashboardPage &p) {
        return _proveedoresView(p, QStringLiteral("Compras y proveedores"));
    });
    pagina.registrarSeccion(PcSection::ventas, &_ventasView);
    pagina.registrarSeccion(PcSection::clientes, &_clientesView);
    // No title is passed here, so the view falls back on its own.
    pagina.registrarSeccion(PcSection::proveedores, [](PcDashboardPage &p) { return _proveedoresView(p); });
    pagina.registrarSeccion(PcSection::reportes, &_reportesView);
    pagina.registrarSeccion(PcSection::controlados, &_controladosView);
    pagina.registrarSeccion(PcSection::configuracion, &_configuracionView);
}
