#pragma once

// Where the map views get their raster tiles: an address template fetched
// over plain HTTP(S) with the program's user agent and nothing else (no
// token, none of the server's headers), kept on disk by Qt's network cache
// and the last few hundred in memory. A tile is decoded like every picture
// from outside (imagen_segura), on the pictures' lane. Several views may share one source:
// a tile's request is dropped only once no view wants it any more.

#include "core/mercator.h"

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class FuenteTiles final : public QObject {
    Q_OBJECT
public:
    // `carpetaCache` empty: no disk cache.
    FuenteTiles(const QString &plantilla, const QString &carpetaCache, QObject *parent = nullptr);
    ~FuenteTiles() override;

    // The program's: AppConfig::plantillaTiles(), cached in the user's cache folder.
    static FuenteTiles &predeterminada();

    QString plantilla() const { return _plantilla; }
    QNetworkAccessManager *red() const { return _red; }

    // One more view wants the tile; tileListo follows unless every view
    // cancels first. A tile already in memory is not asked again.
    void pedir(const mapa::Tile &tile);
    // One view less wants it; with none left its request is aborted.
    void cancelar(const mapa::Tile &tile);
    QImage enMemoria(const mapa::Tile &tile) const;
    // Tiles whose request is on the way.
    int enCurso() const { return static_cast<int>(_enCurso.size()); }
    bool pedido(const mapa::Tile &tile) const { return _enCurso.contains(mapa::claveTile(tile)); }

Q_SIGNALS:
    void tileListo(const mapa::Tile &tile);
    void tileFallido(const mapa::Tile &tile);

private:
    struct EnCurso {
        QPointer<QNetworkReply> respuesta;
        int interesados = 0;
        bool decodificando = false; // its reply is in, its picture on the pictures' lane
    };
    void alTerminar(QNetworkReply *respuesta, const mapa::Tile &tile);
    void alDecodificar(const mapa::Tile &tile, QImage imagen);
    void fallido(const mapa::Tile &tile);

    QString _plantilla;
    QNetworkAccessManager *_red;
    QHash<QString, EnCurso> _enCurso;
    QCache<QString, QImage> _memoria;
    // A tile that failed is not asked again for a while (every repaint would).
    QHash<QString, qint64> _fallidos;
    QElapsedTimer _reloj;
};
