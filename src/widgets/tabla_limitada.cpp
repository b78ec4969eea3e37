/*
 * Shows up to a fixed number of records of a JSON list as a painted table, or a "no results" card
 * when none remain. The model's mostrar copies the chosen records and works out their cells once,
 * inside a model reset. The modelReset signal then drives the rest: the table loads pictures, fits
 * its height and picks the view or the card. A delegate paints from those cells and turns clicks
 * on painted buttons into accionActivada. Column widths follow a separate path, from the table's
 * resizes. Picture loaders are shared by address and report back by repainting the viewport.
 */
#include "widgets/tabla_limitada.h"

#include "core/fuente_foto.h"
#include "widgets/dashboard_panels.h"
#include "widgets/imagen_red.h"
#include "widgets/paleta.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace dashboard {

namespace {

// Pixel sizes shared by painting, size hints and hit testing, so a change here moves the drawn
// buttons and their clickable areas together.
constexpr int kBoton = 34;
constexpr int kEspacioBotones = 6;
constexpr int kRellenoCelda = 10;
constexpr int kMiniatura = 46;

} // namespace

// A negative limit becomes 0, which gives a table with no rows; mostrar relies on this when it
// casts the limit to an unsigned size.
ModeloTablaLimitada::ModeloTablaLimitada(QList<ColumnaTabla> columnas, int limite, QObject *parent)
    : QAbstractTableModel(parent), _columnas(std::move(columnas)), _limite(std::max(0, limite)) {}

// Replaces the rows with copies, so `lista` may change or go away afterwards. A value that is not
// an array leaves the table empty. _registros and _celdas are filled in step: row n of one belongs
// to row n of the other.
void ModeloTablaLimitada::mostrar(const Json &lista, const std::optional<std::vector<std::size_t>> &posiciones) {
    beginResetModel();
    _registros.clear();
    _celdas.clear();
    if (lista.is_array()) {
        const std::size_t total = posiciones ? posiciones->size() : lista.size();
        // The limit counts rows kept, not positions visited. With a limit of 2, three records and
        // positions {5, 1, 99, 0}, positions 5 and 99 are skipped and the rows are records 1 and
        // 0. A repeated position gives a repeated row.
        for (std::size_t i = 0; i < total && _registros.size() < static_cast<std::size_t>(_limite); ++i) {
            const std::size_t posicion = posiciones ? (*posiciones)[i] : i;
            if (posicion >= lista.size() || !lista[posicion].is_object())
                continue;
            _registros.push_back(lista[posicion]);
        }
    }
    _celdas.reserve(_registros.size());
    // The column functions for text, colour and buttons run here, once per record, so scrolling
    // and repainting read ready values. A function left unset leaves its part of the cell at the
    // default.
    for (const Json &registro : _registros) {
        std::vector<Celda> fila;
        fila.reserve(_columnas.size());
        for (const ColumnaTabla &columna : _columnas) {
            Celda celda;
            if (columna.texto)
                celda.texto = columna.texto(registro);
            if (columna.color)
                celda.color = columna.color(registro);
            if (columna.acciones)
                celda.acciones = columna.acciones(registro);
            fila.push_back(std::move(celda));
        }
        _celdas.push_back(std::move(fila));
    }
    // Emits modelReset, which TablaLimitada listens to; both vectors must be complete by now, as
    // its handler reads rows and cells at once.
    endResetModel();
}

// The reference points into the model's rows and dies with the next mostrar; copy the record to
// keep it longer. A row out of range gives a shared empty object, so callers can look up keys
// without a check.
const Json &ModeloTablaLimitada::registro(int fila) const {
    static const Json vacio = Json::object();
    if (fila < 0 || fila >= rowCount())
        return vacio;
    return _registros[static_cast<std::size_t>(fila)];
}

// Gives what DisplayRole gives: empty for a picture cell, for a cell with buttons and for an index
// out of range.
QString ModeloTablaLimitada::texto(int fila, int columna) const {
    return data(index(fila, columna)).toString();
}

QList<AccionFila> ModeloTablaLimitada::acciones(int fila, int columna) const {
    if (fila < 0 || fila >= rowCount() || columna < 0 || columna >= columnCount())
        return {};
    return _celdas[static_cast<std::size_t>(fila)][static_cast<std::size_t>(columna)].acciones;
}

// A valid parent means a cell, and cells have no children in a flat table, hence 0. The same goes
// for the columns.
int ModeloTablaLimitada::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_registros.size());
}

