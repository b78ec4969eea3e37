/*
 * Draws the pieces of the point of sale and places its large panels. The widgets turn product and
 * cart data into labels and buttons, but connect no signals here: whoever creates them wires the
 * buttons. The layout puts catalogue, cart and lower panels in two columns or in one, by the width
 * of the section and its own. Its height calculation and its placement run through the same
 * function, so the height it announces matches the one it uses. The factory functions return
 * widgets without a parent, which the caller has to place.
 */
#include "pages/venta/venta_piezas.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "venta/carrito_venta.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace venta {

// Both trailing and control may be null and are then left out. The texts take the free width of
// the heading, and trailing keeps its own at the right.
VentaSelectorBlock::VentaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                       const QString &titulo, QWidget *parent)
    : QWidget(parent), _titulo(etiquetaRecortada(titulo, 1, 15, QFont::Bold, QColor(paleta::textoOscuro), this)),
      _subtitulo(etiquetaRecortada(subtitulo, 1, 12, QFont::Normal, QColor(paleta::textoGris), this)),
      _trailing(trailing), _control(control) {
    setObjectName(QStringLiteral("ventaSelectorBlock"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    auto *encabezado = new QHBoxLayout;
    encabezado->setSpacing(10);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(_titulo);
    textos->addWidget(_subtitulo);
    encabezado->addLayout(textos, 1);
    if (_trailing)
        encabezado->addWidget(_trailing, 0, Qt::AlignVCenter);
    columna->addLayout(encabezado);
    if (_control)
        columna->addWidget(_control);
}

// Replaces the control and disposes of the former one; null leaves just the heading. Callers must
// drop their own pointers to the old control, and must not pass the one already in place, since it
// would be deleted.
void VentaSelectorBlock::setControl(QWidget *control) {
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *columna = static_cast<QVBoxLayout *>(layout());
    if (_control) {
        columna->removeWidget(_control);
        // Deferred deletion lets the replacement happen while a signal of the old control is still
        // being handled.
        _control->deleteLater();
    }
    _control = control;
    if (_control)
        columna->addWidget(_control);
}

VentaNotice::VentaNotice(const QColor &color, iconos::Icono icono, const QString &texto, QWidget *parent)
    : QWidget(parent), _color(color), _texto(etiquetaRecortada(texto, 2, 13, QFont::Bold, color, this)) {
    setObjectName(QStringLiteral("ventaNotice"));
    _texto->setObjectName(QStringLiteral("ventaNoticeTexto"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(10);
    fila->addWidget(iconos::etiqueta(icono, color, 18, this), 0, Qt::AlignVCenter);
    fila->addWidget(_texto, 1);
}

// The selectors compare this with the text they need, to decide whether the notice can stay.
QString VentaNotice::texto() const {
    return _texto->texto();
}

void VentaNotice::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(paleta::conOpacidad(_color, 0.35), 1));
    pintor.setBrush(paleta::conOpacidad(_color, 0.10));
    // The pen is centred on the outline, so half a pixel of inset keeps the line of width 1 inside
    // the widget: at a width of 200 the outline runs from 0.5 to 199.5.
    pintor.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

VentaSelectorBlock *_ventaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                        const QString &titulo) {
    return new VentaSelectorBlock(trailing, control, subtitulo, titulo);
}

VentaNotice *_ventaNotice(const QColor &color, iconos::Icono icono, const QString &texto) {
    return new VentaNotice(color, icono, texto);
}

// The button has no parent until a layout takes it in. The colours given apply to the enabled
// state; the disabled one has fixed greys.
QPushButton *botonContorno(iconos::Icono icono, const QString &texto, const QString &nombre, QRgb color, QRgb borde) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    iconos::ponerEn(boton, icono, QColor(color), 16);
    boton->setCursor(Qt::PointingHandCursor);
    // Otherwise Enter, typed in a field of a dialog, could press this button.
    boton->setAutoDefault(false);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                        " border: 1px solid %2; border-radius: 10px; padding: 6px 12px;"
                                        " font-weight: 600; }"
                                        " QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }")
                             .arg(QColor(color).name(), QColor(borde).name()));
    return boton;
}

