#pragma once

// The program's one on/off switch: a rounded track, blue when on, with a
// white knob at the side of its state, and the label (when given) after it.
// A check box underneath, so it toggles, takes the keyboard and reads like one.

#include <QCheckBox>

class Interruptor final : public QCheckBox {
    Q_OBJECT
public:
    explicit Interruptor(const QString &texto = QString(), QWidget *parent = nullptr);

    static constexpr int anchoPista = 40;
    static constexpr int altoPista = 22;

    // Where the track and the knob are drawn now.
    QRect pista() const;
    QRect perilla() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &posicion) const override;
};
