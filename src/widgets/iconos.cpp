/*
 * Turns the icon constants into fonts, labels, painted glyphs and QIcon pixmaps. Labels and
 * painted icons both take their font from `fuente`, which takes its family from `familia`, so the
 * first icon needed loads the font. `ojo` and `ponerEn` go through `qicon`, which paints with
 * `pintar`.
 */
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QtDebug>

namespace iconos {

const QList<Icono> &todos() {
#define BOTICEL_ICONO_EN_LISTA(constante, ligadura, codigo) constante,
    // Each entry expands to its constant and a comma; the trailing comma is legal in a braced
    // list.
    static const QList<Icono> lista = {BOTICEL_ICONOS(BOTICEL_ICONO_EN_LISTA)};
#undef BOTICEL_ICONO_EN_LISTA
    return lista;
}

QString familia() {
    // Runs on the first call only, and a failed load is remembered too: the fallback name stays
    // for the rest of the run.
    static const QString cargada = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(rutaFuente));
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        if (familias.isEmpty()) {
            qWarning("iconos: the icon font %s could not be loaded", rutaFuente);
            return QStringLiteral("Material Icons");
        }
        return familias.first();
    }();
    return cargada;
}

QFont fuente(int pixeles) {
    QFont f(familia());
    // QFont rejects a pixel size of zero or less, so such values become 1.
    f.setPixelSize(std::max(1, pixeles));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QLabel *etiqueta(Icono icono, const QColor &color, int pixeles, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fuente(pixeles));
    label->setText(icono.texto());
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

void pintar(QPainter &pintor, const QRectF &caja, Icono icono, const QColor &color, int pixeles) {
    // The caller's font, pen and hints come back unchanged after the glyph is drawn.
    pintor.save();
    pintor.setRenderHint(QPainter::TextAntialiasing);
    pintor.setFont(fuente(pixeles));
    pintor.setPen(color);
    pintor.drawText(caja, Qt::AlignCenter, icono.texto());
    pintor.restore();
}

QIcon qicon(Icono icono, const QColor &color, int pixeles) {
    // Drawn at twice the size so it stays sharp on high-density screens.
    QPixmap lienzo(pixeles * 2, pixeles * 2);
    lienzo.setDevicePixelRatio(2.0);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintar(pintor, QRectF(0, 0, pixeles, pixeles), icono, color, pixeles);
    pintor.end();
    return QIcon(lienzo);
}

QIcon ojo(const QColor &color, bool tachado, int pixeles) {
    return qicon(tachado ? ocultarClave : verClave, color, pixeles);
}

void ponerEn(QAbstractButton *boton, Icono icono, const QColor &color, int pixeles) {
    boton->setIcon(qicon(icono, color, pixeles));
    boton->setIconSize(QSize(pixeles, pixeles));
}

} // namespace iconos
