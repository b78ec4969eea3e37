#pragma once

// The frame of a dashboard section that counts its list: the header with its
// count badge over a column of panels, in a scrolling section page. The
// section rebuilds the panels; the frame swaps them in. And the blue text
// button of a panel's header.

#include "widgets/iconos.h"

#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace dashboard {

class HeroPanel;

class MarcoSeccion final {
public:
    // Lays the frame out in `seccion`, which has no layout of its own yet.
    MarcoSeccion(QWidget *seccion, const QString &titulo, const QString &subtitulo);

    HeroPanel *encabezado() const { return _encabezado; }
    QString textoBadge() const;
    void ponerBadge(const QString &texto);
    // `piezas` under the header, 18 apart, in place of the ones shown.
    void ponerPiezas(const QList<QWidget *> &piezas);

private:
    HeroPanel *_encabezado;
    QVBoxLayout *_cuerpo;
    QList<QPointer<QWidget>> _piezas;
};

// Flat, blue and semibold, with the icon at 16 pixels; named `nombre`.
QPushButton *botonEncabezado(const QString &texto, const QString &nombre, iconos::Icono icono);

} // namespace dashboard
