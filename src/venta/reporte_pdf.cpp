/*
 * Fetches one day's report from the server, checks the reply and gives the bytes to the print
 * dialog, turning failures into messages. exportarReporteDiarioPdfPc adds the permission check and
 * today's date, and exportarPdfDelDia does the work. The object may be destroyed while a request
 * or a print is awaited, so a guarded pointer is tested before members are used again.
 */
#include "venta/reporte_pdf.h"

#include "core/lectores.h"
#include "core/reloj.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_ventas.h"
#include "services/impresion/ticket_print_service.h"
#include "services/sesion/permisos_pc.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace venta {

QString nombreArchivoReporte(const QDate &fecha) {
    return QStringLiteral("boticel_reporte_") + ApiService::_fechaIso(fecha) + QStringLiteral(".pdf");
}

ReporteDiarioPdfPc::ReporteDiarioPdfPc(std::shared_ptr<impresion::DialogoImpresionPdf> dialogo, QObject *parent)
    : QObject(parent), _dialogo(std::move(dialogo)) {}

bool ReporteDiarioPdfPc::mostrado() const {
    // With no callback set the page counts as shown.
    return !sigueMostrado || sigueMostrado();
}

void ReporteDiarioPdfPc::avisar(const QString &texto) const {
    if (mensaje)
        mensaje(texto, Tono::error);
}

QCoro::Task<> ReporteDiarioPdfPc::exportarReporteDiarioPdfPc() {
    if (!permisos::puedeVerReportesPc()) {
        avisar(QStringLiteral("No tienes permiso para exportar reportes."));
        co_return;
    }
    co_await exportarPdfDelDia(reloj::ahora().toLocalTime().date());
}

QCoro::Task<> ReporteDiarioPdfPc::exportarPdfDelDia(QDate fecha) {
    if (_exportando)
        co_return;
    // Set before the first wait, so that a second press finds it, and kept until the print has
    // ended.
    _exportando = true;
    const QPointer<ReporteDiarioPdfPc> yo(this);
    try {
        auto pedido = ApiService::obtenerReporteDiarioPdf(fecha);
        const Json respuesta = co_await pedido;
        if (!yo)
            co_return;
        // When the page has gone the PDF is dropped without a message. This return skips the end
        // of the function, so the flag is cleared here.
        if (!mostrado()) {
            _exportando = false;
            co_return;
        }
        const QByteArray bytes = ApiService::bytesReportePdf(respuesta);
        if (ApiService::okVerdadero(respuesta) && !bytes.isEmpty()) {
            // Held by the print itself: a dialog swapped meanwhile still ends it.
            std::shared_ptr<impresion::DialogoImpresionPdf> dialogo = _dialogo;
            // The lambda carries its own copy of the bytes and so does not depend on this object.
            auto impresion = dialogo->imprimirDocumentoPdf(nombreArchivoReporte(fecha), [bytes] { return bytes; });
            co_await impresion;
        } else {
            const QString error = lectores::_texto(json::campo(respuesta, "error"));
            // The server's text is used only when the reply is a failure; a successful reply
            // without bytes gets the general message.
            avisar(error.isEmpty() || ApiService::okVerdadero(respuesta) ? QStringLiteral("No se pudo generar el PDF")
                                                                         : error);
        }
    } catch (const std::exception &e) {
        // `yo` comes first because mostrado() reads this object, which may be gone by now.
        if (yo && mostrado())
            avisar(QStringLiteral("No se pudo exportar el reporte: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        if (yo && mostrado())
            avisar(QStringLiteral("No se pudo exportar el reporte: error desconocido"));
    }
    if (yo)
        _exportando = false;
}

} // namespace venta
