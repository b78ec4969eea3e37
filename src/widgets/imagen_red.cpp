#include "widgets/imagen_red.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int limiteEsperaMs = 20000;

QCache<QString, QImage> &cache() {
    // Cost in KiB; about 64 MiB of decoded pictures.
    static QCache<QString, QImage> imagenes(64 * 1024);
    return imagenes;
}

} // namespace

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
    if (esquema != QLatin1String("http") && esquema != QLatin1String("https") && esquema != QLatin1String("file")) {
        cambiarEstado(Estado::Fallida);
        update();
        return;
    }
    QNetworkRequest peticion(url);
    peticion.setTransferTimeout(limiteEsperaMs);
    peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    _respuesta = red()->get(peticion);
    QNetworkReply *respuesta = _respuesta;
    connect(respuesta, &QNetworkReply::finished, this, [this, respuesta] { alTerminar(respuesta); });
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
    QImage imagen;
    if (respuesta->error() == QNetworkReply::NoError && httpBien)
        imagen = QImage::fromData(respuesta->readAll());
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
