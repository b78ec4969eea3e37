#pragma once

// The system print dialog for a ticket: the printer and the copies of the
// settings preselected, the ticket's own page, and on "Print" the ticket
// painted into the chosen printer.

#include "services/impresion/ticket_print_service.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <QWidget>

class QPainter;
class QPdfDocument;

// Paints every page of `documento` into the painter's device, one device page
// each, scaled to fit `area` (device pixels). False when the bytes are not a
// readable PDF.
// The page count of a readable PDF, else 0.
int paginasDocumentoPdf(const QByteArray &documento);
bool pintarDocumentoPdf(const QByteArray &documento, QPainter &pintor, const QRect &area,
                        const std::function<bool()> &paginaNueva);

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
