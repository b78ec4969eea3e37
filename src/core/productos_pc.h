#pragma once

// Readers of the dashboard's product records, their canonical form, and the
// lists the frame and the home view derive from the loaded inventory. Each
// reader takes one record read through its alternative keys, never changes it
// and never fails.

#include "core/fechas.h"
#include "core/json.h"

#include <QString>

#include <QDateTime>

#include <initializer_list>
#include <optional>
#include <vector>

namespace productos {

qint64 _productoId(const Json &producto);
QString _codigoProducto(const Json &producto);
QString _nombreProducto(const Json &producto); // "Producto" when none
double _precioProducto(const Json &producto);
// The first of `claves` holding a price: a number, or a text that reads as
// one. A blank or unreadable text falls through to the next key instead of
// pricing the product at 0. Null when none does.
const Json &_primerPrecio(const Json &producto, std::initializer_list<const char *> claves);
qint64 _stock(const Json &producto);
// Minimum stock: "stock_minimo", else "stock_min", else 5.
double _stockMinimo(const Json &producto);
// The first image key whose text is not empty, "null" or "-"; an address
// starting "http://" or "https://" (that case only) as it is, anything else
// made absolute on the server.
QString _imagenProductoUrl(const Json &producto);
// The first of "caducidad", "fecha_caducidad", "fecha_vencimiento",
// "vencimiento" that reads as a date.
std::optional<QDateTime> _fechaCaducidadProductoPc(const Json &producto);

// The canonical product: a nested catalogue record ("producto",
// "medicamento", ...) merged under the row's own keys, the id in "id",
// "medicamento_id" and "producto_id" (when above 0), "codigo" (when not
// empty), "nombre", the price in "precio", "precio_venta" and
// "precio_unitario" (when above 0), the stock in "existencia" and "stock",
// "imagen_url" (when not empty) and "fuente". An empty map comes back as it is.
Json _normalizarProductoInventarioPc(Json producto);
// The same, with the name and code it is sorted by (as _nombreProducto and
// _codigoProducto read the canonical product).
struct CanonicoPc {
    Json producto;
    QString nombre;
    QString codigo;
};
CanonicoPc _canonicoPc(Json producto);
// Every map row through the canonical form (anything else, and empty maps,
// dropped), sorted as below.
Json _normalizarInventarioPc(Json filas);

// Sorted by normalised name, ties by normalised code.
Json _ordenarProductosInventarioPc(const Json &lista);
Json _ordenarProductosInventarioPc(Json &&lista);
// The positions of that order (none when `lista` is not a list).
std::vector<std::size_t> _ordenProductosInventarioPc(const Json &lista);

// In inventory order.
Json productosStockBajo(const Json &inventario);
Json productosPorCaducar(const Json &inventario); // expiry from today 00:00 to now + 30 days
Json productosConImagen(const Json &inventario);
// The sizes of those lists, without copying the products.
qsizetype contarPorCaducar(const Json &inventario);
qsizetype contarConImagen(const Json &inventario);
// Each product's expiry as productosPorCaducar reads it (none: no date),
// read once for a list that stays; and how many fall in the window now.
using Caducidades = std::vector<std::optional<fechas::FechaLeida>>;
Caducidades _caducidadesPc(const Json &inventario);
std::optional<fechas::FechaLeida> _caducidadPc(const Json &producto);
qsizetype contarPorCaducar(const Caducidades &caducidades);
// Stock below 1, sorted again.
Json _productosSinExistenciaPc(const Json &inventario);

// True for true, 1 and the texts "true", "si" and "1" (any case, trimmed).
bool _valorVerdaderoPc(const Json &valor);
// The server marked the product as waiting for the assistant's
// controlled-substance validation.
bool _pendienteValidacionIaPc(const Json &producto);
// The positions of the first `cuantos` such products, in inventory order;
// the controlled-medicines screen shows kPendientesIaPc of them.
inline constexpr std::size_t kPendientesIaPc = 8;
std::vector<std::size_t> _pendientesValidacionIaPc(const Json &inventario, std::size_t cuantos);

} // namespace productos
