#pragma once

// The frame of a dashboard section that counts its list: the header with its
// count badge over a column of panels, in a scrolling section page. The
// section rebuilds the panels; the frame swaps them in.

#include <QList>
#include <QPointer>
#include <QString>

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

} // namespace dashboard
