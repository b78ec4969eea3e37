// Pictures from outside, one row per format the readers take: a header
// declaring more than the bound is not decoded, a header that tells less
// than the picture holds (a GIF's first frame, an icon's entry) neither
// takes the decode past the bound nor gives a picture past its box, and a
// sound picture decodes at its size or scaled into its box. Pictures whose
// decode would hold more than the bound (a progressive JPEG's coefficients,
// a PNG or BMP read whole, a GIF's screen, an icon's second copy), take
// seconds (a JPEG of a thousand scans) or show what the file never gave (a
// BMP's runs or rows that end early) are refused from their headers, each
// printing its peak memory and its time.

#include "core/imagen_segura.h"
#include "support/principal_pruebas.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <QTest>

#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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


void be16(QByteArray &b, int v) {
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

void le32(QByteArray &b, quint32 v) {
    for (int k = 0; k < 4; ++k)
        b.append(char((v >> (8 * k)) & 0xff));
}

// Only the header of a JPEG of `tamanio` (frame marker `sof`, `componentes`
// components) and its first scan's header: libjpeg sets aside what the
// picture needs before it reads a scan's data.
QByteArray cabeceraJpeg(QSize tamanio, char sof, int componentes) {
    QByteArray b("\xff\xd8", 2);
    if (componentes == 4) // Adobe's marker: CMYK, not transformed
        b.append(QByteArray("\xff\xee\x00\x0e" "Adobe\x00\x64\x00\x00\x00\x00\x00", 16));
    b.append(QByteArray("\xff\xdb\x00\x43\x00", 5) + QByteArray(64, '\x01')); // one table of ones
    // One Huffman table for the DC coefficients: a single code of one bit.
    b.append(QByteArray("\xff\xc4\x00\x14\x00\x01", 6) + QByteArray(15, '\0') + '\0');
    b.append('\xff');
    b.append(sof);
    be16(b, 8 + 3 * componentes);
    b.append('\x08');
    be16(b, tamanio.height());
    be16(b, tamanio.width());
    b.append(char(componentes));
    for (int c = 1; c <= componentes; ++c) {
        b.append(char(c));
        b.append(QByteArray("\x11\x00", 2));
    }
    b.append("\xff\xda", 2);
    be16(b, 6 + 2 * componentes);
    b.append(char(componentes));
    for (int c = 1; c <= componentes; ++c) {
        b.append(char(c));
        b.append('\0');
    }
    b.append(QByteArray(sof == '\xc2' ? "\x00\x00\x00" : "\x00\x3f\x00", 3));
    b.append(QByteArray(4, '\0'));
    b.append("\xff\xd9", 2);
    return b;
}

QByteArray jpeg(const QImage &imagen, bool progresiva) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter escritor(&buffer, "jpeg");
    escritor.setProgressiveScanWrite(progresiva);
    escritor.write(imagen);
    return bytes;
}

// A progressive grey JPEG of `lado`x`lado` whose smallest scan (with the
// tables written before it) comes `escaneos` times.
QByteArray jpegDeEscaneos(int lado, int escaneos) {
    QImage gris(lado, lado, QImage::Format_Grayscale8);
    gris.fill(128);
    const QByteArray original = jpeg(gris, true);
    QByteArray menor;
    qsizetype desde = -1;
    qsizetype primero = -1;
    for (qsizetype inicio = original.indexOf("\xff\xda"); inicio >= 0; inicio = original.indexOf("\xff\xda", inicio + 2)) {
        if (primero < 0)
            primero = original.lastIndexOf("\xff\xc4", inicio);
        if (desde < 0)
            desde = primero;
        // A scan's data ends at the next marker that is neither stuffing nor a restart.
        qsizetype fin = inicio + 2;
        while (fin + 1 < original.size() &&
               !(quint8(original[fin]) == 0xff && quint8(original[fin + 1]) != 0 &&
                 (quint8(original[fin + 1]) < 0xd0 || quint8(original[fin + 1]) > 0xd7)))
            ++fin;
        if (menor.isEmpty() || fin - desde < menor.size())
            menor = original.mid(desde, fin - desde);
        desde = fin;
    }
    return original.left(primero) + menor.repeated(escaneos) + QByteArray("\xff\xd9", 2);
}

