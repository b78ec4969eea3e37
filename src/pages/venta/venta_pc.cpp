#include "pages/venta/venta_pc.h"

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

venta::SeleccionesVentaPc *_seleccionesVentaPc(PcDashboardPage &pagina) {
    PcDashboardPageState &e = pagina.estado();
    auto *selecciones =
        new venta::SeleccionesVentaPc({e.listaSucursales, e.listaClientes, e.sucursalVentaPc, e.clienteVentaPc,
                                       e.carritoPc, e.busquedaVenta, e.cantidadVenta, e.listaSucursalesCargada},
                                      &e);
    selecciones->sigueMostrado = [&pagina] { return pagina.ciclo().sigueMostrado(); };
    selecciones->notificar = [&e] { e.notificar(); };
    selecciones->recargarInventario = [&pagina] { return pagina.ciclo().inventario().cargarInventarioPc(true); };
    selecciones->cargarTodo = [&pagina] { return pagina.ciclo().cargarTodo(); };
    selecciones->mensaje = [&pagina](const QString &texto, venta::Tono tono) { _snackVenta(&pagina, texto, tono); };
    return selecciones;
}

void _snackVenta(QWidget *pagina, const QString &texto, venta::Tono tono) {
    const QRgb color = tono == venta::Tono::error   ? paleta::rojo
                       : tono == venta::Tono::aviso ? paleta::ambar
                                                    : paleta::verde;
    SnackBar::showOn(pagina, texto, QColor(color), SnackBar::duracionPorDefecto);
}
