#include "pages/venta/seccion_ventas.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/paneles_dia_venta.h"
#include "pages/venta/selectores_venta.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_piezas.h"
#include "pages/venta/ventas_offline_panel.h"
#include "services/sesion/permisos_pc.h"
#include "venta/busqueda_venta.h"
#include "venta/carrito_venta.h"
#include "venta/cola_codigos.h"
#include "venta/registro_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The largest total the charge bar keeps room for without moving.
constexpr Dinero kMontoReservado = Dinero::deCentavos(999'999'999);

QLabel *texto(const QString &t, QWidget *parent = nullptr) {
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Empties a layout of the widgets a previous refresh put there.
void vaciar(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QString campoTexto(const Json &r, std::initializer_list<const char *> claves, const QString &fallback) {
    for (const char *clave : claves) {
        const QString t = lectores::_texto(json::campo(r, clave));
        if (!t.isEmpty())
            return t;
    }
    return fallback;
}

// The sale's date and time as the sales records show it.
QString fechaVenta(const Json &v) {
    const QString fecha = campoTexto(v, {"fecha", "created_at"}, QString());
    return fecha.isEmpty() ? QStringLiteral("-") : venta::fechaRegistroVenta(Json(fecha.toStdString()));
}

// Where the user is typing: the focus stays there. An empty line (where Qt
// may have put the focus by itself) is not.
bool esCampoDeTexto(const QWidget *w) {
    if (const auto *linea = qobject_cast<const QLineEdit *>(w))
        return !linea->text().isEmpty();
    if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(w);
    return combo && combo->isEditable();
}

} // namespace

SeccionVentas::SeccionVentas(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Ventas"),
                          .subtitulo = QStringLiteral("Venta de mostrador."),
                          .lista = &PcDashboardPageState::productosInventario,
                          .nombreRegistros = QStringLiteral("productos")},
                         parent) {
    setObjectName(QStringLiteral("seccion_ventas"));
    using Parte = PcDashboardPageState::Parte;
    mostrarPartes(Parte::navegacion | Parte::conexion | Parte::usuario | Parte::venta | Parte::inventario |
                  Parte::caja);
    auto *paginaSeccion = findChild<dashboard::PaginaSeccion *>();
    if (!paginaSeccion)
        return;

    // The catalogue, the cart, and the lower panels under the catalogue (or,
    // in one column, under the cart).
    auto *columnaCatalogo = new QWidget;
    columnaCatalogo->setObjectName(QStringLiteral("columnaCatalogoVenta"));
    auto *izquierda = new QVBoxLayout(columnaCatalogo);
    izquierda->setContentsMargins(0, 0, 0, 0);
    izquierda->addWidget(panelCatalogo());
    _panelesInferiores = new PanelesInferioresVenta(pagina, width() >= venta::DisposicionCajaPos::corteSeccion);
    auto *cajaPos = new QWidget;
    cajaPos->setObjectName(QStringLiteral("ventasCajaPos"));
    _disposicion = new venta::DisposicionCajaPos(columnaCatalogo, panelCarrito(), cajaPos, _panelesInferiores);
    _disposicion->setAnchoSeccion(width());
    paginaSeccion->agregar(dashboard::_espacio(18));
    paginaSeccion->agregar(cajaPos);
    paginaSeccion->agregar(dashboard::_espacio(18));
    paginaSeccion->agregar(new VentasOfflinePanel(pagina));

    auto *tablaVentas = new QWidget;
    _ventasHoy = new QVBoxLayout(tablaVentas);
    _ventasHoy->setContentsMargins(0, 0, 0, 0);
    auto *ventas = new dashboard::Panel(QStringLiteral("Ventas de hoy"), tablaVentas);
    ventas->setObjectName(QStringLiteral("panelVentasHoy"));
    paginaSeccion->agregar(dashboard::_espacio(18));
    paginaSeccion->agregar(ventas);
    ventas->setVisible(permisos::puedeVerMovimientosPc() || permisos::puedeCorteCajaPc() ||
                       permisos::puedeVerReportesPc());

    // The total, the payment and "Cobrar" stay in sight under the scrolling page.
    layout()->addWidget(construirBarraCobro());
    SnackBar::despejar(_barraCobro);
    if (IaFloatingSurface *ia = pagina.iaFlotante())
        ia->installEventFilter(this);

    // Back from another window (the ticket question, a selector, a message),
    // the scanner's next code goes to the search again, wherever Qt put the
    // focus back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *antes, QWidget *ahora) {
        if (antes && antes->window() != window() && (!ahora || ahora->window() == window()))
            devolverFocoBusqueda(true);
    });
    llenarActualizar();
    llenarAvisoLocal();
    llenarCatalogo();
    llenarCarrito();
    llenarMetodosPago();
    llenarVentasHoy();
}

