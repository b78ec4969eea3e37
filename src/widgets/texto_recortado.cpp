/*
 * Draws and measures text that has to live within a given width. EtiquetaRecortada lays its text
 * out through disponer(), and its height, painting and tooltip read that one result, so the space
 * reserved and the lines drawn agree. Results are kept for the latest few widths, fonts and line
 * limits, and must be dropped when the text changes. TextoAjustado keeps one line and lowers the
 * font size at paint time instead. The free functions at the end build ready-styled labels.
 */
#include "widgets/texto_recortado.h"

#include "widgets/paleta.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int anchoNaturalMaximo = 4000;

// QTextLayout breaks at LineSeparator, not at a newline. The pairs go first, or each would leave a
// stray carriage return before its separator.
QString conSaltos(QString texto) {
    texto.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return texto;
}

} // namespace

EtiquetaRecortada::EtiquetaRecortada(const QString &texto, int maxLineas, QWidget *parent)
    : QWidget(parent), _texto(texto), _maxLineas(std::max(0, maxLineas)), _color(paleta::textoOscuro) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void EtiquetaRecortada::setTexto(const QString &texto) {
    if (texto == _texto)
        return;
    _texto = texto;
    // The stored measurements are not keyed by text, so they go before ponerAyuda() measures the
    // new one.
    olvidarMedidas();
    updateGeometry();
    update();
    ponerAyuda();
}

void EtiquetaRecortada::setAyudaSiRecorta(bool activa) {
    _ayudaSiRecorta = activa;
    // ponerAyuda() does nothing once the option is off, so the old tooltip is taken away here.
    if (!activa)
        setToolTip(QString());
    ponerAyuda();
}

void EtiquetaRecortada::ponerAyuda() {
    if (!_ayudaSiRecorta)
        return;
    // Escaped inside a rich-text tooltip: record text is never read as markup.
    setToolTip(recortado() ? QStringLiteral("<qt>%1</qt>").arg(_texto.toHtmlEscaped()) : QString());
}

void EtiquetaRecortada::setMaxLineas(int maxLineas) {
    _maxLineas = std::max(0, maxLineas);
    updateGeometry();
    update();
    ponerAyuda();
}

void EtiquetaRecortada::setColor(const QColor &color) {
    _color = color;
    update();
}

// A changed font raises FontChange, and changeEvent() then does the relayout, the repaint and the
// tooltip.
void EtiquetaRecortada::setEstilo(int pixeles, QFont::Weight peso) {
    QFont f = font();
    f.setPixelSize(pixeles);
    f.setWeight(peso);
    setFont(f);
}

void EtiquetaRecortada::setAlineacion(Qt::Alignment alineacion) {
    _alineacion = alineacion & Qt::AlignHorizontal_Mask;
    update();
}

void EtiquetaRecortada::olvidarMedidas() {
    _medidas.clear();
    _anchoNatural.reset();
}

// A small most-recently-used cache: a hit moves to the front, and a fifth entry pushes out the one
// unused for longest. The returned reference points into the list, so it holds only until the next
// call or olvidarMedidas().
const EtiquetaRecortada::Disposicion &EtiquetaRecortada::disponer(int ancho, const QFont &fuente, int maxLineas) const {
    constexpr qsizetype guardadas = 4;
    for (qsizetype i = 0; i < _medidas.size(); ++i) {
        const Medida &m = _medidas[i];
        if (m.ancho == ancho && m.maxLineas == maxLineas && m.fuente == fuente) {
            if (i > 0)
                _medidas.move(i, 0);
            return _medidas.front().disposicion;
        }
    }
    if (_medidas.size() == guardadas)
        _medidas.removeLast();
    _medidas.prepend({ancho, maxLineas, fuente, medir(ancho, fuente, maxLineas)});
    return _medidas.front().disposicion;
}

EtiquetaRecortada::Disposicion EtiquetaRecortada::medir(int ancho, const QFont &fuente, int maxLineas) const {
    Disposicion d;
    const QString texto = conSaltos(_texto);
    if (texto.isEmpty())
        return d;
    const QFontMetrics metricas(fuente);
    ancho = std::max(1, ancho);

    QTextLayout disposicion(texto, fuente);
    // Lines break between words only ("Paracetamol" never as "Paraceta mol");
    // a word wider than the line is cut with an ellipsis below.
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WordWrap);
    disposicion.setTextOption(opcion);
    disposicion.beginLayout();
    QList<std::pair<int, int>> tramos;
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
        linea.setLineWidth(ancho);
        tramos.append({linea.textStart(), linea.textLength()});
    }
    disposicion.endLayout();

    // The last line may join several, so the separators inside it turn into spaces.
    const auto limpiar = [](QString s) {
        s.replace(QChar::LineSeparator, QLatin1Char(' '));
        return s.trimmed();
    };
    const qsizetype mostradas = maxLineas > 0 ? std::min<qsizetype>(maxLineas, tramos.size()) : tramos.size();
    for (qsizetype i = 0; i < mostradas; ++i) {
        const auto [inicio, largo] = tramos[i];
        if (i == mostradas - 1 && mostradas < tramos.size()) {
            // The last line shown carries the rest of the text, cut with an ellipsis.
            const QString resto = limpiar(texto.mid(inicio));
            // The ellipsis is added before cutting, so it shows even when the joined rest would
            // fit the width.
            d.lineas.append(metricas.elidedText(resto + QChar(0x2026), Qt::ElideRight, ancho));
            d.recortado = true;
        } else {
            QString linea = limpiar(texto.mid(inicio, largo));
            if (metricas.horizontalAdvance(linea) > ancho) {
                linea = metricas.elidedText(linea, Qt::ElideRight, ancho);
                d.recortado = true;
            }
            d.lineas.append(linea);
        }
    }
    return d;
}

