/*
 * Serves map tiles from memory, from the disk cache or from the network, and shares one request
 * among all the views that want the same tile. A request goes from pedir to alTerminar, then to a
 * decoding thread, and comes back through alDecodificar, which stores the picture and announces
 * it. The table of tiles on their way is the shared state: each late step looks its tile up there
 * and stops if the entry is gone. Failures are remembered with their time, so that they are not
 * retried at once.
 */
#include "services/mapa/fuente_tiles.h"

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/archivo_privado.h"
#include "core/imagen_segura.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace {

// A number of tiles, since each is inserted with the cache's default cost of 1.
constexpr int kTilesEnMemoria = 384;
constexpr qint64 kCacheDisco = 64LL * 1024 * 1024;
constexpr qint64 kEsperaTrasFallo = 30'000; // ms
constexpr int kLimiteTile = 15'000;         // ms
// A tile is drawn 256 points wide, twice that on a dense screen: one sent
// larger is scaled down, so the tiles kept in memory stay a few hundred KiB each.
constexpr int kLadoTile = 512;

} // namespace

FuenteTiles::FuenteTiles(const QString &plantilla, const QString &carpetaCache, QObject *parent)
    : QObject(parent), _plantilla(plantilla), _red(new QNetworkAccessManager(this)), _memoria(kTilesEnMemoria) {
    _reloj.start();
    if (!carpetaCache.isEmpty()) {
        auto *cache = new QNetworkDiskCache(_red);
        // A private folder keeps every file of the cache from other users.
        QDir().mkpath(carpetaCache);
        archivo_privado::restringirCarpeta(carpetaCache);
        cache->setCacheDirectory(carpetaCache);
        cache->setMaximumCacheSize(kCacheDisco);
        _red->setCache(cache);
    }
}

FuenteTiles::~FuenteTiles() {
    for (auto &pedido : _enCurso) {
        if (pedido.respuesta)
            pedido.respuesta->abort();
    }
}

FuenteTiles &FuenteTiles::predeterminada() {
    // The application owns the source. The guarded pointer becomes null when the application
    // destroys it, so a later call builds a new one instead of returning a dangling reference.
    static QPointer<FuenteTiles> fuente;
    if (!fuente) {
        const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        fuente = new FuenteTiles(AppConfig::plantillaTiles(),
                                 carpeta.isEmpty() ? QString() : carpeta + QStringLiteral("/tiles"),
                                 QCoreApplication::instance());
    }
    return *fuente;
}

QImage FuenteTiles::enMemoria(const mapa::Tile &tile) const {
    // The cache keeps ownership and may evict the tile at any later insertion, so a QImage sharing
    // its pixels is handed out instead of the pointer. The lookup also marks the tile as recently
    // used.
    const QImage *imagen = _memoria.object(mapa::claveTile(tile));
    return imagen ? *imagen : QImage();
}

void FuenteTiles::pedir(const mapa::Tile &tile) {
    const QString clave = mapa::claveTile(tile);
    // No signal follows in this case, so a caller has to look in enMemoria itself.
    if (_memoria.contains(clave))
        return;
    if (auto existente = _enCurso.find(clave); existente != _enCurso.end()) {
        ++existente->interesados;
        return;
    }
    // A tile that failed when the clock read 100000 is refused at 120000, because 20000 is under
    // the 30000 wait, and is requested again from 130000 on.
    if (const auto fallo = _fallidos.constFind(clave);
        fallo != _fallidos.constEnd() && _reloj.elapsed() - *fallo < kEsperaTrasFallo)
        return;
    const QUrl url = mapa::urlTile(_plantilla, tile);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    QNetworkRequest peticion(url);
    peticion.setHeader(QNetworkRequest::UserAgentHeader, AppConfig::mapsUserAgent());
    // A tile on disk is used even when it has expired, which spares the tile server. The redirect
    // policy below refuses to go from HTTPS down to HTTP.
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    peticion.setTransferTimeout(kLimiteTile);
    QNetworkReply *respuesta = _red->get(peticion);
    _enCurso.insert(clave, {respuesta, 1});
    connect(respuesta, &QNetworkReply::finished, this, [this, respuesta, tile] { alTerminar(respuesta, tile); });
    // Cut off as soon as the reply says, or shows, that it is too large.
    connect(respuesta, &QNetworkReply::downloadProgress, respuesta, [respuesta](qint64 recibidos, qint64 total) {
        // The total is -1 while the size is unknown, and then only the received bytes can trigger
        // the cut.
        if (recibidos > imagen_segura::kBytesMaximos || total > imagen_segura::kBytesMaximos)
            respuesta->abort();
    });
}

