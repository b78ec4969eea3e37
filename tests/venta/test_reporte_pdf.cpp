// The daily-report PDF export against the stand-in server: the refusal, the
// replies that bring no document, a print that fails, one request at a time,
// and the file name built on this PC.

#include "venta/reporte_pdf.h"

#include "core/reloj.h"
#include "services/api/api_service.h"
#include "services/impresion/ticket_print_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QTest>

#include <stdexcept>

namespace {

// Runs the daily-report export against a scripted server and a print dialog that records what it
// is given instead of printing. Each test scripts the reply for this route, waits for the export
// coroutine to end and then reads three traces: the requests the server received, the calls the
// dialog counted and the messages meant for the user. The server is shared by the tests and reset
// before each one, while the dialog and the exporter are built anew, so no flag or count carries
// over.
const QString kPdf = QStringLiteral("/api/reportes/diario/pdf");

// Counts each attempt before it can fail, so veces includes prints that threw. The name and the
// bytes are kept only when the print goes through.
class DialogoGuarda final : public impresion::DialogoImpresionPdf {
public:
    QString nombre;
    QByteArray bytes;
    int veces = 0;
    bool falla = false;

    // The co_return after the throw is never reached, but it makes this a coroutine: the exception
    // then travels in the task to whoever awaits it, as a real dialog's failure would.
    QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()>, impresion::ModeloTicket, QString, int) override {
        throw std::logic_error("un reporte no es un ticket");
        co_return;
    }
    QCoro::Task<> imprimirDocumentoPdf(QString nombreArchivo, std::function<QByteArray()> documento) override {
        ++veces;
        if (falla)
            throw std::runtime_error("impresora apagada");
        nombre = nombreArchivo;
        // The document arrives as a function, so its bytes exist here only once it is called.
        bytes = documento();
        co_return;
    }
};

Json usuario(bool reportes = true) {
    return Json{{"id", 7}, {"nombre", "Ana"}, {"rol", "cajero"}, {"farmacia_id", 3}, {"puede_ver_reportes", reportes}};
}

} // namespace

class TestReportePdf final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::shared_ptr<DialogoGuarda> dialogo;
    std::unique_ptr<venta::ReporteDiarioPdfPc> reporte;
    QStringList mensajes;

