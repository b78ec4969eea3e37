/*
 * Decides what the start-up screen leads to, and lets a user of the installed pharmacy in by PIN.
 * The gate shows a loading card, reads the installation after the first frame, then swaps the card
 * for the dashboard, the user selection or the login. The selection page loads the pharmacy name
 * and users, and a click on a user runs the PIN dialog, the check and the activation before the
 * dashboard replaces the pages. Entering and changing pharmacy share the `_ocupado` flag, so one
 * excludes the other, while `_carga` numbers the reloads so that the latest one wins. A page can
 * be destroyed while its coroutine waits, which is why a QPointer is tested before its members are
 * used again.
 */
#include "pages/inicio/seleccion_usuario_page.h"

#include "core/con_limite.h"
#include "pages/inicio/seleccion_usuario_piezas.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/notificaciones/notificaciones_background_service.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/sesion/intentos_pin.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/menu_opciones.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"
#include "widgets/texto_recortado.h"
#include "widgets/tras_primer_cuadro.h"
#include "widgets/zq_formal_ui.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Side margin of the selection page. The layout and resizeEvent both use it and must agree, or the
// column would not fit between the margins.
constexpr int kMargen = 24;

// Rethrows the stored exception, the standard way to reach its message. A null pointer throws
// nothing and ends at the same last line as an exception not derived from std::exception.
QString textoDeError(const std::exception_ptr &error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

// The sources come by value so that the coroutine owns them while it is suspended; a reference
// could outlive the caller's object. An unset source falls back to the real service.
QCoro::Task<bool> leerInstalacion(FuentesInicio fuentes) {
    if (fuentes.tieneInstalacion)
        co_return co_await fuentes.tieneInstalacion();
    co_return co_await FarmaciaSesionService::tieneInstalacion();
}

// The direct-start candidate, but only when the stored token was issued to
// that very user: without it the dashboard would work with nobody's or with
// someone else's session, so the PIN has to be asked.
QCoro::Task<Json> candidatoConSuToken(FuentesInicio fuentes, std::chrono::milliseconds limiteServidor) {
    Json usuario;
    if (fuentes.usuarioParaInicioDirecto)
        usuario = co_await fuentes.usuarioParaInicioDirecto();
    else
        usuario = co_await FarmaciaSesionService::usuarioParaInicioDirecto(limiteServidor);
    // Without a candidate the token store is not asked. Callers recognise "nobody" by the result
    // not being an object, so both refusals return an empty Json.
    if (!usuario.is_object())
        co_return Json();
    bool suyo = false;
    try {
        suyo = co_await FarmaciaSesionService::tieneTokenDeUsuario(usuario);
    } catch (...) {
        // A token store that cannot answer vouches for nobody.
    }
    co_return suyo ? usuario : Json();
}

// A preferences store that cannot be read leaves nobody waiting here; the
// check itself refuses then.
qint64 esperaDe(const Json &usuario) {
    try {
        return FarmaciaSesionService::segundosDeEsperaPin(usuario);
    } catch (...) {
        // Zero reads as "no wait", since the callers act only on values above 0.
        return 0;
    }
}

// Sales of the installed pharmacy still waiting on this PC. No session
// sends them once another pharmacy is installed, so the change says so.
QCoro::Task<int> ventasPendientesDeEstaFarmacia() {
    // Stays 0 when the count fails: the failure is logged and the change of pharmacy can still go
    // on.
    int pendientes = 0;
    try {
        const Json owner = co_await FarmaciaSesionService::usuarioBaseInstalacion();
        // An id below 1 means the installation's owner names no usable pharmacy; the current one
        // of the API service is used then.
        qint64 farmacia = ApiService::_enteroDe(json::campo(owner, "farmacia_id"));
        if (farmacia < 1)
            farmacia = ApiService::farmaciaActualId();
        pendientes = VentasOfflineDb::contarPendientes(farmacia);
    } catch (...) {
        ApiService::_log(QStringLiteral("ERROR CONTANDO VENTAS PENDIENTES: ") + textoDeError(std::current_exception()));
    }
    co_return pendientes;
}

// The button shows only an icon, so the tip is also its accessible name. The object name
// identifies it and is not shown.
QToolButton *botonEncabezado(iconos::Icono icono, const QString &consejo, const QString &nombre, QWidget *parent) {
    auto *boton = new QToolButton(parent);
    boton->setObjectName(nombre);
    iconos::ponerEn(boton, icono, QColor(paleta::textoOscuro), 22);
    boton->setToolTip(consejo);
    boton->setAccessibleName(consejo);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFixedSize(44, 44);
    boton->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E2E8F0;"
                                        " border-radius: 12px; }"
                                        "QToolButton::menu-indicator { image: none; }"));
    return boton;
}

