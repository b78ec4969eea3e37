/*
 * Assembles the dashboard window and connects its parts to the lifecycle that loads data and ends
 * the session. Signals from the rail, the top bar and the closed-session notice reach page methods
 * or replaceable hooks, which the constructor points at lifecycle operations. A section change is
 * written to the shared state and announced from there. The lifecycle itself starts later, at a
 * show event, and the geometry is set by hand on every resize. Construction and destruction both
 * follow a fixed order, because the parts hold references to the state and the page.
 */
#include "pages/dashboard/pc_dashboard_page.h"

#include "core/tarea_vigilada.h"
#include "pages/administracion/version_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/contenido.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/notificaciones_admin.h"
#include "pages/dashboard/rail.h"
#include "pages/dashboard/secciones.h"
#include "pages/dashboard/state.h"
#include "pages/dashboard/topbar.h"
#include "pages/venta/venta_pc.h"
#include "services/sesion/permisos_pc.h"
#include "venta/selecciones_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

// The top bar's initializer uses the state and the column, so those two members must stay declared
// before it in the class; members are initialized in declaration order, not in the order written
// here.
PcDashboardPage::PcDashboardPage(QWidget *parent)
    : QWidget(parent), _estado(new PcDashboardPageState(this)), _columna(new QWidget(this)),
      _topbar(new PcDashboardTopbar(*_estado, _columna)), _contenido(nullptr), _rail(nullptr), _ia(nullptr) {
    setObjectName(QStringLiteral("pcDashboardPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(paleta::fondoClaro));
    setPalette(p);

    // Runs while the content area, the rail and the lifecycle are still null, so the registration
    // must not reach for them.
    registrarSeccionesPc(*this);

    _contenido = new PcDashboardContenido(*this, _columna);
    auto *columna = new QVBoxLayout(_columna);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(_topbar);
    auto *avisoSesion = new dashboard::AvisoSesionCerrada(*_estado, _columna);
    columna->addWidget(avisoSesion);
    columna->addWidget(_contenido, 1);

    _rail = new PcDashboardRail(*_estado, this);
    _ia = _iaFloatingSurface(*this, _compacto, size(), this);

    // The hooks capture the page and read its members when called, which is why some can be set
    // before the object they use is created. They must not be called until the constructor has
    // filled those members.
    _ciclo = std::make_unique<PcDashboardCiclo>(*_estado);
    _ciclo->enganches.snack = [this](const QString &texto, bool error) { _snack(texto, error); };
    _ciclo->enganches.aplicarConfigImpresionPc = [this](const Json &config) { _estado->_aplicarConfigImpresionPc(config); };
    _selecciones = _seleccionesVentaPc(*this);
    _ciclo->enganches.prepararSeleccionesVentaPc = [this] { return _selecciones->_prepararSeleccionesVentaPc(); };
    _mostrador = new MostradorVentaPc(*this);
    _impresion = new ImpresionPc(*this);
    _version = new VersionPc(*this);
    _ciclo->enganches.cargarVersionPcPublicada = [this](bool mostrarMensaje) {
        return _version->cargarVersionPcPublicada(mostrarMensaje);
    };
    // Codes of the one queue, each searched once the one before is done.
    _ciclo->enganches.buscarProductoVenta = [this](CodigoVenta codigo) {
        return _mostrador->busqueda.buscarProductoVenta(std::move(codigo));
    };
    _ciclo->enganches.sincronizarVentasOfflinePc = [this](bool silencioso) {
        return _mostrador->cobro.sincronizarVentasOfflinePc(silencioso);
    };
    alRecargar = [this] { _ciclo->cargarTodo(); };
    alCerrarSesion = [this] { _ciclo->cerrarSesion(); };
    alCambiarAMultisucursal = [this] { _ciclo->inventario().cargarMultisucursalPc(true); };
    alAbrirNotificaciones = [this] { tareaVigilada(abrirNotificacionesAdminPc(*this)); };

    connect(_rail, &PcDashboardRail::seccionElegida, this, &PcDashboardPage::cambiarSeccion);
    connect(_topbar, &PcDashboardTopbar::recargar, this, &PcDashboardPage::recargar);
    // The hook is read at each click, so replacing it after construction takes effect without
    // connecting again.
    connect(_topbar, &PcDashboardTopbar::cerrarSesion, this, [this] { llamar(alCerrarSesion); });
    connect(_topbar, &PcDashboardTopbar::abrirNotificaciones, this, [this] { llamar(alAbrirNotificaciones); });
    // Signing in again goes through the selection screen and its PIN.
    connect(avisoSesion, &dashboard::AvisoSesionCerrada::iniciarSesion, this, [this] { llamar(alCerrarSesion); });

    _contenido->actualizar();
    disponer();
}

// Deletes by hand what Qt would otherwise delete as children. Qt goes through children in order,
// and the state was created first, so it would go before the widgets that refer to it. Deleting
// the column also takes the top bar, the notice and the content area inside it.
PcDashboardPage::~PcDashboardPage() {
    // The end of the dashboard (timers, in-use mark, scanner) first, then
    // everything that reads the state, then the state.
    _ciclo.reset();
    delete _ia;
    delete _rail;
    delete _columna;
    delete _estado;
}

void PcDashboardPage::llamar(std::function<void()> gancho) {
    if (gancho)
        gancho();
}

// A refused section leaves the state untouched. Choosing the section already shown is not filtered
// out: it announces again and, for the multi-branch board, loads again.
void PcDashboardPage::cambiarSeccion(PcSection seccion) {
    if (!permisos::_puedeAbrirSeccionPc(seccion)) {
        _snack(permisos::_mensajePermisoSeccionPc(seccion), true);
        return;
    }
    // The state changes and is announced before the hook runs, so the board load starts with its
    // section already current.
    _estado->seccionActual = seccion;
    _estado->notificar(PcDashboardPageState::Parte::navegacion);
    if (seccion == PcSection::multisucursal)
        llamar(alCambiarAMultisucursal);
}

QString PcDashboardPage::_tituloActual() const {
    return tituloSeccion(_estado->seccionActual);
}

void PcDashboardPage::registrarSeccion(PcSection seccion, FabricaSeccion fabrica) {
    _fabricas[seccion] = std::move(fabrica);
}

// An unregistered section gives an empty function, which the caller must test, since calling it
// would throw.
PcDashboardPage::FabricaSeccion PcDashboardPage::fabricaSeccion(PcSection seccion) const {
    const auto it = _fabricas.find(seccion);
    return it == _fabricas.end() ? FabricaSeccion() : it->second;
}

QLineEdit *PcDashboardPage::busquedaGlobalController() const {
    return _topbar->busquedaGlobalController();
}

void PcDashboardPage::enfocarBusquedaGlobal() {
    _topbar->busquedaGlobalController()->setFocus(Qt::OtherFocusReason);
}

void PcDashboardPage::limpiarBusquedaGlobal() {
    _topbar->limpiarBusqueda();
}

void PcDashboardPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears, so the second flag keeps the start to a
    // single time. Asking for the start on a page already visible has no effect until its next
    // show event.
    if (!_iniciarAlMostrarse || _cicloIniciado)
        return;
    _cicloIniciado = true;
    _ciclo->usarPageHost(PageHost::of(this));
    _ciclo->iniciar();
}

void PcDashboardPage::recargar() {
    llamar(alRecargar);
}

void PcDashboardPage::_snack(const QString &mensaje, bool error) {
    dashboard::_snack(this, mensaje, error);
}

void PcDashboardPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    disponer();
}

// Needs the rail, top bar, column and assistant to exist, so the constructor calls it last. The
// compact mode is passed on only when the width crosses the limit: 899 is compact, 900 is not. The
// geometry is set on every call.
void PcDashboardPage::disponer() {
    const bool compacto = width() < anchoCompacto;
    if (compacto != _compacto) {
        _compacto = compacto;
        _rail->setCompacto(compacto);
        _topbar->setCompacto(compacto);
    }
    const int anchoRail = PcDashboardRail::anchoPara(_compacto);
    // The column takes what the rail leaves, never below 0: with a rail of 80, a page 60 wide
    // would otherwise give -20.
    _columna->setGeometry(anchoRail, 0, std::max(0, width() - anchoRail), height());
    _rail->setGeometry(0, 0, anchoRail, height());
    _rail->raise();
    _ia->colocar(_compacto, size());
}
