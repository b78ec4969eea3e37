#pragma once

// The print actions of the dashboard: the question after a sale, the sale
// ticket, the reprint of a sale of the day and the closing ticket. One print
// at a time: every action runs under the state's `imprimiendo` flag, and a
// print asked for while it is set is skipped without a message.

#include "core/dinero.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

class PcDashboardPage;
class PcDashboardPageState;

namespace impresion {
class DialogoImpresionPdf;
}

class ImpresionPc final : public QObject {
public:
    // Made once by the page, owned by its state; prints through the system
    // print dialog over the page.
    explicit ImpresionPc(PcDashboardPage &pagina);
    ~ImpresionPc() override;

    // The print actions of the dashboard under the page that holds `dentro`
    // (pages pushed over it share them); null without one.
    static ImpresionPc *deHost(const QWidget *dentro);

    // Tests put a dialog that keeps the document instead of printing it.
    void usarDialogo(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo) { _dialogo = std::move(dialogo); }
    // The closing notes as typed; no field, no notes.
    std::function<QString()> observacionesCorte;

    // "Imprimir" prints the ticket; "No" or any other close prints nothing.
    // Completes once the question and the print are over.
    QCoro::Task<> preguntarImprimirTicketPc(Json lineas, Json venta, qint64 ventaId, Dinero total,
                                            bool ventaOffline = false);
    // `fecha`: the date on the ticket, the time of printing when null.
    QCoro::Task<> imprimirTicketPc(Json lineas, Json venta, qint64 ventaId, Dinero total, bool ventaOffline = false,
                                   QDateTime fecha = {});
    // A sale of today's table, from the server's detail; without the detail,
    // from the row itself.
    QCoro::Task<> reimprimirVentaPc(Json fila);
    QCoro::Task<> imprimirResumenCortePc();

private:
    PcDashboardPageState &estado() const;
    bool sigueMostrado() const;
    void marcar(bool imprimiendo);
    void error(const QString &texto);

    PcDashboardPage &_pagina;
    std::shared_ptr<impresion::DialogoImpresionPdf> _dialogo;
};
