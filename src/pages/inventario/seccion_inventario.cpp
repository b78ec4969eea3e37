/*
 * Builds the inventory page as one scrollable column: header, catalogue panel, metric cards and
 * action tiles, drawn from the current page state. A change limited to the top-bar search goes
 * through filtrar(), which refills the widgets on screen; any other change goes through
 * construir(), which makes them anew and puts the scroll offset back. The builders leave the
 * table, the hint label and the clear button in QPointer members, so filtrar() has to run after
 * them. What a row or tile offers depends on the user's permissions and on whether the read-only
 * general inventory is shown.
 */
#include "pages/inventario/seccion_inventario.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/acciones_inventario.h"
#include "pages/recetas/registrar_solicitud_page.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "services/sesion/permisos_pc.h"
#include "venta/selecciones_venta.h"
#include "venta/sucursal_venta.h"
#include "widgets/config_shortcut.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/tabla_limitada.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

using Parte = PcDashboardPageState::Parte;
using dashboard::AccionFila;
using dashboard::ColumnaTabla;

namespace {

// Turns a short name into the icon's relative path: "camera" gives
// assets/icons/module_camera_3d.png.
QString asset(const char *nombre) {
    return QStringLiteral("assets/icons/module_%1_3d.png").arg(QLatin1String(nombre));
}

// Anything that is not an array counts as 0, so the badge and the cards have a number to show even
// when the state holds no list.
qsizetype tamano(const Json &lista) {
    return lista.is_array() ? static_cast<qsizetype>(lista.size()) : 0;
}

// The object name doubles as the #id selector of the style sheet, so the grey background and the
// rounding apply to this frame and do not cascade to the labels inside it. The frame is returned
// without a parent; the layout it is added to gives it one.
QFrame *cajaGris(const QString &nombre) {
    auto *caja = new QFrame;
    caja->setObjectName(nombre);
    caja->setStyleSheet(QStringLiteral("#%1 { background: #F1F5F9; border-radius: 14px; }").arg(nombre));
    return caja;
}

} // namespace

SeccionInventario::SeccionInventario(PcDashboardPage &pagina, QWidget *parent) : PcDashboardSeccion(pagina, parent) {
    setObjectName(QStringLiteral("seccion_inventario"));
    // navegacion is the part that carries the top-bar search, and refrescar() treats it apart from
    // the others.
    mostrarPartes(Parte::navegacion | Parte::conexion | Parte::carga | Parte::usuario | Parte::venta |
                  Parte::inventario | Parte::listas);
    // The layout has to be installed before construir(), which adds the page through layout().
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    construir();
}

// Counts the whole loaded list, not the rows the search leaves, so the number stays right when
// filtrar() runs alone and the header is not redrawn.
QString SeccionInventario::textoBadge() const {
    return QString::number(tamano(estado().productosInventario)) + QStringLiteral(" producto(s)");
}

// Empty while there is no hint label, that is, before the first build or once the label has been
// destroyed.
QString SeccionInventario::textoFiltro() const {
    return _filtro ? _filtro->text() : QString();
}

// Chooses between refilling and rebuilding. The test is for equality, not for the flag being
// present: when navegacion changes together with inventario, the badge and the metric cards are
// out of date too, and only construir() works them out again. Without a page there is nothing to
// refill, so that case builds as well.
void SeccionInventario::refrescar() {
    // A keystroke in the top-bar search changes only the navigation part.
    if (partesCambiadas() == PcDashboardPageState::Partes(Parte::navegacion) && _pagina) {
        filtrar();
        return;
    }
    construir();
}

// Applies the current search to the widgets already on screen. The table is given the full product
// list together with the positions that match, so the list itself is not filtered. The clear
// button shows only while the search has text.
void SeccionInventario::filtrar() {
    const PcDashboardPageState &e = estado();
    if (_tabla)
        _tabla->mostrar(e.productosInventario, e.inventarioDerivado().posiciones(e.busquedaGlobal));
    if (_filtro) {
        const bool activo = !e.busquedaGlobal.isEmpty();
        _filtro->setText(activo ? QStringLiteral("Filtro activo: \"") + e.busquedaGlobal + QStringLiteral("\"")
                                : QStringLiteral("Usa la barra superior para buscar por codigo, nombre o principio "
                                                 "activo. Un scanner USB escribe ahi automaticamente."));
        if (_limpiar)
            _limpiar->setVisible(activo);
    }
}