QWidget *SeccionVentas::panelCatalogo() {
    auto *accion = new QWidget;
    auto *filaAccion = new QHBoxLayout(accion);
    filaAccion->setContentsMargins(0, 0, 0, 0);
    filaAccion->setSpacing(6);
    _cargandoInventario = new IndicadorProgreso(14, QColor(paleta::azul));
    _cargandoInventario->setObjectName(QStringLiteral("cargandoInventarioVenta"));
    _cargandoInventario->hide();
    filaAccion->addWidget(_cargandoInventario, 0, Qt::AlignVCenter);
    _actualizar = new QPushButton(QStringLiteral("Actualizar"));
    _actualizar->setObjectName(QStringLiteral("actualizarInventarioVenta"));
    _actualizar->setFlat(true);
    _actualizar->setAutoDefault(false);
    _actualizar->setCursor(Qt::PointingHandCursor);
    _actualizar->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"
                                              " QPushButton:disabled { color: #94A3B8; }"));
    iconos::ponerEn(_actualizar, iconos::actualizar, QColor(paleta::azul), 16);
    filaAccion->addWidget(_actualizar);
    connect(_actualizar, &QPushButton::clicked, this,
            [this] { tareaVigilada(this->pagina().ciclo().inventario().cargarInventarioPc(false)); });

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    _busqueda = new QLineEdit;
    _busqueda->setObjectName(QStringLiteral("busquedaVenta"));
    _busqueda->setPlaceholderText(QStringLiteral("Codigo, nombre o sustancia"));
    _busqueda->addAction(iconos::qicon(iconos::buscar, QColor(paleta::textoGris)), QLineEdit::LeadingPosition);
    _busqueda->setText(estado().busquedaVenta);
    columna->addWidget(_busqueda);
    _columnaCatalogo = columna;
    _catalogo = new QWidget;
    _catalogo->setObjectName(QStringLiteral("catalogoVentaRapida"));
    new CuadriculaAdaptable({.aspecto = 0.9, .minimoCelda = 180, .aspectoUnaColumna = 1.6, .maximoColumnas = 4,
                             .espacio = 12},
                            _catalogo);
    columna->addWidget(_catalogo);
    _catalogoVacio = new dashboard::EmptyState(iconos::inventario, QStringLiteral("Sin productos para vender"),
                                               QStringLiteral("Actualiza inventario o cambia el filtro de busqueda."));
    _catalogoVacio->setObjectName(QStringLiteral("catalogoVentaVacio"));
    columna->addWidget(_catalogoVacio);

    connect(_busqueda, &QLineEdit::textEdited, this, [this](const QString &t) {
        estado().busquedaVenta = t;
        estado().notificar(PcDashboardPageState::Parte::venta);
    });
    connect(_busqueda, &QLineEdit::returnPressed, this,
            [this] { this->pagina().ciclo().colaCodigos().encolar(_busqueda->text(), OrigenCodigo::teclado); });

    auto *panel = new dashboard::Panel(QStringLiteral("Productos"), cuerpo, accion);
    panel->setObjectName(QStringLiteral("panelProductosVenta"));
    return panel;
}