int ModeloTablaLimitada::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_columnas.size());
}

// Serves the cells stored by mostrar. The column's type decides which roles answer, so a picture's
// address is not shown as text and comes out through RolDireccion alone.
QVariant ModeloTablaLimitada::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Celda &celda = _celdas[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    const ColumnaTabla::Tipo tipo = _columnas[index.column()].tipo;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (tipo == ColumnaTabla::Tipo::Imagen)
            return {};
        // Buttons have no display text, since the delegate paints icons, but a screen reader gets
        // their names: buttons "A" and "B" read as "A, B". A row without buttons falls through to
        // the column's own text.
        if (tipo == ColumnaTabla::Tipo::Acciones && !celda.acciones.isEmpty()) {
            QStringList textos;
            for (const AccionFila &a : celda.acciones)
                textos << a.texto;
            return role == Qt::DisplayRole ? QVariant() : QVariant(textos.join(QStringLiteral(", ")));
        }
        return celda.texto;
    case Qt::ToolTipRole:
        // A tooltip renders markup it finds; record text shows as written.
        return (tipo == ColumnaTabla::Tipo::Texto || tipo == ColumnaTabla::Tipo::Negrita) && !celda.texto.isEmpty()
                   ? QVariant(Qt::convertFromPlainText(celda.texto))
                   : QVariant();
    case RolColor:
        return celda.color;
    case RolDireccion:
        return tipo == ColumnaTabla::Tipo::Imagen ? QVariant(celda.texto) : QVariant();
    default:
        return {};
    }
}

// Answers titles only; with no alignment given here, the header uses the default alignment set in
// the table's constructor.
QVariant ModeloTablaLimitada::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return _columnas[section].titulo;
    return {};
}

// Paints every kind of cell and turns presses on painted buttons into actions.
class DelegadoTablaLimitada final : public QStyledItemDelegate {
public:
    explicit DelegadoTablaLimitada(TablaLimitada &tabla) : QStyledItemDelegate(&tabla), _tabla(tabla) {}

    // The one place that knows where a button lies; paint, botonEn and rectAccion go through it.
    // Buttons step by 34 + 6 = 40 px after 10 px of padding: in a cell whose left is 100, button 2
    // starts at 100 + 10 + 80 = 190. In a 62 px row starting at 0 it spans 14 to 47, with 14 px
    // free above and below.
    static QRect rectBoton(const QRect &celda, int indice) {
        const int x = celda.left() + kRellenoCelda + indice * (kBoton + kEspacioBotones);
        return QRect(x, celda.center().y() - kBoton / 2 + 1, kBoton, kBoton);
    }

