/*
 * Asks the user for an image file and hands back its path through a coroutine. A single
 * replaceable responder, shared by the whole program, is consulted first and can answer in place
 * of the dialog.
 */
#include "widgets/foto_camara.h"

#include "widgets/dialogo_modal.h"

#include <QFileDialog>
#include <QStandardPaths>

#include <memory>

namespace camara {

namespace {

RespuestaFoto::Responder &responderActual() {
    static RespuestaFoto::Responder responder;
    return responder;
}

} // namespace

// The old responder is moved out before the body installs the new one. Nested objects must be
// destroyed in reverse order, or the wrong responder is restored.
RespuestaFoto::RespuestaFoto(Responder responder) : _anterior(std::move(responderActual())) {
    responderActual() = std::move(responder);
}

RespuestaFoto::~RespuestaFoto() {
    responderActual() = std::move(_anterior);
}

QCoro::Task<std::optional<QString>> tomarFoto(QWidget *padre, const QString &titulo) {
    // Works on a copy, so the responder stays valid even if the shared one is replaced while it
    // runs.
    if (const RespuestaFoto::Responder responder = responderActual())
        co_return responder();
    auto *dialogo = new QFileDialog(padre, titulo, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                    QStringLiteral("Imagenes (*.jpg *.jpeg *.png *.webp *.bmp)"));
    dialogo->setObjectName(QStringLiteral("selectorFoto"));
    dialogo->setFileMode(QFileDialog::ExistingFile);
    dialogo->setAcceptMode(QFileDialog::AcceptOpen);
    // Shared by the coroutine and the signal handler, so the path does not depend on the dialog
    // still existing after the wait.
    auto elegida = std::make_shared<QString>();
    QObject::connect(dialogo, &QFileDialog::fileSelected, dialogo, [elegida](const QString &ruta) { *elegida = ruta; });
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    if (resultado != QDialog::Accepted || elegida->isEmpty())
        co_return std::nullopt;
    co_return *elegida;
}

} // namespace camara
