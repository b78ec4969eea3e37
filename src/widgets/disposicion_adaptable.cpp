/*
 * Places child items according to the width on offer and works out the height that goes with it.
 * FilaAdaptable and CuadriculaAdaptable each have one calculation behind both questions Qt asks:
 * heightForWidth() runs it to measure and setGeometry() runs it again to move the items, so the
 * two must keep sharing it or content gets cut. The scroll area works differently: it pins its
 * content's minimum width so that the excess scrolls, and renews that width when the content asks
 * for a new layout.
 */
#include "widgets/disposicion_adaptable.h"

#include <QEvent>
#include <QLayoutItem>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

int columnasCuadricula(int maximo, double ancho, double minimoCelda) {
    // Written as a negation so that NaN also ends here, as well as zero and negative widths.
    if (!(ancho > 0))
        return 1;
    const int tope = std::max(1, maximo);
    if (!(minimoCelda > 0))
        return tope;
    // With a width of 650, a minimum of 200 and a maximum of 4, floor(3.25) gives 3 columns.
    // Clamping while still a double keeps a huge quotient from overflowing the cast to int.
    const double caben = std::floor(ancho / minimoCelda);
    return static_cast<int>(std::clamp(caben, 1.0, static_cast<double>(tope)));
}

namespace {

// An item whose height depends on its width is asked directly; for the others the width plays no
// part and the hint is held between the item's own limits.
int altoDe(QLayoutItem *item, int ancho) {
    if (item->hasHeightForWidth())
        return item->heightForWidth(ancho);
    return std::clamp(item->sizeHint().height(), item->minimumSize().height(), item->maximumSize().height());
}

} // namespace

// QLayout does not delete the items of its subclasses, so it is done here. Inside a destructor
// takeAt() resolves to this class's version, and _items is still alive.
DisposicionDeLista::~DisposicionDeLista() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void DisposicionDeLista::addItem(QLayoutItem *item) {
    _items.append(item);
    invalidate();
}

// Qt walks a layout by raising the index until it gets null, so an index out of range has to
// return nullptr.
QLayoutItem *DisposicionDeLista::itemAt(int indice) const {
    return indice >= 0 && indice < _items.size() ? _items[indice] : nullptr;
}

// The caller becomes the owner of the returned item.
QLayoutItem *DisposicionDeLista::takeAt(int indice) {
    if (indice < 0 || indice >= _items.size())
        return nullptr;
    QLayoutItem *item = _items.takeAt(indice);
    invalidate();
    return item;
}

FilaAdaptable::FilaAdaptable(int corte, QWidget *parent) : QLayout(parent), _corte(corte) {
    setContentsMargins(0, 0, 0, 0);
}

FilaAdaptable::~FilaAdaptable() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// addChildWidget() gives the piece its parent widget; the layout owns only the item wrapped around
// it. A negative share becomes 0, and vertical flags are dropped so that a nonzero enColumna means
// a horizontal alignment.
void FilaAdaptable::agregar(QWidget *pieza, int parte, Qt::Alignment enColumna) {
    addChildWidget(pieza);
    _elementos.append({new QWidgetItemV2(pieza), std::max(0, parte), enColumna &Qt::AlignHorizontal_Mask});
    invalidate();
}

void FilaAdaptable::setEspacios(int enFila, int enColumna) {
    _espacioFila = enFila;
    _espacioColumna = enColumna;
    invalidate();
}

void FilaAdaptable::setAlineacionFila(Qt::Alignment alineacion) {
    _alineacionFila = alineacion & Qt::AlignVertical_Mask;
    invalidate();
}

// Items that arrive through QLayout's generic calls get share 0 and no alignment: natural width in
// a row, full width in a column.
void FilaAdaptable::addItem(QLayoutItem *item) {
    _elementos.append({item, 0, {}});
}

QLayoutItem *FilaAdaptable::itemAt(int indice) const {
    return indice >= 0 && indice < _elementos.size() ? _elementos[indice].item : nullptr;
}

QLayoutItem *FilaAdaptable::takeAt(int indice) {
    if (indice < 0 || indice >= _elementos.size())
        return nullptr;
    QLayoutItem *item = _elementos.takeAt(indice).item;
    invalidate();
    return item;
}