// Later code finds the pieces by position: 0 is the catalogue, 1 the cart, 2 the lower panels. A
// null piece is skipped and moves the following ones forward, so just the last one, inferiores,
// can be left out without changing the meaning of the others.
DisposicionCajaPos::DisposicionCajaPos(QWidget *catalogo, QWidget *carrito, QWidget *parent, QWidget *inferiores)
    : DisposicionDeLista(parent) {
    setContentsMargins(0, 0, 0, 0);
    for (QWidget *pieza : {catalogo, carrito, inferiores}) {
        if (!pieza)
            continue;
        // Gives the piece the widget that owns the layout as its parent, which the layout item
        // alone does not do.
        addChildWidget(pieza);
        _items.append(new QWidgetItemV2(pieza));
    }
}

DisposicionCajaPos::~DisposicionCajaPos() = default;

// A layout knows its own width but not the section's, so the owner has to report it here. An
// unchanged width returns early and spares a new layout pass.
void DisposicionCajaPos::setAnchoSeccion(int ancho) {
    if (ancho == _anchoSeccion)
        return;
    _anchoSeccion = ancho;
    invalidate();
}

// Answers for the last geometry set; before the first one it may still say no. The margins are
// zero, so this width is the one that disponer works with.
bool DisposicionCajaPos::enColumnas() const {
    return _columnasCajaPosPc(_anchoSeccion, geometry().width());
}

namespace {

// A hidden piece counts as empty and gets height 0, which the caller also takes as the sign to
// leave out its gap. Pieces whose height depends on the width, such as wrapped text, are asked
// with the width they will really have.
int altoDe(QLayoutItem *item, int ancho) {
    if (item->isEmpty())
        return 0;
    if (item->hasHeightForWidth())
        return item->heightForWidth(ancho);
    return std::max(item->sizeHint().height(), item->minimumSize().height());
}

} // namespace

// Works out one rectangle for each item, in the order of _items, and the total height, without
// moving a widget. That lets heightForWidth try a width and setGeometry apply the result.
QList<QRect> DisposicionCajaPos::disponer(const QRect &area, int *alto) const {
    QList<QRect> geometrias;
    const int ancho = area.width();
    if (_items.size() >= 2 && _columnasCajaPosPc(_anchoSeccion, ancho)) {
        // The cart's width is settled first and the catalogue gets the rest: at 1000 the cart
        // takes 340 and the catalogue 660 less the gap.
        const int carrito = _anchoCarritoPosPc(ancho);
        const int catalogo = std::max(0, ancho - carrito - espacio);
        const int altoCatalogo = altoDe(_items[0], catalogo);
        const int altoCarrito = altoDe(_items[1], carrito);
        geometrias = {QRect(area.x(), area.y(), catalogo, altoCatalogo),
                      QRect(area.x() + catalogo + espacio, area.y(), carrito, altoCarrito)};
        // The lower panels continue the left column at the catalogue's width, so the cart can run
        // down beside both. With a catalogue of 500, lower panels of 200 and a cart of 600, the
        // left column measures 700 plus the gap and decides the total.
        int izquierda = altoCatalogo;
        if (_items.size() == 3) {
            const int altoInferiores = altoDe(_items[2], catalogo);
            // Without visible lower panels no gap is added, so the height does not end in an empty
            // strip.
            const int y = area.y() + altoCatalogo + (altoInferiores > 0 ? espacio : 0);
            geometrias.append(QRect(area.x(), y, catalogo, altoInferiores));
            izquierda = y - area.y() + altoInferiores;
        }
        *alto = std::max(izquierda, altoCarrito);
        return geometrias;
    }
    // One column: y moves on only past pieces with a height. Heights of 300, 0 and 200 put the
    // last piece at 300 plus one gap. The gap after the final piece is taken off the total, and
    // the limit at 0 covers the case where no piece has a height.
    int y = area.y();
    for (QLayoutItem *item : _items) {
        const int h = altoDe(item, ancho);
        geometrias.append(QRect(area.x(), y, ancho, h));
        if (h > 0)
            y += h + espacio;
    }
    *alto = std::max(0, y - area.y() - espacio);
    return geometrias;
}

