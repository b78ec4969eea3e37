/*
 * Asks a yes/no question and completes with the answer. preguntarConfirmacion() first looks at a
 * responder shared by the whole process: if one is installed it answers without any window,
 * otherwise a dialog is built and awaited. RespuestaConfirmaciones swaps that responder in its
 * constructor and puts the former one back in its destructor.
 */
#include "widgets/confirmacion.h"

#include "widgets/dialogo_modal.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returned by reference so that RespuestaConfirmaciones can replace it in place. An empty
// function, the initial state, means that the dialog is shown.
RespuestaConfirmaciones::Responder &responderActual() {
    static RespuestaConfirmaciones::Responder responder;
    return responder;
}

QDialog *dialogoConfirmacion(QWidget *padre, const PreguntaConfirmacion &pregunta) {
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("dialogoConfirmacion"));
    dialogo->setWindowTitle(pregunta.titulo);
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialogo->setMinimumWidth(360);
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *titulo = new QLabel(pregunta.titulo, dialogo);
    titulo->setObjectName(QStringLiteral("tituloDialogo"));
    titulo->setTextFormat(Qt::PlainText);
    QFont f = titulo->font();
    f.setPointSize(16);
    f.setBold(true);
    titulo->setFont(f);
    columna->addWidget(titulo);
    auto *cuerpo = new QLabel(pregunta.texto, dialogo);
    cuerpo->setObjectName(QStringLiteral("textoDialogo"));
    // Names put into the question may contain characters such as < or &; as plain text they appear
    // exactly as they are.
    cuerpo->setTextFormat(Qt::PlainText);
    cuerpo->setWordWrap(true);
    columna->addWidget(cuerpo);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    QPushButton *no = botonDialogo(pregunta.textoNo, QStringLiteral("confirmarNo"), false, dialogo);
    QPushButton *si = botonDialogo(pregunta.textoSi, QStringLiteral("confirmarSi"), true, dialogo);
    // setStyleSheet() replaces the button's whole sheet instead of adding to it, so the size and
    // font properties are given here along with the red.
    if (pregunta.destructiva)
        si->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border: none;"
                                         " border-radius: 10px; padding: 0 18px; font-weight: 600; }"));
    botones->addWidget(no);
    botones->addWidget(si);
    columna->addLayout(botones);
    // These two slots set the result code that preguntarConfirmacion() compares with Accepted.
    QObject::connect(no, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, dialogo, &QDialog::accept);
    return dialogo;
}

} // namespace

// The question is taken by value because the coroutine can outlive the caller's copy while it
// waits.
QCoro::Task<bool> preguntarConfirmacion(QWidget *padre, PreguntaConfirmacion pregunta) {
    if (const auto &responder = responderActual())
        co_return responder(pregunta);
    QDialog *dialogo = dialogoConfirmacion(padre, pregunta);
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    // Anything but Accepted is a no, so closing the dialog without choosing never counts as
    // consent.
    co_return resultado == QDialog::Accepted;
}

// Scopes have to end in the reverse order of their creation: with B created inside A, the end of B
// restores A's responder and the end of A restores what was there before.
RespuestaConfirmaciones::RespuestaConfirmaciones(Responder responder)
    : _anterior(std::exchange(responderActual(), std::move(responder))) {}

RespuestaConfirmaciones::~RespuestaConfirmaciones() {
    responderActual() = std::move(_anterior);
}
