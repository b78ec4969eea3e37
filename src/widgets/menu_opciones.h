#pragma once

// The pop-up menu behind a button's "⋮": the program's look, and opened
// under its button without leaving the window, however narrow.

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// White, a thin grey border, roomy dark items, the one under the pointer pale blue.
void darEstiloMenu(QMenu *menu);

// Where a menu of `tamano` opens under a button at `boton`: its right edge
// under the button's, then moved inside `ventana`. All in one coordinate system.
QPoint posicionMenuBajo(const QRect &boton, const QSize &tamano, const QRect &ventana);

// Opens `menu` under `boton` by posicionMenuBajo, within the button's window;
// it does not wait for the menu to close.
void abrirMenuBajo(QMenu *menu, QWidget *boton);