void DisposicionCajaPos::setGeometry(const QRect &area) {
    // The base class stores the area, which geometry() and so enColumnas read afterwards.
    QLayout::setGeometry(area);
    int alto = 0;
    const QList<QRect> geometrias = disponer(area.marginsRemoved(contentsMargins()), &alto);
    for (qsizetype i = 0; i < _items.size(); ++i)
        _items[i]->setGeometry(geometrias[i]);
}

// Runs the same calculation on an area of height 0, since just the width affects the result.
int DisposicionCajaPos::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    int alto = 0;
    disponer(QRect(0, 0, std::max(0, ancho - m.left() - m.right()), 0), &alto);
    return alto + m.top() + m.bottom();
}

// Suggests the width at which two columns become possible; the section's width still decides
// whether the height is that of two columns or of one.
QSize DisposicionCajaPos::sizeHint() const {
    const int ancho = corteDisposicion;
    return {ancho, heightForWidth(ancho)};
}

// Takes the widest single piece, not the sum of two columns, so the window can shrink to the
// one-column form. The height is left at 0 because heightForWidth supplies the real one.
QSize DisposicionCajaPos::minimumSize() const {
    int ancho = 0;
    for (QLayoutItem *item : _items)
        ancho = std::max(ancho, item->minimumSize().width());
    return {ancho, 0};
}

// Both limits are inclusive and both must be met, so a wide section with a narrow layout still
// stacks its pieces.
bool _columnasCajaPosPc(int anchoSeccion, int anchoDisposicion) {
    return anchoSeccion >= DisposicionCajaPos::corteSeccion && anchoDisposicion >= DisposicionCajaPos::corteDisposicion;
}

// 34% of the width, rounded and kept from 320 to 390: 900 gives 306 and is raised to 320, 1000
// gives 340, and 1200 gives 408 and is lowered to 390.
int _anchoCarritoPosPc(int anchoDisposicion) {
    return std::clamp(static_cast<int>(std::lround(anchoDisposicion * 0.34)), 320, 390);
}

// Zero and negative stock are both red.
QColor colorStockVentaPc(qint64 stock) {
    return QColor(stock < 1 ? paleta::rojo : paleta::textoGris);
}

// The thumbnail is built from _imagen, so _imagen has to be declared before _miniatura. The labels
// start empty and are filled by the call to mostrar at the end, which finds the same picture
// source and does not load it twice.
ProductoRapidoCard::ProductoRapidoCard(const Json &producto, bool puedeVender, QWidget *parent)
    : Tarjeta(parent), _imagen(productos::_imagenProductoUrl(producto)),
      _miniatura(new dashboard::ProductThumb(_imagen, this)),
      _nombre(etiquetaRecortada(QString(), 2, 14, QFont::Bold, QColor(paleta::textoOscuro), this)),
      _precio(etiquetaPlana(QString(), 15, QFont::ExtraBold, QColor(paleta::azul), this)),
      _stock(etiquetaPlana(QString(), 12, QFont::DemiBold, QColor(paleta::textoGris), this)),
      _agregar(botonContorno(iconos::agregar, QStringLiteral("Agregar"), QStringLiteral("agregarProductoVenta"))) {
    setObjectName(QStringLiteral("productoRapidoVenta"));
    setRadio(16);
    setRelleno(12, 12);
    setSombra(false);
    setFondo(QColor(paleta::fondoClaro));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    columna->addWidget(_miniatura);
    columna->addWidget(_nombre);
    columna->addWidget(_precio);
    _stock->setObjectName(QStringLiteral("stockProductoVenta"));
    columna->addWidget(_stock);
    columna->addStretch(1);
    columna->addWidget(_agregar);
    mostrar(producto, puedeVender);
}

