#include "widgets/dialogo_impresion_sistema.h"

#include "widgets/dialogo_modal.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <memory>
#include <stdexcept>

using impresion::TicketPrintService;

QCoro::Task<> DialogoImpresionSistema::imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento,
                                                   impresion::ModeloTicket modelo, QString impresora, int copias) {
    (void)documento; // a printer takes the painted model, not the PDF bytes
    if (!_padre)
        co_return;
    auto impresoraQt = std::make_shared<QPrinter>(QPrinter::HighResolution);
    impresoraQt->setDocName(nombreArchivo);
    // A name this PC does not know would leave the dialog on no printer.
    if (!impresora.isEmpty() && QPrinterInfo::availablePrinterNames().contains(impresora))
        impresoraQt->setPrinterName(impresora);
    impresoraQt->setCopyCount(std::max(1, copias));
    impresoraQt->setPageLayout(TicketPrintService::disposicion(modelo));
    exigirImpresoraInstalada(*impresoraQt);
    auto *dialogo = new QPrintDialog(impresoraQt.get(), _padre->window());
    dialogo->setWindowTitle(QStringLiteral("Imprimir ticket"));
    const int resultado = co_await abrirYEsperar(dialogo);
    if (resultado != QDialog::Accepted)
        co_return;
    // The chosen printer keeps the ticket's own page, not its default sheet.
    impresoraQt->setPageLayout(TicketPrintService::disposicion(modelo));
    QPainter pintor;
    if (!pintor.begin(impresoraQt.get()))
        throw std::runtime_error("la impresora no acepto el documento");
    TicketPrintService::pintar(modelo, pintor, impresoraQt->resolution());
    pintor.end();
}

void exigirImpresoraInstalada(const QPrinter &impresora) {
#ifdef Q_OS_WIN
    if (impresora.outputFormat() != QPrinter::NativeFormat)
        throw std::runtime_error("esta PC no tiene impresoras instaladas");
#else
    (void)impresora; // Qt's own dialog here also prints to a PDF file
#endif
}

QSize tamanoPaginaPdf(const QSizeF &puntos, int ppp, const QSize &area) {
    if (puntos.isEmpty())
        return {};
    if (ppp <= 0)
        return puntos.scaled(QSizeF(area), Qt::KeepAspectRatio).toSize();
    const QSizeF pixeles = puntos * (static_cast<double>(ppp) / 72.0);
    if (pixeles.width() <= area.width() && pixeles.height() <= area.height())
        return pixeles.toSize();
    return pixeles.scaled(QSizeF(area), Qt::KeepAspectRatio).toSize();
}
