#include "widgets/config_shortcut.h"

#include "widgets/assets.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace dashboard {

ConfigShortcut::ConfigShortcut(ConfigShortcutData datos, QWidget *parent)
    : Tarjeta(parent), _datos(std::move(datos)),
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
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _titulo->setObjectName(QStringLiteral("configShortcutTitulo"));
    _subtitulo->setObjectName(QStringLiteral("configShortcutSubtitulo"));

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(_iconBox(_datos, &_conAsset, this), 0, Qt::AlignVCenter);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(3);
    columna->addStretch(1);
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
    columna->addStretch(1);
    fila->addLayout(columna, 1);
    fila->addWidget(iconos::etiqueta(iconos::siguiente, QColor(paleta::azul), 22, this), 0, Qt::AlignVCenter);
}

QWidget *ConfigShortcut::_iconBox(const ConfigShortcutData &datos, bool *conAsset, QWidget *parent) {
    const QPixmap imagen = cargarAsset(datos.asset);
    if (conAsset)
        *conAsset = !imagen.isNull();
    if (imagen.isNull())
        return _flatIconBox(datos, parent);
    auto *foto = new QLabel(parent);
    foto->setObjectName(QStringLiteral("configShortcutAsset"));
    foto->setFixedSize(50, 50);
    foto->setAlignment(Qt::AlignCenter);
    foto->setPixmap(imagen.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return foto;
}

QWidget *ConfigShortcut::_flatIconBox(const ConfigShortcutData &datos, QWidget *parent) {
    auto *caja = new InsigniaIcono(datos.icono, datos.color, paleta::conOpacidad(datos.color, 0.12), 44, 14, parent);
    caja->setObjectName(QStringLiteral("configShortcutIcono"));
    return caja;
}

void ConfigShortcut::activar() {
    // The action may end the grid, and this card with it.
    const QPointer<ConfigShortcut> yo(this);
    const std::function<void()> accion = _datos.onTap;
    if (accion)
        accion();
    if (yo)
        Q_EMIT tocado();
}

void ConfigShortcut::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _presionado = true;
        event->accept();
        return;
    }
    Tarjeta::mousePressEvent(event);
}

void ConfigShortcut::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _presionado) {
        _presionado = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            activar();
        return;
    }
    Tarjeta::mouseReleaseEvent(event);
}

void ConfigShortcut::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        activar();
        return;
    }
    Tarjeta::keyPressEvent(event);
}

} // namespace dashboard
