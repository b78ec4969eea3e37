/*
 * Turns the mouse and keyboard events of a card into one action: press and release are paired
 * through _presionado, and both routes end in activar(), which runs the stored callback and then
 * emits tocado().
 */
#include "widgets/tarjeta_tocable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

TarjetaTocable::TarjetaTocable(std::function<void()> onTap, QWidget *parent)
    : Tarjeta(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TarjetaTocable::activar() {
    // The action may end the card, and the grid that holds it.
    const QPointer<TarjetaTocable> yo(this);
    // Copied to the stack: if the action deletes the card, _onTap goes with it while the call is
    // still running.
    const std::function<void()> accion = _onTap;
    if (accion)
        accion();
    if (yo)
        Q_EMIT tocado();
}

void TarjetaTocable::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _presionado = true;
        event->accept();
        return;
    }
    Tarjeta::mousePressEvent(event);
}

void TarjetaTocable::mouseReleaseEvent(QMouseEvent *event) {
    // A release counts only after a left press on this card.
    if (event->button() == Qt::LeftButton && _presionado) {
        _presionado = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            activar();
        return;
    }
    Tarjeta::mouseReleaseEvent(event);
}

void TarjetaTocable::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        activar();
        return;
    }
    Tarjeta::keyPressEvent(event);
}