private Q_SLOTS:
    void initTestCase() { ApiService::_fijarSalidaLog([](const QString &) {}); }

    void init() {
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        ApiService::aplicarUsuarioActual(usuario());
        dialogo = std::make_shared<DialogoGuarda>();
        reporte = std::make_unique<venta::ReporteDiarioPdfPc>(dialogo);
        mensajes.clear();
        // The list belongs to the test object, so it outlives the exporter that cleanup destroys.
        reporte->mensaje = [this](const QString &texto, venta::Tono) { mensajes << texto; };
    }
    void cleanup() {
        reporte.reset();
        ApiService::aplicarUsuarioActual(nullptr);
    }

    void nombreDelDia() {
        // A year below 1000 shows the padding: 987 must come out as 0987, with month and day in
        // two digits.
        QCOMPARE(venta::nombreArchivoReporte(QDate(987, 3, 5)), QStringLiteral("boticel_reporte_0987-03-05.pdf"));
    }

    void imprimeElDocumento() {
        server.on("GET", kPdf, ScriptedReply::raw(200, "%PDF-1.4 demo", "application/pdf"));
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(dialogo->veces, 1);
        QCOMPARE(dialogo->bytes, QByteArray("%PDF-1.4 demo"));
        const QString hoy = ApiService::_fechaIso(reloj::ahora().date());
        QCOMPARE(dialogo->nombre, QStringLiteral("boticel_reporte_") + hoy + QStringLiteral(".pdf"));
        // The day asked of the server and the day in the file name must be the same one.
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), hoy);
        QVERIFY(mensajes.isEmpty());
        QVERIFY(!reporte->exportando());
    }

    void sinPermiso() {
        // Replaces the user that init set. The permission is checked before anything is sent,
        // hence no request at all.
        ApiService::aplicarUsuarioActual(usuario(false));
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(mensajes, QStringList{"No tienes permiso para exportar reportes."});
        QCOMPARE(server.requests().size(), 0);
    }

    void sinDocumento_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<QString>("mensaje");
        // A success status and the PDF type are not enough: an empty body counts as no document
        // and gets the general message.
        QTest::newRow("ok sin bytes") << ScriptedReply::raw(200, "", "application/pdf") << "No se pudo generar el PDF";
        QTest::newRow("JSON con error") << ScriptedReply::json(Json{{"ok", false}, {"error", "Sin ventas hoy"}})
                                        << "Sin ventas hoy";
        QTest::newRow("JSON sin error") << ScriptedReply::json(Json{{"ok", true}}) << "No se pudo generar el PDF";
        // The server's own error text is shown even when the status is a failure.
        QTest::newRow("rechazo 500") << ScriptedReply::json(Json{{"error", "Fallo interno"}}, 500) << "Fallo interno";
    }
    void sinDocumento() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(QString, mensaje);
        server.on("GET", kPdf, respuesta);
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(mensajes, QStringList{mensaje});
        QCOMPARE(dialogo->veces, 0);
    }

    void sinServidor() {
        server.on("GET", kPdf, ScriptedReply::dropped());
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(mensajes.size(), 1);
        // Only the prefix is compared, because the rest is the text of the connection error.
        QVERIFY2(mensajes[0].startsWith(QStringLiteral("Error generando PDF: ")), qPrintable(mensajes[0]));
        QCOMPARE(dialogo->veces, 0);
    }

    void impresionQueFalla() {
        server.on("GET", kPdf, ScriptedReply::raw(200, "%PDF-1.4 demo", "application/pdf"));
        // The document arrives well and the print throws, so the message must carry the
        // exception's text and the busy mark must still be cleared.
        dialogo->falla = true;
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(mensajes, QStringList{"No se pudo exportar el reporte: impresora apagada"});
        QVERIFY(!reporte->exportando());
        // The next press runs again.
        dialogo->falla = false;
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        // One failed attempt and one good one. A busy mark left set would have stopped the second
        // at 1.
        QCOMPARE(dialogo->veces, 2);
    }

    void dialogoSinPdfAvisa() {
        server.on("GET", kPdf, ScriptedReply::raw(200, "%PDF-1.4 demo", "application/pdf"));
        // Overrides only the ticket method, so a report falls to the base class's
        // imprimirDocumentoPdf, whose failure must reach the user as a message.
        struct SoloTickets final : impresion::DialogoImpresionPdf {
            QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()>, impresion::ModeloTicket, QString,
                                      int) override {
                co_return;
            }
        };
        reporte->usarDialogo(std::make_shared<SoloTickets>());
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QCOMPARE(mensajes.size(), 1);
        QVERIFY(mensajes[0].startsWith(QStringLiteral("No se pudo exportar el reporte: ")));
    }

    void dosPulsacionesUnPedido() {
        server.on("GET", kPdf, ScriptedReply::raw(200, "%PDF-1.4 demo", "application/pdf"));
        // The held reply keeps the first export waiting for as long as the test needs, without
        // depending on timing.
        server.hold(kPdf);
        auto primera = reporte->exportarReporteDiarioPdfPc();
        QTRY_COMPARE(server.count(kPdf), 1);
        QVERIFY(reporte->exportando());
        // This wait ends while the reply is still held, so the second press must return by itself
        // instead of joining the first or asking again.
        QCoro::waitFor(reporte->exportarReporteDiarioPdfPc());
        QVERIFY(server.release(kPdf));
        QCoro::waitFor(primera);
        QCOMPARE(server.count(kPdf), 1);
        QCOMPARE(dialogo->veces, 1);
        QVERIFY(!reporte->exportando());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestReportePdf)
#include "test_reporte_pdf.moc"
