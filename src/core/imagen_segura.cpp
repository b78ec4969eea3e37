#include "core/imagen_segura.h"

#include <QBuffer>
#include <QImageReader>

#include <QtEndian>

#include <algorithm>

namespace imagen_segura {

namespace {

// Qt's bound for every image reader of the process (its default is twice
// this). Set before the first picture from outside is read.
void acotarDecodificadores() {
    static const bool fijado = [] {
        QImageReader::setAllocationLimit(kMegasDecodificacion);
        return true;
    }();
    Q_UNUSED(fijado);
}

// A GIF's logical screen, which Qt's reader decodes the first frame onto
// though it reports the frame's own size; invalid for any other picture.
QSize pantallaGif(QIODevice &dispositivo) {
    const QByteArray cabeza = dispositivo.peek(10);
    if (cabeza.size() < 10 || !(cabeza.startsWith("GIF87a") || cabeza.startsWith("GIF89a")))
        return {};
    return QSize(qFromLittleEndian<quint16>(cabeza.constData() + 6), qFromLittleEndian<quint16>(cabeza.constData() + 8));
}

} // namespace

QImage decodificar(const QByteArray &bytes, int lado) {
    return decodificar(bytes, QSize(lado, lado));
}

QImage decodificar(const QByteArray &bytes, QSize caja) {
    if (bytes.isEmpty() || bytes.size() > kBytesMaximos)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return leer(buffer, caja);
}

QImage leer(QIODevice &dispositivo, QSize caja) {
    acotarDecodificadores();
    const QSize pantalla = pantallaGif(dispositivo);
    QImageReader lector(&dispositivo);
    lector.setDecideFormatFromContent(true);
    QSize declarado = lector.size();
    if (declarado.isValid() && pantalla.isValid())
        declarado = declarado.expandedTo(pantalla);
    if (!declarado.isValid() || declarado.isEmpty() ||
        qint64(declarado.width()) * qint64(declarado.height()) > kPixelesMaximos)
        return {};
    caja = QSize(std::clamp(caja.width(), 1, kLadoMaximo), std::clamp(caja.height(), 1, kLadoMaximo));
    if (declarado.width() > caja.width() || declarado.height() > caja.height())
        lector.setScaledSize(declarado.scaled(caja, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage imagen = lector.read();
    // A header that told less than its picture holds (an icon's entry
    // naming a small picture) still gives one that fits the box.
    if (imagen.width() > caja.width() || imagen.height() > caja.height())
        imagen = imagen.scaled(caja, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return imagen;
}

} // namespace imagen_segura
