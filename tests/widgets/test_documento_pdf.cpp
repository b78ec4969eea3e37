// A finished PDF as the report reaches a printer. With Qt's PDF module:
// painted page by page at the printer's resolution and true size, away from
// the window's thread. Without it (Windows): saved in the user's documents,
// where the message then shown says it is.

#include "widgets/dialogo_impresion_sistema.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#if BOTICEL_CON_QTPDF
#include <QPdfDocument>
#endif
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>

namespace {

// Checks how a finished PDF is painted or saved, using documents made here in memory. pdfDePaginas
// feeds both kinds of build: its pages carry a black square 300 points a side, so single pixels
// tell whether a page was painted and at what scale. The page size table runs in either build.
// BOTICEL_CON_QTPDF then picks the rest: painting onto an image and a PDF writer, or saving
// through the dialog, where imprimir leaves its outcome in `fin` for the tests to poll.
QByteArray pdfDePaginas(int paginas) {
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&salida);
    // At 72 dots per inch one painter unit is one PDF point, so the 300 by 300 rectangle below
    // measures 300 points a side.
    escritor.setResolution(72);
    QPainter pintor(&escritor);
    for (int i = 0; i < paginas; ++i) {
        // The painter already starts on a first page; pdfDePaginas(3) therefore calls newPage
        // twice.
        if (i > 0)
            escritor.newPage();
        pintor.fillRect(QRect(0, 0, 300, 300), Qt::black);
    }
    // Ending the painter writes the closing part of the PDF, which `bytes` would lack if it were
    // returned earlier.
    pintor.end();
    return bytes;
}

} // namespace

class TestDocumentoPdf final : public QObject {
    Q_OBJECT
#if !BOTICEL_CON_QTPDF
    std::optional<QString> fin; // empty once printed, else the error

    // Callers drop the returned task, and the coroutine goes on without it. The name and bytes are
    // therefore taken by value, while the dialog, held by reference, has to outlive the print.
    QCoro::Task<> imprimir(DialogoImpresionSistema &dialogo, QString nombre, QByteArray bytes) {
        // Named before the co_await: GCC 12 destroys the copies a lambda
        // captures twice when the lambda is made inside a co_await expression.
        std::function<QByteArray()> documento = [bytes] { return bytes; };
        try {
            co_await dialogo.imprimirDocumentoPdf(std::move(nombre), std::move(documento));
            // An empty string means success; no value at all means that the print is still under
            // way.
            fin = QString();
        } catch (const std::exception &e) {
            // Kept as text because an exception leaving a dropped task would reach nobody, and the
            // test would see only a timeout.
            fin = QString::fromStdString(e.what());
        }
    }
#endif

private Q_SLOTS:
    void tamanoDePagina_data() {
        QTest::addColumn<QSizeF>("puntos");
        QTest::addColumn<int>("ppp");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("esperado");
        // 300 points at 144 dots per inch are 300 / 72 * 144 = 600 pixels, which fit in the area.
        QTest::newRow("a la resolucion") << QSizeF(300, 300) << 144 << QSize(2000, 2000) << QSize(600, 600);
        // With 0 dots per inch the area decides: its narrower side, 200, limits the square page to
        // 200 by 200.
        QTest::newRow("sin resolucion llena el area") << QSizeF(300, 300) << 0 << QSize(200, 260) << QSize(200, 200);
        // The true size would be 1200 by 600; halving it to fit the width keeps the proportions.
        QTest::newRow("mayor que el area") << QSizeF(600, 300) << 144 << QSize(600, 600) << QSize(600, 300);
        QTest::newRow("pagina vacia") << QSizeF() << 144 << QSize(600, 600) << QSize();
    }

    void tamanoDePagina() {
        QFETCH(QSizeF, puntos);
        QFETCH(int, ppp);
        QFETCH(QSize, area);
        QFETCH(QSize, esperado);
        QCOMPARE(tamanoPaginaPdf(puntos, ppp, area), esperado);
    }

#if BOTICEL_CON_QTPDF
    void pintaCadaPagina() {
        const QByteArray pdf = pdfDePaginas(2);
        QCOMPARE(paginasDocumentoPdf(pdf), 2);
        QImage hoja(200, 260, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so without this fill the black pixel checked below
        // would prove nothing.
        hoja.fill(Qt::white);
        QPainter pintor(&hoja);
        int nuevas = 0;
        // Called between pages, not before the first, so two pages give one call. It turns no
        // sheet here: both pages land on the same image.
        QVERIFY(pintarDocumentoPdf(pdf, pintor, hoja.rect(), [&nuevas] {
            ++nuevas;
            return true;
        }));
        pintor.end();
        QCOMPARE(nuevas, 1);
        QCOMPARE(QColor(hoja.pixel(5, 5)), QColor(Qt::black));
    }

    void pintaAparteASuTamano() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ruta = carpeta.filePath(QStringLiteral("impreso.pdf"));
        auto destino = std::make_shared<QPdfWriter>(ruta);
        // Same figure as the 150 passed below; page sizes are worked out from that one, and a
        // different writer resolution would change the printed size.
        destino->setResolution(150);
        QList<int> avances;
        QThread *hilo = nullptr;
        // waitFor runs an event loop until the task ends, so the lists captured by reference are
        // still alive at each progress call.
        const bool pintado = QCoro::waitFor(
            pintarDocumentoPdfAparte(destino, pdfDePaginas(3), 150, [&avances, &hilo](int hechas, int total) {
                // Packs both numbers in one: page 1 of 3 gives 1 * 10 + 3 = 13, so the list checks
                // the order and the total together.
                avances << hechas * 10 + total;
                hilo = QThread::currentThread();
            }));
        QVERIFY(pintado);
        QCOMPARE(avances, QList<int>({13, 23, 33}));
        // The painting thread may be gone by now; its pointer is only compared, never followed.
        QVERIFY(hilo && hilo != QThread::currentThread());
        // Gives up the test's share of the writer before its file is read back.
        destino.reset();

        QFile impreso(ruta);
        QVERIFY(impreso.open(QIODevice::ReadOnly));
        const QByteArray bytes = impreso.readAll();
        QCOMPARE(paginasDocumentoPdf(bytes), 3);
        // The 300-point square keeps its size on the printed sheet.
        QBuffer fuente;
        fuente.setData(bytes);
        QVERIFY(fuente.open(QIODevice::ReadOnly));
        QPdfDocument leido;
        leido.load(&fuente);
        // Rendering at the page's size in points makes one pixel one point, so the coordinates
        // below are points on the sheet.
        const QImage hoja = leido.render(0, leido.pagePointSize(0).toSize());
        // Unpainted paper renders transparent or white.
        const QRgb dentro = hoja.pixel(280, 280);
        // The square's edge lies between 280 and 330. Painted at half size it would miss the first
        // pixel, and at double size it would cover the second.
        const QRgb fuera = hoja.pixel(330, 330);
        QVERIFY(qAlpha(dentro) > 200 && qGray(dentro) < 60);
        QVERIFY(qAlpha(fuera) < 50 || qGray(fuera) > 200);
    }

