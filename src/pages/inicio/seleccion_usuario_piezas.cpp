/*
 * Builds the cards, the grid and the two modal questions used to pick who is entering. The grid
 * turns a JSON array into cards and forwards each card's signal unchanged, so a listener needs
 * only the grid. Both dialog functions are coroutines: they build the dialog, suspend on
 * abrirYEsperar and resume with its result code, while the answer itself travels in a shared_ptr
 * that a button's lambda fills before accept(). A card can be used at once, because its photo is
 * looked up by a coroutine started at the end of its constructor and covers the drawn disc only
 * once it has loaded.
 */
#include "pages/inicio/seleccion_usuario_piezas.h"

#include "core/espera_unica.h"
#include "core/fuente_foto.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/imagen_red.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"
#include "widgets/texto_recortado.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The darker gold fills the administrator's disc; the lighter one outlines the administrator's
// card while it lacks the focus.
constexpr QRgb kOro = 0xFFD99A06;
constexpr QRgb kBordeOro = 0xFFF2C14E;

// A circle of `diametro`: the photo once it has loaded, else a disc with the
// user's initial, or with an award for the administrator look.
class AvatarSeleccion final : public QWidget {
public:
    AvatarSeleccion(const QString &nombre, bool administrador, int diametro, QWidget *parent)
        : QWidget(parent), _administrador(administrador) {
        setObjectName(QStringLiteral("avatarSeleccion"));
        setFixedSize(diametro, diametro);
        const QString limpio = nombre.trimmed();
        // The name is trimmed first, so "  ana" gives "A" and a name of blanks gives "U". A first
        // character outside the basic plane takes two QChars; cutting after one would leave half a
        // surrogate pair, which cannot be drawn.
        if (limpio.isEmpty())
            _inicial = QStringLiteral("U");
        else
            _inicial = limpio.left(limpio.at(0).isHighSurrogate() && limpio.size() > 1 ? 2 : 1).toUpper();
    }

    // Lays an image over the disc instead of replacing it, so an empty address, a slow load or a
    // failed one leaves the disc in view. The avatar's size is fixed, so the geometry set here
    // needs no later update.
    void mostrarFoto(const QUrl &fuente) {
        if (fuente.isEmpty())
            return;
        auto *imagen = new ImagenRed(this);
        imagen->setObjectName(QStringLiteral("fotoSeleccion"));
        imagen->setGeometry(rect());
        imagen->setCircular(true);
        imagen->setAjuste(ImagenRed::Ajuste::Cubrir);
        imagen->hide();
        // Connected before setUrl, so that a state reported while the address is being set is not
        // missed. Leaving Lista hides the image again and uncovers the disc.
        connect(imagen, &ImagenRed::estadoCambiado, this,
                [imagen](ImagenRed::Estado estado) { imagen->setVisible(estado == ImagenRed::Estado::Lista); });
        imagen->setUrl(fuente);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(QColor(_administrador ? kOro : paleta::azul));
        pintor.drawEllipse(rect());
        // The award takes the place of the initial, hence the early return. On a card's 58 pixel
        // avatar it is drawn at 29.
        if (_administrador) {
            iconos::pintar(pintor, QRectF(rect()), iconos::premio, Qt::white, height() / 2);
            return;
        }
        pintor.setPen(Qt::white);
        QFont f = font();
        // The multiplication comes first because this is integer arithmetic: 58 * 2 / 5 gives 23,
        // while 2 / 5 alone would be 0.
        f.setPixelSize(height() * 2 / 5);
        f.setBold(true);
        pintor.setFont(f);
        pintor.drawText(rect(), Qt::AlignCenter, _inicial);
    }

private:
    bool _administrador;
    QString _inicial;
};

