#include "core/imagen_segura.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace imagen_segura {

QImage decodificar(const QByteArray &bytes, int lado) {
    if (bytes.isEmpty() || bytes.size() > kBytesMaximos)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader lector(&buffer);
    lector.setDecideFormatFromContent(true);
    const QSize declarado = lector.size();
    if (!declarado.isValid() || declarado.isEmpty() ||
        qint64(declarado.width()) * qint64(declarado.height()) > kPixelesMaximos)
        return {};
    lado = std::clamp(lado, 1, kLadoMaximo);
    if (std::max(declarado.width(), declarado.height()) > lado)
        lector.setScaledSize(declarado.scaled(lado, lado, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return lector.read();
}

} // namespace imagen_segura
