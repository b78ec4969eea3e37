/*
 * Assembles a tappable card from a data record: a picture or icon box on the left, title over
 * subtitle in the middle and a chevron on the right. The tap itself is left to the base class,
 * which receives the action at construction. _iconBox() tries the picture first and falls back to
 * _flatIconBox(), reporting which one it used so that the card can remember it.
 */
#include "widgets/config_shortcut.h"

#include "widgets/assets.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dashboard {

// The order matters: the base takes onTap while `datos` is still whole, then `datos` is moved into
// `_datos`, and the labels read `_datos`. That member has to stay declared before the two labels.
ConfigShortcut::ConfigShortcut(ConfigShortcutData datos, QWidget *parent)
    : TarjetaTocable(datos.onTap, parent), _datos(std::move(datos)),
      _titulo(etiquetaRecortada(_datos.titulo, 1, 14, QFont::Black, paleta::textoOscuro, this)),
      _subtitulo(etiquetaRecortada(_datos.subtitulo, 1, 12, QFont::DemiBold, paleta::textoGris, this)) {
    setObjectName(QStringLiteral("configShortcut"));
    setAccessibleName(_datos.titulo);
    setToolTip(_datos.titulo);
    setFondo(QColor(paleta::fondoClaro));
    setBorde(QColor(paleta::borde));
    setRadio(16);
    setSombra(false);
    setRelleno(13, 13);
    _titulo->setObjectName(QStringLiteral("configShortcutTitulo"));
    _subtitulo->setObjectName(QStringLiteral("configShortcutSubtitulo"));

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    // This call also sets `_conAsset`, which muestraAsset() reports.
    fila->addWidget(_iconBox(_datos, &_conAsset, this), 0, Qt::AlignVCenter);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    // Equal stretches above and below keep the two texts centred against the icon.
    columna->addStretch(1);
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
    columna->addStretch(1);
    fila->addLayout(columna, 1);
    fila->addWidget(iconos::etiqueta(iconos::siguiente, QColor(paleta::azul), 22, this), 0, Qt::AlignVCenter);
}

QWidget *ConfigShortcut::_iconBox(const ConfigShortcutData &datos, bool *conAsset, QWidget *parent) {
    const QPixmap imagen = cargarAsset(datos.asset);
    // The flag is optional: a caller that only wants the widget passes null.
    if (conAsset)
        *conAsset = !imagen.isNull();
    if (imagen.isNull())
        return _flatIconBox(datos, parent);
    auto *foto = new QLabel(parent);
    foto->setObjectName(QStringLiteral("configShortcutAsset"));
    foto->setFixedSize(50, 50);
    foto->setAlignment(Qt::AlignCenter);
    // Keeps the proportions, so a 200 x 100 picture becomes 50 x 25, centred in the square label.
    foto->setPixmap(imagen.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return foto;
}

// The box belongs to `parent`; with a null parent the caller has to place or delete it.
QWidget *ConfigShortcut::_flatIconBox(const ConfigShortcutData &datos, QWidget *parent) {
    auto *caja = new InsigniaIcono(datos.icono, datos.color, paleta::conOpacidad(datos.color, 0.12), 44, 14, parent);
    caja->setObjectName(QStringLiteral("configShortcutIcono"));
    return caja;
}

} // namespace dashboard