QWidget *SeccionVentas::panelCarrito() {
    _vaciar = new QPushButton(QStringLiteral("Vaciar carrito"));
    _vaciar->setObjectName(QStringLiteral("vaciarCarritoVenta"));
    _vaciar->setFlat(true);
    _vaciar->setAutoDefault(false);
    _vaciar->setCursor(Qt::PointingHandCursor);
    _vaciar->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; font-weight: 600; }"
                                          " QPushButton:disabled { color: #94A3B8; }"));
    iconos::ponerEn(_vaciar, iconos::borrar, QColor(paleta::rojo), 16);

    // Who the sale is for and where it sells, at the top of the cart.
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(venta::_clienteSucursalVentaPcPanel(pagina()));
    _columnaCarrito = columna;
    _lineas = new QWidget;
    _lineas->setObjectName(QStringLiteral("lineasCarritoVenta"));
    new QVBoxLayout(_lineas);
    _lineas->layout()->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(_lineas);
    _carritoVacio = new dashboard::EmptyState(iconos::carrito, QStringLiteral("Carrito vacio"),
                                              QStringLiteral("Agrega productos desde el catalogo o escanea un codigo."));
    _carritoVacio->setObjectName(QStringLiteral("carritoVentaVacio"));
    columna->addWidget(_carritoVacio);

    _subtotal = new venta::ResumenCobroLinea(QStringLiteral("Subtotal"));
    _subtotal->setObjectName(QStringLiteral("subtotalCarritoVenta"));
    columna->addWidget(_subtotal);
    // Neither tax nor discount is computed at the counter: both always read $0.00.
    auto *impuesto = venta::_ventaResumenCobroLineaPc(QStringLiteral("IVA/Impuesto"), Dinero());
    impuesto->setObjectName(QStringLiteral("impuestoCarritoVenta"));
    columna->addWidget(impuesto);
    auto *descuento = venta::_ventaResumenCobroLineaPc(QStringLiteral("Descuento"), Dinero(), true);
    descuento->setObjectName(QStringLiteral("descuentoCarritoVenta"));
    columna->addWidget(descuento);
    _cancelar = venta::botonContorno(iconos::cancelar, QStringLiteral("Cancelar venta"),
                                     QStringLiteral("cancelarVenta"), paleta::rojo, 0xFFFECACA);
    columna->addWidget(_cancelar);
    connect(_vaciar, &QPushButton::clicked, this, [this] { this->pagina().mostrador().carrito.vaciarCarritoPc(); });
    connect(_cancelar, &QPushButton::clicked, this, [this] { this->pagina().mostrador().carrito.cancelarVentaPc(); });

    auto *panel = new dashboard::Panel(QStringLiteral("Carrito de venta"), cuerpo, _vaciar);
    panel->setObjectName(QStringLiteral("panelCarritoVenta"));
    return panel;
}

