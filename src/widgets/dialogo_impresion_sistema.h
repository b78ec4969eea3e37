#pragma once

// The system print dialog for a ticket: the printer and the copies of the
// settings preselected, the ticket's own page, and on "Print" the ticket
// painted into the chosen printer.

#include "services/impresion/ticket_print_service.h"

#include <QPointer>
#include <QWidget>

class DialogoImpresionSistema final : public impresion::DialogoImpresionPdf {
public:
    // The dialog opens over `padre`; once `padre` is gone nothing opens.
    explicit DialogoImpresionSistema(QWidget *padre) : _padre(padre) {}

    QCoro::Task<> imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento,
                              impresion::ModeloTicket modelo, QString impresora, int copias) override;

private:
    QPointer<QWidget> _padre;
};
