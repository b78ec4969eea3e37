#include "core/imagen_segura.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace imagen_segura {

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
    QImageReader lector(&dispositivo);
    lector.setDecideFormatFromContent(true);
    const QSize declarado = lector.size();
    if (!declarado.isValid() || declarado.isEmpty() ||
        qint64(declarado.width()) * qint64(declarado.height()) > kPixelesMaximos)
        return {};
    caja = QSize(std::clamp(caja.width(), 1, kLadoMaximo), std::clamp(caja.height(), 1, kLadoMaximo));
    if (declarado.width() > caja.width() || declarado.height() > caja.height())
        lector.setScaledSize(declarado.scaled(caja, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return lector.read();
}

} // namespace imagen_segura
