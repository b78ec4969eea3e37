/*
 * Shows the sign-in page and turns a successful sign-in into the dashboard. There are two ways in,
 * account with password and Google, and both end in entrarConRespuesta, which stores the
 * installation from the server's answer and then lets the page host replace this page. The flows
 * are coroutines: after each wait for the network or for storage they check through a QPointer
 * that the page still exists before touching it. _cargando marks a sign-in in progress and drives
 * buttons and spinner, and each failure path has to switch it off again.
 */
#include "pages/inicio/pc_login_page.h"

#include "core/tarea_vigilada.h"
#include "services/api/api_sesion.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/tarjeta.h"
#include "widgets/tras_primer_cuadro.h"
#include "widgets/zq_formal_ui.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Used for the background's margins and again in aplicarAncho, which subtracts it twice from the
// page width; the two must agree for the card to fit.
constexpr int kMargenFondo = 24;

// The light background behind the card.
class FondoLogin final : public QWidget {
public:
    explicit FondoLogin(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("fondoLogin")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter pintor(this);
        // Runs from corner to corner of the current size, so the colours span the whole background
        // after a resize.
        QLinearGradient degradado(0, 0, width(), height());
        degradado.setColorAt(0.0, QColor(paleta::azulPalido));
        degradado.setColorAt(1.0, QColor(paleta::fondoGris));
        pintor.fillRect(rect(), degradado);
    }
};

// The dark blue brand panel; its corners follow the card's.
class PanelMarca final : public QWidget {
public:
    explicit PanelMarca(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("panelMarca")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        QLinearGradient degradado(0, 0, width(), height());
        degradado.setColorAt(0.0, QColor(0xFF0B2A7A));
        degradado.setColorAt(0.55, QColor(paleta::azulOscuro));
        degradado.setColorAt(1.0, QColor(paleta::azul));
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 24, 24);
        pintor.fillPath(forma, degradado);
    }
};

// The format is set before the content, so that the text is never taken for rich text. `ajustar`
// is false for short words that must stay on one line.
QLabel *texto(const QString &contenido, const QString &estilo, QWidget *parent, bool ajustar = true) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(contenido);
    label->setWordWrap(ajustar);
    label->setStyleSheet(estilo);
    return label;
}

// A label chip of the brand panel: an icon and a word.
QWidget *chip(iconos::Icono icono, const QString &palabra, QWidget *parent) {
    auto *caja = new QFrame(parent);
    caja->setObjectName(QStringLiteral("chipMarca"));
    caja->setStyleSheet(QStringLiteral("#chipMarca { background: rgba(255,255,255,0.14);"
                                       " border: 1px solid rgba(255,255,255,0.22); border-radius: 14px; }"));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(12, 6, 12, 6);
    fila->setSpacing(8);
    fila->addWidget(iconos::etiqueta(icono, Qt::white, 18, caja));
    fila->addWidget(texto(palabra, QStringLiteral("QLabel { color: white; font-weight: 600; }"), caja, false));
    return caja;
}

// The "G" mark of the Google button: a letter, which every font has.
QIcon marcaGoogle() {
    QPixmap lienzo(36, 36);
    // 36 pixels at a ratio of 2 make a logical canvas of 18 x 18, sharp on dense screens. The font
    // size and the drawing rectangle below are in those logical units.
    lienzo.setDevicePixelRatio(2.0);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    QFont f;
    f.setPixelSize(16);
    f.setBold(true);
    pintor.setFont(f);
    pintor.setPen(QColor(paleta::azul));
    pintor.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, QStringLiteral("G"));
    // The painter has to let go of the pixmap before the icon takes it.
    pintor.end();
    return QIcon(lienzo);
}

QLineEdit *campoTexto(const QString &nombre, const QString &etiqueta, const QIcon &icono, QWidget *parent) {
    auto *campo = new QLineEdit(parent);
    campo->setObjectName(nombre);
    // The placeholder vanishes once something is typed, so the same words are also given as the
    // accessible name.
    campo->setAccessibleName(etiqueta);
    campo->setPlaceholderText(etiqueta);
    campo->setMinimumHeight(46);
    campo->addAction(icono, QLineEdit::LeadingPosition);
    return campo;
}

} // namespace