// Centres only sideways; callers add stretches above and below for the vertical part. The result
// has no parent, so the caller must put it into a layout, which then owns it together with the
// piece.
QWidget *centrado(QWidget *pieza) {
    auto *lugar = new QWidget;
    auto *fila = new QHBoxLayout(lugar);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch(1);
    fila->addWidget(pieza, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    return lugar;
}

} // namespace

// ---- loading card

_InicioLoading::_InicioLoading(const QString &texto, QWidget *parent) : QWidget(parent), _texto(texto) {
    setObjectName(QStringLiteral("inicioLoading"));
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *tarjeta = new Tarjeta(this);
    tarjeta->setFondo(Qt::white);
    tarjeta->setRelleno(22, 18);
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setSpacing(14);
    fila->addWidget(new IndicadorProgreso(22, QColor(paleta::azul), tarjeta));
    auto *etiqueta = new QLabel(tarjeta);
    etiqueta->setObjectName(QStringLiteral("inicioLoadingTexto"));
    // Plain text, so that a text with tags in it is shown as written; the format is set before the
    // text.
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setText(texto);
    etiqueta->setStyleSheet(QStringLiteral("font-weight: 700; color: #0F172A; font-size: 15px;"));
    fila->addWidget(etiqueta);
    fuera->addWidget(tarjeta);
}

// ---- gate

InicioFarmaciaInstalada::InicioFarmaciaInstalada(ConstructorPagina dashboardBuilder, ConstructorPagina loginBuilder,
                                                 bool permitirInicioDirecto, LimitesInicio limites,
                                                 FuentesInicio fuentes, QWidget *parent)
    : QWidget(parent), _dashboardBuilder(std::move(dashboardBuilder)), _loginBuilder(std::move(loginBuilder)),
      _permitirInicioDirecto(permitirInicioDirecto), _limites(limites), _fuentes(std::move(fuentes)),
      _lugar(new QStackedLayout(this)) {
    // Only the loading card is built here. Reading the installation is left until the card has
    // been painted.
    setObjectName(QStringLiteral("inicioFarmaciaInstalada"));
    _lugar->setContentsMargins(0, 0, 0, 0);

    _cargando = new QWidget(this);
    _cargando->setObjectName(QStringLiteral("inicioCargando"));
    // A plain QWidget paints no background of its own; with this on, Qt fills it with the
    // palette's Window colour set below.
    _cargando->setAutoFillBackground(true);
    QPalette fondo = _cargando->palette();
    fondo.setColor(QPalette::Window, QColor(paleta::fondoClaro));
    _cargando->setPalette(fondo);
    auto *columna = new QVBoxLayout(_cargando);
    columna->addStretch(1);
    columna->addWidget(centrado(new _InicioLoading(QStringLiteral("Preparando Boticel..."))));
    columna->addStretch(1);
    _lugar->addWidget(_cargando);

    // The loading card is the first frame; the page the decision builds comes
    // after it, with the icon font its pages draw with.
    cuadro::trasPrimerCuadro(this, [this] {
        iconos::familia();
        decidir();
    });
}