    void paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &index) const override {
        const ModeloTablaLimitada *modelo = _tabla.modelo();
        const ColumnaTabla &columna = modelo->columnas()[index.column()];
        const QRect celda = opcion.rect;
        // The view hands the same painter to one cell after another, so the font, pen, brush and
        // clip set below are undone by the restore at the end.
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing);
        pintor->setPen(QColor(paleta::borde));
        // The view's grid is off; this line is what separates the rows.
        pintor->drawLine(celda.bottomLeft(), celda.bottomRight());
        const QRect interior = celda.adjusted(kRellenoCelda, 0, -kRellenoCelda, 0);
        const QString texto = index.data(Qt::DisplayRole).toString();
        QFont fuente = opcion.font;
        fuente.setPixelSize(13);
        switch (columna.tipo) {
        case ColumnaTabla::Tipo::Texto:
        case ColumnaTabla::Tipo::Negrita: {
            const bool negrita = columna.tipo == ColumnaTabla::Tipo::Negrita;
            fuente.setWeight(negrita ? QFont::Bold : QFont::Normal);
            pintor->setFont(fuente);
            pintor->setPen(QColor(negrita ? paleta::textoOscuro : 0xFF334155));
            pintor->drawText(interior, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(fuente).elidedText(texto, Qt::ElideRight, interior.width()));
            break;
        }
        case ColumnaTabla::Tipo::Pill: {
            const QColor color = index.data(ModeloTablaLimitada::RolColor).value<QColor>();
            fuente.setWeight(QFont::Bold);
            pintor->setFont(fuente);
            const QFontMetrics medidas(fuente);
            // The pill hugs its text with 20 px to spare but stays inside the cell. Text of 50 px
            // makes a 70 px pill; in a 120 px column, with 100 px inside the padding, text of 90
            // px makes a 100 px pill and is elided to 88.
            const int ancho = std::min(interior.width(), medidas.horizontalAdvance(texto) + 20);
            const QRectF caja(interior.left(), celda.center().y() - 12.5, ancho, 26);
            pintor->setPen(Qt::NoPen);
            pintor->setBrush(paleta::conOpacidad(color, 0.12));
            pintor->drawRoundedRect(caja, 13, 13);
            pintor->setPen(color);
            pintor->drawText(caja, Qt::AlignCenter, medidas.elidedText(texto, Qt::ElideRight, ancho - 12));
            break;
        }
        case ColumnaTabla::Tipo::Imagen:
            pintarMiniatura(*pintor,
                            QRect(interior.left(), celda.center().y() - kMiniatura / 2, kMiniatura, kMiniatura), index);
            break;
        case ColumnaTabla::Tipo::Acciones: {
            const QList<AccionFila> acciones = modelo->acciones(index.row(), index.column());
            if (acciones.isEmpty()) {
                fuente.setWeight(QFont::DemiBold);
                pintor->setFont(fuente);
                pintor->setPen(QColor(paleta::textoGris));
                pintor->drawText(interior, Qt::AlignLeft | Qt::AlignVCenter, texto);
                break;
            }
            for (int i = 0; i < acciones.size(); ++i) {
                const QRect boton = rectBoton(celda, i);
                pintor->setPen(Qt::NoPen);
                pintor->setBrush(paleta::conOpacidad(acciones[i].color, 0.10));
                pintor->drawRoundedRect(boton, 10, 10);
                iconos::pintar(*pintor, boton, acciones[i].icono, acciones[i].color, 20);
            }
            break;
        }
        }
        pintor->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const ColumnaTabla &columna = _tabla.modelo()->columnas()[index.column()];
        int ancho = columna.ancho;
        if (columna.tipo == ColumnaTabla::Tipo::Acciones) {
            // Each button counts with its gap, the last one too: three buttons ask for 20 + 3 * 40
            // = 140 px. The column's own width wins when it is larger.
            const auto n = _tabla.modelo()->acciones(index.row(), index.column()).size();
            ancho = std::max<int>(ancho, 2 * kRellenoCelda + static_cast<int>(n) * (kBoton + kEspacioBotones));
        }
        return {ancho, TablaLimitada::altoFila};
    }

    // The view passes mouse events here even with editing turned off. A button acts when the left
    // button is released over it; returning true marks the event as handled, and false leaves it
    // to the view.
    bool editorEvent(QEvent *evento, QAbstractItemModel *, const QStyleOptionViewItem &opcion,
                     const QModelIndex &index) override {
        if (evento->type() != QEvent::MouseButtonRelease)
            return false;
        auto *raton = static_cast<QMouseEvent *>(evento);
        if (raton->button() != Qt::LeftButton)
            return false;
        const int indice = botonEn(opcion.rect, index, raton->position().toPoint());
        if (indice < 0)
            return false;
        // Taken by value before the signal, like the record below: a slot that calls mostrar
        // clears the cells this came from.
        const AccionFila accion = _tabla.modelo()->acciones(index.row(), index.column())[indice];
        // A copy: the action may replace the rows.
        const Json registro = _tabla.modelo()->registro(index.row());
        Q_EMIT _tabla.accionActivada(accion.id, registro);
        return true;
    }

    // Over a button the tooltip is that button's text; elsewhere the base class shows the model's
    // ToolTipRole.
    bool helpEvent(QHelpEvent *evento, QAbstractItemView *vista, const QStyleOptionViewItem &opcion,
                   const QModelIndex &index) override {
        const int indice = botonEn(opcion.rect, index, evento->pos());
        if (indice >= 0) {
            QToolTip::showText(evento->globalPos(),
                               _tabla.modelo()->acciones(index.row(), index.column())[indice].texto, vista);
            return true;
        }
        return QStyledItemDelegate::helpEvent(evento, vista, opcion, index);
    }

