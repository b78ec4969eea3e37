#pragma once

// Pictures of what a test showed, for a person to look at: saved only when
// BOTICEL_CAPTURAS names a folder, so a normal run writes nothing.

#include <QDir>
#include <QString>
#include <QWidget>

namespace capturas {

inline void guardar(QWidget *w, const QString &nombre) {
    const QString carpeta = qEnvironmentVariable("BOTICEL_CAPTURAS");
    if (carpeta.isEmpty() || !w)
        return;
    QDir().mkpath(carpeta);
    w->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")), "PNG");
}

} // namespace capturas
