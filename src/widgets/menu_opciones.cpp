/*
 * Styles a pop-up menu and places it by a button. abrirMenuBajo turns the button and its window
 * into screen rectangles, posicionMenuBajo works out the corner by arithmetic alone, and the menu
 * pops up there.
 */
#include "widgets/menu_opciones.h"

#include "widgets/paleta.h"

#include <QColor>
#include <QMenu>
#include <QWidget>

#include <algorithm>

void darEstiloMenu(QMenu *menu) {
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 6px; }"
                                       " QMenu::item { color: %3; padding: 9px 18px; font-size: 14px;"
                                       " font-weight: 600; border-radius: 8px; }"
                                       " QMenu::item:selected { background: %4; color: %5; }"
                                       " QMenu::item:disabled { color: #94A3B8; }"
                                       " QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
                            .arg(QColor(paleta::blanco).name(), QColor(paleta::borde).name(),
                                 QColor(paleta::textoOscuro).name(), QColor(paleta::azulPalido).name(),
                                 QColor(paleta::azulOscuro).name()));
}

QPoint posicionMenuBajo(const QRect &boton, const QSize &tamano, const QRect &ventana) {
    // Right edges line up: a button at x 300, 40 wide, with a menu 200 wide gives x = 140.
    QPoint esquina(boton.x() + boton.width() - tamano.width(), boton.y() + boton.height() + 4);
    // Inside the window where it fits; its left and top edges win when it does not.
    esquina.setX(std::max(ventana.x(), std::min(esquina.x(), ventana.x() + ventana.width() - tamano.width())));
    // No room below puts the menu above the button, with the same gap of 4. In a window from 0 to
    // 600, a button at y 560, 30 high, and a menu 120 high: 594 + 120 passes 600, so y = 436.
    if (esquina.y() + tamano.height() > ventana.y() + ventana.height())
        esquina.setY(boton.y() - 4 - tamano.height());
    esquina.setY(std::max(ventana.y(), esquina.y()));
    return esquina;
}

void abrirMenuBajo(QMenu *menu, QWidget *boton) {
    // The style must be applied before sizeHint is read, or the padding and font would be missing
    // from the size.
    menu->ensurePolished();
    const QRect enPantalla(boton->mapToGlobal(QPoint(0, 0)), boton->size());
    const QWidget *ventana = boton->window();
    const QRect areaVentana(ventana->mapToGlobal(QPoint(0, 0)), ventana->size());
    menu->popup(posicionMenuBajo(enPantalla, menu->sizeHint(), areaVentana));
}
