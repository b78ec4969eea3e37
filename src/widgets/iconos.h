#pragma once

// The icons of the screens, drawn as symbols of the system font so they take
// the colour they are given.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace iconos {

inline const QString camara = QStringLiteral("\U0001F4F7");
inline const QString advertencia = QStringLiteral("\u26A0");
inline const QString destello = QStringLiteral("\u2726");
inline const QString persona = QStringLiteral("\U0001F464");
inline const QString medicamento = QStringLiteral("\U0001F48A");
inline const QString imagenRota = QStringLiteral("\u2298");
inline const QString busquedaVacia = QStringLiteral("\u2315");
inline const QString candado = QStringLiteral("\U0001F512");
inline const QString volver = QStringLiteral("\u2190");
inline const QString actualizar = QStringLiteral("\u27F3");
inline const QString informacion = QStringLiteral("\u2139");
inline const QString check = QStringLiteral("\u2713");

// A label showing `icono` at `pixeles` in `color`.
QLabel *etiqueta(const QString &icono, const QColor &color, int pixeles, QWidget *parent = nullptr);

} // namespace iconos
