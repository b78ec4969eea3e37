/*
 * Draws the dashboard's top strip and the notice for a closed session, both fed from one shared
 * PcDashboardPageState. The bar writes the trimmed search text into busquedaGlobal and notifies
 * the state; the state's cambio signal then brings control back to refrescar, which sets
 * placeholder, chip, bell and user again from the current values. The notice listens to the same
 * signal but reacts to the conexion part alone. Clicks on reload, bell, logout and PIN leave as
 * signals for the owner to act on. Both widgets hold the state by reference, so it has to outlive
 * them.
 */
#include "pages/dashboard/topbar.h"

#include "core/lectores.h"
#include "pages/dashboard/state.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/aviso_sesion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dashboard {

namespace {

// Gives the bar's icon buttons one look. They show no text, so `ayuda` serves as the tooltip and
// also as the name that screen readers announce.
QToolButton *botonRedondo(const QString &nombre, iconos::Icono icono, const QString &ayuda, QWidget *parent) {
    auto *boton = new QToolButton(parent);
    boton->setObjectName(nombre);
    iconos::ponerEn(boton, icono, QColor(paleta::azul), 22);
    boton->setToolTip(ayuda);
    boton->setAccessibleName(ayuda);
    boton->setCursor(Qt::PointingHandCursor);
    // The fixed size also resizes the button at once, so refrescar can place the bell's badge by
    // the button's width before a layout has run.
    boton->setFixedSize(44, 44);
    boton->setStyleSheet(QStringLiteral("QToolButton { background: #EFF6FF; border: 1px solid "
                                        "#BFDBFE; border-radius: 14px; }"
                                        "QToolButton:hover { background: #DBEAFE; }"));
    return boton;
}

} // namespace

QUrl _imagenPerfilPc(const QString &fotoPerfil) {
    return AvatarUsuario::fuenteFoto(fotoPerfil);
}

QString nombreVisibleUsuario(const Json &usuario) {
    return lectores::_texto(json::campo(usuario, "nombre"), QStringLiteral("Administrador"));
}

QString cuentaUsuario(const Json &usuario) {
    const QString correo = lectores::_texto(json::campo(usuario, "correo"));
    if (!correo.isEmpty())
        return correo;
    return lectores::_texto(json::campo(usuario, "usuario"));
}

ServerChip::ServerChip(QWidget *parent) : QFrame(parent), _texto(new EtiquetaRecortada(QString(), 1, this)) {
    setObjectName(QStringLiteral("chipServidor"));
    _texto->setObjectName(QStringLiteral("textoChipServidor"));
    _texto->setEstilo(13, QFont::Bold);
    auto *fila = new QHBoxLayout(this);
    // The left margin of 28 keeps the text clear of the dot that paintEvent draws around x = 16
    // with radius 4.5, that is from 11.5 to 20.5. Move one and the other has to follow.
    fila->setContentsMargins(28, 8, 14, 8);
    fila->addWidget(_texto, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// `online` wins over `offline`; with both false the chip turns red. The text is independent of the
// colour, which lets the bar show a red chip while the server still answers.
void ServerChip::mostrar(const QString &texto, bool online, bool offline) {
    if (online)
        _color = QColor(paleta::verde);
    else if (offline)
        _color = QColor(paleta::ambar);
    else
        _color = QColor(paleta::rojo);
    _texto->setTexto(texto);
    _texto->setColor(_color);
    setToolTip(texto);
    // The label repaints itself, but the box and the dot are painted here from _color and need
    // their own repaint.
    update();
}

QString ServerChip::texto() const {
    return _texto->texto();
}

void ServerChip::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(paleta::conOpacidad(_color, 0.12));
    // The half pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height makes the ends full semicircles: a chip 33 high gives a box of 32 and a radius of 16.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    pintor.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    pintor.setBrush(_color);
    pintor.drawEllipse(QPointF(16, height() / 2.0), 4.5, 4.5);
}

AvisoSesionCerrada::AvisoSesionCerrada(PcDashboardPageState &estado, QWidget *parent)
    : QFrame(parent), _estado(estado), _texto(new QLabel(this)),
      _pin(new QPushButton(QStringLiteral("Iniciar sesion con PIN"), this)) {
    setObjectName(QStringLiteral("avisoSesionCerrada"));
    setStyleSheet(QStringLiteral("#avisoSesionCerrada { background: #FEF2F2; border-bottom: 1px solid #FECACA; }"));
    _texto->setObjectName(QStringLiteral("textoSesionCerrada"));
    // Plain text, so that a reason containing < or & is shown as written and not read as markup.
    _texto->setTextFormat(Qt::PlainText);
    _texto->setWordWrap(true);
    _texto->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; font-size: 14px; font-weight: 700; }"));
    _pin->setObjectName(QStringLiteral("iniciarSesionPin"));
    _pin->setCursor(Qt::PointingHandCursor);
    // Inside a dialog a push button becomes an Enter target by default; this turns that off.
    _pin->setAutoDefault(false);
    iconos::ponerEn(_pin, iconos::candado, Qt::white, 16);
    _pin->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border: none; "
                                       "border-radius: 10px; padding: 8px 16px; font-weight: 700; }"
                                       "QPushButton:hover { background: #B91C1C; }"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(20, 10, 20, 10);
    fila->setSpacing(12);
    fila->addWidget(iconos::etiqueta(iconos::candado, QColor(paleta::rojo), 20, this), 0, Qt::AlignVCenter);
    fila->addWidget(_texto, 1);
    fila->addWidget(_pin, 0, Qt::AlignVCenter);
    connect(_pin, &QPushButton::clicked, this, &AvisoSesionCerrada::iniciarSesion);
    // Filtered by part, so a change of sesionCerrada has to be notified with conexion or the
    // notice keeps its old text.
    connect(&_estado, &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & PcDashboardPageState::Parte::conexion)
            refrescar();
    });
    // The session may already be closed when the notice is built, and no signal would come for
    // that.
    refrescar();
}