// Builds the new pieces first and lets go of the old page afterwards. By then the members already
// point at the new table, label and button, so the later deletion of the old page does not reset
// them.
void SeccionInventario::construir() {
    const PcDashboardPageState &e = estado();
    QList<QWidget *> piezas;
    piezas.append(dashboard::_sectionHeader(
        QStringLiteral("Inventario"), QStringLiteral("Productos conectados desde la app movil y el servidor Boticel."),
        textoBadge()));
    piezas.append(catalogo());
    piezas.append(dashboard::_metricsInline({
        {QStringLiteral("Productos"), QString::number(tamano(e.productosInventario)), iconos::medicamento,
         QColor(paleta::azul), asset("inventario")},
        {QStringLiteral("Con imagen"), QString::number(e.inventarioDerivado().conImagen()), iconos::imagen,
         QColor(paleta::verde), asset("camera")},
        {QStringLiteral("Stock bajo"), QString::number(tamano(e.inventarioDerivado().stockBajo())), iconos::advertencia,
         QColor(paleta::ambar), asset("stock_bajo")},
        {QStringLiteral("Pendientes foto"), QString::number(tamano(e.imagenesPendientes)), iconos::camara,
         QColor(paleta::rojo), asset("camera")},
    }));
    piezas.append(acciones());

    // The offset is read while the old page still exists; on the first build there is none and it
    // stays 0.
    int desplazado = 0;
    if (_pagina) {
        desplazado = _pagina->verticalScrollBar()->value();
        layout()->removeWidget(_pagina);
        _pagina->hide();
        // The old page may hold the very button or selector whose signal led here, so it is hidden
        // at once but deleted only when control is back in the event loop.
        _pagina->deleteLater();
    }
    _pagina = dashboard::_pageScroll(piezas);
    layout()->addWidget(_pagina);
    // The new table has no rows and the new hint has no text until this call.
    filtrar();
    // A page that has not been laid out yet has no scroll range, and setValue() would clamp the
    // offset to it. adjustSize() gives the content its height first. At offset 0 there is nothing
    // to put back.
    if (desplazado > 0) {
        _pagina->widget()->adjustSize();
        _pagina->verticalScrollBar()->setValue(desplazado);
    }
}

