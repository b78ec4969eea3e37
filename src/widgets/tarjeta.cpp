#include "widgets/tarjeta.h"

#include "widgets/paleta.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace {
constexpr int sombraAbajo = 3; // room kept under the card for its shadow
}

Tarjeta::Tarjeta(QWidget *parent) : QFrame(parent), _fondo(paleta::blanco), _borde(paleta::borde) {
    setFrameShape(QFrame::NoFrame);
    aplicarMargenes();
}

void Tarjeta::setFondo(const QColor &fondo) {
    _fondo = fondo;
    update();
}

void Tarjeta::setBorde(const QColor &borde) {
    _borde = borde;
    update();
}

void Tarjeta::setRadio(int radio) {
    _radio = radio;
    update();
}

void Tarjeta::setSombra(bool sombra) {
    _sombra = sombra;
    aplicarMargenes();
    update();
}

void Tarjeta::setRelleno(int horizontal, int vertical) {
    _rellenoH = horizontal;
    _rellenoV = vertical;
    aplicarMargenes();
}

void Tarjeta::aplicarMargenes() {
    setContentsMargins(_rellenoH, _rellenoV, _rellenoH, _rellenoV + (_sombra ? sombraAbajo : 0));
}

void Tarjeta::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    QRectF cuerpo = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_sombra)
        cuerpo.adjust(0, 0, 0, -sombraAbajo);
    // Between its corners an opaque card with an opaque border is plain rows:
    // the border's pixel at each end and the fill between, filled as
    // rectangles. The bands with the corners (and the shadow under them) are
    // drawn once for every card of the same width and look, and laid over.
    // Drawn whole at each paint, an antialiased shape of many rows is split
    // by Qt into pieces for the thread pool, which the window's thread then
    // waits for: several times the cost of the drawing itself. On a
    // fractional scale the border's pixel is not a whole device pixel.
    const int arriba = _radio + 2;
    const int abajo = static_cast<int>(std::floor(cuerpo.bottom() - _radio)) - 1;
    const qreal escala = devicePixelRatioF();
    if (_fondo.alpha() < 255 || _borde.alpha() < 255 || abajo <= arriba || width() < 3 ||
        escala != std::floor(escala)) {
        pintarForma(pintor, cuerpo);
        return;
    }
    pintor.fillRect(QRect(1, arriba, width() - 2, abajo - arriba), _fondo);
    pintor.fillRect(QRect(0, arriba, 1, abajo - arriba), _borde);
    pintor.fillRect(QRect(width() - 1, arriba, 1, abajo - arriba), _borde);
    pintor.drawPixmap(0, 0, banda(0, arriba, cuerpo));
    pintor.drawPixmap(0, abajo, banda(abajo, height() - abajo, cuerpo));
}

QPixmap Tarjeta::banda(int desde, int alto, const QRectF &cuerpo) const {
    // The bottom band is the same at any height: it is laid out from the bottom.
    const QString clave = QStringLiteral("tarjeta:%1:%2:%3:%4:%5:%6:%7:%8")
                              .arg(desde == 0 ? QStringLiteral("arriba") : QStringLiteral("abajo"))
                              .arg(width())
                              .arg(alto)
                              .arg(_fondo.rgba())
                              .arg(_borde.rgba())
                              .arg(_radio)
                              .arg(_sombra)
                              .arg(devicePixelRatioF());
    QPixmap pieza;
    if (QPixmapCache::find(clave, &pieza))
        return pieza;
    pieza = QPixmap(QSize(width(), alto) * devicePixelRatioF());
    pieza.setDevicePixelRatio(devicePixelRatioF());
    pieza.fill(Qt::transparent);
    QPainter pintor(&pieza);
    pintor.translate(0, -desde);
    pintarForma(pintor, cuerpo);
    pintor.end();
    QPixmapCache::insert(clave, pieza);
    return pieza;
}

void Tarjeta::pintarForma(QPainter &pintor, const QRectF &cuerpo) const {
    pintor.setRenderHint(QPainter::Antialiasing);
    if (_sombra) {
        pintor.setPen(Qt::NoPen);
        for (int paso = 1; paso <= sombraAbajo; ++paso) {
            pintor.setBrush(QColor(15, 23, 42, 10));
            pintor.drawRoundedRect(cuerpo.translated(0, paso), _radio, _radio);
        }
    }
    pintor.setBrush(_fondo);
    pintor.setPen(_borde.alpha() == 0 ? QPen(Qt::NoPen) : QPen(_borde, 1));
    pintor.drawRoundedRect(cuerpo, _radio, _radio);
}
