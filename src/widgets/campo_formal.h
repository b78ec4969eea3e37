#pragma once

// The labelled form fields of the pages pushed over the dashboard: the label
// in bold over the control, one-line fields with a blue icon before the text.

#include "widgets/iconos.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace campoformal {

// `control` under `etiqueta`; the column takes ownership of it.
QWidget *conEtiqueta(const QString &etiqueta, QWidget *control);
QLineEdit *linea(const QString &pista, iconos::Icono icono, const QString &nombre,
                 Qt::InputMethodHints teclado = Qt::ImhNone);
QPlainTextEdit *area(const QString &pista, int lineas, const QString &nombre);

} // namespace campoformal
