#pragma once

// Small pieces the sales section's panels share: the selector block (a title
// and subtitle with an optional action at the right, the control under them)
// and the notice (a tinted box with an icon and a short bold text). Also the
// icons of the sale's selectors and dialogs, symbols every system font has.

#include <QColor>
#include <QString>
#include "widgets/iconos.h"

#include <QWidget>

class EtiquetaRecortada;
class QPushButton;

namespace venta {

class VentaSelectorBlock final : public QWidget {
    Q_OBJECT
public:
    VentaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo, const QString &titulo,
                       QWidget *parent = nullptr);
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }
    QWidget *trailing() const { return _trailing; }
    QWidget *control() const { return _control; }
    // Puts another control in place of the current one, which is deleted.
    void setControl(QWidget *control);

private:
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
    QWidget *_trailing;
    QWidget *_control;
};

class VentaNotice final : public QWidget {
    Q_OBJECT
public:
    VentaNotice(const QColor &color, iconos::Icono icono, const QString &texto, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    QString texto() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    EtiquetaRecortada *_texto;
};

VentaSelectorBlock *_ventaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                        const QString &titulo);
VentaNotice *_ventaNotice(const QColor &color, iconos::Icono icono, const QString &texto);

// The outlined button of a selector block's header ("Nueva", "Nuevo").
QPushButton *botonContorno(iconos::Icono icono, const QString &texto, const QString &nombre);

} // namespace venta