// Builds the catalogue panel with an empty table, which filtrar() fills. The permissions and the
// read-only flag are read once and captured by value in the column functions, so a change in them
// reaches the row buttons at the next construir(). The check for an unconfirmed deletion is
// different: it looks at the page state each time it is asked.
QWidget *SeccionInventario::catalogo() {
    const bool soloConsulta = pagina().ciclo().inventario().inventarioPcSoloConsulta();
    const bool agregar = permisos::puedeAgregarStockPc();
    const bool borrar = permisos::puedeBorrarProductosPc();
    // A product whose deletion is not known yet offers no second one.
    const QPointer<PcDashboardPage> vista(&pagina());
    // Unconfirmed deletions are looked up by branch and product together, so the branch the
    // catalogue is built for has to go into the key along with the product id.
    const qint64 sucursal = pagina().ciclo().inventario()._sucursalInicialPcId();
    auto sinConfirmar = [vista, sucursal](const Json &p) {
        return vista &&
               vista->estado().sinConfirmar.contiene(inventario::registroProducto(sucursal, productos::_productoId(p)));
    };
    QList<ColumnaTabla> columnas = {
        {.titulo = QStringLiteral("Imagen"),
         .tipo = ColumnaTabla::Tipo::Imagen,
         .texto = [](const Json &p) { return productos::_imagenProductoUrl(p); },
         .ancho = 76},
        {.titulo = QStringLiteral("Producto"),
         .tipo = ColumnaTabla::Tipo::Negrita,
         .texto = [](const Json &p) { return productos::_nombreProducto(p); },
         .ancho = 240},
        {.titulo = QStringLiteral("Codigo"),
         .texto =
             [](const Json &p) {
                 const QString codigo = productos::_codigoProducto(p);
                 return codigo.isEmpty() ? QStringLiteral("No visible") : codigo;
             },
         .ancho = 150},
        {.titulo = QStringLiteral("Stock"),
         .tipo = ColumnaTabla::Tipo::Pill,
         .texto = [](const Json &p) { return QString::number(productos::_stock(p)); },
         .color = [](const Json &p) { return QColor(productos::_stock(p) > 0 ? paleta::verde : paleta::rojo); },
         .ancho = 90},
        {.titulo = QStringLiteral("Precio"),
         .texto = [](const Json &p) { return lectores::_dinero(productos::_precioProducto(p)); },
         .ancho = 100},
        {.titulo = QStringLiteral("Fuente"),
         .texto = [](const Json &p) { return lectores::_texto(json::campo(p, "fuente"), QStringLiteral("Boticel")); },
         .ancho = 110},
        {.titulo = QStringLiteral("Acciones"),
         .tipo = ColumnaTabla::Tipo::Acciones,
         .texto =
             [soloConsulta](const Json &) {
                 // Two reasons for a row without buttons: the general inventory is read-only for
                 // everyone, while in a branch it depends on the user's rights and on the product.
                 return soloConsulta ? QStringLiteral("Solo consulta") : QStringLiteral("Sin acciones");
             },
         .acciones =
             [soloConsulta, agregar, borrar, sinConfirmar](const Json &p) {
                 // The ids given to the buttons here are the ones accionDeFila() compares with; an
                 // id changed in one place only would leave a button that does nothing.
                 QList<AccionFila> botones;
                 if (soloConsulta)
                     return botones;
                 if (agregar)
                     botones.append({QStringLiteral("agregar_stock"), iconos::agregarCaja, QColor(paleta::verde),
                                     QStringLiteral("Agregar stock")});
                 if (borrar && !sinConfirmar(p))
                     botones.append({QStringLiteral("eliminar"), iconos::borrar, QColor(paleta::rojo),
                                     QStringLiteral("Eliminar producto")});
                 return botones;
             },
         .ancho = 130},
    };
    _tabla = new dashboard::TablaLimitada(std::move(columnas), kFilasCatalogo);
    _tabla->setObjectName(QStringLiteral("catalogoInventario"));
    connect(_tabla, &dashboard::TablaLimitada::accionActivada, this, &SeccionInventario::accionDeFila);

    // While a load runs the button is disabled, so a second one cannot be started from here, and a
    // spinner stands beside it in place of its icon. Both follow the state at build time, so the
    // end of the load shows when the page is built again.
    const bool cargando = estado().cargandoInventario;
    auto *actualizar = botonDialogo(cargando ? QStringLiteral("Cargando...") : QStringLiteral("Actualizar"),
                                    QStringLiteral("actualizarInventario"), false, nullptr);
    actualizar->setEnabled(!cargando);
    auto *trailing = new QWidget;
    auto *fila = new QHBoxLayout(trailing);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    if (cargando) {
        auto *giro = new IndicadorProgreso(16, QColor(paleta::azul), trailing);
        giro->setFixedSize(16, 16);
        fila->addWidget(giro);
    } else {
        iconos::ponerEn(actualizar, iconos::actualizar, QColor(paleta::azul), 18);
    }
    fila->addWidget(actualizar);
    // The QPointer turns null when the page is destroyed, so a late click does nothing instead of
    // using a dangling reference. The other handlers of this section hold the page the same way.
    const QPointer<PcDashboardPage> p(&pagina());
    connect(actualizar, &QPushButton::clicked, actualizar, [p] {
        if (p)
            tareaVigilada(p->ciclo().inventario().cargarInventarioPc(false));
    });

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    columna->addWidget(selectorInline());
    columna->addWidget(_tabla);
    auto *panel = new dashboard::Panel(QStringLiteral("Catalogo de productos"), cuerpo, trailing);
    panel->setObjectName(QStringLiteral("panelCatalogoInventario"));
    return panel;
}