// Puts a product into an existing card, so the card can be reused when the catalogue changes.
void ProductoRapidoCard::mostrar(const Json &producto, bool puedeVender) {
    _producto = producto;
    _vendible = puedeVender;
    // A picture of its own is loaded only when the source changes.
    if (const QString imagen = productos::_imagenProductoUrl(producto); imagen != _imagen) {
        _imagen = imagen;
        _miniatura->mostrar(_imagen);
    }
    const qint64 existencias = productos::_stock(producto);
    _nombre->setTexto(productos::_nombreProducto(producto));
    _precio->setText(lectores::_dinero(productos::_precioProducto(producto)));
    _stock->setText(QStringLiteral("Stock: ") + QString::number(existencias));
    // The colour is set anew on each call, because a reused card may go from stock to none or
    // back.
    QPalette tinta = _stock->palette();
    tinta.setColor(QPalette::WindowText, colorStockVentaPc(existencias));
    _stock->setPalette(tinta);
    // Needs both the caller's consent and at least one unit; with a stock of 0 the button is off
    // even if selling is allowed. _vendible keeps the consent alone.
    _agregar->setEnabled(puedeVender && existencias >= 1);
}

ProductoRapidoCard *_ventaProductoRapidoCardPc(const Json &producto, bool puedeVender) {
    return new ProductoRapidoCard(producto, puedeVender);
}

namespace {

// The button shows just an icon, so its text goes to the tooltip and to the accessible name for
// screen readers.
QPushButton *botonCantidad(iconos::Icono icono, const QString &texto, const QString &nombre, QWidget *parent) {
    auto *boton = new QPushButton(parent);
    boton->setObjectName(nombre);
    boton->setToolTip(texto);
    boton->setAccessibleName(texto);
    boton->setFlat(true);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    iconos::ponerEn(boton, icono, QColor(paleta::azul), 18);
    return boton;
}

} // namespace

CarritoFila::CarritoFila(const Json &linea, QWidget *parent)
    : QWidget(parent),
      _nombre(
          etiquetaRecortada(productos::_nombreProducto(linea), 2, 13, QFont::Bold, QColor(paleta::textoOscuro), this)),
      _precio(etiquetaRecortada(precioLineaCarritoPc(linea).texto() + QStringLiteral(" c/u"), 1, 12, QFont::Normal,
                                QColor(paleta::textoGris), this)),
      _quitar(botonCantidad(iconos::minimizar, QStringLiteral("Quitar"), QStringLiteral("quitarLineaCarrito"), this)),
      _cantidad(etiquetaPlana(QString::number(cantidadLineaCarritoPc(linea)), 14, QFont::Bold,
                              QColor(paleta::textoOscuro), this)),
      _agregar(botonCantidad(iconos::agregar, QStringLiteral("Agregar"), QStringLiteral("agregarLineaCarrito"), this)),
      _importe(etiquetaPlana(importeLineaCarritoPc(linea).texto(), 14, QFont::ExtraBold, QColor(paleta::textoOscuro),
                             this)) {
    setObjectName(QStringLiteral("lineaCarritoVenta"));
    // The name beside the thumbnail, on two lines; the figures in a row of
    // the line's whole width under them, each as wide as its text, so a
    // narrow cart column cuts neither the quantity nor the amount.
    _nombre->setObjectName(QStringLiteral("nombreLineaCarrito"));
    _nombre->setAyudaSiRecorta(true);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(2);
    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(8);
    arriba->addWidget(new dashboard::ProductThumb(productos::_imagenProductoUrl(linea), this), 0, Qt::AlignVCenter);
    arriba->addWidget(_nombre, 1, Qt::AlignVCenter);
    columna->addLayout(arriba);
    auto *cifras = new QHBoxLayout;
    cifras->setSpacing(6);
    _precio->setObjectName(QStringLiteral("precioLineaCarrito"));
    _precio->setAyudaSiRecorta(true);
    // The unit price takes the spare width and is the figure that gets shortened when the column
    // is narrow; the others have no stretch and keep their size.
    cifras->addWidget(_precio, 1, Qt::AlignVCenter);
    cifras->addWidget(_quitar, 0, Qt::AlignVCenter);
    _cantidad->setObjectName(QStringLiteral("cantidadLineaCarrito"));
    _cantidad->setAlignment(Qt::AlignCenter);
    cifras->addWidget(_cantidad, 0, Qt::AlignVCenter);
    cifras->addWidget(_agregar, 0, Qt::AlignVCenter);
    _importe->setObjectName(QStringLiteral("importeLineaCarrito"));
    _importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cifras->addWidget(_importe, 0, Qt::AlignVCenter);
    // At least three digits of quantity and five of amount, so the buttons
    // hold their places on every line of a usual sale; wider figures get
    // their width.
    for (auto [cifra, molde] : {std::pair{_cantidad, QStringLiteral("000")},
                                std::pair{_importe, QStringLiteral("$00000.00")}}) {
        // Takes the wider of the model and the real text: a quantity of 12 gets the width of three
        // digits, while 1250 gets its own. It is measured once, so the text must already be in the
        // label.
        const QFontMetrics medidas = cifra->fontMetrics();
        cifra->setMinimumWidth(std::max(medidas.horizontalAdvance(molde), medidas.horizontalAdvance(cifra->text())));
        // With this policy the label may grow but not shrink under its size hint.
        cifra->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    }
    columna->addLayout(cifras);
}

