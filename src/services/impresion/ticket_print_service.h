#pragma once

// The receipts of the point of sale (a sale, a sale kept offline, the cash
// closing). Each is laid out once as a model of rows, which paints into a PDF
// writer or a printer alike, so what is printed is what the tests read.

#include "core/dinero.h"
#include "core/json.h"
#include "venta/registro_venta.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPainter;

namespace impresion {

struct FilaTicket {
    enum class Tipo { Texto, DosColumnas, Divisor, Espacio, Logo };
    Tipo tipo = Tipo::Texto;
    QString texto;   // the text, or the left column
    QString derecha; // the right column
    int puntos = 8;
    bool negrita = false;
    bool centrado = false;
    int maxLineas = 1;     // 0: wraps freely
    double espacio = 0.0;  // points, for Espacio
    QImage logo;
};

struct ModeloTicket {
    double anchoMm = 48.0;
    double altoMm = 130.0;
    QString nombreArchivo;
    QList<FilaTicket> filas;

    // The texts in order; a two-column row gives its left and right texts.
    QStringList textos() const;
};

// The system print dialog for a finished PDF; tests replace it and keep the
// bytes. Completes when the dialog has closed, printed or not.
class DialogoImpresionPdf {
public:
    virtual ~DialogoImpresionPdf() = default;
    virtual QCoro::Task<> imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento,
                                      ModeloTicket modelo, QString impresora, int copias) = 0;
    // A PDF made elsewhere (the server's daily report), printed page by page.
    // A dialog that cannot print one raises.
    virtual QCoro::Task<> imprimirDocumentoPdf(QString nombreArchivo, std::function<QByteArray()> documento);
};

class TicketPrintService final {
public:
    TicketPrintService() = delete;

    // A cancelled or returned sale says so under the header.
    // `logo`: the logo as logoTicket gives it, when the caller has it already.
    static ModeloTicket modeloTicketVenta(const QString &cliente, const Json &farmacia, const Json &config,
                                          const QString &metodoPago, const Json &lineas, qint64 ventaId,
                                          Dinero total, bool offline, const QDateTime &fecha,
                                          const venta::AnulacionVenta &anulacion = {},
                                          const std::optional<QImage> &logo = std::nullopt);
    static ModeloTicket modeloCorteCaja(const Json &farmacia, const Json &config, const QString &observaciones,
                                        const Json &resumen, const Json &ventas, const QDateTime &fecha,
                                        const std::optional<QImage> &logo = std::nullopt);

    // The page of the ticket with its margins, for a PDF writer or a printer.
    static QPageLayout disposicion(const ModeloTicket &modelo);
    static QByteArray pdf(const ModeloTicket &modelo);
    // Paints from the painter's origin (the top left inside the margins) on
    // a device of `dpi` dots per inch.
    static void pintar(const ModeloTicket &modelo, QPainter &painter, double dpi);

    // The date printed is `fecha` (a reprint gives the sale's own), else the
    // local time of `reloj::ahora()`.
    static QCoro::Task<> imprimirTicketVenta(DialogoImpresionPdf &dialogo, QString cliente, Json farmacia,
                                             Json config, QString metodoPago, Json lineas, qint64 ventaId,
                                             Dinero total, bool offline, QDateTime fecha = {},
                                             venta::AnulacionVenta anulacion = {});
    static QCoro::Task<> imprimirCorteCaja(DialogoImpresionPdf &dialogo, Json farmacia, Json config,
                                           QString observaciones, Json resumen, Json ventas);

    // The picture of "logo_base64" when it is to be printed and decodes,
    // scaled to the ticket's logo box (cajaLogoPx); otherwise a null image.
    // The same text is decoded once: this waits for a decode already running
    // on the pool, or decodes on the calling thread.
    static QImage logoTicket(const Json &config);
    // The same, decoded on the thread pool, so the window never waits for it;
    // a decode of the same text already started is shared.
    static QCoro::Task<QImage> logoTicketAparte(Json config);
    // Starts decoding the logo of `config` on the pool, for the tickets to come.
    static void prepararLogoTicket(const Json &config);
    // The logo's box on the ticket, in pixels of the finest print.
    static QSize cajaLogoPx();
    static QString fechaTicket(const QDateTime &fecha);
    // The last line of a sale ticket: the host name of the server address
    // `direccion` (the whole address when it has none); empty, and left out,
    // for a server on this PC or named by a bare IP address, which tells a
    // customer nothing.
    static QString lineaServidor(const QString &direccion);

    static constexpr double margenSuperiorMm = 3.0;
    static constexpr double margenInferiorMm = 3.0;
    static constexpr double margenIzquierdoMm = 2.0;
    static constexpr double margenDerechoMm = 4.0;
};

} // namespace impresion
