/*
 * Applies owner-only permissions through one helper, which returns true without acting on systems
 * other than Unix.
 */
#include "core/archivo_privado.h"

#include <QFile>
#include <QFileInfo>

namespace archivo_privado {

namespace {

constexpr QFileDevice::Permissions kArchivo = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Without the execute bit the owner could not enter the folder.
constexpr QFileDevice::Permissions kCarpeta = kArchivo | QFileDevice::ExeOwner;

bool fijar(const QString &ruta, QFileDevice::Permissions permisos) {
#ifdef Q_OS_UNIX
    if (ruta.isEmpty() || !QFileInfo::exists(ruta))
        return false;
    return QFile::setPermissions(ruta, permisos);
#else
    Q_UNUSED(ruta);
    Q_UNUSED(permisos);
    return true;
#endif
}

} // namespace

bool restringir(const QString &ruta) {
    return fijar(ruta, kArchivo);
}

bool restringirCarpeta(const QString &ruta) {
    return fijar(ruta, kCarpeta);
}

bool crearPrivado(const QString &ruta) {
    if (ruta.isEmpty())
        return false;
    // An existing file keeps its contents; only its permissions change.
    if (QFileInfo::exists(ruta))
        return restringir(ruta);
    QFile archivo(ruta);
    // NewOnly: the file is made here with these permissions or not at all.
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly, kArchivo))
        return QFileInfo::exists(ruta) && restringir(ruta);
    archivo.close();
    // The process umask can remove bits from the mode given to open, so the exact permissions are
    // set once more.
    return restringir(ruta);
}

} // namespace archivo_privado
