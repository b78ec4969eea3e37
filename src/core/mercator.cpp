/*
 * Converts between coordinates, world pixels and tiles, and moves a camera over them. Everything
 * passes through world pixels: `aPixelMundo` and `desdePixelMundo` are inverses at a given zoom,
 * and the camera works by shifting its centre in that space and converting back. Longitude wraps
 * around while latitude stops at the projection's edge, and this difference shapes the tile and
 * drag arithmetic. The camera's only state is a centre and a zoom, both kept within their bounds
 * by each method that changes them.
 */
#include "core/mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapa {

bool coordenadaEnRango(double latitud, double longitud) {
    return std::isfinite(latitud) && std::isfinite(longitud) && std::abs(latitud) <= 90.0 &&
           std::abs(longitud) <= 180.0;
}

double envolverLongitud(double longitud) {
    if (!std::isfinite(longitud))
        return 0.0;
    // `fmod` keeps the sign of its first operand, hence the correction below: -190 gives -10, then
    // 350, and returns 170. Exactly 180 gives 0 and returns -180.
    double l = std::fmod(longitud + 180.0, 360.0);
    if (l < 0)
        l += 360.0;
    return l - 180.0;
}

double limitarLatitud(double latitud) {
    // `std::clamp` would let a NaN through unchanged, and it would spread to the pixels.
    if (!std::isfinite(latitud))
        return 0.0;
    return std::clamp(latitud, -kLatitudMaxima, kLatitudMaxima);
}

double anchoMundo(int zoom) {
    // `ldexp(1.0, z)` is 2 to the power z, so zoom 2 gives 256 * 4 = 1024 pixels.
    return kTamanoTile * std::ldexp(1.0, std::clamp(zoom, kZoomMinimo, kZoomMaximo));
}

QPointF aPixelMundo(Coordenada punto, int zoom) {
    const double ancho = anchoMundo(zoom);
    const double lng = envolverLongitud(punto.longitud);
    // Limited before the projection because at 90 degrees the cosine nears 0 and the logarithm
    // below grows without a useful bound.
    const double lat = limitarLatitud(punto.latitud) * std::numbers::pi / 180.0;
    const double x = (lng + 180.0) / 360.0 * ancho;
    // The logarithm runs from about pi in the north to -pi in the south, so y grows downward from
    // 0 to `ancho`; at the equator it is 0 and y is half the width.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * ancho;
    return {x, y};
}

Coordenada desdePixelMundo(QPointF pixel, int zoom) {
    const double ancho = anchoMundo(zoom);
    const double lng = envolverLongitud(pixel.x() / ancho * 360.0 - 180.0);
    // Undoes the scaling of y: the top edge gives pi, the middle 0 and the bottom -pi, which
    // `atan(sinh(n))` turns back into a latitude.
    const double n = std::numbers::pi * (1.0 - 2.0 * std::clamp(pixel.y(), 0.0, ancho) / ancho);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {limitarLatitud(lat), lng};
}

QString claveTile(const Tile &tile) {
    return QStringLiteral("%1/%2/%3").arg(tile.zoom).arg(tile.x).arg(tile.y);
}

Tile tileDe(Coordenada punto, int zoom) {
    const QPointF p = aPixelMundo(punto, zoom);
    const int lado = 1 << std::clamp(zoom, kZoomMinimo, kZoomMaximo);
    // The clamps keep column and row inside the grid, 0 to 3 at zoom 2. The point (0, 0) at zoom 1
    // falls on pixel (256, 256) and so on column 1, row 1.
    return {zoom, std::clamp(static_cast<int>(std::floor(p.x() / kTamanoTile)), 0, lado - 1),
            std::clamp(static_cast<int>(std::floor(p.y() / kTamanoTile)), 0, lado - 1)};
}

QUrl urlTile(const QString &plantilla, const Tile &tile) {
    QString texto = plantilla;
    texto.replace(QLatin1String("{z}"), QString::number(tile.zoom));
    texto.replace(QLatin1String("{x}"), QString::number(tile.x));
    texto.replace(QLatin1String("{y}"), QString::number(tile.y));
    return QUrl(texto);
}

