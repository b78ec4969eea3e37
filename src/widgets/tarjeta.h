#pragma once

// The rounded card behind panels, headers and cards: a fill, a light border
// and, when asked, a soft shadow under it.

#include <QColor>
#include <QFrame>
#include <QPixmap>

class QPainter;

class Tarjeta : public QFrame {
    Q_OBJECT
public:
    explicit Tarjeta(QWidget *parent = nullptr);

    void setFondo(const QColor &fondo);
    void setBorde(const QColor &borde); // transparent: no border
    void setRadio(int radio);
    void setSombra(bool sombra);
    // Inner spacing between the card's edge and its content.
    void setRelleno(int horizontal, int vertical);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void aplicarMargenes();
    // The shadow, the fill and the border, as rounded shapes.
    void pintarForma(QPainter &pintor, const QRectF &cuerpo) const;
    // Rows [desde, desde + alto) of the card as rounded shapes, from the cache.
    QPixmap banda(int desde, int alto, const QRectF &cuerpo) const;

    QColor _fondo;
    QColor _borde;
    int _radio = 18;
    bool _sombra = true;
    int _rellenoH = 20;
    int _rellenoV = 20;
};