QList<QRect> FilaAdaptable::disponer(const QRect &area, int *alto) const {
    // Indexed like _elementos, not like visibles; hidden items keep a null rectangle, which
    // setGeometry() skips.
    QList<QRect> geometrias(_elementos.size());
    QList<qsizetype> visibles;
    for (qsizetype i = 0; i < _elementos.size(); ++i)
        if (!_elementos[i].item->isEmpty())
            visibles.append(i);
    const int ancho = area.width();
    int total = 0;
    if (visibles.isEmpty()) {
        *alto = 0;
        return geometrias;
    }

    // Row: gaps come off first, then the natural-width pieces, and the shares split the rest. With
    // 636 of width, three pieces and gaps of 18, 600 is left; a piece of natural width 200 leaves
    // 400 for the shares, provided their minimums fit in that.
    if (ancho >= _corte) {
        const int espacios = _espacioFila * static_cast<int>(visibles.size() - 1);
        int libre = std::max(0, ancho - espacios);
        int partes = 0;
        int minimoCompartido = 0;
        for (const qsizetype i : visibles) {
            partes += _elementos[i].parte;
            if (_elementos[i].parte > 0)
                minimoCompartido += _elementos[i].item->minimumSize().width();
        }
        QList<int> anchos(_elementos.size(), 0);
        for (const qsizetype i : visibles) {
            const Elemento &e = _elementos[i];
            if (e.parte > 0)
                continue;
            // A natural-width piece may grow only as far as leaves the sharing pieces their
            // minimum widths, yet never drops below its own minimum. The max() also keeps the
            // clamp's upper bound from falling under its lower one.
            const int tope = std::max(e.item->minimumSize().width(), libre - minimoCompartido);
            anchos[i] = std::clamp(e.item->sizeHint().width(), e.item->minimumSize().width(), tope);
            anchos[i] = std::min(anchos[i], e.item->maximumSize().width());
            libre = std::max(0, libre - anchos[i]);
        }
        int repartido = 0;
        int partesVistas = 0;
        for (const qsizetype i : visibles) {
            const Elemento &e = _elementos[i];
            if (e.parte == 0)
                continue;
            partesVistas += e.parte;
            // Rounding the running total instead of each share hands out every pixel: 400 split 1
            // to 2 ends at 133 and then 400, giving widths of 133 and 267.
            const int hasta = partes > 0 ? libre * partesVistas / partes : 0;
            anchos[i] = std::min(hasta - repartido, e.item->maximumSize().width());
            // Advances by the full share even when the maximum width cut the piece, so the surplus
            // is not passed on to the next one.
            repartido = hasta;
        }
        QList<int> altos(_elementos.size(), 0);
        for (const qsizetype i : visibles) {
            altos[i] = altoDe(_elementos[i].item, anchos[i]);
            total = std::max(total, altos[i]);
        }
        int x = area.x();
        for (const qsizetype i : visibles) {
            const Elemento &e = _elementos[i];
            // A share wider than the piece allows stays reserved to its right.
            int reservado = anchos[i];
            if (e.parte > 0 && partes > 0) {
                // With 400 free and 2 of 3 parts, a piece capped at 150 still reserves 266. The
                // max() covers the opposite case, where the running total gave the piece 267 and
                // the next one would overlap it by a pixel.
                const int cuota = libre * e.parte / partes;
                reservado = std::max(reservado, cuota);
            }
            // Centring is against the tallest piece, not the height of area, which measuring
            // passes as 0. Any alignment other than AlignVCenter places the piece at the top.
            const int y = _alineacionFila & Qt::AlignVCenter ? area.y() + (total - altos[i]) / 2 : area.y();
            geometrias[i] = QRect(x, y, anchos[i], altos[i]);
            x += reservado + _espacioFila;
        }
    } else {
        int y = area.y();
        for (const qsizetype i : visibles) {
            const Elemento &e = _elementos[i];
            int w = std::min(ancho, e.item->maximumSize().width());
            // The lower bound is cut to the available width too, so it cannot exceed w and the
            // clamp stays valid even when the piece's minimum does not fit.
            if (e.enColumna)
                w = std::clamp(e.item->sizeHint().width(), std::min(ancho, e.item->minimumSize().width()), w);
            int x = area.x();
            if (e.enColumna & Qt::AlignRight)
                x += ancho - w;
            else if (e.enColumna & Qt::AlignHCenter)
                x += (ancho - w) / 2;
            const int h = altoDe(e.item, w);
            // The gap goes before a piece and only once some height has been used, so there is
            // none after the last piece nor after leading pieces of zero height. Heights of 40 and
            // 60 with a gap of 18 total 118.
            if (y != area.y())
                y += _espacioColumna;
            geometrias[i] = QRect(x, y, w, h);
            y += h;
        }
        total = y - area.y();
    }
    *alto = total;
    return geometrias;
}