private:
    // Returns the button under the point, or -1. The gaps belong to no button: in a cell starting
    // at 0, the first covers x 10 to 43 and the second 50 to 83, so x 46 gives -1. A cell without
    // buttons also gives -1.
    int botonEn(const QRect &celda, const QModelIndex &index, const QPoint &punto) const {
        const QList<AccionFila> acciones = _tabla.modelo()->acciones(index.row(), index.column());
        for (int i = 0; i < acciones.size(); ++i)
            if (rectBoton(celda, i).contains(punto))
                return i;
        return -1;
    }

    // Draws the loaded picture, or a grey disc with an icon while there is none. It starts no
    // download: prepararMiniaturas has done that, and the viewport repaints when a loader changes
    // state.
    void pintarMiniatura(QPainter &pintor, const QRect &caja, const QModelIndex &index) const {
        const QString direccion = index.data(ModeloTablaLimitada::RolDireccion).toString();
        const QImage imagen = _tabla.miniatura(direccion);
        if (!imagen.isNull()) {
            QPainterPath borde;
            borde.addRoundedRect(QRectF(caja), 10, 10);
            pintor.setClipPath(borde);
            // Scaled to cover the square, then cropped evenly about the centre: a 200 x 100
            // picture becomes 92 x 46, and the 46 px from x 23 are drawn.
            const QImage cubierta =
                imagen.scaled(caja.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            pintor.drawImage(caja, cubierta,
                             QRect((cubierta.width() - caja.width()) / 2, (cubierta.height() - caja.height()) / 2,
                                   caja.width(), caja.height()));
            pintor.setClipping(false);
            return;
        }
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(QColor(paleta::fondoGris));
        pintor.drawEllipse(QRectF(caja).center(), caja.width() / 2.0, caja.height() / 2.0);
        const bool rota = _tabla.miniaturaFallida(direccion);
        std::pair<iconos::Icono, QColor> sinImagen{iconos::medicamento, QColor(paleta::textoGris)};
        const ColumnaTabla &columna = _tabla.modelo()->columnas()[index.column()];
        if (columna.sinImagen)
            sinImagen = columna.sinImagen(_tabla.modelo()->registro(index.row()));
        // Comes after the column's own icon on purpose: a failed load shows the broken picture
        // whatever the column chose.
        if (rota)
            sinImagen = {iconos::imagenRota, QColor(paleta::textoGris)};
        iconos::pintar(pintor, caja, sinImagen.first, sinImagen.second, 22);
    }

    TablaLimitada &_tabla;
};

// The view and the card are created without a parent; adding them to the stacked layout makes this
// widget their owner.
TablaLimitada::TablaLimitada(QList<ColumnaTabla> columnas, int limite, QWidget *parent)
    : QWidget(parent), _modelo(new ModeloTablaLimitada(std::move(columnas), limite, this)), _vista(new QTableView),
      _pila(new QStackedLayout(this)),
      _vacio(new EmptyState(iconos::busquedaVacia, QStringLiteral("Sin resultados"),
                            QStringLiteral("No hay informacion para mostrar con el filtro actual."))) {
    setObjectName(QStringLiteral("tablaLimitada"));
    _vista->setObjectName(QStringLiteral("tablaLimitadaVista"));
    _vista->setModel(_modelo);
    _vista->setItemDelegate(new DelegadoTablaLimitada(*this));
    _vista->setShowGrid(false);
    _vista->setFrameShape(QFrame::NoFrame);
    _vista->setSelectionMode(QAbstractItemView::NoSelection);
    _vista->setFocusPolicy(Qt::NoFocus);
    _vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view is made tall enough for its rows by ajustarAlto, so it has nothing to scroll
    // vertically.
    _vista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _vista->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    _vista->setMouseTracking(true);
    _vista->verticalHeader()->hide();
    // ajustarAlto multiplies the row count by altoFila, which holds only while rows cannot change
    // height.
    _vista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _vista->verticalHeader()->setDefaultSectionSize(altoFila);
    QHeaderView *encabezado = _vista->horizontalHeader();
    encabezado->setHighlightSections(false);
    encabezado->setSectionsClickable(false);
    encabezado->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    encabezado->setMinimumSectionSize(40);
    // The last column fills the width left over, which is why cederColumnas does not set its size.
    encabezado->setStretchLastSection(true);
    // The padding of 10 px a side and the weight of 800 are assumed by pisoColumna and
    // cederColumnas when they measure titles; change them together.
    encabezado->setStyleSheet(QStringLiteral("QHeaderView::section { background: #F1F5F9; color: #0F172A; "
                                             "font-weight: 800; border: none; padding: 10px; }"));
    // Must follow setModel, as the header has no sections to size before it.
    for (int c = 0; c < _modelo->columnCount(); ++c)
        encabezado->resizeSection(c, _modelo->columnas()[c].ancho);
    _vista->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    _pila->addWidget(_vista);
    _pila->addWidget(_vacio);
    // Tied to the model's signal rather than to mostrar here, so filling the model directly
    // through modelo() updates the table as well.
    connect(_modelo, &QAbstractItemModel::modelReset, this, [this] {
        prepararMiniaturas();
        ajustarAlto();
        _pila->setCurrentWidget(_modelo->rowCount() == 0 ? _vacio : static_cast<QWidget *>(_vista));
    });
    // No reset has happened yet, so the starting state, empty with the card in front, is set by
    // hand.
    ajustarAlto();
    _pila->setCurrentWidget(_vacio);
}

