#pragma once

// The cash hub: a fixed menu of tiles, each of which pushes one page of the
// sales records, the cash register or their settings. It loads nothing and
// keeps no state; who may open it is decided by the shortcut that opens it.

#include "pages/caja/paginas_caja.h"
#include "widgets/iconos.h"
#include "widgets/tarjeta_tocable.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class EtiquetaRecortada;

class _CajaVentasTile final : public TarjetaTocable {
    Q_OBJECT
public:
    _CajaVentasTile(iconos::Icono icono, const QColor &color, const QString &titulo, const QString &subtitulo,
                    std::function<void()> onTap, QWidget *parent = nullptr);

    QColor color() const { return _color; }
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }

private:
    QColor _color;
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
};

class CajaVentasPage final : public QWidget {
    Q_OBJECT
public:
    explicit CajaVentasPage(QWidget *parent = nullptr);

    // The eight tiles in their order.
    QList<_CajaVentasTile *> tiles() const { return _tiles; }

private:
    void abrir(DestinoCaja destino);

    QList<_CajaVentasTile *> _tiles;
};
