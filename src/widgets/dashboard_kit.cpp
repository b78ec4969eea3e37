/*
 * Builds the page-level pieces of the dashboard: a header card, a scrolling page and a data table,
 * plus free functions that assemble grids, splits and notices from adaptable layouts. The header
 * works out its rectangles in one const function that serves both the height query and the resize
 * handler, so the height a layout reserves agrees with what is placed later. The page keeps a
 * stretch as the last item of its column and inserts pieces before it. The table creates its cells
 * once, in the constructor, and a widget behind them paints the lines from the same grid layout
 * that positions them.
 */
#include "widgets/dashboard_kit.h"

#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace dashboard {

namespace {

// Gap between title and subtitle in both arrangements. The next two set the trailing piece apart:
// below the texts when compact, beside them when wide.
constexpr int separacionSubtitulo = 6;
constexpr int separacionTrailingCompacto = 14;
constexpr int separacionTrailingAncho = 18;

// The grid behind a data table: paints the heading row and the row lines.
class RejillaTabla final : public QWidget {
public:
    explicit RejillaTabla(QWidget *parent = nullptr) : QWidget(parent) {}
    // Set by TablaDatos right after it creates the layout on this widget, and null until then,
    // which is why painting checks it. The widget owns the layout; this is only a way to read its
    // cells.
    QGridLayout *rejilla = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!rejilla || rejilla->rowCount() == 0)
            return;
        QPainter pintor(this);
        const QRect encabezado = rejilla->cellRect(0, 0);
        // QRect::bottom() is the last row inside the cell, so a heading 44 high ends at 43 and
        // needs the + 1 to be filled whole. The fill starts at x 0 and takes the full width
        // because the cells themselves stop at the side margins.
        pintor.fillRect(QRect(0, 0, width(), encabezado.bottom() + 1), QColor(paleta::fondoGris));
        pintor.setPen(QColor(paleta::borde));
        for (int fila = 0; fila < rejilla->rowCount(); ++fila) {
            // Column 0 is enough, since the cells of a row share their bottom edge. With no
            // vertical spacing the line falls on the last pixel of the row and touches the next
            // one.
            const int y = rejilla->cellRect(fila, 0).bottom();
            pintor.drawLine(0, y, width(), y);
        }
    }
};

} // namespace

// The width meant here is that of the page, not of its pieces. At 640 the margin is 18, so a
// header inside gets 604 and is already compact, although the page itself is past 620.
int margenPagina(int ancho) {
    if (ancho < 620)
        return 12;
    if (ancho < 900)
        return 18;
    return 28;
}

