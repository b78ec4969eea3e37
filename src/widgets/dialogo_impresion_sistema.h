#pragma once

// The system print dialog for a ticket: the printer and the copies of the
// settings preselected, the ticket's own page, and on "Print" the ticket
// painted into the chosen printer. The server's PDF goes page by page through
// the same dialog where Qt's PDF module is built (BOTICEL_CON_QTPDF), else to
// the PC's own PDF program.

#include "services/impresion/ticket_print_service.h"

#include <QPointer>
#include <QRect>

#include <QWidget>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

// The pixels a page of `puntos` (1/72 inch) takes at `ppp` dots per inch,
// kept inside `area`; with no resolution (0), as large as fits `area`.
QSize tamanoPaginaPdf(const QSizeF &puntos, int ppp, const QSize &area);

// Windows' print dialog opens only over an installed printer: on a PC with
// none, Qt's printer falls back to writing a PDF, for which that dialog shows
// nothing and never closes. Raises there instead, so the user is told.
void exigirImpresoraInstalada(const QPrinter &impresora);

#if BOTICEL_CON_QTPDF
// The page count of a readable PDF, else 0.
int paginasDocumentoPdf(const QByteArray &documento);

// Paints every page of `documento` into the painter's device, one device page
// each: with `ppp` at its true size, rendered at `ppp` (at most the device's
// own); with 0, scaled to fit `area` (device pixels). `avance` hears the pages
// done and the total. False when the bytes are not a readable PDF.
bool pintarDocumentoPdf(const QByteArray &documento, QPainter &pintor, const QRect &area,
                        const std::function<bool()> &paginaNueva, int ppp = 0,
                        const std::function<void(int hechas, int total)> &avance = {});

// The same into `destino`, away from the window's thread, so the window keeps
// painting while a report of several pages is made ready for the printer.
// Nothing else may touch `destino` until it completes; `avance` is called on
// the worker thread. Throws when the device cannot be painted.
QCoro::Task<bool> pintarDocumentoPdfAparte(std::shared_ptr<QPagedPaintDevice> destino, QByteArray documento, int ppp,
                                           std::function<void(int hechas, int total)> avance);
#else
// Without Qt's PDF module (the Windows build) the server's PDF is saved, then
// printed by the PC's own PDF program. The folder it is saved in.
QString carpetaDocumentosImpresos();
// Writes `bytes` as the last part of `nombreArchivo` inside `carpeta` (made
// when missing); the file's path. Throws when it cannot be written.
QString guardarDocumentoPdf(const QString &carpeta, const QString &nombreArchivo, const QByteArray &bytes);
#endif

class DialogoImpresionSistema final : public impresion::DialogoImpresionPdf {
public:
    // The dialog opens over `padre`; once `padre` is gone nothing opens.
    explicit DialogoImpresionSistema(QWidget *padre) : _padre(padre) {}

    QCoro::Task<> imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento,
                              impresion::ModeloTicket modelo, QString impresora, int copias) override;
    QCoro::Task<> imprimirDocumentoPdf(QString nombreArchivo, std::function<QByteArray()> documento) override;

private:
    QPointer<QWidget> _padre;
};
