/*
 * Builds and draws three widgets of the home view: two cards that set a picture beside a column of
 * texts, and a progress row whose bar is painted by hand. The cards get their picture from
 * imagenAsset and put a tinted icon badge in its place when that returns null, while texto makes
 * styled labels for the cards and the row alike. Data enters through the constructors and control
 * comes back through Qt events: a mouse release on the metric card runs its stored action, and a
 * repaint of the row draws the bar from the stored fraction.
 */
#include "pages/dashboard/inicio_piezas.h"

#include "widgets/assets.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace dashboard {

namespace {

// The asset in a `lado` square, or null when it cannot be loaded.
QLabel *imagenAsset(const QString &asset, int lado, QWidget *parent) {
    const QPixmap imagen = cargarAsset(asset);
    // Tested before the label is created, so a failed load leaves no empty child in the parent;
    // both cards answer null with the icon badge.
    if (imagen.isNull())
        return nullptr;
    auto *etiqueta = new QLabel(parent);
    // The ratio is kept, so a 120 by 60 picture asked for at 60 becomes 60 by 30; the fixed square
    // and the centring keep the texts aligned whatever the picture's shape.
    etiqueta->setPixmap(imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    etiqueta->setFixedSize(lado, lado);
    etiqueta->setAlignment(Qt::AlignCenter);
    return etiqueta;
}

EtiquetaRecortada *texto(const QString &t, int lineas, int pixeles, QFont::Weight peso, const QColor &color,
                         QWidget *parent) {
    auto *e = new EtiquetaRecortada(t, lineas, parent);
    e->setEstilo(pixeles, peso);
    e->setColor(color);
    return e;
}

} // namespace

// The argument is moved into _datos before the body runs, so the body must read _datos and never
// datos.
InicioMetricCard::InicioMetricCard(InicioMetricData datos, QWidget *parent)
    : Tarjeta(parent), _datos(std::move(datos)) {
    setObjectName(QStringLiteral("inicioMetricCard"));
    setRadio(20);
    setRelleno(16, 10);
    setCursor(Qt::PointingHandCursor);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    if (QLabel *imagen = imagenAsset(_datos.asset, 60, this)) {
        _conAsset = true;
        fila->addWidget(imagen, 0, Qt::AlignVCenter);
    } else {
        fila->addWidget(new InsigniaIcono(_datos.icono, _datos.color, paleta::conOpacidad(_datos.color, 0.12), 52, 14,
                                          this),
                        0, Qt::AlignVCenter);
    }
    auto *columna = new QVBoxLayout;
    columna->setSpacing(2);
    // This stretch and its twin after the caption share the spare height, which centres the texts
    // beside the picture.
    columna->addStretch(1);
    columna->addWidget(texto(_datos.etiqueta, 1, 13, QFont::Medium, QColor(paleta::textoGris), this));
    auto *valor = new TextoAjustado(_datos.valor, this);
    valor->setObjectName(QStringLiteral("valorMetricaInicio"));
    valor->setEstilo(24, QFont::Black);
    valor->setColor(QColor(paleta::textoOscuro));
    columna->addWidget(valor);
    auto *caption = texto(_datos.caption, 1, 12, QFont::Bold, _datos.color, this);
    caption->setObjectName(QStringLiteral("captionMetricaInicio"));
    columna->addWidget(caption);
    columna->addStretch(1);
    fila->addLayout(columna, 1);
}

void InicioMetricCard::mouseReleaseEvent(QMouseEvent *event) {
    Tarjeta::mouseReleaseEvent(event);
    // A press dragged off the card and released outside does not count as a click, and an empty
    // accion is skipped because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _datos.accion) {
        // By copy: the action may rebuild the view this card belongs to.
        const auto accion = _datos.accion;
        // Keep this the last statement: once the action has run, the card may no longer exist.
        accion();
    }
}

InicioActivityCard::InicioActivityCard(const Activity &actividad, QWidget *parent)
    : Tarjeta(parent),
      _titulo(texto(actividad.titulo, 1, 14, QFont::Bold, QColor(paleta::textoOscuro), this)),
      _subtitulo(texto(actividad.subtitulo, 2, 12, QFont::Normal, QColor(paleta::textoGris), this)) {
    setObjectName(QStringLiteral("inicioActivityCard"));
    setRadio(18);
    setRelleno(14, 10);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    if (QLabel *imagen = imagenAsset(actividad.asset, 48, this))
        fila->addWidget(imagen, 0, Qt::AlignVCenter);
    else
        fila->addWidget(new InsigniaIcono(actividad.icono, actividad.color, paleta::conOpacidad(actividad.color, 0.12),
                                          48, 24, this),
                        0, Qt::AlignVCenter);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(2);
    columna->addStretch(1);
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
    columna->addStretch(1);
    fila->addLayout(columna, 1);
}

// _barra paints nothing itself: it only reserves a 10-pixel strip in the layout, and paintEvent
// draws at its geometry.
ProgressMetric::ProgressMetric(ProgressMetricData datos, QWidget *parent)
    : QWidget(parent), _datos(std::move(datos)), _barra(new QWidget(this)) {
    setObjectName(QStringLiteral("progressMetric"));
    // Clamped once here, so 1.2 is stored as 1.0, the fill cannot outgrow the track, and datos()
    // returns the clamped figure.
    _datos.fraccion = std::clamp(_datos.fraccion, 0.0, 1.0);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 14);
    columna->setSpacing(8);
    auto *linea = new QHBoxLayout;
    linea->setSpacing(8);
    linea->addWidget(texto(_datos.etiqueta, 1, 14, QFont::Bold, QColor(paleta::textoOscuro), this), 1);
    auto *valor = texto(_datos.valor, 1, 12, QFont::Bold, _datos.color, this);
    valor->setObjectName(QStringLiteral("valorProgreso"));
    valor->setAlineacion(Qt::AlignRight);
    linea->addWidget(valor, 1);
    columna->addLayout(linea);
    _barra->setFixedHeight(10);
    columna->addWidget(_barra);
}

void ProgressMetric::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    const QRectF pista = QRectF(_barra->geometry());
    pintor.setBrush(QColor(paleta::fondoGris));
    pintor.drawRoundedRect(pista, 5, 5);
    if (_datos.fraccion > 0) {
        QRectF lleno = pista;
        // A fill narrower than the bar's height would lose its round ends: on a 200-pixel track,
        // 0.01 gives 2 pixels and is raised to 10, while 0.5 gives 100 and stays. Zero never gets
        // here, so an empty bar shows no dot.
        lleno.setWidth(std::max(pista.height(), pista.width() * _datos.fraccion));
        pintor.setBrush(_datos.color);
        pintor.drawRoundedRect(lleno, 5, 5);
    }
}

} // namespace dashboard
