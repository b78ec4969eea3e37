#include "widgets/imagen_red.h"

#include "core/aparte.h"
#include "core/fuente_foto.h"
#include "core/imagen_segura.h"

#include <QCache>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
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
#include <utility>

// One address on its way: its reply, then its decoding, and the pictures
// waiting for it.
struct ImagenRed::Carga {
    QString clave;
    int lado = 0;
    QList<QPointer<ImagenRed>> esperan;
};

namespace {

constexpr int limiteEsperaMs = 20000;
// A picture the server does not have now is not asked for at every card
// that shows it again; one uploaded meanwhile shows within this time.
constexpr int recuerdoFallaMs = 60000;

QCache<QString, QImage> &cache() {
    // Cost in KiB; about 64 MiB of decoded pictures.
    static QCache<QString, QImage> imagenes(64 * 1024);
    return imagenes;
}

QHash<QString, std::shared_ptr<ImagenRed::Carga>> &cargas() {
    static QHash<QString, std::shared_ptr<ImagenRed::Carga>> enCurso;
    return enCurso;
}

// When each address that gave no picture may be asked again.
QHash<QString, QDeadlineTimer> &fallidas() {
    static QHash<QString, QDeadlineTimer> direcciones;
    return direcciones;
}

bool fallidaHacePoco(const QString &clave) {
    const auto it = fallidas().constFind(clave);
    if (it == fallidas().constEnd())
        return false;
    if (!it->hasExpired())
        return true;
    fallidas().erase(it);
    return false;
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
    fallidas().clear();
    // What is on its way still lands for those waiting, but starts anew for others.
    cargas().clear();
}

void ImagenRed::cancelar() {
    if (!_carga)
        return;
    _carga->esperan.removeIf([this](const QPointer<ImagenRed> &p) { return p.isNull() || p == this; });
    _carga.reset();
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
    const QString clave = url.toString();
    if (const QImage *guardada = cache().object(clave)) {
        _imagen = *guardada;
        cambiarEstado(Estado::Lista);
        update();
        return;
    }
    const QString esquema = url.scheme().toLower();
    const bool local = esquema == QLatin1String("file") && url.host().isEmpty();
    // Only the program's server is asked for a picture: an address in the
    // server's data must not make this PC fetch from anywhere else.
    if ((!local && !fuente_foto::esDelServidor(url)) || fallidaHacePoco(clave)) {
        cambiarEstado(Estado::Fallida);
        update();
        return;
    }
    cargar();
    cambiarEstado(Estado::Cargando);
    update();
}

void ImagenRed::cargar() {
    const QString clave = _url.toString();
    std::shared_ptr<Carga> &carga = cargas()[clave];
    if (carga) {
        carga->esperan.append(this);
        _carga = carga;
        return;
    }
    carga = std::make_shared<Carga>();
    carga->clave = clave;
    carga->lado = ladoMostrado();
    carga->esperan.append(this);
    _carga = carga;
    QNetworkRequest peticion(_url);
    peticion.setTransferTimeout(limiteEsperaMs);
    peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *respuesta = red()->get(peticion);
    connect(respuesta, &QNetworkReply::finished, respuesta,
            [carga = std::shared_ptr<Carga>(carga), respuesta] { alTerminar(carga, respuesta); });
    // Cut off as soon as the reply says, or shows, that it is too large.
    connect(respuesta, &QNetworkReply::downloadProgress, respuesta, [respuesta](qint64 recibidos, qint64 total) {
        if (recibidos > imagen_segura::kBytesMaximos || total > imagen_segura::kBytesMaximos)
            respuesta->abort();
    });
}

void ImagenRed::alTerminar(const std::shared_ptr<Carga> &carga, QNetworkReply *respuesta) {
    respuesta->deleteLater();
    const QVariant codigo = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool httpBien = !codigo.isValid() || (codigo.toInt() >= 200 && codigo.toInt() < 300);
    QByteArray bytes;
    if (respuesta->error() == QNetworkReply::NoError && httpBien)
        bytes = respuesta->read(imagen_segura::kBytesMaximos + 1);
    if (bytes.isEmpty() || bytes.size() > imagen_segura::kBytesMaximos) {
        alDecodificar(carga, QImage());
        return;
    }
    // Decoded on the pictures' lane.
    const int lado = carga->lado;
    QObject *aplicacion = QCoreApplication::instance();
    aparte::carrilImagenes().start([bytes = std::move(bytes), lado, carga, aplicacion] {
        hiloDeLaUltima().store(QThread::currentThread());
        const QImage imagen = imagen_segura::decodificar(bytes, lado);
        QMetaObject::invokeMethod(
            aplicacion, [carga, imagen] { alDecodificar(carga, imagen); }, Qt::QueuedConnection);
    });
}

void ImagenRed::alDecodificar(const std::shared_ptr<Carga> &carga, const QImage &imagen) {
    // A load the cache was emptied under lands for those waiting, and is not kept.
    const auto it = cargas().constFind(carga->clave);
    const bool vigente = it != cargas().constEnd() && *it == carga;
    if (vigente) {
        cargas().erase(it);
        if (imagen.isNull()) {
            // The addresses whose time is up go once there are many.
            if (fallidas().size() >= 1024)
                fallidas().removeIf([](const auto &f) { return f.value().hasExpired(); });
            fallidas().insert(carga->clave, QDeadlineTimer(recuerdoFallaMs));
        } else {
            const auto costo = static_cast<qsizetype>(std::max<qint64>(1, imagen.sizeInBytes() / 1024));
            cache().insert(carga->clave, new QImage(imagen), costo);
        }
    }
    // Only the pictures still waiting for this load take what it brought.
    for (const QPointer<ImagenRed> &imagenRed : std::exchange(carga->esperan, {})) {
        if (!imagenRed || imagenRed->_carga != carga)
            continue;
        imagenRed->_carga.reset();
        imagenRed->_imagen = imagen;
        imagenRed->cambiarEstado(imagen.isNull() ? Estado::Fallida : Estado::Lista);
        imagenRed->update();
    }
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
