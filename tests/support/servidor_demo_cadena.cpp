// The sample pharmacy's chain: map tiles drawn here (so the trial shows its
// maps without the internet), branch saves that edit as well as create,
// activation, and which branches hold a product and how far they are.

#include "support/servidor_demo.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"
#include "core/mercator.h"
#include "core/sucursales_pc.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

using demo::ok;
using demo::rechazo;

// A plain street map: blocks on a light ground, streets every 96 world
// pixels (so they meet across tiles), one park in every few blocks.
QByteArray tileDibujado(int zoom, int x, int y) {
    QImage imagen(mapa::kTamanoTile, mapa::kTamanoTile, QImage::Format_RGB32);
    // Colours are worked out from world pixels, not from the position inside the tile, so
    // neighbouring tiles continue the same pattern without a seam. The 64-bit type leaves room for
    // the product of tile number and tile size.
    const qint64 x0 = qint64(x) * mapa::kTamanoTile;
    const qint64 y0 = qint64(y) * mapa::kTamanoTile;
    // Below zoom 13 the streets are twice as far apart.
    const int paso = zoom >= 13 ? 96 : 192;
    for (int fila = 0; fila < mapa::kTamanoTile; ++fila) {
        auto *linea = reinterpret_cast<QRgb *>(imagen.scanLine(fila));
        const qint64 wy = y0 + fila;
        for (int col = 0; col < mapa::kTamanoTile; ++col) {
            const qint64 wx = x0 + col;
            const qint64 mx = wx % paso;
            const qint64 my = wy % paso;
            QRgb color = 0xFFF2EFE9;
            // Dividing by the spacing gives the block's column and row. Block (0, 0) is a park,
            // and so is (1, 5), as 7 + 15 = 22; (1, 0) gives 7 and is not. Along any row or
            // column, one block in eleven is green.
            if (((wx / paso) * 7 + (wy / paso) * 3) % 11 == 0)
                color = 0xFFC8E6C9;
            // This comes after the park test so that streets run over the green. A street is six
            // pixels wide: with a spacing of 96, pixels 96 and 101 are its grey edges and 97 to
            // 100 its white surface.
            if (mx < 6 || my < 6)
                color = (mx == 0 || my == 0 || mx == 5 || my == 5) ? 0xFFD6D3CE : 0xFFFFFFFF;
            linea[col] = color;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

double distanciaKm(const Json &a, const Json &b) {
    constexpr double radio = 6371.0;
    const double rad = std::numbers::pi / 180.0;
    const double lat1 = sucursales::_latSucursalPc(a) * rad;
    const double lat2 = sucursales::_latSucursalPc(b) * rad;
    const double dlat = lat2 - lat1;
    const double dlng = (sucursales::_lngSucursalPc(b) - sucursales::_lngSucursalPc(a)) * rad;
    const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dlng / 2) * std::sin(dlng / 2);
    return 2 * radio * std::asin(std::sqrt(h));
}

// The body's keys that make up a branch record.
void copiarSucursal(Json &registro, const Json &cuerpo) {
    for (const auto &[clave, valor] : cuerpo.items()) {
        // The record keeps its own id and pharmacy, and the keys about the acting user are not
        // branch data. Any other key overwrites the stored one, while keys the body lacks keep
        // their value.
        if (clave != "id" && clave != "farmacia_id" && !clave.starts_with("usuario_"))
            registro[clave] = valor;
    }
}

} // namespace

std::optional<ScriptedReply> ServidorDemo::tileDemo(const RecordedRequest &peticion) {
    // The digit limits keep each number within an int.
    static const QRegularExpression ruta(QStringLiteral(R"(^/tiles/(\d{1,2})/(\d{1,7})/(\d{1,7})\.png$)"));
    const QRegularExpressionMatch m = ruta.match(peticion.path);
    if (!m.hasMatch() || peticion.method.toUpper() != "GET")
        return std::nullopt;
    const int zoom = m.captured(1).toInt();
    const int x = m.captured(2).toInt();
    const int y = m.captured(3).toInt();
    // The zoom is tested first, so the shifts are not reached with a zoom above the maximum. A
    // level has 2^zoom tiles per side: at zoom 3, x and y run from 0 to 7.
    if (zoom > mapa::kZoomMaximo || x >= (1 << zoom) || y >= (1 << zoom))
        return ScriptedReply::raw(404, "tile fuera del mundo");
    ScriptedReply tile = ScriptedReply::raw(200, tileDibujado(zoom, x, y), "image/png");
    tile.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=86400"));
    return tile;
}

std::optional<ScriptedReply> ServidorDemo::responderCadena(const RecordedRequest &peticion) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    // The pointer leads into the stored list, so writing through it changes the branch itself. It
    // must not be kept across a push_back, which may move the elements.
    auto buscar = [this](qint64 id) -> Json * {
        for (Json &s : _sucursales) {
            if (sucursales::_idSucursalPc(s) == id)
                return &s;
        }
        return nullptr;
    };

    if (ruta == QLatin1String("/api/sucursales/guardar") && metodo == "POST") {
        const Json cuerpo = peticion.json();
        // The name is required for an edit too, so a body with only the changed fields is refused
        // unless it carries "nombre".
        if (lectores::_texto(json::campo(cuerpo, "nombre")).isEmpty())
            return rechazo("El nombre de la sucursal es obligatorio", 400);
        const qint64 id = lectores::_entero(json::campo(cuerpo, "id"));
        // A positive id always means an edit: an unknown one gets a 404 and does not create a
        // branch. Zero or less goes on to creation.
        if (id > 0) {
            Json *registro = buscar(id);
            if (!registro)
                return rechazo("Sucursal no encontrada", 404);
            copiarSucursal(*registro, cuerpo);
            return ok(Json{{"sucursal_id", id}, {"sucursal", *registro}});
        }
        // The new id is one above the highest in use, so branches 1 and 4 are followed by 5.
        qint64 mayor = 0;
        for (const Json &s : _sucursales)
            mayor = std::max(mayor, sucursales::_idSucursalPc(s));
        Json registro{{"id", mayor + 1}};
        copiarSucursal(registro, cuerpo);
        registro["farmacia_id"] = farmaciaId;
        _sucursales.push_back(registro);
        return ok(Json{{"sucursal_id", registro["id"]}, {"sucursal", registro}});
    }

    static const QRegularExpression activacion(QStringLiteral(R"(^/api/sucursales/(activar|desactivar)/(\d+)$)"));
    // Both actions share this path; the captured word decides the flag, and repeating an action
    // leaves the branch as it was.
    if (const auto m = activacion.match(ruta); m.hasMatch() && metodo == "POST") {
        Json *registro = buscar(m.captured(2).toLongLong());
        if (!registro)
            return rechazo("Sucursal no encontrada", 404);
        (*registro)["activa"] = m.captured(1) == QLatin1String("activar");
        return ok(Json{{"sucursal", *registro}});
    }

    if (ruta == QLatin1String("/api/multisucursal/producto-cercano")) {
        const QString texto = lectores::_normalizarTextoPc(peticion.queryValue(QStringLiteral("buscar")));
        if (texto.isEmpty())
            return rechazo("Escribe nombre o codigo del producto", 400);
        // Without a known starting branch the search still answers, with every distance at 0.
        const Json origen =
            sucursales::_sucursalPorIdPc(_sucursales, peticion.queryValue(QStringLiteral("sucursal_id")).toLongLong());
        Json encontradas = Json::array();
        for (const Json &s : sucursales::_sucursalesActivasPc(_sucursales)) {
            // The branch's own inventory, as the program would list it.
            RecordedRequest inventario = peticion;
            // The copy keeps the caller's headers, so the inner request passes the same token
            // check. Its query is cleared because the search text belongs to the outer request.
            // Stock thus comes from the same answer the inventory path gives.
            inventario.path = QStringLiteral("/api/sucursales/inventario/%1").arg(sucursales::_idSucursalPc(s));
            inventario.rawQuery.clear();
            const Json filas = Json::parse(responder(inventario).body.toStdString(), nullptr, false);
            qint64 existencia = 0;
            for (const Json &p : lectores::_lista(json::campo(filas, "inventario"))) {
                const QString nombre = lectores::_normalizarTextoPc(lectores::_texto(json::campo(p, "nombre")));
                const QString codigo = lectores::_texto(json::campo(p, "codigo"));
                // A name matches on any part of it once normalised, a code only when equal to the
                // trimmed text. Matching rows add up: two with 4 and 3 make the branch hold 7.
                if (nombre.contains(texto) || codigo == peticion.queryValue(QStringLiteral("buscar")).trimmed())
                    existencia += lectores::_entero(json::campo(p, "existencia"));
            }
            if (existencia <= 0)
                continue;
            Json fila{{"id", s["id"]},
                      {"nombre", sucursales::_nombreSucursalPc(s)},
                      {"existencia", existencia},
                      {"direccion", json::campo(s, "direccion")},
                      {"latitud", json::campo(s, "latitud")},
                      {"longitud", json::campo(s, "longitud")},
                      {"farmacia_id", farmaciaId}};
            const bool medible =
                !origen.is_null() && sucursales::_coordenadasValidasPc(origen) && sucursales::_coordenadasValidasPc(s);
            // Kilometres are rounded to the metre: 1.23456 becomes 1.235.
            fila["distancia_km"] = medible ? std::round(distanciaKm(origen, s) * 1000.0) / 1000.0 : 0.0;
            encontradas.push_back(fila);
        }
        // The sort is stable, so branches at equal distance keep the order of the branch list. The
        // comparison reads a number from each row, so every row must have its distance set before
        // this point.
        std::stable_sort(encontradas.begin(), encontradas.end(), [](const Json &a, const Json &b) {
            return a["distancia_km"].get<double>() < b["distancia_km"].get<double>();
        });
        return ok(Json{{"sucursales", encontradas}});
    }
    return std::nullopt;
}