QLabel *etiquetaPlana(const QString &texto, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Names and roles come from data. QLabel's default is to guess the format, so without this a
    // text that looks like rich text would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(texto);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- dialogs

QCoro::Task<std::optional<AccesoUsuario>> _pedirAccesoUsuarioDialog(QWidget *contexto, Json usuario) {
    // Without a context the dialog has no parent window. `contexto` is read only here, before the
    // wait, so it may go away while the dialog is open; `usuario` is a copy held by the coroutine.
    auto *dialogo = new QDialog(contexto ? contexto->window() : nullptr);
    dialogo->setObjectName(QStringLiteral("pinDialog"));
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialogo->setWindowTitle(FarmaciaSesionService::nombreUsuario(usuario));
    dialogo->setModal(true);

    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(0);

    auto *titulo = etiquetaPlana(FarmaciaSesionService::nombreUsuario(usuario), dialogo);
    titulo->setObjectName(QStringLiteral("pinTitulo"));
    titulo->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: #0F172A;"));
    columna->addWidget(titulo);
    columna->addSpacing(10);

    auto *contenido = new QWidget(dialogo);
    contenido->setFixedWidth(360);
    auto *cuerpo = new QVBoxLayout(contenido);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(0);
    auto *rol = etiquetaPlana(FarmaciaSesionService::rolUsuario(usuario), contenido);
    rol->setObjectName(QStringLiteral("pinRol"));
    rol->setStyleSheet(QStringLiteral("color: #64748B;"));
    cuerpo->addWidget(rol);
    cuerpo->addSpacing(16);

    auto *etiquetaPin = etiquetaPlana(QStringLiteral("PIN"), contenido);
    etiquetaPin->setStyleSheet(QStringLiteral("color: #334155; font-weight: 600;"));
    cuerpo->addWidget(etiquetaPin);
    cuerpo->addSpacing(6);

    auto *campo = new QLineEdit(contenido);
    campo->setObjectName(QStringLiteral("pinField"));
    campo->setEchoMode(QLineEdit::Password);
    // The upper bound can be enforced while typing, but the lower bound of 4 cannot, since each
    // PIN passes through shorter texts on its way; `confirmar` checks that one.
    campo->setMaxLength(6);
    // Only ASCII digits: a letter, a sign or another script's digit is dropped.
    campo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), campo));
    campo->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    campo->setPlaceholderText(QStringLiteral("PIN"));
    campo->setMinimumHeight(42);
    campo->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    campo->addAction(iconos::qicon(iconos::pin, QColor(paleta::pizarra), 16), QLineEdit::LeadingPosition);
    cuerpo->addWidget(campo);

    auto *error = etiquetaPlana(QString(), contenido);
    error->setObjectName(QStringLiteral("pinError"));
    error->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 700; margin-top: 6px;"));
    error->hide();
    cuerpo->addWidget(error);
    columna->addWidget(contenido);
    columna->addSpacing(18);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("pinCancelar"), false, dialogo);
    auto *entrar = botonDialogo(QStringLiteral("Entrar"), QStringLiteral("pinEntrar"), true, dialogo);
    iconos::ponerEn(entrar, iconos::entrar, Qt::white, 18);
    acciones->addWidget(cancelar);
    acciones->addWidget(entrar);
    columna->addLayout(acciones);

    // Shared between the coroutine and the lambda, so the PIN is out of the field before the
    // dialog closes and no widget has to be read after the wait.
    auto pinElegido = std::make_shared<QString>();
    auto confirmar = [dialogo, campo, error, pinElegido] {
        const QString pin = campo->text().trimmed();
        // "123" shows the error and keeps the dialog open; "0123" passes and keeps its leading
        // zero, because the PIN stays text throughout.
        if (pin.size() < 4 || pin.size() > 6) {
            // Once shown, the error stays until the dialog closes.
            error->setText(QStringLiteral("Usa un PIN de 4 a 6 digitos."));
            error->show();
            return;
        }
        *pinElegido = pin;
        dialogo->accept();
    };
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(entrar, &QPushButton::clicked, dialogo, confirmar);
    // QLineEdit emits returnPressed only for text its validator accepts. The pattern accepts 0 to
    // 6 digits, so Enter on "12" still reaches `confirmar` and shows the error; a pattern that
    // demanded 4 digits would make Enter do nothing there.
    QObject::connect(campo, &QLineEdit::returnPressed, dialogo, confirmar);

    campo->setFocus();
    const int resultado = co_await abrirYEsperar(dialogo);
    // QDialog reports Escape and closing the window as Rejected, just like Cancelar. The second
    // test keeps an accepted dialog without a stored PIN from returning an empty one.
    if (resultado != QDialog::Accepted || pinElegido->isEmpty())
        co_return std::nullopt;
    const AccesoUsuario acceso{*pinElegido};
    co_return acceso;
}

