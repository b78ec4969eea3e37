#pragma once

// Files the program keeps (preferences, local stores, caches) hold customer
// names, sales and session data: on Linux and other Unix systems they are
// readable by the user alone. On Windows the user's own profile folders
// already keep them from other accounts, and nothing is changed.

#include <QString>

namespace archivo_privado {

// Read and write for the owner only (0600); false when it cannot be set.
bool restringir(const QString &ruta);
// The same for a folder (0700).
bool restringirCarpeta(const QString &ruta);
// Creates an empty file with 0600 when `ruta` does not exist yet, so what is
// written into it later is never readable by others, not even for a moment.
bool crearPrivado(const QString &ruta);

} // namespace archivo_privado
