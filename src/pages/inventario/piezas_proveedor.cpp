/*
 * Builds the shared pieces of the supplier dialogs: labelled fields, a row of them, the frame and
 * the saving look. Both field builders finish in `nombrar`, so the label serves as placeholder,
 * accessible name and tooltip at once. Nothing is kept between calls; the widgets belong to their
 * Qt parents.
 */
#include "pages/inventario/piezas_proveedor.h"

#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace proveedorpc {

namespace {

void nombrar(QWidget *campo, const QString &etiqueta, const QString &nombre) {
    campo->setObjectName(nombre);
    campo->setAccessibleName(etiqueta);
    campo->setToolTip(etiqueta);
    // Only raises the minimum. An area already fixed at 65 px keeps 65, while a line edit with no
    // minimum gets 40.
    campo->setMinimumHeight(std::max(campo->minimumHeight(), 40));
}

} // namespace

QLineEdit *campoLinea(const QString &etiqueta, const QString &nombre, iconos::Icono icono, QWidget *parent,
                      Qt::InputMethodHints teclado) {
    auto *linea = new QLineEdit(parent);
    linea->setPlaceholderText(etiqueta);
    linea->addAction(iconos::qicon(icono, QColor(paleta::pizarra), 18), QLineEdit::LeadingPosition);
    linea->setInputMethodHints(teclado);
    nombrar(linea, etiqueta, nombre);
    return linea;
}

QPlainTextEdit *campoArea(const QString &etiqueta, const QString &nombre, int lineas, QWidget *parent) {
    auto *area = new QPlainTextEdit(parent);
    area->setPlaceholderText(etiqueta);
    // Tab moves on to the next field instead of typing a tab character, so the form stays usable
    // by keyboard.
    area->setTabChangesFocus(true);
    const int alto = QFontMetrics(area->font()).lineSpacing() * lineas;
    // Text height plus the document margin above and below, plus 6 px. With a line spacing of 17,
    // 3 lines and a margin of 4: 51 + 8 + 6 = 65.
    area->setFixedHeight(alto + 2 * static_cast<int>(area->document()->documentMargin()) + 6);
    nombrar(area, etiqueta, nombre);
    return area;
}

QBoxLayout *fila(const QList<std::pair<QWidget *, int>> &piezas) {
    auto *fila = new QHBoxLayout;
    fila->setSpacing(10);
    for (const auto &[pieza, parte] : piezas)
        fila->addWidget(pieza, parte);
    return fila;
}

void armarDialogo(QDialog *dialogo, const QString &titulo, QWidget *contenido, int ancho,
                  const QList<QWidget *> &acciones) {
    QVBoxLayout *columna = columnaDialogoDesplazable(dialogo, titulo, contenido, ancho, 520);
    auto *fila = new QHBoxLayout;
    fila->addStretch(1);
    for (QWidget *accion : acciones)
        fila->addWidget(accion, 0, Qt::AlignVCenter);
    columna->addLayout(fila);
}

void marcarGuardando(QPushButton *confirmar, QPushButton *cancelar, IndicadorProgreso *progreso, iconos::Icono icono,
                     bool guardando) {
    // Passing false enables both buttons whatever their earlier state, so a caller with its own
    // reason to keep one disabled must apply it afterwards.
    cancelar->setEnabled(!guardando);
    confirmar->setEnabled(!guardando);
    confirmar->setIcon(guardando ? QIcon() : iconos::qicon(icono, Qt::white, 16));
    progreso->setFixedSize(16, 16);
    progreso->setVisible(guardando);
}

} // namespace proveedorpc
