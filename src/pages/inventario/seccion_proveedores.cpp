/*
 * Shows the suppliers page: figures, purchase actions and the supplier table, set in a frame with
 * a title and a badge. firmaActual() gathers the state the page depends on into one value;
 * construir() stores it and draws from it, and refrescar() builds again only when a fresh value
 * differs. Anything new that the page displays has to be added to that value as well, or a change
 * in it would not reach the screen. Tiles and row buttons open the supplier, entry and stock
 * dialogs.
 */
#include "pages/inventario/seccion_proveedores.h"

#include "core/lectores.h"
#include "core/proveedores_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/acciones_inventario.h"
#include "pages/inventario/dialogos_proveedor.h"
#include "pages/inventario/entrada_proveedor_dialog.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/config_shortcut.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/tabla_limitada.h"

#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {

using lectores::_texto;

// One tile of the purchase actions, with the name a test finds it by.
QWidget *tarjetaAccion(dashboard::ConfigShortcutData datos, const QString &nombre) {
    auto *tarjeta = new dashboard::ConfigShortcut(std::move(datos));
    tarjeta->setObjectName(nombre);
    return tarjeta;
}

} // namespace

SeccionProveedores::SeccionProveedores(PcDashboardPage &pagina, const QString &titulo, QWidget *parent)
    : PcDashboardSeccion(pagina, parent), _titulo(titulo),
      _marco(this, titulo, QStringLiteral("Proveedores, entradas de mercancia y productos surtidos.")) {
    setObjectName(QStringLiteral("seccion_proveedores"));
    // The first build also stores the signature that refrescar() compares with later.
    construir();
}

// Takes the supplier list whole, because the table shows the fields of each supplier, but products
// and low stock only as counts, because the cards show nothing more. Renaming a product leaves
// both counts as they were and so causes no rebuild.
SeccionProveedores::Firma SeccionProveedores::firmaActual() const {
    const PcDashboardPageState &e = estado();
    // One digit for each right, in the order of the list below. A user who may create suppliers
    // and add stock, but neither register supplier entries nor configure, gives "1010". A change
    // of rights thus changes the signature and redraws the tiles and row buttons.
    QString derechos;
    for (bool d : {permisos::puedeCrearProveedorPc(), permisos::puedeEntradaProveedorPc(),
                   permisos::puedeAgregarStockPc(), permisos::puedeConfigurarPc()})
        derechos += d ? QLatin1Char('1') : QLatin1Char('0');
    return {
        .proveedores = e.listaProveedores,
        .busqueda = e.busquedaGlobal,
        .productos = e.productosInventario.is_array() ? static_cast<qsizetype>(e.productosInventario.size()) : 0,
        .stockBajo = static_cast<qsizetype>(e.inventarioDerivado().stockBajo().size()),
        .online = e.servidorOnline,
        .soloConsulta = pagina().ciclo().inventario().inventarioPcSoloConsulta(),
        .derechos = derechos,
    };
}

// The signature is stored before anything else because the panels built below read their data from
// _firma and not from the page state. What is on screen then matches what refrescar() compares
// with.
void SeccionProveedores::construir() {
    _firma = firmaActual();
    const Json &lista = _firma.proveedores;
    // Counts every supplier, including inactive ones and those the search hides, so the badge and
    // the first card do not move while the user types.
    const qsizetype todos = lista.is_array() ? static_cast<qsizetype>(lista.size()) : 0;
    _marco.ponerBadge(QString::number(todos) + QStringLiteral(" proveedor(es)"));
    _metricas = dashboard::_metricsInline({
        {QStringLiteral("Proveedores"), QString::number(todos), iconos::proveedores, QColor(paleta::azul),
         QStringLiteral("assets/icons/module_proveedores_3d.png")},
        {QStringLiteral("Activos"), QString::number(proveedores::_proveedoresActivosPc(lista)), iconos::confirmar,
         QColor(paleta::verde), QStringLiteral("assets/icons/module_seguridad_3d.png")},
        {QStringLiteral("Productos"), QString::number(_firma.productos), iconos::medicamento, QColor(paleta::ambar),
         QStringLiteral("assets/icons/module_inventario_3d.png")},
        {QStringLiteral("Stock bajo"), QString::number(_firma.stockBajo), iconos::advertencia, QColor(paleta::rojo),
         QStringLiteral("assets/icons/module_stock_bajo_3d.png")},
    });
    _metricas->setObjectName(QStringLiteral("metricasProveedores"));
    _acciones = panelAcciones();
    _panelTabla = panelTabla();
    _marco.ponerPiezas({_metricas, _acciones, _panelTabla});
}

