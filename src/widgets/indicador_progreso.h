#pragma once

// A small spinning arc that shows something is under way. It turns only while
// it is shown.

#include <QColor>
#include <QTimer>
#include <QWidget>

class IndicadorProgreso final : public QWidget {
    Q_OBJECT
public:
    explicit IndicadorProgreso(int diametro = 22, const QColor &color = QColor(0xFF2563EB), QWidget *parent = nullptr);

    void setColor(const QColor &color);
    bool girando() const { return _reloj.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _color;
    int _angulo = 0;
    QTimer _reloj;
};