// Gives {false, false} for the login, {true, false} for the user selection and {true, true} for
// the dashboard. An exception in any step, the activation of the user included, is logged and ends
// as {false, false}, so the caller gets a decision even when a store fails.
QCoro::Task<_InicioFarmaciaEstado> InicioFarmaciaInstalada::_estadoInicialSeguro(bool permitirInicioDirecto,
                                                                                 LimitesInicio limites,
                                                                                 FuentesInicio fuentes) {
    const _InicioFarmaciaEstado noInstalada{false, false};
    try {
        auto lectura = leerInstalacion(fuentes);
        auto lecturaLimitada = conLimite(std::move(lectura), limites.instalacion);
        const std::optional<bool> instalada = co_await std::move(lecturaLimitada);
        // An empty optional means the time limit ran out; it counts as no installation and leads
        // to the login.
        if (!instalada.value_or(false))
            co_return noInstalada;

        if (permitirInicioDirecto) {
            // A late answer counts as none and is dropped.
            auto busqueda = candidatoConSuToken(fuentes, limites.usuariosServidor);
            // This limit spans the whole search, token check included. `usuariosServidor` is
            // handed on to the service's own lookup and bounds nothing when a source was supplied.
            auto busquedaLimitada = conLimite(std::move(busqueda), limites.usuarioDirecto);
            const std::optional<Json> usuario = co_await std::move(busquedaLimitada);
            if (usuario && usuario->is_object()) {
                const Json elegido = *usuario;
                // Awaited before the result is returned, so the dashboard is built only once its
                // user is active.
                co_await FarmaciaSesionService::activarUsuario(elegido);
                const _InicioFarmaciaEstado directo{true, true};
                co_return directo;
            }
        }
        const _InicioFarmaciaEstado instaladaSola{true, false};
        co_return instaladaSola;
    } catch (...) {
        ApiService::_log(QStringLiteral("ERROR PREPARANDO INICIO: ") + textoDeError(std::current_exception()));
    }
    co_return noInstalada;
}

// Runs the decision and builds just the one page it calls for; the builders of the others are not
// called.
QCoro::Task<> InicioFarmaciaInstalada::decidir() {
    QPointer<InicioFarmaciaInstalada> yo(this);
    auto decision = _estadoInicialSeguro(_permitirInicioDirecto, _limites, _fuentes);
    const _InicioFarmaciaEstado estado = co_await std::move(decision);
    // The gate may have been destroyed during the wait. Nothing of it, not even the builders, may
    // be used then.
    if (!yo)
        co_return;
    // The direct start is tested first because its state also has `instalada` set; in the other
    // order it would end in the user selection.
    if (estado.inicioDirecto)
        mostrar(_dashboardBuilder ? _dashboardBuilder() : nullptr);
    else if (estado.instalada)
        mostrar(new SeleccionUsuarioPage(_dashboardBuilder, _loginBuilder, _limites));
    else
        mostrar(_loginBuilder ? _loginBuilder() : nullptr);
}

// Can do its work once per gate, since it gives up the loading card. A null page, from a missing
// builder for example, leaves the card on the screen.
void InicioFarmaciaInstalada::mostrar(QWidget *pagina) {
    if (!pagina)
        return;
    _elegida = pagina;
    _lugar->addWidget(pagina);
    _lugar->setCurrentWidget(pagina);
    // The new page is already current when the card leaves, so the stack is not empty in between.
    _lugar->removeWidget(_cargando);
    _cargando->deleteLater();
    _cargando = nullptr;
    pagina->setFocus();
    // Emitted last, so listeners find the page in place and focused.
    Q_EMIT paginaMostrada(pagina);
}

// ---- selection screen

