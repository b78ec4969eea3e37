/*
 * Builds small widgets whose labels and layouts are made once in the constructor; those with a
 * shape of their own draw it in paintEvent, under their child labels, from stored colours and the
 * current size. ProductThumb and AvatarUsuario also change after construction: both turn an
 * address into a source through fuente_foto::fuenteFoto and create an ImagenRed child only when
 * that source is not empty. The child's state signal then decides between picture and fallback and
 * asks for a repaint. In both, the signal is connected before setUrl, so a state reported during
 * that call is not missed.
 */
#include "widgets/dashboard_piezas.h"

#include "core/fuente_foto.h"
#include "widgets/assets.h"
#include "widgets/iconos.h"
#include "widgets/imagen_red.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace dashboard {

// `radio` is a corner radius in pixels, so a circle needs half of `tamano`: ActivityRow passes 46
// and 23.
InsigniaIcono::InsigniaIcono(std::optional<iconos::Icono> icono, const QColor &colorIcono, const QColor &fondo,
                             int tamano, int radio, QWidget *parent)
    : QWidget(parent), _icono(icono), _colorIcono(colorIcono), _fondo(fondo), _radio(radio) {
    setFixedSize(tamano, tamano);
}

void InsigniaIcono::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(_fondo);
    pintor.drawRoundedRect(QRectF(rect()), _radio, _radio);
    // The icon takes half the badge's height but at least 10 pixels: a badge of 46 gives 23, one
    // of 16 gives 10 instead of 8.
    if (_icono)
        iconos::pintar(pintor, QRectF(rect()), *_icono, _colorIcono, std::max(10, height() / 2));
}

// The Maximum policy stops a layout from stretching the badge past what its text needs, and the
// maximum width caps that again for long texts.
BigBadge::BigBadge(const QString &contenido, QWidget *parent)
    : QFrame(parent), _texto(etiquetaRecortada(contenido, 1, 13, QFont::Bold, paleta::azul, this)) {
    setObjectName(QStringLiteral("bigBadge"));
    setMaximumWidth(260);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 8, 14, 8);
    fila->addWidget(_texto);
}

void BigBadge::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setBrush(QColor(paleta::azulPalido));
    pintor.setPen(QPen(QColor(paleta::azulBorde), 1));
    // A pen 1 wide is centred on its path, so the box is drawn half a pixel inside the widget; on
    // the edge itself the outer half of the line would be clipped.
    pintor.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// The label's colour comes from the parameter, not from _color: members are set in declaration
// order, and _color follows _texto, so it has no value yet at that point.
StatusPill::StatusPill(const QString &contenido, const QColor &color, QWidget *parent)
    : QFrame(parent), _texto(etiquetaRecortada(contenido, 1, 12, QFont::Bold, color.rgba(), this)), _color(color) {
    setObjectName(QStringLiteral("statusPill"));
    setMaximumWidth(180);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 5, 10, 5);
    fila->addWidget(_texto);
}

void StatusPill::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(paleta::conOpacidad(_color, 0.12));
    // Half the current height makes both ends full half-circles whatever the font gives: a pill 26
    // high gets a radius of 13.
    const qreal radio = height() / 2.0;
    pintor.drawRoundedRect(QRectF(rect()), radio, radio);
}

TableText::TableText(const QString &contenido, bool negrita, QWidget *parent)
    : EtiquetaRecortada(contenido, 2, parent) {
    setMaximumWidth(240);
    setEstilo(13, negrita ? QFont::Bold : QFont::Normal);
    setColor(QColor(negrita ? paleta::textoOscuro : 0xFF334155));
}

// The fixed label width lines up the values of rows stacked above each other. Both labels are held
// at the top, so a value taller than its label still starts level with it.
InfoRow::InfoRow(const QString &etiqueta, const QString &valor, QWidget *parent)
    : QWidget(parent), _valor(etiquetaRecortada(valor, 0, 14, QFont::Bold, paleta::textoOscuro, this)) {
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 4, 0, 4);
    fila->setSpacing(10);
    auto *nombre = etiquetaRecortada(etiqueta, 0, 13, QFont::Normal, paleta::textoGris, this);
    nombre->setFixedWidth(130);
    fila->addWidget(nombre, 0, Qt::AlignTop);
    fila->addWidget(_valor, 1, Qt::AlignTop);
}

InfoPill::InfoPill(iconos::Icono icono, const QString &etiqueta, const QString &valor, QWidget *parent)
    : Tarjeta(parent), _valor(etiquetaRecortada(valor, 1, 14, QFont::Bold, paleta::textoOscuro, this)) {
    setFondo(QColor(paleta::fondoClaro));
    setRadio(16);
    setSombra(false);
    setRelleno(14, 12);
    setFixedWidth(220);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    fila->addWidget(iconos::etiqueta(icono, QColor(paleta::azul), 20, this));
    auto *columna = new QVBoxLayout;
    columna->setSpacing(2);
    columna->addWidget(etiquetaRecortada(etiqueta, 1, 12, QFont::Normal, paleta::textoGris, this));
    columna->addWidget(_valor);
    fila->addLayout(columna, 1);
}

