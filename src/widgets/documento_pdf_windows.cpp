// The server's PDF on a Windows build without Qt's PDF module: saved in the
// user's documents and handed to the PC's own PDF program through Windows'
// "print" verb for the file; where no program prints PDFs, the user is told
// where the file is.
#include "widgets/dialogo_impresion_sistema.h"

#include "widgets/dialogo_modal.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace {

// Returns false when Windows could not start the print verb, for instance because no program is
// registered for it. The call shows no error box of its own, which leaves the message to the
// caller.
bool imprimirConElSistema(const QString &ruta, QWidget *ventana) {
    // Has to stay a named variable: info.lpFile points into it until ShellExecuteExW returns.
    const std::wstring archivo = QDir::toNativeSeparators(ruta).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ventana ? reinterpret_cast<HWND>(ventana->winId()) : nullptr;
    info.lpVerb = L"print";
    info.lpFile = archivo.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace

// Only builds the path; guardarDocumentoPdf() creates the folder.
QString carpetaDocumentosImpresos() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Boticel PC"));
}

// Returns the full path of the saved file and throws if the folder or the file cannot be written.
// A file of the same name is replaced.
QString guardarDocumentoPdf(const QString &carpeta, const QString &nombreArchivo, const QByteArray &bytes) {
    // Only the last part of the name: the file stays in `carpeta`.
    QString nombre = QFileInfo(nombreArchivo).fileName();
    // A name that ends in a slash has no last part and takes this default; "a/b.pdf" is kept as
    // "b.pdf".
    if (nombre.isEmpty())
        nombre = QStringLiteral("reporte.pdf");
    if (!QDir().mkpath(carpeta))
        throw std::runtime_error("no se pudo crear la carpeta " + QDir::toNativeSeparators(carpeta).toStdString());
    const QString ruta = QDir(carpeta).filePath(nombre);
    QSaveFile archivo(ruta);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or short
    // write leaves any earlier file untouched. The order matters: commit() is reached only after
    // every byte was accepted.
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size() || !archivo.commit())
        throw std::runtime_error("no se pudo guardar " + QDir::toNativeSeparators(ruta).toStdString());
    return ruta;
}

// The parameters are taken by value because a coroutine can outlive the caller's own objects.
QCoro::Task<> DialogoImpresionSistema::imprimirDocumentoPdf(QString nombreArchivo,
                                                            std::function<QByteArray()> documento) {
    if (!_padre)
        co_return;
    const QByteArray bytes = documento();
    // Checks only the signature, which stops an empty answer or an error text before anything is
    // saved.
    if (!bytes.startsWith("%PDF-"))
        throw std::runtime_error("el PDF del servidor no se pudo leer");
    const QString ruta = guardarDocumentoPdf(carpetaDocumentosImpresos(), nombreArchivo, bytes);
    const QString nativa = QDir::toNativeSeparators(ruta);
    // A failure here does not throw: the file is already saved, so it only changes the text of the
    // notice.
    const bool enviado = imprimirConElSistema(ruta, _padre->window());
    auto *aviso = new QMessageBox(
        QMessageBox::Information, QStringLiteral("Imprimir reporte"),
        enviado ? QStringLiteral("El reporte se envio a la impresora con el programa de PDF de esta PC. "
                                 "Quedo guardado en:\n") + nativa
                : QStringLiteral("Esta PC no tiene un programa que imprima archivos PDF. "
                                 "El reporte quedo guardado en:\n") + nativa,
        QMessageBox::Ok, _padre->window());
    aviso->setObjectName(QStringLiteral("avisoReporteGuardado"));
    // Plain text shows the path literally, even with characters that would read as markup, and the
    // selectable text lets the user copy it.
    aviso->setTextFormat(Qt::PlainText);
    aviso->setTextInteractionFlags(Qt::TextSelectableByMouse);
    co_await abrirYEsperar(aviso);
}