QString AvisoSesionCerrada::texto() const {
    return _texto->text();
}

// An empty sesionCerrada means the session is open: the notice hides and its text is emptied too,
// so texto() never returns an old reason.
void AvisoSesionCerrada::refrescar() {
    const QString razon = _estado.sesionCerrada;
    setVisible(!razon.isEmpty());
    _texto->setText(razon.isEmpty() ? QString() : razon + QLatin1Char(' ') + ApiService::kVolverConPin);
}

} // namespace dashboard

// Members are initialised in the order the header declares them, not the order written here.
// _campo must stay declared before _busqueda and _limpiar, and _campana before _badgeCampana,
// because each is passed as a parent. _nombre and _cuenta start without a parent and get one when
// the column layout takes them.
PcDashboardTopbar::PcDashboardTopbar(PcDashboardPageState &estado, QWidget *parent)
    : QFrame(parent), _estado(estado), _fila(new QHBoxLayout(this)), _campo(new QFrame(this)),
      _busqueda(new QLineEdit(_campo)), _limpiar(new QToolButton(_campo)), _chip(new dashboard::ServerChip(this)),
      _recargar(
          dashboard::botonRedondo(QStringLiteral("recargar"), iconos::actualizar, QStringLiteral("Recargar"), this)),
      _campana(dashboard::botonRedondo(QStringLiteral("notificacionesAdmin"), iconos::campana,
                                       QStringLiteral("Notificaciones"), this)),
      _badgeCampana(new QLabel(_campana)), _bloqueUsuario(new QWidget(this)), _filaUsuario(nullptr),
      _nombre(new EtiquetaRecortada(QString(), 1)), _cuenta(new EtiquetaRecortada(QString(), 1)),
      _salir(dashboard::botonRedondo(QStringLiteral("cerrarSesion"), iconos::salir, QStringLiteral("Cerrar sesion"),
                                     this)) {
    setObjectName(QStringLiteral("topbar"));

    // The search field: icon, text, and the clear button while there is a search.
    _campo->setObjectName(QStringLiteral("campoBusqueda"));
    _campo->setStyleSheet(QStringLiteral("#campoBusqueda { background: #F8FAFC; border: 1px solid #E2E8F0; "
                                         "border-radius: 16px; }"));
    _campo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    {
        auto *fila = new QHBoxLayout(_campo);
        fila->setContentsMargins(14, 0, 8, 0);
        fila->setSpacing(8);
        fila->addWidget(iconos::etiqueta(iconos::buscar, QColor(paleta::textoGris), 20, _campo));
        _busqueda->setObjectName(QStringLiteral("busquedaGlobal"));
        _busqueda->setFrame(false);
        _busqueda->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                                "font-size: 15px; color: #0F172A; }"));
        fila->addWidget(_busqueda, 1);
        _limpiar->setObjectName(QStringLiteral("limpiarBusquedaGlobal"));
        iconos::ponerEn(_limpiar, iconos::limpiar, QColor(paleta::textoGris), 18);
        _limpiar->setToolTip(QStringLiteral("Limpiar busqueda"));
        _limpiar->setCursor(Qt::PointingHandCursor);
        _limpiar->setAutoRaise(true);
        _limpiar->hide();
        fila->addWidget(_limpiar);
    }
    // Fires for typed text and for changes made by code alike, so clear() in limpiarBusqueda also
    // passes through alEscribir.
    connect(_busqueda, &QLineEdit::textChanged, this, &PcDashboardTopbar::alEscribir);
    connect(_limpiar, &QToolButton::clicked, this, &PcDashboardTopbar::limpiarBusqueda);

    connect(_recargar, &QToolButton::clicked, this, &PcDashboardTopbar::recargar);

    _badgeCampana->setObjectName(QStringLiteral("badgeNotificaciones"));
    _badgeCampana->setTextFormat(Qt::PlainText);
    _badgeCampana->setAlignment(Qt::AlignCenter);
    // The badge lies on top of the bell; without this it would swallow the clicks that fall on the
    // number.
    _badgeCampana->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badgeCampana->setStyleSheet(QStringLiteral("QLabel { background: #DC2626; color: white; border-radius: 8px; "
                                                "font-size: 10px; font-weight: 800; padding: 0px 4px; }"));
    connect(_campana, &QToolButton::clicked, this, &PcDashboardTopbar::abrirNotificaciones);

    // The user: avatar, then the name above the account.
    _bloqueUsuario->setObjectName(QStringLiteral("bloqueUsuario"));
    _filaUsuario = new QHBoxLayout(_bloqueUsuario);
    _filaUsuario->setContentsMargins(0, 0, 0, 0);
    _filaUsuario->setSpacing(10);
    auto *textos = new QWidget(_bloqueUsuario);
    // A fixed width, so that a long name or account does not take room from the search field.
    textos->setFixedWidth(170);
    auto *columna = new QVBoxLayout(textos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    columna->addStretch(1);
    _nombre->setObjectName(QStringLiteral("nombreUsuarioTopbar"));
    _nombre->setEstilo(14, QFont::Bold);
    _nombre->setColor(QColor(paleta::textoOscuro));
    _cuenta->setObjectName(QStringLiteral("cuentaUsuarioTopbar"));
    _cuenta->setEstilo(12, QFont::Normal);
    _cuenta->setColor(QColor(paleta::textoGris));
    columna->addWidget(_nombre);
    columna->addWidget(_cuenta);
    columna->addStretch(1);
    _filaUsuario->addWidget(textos);

    connect(_salir, &QToolButton::clicked, this, &PcDashboardTopbar::cerrarSesion);

    // The stretch of 1 gives the search field the width that the other widgets leave over.
    _fila->addWidget(_campo, 1);
    _fila->addWidget(_chip);
    _fila->addWidget(_recargar);
    _fila->addWidget(_campana);
    _fila->addWidget(_bloqueUsuario);
    _fila->addWidget(_salir);

    // Unlike the notice, the bar refreshes without looking at which part changed.
    connect(&_estado, &PcDashboardPageState::cambio, this, &PcDashboardTopbar::refrescar);
    _compacto = true; // so that the first call lays out the wide form
    setCompacto(false);
}

