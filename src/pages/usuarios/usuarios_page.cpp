/*
 * Shows the users page: a searchable list of user cards with a card of open sessions above it and
 * a floating button for new users, or a single notice when the signed-in account may not manage
 * users. cargarUsuarios fetches users and sessions into members, and reconstruir throws the
 * dynamic widgets away and builds them again from those members, so state has to be set before it
 * is called. Editing, switching a user and closing a session are coroutines that ask first, call
 * ApiService and then load the list again. They hold a QPointer to the page and test it after
 * waiting, since the page can be destroyed meanwhile. _cargaActual lets the newest load win, and
 * _estadoSinConfirmar keeps switches whose reply never came until a later list settles them.
 */
#include "pages/usuarios/usuarios_page.h"

#include "core/escritura_sin_respuesta.h"
#include "core/fuente_foto.h"
#include "core/tarea_vigilada.h"
#include "pages/usuarios/usuario_form.h"
#include "services/api/api_inventario.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/usuarios/usuarios_pc.h"
#include "widgets/confirmacion.h"
#include "widgets/confirmar_pin_dialog.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/imagen_red.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

using usuarios::textoDe;

// A round avatar: the icon on its colour, replaced by the user's photo once
// one is found and loads.
class AvatarPagina final : public QWidget {
public:
    // The icon is painted by this widget and the photo is a child laid over it, so the icon needs
    // no separate state for "no photo". A radius of 20 gives a fixed square of 40 by 40.
    AvatarPagina(const QColor &fondo, const QColor &frente, iconos::Icono icono, const Json &usuario, int radio)
        : _fondo(fondo), _frente(frente), _icono(icono), _radio(radio), _foto(new ImagenRed(this)) {
        setFixedSize(2 * radio, 2 * radio);
        _foto->setCircular(true);
        _foto->setGeometry(rect());
        _foto->hide();
        // Visibility follows the image state in both directions: if the image leaves Lista, it
        // hides again and the painted icon shows.
        QObject::connect(_foto, &ImagenRed::estadoCambiado, this,
                         [this](ImagenRed::Estado e) { _foto->setVisible(e == ImagenRed::Estado::Lista); });
        // The returned task is dropped on purpose of layout: a QCoro task starts at once and keeps
        // running without its handle, so the constructor does not wait for the photo.
        cargarFoto(this, usuario);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fondo);
        p.drawEllipse(rect());
        // The last argument grows with the radius: 22 for the user cards (radius 20) and 20 for
        // the session rows (radius 18).
        iconos::pintar(p, QRectF(rect()), _icono, _frente, _radio + 2);
    }

private:
    // Static, with the user taken by value, so the coroutine frame depends neither on the avatar
    // staying alive nor on the caller's Json, which is a reference that may be gone by the time
    // the reply arrives.
    static QCoro::Task<> cargarFoto(AvatarPagina *avatar, Json usuario) {
        const QPointer<AvatarPagina> yo(avatar);
        QString foto;
        try {
            foto = co_await FarmaciaSesionService::fotoPerfilUsuario(std::move(usuario));
        } catch (...) {
            // A photo is optional, so a failed lookup ends quietly and the icon stays.
            co_return;
        }
        // reconstruir discards the avatars along with their cards, so a reply can easily arrive
        // after its avatar was deleted.
        if (!yo)
            co_return;
        const QUrl fuente = fuente_foto::fuenteFoto(foto);
        // With an empty source no URL is set, the image never reaches Lista through this path and
        // the icon remains.
        if (!fuente.isEmpty())
            yo->_foto->setUrl(fuente);
    }

    QColor _fondo, _frente;
    iconos::Icono _icono;
    int _radio;
    ImagenRed *_foto;
};

// A card that runs `alTocar` on a click.
class TarjetaTocable final : public QFrame {
public:
    explicit TarjetaTocable(std::function<void()> alTocar) : _alTocar(std::move(alTocar)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release, not on press, so dragging off the card before letting go cancels the
        // click. A click on the switch inside a user card is taken by that button and does not
        // also open the form.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _alTocar)
            _alTocar();
    }

private:
    std::function<void()> _alTocar;
};

// The selector names one object, so the border and background do not spread to the labels inside,
// which are QFrames too. The widget must carry the same object name. QColor::name drops the alpha,
// so 0xFFFFF7ED becomes #fff7ed.
QString estiloTarjeta(const QString &nombre, QRgb fondo, QRgb borde) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
        .arg(nombre, QColor(fondo).name(), QColor(borde).name());
}

} // namespace

