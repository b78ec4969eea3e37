// Pictures from outside, one row per format the readers take: a header
// declaring more than the bound is not decoded, a header that tells less
// than the picture holds (a GIF's first frame, an icon's entry) neither
// takes the decode past the bound nor gives a picture past its box, and a
// sound picture decodes at its size or scaled into its box.

#include "core/imagen_segura.h"
#include "support/principal_pruebas.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QTest>

namespace {

QByteArray guardada(const QImage &imagen, const char *formato) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, formato);
    return bytes;
}

QImage lisa(int ancho, int alto) {
    QImage imagen(ancho, alto, QImage::Format_ARGB32);
    imagen.fill(Qt::darkCyan);
    return imagen;
}

void le16(QByteArray &b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

// A GIF whose logical screen is `pantalla` and whose one frame is 1x1.
QByteArray gif(QSize pantalla) {
    QByteArray b("GIF89a");
    le16(b, pantalla.width());
    le16(b, pantalla.height());
    b.append("\x80\x00\x00", 3);             // a global table of two colours
    b.append("\xff\xff\xff\x00\x00\x00", 6); // white, black
    b.append(',');
    le16(b, 0);
    le16(b, 0);
    le16(b, 1);
    le16(b, 1);
    b.append('\0');
    b.append("\x02\x02\x44\x01\x00;", 6); // one pixel, then the end
    return b;
}

// An icon (or cursor) whose one entry names a 16x16 picture and holds `contenido`.
QByteArray icono(const QByteArray &contenido, bool cursor = false) {
    QByteArray b(22, '\0');
    qToLittleEndian<quint16>(cursor ? 2 : 1, b.data() + 2);
    qToLittleEndian<quint16>(1, b.data() + 4);
    b[6] = 16;
    b[7] = 16;
    qToLittleEndian<quint16>(1, b.data() + 10);
    qToLittleEndian<quint16>(32, b.data() + 12);
    qToLittleEndian<quint32>(quint32(contenido.size()), b.data() + 14);
    qToLittleEndian<quint32>(22, b.data() + 18);
    return b + contenido;
}

// A small picture in `formato` with the size in its header changed.
QByteArray conTamanio(const char *formato, QSize tamanio) {
    QByteArray b = guardada(lisa(2, 2), formato);
    if (qstrcmp(formato, "BMP") == 0) {
        qToLittleEndian<qint32>(tamanio.width(), b.data() + 18);
        qToLittleEndian<qint32>(tamanio.height(), b.data() + 22);
    } else if (qstrcmp(formato, "JPG") == 0) {
        const qsizetype sof = b.indexOf("\xff\xc0");
        if (sof < 0)
            return {};
        qToBigEndian<quint16>(quint16(tamanio.height()), b.data() + sof + 5);
        qToBigEndian<quint16>(quint16(tamanio.width()), b.data() + sof + 7);
    }
    return b;
}

quint32 crc32(const QByteArray &datos) {
    quint32 crc = 0xffffffffu;
    for (const char c : datos) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header (with its checksum) declares `tamanio`.
QByteArray pngQueDeclara(QSize tamanio) {
    QByteArray b = guardada(lisa(2, 2), "PNG");
    // The signature (8), the header's length (4), "IHDR" (4), then its 13 bytes and checksum.
    qToBigEndian<quint32>(quint32(tamanio.width()), b.data() + 16);
    qToBigEndian<quint32>(quint32(tamanio.height()), b.data() + 20);
    qToBigEndian<quint32>(crc32(b.mid(12, 17)), b.data() + 29);
    return b;
}

QByteArray numeros(int ancho, int alto) {
    return QByteArray::number(ancho) + ' ' + QByteArray::number(alto);
}

} // namespace

class TestImagenSegura final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void porFormato_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("caja");
        QTest::addColumn<QSize>("esperado"); // empty: not decoded
        const QSize mil(1024, 1024);
        const QSize nada;
        const QSize grande(8192, 8192);

        QTest::newRow("png") << guardada(lisa(300, 200), "PNG") << mil << QSize(300, 200);
        QTest::newRow("png mas grande que su caja") << guardada(lisa(300, 200), "PNG") << QSize(60, 60) << QSize(60, 40);
        QTest::newRow("jpeg") << guardada(lisa(300, 200), "JPG") << QSize(150, 150) << QSize(150, 100);
        QTest::newRow("jpeg que declara 16384x16384") << conTamanio("JPG", QSize(16384, 16384)) << mil << nada;
        QTest::newRow("bmp") << guardada(lisa(30, 20), "BMP") << mil << QSize(30, 20);
        QTest::newRow("bmp que declara 8192x8192") << conTamanio("BMP", grande) << mil << nada;
        QTest::newRow("gif") << gif(QSize(30, 20)) << mil << QSize(30, 20);
        QTest::newRow("png que declara 8192x8192") << pngQueDeclara(grande) << mil << nada;
        QTest::newRow("gif de pantalla 8192x4096 y cuadro de 1x1") << gif(QSize(8192, 4096)) << mil << nada;
        QTest::newRow("gif de pantalla 20483x53") << gif(QSize(20483, 53)) << mil
                                                  << QSize(20483, 53).scaled(mil, Qt::KeepAspectRatio);
        QTest::newRow("gif de pantalla 20483x1") << gif(QSize(20483, 1)) << mil << QSize(1024, 1);
        QTest::newRow("gif de pantalla 600x300 en caja de 64") << gif(QSize(600, 300)) << QSize(64, 64) << QSize(64, 32);
        QTest::newRow("ico") << icono(guardada(lisa(16, 16), "PNG")) << mil << QSize(16, 16);
        QTest::newRow("ico de 16x16 con un png de 512x512") << icono(guardada(lisa(512, 512), "PNG")) << QSize(64, 64)
                                                            << QSize(64, 64);
        QTest::newRow("cur de 16x16 con un png de 512x512") << icono(guardada(lisa(512, 512), "PNG"), true)
                                                            << QSize(64, 64) << QSize(64, 64);
        // Inside the pixel bound but past what a decode may allocate (an
        // icon's entry tells nothing of it).
        QTest::newRow("ico con un png que declara 4608x4608") << icono(pngQueDeclara(QSize(4608, 4608))) << mil
                                                               << nada;
        for (const char *magia : {"P6", "P5", "P4"})
            QTest::newRow(qPrintable(QStringLiteral("pnm %1 que declara 8192x8192").arg(QLatin1String(magia))))
                << QByteArray(magia) + '\n' + numeros(8192, 8192) + (qstrcmp(magia, "P4") ? "\n255\n" : "\n") +
                       QByteArray(12, 'x')
                << mil << nada;
        QTest::newRow("ppm") << guardada(lisa(30, 20), "PPM") << mil << QSize(30, 20);
        QTest::newRow("xbm que declara 8192x8192")
            << QByteArray("#define x_width 8192\n#define x_height 8192\nstatic char x_bits[] = {0x00};\n") << mil
            << nada;
        QTest::newRow("xbm") << guardada(lisa(30, 20).convertToFormat(QImage::Format_Mono), "XBM") << mil
                             << QSize(30, 20);
        QTest::newRow("xpm que declara 8192x8192")
            << QByteArray("/* XPM */\nstatic char *x[] = {\n\"8192 8192 1 1\",\n\"a c #ff0000\",\n\"aaaa\"};\n") << mil
            << nada;
        QTest::newRow("xpm") << guardada(lisa(30, 20), "XPM") << mil << QSize(30, 20);
    }
    void porFormato() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, caja);
        QFETCH(QSize, esperado);
        QVERIFY(!bytes.isEmpty());
        const QImage imagen = imagen_segura::decodificar(bytes, caja);
        if (esperado.isEmpty())
            QVERIFY2(imagen.isNull(), qPrintable(QStringLiteral("decoded at %1x%2").arg(imagen.width()).arg(imagen.height())));
        else
            QCOMPARE(imagen.size(), esperado);
        // Every reader of the process is bound the same way.
        QVERIFY(QImageReader::allocationLimit() > 0);
        QVERIFY(QImageReader::allocationLimit() <= imagen_segura::kMegasDecodificacion);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestImagenSegura)
#include "test_imagen_segura.moc"
