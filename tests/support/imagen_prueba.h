#pragma once

// A small PNG of one colour, for the tests that send or show a picture.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

inline QByteArray pngPrueba(const QColor &color = Qt::blue, int ancho = 6, int alto = 4) {
    QImage imagen(ancho, alto, QImage::Format_ARGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}