SeleccionUsuarioPage::SeleccionUsuarioPage(ConstructorPagina dashboardBuilder, ConstructorPagina loginBuilder,
                                           LimitesInicio limites, QWidget *parent)
    : QWidget(parent), _dashboardBuilder(std::move(dashboardBuilder)), _loginBuilder(std::move(loginBuilder)),
      _limites(limites) {
    setObjectName(QStringLiteral("seleccionUsuarioPage"));
    setAutoFillBackground(true);
    QPalette fondo = palette();
    fondo.setColor(QPalette::Window, QColor(paleta::fondoClaro));
    setPalette(fondo);

    auto *fuera = new QHBoxLayout(this);
    fuera->setContentsMargins(kMargen, 28, kMargen, 20);
    _columna = new QWidget(this);
    _columna->setObjectName(QStringLiteral("seleccionColumna"));
    // Only the alignment is set here; resizeEvent gives the column its width.
    fuera->addWidget(_columna, 0, Qt::AlignHCenter);
    auto *columna = _columna;

    auto *cuerpo = new QVBoxLayout(columna);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(0);

    // Header: logo tile, title and pharmacy, reload and options.
    auto *encabezado = new QWidget(columna);
    encabezado->setObjectName(QStringLiteral("headerSeleccion"));
    auto *fila = new QHBoxLayout(encabezado);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    auto *logo = new QLabel(encabezado);
    logo->setObjectName(QStringLiteral("logoSeleccion"));
    logo->setFixedSize(66, 66);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("QLabel { background: white; border-radius: 18px; }"));
    logo->setPixmap(ZQFormalHeader::logoEncabezado().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    fila->addWidget(logo);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *titulo = new QLabel(QStringLiteral("Boticel"), encabezado);
    titulo->setObjectName(QStringLiteral("tituloSeleccion"));
    titulo->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 900; color: #0F172A;"));
    textos->addWidget(titulo);
    // Placeholder until the first load ends, and the name that stays if none can be read.
    _nombre = new EtiquetaRecortada(QStringLiteral("Boticel"), 1, encabezado);
    _nombre->setObjectName(QStringLiteral("nombreFarmacia"));
    _nombre->setEstilo(15, QFont::Normal);
    _nombre->setColor(QColor(paleta::textoGris));
    textos->addWidget(_nombre);
    fila->addLayout(textos, 1);

    auto *actualizar = botonEncabezado(iconos::actualizar, QStringLiteral("Actualizar usuarios"),
                                       QStringLiteral("actualizarUsuarios"), encabezado);
    // Not held back by `_ocupado`: a click during a load starts a new one, and the older result is
    // dropped.
    connect(actualizar, &QToolButton::clicked, this, &SeleccionUsuarioPage::_recargar);
    fila->addWidget(actualizar);

    auto *opciones =
        botonEncabezado(iconos::opciones, QStringLiteral("Opciones"), QStringLiteral("opcionesSeleccion"), encabezado);
    auto *menu = new QMenu(opciones);
    menu->setObjectName(QStringLiteral("menuOpcionesSeleccion"));
    QAction *cambiar = menu->addAction(QStringLiteral("Cambiar farmacia"));
    cambiar->setObjectName(QStringLiteral("cambiarFarmacia"));
    cambiar->setData(QStringLiteral("cambiar"));
    connect(cambiar, &QAction::triggered, this, [this] { _cambiarCuenta(); });
    darEstiloMenu(menu);
    // Opened by hand, not as the button's own menu: Qt keeps that one on the
    // screen, not in the window, so a narrow window cut it at its edge.
    connect(opciones, &QToolButton::clicked, menu, [menu, opciones] { abrirMenuBajo(menu, opciones); });
    fila->addWidget(opciones);
    cuerpo->addWidget(encabezado);
    cuerpo->addSpacing(28);

    auto *area = new QWidget(columna);
    area->setObjectName(QStringLiteral("contenidoSeleccion"));
    _contenido = new QStackedLayout(area);
    _contenido->setContentsMargins(0, 0, 0, 0);
    cuerpo->addWidget(area, 1);

    // Must come after `_nombre` and `_contenido` exist: the load starts at once and puts its
    // spinner into `_contenido` before it first waits.
    _recargar();
}

// The margin is taken off both sides: a page 1200 wide leaves 1152 and is capped at 980, one of
// 800 gives 752, and one of 40 would give -8 and is raised to 0.
void SeleccionUsuarioPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Centred, at most 980 wide.
    _columna->setFixedWidth(std::max(0, std::min(980, event->size().width() - 2 * kMargen)));
}

// Read from the label itself, so it answers with the placeholder until a load has finished.
QString SeleccionUsuarioPage::nombreMostrado() const {
    return _nombre->texto();
}

// Name and users are read one after the other, each in its own try, so a failing name does not
// cost the user list. Nothing is reported: a late, failed or malformed answer leaves the field at
// its initial value. As the reads are sequential, their two limits add up in the worst case.
QCoro::Task<_SeleccionData> SeleccionUsuarioPage::_cargar(LimitesInicio limites) {
    _SeleccionData datos;
    datos.nombreFarmacia = QStringLiteral("Boticel");
    try {
        auto nombre = FarmaciaSesionService::nombreFarmacia();
        auto nombreLimitado = conLimite(std::move(nombre), limites.nombreFarmacia);
        const std::optional<QString> leido = co_await std::move(nombreLimitado);
        // Trimming serves only to detect a blank name; the name is shown as it was stored.
        if (leido && !leido->trimmed().isEmpty())
            datos.nombreFarmacia = *leido;
    } catch (...) {
    }
    try {
        // Two limits apply: the inner one is passed to the service for its server request, the
        // outer one bounds the whole call.
        auto usuarios = FarmaciaSesionService::usuariosParaSeleccion(limites.usuariosServidor);
        auto usuariosLimitados = conLimite(std::move(usuarios), limites.usuarios);
        const std::optional<Json> leidos = co_await std::move(usuariosLimitados);
        if (leidos && leidos->is_array())
            datos.usuarios = *leidos;
    } catch (...) {
    }
    co_return datos;
}