// negativo is fixed for the life of the line: it picks the red colour here and is passed on
// whenever setMonto writes the amount.
ResumenCobroLinea::ResumenCobroLinea(const QString &etiqueta, bool negativo, QWidget *parent)
    : QWidget(parent), _negativo(negativo),
      _monto(etiquetaPlana(QString(), 14, QFont::Bold, QColor(negativo ? paleta::rojo : paleta::textoOscuro), this)) {
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(etiquetaPlana(etiqueta, 13, QFont::Normal, QColor(paleta::textoGris), this), 1);
    fila->addWidget(_monto);
    // Gives the line a text before the caller sets the first amount.
    setMonto(Dinero());
}

void ResumenCobroLinea::setMonto(Dinero monto) {
    _monto->setText(textoResumenCobroPc(monto, _negativo));
}

ResumenCobroLinea *_ventaResumenCobroLineaPc(const QString &etiqueta, Dinero monto, bool negativo) {
    auto *linea = new ResumenCobroLinea(etiqueta, negativo);
    linea->setMonto(monto);
    return linea;
}

MetodoPagoTile::MetodoPagoTile(const QString &etiqueta, iconos::Icono icono, QWidget *parent)
    : QPushButton(etiqueta, parent), _etiqueta(etiqueta), _icono(icono) {
    // The label becomes part of the object name, so changing a label also changes the name by
    // which the chip is found.
    setObjectName(QStringLiteral("metodoPago") + etiqueta);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    // Applies the first icon and style, which are set nowhere else.
    setSeleccionado(false);
}

// Changes this chip alone. The caller has to clear the one chosen before, since the chips do not
// know each other and the button is not made checkable.
void MetodoPagoTile::setSeleccionado(bool seleccionado) {
    _seleccionado = seleccionado;
    const QColor color(seleccionado ? paleta::azul : paleta::textoGris);
    // The icon is set again because its colour does not follow the style sheet.
    iconos::ponerEn(this, _icono, color, 18);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 12px; padding: 8px 6px; font-weight: 700; }")
                      .arg(QColor(seleccionado ? paleta::azulPalido : paleta::blanco).name(), color.name(),
                           QColor(seleccionado ? paleta::azul : paleta::borde).name()));
}

MetodoPagoTile *_metodoPagoTilePc(const QString &etiqueta, iconos::Icono icono) {
    return new MetodoPagoTile(etiqueta, icono);
}

} // namespace venta
