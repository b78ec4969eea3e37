#pragma once

// How a profile photo text becomes the place its picture is loaded from,
// the same for every screen and for the stored photo map.

#include <QString>
#include <QUrl>

namespace fuente_foto {

// A path on a network share: two slashes or backslashes in any mix at the
// start ("\\server\share", "//server/share", "\/server"), which Windows opens
// on that server with this PC's credentials, or a "file:" address naming a
// host. Never opened.
bool esRutaDeRed(const QString &texto);

// An "http://" or "https://" address, the scheme in any case.
bool esDireccionWeb(const QString &texto);

// An http(s) address on the program's server: the scheme, host and port of
// AppConfig::baseUrl.
bool esDelServidor(const QUrl &url);

// The photo's source: an address on the program's server as it is; a path
// beginning with one "/" on the server (AppConfig::urlCompleta); else a local
// file that exists. Empty for an empty or "null" text, an address on any
// other host, a network share, or a missing file.
QUrl fuenteFoto(const QString &foto);

} // namespace fuente_foto