QWidget *SeccionVentas::construirBarraCobro() {
    _barraCobro = new QFrame;
    _barraCobro->setObjectName(QStringLiteral("barraCobroVenta"));
    _barraCobro->setStyleSheet(
        QStringLiteral("#barraCobroVenta { background: white; border-top: 1px solid #E2E8F0; }"));
    // One row; where the room left of the assistant's launcher is too
    // narrow for all of it, "Cobrar" takes a row of its own below.
    auto *filas = new QVBoxLayout(_barraCobro);
    filas->setContentsMargins(20, 10, 20, 10);
    filas->setSpacing(8);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(10);
    filas->addLayout(fila);
    _filaCobro = fila;
    _filaBoton = new QHBoxLayout;
    filas->addLayout(_filaBoton);

    auto *totales = new QVBoxLayout;
    totales->setSpacing(0);
    totales->addWidget(etiquetaPlana(QStringLiteral("Total"), 13, QFont::Bold, QColor(paleta::textoGris)));
    _total = etiquetaPlana(QStringLiteral("$0.00"), 24, QFont::Black, QColor(paleta::azul));
    _total->setObjectName(QStringLiteral("totalCarritoVenta"));
    totales->addWidget(_total);
    fila->addLayout(totales);
    // Codes scanned while a charge waits join the next cart: the bar says
    // they are kept until they do.
    _enEspera = new dashboard::StatusPill(QString(), QColor(paleta::ambar));
    _enEspera->setObjectName(QStringLiteral("codigosEnEsperaVenta"));
    _enEspera->hide();
    fila->addWidget(_enEspera, 0, Qt::AlignVCenter);
    ColaCodigos &cola = pagina().ciclo().colaCodigos();
    connect(&cola, &ColaCodigos::enEsperaCambio, this, &SeccionVentas::mostrarEnEspera);
    mostrarEnEspera(cola.enEspera());
    fila->addStretch(1);

    for (const auto &[etiqueta, icono] : {std::pair{QStringLiteral("Efectivo"), iconos::efectivo},
                                          std::pair{QStringLiteral("Tarjeta"), iconos::tarjetaPago},
                                          std::pair{QStringLiteral("Mixto"), iconos::pagoMixto}}) {
        venta::MetodoPagoTile *chip = venta::_metodoPagoTilePc(etiqueta, icono);
        connect(chip, &QPushButton::clicked, this, [this, chip] {
            estado().metodoPagoVentaPc = chip->etiqueta();
            llenarMetodosPago();
            estado().notificar(PcDashboardPageState::Parte::venta);
        });
        chip->setFocusPolicy(Qt::TabFocus);
        _metodosPago.append(chip);
        fila->addWidget(chip);
    }

    // The program's main button: blue, white text, its icon before it.
    _cobrar = new QPushButton;
    _cobrar->setObjectName(QStringLiteral("cobrarVenta"));
    _cobrar->setCursor(Qt::PointingHandCursor);
    _cobrar->setAutoDefault(false);
    // A click leaves the focus in the search, where the scanner types.
    _cobrar->setFocusPolicy(Qt::TabFocus);
    _cobrar->setMinimumHeight(46);
    iconos::ponerEn(_cobrar, iconos::ventas, Qt::white, 20);
    _cobrar->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; "
                                          "border-radius: 14px; padding: 0px 18px; font-size: 15px; "
                                          "font-weight: 800; } QPushButton:hover { background: #1D4ED8; }"
                                          " QPushButton:disabled { background: #93C5FD; }"));
    connect(_cobrar, &QPushButton::clicked, this, [this] { tareaVigilada(cobrar()); });
    fila->addWidget(_cobrar);
    acomodarBarra();
    return _barraCobro;
}

void SeccionVentas::acomodarBarra() {
    if (!_cobrar || !_filaCobro)
        return;
    // "Cobrar" and the chips keep their places whatever the total, so a
    // click lands where the cashier saw them a moment earlier: the button
    // keeps the width of a large amount (the amount on it is never cut), and
    // the bar takes one row or two by the window's width alone.
    const QString reserva = kMontoReservado.texto();
    _cobrar->ensurePolished();
    // Measured, not set: a text set only to measure it would lay the bar out again.
    const int relleno = 2 * 18 + _cobrar->iconSize().width() + 8;
    int ancho = std::max(176, _cobrar->sizeHint().width());
    for (bool offline : {false, true})
        ancho = std::max(ancho, _cobrar->fontMetrics().horizontalAdvance(
                                    venta::etiquetaCobroPc(offline, kMontoReservado)) + relleno);
    if (_cobrar->minimumWidth() != ancho)
        _cobrar->setMinimumWidth(ancho);
    // Rows are chosen once the bar has its real width: a bar not yet shown
    // has a width of nothing, and moving "Cobrar" on it would lay the
    // section out again at its first showing.
    if (!_barraCobro->isVisible())
        return;
    const QMargins m = _barraCobro->layout()->contentsMargins();
    const int disponible = _barraCobro->width() - m.left() - m.right();
    // What the row holds, read off the widgets: a layout's own hint waits
    // for its next pass.
    const int espacio = _filaCobro->spacing();
    int necesario = std::max(_total->sizeHint().width(), _total->fontMetrics().horizontalAdvance(reserva)) +
                    espacio + ancho;
    if (_enEspera->isVisibleTo(_barraCobro))
        necesario += _enEspera->sizeHint().width() + espacio;
    for (const venta::MetodoPagoTile *chip : std::as_const(_metodosPago))
        necesario += chip->sizeHint().width() + espacio;
    const bool dosFilas = necesario > disponible;
    if (dosFilas == (_filaBoton->indexOf(_cobrar) >= 0))
        return;
    (dosFilas ? _filaCobro : _filaBoton)->removeWidget(_cobrar);
    (dosFilas ? _filaBoton : _filaCobro)->addWidget(_cobrar);
}

