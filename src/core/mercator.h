#pragma once

// Web Mercator as the raster tile services draw it: 256-pixel tiles named by
// zoom, column and row, the world at zoom z being 256 * 2^z pixels wide.
// The map widget does all its arithmetic here, so it is tested without a
// window.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

namespace mapa {

inline constexpr int kTamanoTile = 256;
// The latitude where the projection's square world ends.
inline constexpr double kLatitudMaxima = 85.0511;
inline constexpr int kZoomMinimo = 0;
inline constexpr int kZoomMaximo = 19;

struct Coordenada {
    double latitud = 0.0;
    double longitud = 0.0;
};

// A real latitude and longitude: finite, at most 90 and 180 away from 0.
bool coordenadaEnRango(double latitud, double longitud);

// Into -180 (included) to 180 (excluded).
double envolverLongitud(double longitud);
// Into -kLatitudMaxima to kLatitudMaxima.
double limitarLatitud(double latitud);

double anchoMundo(int zoom); // pixels

// The point's place in the world's pixels at `zoom` (latitude clamped,
// longitude wrapped first). (0, 0) at zoom 0 is (128, 128).
QPointF aPixelMundo(Coordenada punto, int zoom);
// The inverse; x outside the world wraps, y outside it clamps.
Coordenada desdePixelMundo(QPointF pixel, int zoom);

struct Tile {
    int zoom = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const Tile &, const Tile &) = default;
};
QString claveTile(const Tile &tile); // "z/x/y"

// The tile that holds the point.
Tile tileDe(Coordenada punto, int zoom);

// The address of a tile from a template holding "{z}", "{x}" and "{y}".
QUrl urlTile(const QString &plantilla, const Tile &tile);

// What a view shows: its centre and whole zoom.
class Camara {
public:
    Camara() = default;
    Camara(Coordenada centro, int zoom);

    Coordenada centro() const { return _centro; }
    int zoom() const { return _zoom; }

    // The point under `posicion` (pixels from the view's top-left corner).
    Coordenada puntoEn(QPointF posicion, QSizeF vista) const;
    // Where the point stands in the view; of the world's copies side by side,
    // the one nearest the centre.
    QPointF posicionDe(Coordenada punto, QSizeF vista) const;

    // Moves the world by `delta` pixels under a still view (a drag).
    void desplazar(QPointF delta);
    // Changes the zoom by `pasos` while the point under `posicion` stays put.
    // False when the zoom was already at its bound.
    bool zoomAlrededor(int pasos, QPointF posicion, QSizeF vista);

    struct TileVisible {
        Tile tile;   // column wrapped into the world
        QRectF rect; // where it is drawn in the view
    };
    // The tiles that cover the view, the centre's row first.
    QList<TileVisible> tilesVisibles(QSizeF vista) const;

private:
    QPointF centroPixel() const;
    void fijarCentroPixel(QPointF pixel);

    Coordenada _centro;
    int _zoom = 0;
};

} // namespace mapa