// Builds the tiles the user has rights to. Creating a supplier and opening the rules need only
// their permission, while the two tiles that bring in goods also disappear in the read-only
// general inventory. Each tile carries its object name separately from its title, so the wording
// can change without changing the name. The actions hold the page by plain reference, so it has to
// outlive the tiles.
QWidget *SeccionProveedores::panelAcciones() {
    PcDashboardPage &p = pagina();
    const bool soloConsulta = _firma.soloConsulta;
    QList<std::pair<dashboard::ConfigShortcutData, QString>> acciones;
    if (permisos::puedeCrearProveedorPc())
        acciones.append(
            {{iconos::proveedores, QStringLiteral("Nuevo proveedor"), QStringLiteral("Contacto, telefono y RFC"),
              QColor(paleta::azul), [&p] { tareaVigilada(mostrarProveedorPcDialog(p)); },
              QStringLiteral("assets/icons/module_proveedores_3d.png")},
             QStringLiteral("accionNuevoProveedor")});
    if (!soloConsulta && permisos::puedeEntradaProveedorPc())
        acciones.append(
            {{iconos::entradaLista, QStringLiteral("Entrada proveedor"), QStringLiteral("Escoger quien surtio"),
              QColor(paleta::verde), [&p] { tareaVigilada(mostrarEntradaProveedorPcDialog(p)); },
              QStringLiteral("assets/icons/module_solicitar_3d.png")},
             QStringLiteral("accionEntradaProveedor")});
    if (!soloConsulta && permisos::puedeAgregarStockPc())
        acciones.append(
            {{iconos::inventario, QStringLiteral("Agregar stock"), QStringLiteral("Entrada rapida sin proveedor"),
              QColor(paleta::ambar), [&p] { tareaVigilada(mostrarAgregarStockPcDialog(p)); },
              QStringLiteral("assets/icons/module_inventario_3d.png")},
             QStringLiteral("accionAgregarStock")});
    if (permisos::puedeConfigurarPc())
        acciones.append(
            {{iconos::configuracion, QStringLiteral("Reglas de compras"), QStringLiteral("Costos y caducidades"),
              QColor(paleta::pizarra), [&p] { abrirReglasInventarioPc(p); },
              QStringLiteral("assets/icons/module_configurar_3d.png")},
             QStringLiteral("accionReglasCompras")});
    // The function reads the local list by reference, so it may be called only until
    // panelAcciones() returns.
    QWidget *rejilla =
        dashboard::_responsiveGrid([&acciones](int i) { return tarjetaAccion(acciones[i].first, acciones[i].second); },
                                   static_cast<int>(acciones.size()), 2.25, dashboard::kCeldaAccesoMinima, 3.6, 4, 12);
    const bool online = _firma.online;
    auto *estadoServidor =
        new dashboard::StatusPill(online ? QStringLiteral("Servidor online") : QStringLiteral("Modo offline"),
                                  QColor(online ? paleta::verde : paleta::ambar));
    estadoServidor->setObjectName(QStringLiteral("estadoServidorCompras"));
    auto *panel = new dashboard::Panel(QStringLiteral("Acciones de compras"), rejilla, estadoServidor);
    panel->setObjectName(QStringLiteral("accionesCompras"));
    return panel;
}

