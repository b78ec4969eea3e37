/*
 * Binds the sale's logic to the dashboard page. The selections, cart, search and checkout are
 * handed the state's fields and a set of hooks, through which they ask for redraws, loads,
 * messages and printing without knowing the page. The cobrandoVenta flag ties them together: while
 * it is set, the hooks report a charge to the cart and the selections, and scanned codes go back
 * to the queue. The page's selections must exist before the counter is built, because its
 * constructor uses them.
 */
#include "pages/venta/venta_pc.h"

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

// The fields are passed by position, so their order here must follow the declaration of the
// receiving struct; the same holds for the three helpers below.
venta::SeleccionesVentaPc *_seleccionesVentaPc(PcDashboardPage &pagina) {
    PcDashboardPageState &e = pagina.estado();
    auto *selecciones =
        new venta::SeleccionesVentaPc({e.listaSucursales, e.listaClientes, e.sucursalVentaPc, e.clienteVentaPc,
                                       e.carritoPc, e.busquedaVenta, e.cantidadVenta, e.listaSucursalesCargada},
                                      &e);
    // The hooks hold references to the page and its state, so they may run only while both are
    // alive.
    selecciones->sigueMostrado = [&pagina] { return pagina.ciclo().sigueMostrado(); };
    selecciones->notificar = [&e] { e.notificar(PcDashboardPageState::Parte::venta); };
    selecciones->recargarInventario = [&pagina] { return pagina.ciclo().inventario().cargarInventarioPc(true); };
    selecciones->cargarTodo = [&pagina] { return pagina.ciclo().cargarTodo(); };
    selecciones->mensaje = [&pagina](const QString &texto, venta::Tono tono) { _snackVenta(&pagina, texto, tono); };
    // The sale sent names the working branch: it holds still until the reply.
    selecciones->enCobro = [&e] { return e.cobrandoVenta; };
    return selecciones;
}

namespace {

venta::CamposCarrito camposCarrito(PcDashboardPageState &e) {
    return {e.carritoPc, e.busquedaVenta, e.cantidadVenta};
}

venta::CamposBusqueda camposBusqueda(PcDashboardPageState &e) {
    return {e.sucursalVentaPc, e.servidorOnline, e.productosInventario, e.buscandoProductoVenta};
}

// cobrandoVenta, given to the checkout here, is the same flag that the enCobro hooks read to hold
// the cart and the branch.
venta::CamposCobro camposCobro(PcDashboardPageState &e) {
    return {e.carritoPc,          e.clienteVentaPc, e.metodoPagoVentaPc, e.colaVentasOffline, e.cobrandoVenta,
            e.sincronizandoVentasOffline, e.servidorOnline, e.modoOffline};
}

} // namespace

// Members are built in the order the class declares them, and busqueda is given carrito, so
// carrito has to stay declared before it.
MostradorVentaPc::MostradorVentaPc(PcDashboardPage &pagina)
    : QObject(&pagina.estado()), carrito(camposCarrito(pagina.estado())),
      busqueda(camposBusqueda(pagina.estado()), carrito), cobro(camposCobro(pagina.estado()), pagina.selecciones()) {
    PcDashboardPageState &e = pagina.estado();
    auto notificar = [&e] { e.notificar(PcDashboardPageState::Parte::venta); };
    auto mensaje = [&pagina](const QString &texto, venta::Tono tono) { _snackVenta(&pagina, texto, tono); };
    carrito.notificar = notificar;
    carrito.mensaje = mensaje;
    busqueda.notificar = notificar;
    busqueda.mensaje = mensaje;
    busqueda.sigueMostrado = [&pagina] { return pagina.ciclo().sigueMostrado(); };
    // The cart sent to the server is the sale: nothing joins or leaves it
    // while the charge waits. Codes wait in the queue and go to the cart
    // once the reply is in.
    carrito.enCobro = [&e] { return e.cobrandoVenta; };
    // The answer is true when the code was handed back to the queue and false when no charge runs.
    busqueda.devolverSiCobrando = [&e, &pagina](const CodigoVenta &codigo) {
        if (!e.cobrandoVenta)
            return false;
        pagina.ciclo().colaCodigos().devolver(codigo);
        return true;
    };
    // The queue is held when a charge starts and released when it ends, so the codes returned
    // meanwhile are not offered again until the reply is in.
    connect(&cobro, &venta::CobroVentaPc::cobrandoCambio, this, [&pagina](bool cobrando) {
        ColaCodigos &cola = pagina.ciclo().colaCodigos();
        if (cobrando)
            cola.retener();
        else
            cola.soltar();
    });
    connect(&pagina.selecciones(), &venta::SeleccionesVentaPc::sucursalVentaCambiada, this,
            [this] { busqueda.sucursalCambiada(); });
    cobro.sigueMostrado = [&pagina] { return pagina.ciclo().sigueMostrado(); };
    // The checkout also works on the connection and offline fields, so a redraw of the sale alone
    // would not cover its changes.
    cobro.notificar = [&e] { e.notificar(PcDashboardPageState::Parte::venta | PcDashboardPageState::Parte::conexion); };
    cobro.mensaje = mensaje;
    cobro.preguntarImprimir = [&pagina](Json lineas, Json venta, qint64 ventaId, Dinero total, bool offline) {
        return pagina.impresion().preguntarImprimirTicketPc(std::move(lineas), std::move(venta), ventaId, total,
                                                            offline);
    };
    // A sale the server took lowered the branch's stock.
    cobro.cargarTodo = [&pagina] {
        // Told before the full load starts, so the inventory already knows of the change when the
        // load runs.
        pagina.ciclo().inventario().stockCambiado();
        return pagina.ciclo().cargarTodo();
    };
    cobro.confirmarSesion = [&pagina] { return pagina.ciclo().sesionConfirmada(); };
    // What the store still holds for this pharmacy, from the first frame on.
    cobro.recargarColaVentasOffline();
    // A scanned code shows in the search field while it is searched.
    connect(&pagina.ciclo(), &PcDashboardCiclo::codigoParaVenta, this, [&e](const CodigoVenta &codigo) {
        // A code that was not scanned leaves the search text as it is.
        if (!codigo.escaneado())
            return;
        e.busquedaVenta = codigo.codigo;
        e.notificar(PcDashboardPageState::Parte::venta);
    });
}

void _snackVenta(QWidget *pagina, const QString &texto, venta::Tono tono) {
    // A tone other than error and aviso falls through to green.
    const QRgb color = tono == venta::Tono::error   ? paleta::rojo
                       : tono == venta::Tono::aviso ? paleta::ambar
                                                    : paleta::verde;
    SnackBar::showOn(pagina, texto, QColor(color), SnackBar::duracionPorDefecto);
}