// Switches between the narrow and the wide form; a call with the current form returns early.
// Compact means 68 px high with a 42 px field and a chip of at most 96 px, against 78, 48 and 180,
// and the user block disappears.
void PcDashboardTopbar::setCompacto(bool compacto) {
    if (compacto == _compacto)
        return;
    _compacto = compacto;
    setFixedHeight(altoPara(compacto));
    _fila->setContentsMargins(compacto ? 12 : 20, 0, compacto ? 12 : 20, 0);
    _fila->setSpacing(compacto ? 8 : 12);
    _campo->setFixedHeight(compacto ? 42 : 48);
    _chip->setMaximumWidth(compacto ? 96 : 180);
    _bloqueUsuario->setVisible(!compacto);
    // The placeholder and the chip's words depend on _compacto, so they are chosen again.
    refrescar();
}

// Stores the trimmed text and notifies only on a real change: going from "asp" to "asp " leaves
// the search as it is, and the listeners are not woken.
void PcDashboardTopbar::alEscribir(const QString &texto) {
    const QString recortado = texto.trimmed();
    if (recortado == _estado.busquedaGlobal)
        return;
    _estado.busquedaGlobal = recortado;
    _estado.notificar(PcDashboardPageState::Parte::navegacion);
}

void PcDashboardTopbar::limpiarBusqueda() {
    _busqueda->clear();
    // Clearing a filled field has already emptied the search through alEscribir. This covers a
    // field that was empty while the state still held a search, since clear() then emits no
    // textChanged.
    if (!_estado.busquedaGlobal.isEmpty()) {
        _estado.busquedaGlobal.clear();
        _estado.notificar(PcDashboardPageState::Parte::navegacion);
    }
}