void SeccionVentas::mostrarEnEspera(qsizetype codigos) {
    if (codigos <= 0) {
        _enEspera->hide();
        acomodarBarra();
        return;
    }
    _enEspera->etiqueta()->setTexto(QString::number(codigos) + (codigos == 1 ? QStringLiteral(" codigo en espera")
                                                                             : QStringLiteral(" codigos en espera")));
    _enEspera->show();
    acomodarBarra();
}

QCoro::Task<> SeccionVentas::cobrar() {
    // The page stays where it was: a charge changes the cart, not the scroll.
    const QPointer<SeccionVentas> yo(this);
    auto *pagina = findChild<dashboard::PaginaSeccion *>();
    const QPointer<QScrollBar> barra = pagina ? pagina->verticalScrollBar() : nullptr;
    const int posicion = barra ? barra->value() : 0;
    auto cobro = this->pagina().mostrador().cobro.cobrarVentaPc();
    co_await cobro;
    if (!yo)
        co_return;
    if (barra)
        barra->setValue(posicion);
    devolverFocoBusqueda();
}

bool SeccionVentas::eventFilter(QObject *objeto, QEvent *evento) {
    switch (evento->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        apartarDelAsistente();
        break;
    default:
        break;
    }
    return SeccionProvisional::eventFilter(objeto, evento);
}

void SeccionVentas::apartarDelAsistente() {
    if (!_barraCobro)
        return;
    // The bar's right end keeps clear of the assistant's launcher.
    int derecha = 20;
    const IaFloatingSurface *ia = pagina().iaFlotante();
    if (ia && ia->isVisible() && ia->parentWidget()) {
        const QRect lanzador(_barraCobro->mapFrom(ia->parentWidget(), ia->geometry().topLeft()), ia->size());
        if (lanzador.intersects(_barraCobro->rect()))
            derecha = std::max(derecha, _barraCobro->width() - lanzador.left() + 12);
    }
    QMargins m = _barraCobro->layout()->contentsMargins();
    if (m.right() != derecha) {
        m.setRight(derecha);
        _barraCobro->layout()->setContentsMargins(m);
    }
    acomodarBarra();
}

void SeccionVentas::resizeEvent(QResizeEvent *event) {
    SeccionProvisional::resizeEvent(event);
    apartarDelAsistente();
    if (_disposicion)
        _disposicion->setAnchoSeccion(width());
    if (_panelesInferiores)
        _panelesInferiores->setAncho(width() >= venta::DisposicionCajaPos::corteSeccion);
}

void SeccionVentas::showEvent(QShowEvent *event) {
    SeccionProvisional::showEvent(event);
    apartarDelAsistente();
    // Opening the section is asking for the counter: the search takes the
    // focus from wherever it was, also from what the opening itself focused.
    devolverFocoBusqueda(true);
    QTimer::singleShot(0, this, [this] { devolverFocoBusqueda(true); });
}

