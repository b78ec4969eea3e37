/*
 * Fills lines from left to right, starting a new one when the next piece does not fit. One routine
 * serves both uses: setGeometry() has it move the items, while heightForWidth() only takes the
 * height it returns.
 */
#include "widgets/flujo.h"

#include <QWidget>

#include <algorithm>

Flujo::Flujo(int espacio, QWidget *parent) : DisposicionDeLista(parent), _espacio(espacio) {
    setContentsMargins(0, 0, 0, 0);
}

Flujo::~Flujo() = default;

QSize Flujo::sizeHint() const {
    int ancho = 0;
    int alto = 0;
    for (QLayoutItem *item : _items) {
        const QSize s = item->sizeHint();
        ancho += s.width() + (ancho > 0 ? _espacio : 0);
        alto = std::max(alto, s.height());
    }
    return {ancho, alto};
}

QSize Flujo::minimumSize() const {
    QSize minimo;
    for (QLayoutItem *item : _items)
        minimo = minimo.expandedTo(item->minimumSize());
    return minimo;
}

void Flujo::setGeometry(const QRect &area) {
    QLayout::setGeometry(area);
    disponer(area, true);
}

int Flujo::heightForWidth(int ancho) const {
    return disponer(QRect(0, 0, ancho, 0), false);
}

int Flujo::disponer(const QRect &area, bool aplicar) const {
    int x = area.x();
    int y = area.y();
    int altoFila = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        // A piece wider than the area is narrowed to it, so it fits on a line of its own.
        const QSize s = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // The first piece of a line never wraps. QRect::right() is the last pixel inside, hence
        // the + 1. With width 100 and gap 8, pieces of 40, 40 and 30 start at 0, 48 and then a new
        // line, since 96 + 30 passes 100.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += altoFila + _espacio;
            altoFila = 0;
        }
        if (aplicar)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + _espacio;
        altoFila = std::max(altoFila, s.height());
    }
    return y + altoFila - area.y();
}