QCoro::Task<CambioFarmacia> _confirmarCambioFarmacia(QWidget *contexto, int ventasPendientes) {
    auto *dialogo = new QDialog(contexto ? contexto->window() : nullptr);
    dialogo->setObjectName(QStringLiteral("cambiarFarmaciaDialog"));
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialogo->setWindowTitle(QStringLiteral("Cambiar farmacia"));
    dialogo->setModal(true);

    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    auto *titulo = etiquetaPlana(QStringLiteral("Cambiar farmacia"), dialogo);
    titulo->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: #0F172A;"));
    columna->addWidget(titulo);
    columna->addSpacing(10);
    QString aviso = QStringLiteral("Se pedira correo y contrasena de Tarvessa otra vez en este equipo.");
    // The count picks the wording: 0 leaves only the first sentence, 1 uses the singular, and 3
    // gives "Hay 3 ventas". The buttons below follow the same split at 0, so the text and the
    // choices offered must change together.
    if (ventasPendientes == 1)
        aviso += QStringLiteral("\n\nHay 1 venta de esta farmacia sin enviar al servidor. Si la conservas, se "
                                "enviara cuando esta farmacia vuelva a entrar en este equipo; si no, se borrara.");
    else if (ventasPendientes > 1)
        aviso += QStringLiteral("\n\nHay %1 ventas de esta farmacia sin enviar al servidor. Si las conservas, se "
                                "enviaran cuando esta farmacia vuelva a entrar en este equipo; si no, se borraran.")
                     .arg(ventasPendientes);
    auto *texto = etiquetaPlana(aviso, dialogo);
    texto->setObjectName(QStringLiteral("cambiarFarmaciaTexto"));
    texto->setMinimumWidth(340);
    columna->addWidget(texto);
    columna->addSpacing(18);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cambiarCancelar"), false, dialogo);
    acciones->addWidget(cancelar);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    // The answer beyond accepted or rejected.
    auto eleccion = std::make_shared<CambioFarmacia>(CambioFarmacia::cancelado);
    // The outer lambda may capture by reference because it is called only while the dialog is
    // being built. The inner one runs on a later click, when the parameter `valor` no longer
    // exists, so it holds copies.
    const auto boton = [&](const QString &textoBoton, const QString &nombre, bool principal, CambioFarmacia valor) {
        auto *b = botonDialogo(textoBoton, nombre, principal, dialogo);
        acciones->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, dialogo, [dialogo, eleccion, valor] {
            *eleccion = valor;
            dialogo->accept();
        });
    };
    // With sales waiting there are two ways to accept, and keeping them is the highlighted one.
    // With none, Continuar answers borrarVentas, so a caller cannot tell it from an explicit
    // Borrar ventas.
    if (ventasPendientes > 0) {
        boton(QStringLiteral("Borrar ventas"), QStringLiteral("cambiarBorrarVentas"), false,
              CambioFarmacia::borrarVentas);
        boton(QStringLiteral("Conservar ventas"), QStringLiteral("cambiarConservarVentas"), true,
              CambioFarmacia::conservarVentas);
    } else {
        boton(QStringLiteral("Continuar"), QStringLiteral("cambiarContinuar"), true, CambioFarmacia::borrarVentas);
    }
    columna->addLayout(acciones);

    const int resultado = co_await abrirYEsperar(dialogo);
    // The stored choice counts only when the dialog was accepted; any other ending is a cancel.
    co_return resultado == QDialog::Accepted ? *eleccion : CambioFarmacia::cancelado;
}

QUrl _imagenPerfilUsuario(const QString &foto) {
    return fuente_foto::fuenteFoto(foto);
}

int _columnasUsuarios(double ancho) {
    // Both limits are inclusive and the wider one must be tested first: 619 gives 1 column, 620
    // and 899 give 2, 900 gives 3.
    if (ancho >= 900)
        return 3;
    if (ancho >= 620)
        return 2;
    return 1;
}

// ---- grid layout