int EtiquetaRecortada::alturaCon(int ancho, const QFont &fuente, int maxLineas) const {
    const QFontMetrics metricas(fuente);
    // Empty text has no lines but still takes the height of one. Three lines at a spacing of 18
    // take 54 pixels.
    const qsizetype lineas = std::max<qsizetype>(1, disponer(ancho, fuente, maxLineas).lineas.size());
    return static_cast<int>(lineas) * metricas.lineSpacing();
}

int EtiquetaRecortada::heightForWidth(int ancho) const {
    return alturaCon(ancho, font(), _maxLineas);
}

QSize EtiquetaRecortada::sizeHint() const {
    // The natural width depends on text and font: setTexto() resets it, and a changed font is
    // noticed by this comparison.
    if (!_anchoNatural || _anchoNatural->first != font()) {
        const QFontMetrics metricas(font());
        int ancho = 0;
        for (const QString &parrafo : _texto.split(QLatin1Char('\n')))
            ancho = std::max(ancho, metricas.horizontalAdvance(parrafo));
        _anchoNatural.emplace(font(), ancho);
    }
    // The widest paragraph plus one spare pixel, 121 for 120, held to the widget's own maximum and
    // the fixed cap.
    const int natural = std::min({_anchoNatural->second + 1, maximumWidth(), anchoNaturalMaximo});
    return {natural, heightForWidth(natural)};
}

QSize EtiquetaRecortada::minimumSizeHint() const {
    const QFontMetrics metricas(font());
    // Lets a layout squeeze the label down to little more than an ellipsis.
    return {std::min(metricas.horizontalAdvance(QChar(0x2026)) + 2, sizeHint().width()), metricas.lineSpacing()};
}

void EtiquetaRecortada::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setFont(font());
    pintor.setPen(_color);
    const QFontMetrics metricas(font());
    const QStringList lineas = lineasVisibles();
    int y = 0;
    for (const QString &linea : lineas) {
        const QRect fila(0, y, width(), metricas.lineSpacing());
        pintor.drawText(fila, static_cast<int>(_alineacion | Qt::AlignVCenter | Qt::TextSingleLine), linea);
        y += metricas.lineSpacing();
    }
}

void EtiquetaRecortada::changeEvent(QEvent *event) {
    // The stored measurements can stay: their keys include the font, so the old ones stop
    // matching.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
        ponerAyuda();
    }
    QWidget::changeEvent(event);
}

void EtiquetaRecortada::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    ponerAyuda();
}

TextoAjustado::TextoAjustado(const QString &texto, QWidget *parent)
    : QWidget(parent), _texto(texto), _color(paleta::textoOscuro) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextoAjustado::setTexto(const QString &texto) {
    _texto = texto;
    updateGeometry();
    update();
}

void TextoAjustado::setColor(const QColor &color) {
    _color = color;
    update();
}

void TextoAjustado::setEstilo(int pixeles, QFont::Weight peso) {
    QFont f = font();
    f.setPixelSize(pixeles);
    f.setWeight(peso);
    setFont(f);
    updateGeometry();
}

// Text 200 wide in a widget of 150 gives 0.75. At width 40 the ratio of 0.2 is raised to the floor
// of 0.3, and the text then runs past the edge. Empty text measures 0 and returns before the
// division.
double TextoAjustado::escala() const {
    const int natural = QFontMetrics(font()).horizontalAdvance(_texto);
    if (natural <= width() || natural == 0)
        return 1.0;
    return std::max(0.3, static_cast<double>(width()) / natural);
}

QSize TextoAjustado::sizeHint() const {
    const QFontMetrics metricas(font());
    return {metricas.horizontalAdvance(_texto) + 1, metricas.height()};
}

QSize TextoAjustado::minimumSizeHint() const {
    return {std::min(24, sizeHint().width()), sizeHint().height()};
}

void TextoAjustado::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    QFont f = font();
    const double factor = escala();
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() is -1. The
    // size is rounded down: 15 at 0.75 becomes 11.
    if (factor < 1.0)
        f.setPixelSize(std::max(1, static_cast<int>(std::floor(QFontInfo(font()).pixelSize() * factor))));
    pintor.setFont(f);
    pintor.setPen(_color);
    pintor.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _texto);
}

QLabel *etiquetaPlana(const QString &texto, int pixeles, QFont::Weight peso, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Set before the text, so that markup in it is never detected and rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(texto);
    QFont f = label->font();
    f.setPixelSize(pixeles);
    f.setWeight(peso);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel *etiquetaPlanaAjustada(const QString &texto, int pixeles, QFont::Weight peso, const QColor &color,
                              QWidget *parent) {
    QLabel *label = etiquetaPlana(texto, pixeles, peso, color, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *etiquetaTextoPlano(const QString &texto, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

EtiquetaRecortada *etiquetaRecortada(const QString &texto, int lineas, int pixeles, QFont::Weight peso,
                                     const QColor &color, QWidget *parent) {
    auto *etiqueta = new EtiquetaRecortada(texto, lineas, parent);
    etiqueta->setEstilo(pixeles, peso);
    etiqueta->setColor(color);
    return etiqueta;
}