void SeleccionUsuarioPage::_recargar() {
    // The task is not kept: a QCoro task starts at once and runs on without its handle.
    cargarYMostrar();
}

QCoro::Task<> SeleccionUsuarioPage::cargarYMostrar() {
    // Number of this load. If a reload comes while load 1 waits, `_carga` becomes 2; load 1 then
    // finds 1 != 2 and leaves without touching the page, and load 2 shows its users.
    const quint64 esta = ++_carga;
    _cargando = true;
    auto *espera = new QWidget;
    espera->setObjectName(QStringLiteral("seleccionCargando"));
    auto *columna = new QVBoxLayout(espera);
    columna->addStretch(1);
    columna->addWidget(centrado(new IndicadorProgreso(34, QColor(paleta::azul))));
    columna->addStretch(1);
    // Takes the old grid away too, so no user can be picked from it during the load.
    mostrarContenido(espera);

    QPointer<SeleccionUsuarioPage> yo(this);
    auto carga = _cargar(_limites);
    const _SeleccionData datos = co_await std::move(carga);
    // The pointer is tested first, because `_carga` belongs to the page that may be gone.
    if (!yo || esta != _carga)
        co_return;
    _cargando = false;
    _nombre->setTexto(datos.nombreFarmacia);
    auto *grid = new _UsuariosGrid(datos.usuarios);
    connect(grid, &_UsuariosGrid::usuarioElegido, this, [this](const Json &usuario) { _entrar(usuario); });
    _grid = grid;
    mostrarContenido(grid);
    // A load overtaken by a newer one never gets here, so overlapping reloads give one signal.
    Q_EMIT cargaTerminada();
}

// Replaces whatever is shown and hands the new widget to the layout's parent, which owns it from
// then on.
void SeleccionUsuarioPage::mostrarContenido(QWidget *contenido) {
    while (_contenido->count() > 0) {
        QWidget *anterior = _contenido->widget(0);
        _contenido->removeWidget(anterior);
        // Leaving the layout neither hides nor deletes a widget; without this it could stay
        // visible under the new one until the event loop deletes it.
        anterior->hide();
        anterior->deleteLater();
    }
    _contenido->addWidget(contenido);
    _contenido->setCurrentWidget(contenido);

    auto *efecto = new QGraphicsOpacityEffect(contenido);
    contenido->setGraphicsEffect(efecto);
    // The animation is a child of the content, so content replaced in mid-fade takes it along and
    // the closing step never runs on a deleted widget.
    auto *fundido = new QPropertyAnimation(efecto, "opacity", contenido);
    fundido->setDuration(180);
    fundido->setStartValue(0.0);
    fundido->setEndValue(1.0);
    // The effect goes once the fade is over: it would only slow painting.
    connect(fundido, &QPropertyAnimation::finished, contenido, [contenido] { contenido->setGraphicsEffect(nullptr); });
    fundido->start(QAbstractAnimation::DeleteWhenStopped);
}

QString SeleccionUsuarioPage::_textoEspera(qint64 segundos) {
    return QStringLiteral("Demasiados intentos fallidos. Intenta de nuevo en %1.")
        .arg(IntentosPin::textoEspera(segundos));
}

