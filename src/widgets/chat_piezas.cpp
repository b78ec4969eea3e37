/*
 * Provides a text field that fits its height to its lines, rows that push a bubble to one side,
 * and an animated scroll to the end of a list. The field recomputes its height on each change of
 * its document, and on Enter it emits a signal and leaves the text for the receiver to read and
 * clear. The row and the scroll are free functions that keep no state between calls.
 */
#include "widgets/chat_piezas.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// The limit is raised to at least 1 because ajustarAltura() clamps between 1 and it, and
// std::clamp needs a lower bound that is not above the upper one.
CampoChatIa::CampoChatIa(const QString &sugerencia, int maxLineas, QWidget *parent)
    : QPlainTextEdit(parent), _maxLineas(std::max(1, maxLineas)) {
    setPlaceholderText(sugerencia);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, &CampoChatIa::ajustarAltura);
    ajustarAltura();
}

void CampoChatIa::keyPressEvent(QKeyEvent *event) {
    const bool intro = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad counts as well. The event stops here, so no line break gets into the
    // text before it is read.
    if (intro && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT enviar();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CampoChatIa::ajustarAltura() {
    // Lines as laid out at the current width, wrapped ones included.
    int lineas = 0;
    // A block is a paragraph and may span several lines; one not laid out yet reports none and
    // counts as one. A one-line paragraph and another wrapped into three make 4 lines, which a
    // limit of 3 cuts to 3, and the rest scrolls.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lineas += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lineas = std::clamp(lineas, 1, _maxLineas);
    const int alto = static_cast<int>(std::ceil(lineas * fontMetrics().lineSpacing())) +
                     static_cast<int>(2 * document()->documentMargin()) + contentsMargins().top() +
                     contentsMargins().bottom() + 4;
    setFixedHeight(alto);
}

QWidget *filaDeBurbuja(QWidget *burbuja, bool aLaDerecha) {
    auto *fila = new QWidget;
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    if (aLaDerecha)
        layout->addStretch(1);
    // The stretches of 4 and 1 give the bubble about four fifths of the row, as far as its own
    // size limits allow: some 400 of 500 pixels.
    layout->addWidget(burbuja, 4);
    if (!aLaDerecha)
        layout->addStretch(1);
    return fila;
}

void animarAlFinal(QScrollArea *lista, int duracionMs) {
    if (!lista || !lista->isVisible())
        return;
    // Towards the end as it stands at each step: the list may still be
    // growing by the message just added when the animation starts.
    QScrollBar *barra = lista->verticalScrollBar();
    // The scroll bar is parent of the animation and context of the connection, so if the list is
    // destroyed midway the steps stop with it.
    auto *animacion = new QVariantAnimation(barra);
    animacion->setDuration(duracionMs);
    animacion->setEasingCurve(QEasingCurve::OutCubic);
    animacion->setStartValue(0.0);
    animacion->setEndValue(1.0);
    // The start is fixed while the maximum is read at each step. From 100 with a maximum of 300,
    // half way is 200; if the list has grown to 400 by then, it is 250.
    const int desde = barra->value();
    QObject::connect(animacion, &QVariantAnimation::valueChanged, barra, [barra, desde](const QVariant &avance) {
        barra->setValue(desde + static_cast<int>(std::lround((barra->maximum() - desde) * avance.toDouble())));
    });
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}