// Builds the branch selector and the grey notice next to it. The options are the general
// inventory, if the user may see it, followed by the branches available for sale. One list serves
// both to fill the selector and to find the chosen entry in the handler, so a choice leads back to
// the object it was drawn from.
QWidget *SeccionInventario::selectorInline() {
    const PcDashboardPageState &e = estado();
    const bool general = pagina().ciclo().inventario().inventarioPcSoloConsulta();
    Json opciones = Json::array();
    if (permisos::puedeVerInventarioGeneralPc())
        opciones.push_back(venta::_inventarioGeneralPcVirtual());
    for (const Json &s : lectores::_lista(pagina().selecciones()._sucursalesVentaPcDisponibles()))
        opciones.push_back(s);

    auto *caja = new QWidget;
    caja->setObjectName(QStringLiteral("selectorInventarioInline"));
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    auto *titulo = new QHBoxLayout;
    titulo->addWidget(etiquetaPlana(QStringLiteral("Inventario general o por sucursal"), 14, QFont::Bold,
                                    QColor(paleta::textoOscuro), caja),
                      1);
    titulo->addWidget(general ? new dashboard::StatusPill(QStringLiteral("General"), QColor(paleta::azul))
                              : new dashboard::StatusPill(QStringLiteral("Sucursal activa"), QColor(paleta::verde)));
    columna->addLayout(titulo);

    QWidget *eleccion = nullptr;
    if (opciones.empty()) {
        eleccion = dashboard::_alertaPc(
            QStringLiteral("No hay sucursales activas cargadas. Actualiza para sincronizar sucursales."),
            iconos::tienda);
    } else {
        _selector = new QComboBox;
        _selector->setObjectName(QStringLiteral("selectorInventarioSucursal"));
        _selector->setAccessibleName(QStringLiteral("Inventario para consultar"));
        _selector->setToolTip(QStringLiteral("Inventario para consultar"));
        _selector->setMinimumHeight(42);
        _selector->setIconSize(QSize(18, 18));
        const qint64 trabajo = venta::sucursalVentaPcId(e.sucursalVentaPc);
        // Stays -1 when the inventory in use is not among the options. QComboBox selects its first
        // item by itself when items are added, so setting -1 below is what keeps it from naming a
        // branch that is not in use.
        int elegido = -1;
        for (const Json &o : opciones) {
            const qint64 id = lectores::_entero(json::campo(o, "id"));
            const bool esGeneral = lectores::_bool(json::campo(o, "inventario_general"));
            const QIcon icono = esGeneral ? iconos::qicon(iconos::inventario, QColor(paleta::azul), 18)
                                          : iconos::qicon(iconos::tienda, QColor(paleta::verde), 18);
            _selector->addItem(icono, lectores::_texto(json::campo(o, "nombre"), QStringLiteral("Sucursal")),
                               QVariant::fromValue(id));
            // The general inventory is matched by id 0 and a branch by its own id. With options 0,
            // 2 and 3, general false and trabajo 3, the third item matches and elegido becomes 2.
            // The test trabajo > 0 keeps a missing working branch, whose id would be 0, from
            // selecting the general entry.
            if ((general && id == 0) || (!general && trabajo > 0 && id == trabajo))
                elegido = _selector->count() - 1;
        }
        _selector->setCurrentIndex(elegido);
        // The working branch holds still while a charge waits on it.
        _selector->setEnabled(!pagina().selecciones().enCobroVenta());
        const QPointer<PcDashboardPage> p(&pagina());
        // activated is emitted for a choice made by the user and not for setCurrentIndex(), so
        // drawing the selector does not itself switch the branch.
        connect(_selector, &QComboBox::activated, this, [p, opciones, this](int indice) {
            if (!p || !_selector)
                return;
            const qint64 id = _selector->itemData(indice).toLongLong();
            // The item stores only the id, but the call needs the whole entry. The loop stops at
            // the first match, so one choice starts one task even if two entries share an id.
            for (const Json &o : opciones) {
                if (lectores::_entero(json::campo(o, "id")) == id) {
                    tareaVigilada(p->selecciones()._seleccionarSucursalVentaPc(o));
                    return;
                }
            }
        });
        eleccion = _selector;
    }

    QFrame *aviso = cajaGris(QStringLiteral("avisoInventarioInline"));
    auto *filaAviso = new QHBoxLayout(aviso);
    filaAviso->setContentsMargins(12, 10, 12, 10);
    filaAviso->addWidget(iconos::etiqueta(iconos::inventario, QColor(paleta::pizarra), 18, aviso), 0, Qt::AlignTop);
    // The two texts follow the same flag as the status pill and the tiles: general inventory for
    // reading only, or the named branch, where stock can be loaded.
    const QString texto =
        general ? QStringLiteral("Mostrando inventario general: suma de todas las sucursales. Es solo consulta; "
                                 "selecciona una sucursal para cargar productos o stock.")
                : QStringLiteral("Mostrando productos de ") + venta::sucursalVentaPcNombre(e.sucursalVentaPc) +
                      QStringLiteral(". Los cajeros solo ven su sucursal asignada.");
    auto *etiqueta = etiquetaRecortada(texto, 0, 13, QFont::Normal, QColor(paleta::textoGris), aviso);
    etiqueta->setObjectName(QStringLiteral("textoAvisoInventario"));
    filaAviso->addWidget(etiqueta, 1);

    auto *fila = new QWidget;
    auto *adaptable = new FilaAdaptable(760, fila);
    adaptable->setEspacios(12, 10);
    adaptable->agregar(eleccion, 1);
    adaptable->agregar(aviso, 1);
    columna->addWidget(fila);
    return caja;
}