void SeccionVentas::devolverFocoBusqueda(bool forzar) {
    if (!_busqueda || !isVisible() || QApplication::activeModalWidget())
        return;
    const QWidget *actual = window()->focusWidget();
    if (actual == _busqueda)
        return;
    if (!forzar && actual && actual->isVisible() && esCampoDeTexto(actual))
        return;
    _busqueda->setFocus(Qt::OtherFocusReason);
}

void SeccionVentas::refrescar() {
    using Parte = PcDashboardPageState::Parte;
    const PcDashboardPageState::Partes partes = partesCambiadas();
    if (partes & (Parte::navegacion | Parte::inventario))
        SeccionProvisional::refrescar();
    if (!_busqueda || !_cobrar)
        return;
    // Only a change from elsewhere (an add, a scan) touches the field.
    if (_busqueda->text() != estado().busquedaVenta)
        _busqueda->setText(estado().busquedaVenta);
    llenarActualizar();
    if (partes & Parte::inventario)
        llenarAvisoLocal();
    // Each part is refilled only when what it shows differs, so the cart and
    // the catalogue hold still under a scanner typing into the field.
    if (partes & (Parte::navegacion | Parte::inventario | Parte::venta | Parte::usuario))
        llenarCatalogo();
    if (partes & (Parte::venta | Parte::usuario | Parte::conexion))
        llenarCarrito();
    if (partes & Parte::venta)
        llenarMetodosPago();
    if (partes & (Parte::navegacion | Parte::caja))
        llenarVentasHoy();
    // A charge, an add or a quantity button leaves the next code to the search.
    if (partes & Parte::venta)
        devolverFocoBusqueda();
}

void SeccionVentas::llenarActualizar() {
    const bool cargando = estado().cargandoInventario;
    if (_actualizar->isEnabled() == !cargando)
        return;
    _actualizar->setEnabled(!cargando);
    _actualizar->setText(cargando ? QStringLiteral("Cargando...") : QStringLiteral("Actualizar"));
    if (cargando)
        _actualizar->setIcon(QIcon());
    else
        iconos::ponerEn(_actualizar, iconos::actualizar, QColor(paleta::azul), 16);
    _cargandoInventario->setVisible(cargando);
}

void SeccionVentas::llenarAvisoLocal() {
    const QString &aviso = estado().avisoInventarioLocal;
    if (_avisoLocal && _avisoLocal->texto() == aviso)
        return;
    delete _avisoLocal;
    _avisoLocal = nullptr;
    if (aviso.isEmpty())
        return;
    _avisoLocal = venta::_ventaNotice(QColor(paleta::ambar), iconos::sinRed, aviso);
    _avisoLocal->setObjectName(QStringLiteral("avisoInventarioLocal"));
    _columnaCatalogo->insertWidget(1, _avisoLocal);
}

