/*
 * Draws small icons with QPainter on a transparent pixmap and returns them as QIcon. One function
 * centres a text symbol in the default font; the others build their shapes from lines, arcs and
 * curves. All work in logical coordinates from 0 to `pixeles` on a canvas with twice as many
 * device pixels per side.
 */
#include "widgets/icono_simbolo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon iconoDeSimbolo(const QString &simbolo, const QColor &color, int pixeles) {
    QPixmap lienzo(pixeles * 2, pixeles * 2);
    lienzo.setDevicePixelRatio(2.0);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    QFont fuente;
    // Two less than the box, so 18 gives a 16 pixel font; `pixeles` must be at least 3, since Qt
    // needs a positive size.
    fuente.setPixelSize(pixeles - 2);
    pintor.setFont(fuente);
    pintor.setPen(color);
    pintor.drawText(QRect(0, 0, pixeles, pixeles), Qt::AlignCenter, simbolo);
    pintor.end();
    return QIcon(lienzo);
}

namespace {

QPixmap lienzoDe(int pixeles) {
    QPixmap lienzo(pixeles * 2, pixeles * 2);
    lienzo.setDevicePixelRatio(2.0);
    lienzo.fill(Qt::transparent);
    return lienzo;
}

} // namespace

QIcon iconoCandado(const QColor &color, int pixeles) {
    QPixmap lienzo = lienzoDe(pixeles);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on an 18 by 18 grid: at 36 pixels `u` is 2 and every length and pen
    // width doubles.
    const double u = pixeles / 18.0;
    pintor.setPen(QPen(color, 1.8 * u));
    pintor.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, so this is the upper half of the ellipse. It ends
    // at height 7, where the two side lines begin.
    pintor.drawArc(QRectF(5.5 * u, 2.5 * u, 7 * u, 9 * u), 0, 180 * 16);
    pintor.drawLine(QPointF(5.5 * u, 7 * u), QPointF(5.5 * u, 8.5 * u));
    pintor.drawLine(QPointF(12.5 * u, 7 * u), QPointF(12.5 * u, 8.5 * u));
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(color);
    pintor.drawRoundedRect(QRectF(3.5 * u, 8 * u, 11 * u, 8 * u), 2 * u, 2 * u);
    // Painting must finish before the pixmap is handed to the icon.
    pintor.end();
    return QIcon(lienzo);
}

QIcon iconoPantalla(const QColor &color, int pixeles) {
    QPixmap lienzo = lienzoDe(pixeles);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::Antialiasing);
    const double u = pixeles / 18.0;
    pintor.setPen(QPen(color, 1.8 * u));
    pintor.setBrush(Qt::NoBrush);
    pintor.drawRoundedRect(QRectF(2 * u, 3 * u, 14 * u, 9.5 * u), 1.5 * u, 1.5 * u);
    pintor.drawLine(QPointF(9 * u, 12.5 * u), QPointF(9 * u, 15 * u));
    pintor.drawLine(QPointF(5.5 * u, 15.5 * u), QPointF(12.5 * u, 15.5 * u));
    pintor.end();
    return QIcon(lienzo);
}

QIcon iconoOjo(const QColor &color, bool tachado, int pixeles) {
    QPixmap lienzo = lienzoDe(pixeles);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::Antialiasing);
    const double u = pixeles / 18.0;
    pintor.setPen(QPen(color, 1.6 * u));
    QPainterPath ojo;
    ojo.moveTo(2 * u, 9 * u);
    ojo.quadTo(9 * u, 2 * u, 16 * u, 9 * u);
    ojo.quadTo(9 * u, 16 * u, 2 * u, 9 * u);
    pintor.drawPath(ojo);
    pintor.setBrush(color);
    pintor.drawEllipse(QPointF(9 * u, 9 * u), 2.4 * u, 2.4 * u);
    if (tachado)
        pintor.drawLine(QPointF(3 * u, 15 * u), QPointF(15 * u, 3 * u));
    pintor.end();
    return QIcon(lienzo);
}
