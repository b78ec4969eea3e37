#pragma once

// A layout that lays its pieces out left to right at their natural size and
// wraps to a new line when the width runs out (rows of pills).

#include "widgets/disposicion_adaptable.h"

class Flujo final : public DisposicionDeLista {
    Q_OBJECT
public:
    explicit Flujo(int espacio, QWidget *parent = nullptr);
    ~Flujo() override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &area) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int disponer(const QRect &area, bool aplicar) const;

    int _espacio;
};
