#pragma once

// A card that the whole of reacts to a tap: a left click pressed and released
// inside it, or Enter or Space while it has the focus.

#include "widgets/tarjeta.h"

#include <functional>

class TarjetaTocable : public Tarjeta {
    Q_OBJECT
public:
    explicit TarjetaTocable(std::function<void()> onTap, QWidget *parent = nullptr);

    // Runs onTap, as a tap or the keyboard does.
    void activar();

Q_SIGNALS:
    // After onTap, unless it ended the card.
    void tocado();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _presionado = false;
};