void PcDashboardTopbar::refrescar() {
    _busqueda->setPlaceholderText(_compacto
                                      ? QStringLiteral("Buscar...")
                                      : QStringLiteral("Buscar en ") + tituloSeccion(_estado.seccionActual).toLower() +
                                            QStringLiteral("..."));
    // Follows the stored search and not the field, so a field with nothing but spaces shows no
    // clear button.
    _limpiar->setVisible(!_estado.busquedaGlobal.isEmpty());

    const bool online = _estado.servidorOnline;
    QString textoChip;
    // Tested before the plain online case, which would otherwise paint the chip green. With the
    // server offline the closed session is not mentioned and the chip says so instead.
    if (online && !_estado.sesionCerrada.isEmpty()) {
        // The server answers but no longer takes this sign-in: red.
        textoChip = _compacto ? QStringLiteral("Sesion") : QStringLiteral("Sesion expirada");
        _chip->mostrar(textoChip, false, false);
    } else {
        if (_compacto)
            textoChip = online ? QStringLiteral("Online") : QStringLiteral("Offline");
        else
            textoChip = online ? QStringLiteral("Servidor online") : QStringLiteral("Servidor offline");
        _chip->mostrar(textoChip, online, _estado.modoOffline);
    }

    // Anything but an array counts as no notifications, so a null or an object never yields a
    // number.
    const qsizetype avisos = _estado.notificacionesAdmin.is_array() ? _estado.notificacionesAdmin.size() : 0;
    const bool campana = ApiService::puedeVerNotificacionesAdmin() && avisos > 0;
    _campana->setVisible(campana);
    if (campana) {
        _badgeCampana->setText(QString::number(avisos));
        // The badge is in no layout, so its size is measured from the new text here, before
        // width() is read.
        _badgeCampana->adjustSize();
        const int ancho = std::max(16, _badgeCampana->width());
        // Pinned to the top right corner, one pixel in. On the 44 px bell a 16 px badge starts at
        // 44 - 16 - 1 = 27, and a 22 px one at 21. The height of 16 fits the style's radius of 8,
        // which rounds the ends.
        _badgeCampana->setGeometry(_campana->width() - ancho - 1, 1, ancho, 16);
        _badgeCampana->raise();
    }
    refrescarUsuario();
}

void PcDashboardTopbar::refrescarUsuario() {
    const Json &usuario = ApiService::usuarioActual();
    const QString nombre = dashboard::nombreVisibleUsuario(usuario);
    _nombre->setTexto(nombre);
    _cuenta->setTexto(dashboard::cuentaUsuario(usuario));
    const QString foto = _estado.fotoPerfil.trimmed();
    // refrescar runs at each state change, so the avatar is rebuilt only when the name or the
    // trimmed photo differs from the one it was built with.
    if (_avatar && nombre == _avatarNombre && foto == _avatarFoto)
        return;
    // The avatar is built from its name and photo; a new one replaces it.
    if (_avatar) {
        // deleteLater acts once control is back in the event loop. Until then the old avatar would
        // still be seen beside the new one, so it leaves the row and hides first.
        _filaUsuario->removeWidget(_avatar);
        _avatar->hide();
        _avatar->deleteLater();
    }
    _avatarNombre = nombre;
    _avatarFoto = foto;
    _avatar = dashboard::_avatarUsuarioPc(nombre, foto);
    _avatar->setParent(_bloqueUsuario);
    _filaUsuario->insertWidget(0, _avatar);
    // setParent hides a widget, and the block may already be on screen, so the new avatar is shown
    // explicitly.
    _avatar->show();
}

void PcDashboardTopbar::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.fillRect(rect(), Qt::white);
    pintor.setPen(QColor(paleta::borde));
    // The last pixel row is height() - 1, so row 77 in the wide form; at height() the line would
    // fall outside the widget.
    pintor.drawLine(0, height() - 1, width(), height() - 1);
}