PcLoginPage::PcLoginPage(std::function<QWidget *()> dashboardBuilder, QWidget *parent)
    : QWidget(parent), _dashboardBuilder(std::move(dashboardBuilder)) {
    setObjectName(QStringLiteral("pcLoginPage"));

    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *desplazable = new QScrollArea(this);
    desplazable->setObjectName(QStringLiteral("loginScroll"));
    // Lets the background grow with the page. When the card is higher than the window, the area
    // scrolls vertically.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fuera->addWidget(desplazable);

    auto *fondo = new FondoLogin;
    auto *centro = new QVBoxLayout(fondo);
    centro->setContentsMargins(kMargenFondo, kMargenFondo, kMargenFondo, kMargenFondo);
    // Equal stretches above and below keep the card in the middle while there is height to spare.
    centro->addStretch(1);
    _tarjeta = new Tarjeta(fondo);
    _tarjeta->setObjectName(QStringLiteral("tarjetaLogin"));
    _tarjeta->setFondo(Qt::white);
    _tarjeta->setRadio(28);
    _tarjeta->setRelleno(10, 10);
    centro->addWidget(_tarjeta, 0, Qt::AlignHCenter);
    centro->addStretch(1);
    desplazable->setWidget(fondo);

    // The direction here is provisional: aplicarAncho turns this layout between stacked and side
    // by side, with the same two panels.
    _caja = new QBoxLayout(QBoxLayout::TopToBottom, _tarjeta);
    _caja->setSpacing(10);

    // Brand panel.
    _marca = new PanelMarca(_tarjeta);
    auto *marca = new QVBoxLayout(_marca);
    marca->setContentsMargins(32, 30, 32, 30);
    marca->setSpacing(14);
    auto *filaLogo = new QHBoxLayout;
    filaLogo->setSpacing(14);
    auto *logo = new QLabel(_marca);
    logo->setObjectName(QStringLiteral("logoLogin"));
    logo->setPixmap(ZQFormalHeader::logoEncabezado().scaled(54, 54, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    filaLogo->addWidget(logo);
    auto *nombres = new QVBoxLayout;
    nombres->setSpacing(0);
    nombres->addWidget(texto(QStringLiteral("Boticel"),
                             QStringLiteral("color: white; font-size: 26px; font-weight: 900;"), _marca, false));
    nombres->addWidget(texto(QStringLiteral("Version PC"),
                             QStringLiteral("color: rgba(255,255,255,0.78); font-size: 14px;"), _marca, false));
    filaLogo->addLayout(nombres);
    filaLogo->addStretch(1);
    marca->addLayout(filaLogo);
    marca->addSpacing(10);
    marca->addWidget(texto(QStringLiteral("Administra tu farmacia desde escritorio."),
                           QStringLiteral("color: white; font-size: 30px; font-weight: 800;"), _marca));
    marca->addWidget(texto(QStringLiteral("Tu PC usa la misma cuenta, el mismo inventario, las mismas ventas, los "
                                          "mismos usuarios y el mismo soporte que la app movil de Boticel."),
                           QStringLiteral("color: rgba(255,255,255,0.86); font-size: 15px;"), _marca));
    marca->addSpacing(6);
    // Two by two, so the panel stays narrow beside the form.
    auto *chips = new QGridLayout;
    chips->setSpacing(8);
    chips->addWidget(chip(iconos::inventario, QStringLiteral("Inventario"), _marca), 0, 0);
    chips->addWidget(chip(iconos::ventas, QStringLiteral("Ventas"), _marca), 0, 1);
    chips->addWidget(chip(iconos::soporte, QStringLiteral("Soporte"), _marca), 1, 0);
    chips->addWidget(chip(iconos::destello, QStringLiteral("IA"), _marca), 1, 1);
    // Column 2 holds nothing and takes the spare width, so the chips stay together on the left.
    chips->setColumnStretch(2, 1);
    marca->addLayout(chips);
    marca->addStretch(1);
    _caja->addWidget(_marca);

    // Form.
    _formulario = new QWidget(_tarjeta);
    _formulario->setObjectName(QStringLiteral("formularioLogin"));
    auto *lugarForm = new QHBoxLayout(_formulario);
    lugarForm->setContentsMargins(24, 26, 24, 26);
    // An inner widget limits the fields to 420 px, while the outer one may take the whole share
    // that the card gives the form.
    auto *form = new QWidget(_formulario);
    form->setMaximumWidth(420);
    lugarForm->addWidget(form);
    auto *columna = new QVBoxLayout(form);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(texto(QStringLiteral("Iniciar sesion"),
                             QStringLiteral("color: #0F172A; font-size: 28px; font-weight: 800;"), form));
    columna->addSpacing(4);
    columna->addWidget(texto(QStringLiteral("Entra con la misma cuenta de Boticel movil."),
                             QStringLiteral("color: #64748B; font-size: 15px;"), form));
    columna->addSpacing(24);

    _correo = campoTexto(QStringLiteral("correoField"), QStringLiteral("Correo o usuario"),
                         iconos::qicon(iconos::correo, QColor(paleta::pizarra), 16), form);
    columna->addWidget(_correo);
    columna->addSpacing(14);
    _password = campoTexto(QStringLiteral("passwordField"), QStringLiteral("Contrasena"),
                           iconos::qicon(iconos::candado, QColor(paleta::pizarra), 16), form);
    _password->setEchoMode(QLineEdit::Password);
    // Asks on-screen keyboards not to suggest or learn the password and not to capitalise its
    // first letter.
    _password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _ojo = _password->addAction(iconos::ojo(QColor(paleta::pizarra), true), QLineEdit::TrailingPosition);
    _ojo->setObjectName(QStringLiteral("verPassword"));
    _ojo->setToolTip(QStringLiteral("Mostrar contrasena"));
    connect(_ojo, &QAction::triggered, this, [this] { setOcultarPassword(!_ocultarPassword); });
    columna->addWidget(_password);
    columna->addSpacing(20);

    _entrar =
        new QPushButton(iconos::qicon(iconos::escritorio, Qt::white, 18), QStringLiteral("Entrar a Boticel PC"), form);
    _entrar->setObjectName(QStringLiteral("entrarButton"));
    _entrar->setCursor(Qt::PointingHandCursor);
    _entrar->setMinimumHeight(50);
    _entrar->setStyleSheet(
        QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; border-radius: 14px;"
                       " font-size: 16px; font-weight: 700; }"
                       "QPushButton:disabled { background: #93B4F5; color: white; }"));
    // A layout inside the button puts the spinner at its left edge, 18 px in, while the button
    // goes on drawing its own text.
    auto *dentroBoton = new QHBoxLayout(_entrar);
    dentroBoton->setContentsMargins(18, 0, 0, 0);
    _spinner = new IndicadorProgreso(18, Qt::white, _entrar);
    _spinner->hide();
    dentroBoton->addWidget(_spinner);
    dentroBoton->addStretch(1);
    // The lambda drops the returned task. A QCoro task runs from the call and continues without
    // its handle, so nothing has to keep it.
    connect(_entrar, &QPushButton::clicked, this, [this] { iniciarSesion(); });
    columna->addWidget(_entrar);
    columna->addSpacing(18);

    auto *divisor = new QHBoxLayout;
    auto linea = [form] {
        auto *l = new QFrame(form);
        l->setFrameShape(QFrame::HLine);
        l->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
        return l;
    };
    divisor->addWidget(linea(), 1);
    divisor->addWidget(texto(QStringLiteral("o"), QStringLiteral("color: #64748B;"), form, false));
    divisor->addWidget(linea(), 1);
    columna->addLayout(divisor);
    columna->addSpacing(18);

    _google = new QPushButton(marcaGoogle(), QStringLiteral("Continuar con Google"), form);
    _google->setObjectName(QStringLiteral("googleButton"));
    _google->setCursor(Qt::PointingHandCursor);
    _google->setMinimumHeight(48);
    _google->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #0F172A; border: 1px solid #CBD5E1; border-radius: 14px;"
        " font-size: 15px; font-weight: 600; }"
        "QPushButton:disabled { color: #94A3B8; }"));
    connect(_google, &QPushButton::clicked, this, [this] { iniciarConGooglePc(); });
    columna->addWidget(_google);
    columna->addSpacing(20);

    auto *info = new QWidget(form);
    info->setObjectName(QStringLiteral("infoLogin"));
    info->setStyleSheet(QStringLiteral("#infoLogin { background: #EFF6FF; border: 1px solid #BFDBFE;"
                                       " border-radius: 14px; }"));
    auto *filaInfo = new QHBoxLayout(info);
    filaInfo->setContentsMargins(14, 12, 14, 12);
    filaInfo->setSpacing(10);
    filaInfo->addWidget(iconos::etiqueta(iconos::sincronizar, QColor(paleta::azul), 20, info), 0, Qt::AlignTop);
    filaInfo->addWidget(
        texto(QStringLiteral("Todo lo que cambies desde celular o PC se consulta desde el mismo servidor."),
              QStringLiteral("color: #1E3A8A; font-size: 14px;"), info),
        1);
    columna->addWidget(info);
    columna->addStretch(1);
    _caja->addWidget(_formulario);

    // Enter moves from the account to the password, and there it submits.
    connect(_correo, &QLineEdit::returnPressed, this, [this] { _password->setFocus(); });
    connect(_password, &QLineEdit::returnPressed, this, [this] { iniciarSesion(); });

    // Brings echo mode, eye icon and tooltip in line with _ocultarPassword from the start.
    setOcultarPassword(true);
    // A first arrangement for the time before a resize event brings the real width.
    aplicarAncho(1280);
    // Its first request loads the TLS settings: not before the frame.
    cuadro::trasPrimerCuadro(this, [this] {
        // Read when the frame has passed and not in the constructor, because the owner assigns the
        // function after building the page. By then the page may also have been hidden, and in
        // that case nothing is asked.
        if (isVisible() && revisarActualizacionEnInicio)
            tareaVigilada(revisarActualizacionEnInicio());
    });
}

void PcLoginPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    aplicarAncho(event->size().width());
}

// Fits card and panels to the page width. In one column a page of 500 gives min(520, 500 - 48) =
// 452; with two columns a page of 1280 gives 1120, since 1232 is over the limit. The max with 0
// covers pages narrower than the two margins, where the difference is negative.
void PcLoginPage::aplicarAncho(int ancho) {
    _dosColumnas = ancho >= corteDosColumnas;
    const int maximo = _dosColumnas ? 1120 : 520;
    _tarjeta->setFixedWidth(std::max(0, std::min(maximo, ancho - 2 * kMargenFondo)));
    _caja->setDirection(_dosColumnas ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side the panels share the width 5 to 4. When stacked the factors return to 0, since
    // they would then divide the height.
    _caja->setStretchFactor(_marca, _dosColumnas ? 5 : 0);
    _caja->setStretchFactor(_formulario, _dosColumnas ? 4 : 0);
}

// The one place that changes the password's visibility, so that field, icon and tooltip agree. The
// tooltip names what the next click does, not the present state.
void PcLoginPage::setOcultarPassword(bool ocultar) {
    _ocultarPassword = ocultar;
    _password->setEchoMode(ocultar ? QLineEdit::Password : QLineEdit::Normal);
    // Hidden characters show as "•".
    _password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    _ojo->setIcon(iconos::ojo(QColor(paleta::pizarra), ocultar));
    _ojo->setToolTip(ocultar ? QStringLiteral("Mostrar contrasena") : QStringLiteral("Ocultar contrasena"));
}

// Turns the page busy or free. Disabled buttons do not stop Enter in the password field, so
// _cargando is kept for the flows to test. The button's icon gives way to the spinner while busy.
void PcLoginPage::setCargando(bool cargando) {
    _cargando = cargando;
    _entrar->setEnabled(!cargando);
    _google->setEnabled(!cargando);
    _entrar->setText(cargando ? QStringLiteral("Conectando...") : QStringLiteral("Entrar a Boticel PC"));
    _entrar->setIcon(cargando ? QIcon() : iconos::qicon(iconos::escritorio, Qt::white, 18));
    _spinner->setVisible(cargando);
}

void PcLoginPage::mostrarMensaje(const QString &texto) {
    dashboard::_snack(this, texto, true);
}

// Tells that the server has no client ID for desktop sign-in. The notice is shown without waiting
// for it, and since it deletes itself on closing, no pointer to it is kept.
void PcLoginPage::_mostrarConfigGooglePcPendiente() {
    auto *dialogo = new QDialog(window());
    dialogo->setObjectName(QStringLiteral("configGooglePcPendiente"));
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // A popup closes on a click outside it, as this notice should.
    dialogo->setWindowFlags(Qt::Popup);
    dialogo->setWindowTitle(QStringLiteral("Google para PC falta por activar"));
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; border: 1px solid #CBD5E1; }"));
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    // A popup has no title bar, so the window title is repeated as a label inside.
    auto *titulo =
        texto(dialogo->windowTitle(), QStringLiteral("color: #0F172A; font-size: 18px; font-weight: 800;"), dialogo);
    titulo->setObjectName(QStringLiteral("tituloDialogo"));
    columna->addWidget(titulo);
    auto *mensaje = texto(QStringLiteral("Google rechazo el inicio porque el Client ID actual es web/movil. Crea en "
                                         "Google Cloud un OAuth Client ID tipo \"Aplicacion de escritorio\", pegalo "
                                         "en BOTICEL/.env como GOOGLE_DESKTOP_CLIENT_ID y reinicia el servidor."),
                          QStringLiteral("color: #334155; font-size: 14px;"), dialogo);
    mensaje->setObjectName(QStringLiteral("textoDialogo"));
    columna->addWidget(mensaje);
    auto *fila = new QHBoxLayout;
    fila->addStretch(1);
    auto *entendido = botonDialogo(QStringLiteral("Entendido"), QStringLiteral("entendidoButton"), true, dialogo);
    connect(entendido, &QPushButton::clicked, dialogo, &QDialog::accept);
    fila->addWidget(entendido);
    columna->addLayout(fila);
    // Width first: the height of the wrapped text depends on it, and adjustSize must settle both
    // before the notice can be centred.
    dialogo->setFixedWidth(440);
    dialogo->adjustSize();
    const QRect ventana = window()->geometry();
    // A popup is positioned in screen coordinates, as is the geometry of the top-level window.
    // Half its size is taken off the centre, 220 px horizontally for the width of 440.
    dialogo->move(ventana.center() - QPoint(dialogo->width() / 2, dialogo->height() / 2));
    dialogo->show();
}

QCoro::Task<> PcLoginPage::iniciarConGooglePc() {
    // The buttons stay on during the client ID lookup, so _buscandoClienteGoogle is what stops a
    // second click in that time. From then on _cargando does it.
    if (_cargando || _buscandoClienteGoogle)
        co_return;
    _buscandoClienteGoogle = true;
    QPointer<PcLoginPage> yo(this);
    const ApiService::ClienteGoogleDesktop cliente = co_await ApiService::consultarGoogleDesktopClientId();
    if (!yo)
        co_return;
    // Reset before the branches below, so that an error or a missing ID leaves Google ready for
    // another try.
    _buscandoClienteGoogle = false;
    if (!cliente.error.isEmpty()) {
        mostrarMensaje(QStringLiteral("No se pudo iniciar con Google: ") + cliente.error);
        co_return;
    }
    // No error but an empty ID means that the server answered and has nothing configured, which
    // calls for instructions instead of an error message.
    if (cliente.id.isEmpty()) {
        _mostrarConfigGooglePcPendiente();
        co_return;
    }

    setCargando(true);
    // A child of the page: closing the page closes the listener too.
    QPointer<InicioGooglePc> intento(new InicioGooglePc(_opcionesGoogle, this));
    const InicioGooglePc::Resultado resultado = co_await intento->iniciar(cliente.id);
    if (!yo)
        co_return;
    // deleteLater and not delete, as this code may be resumed from within the attempt's own call.
    if (intento)
        intento->deleteLater();
    // Stays busy on purpose: entrarConRespuesta takes over and frees the page if it fails.
    if (resultado.desenlace == InicioGooglePc::Desenlace::aceptado) {
        co_await entrarConRespuesta(resultado.respuesta);
        co_return;
    }
    setCargando(false);
    // A cancelled attempt ends without a message, since the user knows about it; other outcomes
    // show theirs.
    if (resultado.desenlace != InicioGooglePc::Desenlace::cancelado)
        mostrarMensaje(resultado.mensaje);
}

// The result is always true; a failure to store arrives as an exception, which entrarConRespuesta
// catches. The answer is taken by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<bool> PcLoginPage::prepararInstalacionPc(Json respuesta) {
    co_await FarmaciaSesionService::guardarInstalacionDesdeLogin(respuesta);
    co_return true;
}

