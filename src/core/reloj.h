#pragma once

// The one clock of the program. Screens and date helpers ask it for "now" so
// a test can pin the time without touching the system clock.

#include <QDateTime>

#include <functional>

namespace reloj {

using Fuente = std::function<QDateTime()>;

// The current local date and time.
QDateTime ahora();

// Replaces the source of ahora(); an empty source brings the system clock back.
void usarFuente(Fuente fuente);

} // namespace reloj
