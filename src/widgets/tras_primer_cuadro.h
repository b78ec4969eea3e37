#pragma once

// Work that may wait until the user sees the window: run once, after the
// first frame of the window a widget is shown in.

#include <functional>

class QWidget;

namespace cuadro {

// Runs `accion` once the widget is shown and its window has been exposed,
// posted so that the expose's own paint goes first. A window already on
// screen runs it after the events now pending. Nothing runs if the widget
// goes first.
void trasPrimerCuadro(QWidget *widget, std::function<void()> accion);

} // namespace cuadro