QCoro::Task<> PcLoginPage::iniciarSesion() {
    // Enter in the password field reaches here while the buttons are off.
    if (_cargando)
        co_return;
    const QString identificador = _correo->text().trimmed();
    const QString password = _password->text().trimmed();
    // Checked on trimmed text, so spaces alone count as empty, and before the page turns busy, so
    // this exit has nothing to undo.
    if (identificador.isEmpty() || password.isEmpty()) {
        mostrarMensaje(QStringLiteral("Escribe correo y contrasena."));
        co_return;
    }

    setCargando(true);
    QPointer<PcLoginPage> yo(this);
    const Json respuesta = co_await ApiService::login(identificador, password);
    if (!yo)
        co_return;

    const Json &ok = json::campo(respuesta, "ok");
    // Only a boolean true counts as success. A missing "ok", a 1 or the string "true" are all
    // refusals, and the type is tested before the value is read.
    if (!ok.is_boolean() || !ok.get<bool>()) {
        setCargando(false);
        const Json &error = json::campo(respuesta, "error");
        // The server's own text is preferred; the general sentence stands in when it sends no
        // "error".
        mostrarMensaje(error.is_null() ? QStringLiteral("No se pudo iniciar sesion.") : json::texto(error));
        co_return;
    }
    co_await entrarConRespuesta(respuesta);
}

