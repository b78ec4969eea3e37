/*
 * Lays out a section's page once, in the constructor, and afterwards changes just the badge text
 * and the panels. The scrolling page holds the header, a gap and an inner column; ponerPiezas
 * empties and refills that column alone, so the header and the scroll area survive each rebuild. A
 * separate function builds the flat header button.
 */
#include "widgets/marco_seccion.h"

#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace dashboard {

MarcoSeccion::MarcoSeccion(QWidget *seccion, const QString &titulo, const QString &subtitulo)
    : _encabezado(_sectionHeader(titulo, subtitulo, QString())), _cuerpo(nullptr) {
    auto *cuerpo = new QWidget;
    _cuerpo = new QVBoxLayout(cuerpo);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    _cuerpo->setSpacing(18);
    auto *columna = new QVBoxLayout(seccion);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(_pageScroll({_encabezado, _espacio(18), cuerpo}));
}

QString MarcoSeccion::textoBadge() const {
    // The cast gives null when the header's trailing widget is not a BigBadge, and the text is
    // then empty.
    const auto *badge = qobject_cast<BigBadge *>(_encabezado->trailing());
    return badge ? badge->etiqueta()->texto() : QString();
}

void MarcoSeccion::ponerBadge(const QString &texto) {
    if (auto *badge = qobject_cast<BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(texto);
}

void MarcoSeccion::ponerPiezas(const QList<QWidget *> &piezas) {
    for (const QPointer<QWidget> &vieja : std::as_const(_piezas)) {
        // A panel already deleted elsewhere reads as null and is skipped. The others go with
        // deleteLater, so a panel whose own signal led here can finish first; `piezas` must
        // therefore hold new widgets, not ones still shown.
        if (vieja) {
            _cuerpo->removeWidget(vieja);
            vieja->deleteLater();
        }
    }
    _piezas.clear();
    for (QWidget *pieza : piezas) {
        _cuerpo->addWidget(pieza);
        _piezas.append(pieza);
    }
}

QPushButton *botonEncabezado(const QString &texto, const QString &nombre, iconos::Icono icono) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setFlat(true);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"));
    iconos::ponerEn(boton, icono, QColor(paleta::azul), 16);
    return boton;
}

} // namespace dashboard
