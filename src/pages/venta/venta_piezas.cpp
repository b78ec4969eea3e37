#include "pages/venta/venta_piezas.h"

#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace venta {

VentaSelectorBlock::VentaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                       const QString &titulo, QWidget *parent)
    : QWidget(parent), _titulo(etiquetaRecortada(titulo, 1, 15, QFont::Bold, QColor(paleta::textoOscuro), this)),
      _subtitulo(etiquetaRecortada(subtitulo, 1, 12, QFont::Normal, QColor(paleta::textoGris), this)),
      _trailing(trailing), _control(control) {
    setObjectName(QStringLiteral("ventaSelectorBlock"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    auto *encabezado = new QHBoxLayout;
    encabezado->setSpacing(10);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(_titulo);
    textos->addWidget(_subtitulo);
    encabezado->addLayout(textos, 1);
    if (_trailing)
        encabezado->addWidget(_trailing, 0, Qt::AlignVCenter);
    columna->addLayout(encabezado);
    if (_control)
        columna->addWidget(_control);
}

void VentaSelectorBlock::setControl(QWidget *control) {
    auto *columna = static_cast<QVBoxLayout *>(layout());
    if (_control) {
        columna->removeWidget(_control);
        _control->deleteLater();
    }
    _control = control;
    if (_control)
        columna->addWidget(_control);
}

VentaNotice::VentaNotice(const QColor &color, iconos::Icono icono, const QString &texto, QWidget *parent)
    : QWidget(parent), _color(color), _texto(etiquetaRecortada(texto, 2, 13, QFont::Bold, color, this)) {
    setObjectName(QStringLiteral("ventaNotice"));
    _texto->setObjectName(QStringLiteral("ventaNoticeTexto"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(10);
    fila->addWidget(iconos::etiqueta(icono, color, 18, this), 0, Qt::AlignVCenter);
    fila->addWidget(_texto, 1);
}

QString VentaNotice::texto() const {
    return _texto->texto();
}

void VentaNotice::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(paleta::conOpacidad(_color, 0.35), 1));
    pintor.setBrush(paleta::conOpacidad(_color, 0.10));
    pintor.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

VentaSelectorBlock *_ventaSelectorBlock(QWidget *trailing, QWidget *control, const QString &subtitulo,
                                        const QString &titulo) {
    return new VentaSelectorBlock(trailing, control, subtitulo, titulo);
}

VentaNotice *_ventaNotice(const QColor &color, iconos::Icono icono, const QString &texto) {
    return new VentaNotice(color, icono, texto);
}

QPushButton *botonContorno(iconos::Icono icono, const QString &texto, const QString &nombre) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    iconos::ponerEn(boton, icono, QColor(paleta::azul), 16);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setAutoDefault(false);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #2563EB;"
                                        " border: 1px solid #BFDBFE; border-radius: 10px; padding: 6px 12px;"
                                        " font-weight: 600; }"));
    return boton;
}

} // namespace venta