void TablaLimitada::mostrar(const Json &lista, const std::optional<std::vector<std::size_t>> &posiciones) {
    _modelo->mostrar(lista, posiciones);
}

void TablaLimitada::ajustarAlto() {
    const int encabezado = _vista->horizontalHeader()->sizeHint().height();
    const int barra = _vista->horizontalScrollBar()->sizeHint().height();
    // Room for the horizontal scroll bar is always included, so the bar does not cover the last
    // row when it appears. With a 40 px header, three rows and a 15 px bar: 40 + 186 + 15 + 2 =
    // 243.
    const int alto = encabezado + _modelo->rowCount() * altoFila + barra + 2;
    // Without rows the card is on display, so its height, not the view's, sets the minimum.
    const int minimo = _modelo->rowCount() == 0 ? _vacio->sizeHint().height() : alto;
    // The same height needs no new layout of the page around the table.
    if (_vista->height() == alto && _vista->minimumHeight() == alto && minimumHeight() == minimo)
        return;
    _vista->setFixedHeight(alto);
    setMinimumHeight(minimo);
    updateGeometry();
}

// Adds full widths, before any trimming of text columns. Columns of 120, 200 and 80 px where only
// the second gives way need 200.
int TablaLimitada::anchoImprescindible() const {
    int ancho = 0;
    for (const ColumnaTabla &c : _modelo->columnas())
        if (c.cedeEspacio == 0)
            ancho += c.ancho;
    return ancho;
}

namespace {

// Texts give way; pictures and buttons keep their width.
bool recortaTexto(const ColumnaTabla &c) {
    return c.tipo != ColumnaTabla::Tipo::Imagen && c.tipo != ColumnaTabla::Tipo::Acciones;
}

// A column's title is never cut: the header pads it by 10 px a side.
int pisoColumna(const ColumnaTabla &c, const QFontMetrics &titulos) {
    // The 20 px are the header's padding on both sides.
    const int titulo = titulos.horizontalAdvance(c.titulo) + 20;
    // A column gives up at most half its width and stays at 72 px or more. At 200 px with a 60 px
    // title the floor is max(72, 100, 80) = 100. A column of 60 px keeps its 60, so the floor
    // never exceeds the width and the room to trim is never negative.
    return std::min(c.ancho, std::max({72, c.ancho / 2, titulo}));
}

} // namespace

void TablaLimitada::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    cederColumnas();
}

// Fits the columns to the table's width in two steps: it hides those allowed to give way, then
// narrows text columns. It starts from the declared widths each time, so widening the table brings
// columns back. Rows play no part, hence it runs on resize and not on a model reset.
void TablaLimitada::cederColumnas() {
    const QList<ColumnaTabla> &columnas = _modelo->columnas();
    QList<int> cedibles;
    int total = 0;
    for (int c = 0; c < columnas.size(); ++c) {
        total += columnas[c].ancho;
        if (columnas[c].cedeEspacio > 0)
            cedibles.append(c);
    }
    // Stable, so columns with the same number give way from left to right.
    std::stable_sort(cedibles.begin(), cedibles.end(),
                     [&columnas](int a, int b) { return columnas[a].cedeEspacio < columnas[b].cedeEspacio; });
    QSet<int> ocultas;
    for (int c : std::as_const(cedibles)) {
        // Stops as soon as the rest fits. With 700 px of columns in a 500 px table and widths of
        // 120 and 150 first in line, the total goes 700, 580, 430 and both are hidden.
        if (total <= width())
            break;
        ocultas.insert(c);
        total -= columnas[c].ancho;
    }
    for (int c = 0; c < columnas.size(); ++c)
        if (_vista->isColumnHidden(c) != ocultas.contains(c))
            _vista->setColumnHidden(c, ocultas.contains(c));

    // What still does not fit comes off the text columns, each down to a
    // floor, so the row's buttons stay in view rather than past the edge.
    QFont negrita = _vista->horizontalHeader()->font();
    negrita.setWeight(QFont::ExtraBold);
    const QFontMetrics titulos(negrita);
    QList<int> anchos;
    int recortable = 0;
    for (const ColumnaTabla &c : columnas) {
        anchos.append(c.ancho);
        if (recortaTexto(c))
            recortable += c.ancho - pisoColumna(c, titulos);
    }
    // Zero or less when the columns fit; `anchos` then keeps the declared widths and undoes
    // earlier trimming.
    const int exceso = total - width();
    if (exceso > 0 && recortable > 0) {
        for (int c = 0; c < columnas.size(); ++c) {
            if (ocultas.contains(c) || !recortaTexto(columnas[c]))
                continue;
            const int margen = columnas[c].ancho - pisoColumna(columnas[c], titulos);
            // Each column gives in proportion to its room above the floor. With nothing hidden, an
            // excess of 60 and rooms of 100 and 50, the cuts are 60 * 100 / 150 = 40 and 20. The
            // min keeps a cut within the column's room, and the 64-bit product avoids overflow
            // before the division.
            anchos[c] -= static_cast<int>(static_cast<qint64>(std::min(exceso, recortable)) * margen / recortable);
        }
    }
    QHeaderView *encabezado = _vista->horizontalHeader();
    for (int c = 0; c < columnas.size(); ++c)
        if (!ocultas.contains(c) && encabezado->sectionSize(c) != anchos[c] && c != columnas.size() - 1)
            encabezado->resizeSection(c, anchos[c]);
}