// Asks for the PIN, checks it, activates the user and opens the dashboard. Each refusal clears
// `_ocupado` and leaves the page usable; after a success it stays set, so nothing else can start
// before the page is replaced.
QCoro::Task<> SeleccionUsuarioPage::_entrar(Json usuario) {
    if (_ocupado)
        co_return;
    // Checked before the dialog opens, so a user still in the waiting time is not asked for a PIN.
    // `_ocupado` is not set yet, hence nothing to clear.
    if (const qint64 espera = esperaDe(usuario); espera > 0) {
        dashboard::_snack(this, _textoEspera(espera), true);
        co_return;
    }
    _ocupado = true;
    QPointer<SeleccionUsuarioPage> yo(this);

    auto dialogo = _pedirAccesoUsuarioDialog(this, usuario);
    const std::optional<AccesoUsuario> acceso = co_await std::move(dialogo);
    if (!yo)
        co_return;
    // No value means the dialog ended without a PIN to check; nothing has changed yet.
    if (!acceso) {
        _ocupado = false;
        co_return;
    }

    Json aceptado;
    try {
        const QString pin = acceso->pin;
        aceptado = co_await FarmaciaSesionService::validarAccesoUsuario(usuario, pin);
    } catch (...) {
        // A check that could not be made at all refuses like a wrong PIN.
        ApiService::_log(QStringLiteral("ERROR VALIDANDO PIN: ") + textoDeError(std::current_exception()));
        aceptado = Json();
    }
    if (!yo)
        co_return;
    if (!aceptado.is_object()) {
        _ocupado = false;
        // Asked again because this failed attempt may itself have started a waiting time, which
        // the message then includes.
        if (const qint64 espera = esperaDe(usuario); espera > 0)
            dashboard::_snack(this, QStringLiteral("PIN incorrecto. ") + _textoEspera(espera), true);
        else
            _snack();
        co_return;
    }

    // Stopped before the active user changes, and only once the PIN has been accepted.
    BackgroundNotificationsService::desactivar();
    // Kept until the page is known to exist still, since the message is shown on it.
    std::exception_ptr falloActivacion;
    try {
        // Activates the record the check returned, not the one that came from the grid.
        co_await FarmaciaSesionService::activarUsuario(aceptado);
    } catch (...) {
        falloActivacion = std::current_exception();
    }
    if (!yo)
        co_return;
    if (falloActivacion) {
        _ocupado = false;
        dashboard::_snack(this, QStringLiteral("No se pudo entrar: ") + textoDeError(falloActivacion), true);
        co_return;
    }

    if (QWidget *foco = QApplication::focusWidget())
        foco->clearFocus();
    // Left to the next turn of the event loop, so this coroutine has ended before its page is
    // replaced. With the page as context, the call is dropped if the page goes first.
    QTimer::singleShot(0, this, [this] {
        if (PageHost *host = PageHost::of(this); host && _dashboardBuilder)
            host->replaceAll(_dashboardBuilder());
    });
}

// Forgets the installation after a confirmation and returns to the login. It shares `_ocupado`
// with `_entrar`, so it does nothing while a PIN is being asked or checked.
QCoro::Task<> SeleccionUsuarioPage::_cambiarCuenta() {
    if (_ocupado)
        co_return;
    _ocupado = true;
    QPointer<SeleccionUsuarioPage> yo(this);

    // Counted before the question, which receives the number.
    const int pendientes = co_await ventasPendientesDeEstaFarmacia();
    if (!yo)
        co_return;
    auto pregunta = _confirmarCambioFarmacia(this, pendientes);
    const CambioFarmacia eleccion = co_await std::move(pregunta);
    if (!yo)
        co_return;
    if (eleccion == CambioFarmacia::cancelado) {
        // Only a cancelled change frees the page again; past this point it is on its way out and
        // the flag stays set.
        _ocupado = false;
        co_return;
    }

    // Comes after the confirmation, so cancelling leaves the notifications as they were.
    BackgroundNotificationsService::desactivar();
    QString falla;
    try {
        // True keeps the pending sales; the other confirmed choice passes false.
        co_await FarmaciaSesionService::olvidarInstalacion(eleccion == CambioFarmacia::conservarVentas);
    } catch (...) {
        falla = textoDeError(std::current_exception());
        ApiService::_log(QStringLiteral("ERROR OLVIDANDO INSTALACION: ") + falla);
    }
    if (!yo)
        co_return;
    // The installation is gone either way; say so when local PINs may remain.
    if (!falla.isEmpty())
        dashboard::_snack(this, QStringLiteral("No se pudo borrar todo lo guardado en este equipo: ") + falla, true);
    // Last step on purpose: replacing the pages may remove this one, so no member is used
    // afterwards. Without a host or a login builder the page stays.
    if (PageHost *host = PageHost::of(this); host && _loginBuilder)
        host->replaceAll(_loginBuilder());
}

// The plain refusal, for a wrong PIN that brought no waiting time.
void SeleccionUsuarioPage::_snack() {
    dashboard::_snack(this, QStringLiteral("PIN incorrecto."), true);
}