void FilaAdaptable::setGeometry(const QRect &area) {
    // Stores the rectangle that geometry() returns, which enFila() reads.
    QLayout::setGeometry(area);
    const QRect interior = area.marginsRemoved(contentsMargins());
    int alto = 0;
    const QList<QRect> geometrias = disponer(interior, &alto);
    for (qsizetype i = 0; i < _elementos.size(); ++i)
        if (!_elementos[i].item->isEmpty())
            _elementos[i].item->setGeometry(geometrias[i]);
}

// A dry run of disponer(): the rectangles are discarded and only the height is kept, with the
// margins added back.
int FilaAdaptable::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    int alto = 0;
    disponer(QRect(0, 0, std::max(0, ancho - m.left() - m.right()), 0), &alto);
    return alto + m.top() + m.bottom();
}

// Asks for the width of all visible pieces side by side. If that is still under _corte, the height
// that goes with it is the column's.
QSize FilaAdaptable::sizeHint() const {
    int ancho = 0;
    int visibles = 0;
    for (const Elemento &e : _elementos) {
        if (e.item->isEmpty())
            continue;
        ancho += e.item->sizeHint().width();
        ++visibles;
    }
    ancho += _espacioFila * std::max(0, visibles - 1);
    const QMargins m = contentsMargins();
    ancho += m.left() + m.right();
    return {ancho, heightForWidth(ancho)};
}

// Only the widest piece counts, because a column can stack the rest. The height is left at 0 since
// heightForWidth() is what governs it.
QSize FilaAdaptable::minimumSize() const {
    int ancho = 0;
    for (const Elemento &e : _elementos)
        if (!e.item->isEmpty())
            ancho = std::max(ancho, e.item->minimumSize().width());
    const QMargins m = contentsMargins();
    return {ancho + m.left() + m.right(), 0};
}

CuadriculaAdaptable::CuadriculaAdaptable(Medidas medidas, QWidget *parent) : DisposicionDeLista(parent), _m(medidas) {
    setContentsMargins(0, 0, 0, 0);
}

CuadriculaAdaptable::~CuadriculaAdaptable() = default;

namespace {
struct Celdas {
    int columnas;
    double ancho;
    double alto;
};

// Shared by measuring and placing. A custom column count is raised to at least 1, as it is used as
// a divisor. With 800 of width, 4 columns and gaps of 14, a cell is (800 - 42) / 4 = 189.5 wide;
// an aspect of zero or less gives square cells.
Celdas medirCeldas(const CuadriculaAdaptable::Medidas &m, int ancho) {
    Celdas c{};
    c.columnas =
        m.columnas ? std::max(1, m.columnas(ancho)) : columnasCuadricula(m.maximoColumnas, ancho, m.minimoCelda);
    c.ancho = std::max(0.0, (ancho - m.espacio * (c.columnas - 1.0)) / c.columnas);
    const double aspecto = c.columnas == 1 ? m.aspectoUnaColumna : m.aspecto;
    c.alto = aspecto > 0 ? c.ancho / aspecto : c.ancho;
    return c;
}
} // namespace

void CuadriculaAdaptable::setGeometry(const QRect &area) {
    QLayout::setGeometry(area);
    const QRect interior = area.marginsRemoved(contentsMargins());
    const Celdas c = medirCeldas(_m, interior.width());
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const qsizetype fila = i / c.columnas;
        const qsizetype columna = i % c.columnas;
        // Each position is computed from the index in doubles and rounded only at the end, so
        // fractions of a pixel do not pile up across the grid. Hidden items keep their cell.
        const double x = interior.x() + columna * (c.ancho + _m.espacio);
        const double y = interior.y() + fila * (c.alto + _m.espacio);
        _items[i]->setGeometry(QRectF(x, y, c.ancho, c.alto).toRect());
    }
}

int CuadriculaAdaptable::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    const Celdas c = medirCeldas(_m, std::max(0, ancho - m.left() - m.right()));
    // Rounds up: 5 items in 4 columns make 2 rows. An empty grid has 0 rows and skips the gap
    // term, which would otherwise be negative.
    const qsizetype filas = (_items.size() + c.columnas - 1) / c.columnas;
    const double alto = filas > 0 ? filas * c.alto + (filas - 1) * _m.espacio : 0.0;
    return static_cast<int>(std::ceil(alto)) + m.top() + m.bottom();
}

