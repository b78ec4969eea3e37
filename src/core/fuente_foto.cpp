/*
 * Turns a photo text into a loadable URL, or an empty one when it is refused. fuenteFoto tries the
 * forms in order: network shares are refused first, web addresses are then held to the server's
 * origin, and rooted paths and local files come last.
 */
#include "core/fuente_foto.h"

#include "core/app_config.h"

#include <QFileInfo>

namespace fuente_foto {

bool esRutaDeRed(const QString &texto) {
    const auto barra = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    if (texto.size() >= 2 && barra(texto.at(0)) && barra(texto.at(1)))
        return true;
    if (texto.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return !QUrl(texto).host().isEmpty();
    return false;
}

bool esDireccionWeb(const QString &texto) {
    return texto.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           texto.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool esDelServidor(const QUrl &url) {
    const QUrl servidor(AppConfig::baseUrl());
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")) ||
        url.host().isEmpty() || esquema != servidor.scheme().toLower())
        return false;
    // With the default filled in, an https address without a port equals one naming 443.
    const int porDefecto = esquema == QLatin1String("https") ? 443 : 80;
    return url.host().compare(servidor.host(), Qt::CaseInsensitive) == 0 &&
           url.port(porDefecto) == servidor.port(porDefecto);
}

QUrl fuenteFoto(const QString &foto) {
    const QString texto = foto.trimmed();
    // The share check must come before the "/" branch, which "//server/x" would also match.
    if (texto.isEmpty() || texto == QLatin1String("null") || esRutaDeRed(texto))
        return {};
    if (esDireccionWeb(texto)) {
        const QUrl direccion(texto);
        return esDelServidor(direccion) ? direccion : QUrl();
    }
    if (texto.startsWith(QLatin1Char('/')))
        return QUrl(AppConfig::urlCompleta(texto));
    // isFile is false for folders too; a relative path resolves against the working directory.
    const QFileInfo archivo(texto);
    return archivo.isFile() ? QUrl::fromLocalFile(archivo.absoluteFilePath()) : QUrl();
}

} // namespace fuente_foto