// Creates the hint label without text and the clear button beside it; filtrar() writes the one and
// shows or hides the other.
QWidget *SeccionInventario::pistaBusqueda() {
    QFrame *caja = cajaGris(QStringLiteral("pistaBusquedaInventario"));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(12);
    dashboard::ConfigShortcutData datos{
        .icono = iconos::escaner, .color = QColor(paleta::azul), .asset = asset("buscar")};
    QWidget *imagen = dashboard::ConfigShortcut::_iconBox(datos, nullptr, caja);
    imagen->setFixedSize(36, 36);
    fila->addWidget(imagen, 0, Qt::AlignVCenter);
    _filtro = new QLabel(caja);
    _filtro->setObjectName(QStringLiteral("filtroInventario"));
    // The label repeats what the user typed, and plain text keeps a search such as <b> from being
    // read as markup.
    _filtro->setTextFormat(Qt::PlainText);
    _filtro->setWordWrap(true);
    fila->addWidget(_filtro, 1);
    _limpiar = botonDialogo(QStringLiteral("Limpiar"), QStringLiteral("limpiarFiltroInventario"), false, caja);
    iconos::ponerEn(_limpiar, iconos::limpiar, QColor(paleta::azul), 16);
    const QPointer<PcDashboardPage> p(&pagina());
    // Only the page's search is cleared here; the table and the hint are not touched directly.
    connect(_limpiar, &QPushButton::clicked, this, [p] {
        if (p)
            p->limpiarBusquedaGlobal();
    });
    fila->addWidget(_limpiar, 0, Qt::AlignVCenter);
    return caja;
}

