#pragma once

// Pictures shipped with the program, named by their asset path
// ("assets/icons/...png"): from the program's resources, else from the
// program's folder. A null pixmap when there is none.

#include <QPixmap>
#include <QString>

QPixmap cargarAsset(const QString &ruta);
