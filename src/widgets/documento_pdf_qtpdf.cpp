// The server's PDF read and painted with Qt's PDF module, page by page into
// the printer chosen in the system print dialog.
#include "widgets/dialogo_impresion_sistema.h"

#include "core/aparte.h"
#include "widgets/dialogo_modal.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// A page above this would take hundreds of megabytes of memory.
constexpr int kPppMaximoReporte = 600;

} // namespace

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
                        const std::function<bool()> &paginaNueva, int ppp,
                        const std::function<void(int hechas, int total)> &avance) {
    QBuffer fuente;
    fuente.setData(documento);
    if (!fuente.open(QIODevice::ReadOnly))
        return false;
    QPdfDocument pdf;
    pdf.load(&fuente);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() < 1)
        return false;
    const int total = pdf.pageCount();
    for (int i = 0; i < total; ++i) {
        if (i > 0 && !paginaNueva())
            return false;
        // The page's true size on the device; the picture at `ppp` over it.
        const int pppDispositivo = pintor.device() ? pintor.device()->logicalDpiX() : 0;
        const QSize tamano = tamanoPaginaPdf(pdf.pagePointSize(i), ppp > 0 ? pppDispositivo : 0, area.size());
        if (!tamano.isEmpty()) {
            const QSize pixeles = ppp > 0 && pppDispositivo > 0 && ppp < pppDispositivo
                                      ? (QSizeF(tamano) * (static_cast<double>(ppp) / pppDispositivo)).toSize()
                                      : tamano;
            // One page in memory at a time: at a printer's resolution a page
            // is tens of megabytes.
            const QImage imagen = pdf.render(i, pixeles);
            if (imagen.isNull())
                return false;
            pintor.drawImage(QRect(area.topLeft(), tamano), imagen);
        }
        if (avance)
            avance(i + 1, total);
    }
    return true;
}

QCoro::Task<bool> pintarDocumentoPdfAparte(std::shared_ptr<QPagedPaintDevice> destino, QByteArray documento, int ppp,
                                           std::function<void(int hechas, int total)> avance) {
    auto trabajo = aparte::enOtroHilo<bool>([destino, documento = std::move(documento), ppp, avance] {
        QPainter pintor;
        if (!pintor.begin(destino.get()))
            throw std::runtime_error("la impresora no acepto el documento");
        const QRect area = destino->pageLayout().paintRectPixels(destino->logicalDpiX());
        const bool pintado = pintarDocumentoPdf(
            documento, pintor, QRect(QPoint(0, 0), area.size()), [&destino] { return destino->newPage(); }, ppp,
            avance);
        pintor.end();
        return pintado;
    });
    co_return co_await trabajo;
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
    exigirImpresoraInstalada(*impresoraQt);
    auto *dialogo = new QPrintDialog(impresoraQt.get(), _padre->window());
    dialogo->setWindowTitle(QStringLiteral("Imprimir reporte"));
    const int resultado = co_await abrirYEsperar(dialogo);
    if (resultado != QDialog::Accepted)
        co_return;

    // The pages are made ready away from the window, which shows how far it got.
    const int paginas = paginasDocumentoPdf(bytes);
    QPointer<QProgressDialog> progreso;
    if (_padre) {
        progreso = new QProgressDialog(QStringLiteral("Preparando el reporte para la impresora..."), QString(), 0,
                                       paginas, _padre->window());
        progreso->setObjectName(QStringLiteral("progresoImpresion"));
        progreso->setWindowTitle(QStringLiteral("Imprimir reporte"));
        // Not modal: a modal one would run the events from inside setValue().
        progreso->setWindowModality(Qt::NonModal);
        progreso->setCancelButton(nullptr);
        progreso->setMinimumDuration(0);
        progreso->setValue(0);
        progreso->show();
    }
    auto avance = [progreso](int hechas, int total) {
        QMetaObject::invokeMethod(
            qApp,
            [progreso, hechas, total] {
                if (!progreso)
                    return;
                progreso->setLabelText(
                    QStringLiteral("Preparando pagina %1 de %2 para la impresora...").arg(hechas).arg(total));
                progreso->setValue(hechas);
            },
            Qt::QueuedConnection);
    };
    // The printer's own resolution, so the text is as sharp as it prints.
    const int ppp = std::min(impresoraQt->resolution(), kPppMaximoReporte);
    bool pintado = false;
    try {
        auto pintura = pintarDocumentoPdfAparte(impresoraQt, bytes, ppp, avance);
        pintado = co_await pintura;
    } catch (...) {
        delete progreso.data();
        throw;
    }
    delete progreso.data();
    if (!pintado)
        throw std::runtime_error("el PDF del servidor no se pudo leer");
}
