#pragma once

// Tolerant readers of loosely typed server values, the search normaliser, the
// money text and the record filter behind the search field. Every screen reads
// records through these; none of them fails on any value.

#include "core/json.h"

#include <QString>

namespace lectores {

// Text form, trimmed; no value, an empty text or "null" gives the fallback.
// 12 reads "12", 5.0 reads "5.0", true reads "true".
QString _texto(const Json &valor, const QString &fallback = QString());

// The first of the record's `claves` that reads as a text (see _texto), else
// the fallback.
QString _primerTexto(const Json &registro, std::initializer_list<const char *> claves,
                     const QString &fallback = QString());

// A number, else the text parsed as a decimal number, else 0.0. "NaN",
// infinities and numbers too large for a double read as 0.0 as well.
double _numero(const Json &valor);

// An integer unchanged, a real number truncated toward zero, else the text
// parsed as a decimal integer ("12.5" is not one), else 0.
qint64 _entero(const Json &valor);

// No value or a blank text gives the fallback; a flag unchanged; a number is
// true when not 0; a text is true when it is "true", "1", "si", "yes" or
// "activo" (trimmed, any case).
bool _bool(const Json &valor, bool fallback = false);

// The map itself (no copy) when the value is one, else an empty map.
const Json &_map(const Json &valor);

// A copy of the list, else an empty list.
Json _lista(const Json &valor);

// Lower case, accents and "ñ" folded, everything but a-z and 0-9 as blanks,
// single blanks between words: "Niño  (Caja)" gives "nino caja".
QString _normalizarTextoPc(const QString &texto);

// "$" and the amount with two decimals, no thousands separator: "$1234.50",
// "$-5.00". Rounded to cents as Dinero reads it (2.675 shows "$2.68"); an
// amount that is not a number shows as "$0.00".
QString _dinero(double monto);

// The records (maps) of `registros` whose values, joined with blanks, contain
// `busqueda` (trimmed, compared in lower case, accents not folded). An empty
// search gives the list unchanged.
Json _filtrar(const Json &registros, const QString &busqueda);

} // namespace lectores
