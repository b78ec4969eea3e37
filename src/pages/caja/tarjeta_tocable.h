#pragma once

// A card of the cash pages that the whole of reacts to a tap (a click
// released inside it, or Enter or Space while it has the focus).

#include "widgets/tarjeta.h"

#include <functional>

class TarjetaTocable : public Tarjeta {
    Q_OBJECT
public:
    explicit TarjetaTocable(std::function<void()> onTap, QWidget *parent = nullptr);
    void activar();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _presionado = false;
};
