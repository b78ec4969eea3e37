/*
 * Paints a check box as a sliding switch and sizes it to match. The track and knob rectangles are
 * worked out afresh from the height and the checked state, so no geometry is stored that could
 * fall out of step; painting combines them with the enabled and focus states. Toggling itself
 * stays with QCheckBox.
 */
#include "widgets/interruptor.h"

#include "widgets/paleta.h"

#include <QPainter>

namespace {

constexpr int kSeparacion = 10;
constexpr int kMargenPerilla = 2;

} // namespace

Interruptor::Interruptor(const QString &texto, QWidget *parent) : QCheckBox(texto, parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

QRect Interruptor::pista() const {
    return QRect(0, (height() - altoPista) / 2, anchoPista, altoPista);
}

QRect Interruptor::perilla() const {
    const QRect p = pista();
    const int lado = altoPista - 2 * kMargenPerilla;
    // QRect::right() is the last pixel inside, hence the + 1: with the track at 0 to 39 and an 18
    // px knob, x is 39 - 2 - 18 + 1 = 20 when on and 2 when off.
    const int x = isChecked() ? p.right() - kMargenPerilla - lado + 1 : p.left() + kMargenPerilla;
    return QRect(x, p.top() + kMargenPerilla, lado, lado);
}

QSize Interruptor::sizeHint() const {
    int ancho = anchoPista;
    int alto = altoPista;
    if (!text().isEmpty()) {
        const QFontMetrics metricas(font());
        ancho += kSeparacion + metricas.horizontalAdvance(text());
        alto = std::max(alto, metricas.height());
    }
    return {ancho + 2, alto + 4};
}

QSize Interruptor::minimumSizeHint() const {
    // Leaves the label out, so a layout may shrink the switch to its track; painting then elides
    // the text.
    return {anchoPista + 2, altoPista + 4};
}

bool Interruptor::hitButton(const QPoint &posicion) const {
    // The drawing does not follow the style's check box layout, so the whole widget takes the
    // click.
    return rect().contains(posicion);
}

void Interruptor::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool activo = isEnabled();
    QColor fondo = on ? QColor(paleta::azul) : QColor(paleta::fondoGris);
    QColor borde = on ? QColor(paleta::azul) : QColor(paleta::borde);
    if (!activo) {
        fondo = on ? QColor(paleta::azulBorde) : QColor(paleta::borde);
        borde = fondo;
    }
    // The half pixel puts the 1 px outline on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF p = QRectF(pista()).adjusted(0.5, 0.5, -0.5, -0.5);
    pintor.setPen(QPen(borde, 1));
    pintor.setBrush(fondo);
    pintor.drawRoundedRect(p, p.height() / 2, p.height() / 2);
    pintor.setPen(QPen(paleta::conOpacidad(QColor(paleta::textoOscuro), 0.15), 1));
    pintor.setBrush(Qt::white);
    pintor.drawEllipse(QRectF(perilla()));
    if (hasFocus()) {
        pintor.setPen(QPen(paleta::conOpacidad(QColor(paleta::azul), 0.45), 2));
        pintor.setBrush(Qt::NoBrush);
        pintor.drawRoundedRect(p.adjusted(-2, -2, 2, 2), p.height() / 2 + 2, p.height() / 2 + 2);
    }
    if (!text().isEmpty()) {
        pintor.setPen(activo ? QColor(paleta::textoOscuro) : QColor(paleta::textoGris));
        const QRect zona(anchoPista + kSeparacion, 0, width() - anchoPista - kSeparacion, height());
        pintor.drawText(zona, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        fontMetrics().elidedText(text(), Qt::ElideRight, zona.width()));
    }
}