// The permission picks the layout once, here. On the blocked path no search box, button or dynamic
// column is built, which is why colocarBotonNuevo, reconstruir and cargarUsuarios test those
// pointers before using them.
UsuariosPage::UsuariosPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("usuariosPage"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    if (!puedeGestionarUsuarios()) {
        _cargando = false;
        construirBloqueo();
        return;
    }
    construir();
    tareaVigilada(cargarUsuarios());
    // Runs alongside the users load because the list does not need the branches; only the form
    // does, and abrirFormularioUsuario fetches them again if they are still empty.
    tareaVigilada(cargarSucursales());
}

bool UsuariosPage::tienePermiso(const char *clave) {
    return usuarios::tienePermiso(ApiService::usuarioActual(), ApiService::esAdmin(), clave);
}

// Asks the current session on every call instead of keeping the answer, so the loads and edits
// that start with it notice a change of rights while the page is open.
bool UsuariosPage::puedeGestionarUsuarios() {
    return usuarios::puedeGestionarUsuarios(ApiService::usuarioActual(), ApiService::esAdmin());
}

void UsuariosPage::construirBloqueo() {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(20, 20, 20, 20);
    auto *tarjeta = new QFrame;
    tarjeta->setObjectName(QStringLiteral("sinPermisoUsuarios"));
    tarjeta->setStyleSheet(estiloTarjeta(tarjeta->objectName(), 0xFFFFF7ED, paleta::ambar));
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(18, 18, 18, 18);
    fila->addWidget(iconos::etiqueta(iconos::candado, QColor(0xFF92400E), 28), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    QLabel *titulo =
        etiquetaPlanaAjustada(QStringLiteral("Sin permiso para gestionar usuarios"), 16, QFont::Bold, 0xFF92400E);
    titulo->setObjectName(QStringLiteral("tituloSinPermiso"));
    textos->addWidget(titulo);
    textos->addWidget(
        etiquetaPlanaAjustada(QStringLiteral("Pide al propietario de la farmacia que active el permiso de usuarios y "
                                             "permisos para tu cuenta."),
                              13, QFont::Normal, 0xFF92400E));
    fila->addLayout(textos, 1);
    columna->addWidget(tarjeta);
    columna->addStretch(1);
    _marco = new ZQFormalPage(QStringLiteral("Usuarios"), cuerpo, {}, true, this);
    layout()->addWidget(_marco);
}

void UsuariosPage::construir() {
    auto *actualizar = new QToolButton;
    actualizar->setObjectName(QStringLiteral("actualizarUsuarios"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setAccessibleName(QStringLiteral("Actualizar"));
    actualizar->setIcon(iconos::qicon(iconos::actualizar, Qt::white, 22));
    actualizar->setAutoRaise(true);
    // Pressing this during a load is allowed: the new load takes over and the older one drops its
    // reply.
    connect(actualizar, &QToolButton::clicked, this, [this] { tareaVigilada(cargarUsuarios()); });

    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(20, 18, 20, 18);
    columna->setSpacing(14);
    columna->addWidget(new ZQSectionTitle(QStringLiteral("Usuarios y permisos"),
                                          QStringLiteral("Crea usuarios y selecciona los permisos que tendrá cada "
                                                         "empleado.")));
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscarUsuario"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar usuario..."));
    _buscar->addAction(iconos::qicon(iconos::buscar, QColor(paleta::pizarra)), QLineEdit::LeadingPosition);
    QAction *ir =
        _buscar->addAction(iconos::qicon(iconos::siguiente, QColor(paleta::azul)), QLineEdit::TrailingPosition);
    ir->setObjectName(QStringLiteral("buscarUsuarioIr"));
    _buscar->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E2E8F0;"
                                          " border-radius: 12px; padding: 8px; }"));
    connect(ir, &QAction::triggered, this, [this] { tareaVigilada(cargarUsuarios()); });
    // Typing alone sends nothing; the search goes out on Return or on the arrow. The text is read
    // inside cargarUsuarios, so the refresh button and the reloads after a change keep the current
    // filter.
    connect(_buscar, &QLineEdit::returnPressed, this, [this] { tareaVigilada(cargarUsuarios()); });

    _dinamico = new QWidget;
    _columnaDinamica = new QVBoxLayout(_dinamico);
    _columnaDinamica->setContentsMargins(0, 0, 0, 0);
    _columnaDinamica->setSpacing(12);
    // The sessions card goes above the search, the list below it.
    auto *arriba = new QWidget;
    // reconstruir finds this widget by this name, so the two strings must stay equal.
    arriba->setObjectName(QStringLiteral("zonaSesiones"));
    auto *columnaArriba = new QVBoxLayout(arriba);
    columnaArriba->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(arriba);
    columna->addWidget(_buscar);
    columna->addWidget(_dinamico);
    columna->addSpacing(80); // room for the floating button
    columna->addStretch(1);

    auto *desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("listaUsuarios"));
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    desplazable->setWidget(contenido);

    _marco = new ZQFormalPage(QStringLiteral("Usuarios"), desplazable, {actualizar}, true, this);
    layout()->addWidget(_marco);

    // A direct child of the page and in no layout, so that it floats over the scrolling list;
    // colocarBotonNuevo has to place it by hand.
    _nuevo = new QPushButton(QStringLiteral("Nuevo"), this);
    _nuevo->setObjectName(QStringLiteral("nuevoUsuario"));
    _nuevo->setIcon(iconos::qicon(iconos::agregar, Qt::white));
    _nuevo->setCursor(Qt::PointingHandCursor);
    _nuevo->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border-radius: 22px;"
                                         " padding: 12px 20px; font-weight: 600; }"));
    connect(_nuevo, &QPushButton::clicked, this, [this] { tareaVigilada(abrirFormularioUsuario()); });
    colocarBotonNuevo();
    // Comes after the frame is in place, because reconstruir looks for zonaSesiones among the
    // page's descendants. It draws the first state before any load has begun.
    reconstruir();
}

void UsuariosPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    colocarBotonNuevo();
}

void UsuariosPage::colocarBotonNuevo() {
    // Resize events also reach the blocked page, which has no button.
    if (!_nuevo)
        return;
    _nuevo->adjustSize();
    // Keeps a 24-pixel margin from the bottom right corner. On a page of 800 by 600 a button of
    // 120 by 44 goes to x = 800 - 120 - 24 = 656 and y = 600 - 44 - 24 = 532.
    _nuevo->move(width() - _nuevo->width() - 24, height() - _nuevo->height() - 24);
    _nuevo->raise();
}

// Empties both dynamic zones and fills them from the members; the search box lies between them and
// is left alone, so its text and focus survive a reload.
void UsuariosPage::reconstruir() {
    if (!_columnaDinamica)
        return;
    auto *zona = findChild<QWidget *>(QStringLiteral("zonaSesiones"));
    for (QLayout *l : {zona ? zona->layout() : nullptr, static_cast<QLayout *>(_columnaDinamica)}) {
        if (!l)
            continue;
        while (QLayoutItem *item = l->takeAt(0)) {
            // A layout item does not own its widget, so both are released. The widget goes through
            // deleteLater because a rebuild can be reached from a click on one of these very
            // widgets, whose handler may still be on the stack.
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    }
    if (zona) {
        QWidget *sesiones = sesionesActivasCard();
        // Hidden when there are no sessions, so the column leaves no empty gap above the search
        // box.
        zona->setVisible(sesiones != nullptr);
        if (sesiones)
            zona->layout()->addWidget(sesiones);
    }
    // The spinner replaces only the user list; the sessions card above was already rebuilt from
    // the last reply and stays visible during the load.
    if (_cargando) {
        auto *spinner = new IndicadorProgreso;
        spinner->setObjectName(QStringLiteral("cargandoUsuarios"));
        _columnaDinamica->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!_usuarios.is_array() || _usuarios.empty()) {
        auto *vacia = new QFrame;
        vacia->setObjectName(QStringLiteral("sinUsuarios"));
        vacia->setStyleSheet(estiloTarjeta(vacia->objectName(), paleta::blanco, paleta::borde));
        auto *fila = new QHBoxLayout(vacia);
        fila->setContentsMargins(18, 18, 18, 18);
        fila->addWidget(iconos::etiqueta(iconos::personas, QColor(paleta::pizarra), 26));
        fila->addWidget(
            etiquetaPlanaAjustada(QStringLiteral("No hay usuarios registrados."), 14, QFont::Normal, paleta::textoGris),
            1);
        _columnaDinamica->addWidget(vacia);
        return;
    }
    for (const Json &u : _usuarios) {
        // Entries that are not objects are skipped, so the card builder can rely on getting an
        // object.
        if (u.is_object())
            _columnaDinamica->addWidget(tarjetaUsuario(u));
    }
}

// Builds one card from a copy of the row as last read. The whole card opens the form and the
// switch changes the active state; both pass that copy on, so they act on what the card shows, not
// on a newer row.
QWidget *UsuariosPage::tarjetaUsuario(const Json &usuario) {
    const QString nombre = textoDe(usuario, "nombre");
    const QString login = textoDe(usuario, "usuario");
    const QString rol = usuarios::normalizarRol(json::campo(usuario, "rol"));
    const bool activo = usuarios::valorTrue(json::campo(usuario, "activo"));
    const bool propietario = usuarios::valorTrue(json::campo(usuario, "es_propietario_farmacia"));
    const int permisos = usuarios::contarPermisosActivos(usuario);
    const QString sucursal = textoDe(usuario, "sucursal_nombre").trimmed();

    const QPointer<UsuariosPage> yo(this);
    // The row is captured by value because _usuarios is replaced on the next load, which would
    // leave a reference dangling. The coroutine copies it once more into its own frame and so
    // outlives the card.
    auto *tarjeta = new TarjetaTocable([yo, usuario] {
        if (yo)
            tareaVigilada(yo->abrirFormularioUsuario(usuario));
    });
    tarjeta->setObjectName(QStringLiteral("tarjetaUsuario"));
    tarjeta->setProperty("usuarioId", QString::number(usuarios::idDe(usuario)));
    tarjeta->setStyleSheet(
        estiloTarjeta(tarjeta->objectName(), paleta::blanco, propietario ? 0xFF93C5FD : paleta::borde));
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(12);
    const QColor colorRol = usuarios::colorRol(rol);
    fila->addWidget(
        propietario
            ? new AvatarPagina(QColor(paleta::azulPalido), QColor(paleta::azul), iconos::escudoAdmin, usuario, 20)
            : new AvatarPagina(paleta::conOpacidad(colorRol, 0.12), colorRol, iconos::persona, usuario, 20),
        0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(4);
    // A user without a name is titled with the login, which is also listed below.
    QLabel *titulo = etiquetaPlanaAjustada(nombre.isEmpty() ? login : nombre, 15, QFont::Bold, paleta::textoOscuro);
    titulo->setObjectName(QStringLiteral("tituloUsuario"));
    textos->addWidget(titulo);
    const QStringList lineas{
        QStringLiteral("Usuario: ") + login,
        QStringLiteral("Rol: ") + usuarios::textoRol(rol),
        sucursal.isEmpty() ? QStringLiteral("Sucursal: Sin asignar") : QStringLiteral("Sucursal: ") + sucursal,
        QStringLiteral("Permisos activos: ") + QString::number(permisos),
        activo ? QStringLiteral("Activo") : QStringLiteral("Inactivo"),
    };
    QLabel *subtitulo = etiquetaPlanaAjustada(lineas.join(QLatin1Char('\n')), 12, QFont::Normal, paleta::textoGris);
    subtitulo->setObjectName(QStringLiteral("detalleUsuario"));
    textos->addWidget(subtitulo);
    fila->addLayout(textos, 1);
    auto *interruptor = new QToolButton;
    interruptor->setObjectName(QStringLiteral("interruptorUsuario"));
    interruptor->setAccessibleName(activo ? QStringLiteral("Desactivar") : QStringLiteral("Activar"));
    interruptor->setAutoRaise(true);
    interruptor->setIcon(activo ? iconos::qicon(iconos::interruptorOn, QColor(paleta::verde), 32)
                                : iconos::qicon(iconos::interruptorOff, QColor(paleta::pizarra), 32));
    interruptor->setIconSize(QSize(32, 32));
    // A switch whose last change got no answer waits for a list that shows it.
    interruptor->setEnabled(!_estadoSinConfirmar.contains(usuarios::idDe(usuario)));
    connect(interruptor, &QToolButton::clicked, this, [yo, usuario] {
        if (yo)
            tareaVigilada(yo->cambiarEstadoUsuario(usuario));
    });
    fila->addWidget(interruptor, 0, Qt::AlignVCenter);
    return tarjeta;
}

// Returns null when there is nothing to show, and reconstruir then hides the zone. Otherwise the
// caller gets an unparented card and hands it to a layout.
QWidget *UsuariosPage::sesionesActivasCard() {
    if (!_sesionesActivas.is_array() || _sesionesActivas.empty())
        return nullptr;
    auto *tarjeta = new QFrame;
    tarjeta->setObjectName(QStringLiteral("sesionesActivasCard"));
    tarjeta->setStyleSheet(estiloTarjeta(tarjeta->objectName(), paleta::blanco, paleta::borde));
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(16, 14, 16, 14);
    columna->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(iconos::etiqueta(iconos::escudo, QColor(paleta::azul), 22));
    QLabel *titulo = etiquetaPlanaAjustada(QStringLiteral("Sesiones activas (") +
                                               QString::number(_sesionesActivas.size()) + QLatin1Char(')'),
                                           15, QFont::Bold, paleta::textoOscuro);
    titulo->setObjectName(QStringLiteral("tituloSesiones"));
    cabecera->addWidget(titulo, 1);
    columna->addLayout(cabecera);
    const QPointer<UsuariosPage> yo(this);
    for (const Json &sesion : _sesionesActivas) {
        const bool actual = usuarios::valorTrue(json::campo(sesion, "es_actual"));
        QString nombre = textoDe(sesion, "nombre").trimmed();
        if (nombre.isEmpty())
            nombre = QStringLiteral("Usuario");
        const Json &rol = json::campo(sesion, "rol");
        // A null role is shown as "cajero"; any other value is turned into text first.
        QStringList detalles{usuarios::textoRol(rol.is_null() ? QStringLiteral("cajero") : json::texto(rol)),
                             usuarios::textoPlataforma(json::campo(sesion, "plataforma")),
                             QStringLiteral("Actividad: ") +
                                 usuarios::textoFechaSesion(json::campo(sesion, "ultima_actividad"))};
        const QString sucursal = textoDe(sesion, "sucursal_nombre").trimmed();
        if (!sucursal.isEmpty())
            detalles << sucursal;

        auto *fila = new QWidget;
        fila->setObjectName(QStringLiteral("filaSesion"));
        auto *linea = new QHBoxLayout(fila);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->addWidget(
            actual
                ? new AvatarPagina(QColor(0xFFD1FAE5), QColor(paleta::verde), iconos::candadoAbierto, sesion, 18)
                : new AvatarPagina(QColor(paleta::azulPalido), QColor(paleta::azul), iconos::personaPin, sesion, 18));
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto *etiquetaNombre = new EtiquetaRecortada(nombre, 1);
        etiquetaNombre->setEstilo(14, QFont::Bold);
        etiquetaNombre->setColor(QColor(paleta::textoOscuro));
        textos->addWidget(etiquetaNombre);
        auto *etiquetaDetalle = new EtiquetaRecortada(detalles.join(QStringLiteral(" | ")), 2);
        etiquetaDetalle->setObjectName(QStringLiteral("detalleSesion"));
        etiquetaDetalle->setEstilo(12, QFont::Normal);
        etiquetaDetalle->setColor(QColor(paleta::textoGris));
        textos->addWidget(etiquetaDetalle);
        linea->addLayout(textos, 1);
        // The session in use gets a badge instead of a button, so this card offers no way to close
        // the session one is working in.
        if (actual) {
            QLabel *pill = etiquetaPlana(QStringLiteral("Actual"), 12, QFont::DemiBold, QColor(paleta::verde));
            pill->setObjectName(QStringLiteral("sesionActual"));
            pill->setStyleSheet(
                QStringLiteral("QLabel { background: #D1FAE5; border-radius: 10px; padding: 3px 10px; }"));
            linea->addWidget(pill);
        } else {
            auto *cerrar = new QPushButton(QStringLiteral("Cerrar"));
            cerrar->setObjectName(QStringLiteral("cerrarSesion"));
            darEstiloSecundario(cerrar);
            // One closing at a time for the whole card: while _cerrandoSesion is set, the button
            // is disabled in every row. The flag is read only while building, so a change to it
            // needs a reconstruir to be seen.
            cerrar->setEnabled(!_cerrandoSesion);
            connect(cerrar, &QPushButton::clicked, this, [yo, sesion] {
                if (yo)
                    tareaVigilada(yo->cerrarSesionActiva(sesion));
            });
            linea->addWidget(cerrar);
        }
        columna->addWidget(fila);
    }
    return tarjeta;
}

void UsuariosPage::snack(const QString &mensaje, QRgb color) {
    SnackBar::showOn(this, mensaje, QColor(color));
}

// The action has to continue the sentence and carry no full stop: "gestionar usuarios" gives "No
// tienes permiso para gestionar usuarios."
void UsuariosPage::mostrarSinPermiso(const QString &accion) {
    snack(QStringLiteral("No tienes permiso para ") + accion + QLatin1Char('.'), paleta::rojo);
}

// Fetches users and then sessions, and publishes both together once the second reply is in. It can
// be started again at any moment, even while an earlier run is waiting.
QCoro::Task<> UsuariosPage::cargarUsuarios() {
    if (!puedeGestionarUsuarios()) {
        // Without the permission the rows already loaded are cleared too, so they do not stay on
        // screen.
        _usuarios = Json::array();
        _cargando = false;
        reconstruir();
        co_return;
    }
    const QPointer<UsuariosPage> yo(this);
    // Numbers the load so that a late reply cannot overwrite a newer one. If load 4 is waiting
    // when load 5 starts, _cargaActual is 5; load 4 then sees 4 != 5 and returns without touching
    // the rows or the spinner, which now belong to load 5.
    const quint64 carga = ++_cargaActual;
    // Taken before the request leaves, so it marks the earliest moment the list can describe.
    // Taken after the reply, it would let an old list settle a change made in between.
    const sinrespuesta::Turno desde = sinrespuesta::tomarTurno();
    _cargando = true;
    reconstruir();
    QString buscar = _buscar ? _buscar->text().trimmed() : QString();
    const ApiService::ListaApi lista = co_await ApiService::listarUsuarios(std::move(buscar));
    if (!yo || carga != _cargaActual)
        co_return;
    const ApiService::ListaApi sesiones = co_await ApiService::listarSesionesActivas();
    // Checked again because a newer load may have started during this second wait as well.
    if (!yo || carga != _cargaActual)
        co_return;
    _usuarios = lista.filas.is_array() ? lista.filas : Json::array();
    _sesionesActivas = sesiones.filas.is_array() ? sesiones.filas : Json::array();
    _cargando = false;
    // Only a list that was really read may settle pending switches. This runs before reconstruir,
    // so the switches it releases are drawn enabled at once.
    if (lista.ok)
        resolverEstadosSinConfirmar(desde);
    reconstruir();
}

// Compares each pending switch with the list just read, tells the user how it ended and forgets
// it. Entries the list cannot answer for stay pending, and their switches stay disabled.
void UsuariosPage::resolverEstadosSinConfirmar(sinrespuesta::Turno desde) {
    for (auto it = _estadoSinConfirmar.begin(); it != _estadoSinConfirmar.end();) {
        // A list asked for before the change's outcome became unknown shows the user as it was.
        const std::optional<bool> activo =
            it.value().desde < desde ? usuarios::activoEnLista(_usuarios, it.key()) : std::nullopt;
        if (!activo) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the stored value. The erase returns the next
        // iterator, so this path must not advance it again.
        const CambioSinConfirmar cambio = it.value();
        it = _estadoSinConfirmar.erase(it);
        // Same state as before means the change did not take. With activoAntes true the request
        // was a deactivation: a list that still says active reports it as not registered, and one
        // that says inactive reports success.
        if (*activo == cambio.activoAntes)
            snack(QStringLiteral("El usuario %1 sigue %2 en el servidor: %3 no se registro. Puedes intentarlo de "
                                 "nuevo.")
                      .arg(cambio.nombre, cambio.activoAntes ? QStringLiteral("activo") : QStringLiteral("inactivo"),
                           cambio.activoAntes ? QStringLiteral("la desactivacion") : QStringLiteral("la activacion")),
                  paleta::ambar);
        else
            snack(QStringLiteral("El usuario %1 ya aparece %2 en el servidor.")
                      .arg(cambio.nombre, *activo ? QStringLiteral("activo") : QStringLiteral("inactivo")),
                  paleta::verde);
    }
}

// Needs no load number like cargarUsuarios: there is no filter, so overlapping runs ask for the
// same thing and the last reply simply replaces the list.
QCoro::Task<> UsuariosPage::cargarSucursales() {
    if (!puedeGestionarUsuarios())
        co_return;
    const QPointer<UsuariosPage> yo(this);
    const ApiService::ListaApi lista = co_await ApiService::listarSucursales();
    if (!yo)
        co_return;
    _sucursales = usuarios::sucursalesOfrecidas(lista.filas);
}

// Creates a user when the argument is not an object and edits it otherwise. The order is
// permission, password, branches, form, reload and message; leaving at any question ends it with
// nothing sent from here.
QCoro::Task<> UsuariosPage::abrirFormularioUsuario(Json usuarioEditando) {
    if (!puedeGestionarUsuarios()) {
        mostrarSinPermiso(QStringLiteral("gestionar usuarios"));
        co_return;
    }
    const QPointer<UsuariosPage> yo(this);
    const bool editando = usuarioEditando.is_object();
    QString mensaje =
        editando ? QStringLiteral("Vas a editar usuario, rol o permisos. Esta acción requiere contraseña.")
                 : QStringLiteral("Vas a crear un nuevo usuario del sistema. Esta acción requiere contraseña.");
    QString titulo =
        editando ? QStringLiteral("Confirmar edición de usuario") : QStringLiteral("Confirmar creación de usuario");
    const bool confirmado = co_await confirmarPasswordCritico(this, std::move(mensaje), std::move(titulo));
    if (!yo || !confirmado)
        co_return;
    // Covers a first load that failed or has not finished. If the list is still empty afterwards,
    // the form opens anyway with no branches to offer.
    if (_sucursales.empty()) {
        co_await cargarSucursales();
        if (!yo)
            co_return;
    }
    const ResultadoFormularioUsuario resultado =
        co_await abrirFormularioUsuarioSheet(this, usuarioEditando, _sucursales);
    if (!yo)
        co_return;
    // Closed before it was known whether the save was kept: the list shows it.
    if (resultado.sinConfirmar) {
        co_await cargarUsuarios();
        co_return;
    }
    if (!resultado.guardado)
        co_return;
    // The list is read again before the message, so the saved user is normally on screen when it
    // appears. A newer load can cut this one short, and the message is shown all the same.
    co_await cargarUsuarios();
    if (!yo)
        co_return;
    // A notice here means the user was saved but a later step failed, so it replaces the plain
    // success message instead of being shown as an error.
    if (!resultado.aviso.isEmpty())
        snack(resultado.aviso, paleta::ambar);
    else
        snack(QStringLiteral("Usuario guardado correctamente"), paleta::verde);
}

// Flips the state the card showed: an active user is deactivated and an inactive one activated. It
// asks twice, first for a yes and then for the password, before sending anything.
QCoro::Task<> UsuariosPage::cambiarEstadoUsuario(Json usuario) {
    if (!puedeGestionarUsuarios()) {
        mostrarSinPermiso(QStringLiteral("activar o desactivar usuarios"));
        co_return;
    }
    const qint64 id = usuarios::idDe(usuario);
    // Ignores rows without a positive id, users with a change already under way and users whose
    // last change is still unresolved. The last test matters even though the switch is disabled,
    // since a click can come from a card drawn earlier.
    if (id < 1 || _cambiandoEstado.contains(id) || _estadoSinConfirmar.contains(id))
        co_return;
    // One change at a time per user, from the first question to the reply.
    _cambiandoEstado.insert(id);
    const QPointer<UsuariosPage> yo(this);
    // Lives in the coroutine frame, so every co_return below frees the user, including refusals.
    // It tests the page first because the frame can end after the page is gone.
    const auto liberar = qScopeGuard([yo, id] {
        if (yo)
            yo->_cambiandoEstado.remove(id);
    });
    const bool activo = usuarios::valorTrue(json::campo(usuario, "activo"));
    const bool propietario = usuarios::valorTrue(json::campo(usuario, "es_propietario_farmacia"));
    // Blocks only deactivating the owner; an inactive owner can still be activated. It stands
    // before the questions so that nobody confirms a change that will be refused.
    if (activo && propietario) {
        snack(QStringLiteral("No puedes desactivar al propietario de la farmacia"), paleta::ambar);
        co_return;
    }
    QString nombre = textoDe(usuario, "nombre");
    if (nombre.isEmpty())
        nombre = textoDe(usuario, "usuario");
    if (nombre.isEmpty())
        nombre = QStringLiteral("Usuario");
    const QString accion = activo ? QStringLiteral("desactivar") : QStringLiteral("activar");
    PreguntaConfirmacion pregunta{
        .titulo = activo ? QStringLiteral("Desactivar usuario") : QStringLiteral("Activar usuario"),
        .texto = QStringLiteral("¿Seguro que quieres ") + accion + QStringLiteral(" a ") + nombre + QLatin1Char('?'),
        .textoSi = activo ? QStringLiteral("Desactivar") : QStringLiteral("Activar"),
        .textoNo = QStringLiteral("Cancelar"),
        .destructiva = activo,
    };
    const bool seguro = co_await preguntarConfirmacion(this, std::move(pregunta));
    if (!yo || !seguro)
        co_return;
    QString mensaje = QStringLiteral("Vas a ") + accion + QStringLiteral(" al usuario ") + nombre +
                      QStringLiteral(". Esta acción requiere contraseña.");
    QString titulo = QStringLiteral("Confirmar cambio de usuario");
    const bool confirmado = co_await confirmarPasswordCritico(this, std::move(mensaje), std::move(titulo));
    if (!yo || !confirmado)
        co_return;
    auto pedido = activo ? ApiService::_desactivarUsuarioConEstado(id) : ApiService::_activarUsuarioConEstado(id);
    const ApiService::MapaConEstado envio = co_await pedido;
    if (!yo)
        co_return;
    if (ApiService::_resultadoDesconocido(envio)) {
        const sinrespuesta::Escritura escritura{
            (activo ? QStringLiteral("la desactivacion") : QStringLiteral("la activacion")) +
                QStringLiteral(" del usuario ") + nombre,
            QStringLiteral("quedo registrada"), QStringLiteral("la lista de usuarios")};
        // Recorded before the reload below, so its turn comes before the one cargarUsuarios takes
        // and that very list is able to settle it. The old state is kept to tell afterwards
        // whether the change took.
        _estadoSinConfirmar.insert(id, CambioSinConfirmar{activo, nombre, sinrespuesta::tomarTurno()});
        reconstruir();
        snack(sinrespuesta::avisoDesconocido(escritura), paleta::ambar);
        co_await cargarUsuarios();
        // Still pending after the reload means that this read settled nothing: it failed, was
        // overtaken by a newer load, or gave no state for this user. The switch stays disabled
        // until a later list does.
        if (yo && _estadoSinConfirmar.contains(id))
            snack(sinrespuesta::avisoLecturaFallida(escritura), paleta::rojo);
        co_return;
    }
    const Json &respuesta = envio.respuesta;
    if (json::campo(respuesta, "ok") == true) {
        co_await cargarUsuarios();
        if (!yo)
            co_return;
        snack(activo ? QStringLiteral("Usuario desactivado") : QStringLiteral("Usuario activado"), paleta::verde);
        co_return;
    }
    // The server refused, so the rows are left as they were and no reload is made; its own text is
    // preferred over the generic one.
    const Json &error = json::campo(respuesta, "error");
    snack(error.is_null() ? QStringLiteral("No se pudo cambiar el estado") : json::texto(error), paleta::rojo);
}

// Closes another session after a yes or no question, without asking for the password as the user
// changes do.
QCoro::Task<> UsuariosPage::cerrarSesionActiva(Json sesion) {
    if (_cerrandoSesion)
        co_return;
    QString id = textoDe(sesion, "id").trimmed();
    if (id.isEmpty())
        co_return;
    const Json &valorNombre = json::campo(sesion, "nombre");
    const QString nombre = valorNombre.is_null() ? QStringLiteral("Usuario") : json::texto(valorNombre).trimmed();
    const QPointer<UsuariosPage> yo(this);
    PreguntaConfirmacion pregunta{.titulo = QStringLiteral("Cerrar sesion"),
                                  .texto = QStringLiteral("Cerrar la sesion activa de ") + nombre + QLatin1Char('?'),
                                  .textoSi = QStringLiteral("Cerrar"),
                                  .textoNo = QStringLiteral("Cancelar")};
    const bool cerrar = co_await preguntarConfirmacion(this, std::move(pregunta));
    // The flag is tested a second time because another closing may have started while this
    // question was open. It is set only after the yes, so an open question does not block the
    // other rows.
    if (!yo || !cerrar || _cerrandoSesion)
        co_return;
    _cerrandoSesion = true;
    reconstruir();
    const Json respuesta = co_await ApiService::cerrarSesionActiva(std::move(id));
    if (!yo)
        co_return;
    // Cleared before the reload, whose rebuilds then draw the buttons enabled again.
    _cerrandoSesion = false;
    // Takes the reply's message, then its error, then a neutral text, so the notice is never
    // blank. Its colour depends on ok alone, whichever text was chosen.
    QString mensaje = textoDe(respuesta, "message");
    if (mensaje.isEmpty())
        mensaje = textoDe(respuesta, "error");
    if (mensaje.isEmpty())
        mensaje = QStringLiteral("Solicitud procesada");
    snack(mensaje, json::campo(respuesta, "ok") == true ? paleta::verde : paleta::rojo);
    // Reloads after a refusal too, so the card shows the sessions the server now lists and not
    // those from before the attempt.
    co_await cargarUsuarios();
}