// Collects the tiles this user can use and lays them out in a grid under the search hint.
// Searching, requesting a product and synchronising are offered to everyone. New product, stock
// and internal code need their permission and also a real branch, because the general inventory is
// a sum that cannot take an entry. Settings need the permission alone.
QWidget *SeccionInventario::acciones() {
    const bool soloConsulta = pagina().ciclo().inventario().inventarioPcSoloConsulta();
    const QPointer<PcDashboardPage> p(&pagina());
    // Wraps an action that takes the page into one that takes nothing, as a tile expects. The page
    // is looked up through the QPointer at the click, so each action below can rely on a live
    // page.
    auto con = [p](auto accion) {
        return [p, accion] {
            if (p)
                accion(*p);
        };
    };
    QList<dashboard::ConfigShortcutData> tiles;
    tiles.append({iconos::escaner, QStringLiteral("Buscar / escanear"), QStringLiteral("Codigo, nombre o principio"),
                  QColor(paleta::azul), con([](PcDashboardPage &pg) { enfocarBusquedaInventario(pg); }),
                  asset("buscar")});
    if (!soloConsulta && permisos::puedeEditarProductosPc())
        tiles.append({iconos::agregar, QStringLiteral("Nuevo producto"), QStringLiteral("Alta rapida en inventario"),
                      QColor(paleta::verde),
                      con([](PcDashboardPage &pg) { tareaVigilada(mostrarProductoRapidoPcDialog(pg)); }),
                      asset("agregar")});
    if (!soloConsulta && permisos::puedeAgregarStockPc())
        tiles.append({iconos::inventario, QStringLiteral("Agregar stock"), QStringLiteral("Entrada y caducidad"),
                      QColor(paleta::verde),
                      con([](PcDashboardPage &pg) { tareaVigilada(mostrarAgregarStockPcDialog(pg)); }),
                      asset("inventario")});
    if (!soloConsulta && permisos::puedeEditarProductosPc())
        tiles.append({iconos::codigoInterno, QStringLiteral("Codigo interno"),
                      QStringLiteral("Para producto sin codigo"), QColor(0xFF7C3AED),
                      con([](PcDashboardPage &pg) { tareaVigilada(crearProductoConCodigoInternoPc(pg)); }),
                      asset("codigo")});
    if (permisos::puedeConfigurarPc())
        tiles.append({iconos::ajustes, QStringLiteral("Configurar"), QStringLiteral("Stock bajo y caducidades"),
                      QColor(paleta::pizarra),
                      con([](PcDashboardPage &pg) { abrirReglasInventarioPc(pg); }),
                      asset("configurar")});
    // The permission goes along as a function, not as a result worked out while the tile is built.
    tiles.append({iconos::notas, QStringLiteral("Solicitar producto"), QStringLiteral("Pedidos de clientes"),
                  QColor(paleta::ambar),
                  con([](PcDashboardPage &pg) { tareaVigilada(pg.ciclo().abrirPaginaPc(new RegistrarSolicitudPage,
                                                                           &permisos::puedeVerInventarioPc)); }),
                  asset("solicitar")});
    tiles.append({iconos::sincronizar, QStringLiteral("Sincronizar"), QStringLiteral("Actualizar servidor"),
                  QColor(paleta::azul), con([](PcDashboardPage &pg) { tareaVigilada(pg.ciclo().cargarTodo()); }),
                  asset("sincronizar")});

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    columna->addWidget(pistaBusqueda());
    // tiles is a local list captured by reference, so this function is valid only until acciones()
    // returns and must not be stored for later calls.
    columna->addWidget(dashboard::_responsiveGrid(
        [&tiles](int i) {
            auto *tarjeta = new dashboard::ConfigShortcut(tiles[i]);
            QString nombre = tiles[i].titulo;
            // Keeps only unaccented letters, so the title "Buscar / escanear" gives the object
            // name tileBuscarescanear. Changing a title therefore changes the name by which the
            // tile can be found or styled.
            nombre.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
            tarjeta->setObjectName(QStringLiteral("tile") + nombre);
            return tarjeta;
        },
        static_cast<int>(tiles.size()), 2.35, dashboard::kCeldaAccesoMinima, 3.6, 4, 12));
    const bool online = estado().servidorOnline;
    auto *pill = new dashboard::StatusPill(online ? QStringLiteral("Servidor online") : QStringLiteral("Modo offline"),
                                           QColor(online ? paleta::verde : paleta::ambar));
    auto *panel = new dashboard::Panel(QStringLiteral("Acciones de inventario"), cuerpo, pill);
    panel->setObjectName(QStringLiteral("panelAccionesInventario"));
    return panel;
}

// Turns the button ids set in catalogo() into dialogs. The row's product is passed on, so the
// stock dialog opens for that product, while the tile of the same name opens it without one. An
// unknown id is ignored.
void SeccionInventario::accionDeFila(const QString &id, const Json &producto) {
    if (id == QLatin1String("agregar_stock"))
        tareaVigilada(mostrarAgregarStockPcDialog(pagina(), producto));
    else if (id == QLatin1String("eliminar"))
        tareaVigilada(confirmarEliminarProductoPc(pagina(), producto));
}

// The section is returned without a parent, so the caller has to place it in a layout or own it.
QWidget *_inventarioView(PcDashboardPage &pagina) {
    return new SeccionInventario(pagina);
}
