#pragma once

// The server's daily-report PDF, fetched and handed to the print dialog.
// One export at a time: a press while one runs does nothing.

#include "venta/selecciones_venta.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace impresion {
class DialogoImpresionPdf;
}

namespace venta {

// "boticel_reporte_2026-12-16.pdf": built here, never taken from a reply.
QString nombreArchivoReporte(const QDate &fecha);

class ReporteDiarioPdfPc final : public QObject {
    Q_OBJECT
public:
    explicit ReporteDiarioPdfPc(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo, QObject *parent = nullptr);

    void usarDialogo(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo) { _dialogo = std::move(dialogo); }
    std::function<bool()> sigueMostrado;
    std::function<void(const QString &, Tono)> mensaje;

    bool exportando() const { return _exportando; }
    // Today's report, for a user who may see reports.
    QCoro::Task<> exportarReporteDiarioPdfPc();
    // The report of `fecha`, without a right of its own: the page that offers
    // it decides who reaches it.
    QCoro::Task<> exportarPdfDelDia(QDate fecha);

private:
    bool mostrado() const;
    void avisar(const QString &texto) const;

    std::shared_ptr<impresion::DialogoImpresionPdf> _dialogo;
    bool _exportando = false;
};

} // namespace venta
