#include "widgets/imagen_red.h"

#include "core/fuente_foto.h"
#include "core/imagen_segura.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int limiteEsperaMs = 20000;

QCache<QString, QImage> &cache() {
    // Cost in KiB; about 64 MiB of decoded pictures.
    static QCache<QString, QImage> imagenes(64 * 1024);
    return imagenes;
}

std::atomic<QThread *> &hiloDeLaUltima() {
    static std::atomic<QThread *> hilo{nullptr};
    return hilo;
}

} // namespace

QThread *ImagenRed::_hiloDeLaUltimaDecodificacion() {
    return hiloDeLaUltima().load();
}

ImagenRed::ImagenRed(QWidget *parent) : QWidget(parent) {}

ImagenRed::~ImagenRed() {
    cancelar();
}

QNetworkAccessManager *ImagenRed::red() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

void ImagenRed::vaciarCache() {
    cache().clear();
}

void ImagenRed::cancelar() {
    ++_pedido;
    if (_respuesta) {
        QNetworkReply *respuesta = _respuesta;
        _respuesta = nullptr;
        respuesta->disconnect(this);
        respuesta->abort();
        respuesta->deleteLater();
    }
}

void ImagenRed::setUrl(const QUrl &url) {
    if (url == _url && _estado != Estado::Vacia)
        return;
    cancelar();
    _url = url;
    _imagen = QImage();
    if (!url.isValid() || url.isEmpty()) {
        cambiarEstado(Estado::Fallida);
        update();
        return;
    }
    if (const QImage *guardada = cache().object(url.toString())) {
        _imagen = *guardada;
        cambiarEstado(Estado::Lista);
        update();
        return;
    }
    const QString esquema = url.scheme().toLower();
    const bool local = esquema == QLatin1String("file") && url.host().isEmpty();
    // Only the program's server is asked for a picture: an address in the
    // server's data must not make this PC fetch from anywhere else.
    if (!local && !fuente_foto::esDelServidor(url)) {
        cambiarEstado(Estado::Fallida);
        update();
        return;
    }
    QNetworkRequest peticion(url);
    peticion.setTransferTimeout(limiteEsperaMs);
    peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    _respuesta = red()->get(peticion);
    QNetworkReply *respuesta = _respuesta;
    connect(respuesta, &QNetworkReply::finished, this, [this, respuesta] { alTerminar(respuesta); });
    // Cut off as soon as the reply says, or shows, that it is too large.
    connect(respuesta, &QNetworkReply::downloadProgress, this, [respuesta](qint64 recibidos, qint64 total) {
        if (recibidos > imagen_segura::kBytesMaximos || total > imagen_segura::kBytesMaximos)
            respuesta->abort();
    });
    cambiarEstado(Estado::Cargando);
    update();
}

void ImagenRed::alTerminar(QNetworkReply *respuesta) {
    respuesta->deleteLater();
    if (respuesta != _respuesta)
        return;
    _respuesta = nullptr;
    const QVariant codigo = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool httpBien = !codigo.isValid() || (codigo.toInt() >= 200 && codigo.toInt() < 300);
    QByteArray bytes;
    if (respuesta->error() == QNetworkReply::NoError && httpBien)
        bytes = respuesta->read(imagen_segura::kBytesMaximos + 1);
    if (bytes.isEmpty() || bytes.size() > imagen_segura::kBytesMaximos) {
        cambiarEstado(Estado::Fallida);
        update();
        return;
    }
    // Decoded on the thread pool; only the latest load of this widget lands.
    const quint64 pedido = _pedido;
    const int lado = ladoMostrado();
    const QPointer<ImagenRed> yo(this);
    QObject *aplicacion = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([bytes = std::move(bytes), lado, pedido, yo, aplicacion] {
        hiloDeLaUltima().store(QThread::currentThread());
        const QImage imagen = imagen_segura::decodificar(bytes, lado);
        QMetaObject::invokeMethod(
            aplicacion,
            [yo, pedido, imagen] {
                if (yo)
                    yo->alDecodificar(pedido, imagen);
            },
            Qt::QueuedConnection);
    });
}

void ImagenRed::alDecodificar(quint64 pedido, const QImage &imagen) {
    if (pedido != _pedido)
        return;
    if (imagen.isNull()) {
        cambiarEstado(Estado::Fallida);
    } else {
        _imagen = imagen;
        const auto costo = static_cast<qsizetype>(std::max<qint64>(1, imagen.sizeInBytes() / 1024));
        cache().insert(_url.toString(), new QImage(imagen), costo);
        cambiarEstado(Estado::Lista);
    }
    update();
}

int ImagenRed::ladoMostrado() const {
    // Covering a frame may need the picture's shorter side to fill the
    // longer one; twice the frame is room enough for either fit.
    const int lado = std::max(width(), height());
    const double escala = devicePixelRatioF();
    const int pedido = lado > 16 ? static_cast<int>(std::ceil(lado * escala * 2)) : imagen_segura::kLadoMaximo;
    return std::clamp(pedido, 256, imagen_segura::kLadoMaximo);
}

void ImagenRed::cambiarEstado(Estado estado) {
    if (estado == _estado)
        return;
    _estado = estado;
    Q_EMIT estadoCambiado(estado);
}

void ImagenRed::setAjuste(Ajuste ajuste) {
    _ajuste = ajuste;
    update();
}

void ImagenRed::setRadio(int radio) {
    _radio = radio;
    update();
}

void ImagenRed::setCircular(bool circular) {
    _circular = circular;
    update();
}

void ImagenRed::paintEvent(QPaintEvent *) {
    if (_imagen.isNull())
        return;
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (_circular || _radio > 0) {
        QPainterPath recorte;
        if (_circular)
            recorte.addEllipse(area);
        else
            recorte.addRoundedRect(area, _radio, _radio);
        pintor.setClipPath(recorte);
    }
    const QSizeF tamano =
        QSizeF(_imagen.size())
            .scaled(area.size(), _ajuste == Ajuste::Cubrir ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF destino(area.center().x() - tamano.width() / 2, area.center().y() - tamano.height() / 2,
                         tamano.width(), tamano.height());
    pintor.drawImage(destino, _imagen);
}
