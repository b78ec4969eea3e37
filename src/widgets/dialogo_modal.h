#pragma once

// What the program's small dialogs share: their action buttons, and waiting
// on a dialog without a nested event loop.

#include <QCoro/QCoroTask>
#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// An action of a dialog's button row: filled blue for the main one, plain
// blue text otherwise; both grey out while disabled.
QPushButton *botonDialogo(const QString &texto, const QString &nombre, bool principal, QWidget *parent);

// The program's main button: white text filled blue, pale blue while disabled.
void darEstiloPrincipal(QPushButton *boton);
// The program's secondary button: blue text in a thin blue outline, grey
// while disabled. For the page actions that are neither the main action nor
// a plain text link.
void darEstiloSecundario(QPushButton *boton);
// The same in red, for an action that removes something.
void darEstiloPeligro(QPushButton *boton);
// The same on a page's blue header: white text and outline.
void darEstiloEncabezado(QPushButton *boton);

// The body of a form dialog: white, its title in bold, then `contenido` in a
// scroll area `ancho` wide and at most `altoMaximo` tall at first. Returns the
// column so the caller adds its button row.
QVBoxLayout *columnaDialogoDesplazable(QDialog *dialogo, const QString &titulo, QWidget *contenido, int ancho,
                                       int altoMaximo);

// Shows `dialogo` window-modal and completes with its result code once it
// has closed (rejected when it is destroyed first). The dialog is deleted
// afterwards.
QCoro::Task<int> abrirYEsperar(QDialog *dialogo);