// The common end of both sign-ins, entered with the page already busy. `respuesta` is a copy, so
// it stays valid across the wait whatever the caller does.
QCoro::Task<> PcLoginPage::entrarConRespuesta(Json respuesta) {
    QPointer<PcLoginPage> yo(this);
    // The page stays busy until the dashboard replaces it.
    std::exception_ptr fallo;
    try {
        co_await prepararInstalacionPc(respuesta);
    } catch (...) {
        // Kept and handled further down, so that the check for a living page comes first on
        // failure as well as on success.
        fallo = std::current_exception();
    }
    if (!yo)
        co_return;
    if (fallo) {
        setCargando(false);
        // Stays as the detail when what was thrown is not a std::exception and so has no text to
        // offer.
        QString detalle = QStringLiteral("error desconocido");
        try {
            std::rethrow_exception(fallo);
        } catch (const std::exception &e) {
            detalle = QString::fromUtf8(e.what());
        } catch (...) {
        }
        mostrarMensaje(QStringLiteral("No se pudo guardar la instalacion: ") + detalle);
        co_return;
    }
    // An earlier failure's message does not outlive the sign-in that worked.
    if (SnackBar *barra = SnackBar::currentOn(this))
        barra->dismiss();
    // The last step, because the page is being replaced: nothing of it is read afterwards. The
    // builder runs only once a host has been found, so no dashboard is created without a place to
    // go.
    if (PageHost *host = PageHost::of(this); host && _dashboardBuilder)
        host->replace(_dashboardBuilder());
}
