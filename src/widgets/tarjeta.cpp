#include "widgets/tarjeta.h"

#include "widgets/paleta.h"

#include <QPainter>
#include <QPainterPath>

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
    pintor.setRenderHint(QPainter::Antialiasing);
    QRectF cuerpo = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_sombra) {
        cuerpo.adjust(0, 0, 0, -sombraAbajo);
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