CuadriculaAdaptable *crearCuadriculaUsuarios(QWidget *parent) {
    // The preferred width of 980 lies above the 900 limit, so a grid that gets it shows three
    // columns. Two gaps of 14 leave 952, about 317 per cell, and 317 / 1.35 makes each some 235
    // high. A change to the gap, the aspect or the limits shifts these sizes together.
    CuadriculaAdaptable::Medidas medidas;
    medidas.aspecto = 1.35;
    medidas.aspectoUnaColumna = 1.35;
    medidas.espacio = 14;
    medidas.columnas = [](int ancho) { return _columnasUsuarios(ancho); };
    medidas.anchoPreferido = 980;
    return new CuadriculaAdaptable(std::move(medidas), parent);
}

// ---- card

_UsuarioCard::_UsuarioCard(Json usuario, QWidget *parent)
    : QWidget(parent), _usuario(std::move(usuario)),
      _administrador(FarmaciaSesionService::rolUsuario(_usuario) == QLatin1String("Administrador")) {
    // The initializer list works out the role from `_usuario`, since the parameter has already
    // been moved from. That relies on `_usuario` being declared before `_administrador`. The
    // administrator look depends on the exact role text, so renaming that role in the service
    // would silently drop it.
    setObjectName(QStringLiteral("usuarioCard"));
    setProperty("usuarioKey", FarmaciaSesionService::usuarioKey(_usuario));
    setCursor(Qt::PointingHandCursor);
    // Lets the card take the focus by Tab as well as by click; without it keyPressEvent would not
    // be reached.
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the card when the pointer enters or leaves; paintEvent reads underMouse()
    // and would otherwise show a stale background.
    setAttribute(Qt::WA_Hover);

    const QString nombre = FarmaciaSesionService::nombreUsuario(_usuario);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(18, 16, 18, 16);
    fila->setSpacing(14);

    auto *avatar = new AvatarSeleccion(nombre, _administrador, 58, this);
    // Kept as a plain QWidget because the avatar's class is local to this source and the header
    // cannot name it; cargarFoto casts it back.
    _avatar = avatar;
    fila->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *columna = new QVBoxLayout;
    columna->setSpacing(4);
    columna->addStretch(1);
    auto *etiquetaNombre = new EtiquetaRecortada(nombre, 1, this);
    etiquetaNombre->setObjectName(QStringLiteral("usuarioNombre"));
    etiquetaNombre->setEstilo(16, QFont::Bold);
    etiquetaNombre->setColor(QColor(paleta::textoOscuro));
    columna->addWidget(etiquetaNombre);
    auto *etiquetaRol = new EtiquetaRecortada(FarmaciaSesionService::rolUsuario(_usuario), 1, this);
    etiquetaRol->setObjectName(QStringLiteral("usuarioRol"));
    etiquetaRol->setEstilo(13, QFont::Normal);
    etiquetaRol->setColor(QColor(paleta::textoGris));
    columna->addWidget(etiquetaRol);

    // Only a JSON boolean true counts as a local PIN. False, a number 1 or the text "true" all
    // give the "PIN servidor" badge.
    const Json &pin = json::campo(_usuario, "pin_configurado");
    const bool pinLocal = pin.is_boolean() && pin.get<bool>();
    _insignia = new QLabel(pinLocal ? QStringLiteral("PIN local") : QStringLiteral("PIN servidor"), this);
    _insignia->setObjectName(QStringLiteral("usuarioPin"));
    _insignia->setTextFormat(Qt::PlainText);
    _insignia->setStyleSheet(pinLocal ? QStringLiteral("QLabel { color: #059669; background: #ECFDF5;"
                                                       " border-radius: 8px; padding: 2px 8px; font-weight: 600; }")
                                      : QStringLiteral("QLabel { color: #2563EB; background: #EFF6FF;"
                                                       " border-radius: 8px; padding: 2px 8px; font-weight: 600; }"));
    columna->addWidget(_insignia, 0, Qt::AlignLeft);
    columna->addStretch(1);
    fila->addLayout(columna, 1);

    auto *chevron = iconos::etiqueta(iconos::siguiente, QColor(paleta::pizarra), 26, this);
    chevron->setObjectName(QStringLiteral("usuarioChevron"));
    fila->addWidget(chevron, 0, Qt::AlignVCenter);

    // Stays last: a QCoro task starts running at once, and this one uses `_avatar`. The returned
    // task is dropped and the coroutine carries on by itself.
    cargarFoto();
}

