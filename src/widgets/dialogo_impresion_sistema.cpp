#include "widgets/dialogo_impresion_sistema.h"

#include "widgets/dialogo_modal.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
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

int paginasDocumentoPdf(const QByteArray &documento) {
    QBuffer fuente;
    fuente.setData(documento);
    if (!fuente.open(QIODevice::ReadOnly))
        return 0;
    QPdfDocument pdf;
    pdf.load(&fuente);
    return pdf.status() == QPdfDocument::Status::Ready ? pdf.pageCount() : 0;
}

bool pintarDocumentoPdf(const QByteArray &documento, QPainter &pintor, const QRect &area,
                        const std::function<bool()> &paginaNueva) {
    QBuffer fuente;
    fuente.setData(documento);
    if (!fuente.open(QIODevice::ReadOnly))
        return false;
    QPdfDocument pdf;
    pdf.load(&fuente);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() < 1)
        return false;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        if (i > 0 && !paginaNueva())
            return false;
        const QSizeF puntos = pdf.pagePointSize(i);
        if (puntos.isEmpty())
            continue;
        const QSize tamano = puntos.scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
        const QImage imagen = pdf.render(i, tamano);
        if (imagen.isNull())
            return false;
        pintor.drawImage(QRect(area.topLeft(), tamano), imagen);
    }
    return true;
}

QCoro::Task<> DialogoImpresionSistema::imprimirDocumentoPdf(QString nombreArchivo,
                                                            std::function<QByteArray()> documento) {
    if (!_padre)
        co_return;
    const QByteArray bytes = documento();
    // Nothing opens for a document the printer could not be given.
    if (paginasDocumentoPdf(bytes) < 1)
        throw std::runtime_error("el PDF del servidor no se pudo leer");
    auto impresoraQt = std::make_shared<QPrinter>(QPrinter::HighResolution);
    impresoraQt->setDocName(nombreArchivo);
    auto *dialogo = new QPrintDialog(impresoraQt.get(), _padre->window());
    dialogo->setWindowTitle(QStringLiteral("Imprimir reporte"));
    const int resultado = co_await abrirYEsperar(dialogo);
    if (resultado != QDialog::Accepted)
        co_return;
    QPainter pintor;
    if (!pintor.begin(impresoraQt.get()))
        throw std::runtime_error("la impresora no acepto el documento");
    const QRect area = impresoraQt->pageLayout().paintRectPixels(impresoraQt->resolution());
    const bool pintado = pintarDocumentoPdf(bytes, pintor, QRect(QPoint(0, 0), area.size()),
                                           [&impresoraQt] { return impresoraQt->newPage(); });
    pintor.end();
    if (!pintado)
        throw std::runtime_error("el PDF del servidor no se pudo leer");
}