void SeccionVentas::llenarCatalogo() {
    // A scanned code is asked for at each step of its search (shown in the
    // field, searching, found): the same searches of the same inventory are
    // not gone through again.
    const venta::CatalogoRapidoPc &catalogo = estado().catalogoRapido();
    const QString &global = estado().busquedaGlobal;
    const QString &texto = estado().busquedaVenta;
    const bool misma = _catalogoLleno && !(partesCambiadas() & PcDashboardPageState::Parte::inventario) &&
                       &catalogo == _catalogoDe && global == _globalMostrada && texto == _textoMostrado;
    const Json lista = misma ? _catalogoMostrado : catalogo.productos(global, texto);
    _catalogoDe = &catalogo;
    _globalMostrada = global;
    _textoMostrado = texto;
    // A charge holds the cart as it was sent: the cards add nothing meanwhile.
    const bool puedeVender = permisos::puedeVenderPc() && pagina().mostrador().carrito.editable();
    if (_catalogoLleno && lista == _catalogoMostrado && puedeVender == _catalogoVendible)
        return;
    _catalogoLleno = true;
    _catalogoMostrado = lista;
    _catalogoVendible = puedeVender;
    _catalogoVacio->setVisible(lista.empty());
    // The cards stay: each shows its new product in place, and those left
    // over wait out of the grid for a wider search.
    QLayout *cuadricula = _catalogo->layout();
    const qsizetype cuantos = static_cast<qsizetype>(lista.size());
    // A card shown in a window on screen lays the whole window out again at
    // once; with the grid hidden, the cards come back in one layout.
    QPointer<QWidget> foco;
    if (cuantos > _tarjetasEnCuadricula && _catalogo->isVisible()) {
        if (QWidget *enfocado = QApplication::focusWidget(); enfocado && _catalogo->isAncestorOf(enfocado))
            foco = enfocado;
        _catalogo->hide();
    }
    for (qsizetype i = 0; i < cuantos; ++i) {
        const Json &p = lista[static_cast<std::size_t>(i)];
        if (i == _tarjetas.size()) {
            venta::ProductoRapidoCard *tarjeta = venta::_ventaProductoRapidoCardPc(p, puedeVender);
            connect(tarjeta->agregar(), &QPushButton::clicked, this,
                    [this, tarjeta] { pagina().mostrador().carrito.agregarProductoCarritoPc(tarjeta->producto()); });
            _tarjetas.append(tarjeta);
        } else if (_tarjetas[i]->producto() != p || _tarjetas[i]->vendible() != puedeVender) {
            _tarjetas[i]->mostrar(p, puedeVender);
        }
        if (i >= _tarjetasEnCuadricula) {
            cuadricula->addWidget(_tarjetas[i]);
            _tarjetas[i]->show();
        }
    }
    for (qsizetype i = cuantos; i < _tarjetasEnCuadricula; ++i) {
        cuadricula->removeWidget(_tarjetas[i]);
        _tarjetas[i]->hide();
    }
    _tarjetasEnCuadricula = cuantos;
    _catalogo->setVisible(!lista.empty());
    if (foco && foco->isVisible())
        foco->setFocus(Qt::OtherFocusReason);
}

