#pragma once

// What the supplier dialogs share: their fields with the label as the hint,
// a row of fields in given parts, the dialog's frame (title, scrolling
// content of a fixed width, the action row) and the saving look of its
// actions.

#include "widgets/iconos.h"

#include <QList>
#include <QString>
#include <utility>

class IndicadorProgreso;
class QBoxLayout;
class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace proveedorpc {

QLineEdit *campoLinea(const QString &etiqueta, const QString &nombre, iconos::Icono icono, QWidget *parent,
                      Qt::InputMethodHints teclado = Qt::ImhNone);
QPlainTextEdit *campoArea(const QString &etiqueta, const QString &nombre, int lineas, QWidget *parent);
// The pieces side by side, each with its stretch.
QBoxLayout *fila(const QList<std::pair<QWidget *, int>> &piezas);
// The title over the content (scrolling, `ancho` wide) and the actions at the right.
void armarDialogo(QDialog *dialogo, const QString &titulo, QWidget *contenido, int ancho,
                  const QList<QWidget *> &acciones);
// Both actions disabled and the confirming one's icon replaced by the spinner.
void marcarGuardando(QPushButton *confirmar, QPushButton *cancelar, IndicadorProgreso *progreso, iconos::Icono icono,
                     bool guardando);

} // namespace proveedorpc