QByteArray trozo(const char *tipo, const QByteArray &datos) {
    QByteArray b;
    qint32 largo = qToBigEndian<qint32>(qint32(datos.size()));
    b.append(reinterpret_cast<const char *>(&largo), 4);
    const QByteArray cuerpo = QByteArray(tipo) + datos;
    b.append(cuerpo);
    quint32 crc = qToBigEndian<quint32>(crc32(cuerpo));
    b.append(reinterpret_cast<const char *>(&crc), 4);
    return b;
}

// An interlaced RGB PNG of `tamanio`, every pixel black.
QByteArray pngEntrelazada(QSize tamanio) {
    QByteArray cabecera;
    qint32 w = qToBigEndian<qint32>(tamanio.width()), h = qToBigEndian<qint32>(tamanio.height());
    cabecera.append(reinterpret_cast<const char *>(&w), 4);
    cabecera.append(reinterpret_cast<const char *>(&h), 4);
    cabecera.append(QByteArray("\x08\x02\x00\x00\x01", 5));
    // Adam7: each pass's first column and row, and its steps.
    const int x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    qsizetype crudo = 0;
    for (int p = 0; p < 7; ++p) {
        const int ancho = (tamanio.width() - x0[p] + dx[p] - 1) / dx[p];
        const int alto = (tamanio.height() - y0[p] + dy[p] - 1) / dy[p];
        if (ancho > 0 && alto > 0)
            crudo += qsizetype(alto) * (1 + 3 * qsizetype(ancho));
    }
    const QByteArray datos = qCompress(QByteArray(crudo, '\0'), 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + trozo("IHDR", cabecera) + trozo("IDAT", datos) +
           trozo("IEND", {});
}

// A BMP of `tamanio` with `bits` a pixel, compression `compresion` and
// `datos` after its header (and two colours, or the three masks of 16 bits).
QByteArray bmp(QSize tamanio, int bits, int compresion, const QByteArray &datos) {
    QByteArray tabla;
    if (bits <= 8)
        tabla = QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
    else if (compresion == 3)
        for (quint32 mascara : {0xf800u, 0x07e0u, 0x001fu})
            le32(tabla, mascara);
    QByteArray b("BM");
    const int inicio = 14 + 40 + int(tabla.size());
    le32(b, quint32(inicio + datos.size()));
    le32(b, 0);
    le32(b, quint32(inicio));
    le32(b, 40);
    le32(b, quint32(tamanio.width()));
    le32(b, quint32(tamanio.height()));
    le16(b, 1);
    le16(b, bits);
    le32(b, quint32(compresion));
    le32(b, quint32(datos.size()));
    le32(b, 2835);
    le32(b, 2835);
    le32(b, bits <= 8 ? 2 : 0);
    le32(b, 0);
    return b + tabla + datos;
}

// RLE8 runs of 255 pixels, `cuantas` of them, then the end of the picture.
QByteArray corridasRle8(int cuantas) {
    QByteArray b;
    for (int k = 0; k < cuantas; ++k)
        b.append(QByteArray("\xff\x01", 2));
    return b + QByteArray("\x00\x01", 2);
}

qint64 deEstado(const char *campo) {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linea : estado.readAll().split('\n'))
        if (linea.startsWith(campo))
            return linea.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// What `trabajo` added to the process's resident memory at its peak, in
// bytes; -1 where the system does not tell.
qint64 picoDe(const std::function<void()> &trabajo) {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    QFile reinicio(QStringLiteral("/proc/self/clear_refs"));
    const bool medible = reinicio.open(QIODevice::WriteOnly) && reinicio.write("5") == 1;
    reinicio.close();
    const qint64 antes = deEstado("VmRSS:");
    trabajo();
    const qint64 pico = deEstado("VmHWM:");
    return medible && antes >= 0 && pico >= 0 ? pico - antes : -1;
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

    // Inputs whose decode would take memory past the bound, pixels the file
    // never gave, or seconds: refused from their headers, fast and within
    // the bound; the sound ones beside them still decode within it.
    void acotadas_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("esperado"); // empty: not decoded
        const QSize mil(1024, 1024);
        const QSize nada;
        const QSize lado4k(4096, 4096);
        QImage gris16(lado4k, QImage::Format_Grayscale16);
        gris16.fill(0);
        QImage gris16Chica(300, 200, QImage::Format_Grayscale16);
        gris16Chica.fill(0);

        QTest::newRow("jpeg progresivo 4096x4096, solo su cabecera") << cabeceraJpeg(lado4k, '\xc2', 3) << nada;
        QTest::newRow("jpeg progresivo 4096x4096") << jpeg(lisa(4096, 4096), true) << nada;
        QTest::newRow("jpeg cmyk progresivo 4096x4096") << cabeceraJpeg(lado4k, '\xc2', 4) << nada;
        QTest::newRow("jpeg de 1000 escaneos") << jpegDeEscaneos(4096, 1000) << nada;
        QTest::newRow("jpeg de 300 escaneos en 256x256") << jpegDeEscaneos(256, 300) << nada;
        QTest::newRow("gif de pantalla 4096x4096") << gif(lado4k) << nada;
        QTest::newRow("png gris de 16 bits 4096x4096") << guardada(gris16, "PNG") << nada;
        QTest::newRow("png entrelazada 4096x4096") << pngEntrelazada(lado4k) << nada;
        QTest::newRow("bmp rle8 4096x4096 de 1 KB") << bmp(lado4k, 8, 1, corridasRle8(480)) << nada;
        QTest::newRow("bmp rle8 que termina de una vez") << bmp(QSize(64, 64), 8, 1, QByteArray("\x00\x01", 2)) << nada;
        QTest::newRow("bmp rle4 64x64") << bmp(QSize(64, 64), 4, 2, QByteArray("\x00\x01", 2)) << nada;
        QTest::newRow("bmp de 16 bits sin pixeles") << bmp(QSize(64, 64), 16, 3, {}) << nada;
        QTest::newRow("bmp de 24 bits al que le faltan filas") << bmp(QSize(64, 64), 24, 0, QByteArray(64 * 3 * 10, '\x7f'))
                                                               << nada;
        QTest::newRow("ico con un png de 4096x4096") << icono(guardada(lisa(4096, 4096), "PNG")) << nada;
        QTest::newRow("cur con un png de 4096x4096") << icono(guardada(lisa(4096, 4096), "PNG"), true) << nada;

        QTest::newRow("jpeg 4096x4096") << jpeg(lisa(4096, 4096), false) << mil;
        QTest::newRow("jpeg progresivo 300x200") << jpeg(lisa(300, 200), true) << QSize(300, 200);
        QTest::newRow("png 4096x4096") << guardada(lisa(4096, 4096), "PNG") << mil;
        QTest::newRow("png gris de 16 bits 300x200") << guardada(gris16Chica, "PNG") << QSize(300, 200);
        QTest::newRow("png entrelazada 300x200") << pngEntrelazada(QSize(300, 200)) << QSize(300, 200);
        QTest::newRow("bmp de 24 bits 1024x1024") << bmp(mil, 24, 0, QByteArray(1024 * 1024 * 3, '\x40')) << mil;
        QTest::newRow("bmp de 16 bits 64x64") << bmp(QSize(64, 64), 16, 3, QByteArray(64 * 64 * 2, '\x40'))
                                              << QSize(64, 64);
        QTest::newRow("gif de pantalla 1024x1024") << gif(mil) << mil;
        QTest::newRow("ico con un png de 512x512") << icono(guardada(lisa(512, 512), "PNG")) << QSize(512, 512);
    }
    void acotadas() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, esperado);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.size() <= imagen_segura::kBytesMaximos);
        QImage imagen;
        QElapsedTimer reloj;
        reloj.start();
        const qint64 pico = picoDe([&] { imagen = imagen_segura::decodificar(bytes, 1024); });
        const qint64 ms = reloj.elapsed();
        qInfo("%lld bytes: %s in %lld ms, peak %.1f MiB", qint64(bytes.size()),
              imagen.isNull() ? "refused" : qPrintable(QStringLiteral("%1x%2").arg(imagen.width()).arg(imagen.height())),
              ms, pico < 0 ? -1.0 : double(pico) / (1024 * 1024));
        if (esperado.isEmpty())
            QVERIFY2(imagen.isNull(), qPrintable(QStringLiteral("decoded at %1x%2").arg(imagen.width()).arg(imagen.height())));
        else
            QCOMPARE(imagen.size(), esperado);
        if (pico >= 0)
            QVERIFY2(pico <= qint64(imagen_segura::kMegasDecodificacion) * 1024 * 1024,
                     qPrintable(QStringLiteral("peak of %1 MiB").arg(pico / (1024 * 1024))));
        // Refused from its header, a picture costs no time to speak of.
        if (esperado.isEmpty())
            QVERIFY2(ms < 1000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestImagenSegura)
#include "test_imagen_segura.moc"