// Builds the table and fills it in the same step. The search is part of the signature, so a
// keystroke that changes it leads to a new table here, unlike in the inventory section, where the
// existing one is refilled.
QWidget *SeccionProveedores::panelTabla() {
    using dashboard::AccionFila;
    using dashboard::ColumnaTabla;
    const bool entrada = permisos::puedeEntradaProveedorPc();
    const bool editar = permisos::puedeConfigurarPc();
    const QString guion = QStringLiteral("-");
    // Makes the reader of a column from a key: texto("telefono") gives a function that returns
    // that field, with "-" as the fallback. The key is kept as a bare pointer, so only string
    // literals or other text that outlives the table may be passed.
    const auto texto = [guion](const char *clave) {
        return [guion, clave](const Json &p) { return _texto(json::campo(p, clave), guion); };
    };
    QList<ColumnaTabla> columnas{
        {.titulo = QStringLiteral("Nombre"),
         .tipo = ColumnaTabla::Tipo::Negrita,
         .texto = [](const Json &p) { return proveedores::_nombreProveedorPc(p); },
         .ancho = 200},
        {.titulo = QStringLiteral("Telefono"), .texto = texto("telefono"), .ancho = 130},
        {.titulo = QStringLiteral("Correo"),
         .texto =
             [guion](const Json &p) {
                 // The address comes from its own reader, which can return an empty text, so the
                 // dash is put in here rather than by texto().
                 const QString correo = proveedores::_correoProveedorPc(p);
                 return correo.isEmpty() ? guion : correo;
             },
         .ancho = 190},
        {.titulo = QStringLiteral("Contacto"), .texto = texto("contacto"), .ancho = 150},
        {.titulo = QStringLiteral("Estado"),
         .tipo = ColumnaTabla::Tipo::Pill,
         .texto =
             [](const Json &p) {
                 return proveedores::_proveedorActivoPc(p) ? QStringLiteral("Activo") : QStringLiteral("Inactivo");
             },
         .color =
             [](const Json &p) { return QColor(proveedores::_proveedorActivoPc(p) ? paleta::verde : paleta::rojo); },
         .ancho = 100},
        {.titulo = QStringLiteral("Acciones"),
         .tipo = ColumnaTabla::Tipo::Acciones,
         .acciones =
             [entrada, editar](const Json &) {
                 // Viewing is offered to every user, so no row is left without a button. The ids
                 // are compared again in the handler below and have to be the same in both places.
                 QList<AccionFila> botones{{QStringLiteral("ver"), iconos::verClave, QColor(paleta::azul),
                                            QStringLiteral("Ver productos surtidos")}};
                 if (entrada)
                     botones.append({QStringLiteral("entrada"), iconos::entradaLista, QColor(paleta::verde),
                                     QStringLiteral("Registrar entrada de este proveedor")});
                 if (editar)
                     botones.append({QStringLiteral("editar"), iconos::editar, QColor(paleta::azul),
                                     QStringLiteral("Editar proveedor")});
                 return botones;
             },
         .ancho = 140},
    };
    _tabla = new dashboard::TablaLimitada(std::move(columnas), maximoFilas);
    _tabla->setObjectName(QStringLiteral("tablaProveedores"));
    // The same limit goes to the table and to the function that picks the suppliers for the
    // search, so the two have to change together through maximoFilas.
    _tabla->mostrar(proveedores::_proveedoresVisiblesPc(_firma.proveedores, _firma.busqueda, maximoFilas));
    const QPointer<PcDashboardPage> p(&pagina());
    // The row's supplier is handed to the dialog. For "entrada" and "editar" these are the same
    // dialogs the tiles open, but there they start without a supplier. An unknown id falls through
    // and does nothing.
    connect(_tabla, &dashboard::TablaLimitada::accionActivada, this, [p](const QString &id, const Json &proveedor) {
        if (!p)
            return;
        if (id == QLatin1String("ver"))
            tareaVigilada(mostrarDetalleProveedorPc(*p, proveedor));
        else if (id == QLatin1String("entrada"))
            tareaVigilada(mostrarEntradaProveedorPcDialog(*p, proveedor));
        else if (id == QLatin1String("editar"))
            tareaVigilada(mostrarProveedorPcDialog(*p, proveedor));
    });
    QPushButton *actualizar = dashboard::botonEncabezado(QStringLiteral("Actualizar"),
                                                         QStringLiteral("actualizarProveedores"), iconos::actualizar);
    // Asks the page to reload and leaves the table as it is; new data is drawn by refrescar() if
    // it changes the signature.
    connect(actualizar, &QPushButton::clicked, this, [this] { this->pagina().recargar(); });
    auto *panel = new dashboard::Panel(_titulo, _tabla, actualizar);
    panel->setObjectName(QStringLiteral("panelProveedores"));
    return panel;
}

// Skipping the rebuild when nothing shown has changed keeps the widgets the user is working with,
// since construir() replaces the table and all the tiles.
void SeccionProveedores::refrescar() {
    if (firmaActual() != _firma)
        construir();
}

// The title is used twice, for the frame and for the table's panel. The section is returned
// without a parent, so the caller has to place or own it.
QWidget *_proveedoresView(PcDashboardPage &pagina, const QString &titulo) {
    return new SeccionProveedores(pagina, titulo);
}