void FuenteTiles::cancelar(const mapa::Tile &tile) {
    const auto pedido = _enCurso.find(mapa::claveTile(tile));
    // Each call takes back one earlier pedir. The request goes on while another view still counts.
    if (pedido == _enCurso.end() || --pedido->interesados > 0)
        return;
    QPointer<QNetworkReply> respuesta = pedido->respuesta;
    // The entry is removed before the abort, because abort emits finished at once and so runs
    // alTerminar. Finding no entry there, it returns without recording a failure for a tile that
    // was merely unwanted.
    _enCurso.erase(pedido);
    if (respuesta) {
        respuesta->abort();
        respuesta->deleteLater();
    }
}

void FuenteTiles::fallido(const mapa::Tile &tile) {
    _fallidos.insert(mapa::claveTile(tile), _reloj.elapsed());
    Q_EMIT tileFallido(tile);
}

void FuenteTiles::alTerminar(QNetworkReply *respuesta, const mapa::Tile &tile) {
    respuesta->deleteLater();
    const QString clave = mapa::claveTile(tile);
    const auto pedido = _enCurso.find(clave);
    // A cancelled tile has left the table already.
    if (pedido == _enCurso.end() || pedido->respuesta != respuesta)
        return;
    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (respuesta->error() == QNetworkReply::NoError && estado == 200)
        bytes = respuesta->read(imagen_segura::kBytesMaximos + 1);
    if (bytes.isEmpty() || bytes.size() > imagen_segura::kBytesMaximos) {
        _enCurso.erase(pedido);
        fallido(tile);
        return;
    }
    // Decoded on the pictures' lane, within the bounds of every picture
    // from outside; the tile stays on its way meanwhile, so it is not asked
    // again, and a view that cancels it drops it.
    pedido->respuesta = nullptr;
    pedido->decodificando = true;
    QPointer<FuenteTiles> fuente(this);
    // The result is posted to the application object so that the source's pointer is checked and
    // used on the main thread, not on the decoding one, where the source could vanish between the
    // check and the call.
    QObject *aplicacion = QCoreApplication::instance();
    aparte::carrilImagenes().start([bytes = std::move(bytes), fuente, aplicacion, tile] {
        QImage imagen = imagen_segura::decodificar(bytes, kLadoTile);
        QMetaObject::invokeMethod(
            aplicacion,
            [fuente, tile, imagen = std::move(imagen)]() mutable {
                if (fuente)
                    fuente->alDecodificar(tile, std::move(imagen));
            },
            Qt::QueuedConnection);
    });
}

void FuenteTiles::alDecodificar(const mapa::Tile &tile, QImage imagen) {
    const QString clave = mapa::claveTile(tile);
    const auto pedido = _enCurso.find(clave);
    // An entry that is not decoding belongs to a new request made after a cancellation, so this
    // older picture is dropped and the entry left alone.
    if (pedido == _enCurso.end() || !pedido->decodificando)
        return;
    _enCurso.erase(pedido);
    if (imagen.isNull()) {
        fallido(tile);
        return;
    }
    _fallidos.remove(clave);
    // The cache takes ownership of the picture. It is stored before the signal, so a slot can
    // fetch it at once with enMemoria.
    _memoria.insert(clave, new QImage(std::move(imagen)));
    Q_EMIT tileListo(tile);
}
