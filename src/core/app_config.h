#pragma once

// Fixed facts of the program: the one server it talks to, how stored image
// paths become addresses on it, and the namespace of every local storage key.

#include <QString>

class AppConfig final {
public:
    AppConfig() = delete;

    // The server origin ("https://...", no trailing "/"), fixed at build time.
    static QString baseUrl();

    static QString namespacedKey(const QString &key);
    static QString limpiarRutaImagen(const QString &path);
    static QString urlCompleta(const QString &path);
    static QString mapsUserAgent();
    // The raster tiles of the map views: an address with "{z}", "{x}" and
    // "{y}", fixed at build time (the OpenStreetMap tile service by default);
    // under a test server, that server's "/tiles/{z}/{x}/{y}.png".
    static QString plantillaTiles();
    // The geocoding service of the map location picker (search and reverse
    // lookup), fixed at build time; under a test server, that server's "/geo".
    static QString baseGeocodificacion();

    static QString version();      // "1.0.0"
    static int build();            // 87
    static QString versionCompleta(); // "1.0.0+87"

    // Where the updater reads the published build, fixed at build time; empty
    // (no check) while a test server is in use or when built without one.
    static QString manifiestoActualizacion();

    // Test-only: points this process at a loopback stand-in server. The
    // program itself never calls it and reads no environment or file for it.
    static void usarServidorDePruebas(const QString &origin);
};