int CuadriculaAdaptable::columnas() const {
    return medirCeldas(_m, geometry().width()).columnas;
}

QSize CuadriculaAdaptable::sizeHint() const {
    if (_m.anchoPreferido > 0)
        return {_m.anchoPreferido, heightForWidth(_m.anchoPreferido)};
    // Without a preferred width, asks for just enough columns for the items: 3 items with cells of
    // 200 and gaps of 14 give 628.
    const int columnas = std::max(1, std::min<int>(_m.maximoColumnas, static_cast<int>(_items.size())));
    const int ancho = static_cast<int>(columnas * _m.minimoCelda + (columnas - 1) * _m.espacio);
    return {ancho, heightForWidth(ancho)};
}

QSize CuadriculaAdaptable::minimumSize() const {
    return {0, 0};
}

DesplazableHorizontal::DesplazableHorizontal(QWidget *contenido, Qt::ScrollBarPolicy barra, QWidget *parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(barra);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content stretch with the viewport down to its minimum width; below that it scrolls,
    // which is why fijarAnchoNatural() works through that minimum.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(contenido);
    contenido->setAutoFillBackground(false); // setWidget turns it on
    contenido->installEventFilter(this);
    fijarAnchoNatural();
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Parent layouts consult heightForWidth() only when the size policy carries this flag.
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void DesplazableHorizontal::setDesdeDerecha(bool desdeDerecha) {
    _desdeDerecha = desdeDerecha;
    if (_desdeDerecha)
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

// Decides from the policy and the content's hint rather than from the bar's current state, because
// heightForWidth() is asked about widths not yet applied.
bool DesplazableHorizontal::necesitaBarra(int ancho) const {
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        return true;
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || !widget())
        return false;
    return widget()->sizeHint().width() > ancho;
}

void DesplazableHorizontal::setComprimible(bool comprimible) {
    _comprimible = comprimible;
    fijarAnchoNatural();
    updateGeometry();
}

void DesplazableHorizontal::fijarAnchoNatural() {
    // The piece keeps its natural width (or, comprimible, its minimum one);
    // what does not fit scrolls.
    if (QWidget *contenido = widget()) {
        if (!_comprimible) {
            contenido->setMinimumWidth(contenido->sizeHint().width());
        } else if (QLayout *capa = contenido->layout()) {
            // The layout's minimum comes from the pieces inside. A content without a layout keeps
            // the minimum width it already had.
            contenido->setMinimumWidth(capa->minimumSize().width());
        }
    }
}

int DesplazableHorizontal::heightForWidth(int ancho) const {
    const int contenido = widget() ? widget()->sizeHint().height() : 0;
    const int barra = necesitaBarra(ancho) ? horizontalScrollBar()->sizeHint().height() : 0;
    return contenido + barra + 2 * frameWidth();
}

QSize DesplazableHorizontal::sizeHint() const {
    const int ancho = (widget() ? widget()->sizeHint().width() : 0) + 2 * frameWidth();
    return {ancho, heightForWidth(ancho)};
}

// May be squeezed to 48 pixels wide or less, but keeps its full height because vertical scrolling
// is off.
QSize DesplazableHorizontal::minimumSizeHint() const {
    return {std::min(48, sizeHint().width()), heightForWidth(std::min(48, sizeHint().width()))};
}

void DesplazableHorizontal::resizeEvent(QResizeEvent *event) {
    // Must come first: it updates the scroll bar's range, and the jump to the maximum below
    // depends on it.
    QScrollArea::resizeEvent(event);
    const int alto = heightForWidth(width());
    // A new width can make the bar appear or go, which changes the height needed; the parent is
    // asked again only when it differs.
    if (alto != height())
        updateGeometry();
    if (_desdeDerecha)
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

bool DesplazableHorizontal::eventFilter(QObject *objeto, QEvent *event) {
    // The content posts LayoutRequest when its size hints change, so the pinned width is renewed
    // here. The event still goes on to QScrollArea.
    if (objeto == widget() && event->type() == QEvent::LayoutRequest) {
        fijarAnchoNatural();
        updateGeometry();
    }
    return QScrollArea::eventFilter(objeto, event);
}
