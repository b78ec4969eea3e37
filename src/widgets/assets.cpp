/*
 * Loads a picture by trying the embedded resources and then the program's folder, keeping each
 * success in Qt's shared pixmap cache.
 */
#include "widgets/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmapCache>

QPixmap cargarAsset(const QString &ruta) {
    const QString limpia = ruta.trimmed();
    if (limpia.isEmpty())
        return {};
    const QString clave = QStringLiteral("asset:") + limpia;
    QPixmap imagen;
    if (QPixmapCache::find(clave, &imagen))
        return imagen;
    const QStringList candidatos = {QStringLiteral(":/") + limpia,
                                    QDir(QCoreApplication::applicationDirPath()).filePath(limpia)};
    // A file that exists but cannot be decoded falls through to the next candidate. Failures are
    // not cached, so the next call looks again.
    for (const QString &candidato : candidatos) {
        if (QFileInfo::exists(candidato) && imagen.load(candidato)) {
            QPixmapCache::insert(clave, imagen);
            return imagen;
        }
    }
    return {};
}
