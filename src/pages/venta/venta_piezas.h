#pragma once

// Small pieces the sales section's panels share: the selector block (a title
// and subtitle with an optional action at the right, the control under them),
// the notice (a tinted box with an icon and a short bold text), the
// point-of-sale layout, the catalogue's card, the cart's line, summary line
// and payment chip.

#include "core/dinero.h"
#include "core/json.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"

#include <QColor>
#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

class EtiquetaRecortada;
class QLabel;

namespace dashboard {
class ProductThumb;
}

namespace venta {

class VentaSelectorBlock final : public QWidget {
    Q_OBJECT
public:
    VentaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo, const QString &titulo,
                       QWidget *parent = nullptr);
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }
    QWidget *trailing() const { return _trailing; }
    QWidget *control() const { return _control; }
    // Puts another control in place of the current one, which is deleted.
    void setControl(QWidget *control);

private:
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
    QWidget *_trailing;
    QWidget *_control;
};

class VentaNotice final : public QWidget {
    Q_OBJECT
public:
    VentaNotice(const QColor &color, iconos::Icono icono, const QString &texto, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    QString texto() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    EtiquetaRecortada *_texto;
};

VentaSelectorBlock *_ventaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                        const QString &titulo);
VentaNotice *_ventaNotice(const QColor &color, iconos::Icono icono, const QString &texto);

// An outlined button: a selector block's "Nueva" and "Nuevo", a card's
// "Agregar", the red "Cancelar venta".
QPushButton *botonContorno(iconos::Icono icono, const QString &texto, const QString &nombre, QRgb color = paleta::azul,
                           QRgb borde = paleta::azulBorde);

// The point-of-sale layout of the sales section: the catalogue with the lower
// panels under it beside the cart when the section allows columns and the
// layout itself is wide enough, else stacked with the cart right under the
// catalogue, so the sale stays near the top of a narrow window.
// A switch only moves the pieces: none is rebuilt, so the search field keeps
// its focus and its text.
class DisposicionCajaPos final : public DisposicionDeLista {
    Q_OBJECT
public:
    static constexpr int corteSeccion = 780;
    static constexpr int corteDisposicion = 760;
    static constexpr int espacio = 18;

    DisposicionCajaPos(QWidget *catalogo, QWidget *carrito, QWidget *parent, QWidget *inferiores = nullptr);
    ~DisposicionCajaPos() override;

    // The section's own width, which must allow the columns too.
    void setAnchoSeccion(int ancho);
    int anchoSeccion() const { return _anchoSeccion; }
    bool enColumnas() const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &area) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QList<QRect> disponer(const QRect &area, int *alto) const;

    int _anchoSeccion = 0;
};

// Two columns when the section is at least 780 wide and the layout at least 760.
bool _columnasCajaPosPc(int anchoSeccion, int anchoDisposicion);
// The cart's column: 34 % of the layout, held between 320 and 390.
int _anchoCarritoPosPc(int anchoDisposicion);

// One card of the quick catalogue: the thumbnail, the name on up to two
// lines, the price, the stock (red below 1, else grey) and "Agregar",
// disabled below 1 of stock or without the right to sell.
// A card shows another product in place (the catalogue keeps its cards
// while the search narrows or widens).
class ProductoRapidoCard final : public Tarjeta {
    Q_OBJECT
public:
    ProductoRapidoCard(const Json &producto, bool puedeVender, QWidget *parent = nullptr);
    void mostrar(const Json &producto, bool puedeVender);
    const Json &producto() const { return _producto; }
    bool vendible() const { return _vendible; }
    dashboard::ProductThumb *miniatura() const { return _miniatura; }
    EtiquetaRecortada *nombre() const { return _nombre; }
    QLabel *precio() const { return _precio; }
    QLabel *stock() const { return _stock; }
    QPushButton *agregar() const { return _agregar; }

private:
    Json _producto;
    bool _vendible = false;
    QString _imagen;
    dashboard::ProductThumb *_miniatura;
    EtiquetaRecortada *_nombre;
    QLabel *_precio;
    QLabel *_stock;
    QPushButton *_agregar;
};

// The stock's colour on a card.
QColor colorStockVentaPc(qint64 stock);

ProductoRapidoCard *_ventaProductoRapidoCardPc(const Json &producto, bool puedeVender);

// One cart line: the thumbnail beside the name (two lines, whole in its
// tooltip when cut), and under them the unit price " c/u", the minus and
// plus buttons around the quantity, and the line's amount.
class CarritoFila final : public QWidget {
    Q_OBJECT
public:
    explicit CarritoFila(const Json &linea, QWidget *parent = nullptr);
    EtiquetaRecortada *nombre() const { return _nombre; }
    EtiquetaRecortada *precio() const { return _precio; }
    QPushButton *quitar() const { return _quitar; }
    QLabel *cantidad() const { return _cantidad; }
    QPushButton *agregar() const { return _agregar; }
    QLabel *importe() const { return _importe; }

private:
    EtiquetaRecortada *_nombre;
    EtiquetaRecortada *_precio;
    QPushButton *_quitar;
    QLabel *_cantidad;
    QPushButton *_agregar;
    QLabel *_importe;
};

// A summary line of the cart: the label at the left, the amount at the right
// (red for a deduction, `negativo`).
class ResumenCobroLinea final : public QWidget {
    Q_OBJECT
public:
    ResumenCobroLinea(const QString &etiqueta, bool negativo = false, QWidget *parent = nullptr);
    void setMonto(Dinero monto);
    QLabel *monto() const { return _monto; }

private:
    bool _negativo;
    QLabel *_monto;
};

ResumenCobroLinea *_ventaResumenCobroLineaPc(const QString &etiqueta, Dinero monto, bool negativo = false);

// A payment chip: its icon and label, blue while it is the sale's method.
class MetodoPagoTile final : public QPushButton {
    Q_OBJECT
public:
    MetodoPagoTile(const QString &etiqueta, iconos::Icono icono, QWidget *parent = nullptr);
    QString etiqueta() const { return _etiqueta; }
    void setSeleccionado(bool seleccionado);
    bool seleccionado() const { return _seleccionado; }

private:
    QString _etiqueta;
    iconos::Icono _icono;
    bool _seleccionado = false;
};

MetodoPagoTile *_metodoPagoTilePc(const QString &etiqueta, iconos::Icono icono);

} // namespace venta