void SeccionVentas::llenarCarrito() {
    venta::CarritoPc &carrito = pagina().mostrador().carrito;
    const Json &lineas = carrito.lineas();
    const Dinero total = carrito.totalCarritoPc();
    _cobrar->setText(venta::etiquetaCobroPc(estado().modoOffline, total));
    _cobrar->setEnabled(!carrito.vacio() && !estado().cobrandoVenta);
    if (_carritoLleno && lineas == _carritoMostrado) {
        llenarEdicionCarrito();
        acomodarBarra();
        return;
    }
    _carritoLleno = true;
    // The pill's colour says whether the cart holds anything.
    const QString piezas = QString::number(carrito.piezasCarritoPc()) + QStringLiteral(" pieza(s)");
    const QColor color(carrito.vacio() ? paleta::pizarra : paleta::verde);
    if (_piezas && _piezas->color() == color) {
        _piezas->etiqueta()->setTexto(piezas);
    } else {
        delete _piezas;
        _piezas = new dashboard::StatusPill(piezas, color);
        _piezas->setObjectName(QStringLiteral("piezasCarritoVenta"));
        _columnaCarrito->insertWidget(1, _piezas, 0, Qt::AlignLeft);
    }
    _lineas->setVisible(!lineas.empty());
    _carritoVacio->setVisible(lineas.empty());
    // Only the lines that changed are built again (a scan adds one line, a
    // quantity button changes one); each row keeps its place.
    auto *columna = static_cast<QVBoxLayout *>(_lineas->layout());
    const qsizetype cuantas = static_cast<qsizetype>(lineas.size());
    const qsizetype antes = columna->count();
    for (qsizetype i = 0; i < cuantas; ++i) {
        const Json &linea = lineas[static_cast<size_t>(i)];
        if (i < antes && _carritoMostrado.is_array() && i < static_cast<qsizetype>(_carritoMostrado.size()) &&
            _carritoMostrado[static_cast<size_t>(i)] == linea)
            continue;
        auto *fila = new venta::CarritoFila(linea);
        connect(fila->quitar(), &QPushButton::clicked, this,
                [this, i] { pagina().mostrador().carrito.cambiarCantidadCarritoPc(i, -1); });
        connect(fila->agregar(), &QPushButton::clicked, this,
                [this, i] { pagina().mostrador().carrito.cambiarCantidadCarritoPc(i, +1); });
        if (i < antes) {
            QWidget *vieja = columna->itemAt(static_cast<int>(i))->widget();
            delete columna->replaceWidget(vieja, fila);
            vieja->hide();
            vieja->deleteLater();
        } else {
            columna->addWidget(fila);
        }
    }
    while (columna->count() > cuantas) {
        QLayoutItem *item = columna->takeAt(columna->count() - 1);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _carritoMostrado = lineas;
    _subtotal->setMonto(total);
    _total->setText(total.texto());
    llenarEdicionCarrito();
    acomodarBarra();
}

void SeccionVentas::llenarEdicionCarrito() {
    const venta::CarritoPc &carrito = pagina().mostrador().carrito;
    const bool editable = carrito.editable();
    _vaciar->setEnabled(editable && !carrito.vacio());
    _cancelar->setEnabled(editable && !carrito.vacio());
    for (venta::CarritoFila *fila : _lineas->findChildren<venta::CarritoFila *>(Qt::FindDirectChildrenOnly)) {
        fila->quitar()->setEnabled(editable);
        fila->agregar()->setEnabled(editable);
    }
}

void SeccionVentas::llenarMetodosPago() {
    for (venta::MetodoPagoTile *chip : _metodosPago) {
        const bool elegido = chip->etiqueta() == estado().metodoPagoVentaPc;
        if (chip->seleccionado() != elegido)
            chip->setSeleccionado(elegido);
    }
}

QPushButton *SeccionVentas::botonReimprimir(const Json &venta) {
    auto *boton = new QPushButton;
    boton->setObjectName(QStringLiteral("reimprimirTicket"));
    boton->setToolTip(QStringLiteral("Reimprimir ticket"));
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFlat(true);
    iconos::ponerEn(boton, iconos::imprimir, QColor(paleta::azul), 18);
    boton->setEnabled(!estado().imprimiendo);
    connect(boton, &QPushButton::clicked, this,
            [this, venta] { tareaVigilada(pagina().impresion().reimprimirVentaPc(venta)); });
    return boton;
}

void SeccionVentas::llenarVentasHoy() {
    vaciar(_ventasHoy);
    const Json ventas = lectores::_filtrar(estado().ventasHoyLista(), estado().busquedaGlobal);
    QList<QList<QWidget *>> filas;
    for (const Json &v : ventas) {
        if (filas.size() == 90)
            break;
        filas.append({texto(QStringLiteral("#") + campoTexto(v, {"id", "folio"}, QStringLiteral("-"))),
                      texto(fechaVenta(v)),
                      texto(campoTexto(v, {"cliente_nombre", "cliente"}, QStringLiteral("Publico general"))),
                      texto(campoTexto(v, {"metodo_pago"}, QStringLiteral("No registrado"))),
                      texto(venta::montoVenta(v).texto()),
                      texto(campoTexto(v, {"usuario_nombre", "usuario"}, QStringLiteral("Caja"))),
                      botonReimprimir(v)});
    }
    // Without rows, the table's empty state.
    _ventasHoy->addWidget(dashboard::_dataTable({QStringLiteral("Folio"), QStringLiteral("Fecha"),
                                                 QStringLiteral("Cliente"), QStringLiteral("Metodo"),
                                                 QStringLiteral("Total"), QStringLiteral("Usuario"),
                                                 QStringLiteral("Ticket")},
                                                filas));
}

QWidget *_ventasView(PcDashboardPage &pagina) {
    return new SeccionVentas(pagina);
}
