#pragma once

// What the settings pages share without a window: the readers of a stored
// module's values, the texts of their fields read as numbers, what a load
// hands the page and how a save is reported. The page itself only shows.

#include "core/json.h"

#include <QString>

#include <optional>

namespace ajustes {

// A stored flag: missing (or null) gives `respaldo`; a flag as it is; a
// number is true when it equals 1; any other value is true when its text in
// lower case is "true", "1", "si" or "sí".
bool bandera(const Json &valor, bool respaldo);
// The taxes page's reading: as `bandera`, the text trimmed first and "yes"
// accepted too.
bool banderaImpuestos(const Json &valor, bool respaldo);

// A field's text as a whole number ("24.0" is not one) or as a decimal
// number ("16,5" is not one; neither are "nan" nor infinities, which no
// setting can hold). Blanks around the text are ignored.
std::optional<qint64> enteroDeTexto(const QString &texto);
std::optional<double> decimalDeTexto(const QString &texto);

// A stored value's text parsed as a whole or decimal number; missing or
// unreadable gives `respaldo`.
qint64 entero(const Json &valor, qint64 respaldo);
double decimal(const Json &valor, double respaldo);
// The taxes page's reading: a number as it is, else its text parsed.
double decimalImpuestos(const Json &valor, double respaldo);

// The text a field receives for a stored value (10.0 shows "10.0"), or
// `siFalta` when it is missing or null.
QString textoCampo(const Json &valor, const QString &siFalta = QString());

// The module map of a load's reply: its "data", an empty map when it has
// none. Throws std::runtime_error when "data" is not a map.
Json datosCargados(const Json &respuesta);
// Whether a reply's "offline" is true.
bool esOffline(const Json &respuesta);

// How a save's reply is told to the user.
enum class Tono { guardado, guardadoLocal, error };
struct Reporte {
    QString texto;
    Tono tono;
};
Reporte reporteGuardado(const Json &respuesta);

// The lock-screen right of the configuration pages (backups): nobody signed
// in has none; an administrator has it; else the user's
// "es_propietario_farmacia" decides when present, "puede_configuracion"
// when not, each by the narrow truth test.
bool permisoConfiguracionActual();

inline const QString kGuardadoConExito = QStringLiteral("Configuración guardada con éxito.");
inline const QString kNoSePudoGuardar = QStringLiteral("No se pudo guardar configuración.");

} // namespace ajustes
