#pragma once

// The program's preferences: the current Windows user's own store (the
// registry under HKCU on Windows, a per-user file elsewhere). Every key is
// namespaced with AppConfig::namespacedKey by its caller.

#include <QSettings>
#include <QString>

#include <memory>

class Preferencias final {
public:
    Preferencias() = delete;

    // A fresh handle on the store; it writes through when it goes away.
    static std::unique_ptr<QSettings> abrir();

    // Test-only: keeps the preferences in an INI file at `ruta` instead; an
    // empty path returns to the user's store.
    static void _usarArchivoDePruebas(const QString &ruta);
};