    void bytesQueNoSonPdf() {
        // A JSON answer in place of a PDF counts as zero pages, just like no bytes at all.
        QCOMPARE(paginasDocumentoPdf(QByteArray("{\"ok\":false}")), 0);
        QCOMPARE(paginasDocumentoPdf(QByteArray()), 0);
        QImage hoja(50, 50, QImage::Format_ARGB32);
        QPainter pintor(&hoja);
        QVERIFY(!pintarDocumentoPdf("no es pdf", pintor, hoja.rect(), [] { return true; }));
    }
#else
    void guardadoEnDocumentos() {
        const QString carpeta = carpetaDocumentosImpresos();
        QCOMPARE(carpeta, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("Boticel PC")));
        const QString ruta = QDir(carpeta).filePath(QStringLiteral("reporte_2026-03-09.pdf"));
        // Clears what an earlier run may have left, so the bytes read below come from this save.
        QFile::remove(ruta);
        QWidget ventana;
        ventana.show();
        DialogoImpresionSistema dialogo(&ventana);
        const QByteArray pdf = pdfDePaginas(1);
        // Only the name's last part counts, in either kind of slash.
        imprimir(dialogo, QStringLiteral("..\\otra\\reporte_2026-03-09.pdf"), pdf);
        QMessageBox *aviso = nullptr;
        QTRY_VERIFY((aviso = ventana.findChild<QMessageBox *>(QStringLiteral("avisoReporteGuardado"))));
        QVERIFY2(aviso->text().endsWith(QStringLiteral(":\n") + QDir::toNativeSeparators(ruta)),
                 qPrintable(aviso->text()));
        QVERIFY(QDir::toNativeSeparators(ruta).contains(QLatin1Char('\\')));
        QFile guardado(ruta);
        QVERIFY(guardado.open(QIODevice::ReadOnly));
        QCOMPARE(guardado.readAll(), pdf);
        guardado.close();
        // The print counts as finished only after the message is closed, though the file is
        // already on disk.
        QVERIFY(!fin);
        aviso->accept();
        QTRY_COMPARE(fin, std::optional<QString>(QString()));
        // A second report of the same name replaces the first.
        QTRY_VERIFY(!ventana.findChild<QMessageBox *>());
        // The first print's success would otherwise satisfy the next wait before the second one
        // ends.
        fin.reset();
        // Two pages instead of one, so that the old file cannot pass for the new one.
        const QByteArray otro = pdfDePaginas(2);
        imprimir(dialogo, QStringLiteral("reporte_2026-03-09.pdf"), otro);
        QTRY_VERIFY((aviso = ventana.findChild<QMessageBox *>(QStringLiteral("avisoReporteGuardado"))));
        QVERIFY(guardado.open(QIODevice::ReadOnly));
        QCOMPARE(guardado.readAll(), otro);
        guardado.close(); // Windows removes no open file
        aviso->accept();
        QTRY_COMPARE(fin, std::optional<QString>(QString()));
        QVERIFY(QFile::remove(ruta));
    }

    void bytesQueNoSonPdf() {
        QWidget ventana;
        ventana.show();
        DialogoImpresionSistema dialogo(&ventana);
        const QString ruta = QDir(carpetaDocumentosImpresos()).filePath(QStringLiteral("roto.pdf"));
        imprimir(dialogo, QStringLiteral("roto.pdf"), QByteArray("{\"ok\":false}"));
        QTRY_COMPARE(fin, std::optional<QString>(QStringLiteral("el PDF del servidor no se pudo leer")));
        // Unreadable bytes are refused before anything is written, and no message claims that a
        // report was saved.
        QVERIFY(!QFile::exists(ruta));
        QVERIFY(!ventana.findChild<QMessageBox *>());
    }
#endif
};

BOTICEL_PRUEBA_MAIN(TestDocumentoPdf)
#include "test_documento_pdf.moc"
