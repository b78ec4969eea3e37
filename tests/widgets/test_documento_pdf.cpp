// A finished PDF painted page by page, as the report reaches a printer.

#include "widgets/dialogo_impresion_sistema.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

namespace {

QByteArray pdfDePaginas(int paginas) {
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&salida);
    escritor.setResolution(72);
    QPainter pintor(&escritor);
    for (int i = 0; i < paginas; ++i) {
        if (i > 0)
            escritor.newPage();
        pintor.fillRect(QRect(0, 0, 300, 300), Qt::black);
    }
    pintor.end();
    return bytes;
}

} // namespace

class TestDocumentoPdf final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pintaCadaPagina() {
        const QByteArray pdf = pdfDePaginas(2);
        QCOMPARE(paginasDocumentoPdf(pdf), 2);
        QImage hoja(200, 260, QImage::Format_ARGB32);
        hoja.fill(Qt::white);
        QPainter pintor(&hoja);
        int nuevas = 0;
        QVERIFY(pintarDocumentoPdf(pdf, pintor, hoja.rect(), [&nuevas] {
            ++nuevas;
            return true;
        }));
        pintor.end();
        QCOMPARE(nuevas, 1);
        QCOMPARE(QColor(hoja.pixel(5, 5)), QColor(Qt::black));
    }

    void bytesQueNoSonPdf() {
        QCOMPARE(paginasDocumentoPdf(QByteArray("{\"ok\":false}")), 0);
        QCOMPARE(paginasDocumentoPdf(QByteArray()), 0);
        QImage hoja(50, 50, QImage::Format_ARGB32);
        QPainter pintor(&hoja);
        QVERIFY(!pintarDocumentoPdf("no es pdf", pintor, hoja.rect(), [] { return true; }));
    }
};

QTEST_MAIN(TestDocumentoPdf)
#include "test_documento_pdf.moc"