// Sets the invariant the other methods lean on: a centre inside the projection and a zoom that can
// be used directly as a shift count.
Camara::Camara(Coordenada centro, int zoom)
    : _centro{limitarLatitud(centro.latitud), envolverLongitud(centro.longitud)},
      _zoom(std::clamp(zoom, kZoomMinimo, kZoomMaximo)) {}

QPointF Camara::centroPixel() const {
    return aPixelMundo(_centro, _zoom);
}

void Camara::fijarCentroPixel(QPointF pixel) {
    // Converting back also restores the invariant: a centre pushed past the side edge wraps, one
    // pushed past the top or bottom stops there.
    _centro = desdePixelMundo(pixel, _zoom);
}

Coordenada Camara::puntoEn(QPointF posicion, QSizeF vista) const {
    const QPointF mitad(vista.width() / 2.0, vista.height() / 2.0);
    return desdePixelMundo(centroPixel() + (posicion - mitad), _zoom);
}

QPointF Camara::posicionDe(Coordenada punto, QSizeF vista) const {
    const double ancho = anchoMundo(_zoom);
    QPointF delta = aPixelMundo(punto, _zoom) - centroPixel();
    // Removes whole worlds so the offset is at most half a world either way: with a width of 256,
    // an offset of 200 becomes -56.
    delta.setX(delta.x() - ancho * std::round(delta.x() / ancho));
    return QPointF(vista.width() / 2.0, vista.height() / 2.0) + delta;
}

void Camara::desplazar(QPointF delta) {
    // Subtracted because dragging the world to the right brings what lies to the left into the
    // centre.
    fijarCentroPixel(centroPixel() - delta);
}

bool Camara::zoomAlrededor(int pasos, QPointF posicion, QSizeF vista) {
    const int nuevo = std::clamp(_zoom + pasos, kZoomMinimo, kZoomMaximo);
    if (nuevo == _zoom)
        return false;
    // Must be read while `_zoom` still holds the old value, since the position is converted at the
    // current zoom.
    const Coordenada fijo = puntoEn(posicion, vista);
    const QPointF mitad(vista.width() / 2.0, vista.height() / 2.0);
    _zoom = nuevo;
    // The point under the cursor goes back under it at the new zoom.
    fijarCentroPixel(aPixelMundo(fijo, _zoom) - (posicion - mitad));
    return true;
}

QList<Camara::TileVisible> Camara::tilesVisibles(QSizeF vista) const {
    QList<TileVisible> tiles;
    if (vista.isEmpty())
        return tiles;
    const QPointF centro = centroPixel();
    const QPointF origen = centro - QPointF(vista.width() / 2.0, vista.height() / 2.0);
    const int lado = 1 << _zoom;
    // Columns are not limited to the world. At zoom 0, centred on (0, 0), a view 800 wide starts
    // at pixel -272 and spans columns -2 to 2, five copies of the same tile.
    const int x0 = static_cast<int>(std::floor(origen.x() / kTamanoTile));
    const int x1 = static_cast<int>(std::floor((origen.x() + vista.width()) / kTamanoTile));
    // Rows are limited, since the world does not repeat vertically; a view taller than the world
    // leaves those bands without tiles.
    const int y0 = std::max(0, static_cast<int>(std::floor(origen.y() / kTamanoTile)));
    const int y1 = std::min(lado - 1, static_cast<int>(std::floor((origen.y() + vista.height()) / kTamanoTile)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // `%` keeps the sign of a negative column, so with 4 columns -1 stays -1 until 4 is
            // added, and becomes 3.
            const int columna = ((x % lado) + lado) % lado;
            // Placed by the unwrapped `x`, so repeated copies of one tile each get their own spot.
            const QRectF rect(x * double(kTamanoTile) - origen.x(), y * double(kTamanoTile) - origen.y(), kTamanoTile,
                              kTamanoTile);
            tiles.append({{_zoom, columna, y}, rect});
        }
    }
    const QPointF mitad(vista.width() / 2.0, vista.height() / 2.0);
    // Orders by squared distance from the view's centre, nearest first; equal distances keep the
    // row by row order.
    std::stable_sort(tiles.begin(), tiles.end(), [&mitad](const TileVisible &a, const TileVisible &b) {
        const QPointF da = a.rect.center() - mitad;
        const QPointF db = b.rect.center() - mitad;
        return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
    });
    return tiles;
}

} // namespace mapa
