#include "core/imagen_segura.h"

#include <QBuffer>
#include <QImageReader>

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>

namespace imagen_segura {

namespace {

constexpr qint64 kBytesDecodificacion = qint64(kMegasDecodificacion) * 1024 * 1024;

// Qt's bound for every image reader of the process (its default is twice
// this). Set before the first picture from outside is read.
void acotarDecodificadores() {
    static const bool fijado = [] {
        QImageReader::setAllocationLimit(kMegasDecodificacion);
        return true;
    }();
    Q_UNUSED(fijado);
}

quint16 be16(const QByteArray &b, qsizetype i) {
    return qFromBigEndian<quint16>(b.constData() + i);
}
quint32 be32(const QByteArray &b, qsizetype i) {
    return qFromBigEndian<quint32>(b.constData() + i);
}
quint16 le16(const QByteArray &b, qsizetype i) {
    return qFromLittleEndian<quint16>(b.constData() + i);
}
quint32 le32(const QByteArray &b, qsizetype i) {
    return qFromLittleEndian<quint32>(b.constData() + i);
}

qint64 pixeles(QSize tamanio) {
    return qint64(tamanio.width()) * qint64(tamanio.height());
}

// What a picture will cost before any of it is decoded, read off its own
// headers: the size it is, and what its decode holds at its peak beside
// the picture it gives. Nothing when its headers cannot be read or what
// they tell cannot be bounded.
struct Examen {
    QSize tamanio;
    // What the decoder holds beside the picture it gives (at full size, or
    // scaled when it scales while decoding).
    qint64 aparte = 0;
    bool escala = false; // the reader scales while it decodes
};

// The picture at full size, four bytes a pixel.
qint64 entera(QSize tamanio) {
    return pixeles(tamanio) * 4;
}

// Baseline JPEG (one scan holding every component) is decoded a few rows
// at a time, scaled down by libjpeg; anything else (progressive, or a scan
// per component) keeps every coefficient of the picture, two bytes each,
// until its last scan, and each scan walks all of them again, so their
// number is bounded too: the usual progressive scripts take ten or so.
// A CMYK picture has four components to keep.
constexpr int kEscaneosMaximos = 32;

std::optional<Examen> examinarJpeg(const QByteArray &b) {
    qsizetype i = 2;
    QSize tamanio;
    int componentes = 0;
    bool progresiva = false;
    int escaneos = 0;
    bool escaneoCompleto = false;
    qint64 coeficientes = 0;
    while (i + 4 <= b.size()) {
        // Bytes between segments are skipped up to the next marker, as libjpeg does.
        if (quint8(b[i]) != 0xff) {
            ++i;
            continue;
        }
        const quint8 marcador = quint8(b[i + 1]);
        if (marcador == 0xff) { // fill
            ++i;
            continue;
        }
        if (marcador == 0xd9)
            break;
        if (marcador == 0xd8 || marcador == 0x01 || (marcador >= 0xd0 && marcador <= 0xd7)) {
            i += 2;
            continue;
        }
        const qsizetype largo = be16(b, i + 2);
        if (largo < 2 || i + 2 + largo > b.size())
            return std::nullopt;
        const qsizetype datos = i + 4;
        if (marcador >= 0xc0 && marcador <= 0xcf && marcador != 0xc4 && marcador != 0xc8 && marcador != 0xcc) {
            // Sequential and progressive Huffman frames only, declared once.
            if ((marcador != 0xc0 && marcador != 0xc1 && marcador != 0xc2) || tamanio.isValid() || largo < 8)
                return std::nullopt;
            progresiva = marcador == 0xc2;
            tamanio = QSize(be16(b, datos + 3), be16(b, datos + 1));
            componentes = quint8(b[datos + 5]);
            if ((componentes != 1 && componentes != 3 && componentes != 4) || largo < 8 + 3 * componentes ||
                tamanio.isEmpty())
                return std::nullopt;
            int hMax = 1;
            int vMax = 1;
            for (int c = 0; c < componentes; ++c) {
                const quint8 muestreo = quint8(b[datos + 7 + 3 * c]);
                hMax = std::max(hMax, muestreo >> 4);
                vMax = std::max(vMax, muestreo & 0x0f);
            }
            // Blocks of 8x8 coefficients of two bytes, whole MCUs of each component.
            const qint64 mcuAncho = (tamanio.width() + 8 * hMax - 1) / (8 * hMax);
            const qint64 mcuAlto = (tamanio.height() + 8 * vMax - 1) / (8 * vMax);
            for (int c = 0; c < componentes; ++c) {
                const quint8 muestreo = quint8(b[datos + 7 + 3 * c]);
                coeficientes += mcuAncho * std::max(1, muestreo >> 4) * mcuAlto * std::max(1, muestreo & 0x0f) * 128;
            }
        } else if (marcador == 0xda) {
            if (!tamanio.isValid() || ++escaneos > kEscaneosMaximos)
                return std::nullopt;
            if (quint8(b[datos]) == componentes)
                escaneoCompleto = true;
            // The scan's data runs to the next marker that is neither a
            // stuffed byte nor a restart.
            qsizetype j = i + 2 + largo;
            while (j + 1 < b.size() &&
                   !(quint8(b[j]) == 0xff && quint8(b[j + 1]) != 0 && (quint8(b[j + 1]) < 0xd0 || quint8(b[j + 1]) > 0xd7)))
                ++j;
            // A scan cut short: libjpeg would paint the rest grey.
            if (j + 1 >= b.size())
                return std::nullopt;
            i = j;
            continue;
        }
        i += 2 + largo;
    }
    if (!tamanio.isValid() || escaneos == 0)
        return std::nullopt;
    Examen examen{tamanio, 0, true};
    if (progresiva || escaneos > 1 || !escaneoCompleto)
        examen.aparte = coeficientes;
    return examen;
}

std::optional<Examen> examinarPng(const QByteArray &b) {
    if (b.size() < 33 || b.mid(12, 4) != "IHDR")
        return std::nullopt;
    const QSize tamanio(int(std::min<quint32>(be32(b, 16), 1u << 30)), int(std::min<quint32>(be32(b, 20), 1u << 30)));
    const int profundidad = quint8(b[24]);
    const bool entrelazada = quint8(b[28]) != 0;
    // Qt scales an 8-bit picture while reading it; a 16-bit or interlaced
    // one is read whole and scaled after, 16-bit first at eight bytes a
    // pixel and then turned into the picture given.
    if (profundidad <= 8 && !entrelazada)
        return Examen{tamanio, 0, true};
    return Examen{tamanio, profundidad > 8 ? pixeles(tamanio) * 8 : 0, false};
}

// Qt paints a GIF's first frame onto a backing store the size of its screen
// (or of the frame, where it is larger) and hands a copy of it.
std::optional<Examen> examinarGif(const QByteArray &b) {
    if (b.size() < 13)
        return std::nullopt;
    QSize tamanio(le16(b, 6), le16(b, 8));
    qsizetype i = 13;
    if (quint8(b[10]) & 0x80)
        i += 3 * (2 << (quint8(b[10]) & 0x07));
    while (i < b.size()) {
        const quint8 bloque = quint8(b[i]);
        if (bloque == 0x21) { // an extension: its label, then sub-blocks up to an empty one
            i += 2;
            while (i < b.size() && b[i] != 0)
                i += 1 + quint8(b[i]);
            ++i;
        } else if (bloque == 0x2c && i + 9 < b.size()) {
            tamanio = tamanio.expandedTo(QSize(le16(b, i + 1) + le16(b, i + 5), le16(b, i + 3) + le16(b, i + 7)));
            break;
        } else {
            break;
        }
    }
    if (tamanio.isEmpty())
        return std::nullopt;
    return Examen{tamanio, entera(tamanio), false};
}

// A BMP is read whole and scaled after. Run-length pictures are refused:
// Qt leaves what their runs skip, or where they end early, as the heap
// had it; so is a picture whose file is shorter than its pixels.
std::optional<Examen> examinarBmp(const QByteArray &b) {
    if (b.size() < 26)
        return std::nullopt;
    const quint32 inicio = le32(b, 10);
    const quint32 cabecera = le32(b, 14);
    QSize tamanio;
    int bits = 0;
    quint32 compresion = 0;
    if (cabecera == 12) {
        tamanio = QSize(le16(b, 18), le16(b, 20));
        bits = le16(b, 24);
    } else if (cabecera >= 40 && b.size() >= 14 + 40) {
        const qint32 alto = qint32(le32(b, 22));
        tamanio = QSize(int(std::min<quint32>(le32(b, 18), 1u << 30)),
                        alto == std::numeric_limits<qint32>::min() ? 0 : std::abs(alto));
        bits = le16(b, 28);
        compresion = le32(b, 30);
    } else {
        return std::nullopt;
    }
    if (tamanio.isEmpty() || (compresion != 0 && compresion != 3) || bits < 1 || bits > 32)
        return std::nullopt;
    const qint64 fila = (qint64(tamanio.width()) * bits + 31) / 32 * 4;
    if (qint64(inicio) + fila * tamanio.height() > b.size())
        return std::nullopt;
    return Examen{tamanio, 0, false};
}

// An icon's or cursor's first entry is what Qt reads: a PNG decoded whole,
// or a BMP without its file header, then scaled to the box as a second copy.
std::optional<Examen> examinarIcono(const QByteArray &b) {
    if (b.size() < 22 || le16(b, 4) == 0)
        return std::nullopt;
    const quint32 largo = le32(b, 14);
    const quint32 inicio = le32(b, 18);
    if (inicio < 22 || qint64(inicio) + largo > b.size())
        return std::nullopt;
    const QByteArray contenido = b.mid(inicio, largo);
    QSize tamanio(quint8(b[6]) ? quint8(b[6]) : 256, quint8(b[7]) ? quint8(b[7]) : 256);
    qint64 aparte = 0;
    if (contenido.startsWith("\x89PNG\r\n\x1a\n")) {
        const auto png = examinarPng(contenido);
        if (!png)
            return std::nullopt;
        tamanio = tamanio.expandedTo(png->tamanio);
        aparte = png->escala ? 0 : png->aparte;
    } else {
        if (contenido.size() < 40 || le32(contenido, 0) < 40)
            return std::nullopt;
        const QSize dib(int(std::min<quint32>(le32(contenido, 4), 1u << 15)),
                        int(std::min<quint32>(le32(contenido, 8), 1u << 15) / 2));
        const int bits = le16(contenido, 14);
        if (dib.isEmpty() || bits < 1 || bits > 32 || le32(contenido, 16) != 0)
            return std::nullopt;
        const qint64 colores = bits <= 8 ? 4LL << bits : 0;
        const qint64 pixelesXor = (qint64(dib.width()) * bits + 31) / 32 * 4 * dib.height();
        const qint64 mascara = (qint64(dib.width()) + 31) / 32 * 4 * dib.height();
        if (le32(contenido, 0) + colores + pixelesXor + mascara > contenido.size())
            return std::nullopt;
        tamanio = tamanio.expandedTo(dib);
    }
    return Examen{tamanio, aparte + entera(tamanio), false};
}

// The picture's format by its first bytes, and what reading it costs; the
// reader must have taken it for the same format. Formats no rule here
// bounds are not read.
std::optional<Examen> examinar(const QByteArray &b, QImageReader &lector) {
    const QByteArray formato = lector.format();
    const auto es = [&formato](std::initializer_list<const char *> nombres) {
        return std::any_of(nombres.begin(), nombres.end(), [&formato](const char *n) { return formato == n; });
    };
    if (b.startsWith("\xff\xd8"))
        return es({"jpeg", "jpg"}) ? examinarJpeg(b) : std::nullopt;
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return es({"png"}) ? examinarPng(b) : std::nullopt;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return es({"gif"}) ? examinarGif(b) : std::nullopt;
    if (b.startsWith("BM"))
        return es({"bmp", "dib"}) ? examinarBmp(b) : std::nullopt;
    if (b.startsWith(QByteArray("\0\0\1\0", 4)) || b.startsWith(QByteArray("\0\0\2\0", 4)))
        return es({"ico", "cur"}) ? examinarIcono(b) : std::nullopt;
    // The text and netpbm formats are read whole and scaled after.
    if (es({"pbm", "pgm", "ppm", "xbm", "xpm"})) {
        const QSize tamanio = lector.size();
        if (!tamanio.isValid())
            return std::nullopt;
        return Examen{tamanio, 0, false};
    }
    return std::nullopt;
}

QImage decodificarAcotada(const QByteArray &bytes, QSize caja) {
    acotarDecodificadores();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader lector(&buffer);
    lector.setDecideFormatFromContent(true);
    const std::optional<Examen> examen = examinar(bytes, lector);
    if (!examen || examen->tamanio.isEmpty() || pixeles(examen->tamanio) > kPixelesMaximos)
        return {};
    caja = QSize(std::clamp(caja.width(), 1, kLadoMaximo), std::clamp(caja.height(), 1, kLadoMaximo));
    const QSize dado = examen->tamanio.width() > caja.width() || examen->tamanio.height() > caja.height()
                           ? examen->tamanio.scaled(caja, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                           : examen->tamanio;
    // A reader that scales while decoding holds at most twice the box's
    // sides (libjpeg halves in steps); one that does not gives the whole
    // picture, and its scaled copy comes beside it.
    const qint64 pico = examen->aparte + entera(dado) +
                        (examen->escala ? entera(dado * 2) : (dado != examen->tamanio ? entera(examen->tamanio) : 0));
    if (pico > kBytesDecodificacion)
        return {};
    if (dado != examen->tamanio)
        lector.setScaledSize(dado);
    QImage imagen = lector.read();
    // A picture larger than its headers told is not copied again to fit.
    if (imagen.width() > caja.width() || imagen.height() > caja.height())
        return {};
    return imagen;
}

} // namespace

QImage decodificar(const QByteArray &bytes, int lado) {
    return decodificar(bytes, QSize(lado, lado));
}

QImage decodificar(const QByteArray &bytes, QSize caja) {
    if (bytes.isEmpty() || bytes.size() > kBytesMaximos)
        return {};
    return decodificarAcotada(bytes, caja);
}

QImage leer(QIODevice &dispositivo, QSize caja) {
    const QByteArray bytes = dispositivo.readAll();
    if (bytes.isEmpty())
        return {};
    return decodificarAcotada(bytes, caja);
}

} // namespace imagen_segura
