#pragma once

// The mouse wheel over a drop-down, a spin box (dates included) or a slider
// the user has not clicked into, nor reached with the keyboard, goes on to
// the page around it: wheeling down a page scrolls it, and a choice the
// pointer passes stays as it was. Once the control has the focus it takes
// the wheel again. One filter on the application does it for every window.

class QObject;
class QWidget;

namespace rueda {

// Puts the rule on the application `app`; a second call does nothing.
void instalarRuedaConFoco(QObject &app);

// A control whose value the wheel changes: a drop-down, a spin box or date
// field, a slider or dial (a scroll bar is none: its wheel is the page's).
bool cambiaConLaRueda(const QWidget *w);

} // namespace rueda