QString _UsuarioCard::textoInsignia() const {
    return _insignia->text();
}

QCoro::Task<> _UsuarioCard::cargarFoto() {
    // The card can be destroyed during the lookup, for instance along with its grid. The guarded
    // pointer detects that, and the local copy of the user keeps the argument alive for the
    // awaited call even when the card is gone.
    QPointer<_UsuarioCard> yo(this);
    const Json usuario = _usuario;
    QString foto;
    try {
        foto = co_await FarmaciaSesionService::fotoPerfilUsuario(usuario);
    } catch (...) {
        // Nobody awaits this task, so a failed lookup ends here and the disc simply remains.
        co_return;
    }
    if (!yo)
        co_return;
    // Touches members only after the check above. The address is stored as soon as it is known,
    // while the image may still be loading.
    _foto = _imagenPerfilUsuario(foto);
    static_cast<AvatarSeleccion *>(_avatar)->mostrarFoto(_foto);
}

void _UsuarioCard::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    // The focus colour is applied last, so a focused administrator card turns from gold to blue
    // and keeps its double width.
    QColor borde(_administrador ? kBordeOro : paleta::borde);
    if (hasFocus())
        borde = QColor(paleta::azul);
    const bool encima = underMouse();
    pintor.setPen(QPen(borde, _administrador || hasFocus() ? 2.0 : 1.0));
    pintor.setBrush(encima ? QColor(paleta::fondoClaro) : QColor(Qt::white));
    // The pen is centred on the outline, so a width of 2 reaches 1 pixel outwards. The inset of 1
    // keeps that half inside the widget, where it would otherwise be clipped.
    pintor.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
}

void _UsuarioCard::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
    // position test lets a user cancel by dragging off the card before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tocado(_usuario);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void _UsuarioCard::keyPressEvent(QKeyEvent *event) {
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys go to the base
    // class, so that parents can still handle them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT tocado(_usuario);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- grid

_UsuariosGrid::_UsuariosGrid(const Json &usuarios, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("usuariosGrid"));
    // The canvas follows the viewport's width, on which the number of columns depends. That is
    // also why no horizontal scroll bar is wanted.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto *lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("usuariosGridLienzo"));
    lienzo->setAutoFillBackground(false);
    // Anything but a filled array, such as null or an object, counts as no users. In that case
    // `_tarjetas` stays empty and `_cuadricula` stays null, so callers of cuadricula() must allow
    // for null.
    const bool vacio = !usuarios.is_array() || usuarios.empty();
    if (vacio) {
        auto *centro = new QVBoxLayout(lienzo);
        centro->setContentsMargins(0, 0, 0, 0);
        auto *tarjeta = new Tarjeta(lienzo);
        tarjeta->setObjectName(QStringLiteral("sinUsuarios"));
        tarjeta->setFondo(Qt::white);
        tarjeta->setSombra(false);
        auto *dentro = new QVBoxLayout(tarjeta);
        auto *texto =
            etiquetaPlana(QStringLiteral("No hay usuarios activos. Entra con correo para sincronizar."), tarjeta);
        texto->setObjectName(QStringLiteral("sinUsuariosTexto"));
        texto->setAlignment(Qt::AlignCenter);
        texto->setStyleSheet(QStringLiteral("color: #334155; font-size: 15px;"));
        dentro->addWidget(texto);
        centro->addStretch(1);
        centro->addWidget(tarjeta, 0, Qt::AlignHCenter);
        centro->addStretch(1);
    } else {
        _cuadricula = crearCuadriculaUsuarios(lienzo);
        for (const Json &usuario : usuarios) {
            auto *tarjeta = new _UsuarioCard(usuario, lienzo);
            _cuadricula->addWidget(tarjeta);
            _tarjetas.append(tarjeta);
            // Signal to signal: the chosen user's JSON passes through as the card emitted it.
            connect(tarjeta, &_UsuarioCard::tocado, this, &_UsuariosGrid::usuarioElegido);
        }
    }
    // The canvas was created without a parent, and the scroll area takes ownership of it here.
    // QScrollArea needs the widget's layout to be set beforehand, so this comes after both
    // branches.
    setWidget(lienzo);
    // setWidget fills the widget's background; the page shows through instead.
    lienzo->setAutoFillBackground(false);
}
