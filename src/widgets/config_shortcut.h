#pragma once

// The tappable tile of the dashboard's action grids (configuration
// shortcuts, inventory and supplier actions): a picture or an icon, a title
// over a subtitle, a chevron, and one action when tapped. The grid that
// holds it decides whether it is shown and what it does.

#include "widgets/iconos.h"
#include "widgets/tarjeta_tocable.h"

#include <QColor>
#include <QString>

#include <functional>

class EtiquetaRecortada;

namespace dashboard {

// The narrowest cell of a grid of these cards: at a 1280-pixel window the
// title and the subtitle still fit their one line each.
inline constexpr double kCeldaAccesoMinima = 320;

struct ConfigShortcutData {
    iconos::Icono icono; // shown when there is no picture or it cannot be loaded
    QString titulo;
    QString subtitulo;
    QColor color; // accent of the icon box
    std::function<void()> onTap;
    QString asset; // a picture among the program's assets; empty for none
};

class ConfigShortcut final : public TarjetaTocable {
    Q_OBJECT
public:
    explicit ConfigShortcut(ConfigShortcutData datos, QWidget *parent = nullptr);

    const ConfigShortcutData &datos() const { return _datos; }
    // The picture was found and is shown instead of the flat icon box.
    bool muestraAsset() const { return _conAsset; }
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }

    // The picture at 50 x 50, or the flat box when there is none.
    static QWidget *_iconBox(const ConfigShortcutData &datos, bool *conAsset = nullptr, QWidget *parent = nullptr);
    // The icon at 22 in the accent colour on a 44 x 44 square of it at 12 %.
    static QWidget *_flatIconBox(const ConfigShortcutData &datos, QWidget *parent = nullptr);

private:
    ConfigShortcutData _datos;
    bool _conAsset = false;
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
};

} // namespace dashboard
