/*
 * Builds the server, image, map and update addresses from constants fixed at build time, unless a
 * test origin has been set. The override sits in one string that the address getters read on each
 * call, so a change shows at the next call. Image paths are reduced to a rooted path and then
 * joined to the current origin.
 */
#include "core/app_config.h"

#include <QUrl>

namespace {
QString &servidorDePruebas() {
    static QString origin;
    return origin;
}
} // namespace

QString AppConfig::baseUrl() {
    if (!servidorDePruebas().isEmpty())
        return servidorDePruebas();
    return QStringLiteral(BOTICEL_BASE_URL);
}

QString AppConfig::manifiestoActualizacion() {
    if (!servidorDePruebas().isEmpty())
        return QString();
    return QStringLiteral(BOTICEL_UPDATE_MANIFEST_URL);
}

void AppConfig::usarServidorDePruebas(const QString &origin) {
    QString limpio = origin;
    // Paths are appended starting with "/", so a slash kept here would be doubled. An origin of
    // slashes alone ends up empty, which turns the override off.
    while (limpio.endsWith(QLatin1Char('/')))
        limpio.chop(1);
    servidorDePruebas() = limpio;
}

QString AppConfig::namespacedKey(const QString &key) {
    return QStringLiteral("boticel_") + key;
}

QString AppConfig::limpiarRutaImagen(const QString &path) {
    const QString texto = path.trimmed();
    if (texto.isEmpty())
        return QString();
    if (texto.startsWith(QLatin1String("http://")) || texto.startsWith(QLatin1String("https://"))) {
        const QUrl url(texto, QUrl::StrictMode);
        if (!url.isValid())
            return texto;
        // Dropping scheme, host and query lets an image stored under another origin load from the
        // current one. Escapes such as "%20" stay encoded, ready to be joined.
        return url.path(QUrl::FullyEncoded);
    }
    if (texto.startsWith(QLatin1Char('/')))
        return texto;
    return QLatin1Char('/') + texto;
}

QString AppConfig::urlCompleta(const QString &path) {
    const QString ruta = limpiarRutaImagen(path);
    if (ruta.isEmpty())
        return QString();
    return baseUrl() + ruta;
}

QString AppConfig::mapsUserAgent() {
    QString producto = QStringLiteral("Boticel");
    // A product token in a User-Agent cannot contain a space.
    producto.replace(QLatin1Char(' '), QLatin1Char('-'));
    return producto + QStringLiteral("/1.0 ") + QStringLiteral("(soporte@boticel.mx)");
}

QString AppConfig::plantillaTiles() {
    if (!servidorDePruebas().isEmpty())
        return servidorDePruebas() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    return QStringLiteral(BOTICEL_MAP_TILES_URL);
}

QString AppConfig::baseGeocodificacion() {
    if (!servidorDePruebas().isEmpty())
        return servidorDePruebas() + QStringLiteral("/geo");
    return QStringLiteral(BOTICEL_GEOCODING_URL);
}

QString AppConfig::version() { return QStringLiteral("1.0.0"); }

int AppConfig::build() { return 87; }

QString AppConfig::versionCompleta() { return version() + QLatin1Char('+') + QString::number(build()); }