// The choice between picture and badge is made once here, and muestraAsset() reports it
// afterwards. Both take 46 by 46, so titles line up in a list that mixes them.
ActivityRow::ActivityRow(const Activity &actividad, QWidget *parent)
    : Tarjeta(parent), _titulo(etiquetaRecortada(actividad.titulo, 1, 14, QFont::Bold, paleta::textoOscuro, this)),
      _subtitulo(etiquetaRecortada(actividad.subtitulo, 2, 13, QFont::Normal, paleta::textoGris, this)) {
    setObjectName(QStringLiteral("activityRow"));
    setFondo(QColor(paleta::fondoClaro));
    setBorde(QColor(paleta::borde));
    setRadio(16);
    setSombra(false);
    setRelleno(12, 12);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);

    const QPixmap imagen = cargarAsset(actividad.asset);
    _conAsset = !imagen.isNull();
    if (_conAsset) {
        auto *foto = new QLabel(this);
        foto->setFixedSize(46, 46);
        foto->setAlignment(Qt::AlignCenter);
        // The proportions are kept, so a picture of 92 by 46 becomes 46 by 23 and is centred in
        // its square by the label's alignment.
        foto->setPixmap(imagen.scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        fila->addWidget(foto, 0, Qt::AlignVCenter);
    } else {
        fila->addWidget(new InsigniaIcono(actividad.icono, actividad.color, paleta::conOpacidad(actividad.color, 0.12),
                                          46, 23, this),
                        0, Qt::AlignVCenter);
    }
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
    fila->addLayout(columna, 1);
}

// The rows belong to the returned container, which the caller must own when it gives no parent. An
// empty list gives an empty container, not null.
QWidget *filasActividad(const QList<Activity> &actividades, QWidget *parent) {
    auto *contenedor = new QWidget(parent);
    auto *columna = new QVBoxLayout(contenedor);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    for (const Activity &actividad : actividades)
        columna->addWidget(new ActivityRow(actividad, contenedor));
    return contenedor;
}

ProductThumb::ProductThumb(const QString &direccion, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("productThumb"));
    setFixedSize(46, 46);
    mostrar(direccion);
}

void ProductThumb::mostrar(const QString &direccion) {
    // The picture shown before goes, with its load if still on its way.
    delete _imagen;
    // Cleared at once because the return below may leave no new picture, and the next call would
    // then delete the same object again.
    _imagen = nullptr;
    _vista = Vista::SinImagen;
    update();
    const QUrl fuente = fuente_foto::fuenteFoto(direccion);
    if (fuente.isEmpty())
        return;
    // Set before the load starts, so this view covers a picture still loading as well as one
    // already shown.
    _vista = Vista::Imagen;
    _imagen = new ImagenRed(this);
    _imagen->setGeometry(rect());
    _imagen->setRadio(10);
    connect(_imagen, &ImagenRed::estadoCambiado, this, [this](ImagenRed::Estado estado) {
        // Any state other than a failure brings the picture back, so a load that succeeds after a
        // failure also replaces the broken-picture icon.
        if (estado == ImagenRed::Estado::Fallida) {
            _vista = Vista::ImagenRota;
            _imagen->hide();
        } else {
            _vista = Vista::Imagen;
            _imagen->show();
        }
        update();
    });
    _imagen->setUrl(fuente);
    // A child added to a widget already on screen stays hidden until shown. The view is read again
    // because a failure reported inside setUrl has already set ImagenRota, and the child must then
    // stay hidden.
    _imagen->setVisible(_vista == Vista::Imagen);
}

void ProductThumb::paintEvent(QPaintEvent *) {
    // The child covers the whole widget and does the drawing, so no placeholder is painted here,
    // even during loading.
    if (_vista == Vista::Imagen)
        return;
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(QColor(paleta::fondoGris));
    pintor.drawEllipse(QRectF(rect()).center(), 22, 22);
    iconos::pintar(pintor, QRectF(rect()), _vista == Vista::SinImagen ? iconos::medicamento : iconos::imagenRota,
                   QColor(paleta::textoGris), 22);
}

QUrl AvatarUsuario::fuenteFoto(const QString &fotoPerfil) {
    return fuente_foto::fuenteFoto(fotoPerfil);
}

AvatarUsuario::AvatarUsuario(const QString &nombre, const QString &fotoPerfil, int radio, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("avatarUsuario"));
    setFixedSize(2 * radio, 2 * radio);
    // QString counts UTF-16 units, and a character outside the basic plane takes two, so both are
    // kept for such an initial; one alone would be half a character. " ana " gives "A".
    const QString limpio = nombre.trimmed();
    // A name of spaces alone is empty after trimming, and at(0) below needs at least one
    // character.
    if (limpio.isEmpty())
        _inicial = QStringLiteral("A");
    else
        _inicial = limpio.left(limpio.at(0).isHighSurrogate() && limpio.size() > 1 ? 2 : 1).toUpper();

    const QUrl fuente = fuenteFoto(fotoPerfil);
    if (fuente.isEmpty())
        return;
    _imagen = new ImagenRed(this);
    _imagen->setGeometry(rect());
    _imagen->setCircular(true);
    // Hidden until the state is Lista, so the initial stays visible while the photo loads and also
    // if it fails.
    _imagen->hide();
    connect(_imagen, &ImagenRed::estadoCambiado, this, [this](ImagenRed::Estado estado) {
        _imagen->setVisible(estado == ImagenRed::Estado::Lista);
        update();
    });
    _imagen->setUrl(fuente);
}

// Asks the child for its state instead of keeping a flag; _imagen is null when the address gave no
// source.
bool AvatarUsuario::muestraFoto() const {
    return _imagen && _imagen->estado() == ImagenRed::Estado::Lista;
}

void AvatarUsuario::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(QColor(0xFFDBEAFE));
    pintor.drawEllipse(QRectF(rect()));
    if (muestraFoto())
        return;
    QFont f = font();
    // Multiplying before dividing keeps the integer result close to 45% of the height: 40 gives
    // 18. Small avatars stop at 10.
    f.setPixelSize(std::max(10, height() * 9 / 20));
    f.setWeight(QFont::Bold);
    pintor.setFont(f);
    pintor.setPen(QColor(paleta::azul));
    pintor.drawText(rect(), Qt::AlignCenter, _inicial);
}

} // namespace dashboard
