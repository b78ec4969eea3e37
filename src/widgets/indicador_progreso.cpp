/*
 * Draws a three-quarter ring starting at an angle that a 40 ms timer advances, with showing and
 * hiding the widget starting and stopping that timer.
 */
#include "widgets/indicador_progreso.h"

#include <QPainter>

IndicadorProgreso::IndicadorProgreso(int diametro, const QColor &color, QWidget *parent)
    : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("indicadorProgreso"));
    setFixedSize(diametro, diametro);
    _reloj.setInterval(40);
    connect(&_reloj, &QTimer::timeout, this, [this] {
        // Fifteen steps of 24 degrees make a full turn, about 0.6 s at 40 ms each.
        _angulo = (_angulo + 24) % 360;
        update();
    });
}

void IndicadorProgreso::setColor(const QColor &color) {
    _color = color;
    update();
}

void IndicadorProgreso::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    const double grosor = std::max(2.0, width() / 9.0);
    QPen pluma(_color, grosor);
    pluma.setCapStyle(Qt::RoundCap);
    pintor.setPen(pluma);
    // Inset by a whole pen width, because the stroke spreads to both sides of its path and would
    // be cut at the edge.
    const QRectF area = QRectF(rect()).adjusted(grosor, grosor, -grosor, -grosor);
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    pintor.drawArc(area, -_angulo * 16, 270 * 16);
}

void IndicadorProgreso::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _reloj.start();
}

void IndicadorProgreso::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _reloj.stop();
}
