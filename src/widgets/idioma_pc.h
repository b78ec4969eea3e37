#pragma once

// The program speaks Spanish whatever the PC's language: Qt's own dialogs
// (print, file chooser, date picker, the text fields' menus) through the
// Spanish translations shipped inside the program, and dates and numbers of
// those dialogs through the Spanish locale.

class QCoreApplication;

namespace idioma {

// The locale of every date and month name the program's dialogs show.
inline constexpr const char *kLocalePrograma = "es_MX";

// Installs Qt's Spanish translations on `app` and makes the Spanish locale
// the default. False when a translation could not be loaded (the program
// still runs, in Qt's English).
bool usarEspanol(QCoreApplication &app);

} // namespace idioma
