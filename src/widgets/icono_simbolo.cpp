#include "widgets/icono_simbolo.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon iconoDeSimbolo(const QString &simbolo, const QColor &color, int pixeles) {
    QPixmap lienzo(pixeles * 2, pixeles * 2);
    lienzo.setDevicePixelRatio(2.0);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    QFont fuente;
    fuente.setPixelSize(pixeles - 2);
    pintor.setFont(fuente);
    pintor.setPen(color);
    pintor.drawText(QRect(0, 0, pixeles, pixeles), Qt::AlignCenter, simbolo);
    pintor.end();
    return QIcon(lienzo);
}
