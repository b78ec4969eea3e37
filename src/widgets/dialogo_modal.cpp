/*
 * Lets a coroutine wait for a dialog while the application's own event loop keeps running, and
 * holds the looks shared by dialog buttons and form bodies. A form can be put together with
 * columnaDialogoDesplazable, given buttons from botonDialogo, and passed to abrirYEsperar, which
 * shows it and later deletes it. The style functions replace a button's whole style sheet, so the
 * last one called wins.
 */
#include "widgets/dialogo_modal.h"

#include "core/espera_unica.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// Either of two signals ends the wait: finished when the dialog closes, or destroyed when it is
// deleted first, for instance with its parent. After a normal close destroyed still follows once
// deleteLater takes effect, so completar is called again; the result already returned is the first
// one.
QCoro::Task<int> abrirYEsperar(QDialog *dialogo) {
    EsperaUnica<int> fin;
    QObject::connect(dialogo, &QDialog::finished, dialogo, [fin](int resultado) mutable { fin.completar(resultado); });
    QObject::connect(dialogo, &QObject::destroyed, [fin]() mutable { fin.completar(QDialog::Rejected); });
    // Becomes null by itself when the dialog is destroyed, which a raw pointer would not show
    // after the wait.
    QPointer<QDialog> vivo(dialogo);
    // Called after both connections, so no close can go unheard. It returns at once, unlike
    // exec().
    dialogo->open();
    const int resultado = co_await fin;
    // The coroutine may resume while the dialog is still emitting finished, so deletion is left to
    // the event loop instead of happening under that call.
    if (vivo)
        vivo->deleteLater();
    co_return resultado;
}

namespace {

const QString kEstiloPrincipal = QStringLiteral("QPushButton { background: #2563EB; color: white; border: none;"
                                                " border-radius: 10px; padding: 0 18px; font-weight: 600; }"
                                                " QPushButton:hover { background: #1D4ED8; }"
                                                " QPushButton:disabled { background: #93C5FD; }");

} // namespace

QPushButton *botonDialogo(const QString &texto, const QString &nombre, bool principal, QWidget *parent) {
    auto *boton = new QPushButton(texto, parent);
    boton->setObjectName(nombre);
    // Push buttons inside a QDialog are auto-default, so Enter in a text field could press one;
    // this turns that off.
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(38);
    boton->setStyleSheet(principal
                             ? kEstiloPrincipal
                             : QStringLiteral("QPushButton { background: transparent; color: #2563EB; border: none;"
                                              " padding: 0 14px; font-weight: 600; }"
                                              " QPushButton:disabled { color: #94A3B8; }"));
    return boton;
}

// Unlike the other style functions it leaves autoDefault as it was, so in a dialog Enter may still
// press this button.
void darEstiloPrincipal(QPushButton *boton) {
    boton->setFlat(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(38);
    boton->setStyleSheet(kEstiloPrincipal);
}

void darEstiloSecundario(QPushButton *boton) {
    boton->setFlat(false);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(36);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #2563EB; border: 1px solid #BFDBFE;"
                                        " border-radius: 10px; padding: 6px 14px; font-weight: 600; }"
                                        " QPushButton:hover { background: #EFF6FF; }"
                                        " QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }"));
}

// Differs from darEstiloSecundario in its colours alone; keep sizes and padding equal in both so
// the buttons match side by side.
void darEstiloPeligro(QPushButton *boton) {
    boton->setFlat(false);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(36);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #DC2626; border: 1px solid #FECACA;"
                                        " border-radius: 10px; padding: 6px 14px; font-weight: 600; }"
                                        " QPushButton:hover { background: #FEF2F2; }"
                                        " QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }"));
}

// The whites are partly transparent, so the header's colour shows through: 40 of 255 on hover is
// about 16%. No minimum height is set here.
void darEstiloEncabezado(QPushButton *boton) {
    boton->setFlat(false);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid "
                                        "rgba(255, 255, 255, 150); border-radius: 10px; padding: 6px 14px; "
                                        "font-weight: 700; } QPushButton:hover { background: rgba(255, 255, 255, 40); }"
                                        " QPushButton:disabled { color: rgba(255, 255, 255, 120); }"));
}

// `dialogo` must not have a layout yet, and `contenido` should already be filled, since its size
// hint is read here. The scroll area takes ownership of `contenido`. Rows the caller adds to the
// returned column stay below the scrolling part.
QVBoxLayout *columnaDialogoDesplazable(QDialog *dialogo, const QString &titulo, QWidget *contenido, int ancho,
                                       int altoMaximo) {
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *encabezado = etiquetaPlana(titulo, 20, QFont::Bold, QColor(paleta::textoOscuro), dialogo);
    encabezado->setObjectName(QStringLiteral("tituloDialogo"));
    columna->addWidget(encabezado);
    auto *desplazable = new QScrollArea(dialogo);
    desplazable->setWidget(contenido);
    // Lets `contenido` follow the width of the area instead of keeping its own size.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFocusPolicy(Qt::NoFocus);
    desplazable->setFixedWidth(ancho);
    // With a limit of 400, content 300 tall gives 304, and content 600 tall gives 400 and scrolls.
    // This is only a minimum: the stretch below hands the area the extra height when the dialog
    // grows.
    desplazable->setMinimumHeight(std::min(contenido->sizeHint().height() + 4, altoMaximo));
    columna->addWidget(desplazable, 1);
    return columna;
}