// No layout is installed here: resizeEvent places the children by hand and heightForWidth reports
// the height they need. `trailing` may be null.
HeroPanel::HeroPanel(const QString &titulo, const QString &subtitulo, QWidget *trailing, QWidget *parent)
    : Tarjeta(parent), _titulo(new EtiquetaRecortada(titulo, 4, this)),
      _subtitulo(new EtiquetaRecortada(subtitulo, 4, this)), _trailing(trailing) {
    setObjectName(QStringLiteral("heroPanel"));
    setRadio(24);
    setRelleno(22, 20);
    _titulo->setObjectName(QStringLiteral("heroTitulo"));
    _titulo->setEstilo(28, QFont::Black);
    _subtitulo->setObjectName(QStringLiteral("heroSubtitulo"));
    _subtitulo->setEstilo(14, QFont::Normal);
    _subtitulo->setColor(QColor(paleta::textoGris));
    // As a child, the trailing piece is deleted with the panel and shares its coordinates, which
    // the rectangles from medir rely on.
    if (_trailing)
        _trailing->setParent(this);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

// Works out the geometry for any width without touching the children, so heightForWidth can ask
// about widths the panel does not have. A rectangle left at its default means that piece is
// absent.
HeroPanel::Medidas HeroPanel::medir(int ancho) const {
    Medidas r;
    const QMargins m = contentsMargins();
    const int interior = std::max(1, ancho - m.left() - m.right());
    const bool esCompacto = ancho < corteCompacto;
    // The font is a copy with the size forced, because the title may still carry the size of the
    // other arrangement until the next resizeEvent. These sizes and line limits must stay equal to
    // the ones set there, or the reserved height stops matching the text.
    QFont fuenteTitulo = _titulo->font();
    fuenteTitulo.setPixelSize(esCompacto ? 22 : 28);
    const int lineasTitulo = esCompacto ? 6 : 4;
    const int lineasSubtitulo = esCompacto ? 8 : 4;
    const bool conSubtitulo = !_subtitulo->texto().trimmed().isEmpty();
    // isHidden() rather than isVisible(): a child of a panel not yet shown is not visible, but it
    // still needs its space in the first layout.
    const bool conTrailing = _trailing && !_trailing->isHidden();
    const auto altoTrailing = [this](int w) {
        return _trailing->hasHeightForWidth() ? _trailing->heightForWidth(w) : _trailing->sizeHint().height();
    };

    // Compact: `y` walks down from the top margin and each gap is added only together with its
    // piece, so a missing subtitle leaves no hole.
    if (esCompacto) {
        int y = m.top();
        const int altoTitulo = _titulo->alturaCon(interior, fuenteTitulo, lineasTitulo);
        r.titulo = QRect(m.left(), y, interior, altoTitulo);
        y += altoTitulo;
        if (conSubtitulo) {
            y += separacionSubtitulo;
            const int altoSub = _subtitulo->alturaCon(interior, _subtitulo->font(), lineasSubtitulo);
            r.subtitulo = QRect(m.left(), y, interior, altoSub);
            y += altoSub;
        }
        if (conTrailing) {
            y += separacionTrailingCompacto;
            const int w = std::clamp(_trailing->sizeHint().width(), 1, interior);
            const int h = altoTrailing(w);
            r.trailing = QRect(m.left(), y, w, h);
            y += h;
        }
        r.alto = y + m.bottom();
        return r;
    }

    // The trailing piece gets at most half of what is left after the gap. With an interior of 800
    // that is (800 - 18) / 2 = 391, so the texts keep at least 391; a piece 120 wide leaves them
    // 662.
    const int anchoTrailing = conTrailing ? std::clamp(_trailing->sizeHint().width(), 1,
                                                       std::max(1, (interior - separacionTrailingAncho) / 2))
                                          : 0;
    const int anchoTexto = std::max(1, interior - (conTrailing ? anchoTrailing + separacionTrailingAncho : 0));
    const int altoTitulo = _titulo->alturaCon(anchoTexto, fuenteTitulo, lineasTitulo);
    const int altoSub = conSubtitulo ? _subtitulo->alturaCon(anchoTexto, _subtitulo->font(), lineasSubtitulo) : 0;
    const int altoTexto = altoTitulo + (conSubtitulo ? separacionSubtitulo + altoSub : 0);
    const int altoDerecha = conTrailing ? altoTrailing(anchoTrailing) : 0;
    // The taller side sets the height and the other is centred against it: texts of 60 beside a
    // piece of 100 start 20 below the top margin.
    const int alto = std::max(altoTexto, altoDerecha);
    const int yTexto = m.top() + (alto - altoTexto) / 2;
    r.titulo = QRect(m.left(), yTexto, anchoTexto, altoTitulo);
    if (conSubtitulo)
        r.subtitulo = QRect(m.left(), yTexto + altoTitulo + separacionSubtitulo, anchoTexto, altoSub);
    if (conTrailing)
        r.trailing =
            QRect(m.left() + interior - anchoTrailing, m.top() + (alto - altoDerecha) / 2, anchoTrailing, altoDerecha);
    r.alto = m.top() + alto + m.bottom();
    return r;
}

int HeroPanel::heightForWidth(int ancho) const {
    return medir(ancho).alto;
}

// 900 is past the compact cut, so this describes the wide arrangement.
QSize HeroPanel::sizeHint() const {
    return {900, heightForWidth(900)};
}

// Fixed and small, so that a long title or a wide trailing piece does not impose a minimum width
// on the page, which has no horizontal scroll bar.
QSize HeroPanel::minimumSizeHint() const {
    return {120, 60};
}

void HeroPanel::resizeEvent(QResizeEvent *event) {
    Tarjeta::resizeEvent(event);
    // compacto() and medir both compare the full width with the same cut, so the styles set here
    // belong to the arrangement that is measured below.
    const bool esCompacto = compacto();
    _titulo->setEstilo(esCompacto ? 22 : 28, QFont::Black);
    _titulo->setMaxLineas(esCompacto ? 6 : 4);
    _subtitulo->setMaxLineas(esCompacto ? 8 : 4);
    const Medidas m = medir(width());
    _titulo->setGeometry(m.titulo);
    // A subtitle with text has a rectangle at least 1 wide, so a null one can only mean blank
    // text.
    _subtitulo->setVisible(!m.subtitulo.isNull());
    _subtitulo->setGeometry(m.subtitulo);
    if (_trailing && !_trailing->isHidden())
        _trailing->setGeometry(m.trailing);
}

PaginaSeccion::PaginaSeccion(const QList<QWidget *> &piezas, QWidget *parent) : QScrollArea(parent), _columna(nullptr) {
    setObjectName(QStringLiteral("paginaSeccion"));
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the pieces rearrange themselves instead of
    // running out of view sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("paginaSeccionContenido"));
    _columna = new QVBoxLayout(contenido);
    _columna->setSpacing(0);
    // Provisional, as the page has not been laid out yet; resizeEvent corrects it with the real
    // width.
    const int m = margenPagina(width());
    _columna->setContentsMargins(m, m, m, m);
    // Must go in before the first call to agregar, which counts on it being last. It takes the
    // spare height, so a short page keeps its pieces at the top.
    _columna->addStretch(1);
    for (QWidget *pieza : piezas)
        agregar(pieza);
    setWidget(contenido);
    contenido->setAutoFillBackground(false); // setWidget turns it on
}

// Inserts just before the closing stretch: with only the stretch present, count() is 1 and the
// piece goes to index 0. Null pieces are skipped, so a caller can pass an optional one.
void PaginaSeccion::agregar(QWidget *pieza) {
    if (pieza)
        _columna->insertWidget(_columna->count() - 1, pieza);
}

// The four margins are always set to the same value, so the left one stands for all.
int PaginaSeccion::margen() const {
    return _columna->contentsMargins().left();
}

// A scroll area receives the size of its viewport here, without the vertical scroll bar. The
// margin changes only when that width crosses 620 or 900, and it is set before the base class
// adjusts the content.
void PaginaSeccion::resizeEvent(QResizeEvent *event) {
    const int m = margenPagina(event->size().width());
    if (m != margen())
        _columna->setContentsMargins(m, m, m, m);
    QScrollArea::resizeEvent(event);
}

// Takes over every cell it is given: those with a column become children of the grid's widget, the
// rest are deleted. Rows may be shorter than the headings or hold null cells, which leave a blank
// place.
TablaDatos::TablaDatos(const QStringList &titulos, const QList<QList<QWidget *>> &filas, QWidget *parent)
    : QWidget(parent), _titulos(titulos), _filas(static_cast<int>(filas.size())) {
    setObjectName(QStringLiteral("dataTable"));
    auto *fondo = new RejillaTabla;
    _rejilla = new QGridLayout(fondo);
    fondo->rejilla = _rejilla;
    _rejilla->setContentsMargins(16, 0, 16, 0);
    _rejilla->setHorizontalSpacing(32);
    _rejilla->setVerticalSpacing(0);

    for (int c = 0; c < _titulos.size(); ++c) {
        auto *titulo = new QLabel(fondo);
        titulo->setObjectName(QStringLiteral("encabezadoTabla"));
        // Set before the text, so a heading that looks like markup is shown literally.
        titulo->setTextFormat(Qt::PlainText);
        titulo->setText(_titulos[c]);
        QFont f = titulo->font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        titulo->setFont(f);
        QPalette p = titulo->palette();
        p.setColor(QPalette::WindowText, QColor(paleta::textoOscuro));
        titulo->setPalette(p);
        _rejilla->addWidget(titulo, 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    _rejilla->setRowMinimumHeight(0, 44);
    for (int r = 0; r < _filas; ++r) {
        const QList<QWidget *> &celdas = filas[r];
        for (int c = 0; c < celdas.size(); ++c) {
            if (!celdas[c])
                continue;
            if (c >= _titulos.size()) {
                delete celdas[c]; // a cell without a column is not shown
                continue;
            }
            // Where the row is wider than the table, texts give way (down to
            // a few letters) before the row's buttons go out of view.
            if (auto *texto = qobject_cast<EtiquetaRecortada *>(celdas[c]))
                texto->setMinimumWidth(std::min(texto->sizeHint().width(), 72));
            // Grid row 0 holds the headings, so data row `r` goes to `r + 1`. By now a text with a
            // natural width of 200 has a minimum of 72, while one of 40 keeps 40.
            _rejilla->addWidget(celdas[c], r + 1, c, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Keeps the row 48 high even when all its cells are null.
        _rejilla->setRowMinimumHeight(r + 1, 48);
    }
    // The columns keep their natural widths; spare width goes past the last one.
    _rejilla->setColumnStretch(static_cast<int>(_titulos.size()), 1);

    _desplazable = new DesplazableHorizontal(fondo, Qt::ScrollBarAlwaysOn, this);
    _desplazable->setComprimible(true);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(_desplazable);
}

// Null for a blank place or a position outside the table. The + 1 skips the headings, so a `fila`
// of -1 would return a heading label.
QWidget *TablaDatos::celda(int fila, int columna) const {
    QLayoutItem *item = _rejilla->itemAtPosition(fila + 1, columna);
    return item ? item->widget() : nullptr;
}

PaginaSeccion *_pageScroll(const QList<QWidget *> &piezas) {
    return new PaginaSeccion(piezas);
}

HeroPanel *_sectionHeader(const QString &titulo, const QString &subtitulo, const QString &badge) {
    return new HeroPanel(titulo, subtitulo, new BigBadge(badge));
}

// Without rows the headings are dropped too, hence the plain QWidget as return type: callers
// cannot count on a TablaDatos.
QWidget *_dataTable(const QStringList &titulos, const QList<QList<QWidget *>> &filas) {
    if (filas.isEmpty())
        return new EmptyState(iconos::busquedaVacia, QStringLiteral("Sin resultados"),
                              QStringLiteral("No hay informacion para mostrar con el filtro actual."));
    return new TablaDatos(titulos, filas);
}

// Calls `constructor` with 0 to `cantidad` - 1 before returning and does not keep it. A null piece
// is skipped and the next ones move up, without a hole; an empty function gives an empty grid.
QWidget *_responsiveGrid(const std::function<QWidget *(int)> &constructor, int cantidad, double aspecto,
                         double minimoCelda, double aspectoUnaColumna, int maximoColumnas, int espacio) {
    auto *contenedor = new QWidget;
    contenedor->setObjectName(QStringLiteral("responsiveGrid"));
    auto *cuadricula = new CuadriculaAdaptable({.aspecto = aspecto,
                                                .minimoCelda = minimoCelda,
                                                .aspectoUnaColumna = aspectoUnaColumna,
                                                .maximoColumnas = maximoColumnas,
                                                .espacio = espacio},
                                               contenedor);
    for (int i = 0; i < cantidad; ++i)
        if (QWidget *pieza = constructor ? constructor(i) : nullptr)
            cuadricula->addWidget(pieza);
    return contenedor;
}

// The lambda can hold the list by reference because _responsiveGrid runs it only during this call.
// If the pieces were ever built later, it would need a copy.
QWidget *_metricsInline(const QList<MetricData> &metricas) {
    return _responsiveGrid(
        [&metricas](int i) {
            const MetricData &m = metricas[i];
            return new MetricCard(m.icono, m.etiqueta, m.valor, QString(), m.color, m.asset);
        },
        static_cast<int>(metricas.size()), 2.8, 205, 3.5, 4, 14);
}

// Parts below 1 are raised to 1, so neither side can be given a zero or negative share.
QWidget *_responsiveSplit(QWidget *primero, QWidget *segundo, int corte, int partePrimero, int parteSegundo) {
    auto *contenedor = new QWidget;
    contenedor->setObjectName(QStringLiteral("responsiveSplit"));
    auto *fila = new FilaAdaptable(corte, contenedor);
    fila->setEspacios(18, 18);
    fila->setAlineacionFila(Qt::AlignTop);
    fila->agregar(primero, std::max(1, partePrimero));
    fila->agregar(segundo, std::max(1, parteSegundo));
    return contenedor;
}

QWidget *_buttonPair(QWidget *primero, QWidget *segundo) {
    auto *contenedor = new QWidget;
    contenedor->setObjectName(QStringLiteral("buttonPair"));
    auto *fila = new FilaAdaptable(520, contenedor);
    fila->setEspacios(12, 10);
    fila->setAlineacionFila(Qt::AlignVCenter);
    fila->agregar(primero, 1);
    fila->agregar(segundo, 1);
    return contenedor;
}

QWidget *_alertaPc(const QString &texto, iconos::Icono icono) {
    const QColor ambar(paleta::ambar);
    auto *aviso = new Tarjeta;
    aviso->setObjectName(QStringLiteral("alertaPc"));
    // Background and border are the same amber at 12 and 34 percent, so changing the one colour
    // keeps the whole notice in tone.
    aviso->setFondo(paleta::conOpacidad(ambar, 0.12));
    aviso->setBorde(paleta::conOpacidad(ambar, 0.34));
    aviso->setRadio(14);
    aviso->setSombra(false);
    aviso->setRelleno(14, 12);
    auto *fila = new QHBoxLayout(aviso);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    // Aligned to the top, so the icon stays beside the first line when the message wraps.
    fila->addWidget(iconos::etiqueta(icono, ambar, 18, aviso), 0, Qt::AlignTop);
    auto *mensaje = new EtiquetaRecortada(texto, 0, aviso);
    mensaje->setObjectName(QStringLiteral("alertaPcTexto"));
    mensaje->setEstilo(14, QFont::Bold);
    mensaje->setColor(ambar);
    fila->addWidget(mensaje, 1);
    return aviso;
}

AvatarUsuario *_avatarUsuarioPc(const QString &nombre, const QString &fotoPerfil, int radio) {
    return new AvatarUsuario(nombre, fotoPerfil, radio);
}

QWidget *_espacio(int alto) {
    auto *hueco = new QWidget;
    // A negative height counts as 0.
    hueco->setFixedHeight(std::max(0, alto));
    return hueco;
}

// `error` changes only the colour; both kinds stay for the same time.
void _snack(QWidget *pagina, const QString &mensaje, bool error) {
    SnackBar::showOn(pagina, mensaje, QColor(error ? paleta::rojo : paleta::verde), SnackBar::duracionPorDefecto);
}

} // namespace dashboard