// Plain geometry on the cell's current place, so it shifts with scrolling and column widths. It
// does not check that the row has a button `indice`; ask the model for that.
QRect TablaLimitada::rectAccion(int fila, int columna, int indice) const {
    const QRect celda = _vista->visualRect(_modelo->index(fila, columna));
    return DelegadoTablaLimitada::rectBoton(celda, indice);
}

// Matches the loaders to the addresses now in the rows: kept addresses keep their loader and its
// picture, new ones get one, the rest are dropped. Rows with addresses A, B, A share two loaders.
// With several picture columns, the last one counts.
void TablaLimitada::prepararMiniaturas() {
    int columnaImagen = -1;
    for (int c = 0; c < _modelo->columnCount(); ++c)
        if (_modelo->columnas()[c].tipo == ColumnaTabla::Tipo::Imagen)
            columnaImagen = c;
    QSet<QString> vigentes;
    if (columnaImagen >= 0) {
        for (int f = 0; f < _modelo->rowCount(); ++f) {
            const QString direccion =
                _modelo->index(f, columnaImagen).data(ModeloTablaLimitada::RolDireccion).toString();
            if (direccion.isEmpty() || vigentes.contains(direccion))
                continue;
            vigentes.insert(direccion);
            // Null when the address has no loader or its loader has been destroyed; either way a
            // new one is made below.
            if (_miniaturas.value(direccion))
                continue;
            const QUrl fuente = fuente_foto::fuenteFoto(direccion);
            if (fuente.isEmpty())
                continue;
            auto *cargador = new ImagenRed(this);
            // The loader is a child widget used just for its picture, which the delegate paints;
            // left visible it would appear over the table.
            cargador->hide();
            connect(cargador, &ImagenRed::estadoCambiado, _vista->viewport(), qOverload<>(&QWidget::update));
            _miniaturas.insert(direccion, cargador);
            // Comes last, so a state change during this call already finds the repaint connected
            // and the loader in the hash.
            cargador->setUrl(fuente);
        }
    }
    for (auto it = _miniaturas.begin(); it != _miniaturas.end();) {
        if (!vigentes.contains(it.key())) {
            // Deletion waits for the event loop, so a loader is not destroyed in the middle of its
            // own signal.
            if (it.value())
                it.value()->deleteLater();
            // Erasing returns the next entry; advancing the old iterator would be invalid.
            it = _miniaturas.erase(it);
        } else {
            ++it;
        }
    }
}

// A null image covers an unknown address, a load in progress and a failed one; miniaturaFallida
// tells the last apart.
QImage TablaLimitada::miniatura(const QString &direccion) const {
    const QPointer<ImagenRed> cargador = _miniaturas.value(direccion);
    return cargador && cargador->estado() == ImagenRed::Estado::Lista ? cargador->imagen() : QImage();
}

bool TablaLimitada::miniaturaFallida(const QString &direccion) const {
    // Without a loader the address names no picture to fetch: the plain placeholder.
    const QPointer<ImagenRed> cargador = _miniaturas.value(direccion);
    return cargador && cargador->estado() == ImagenRed::Estado::Fallida;
}

} // namespace dashboard
