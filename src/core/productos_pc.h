#pragma once

// Readers of the dashboard's product and branch records, and the lists the
// frame and the home view derive from the loaded inventory. Each reader takes
// one record read through its alternative keys and never fails.

#include "core/json.h"

#include <QString>

#include <initializer_list>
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
QString _imagenProductoUrl(const Json &producto);

// Sorted by normalised name, ties by normalised code.
Json _ordenarProductosInventarioPc(const Json &lista);
Json _ordenarProductosInventarioPc(Json &&lista);
// The positions of that order (none when `lista` is not a list).
std::vector<std::size_t> _ordenProductosInventarioPc(const Json &lista);

// In inventory order.
Json productosStockBajo(const Json &inventario);
Json productosPorCaducar(const Json &inventario); // expiry from today 00:00 to now + 30 days
Json productosConImagen(const Json &inventario);

// A branch is active unless "activa" (else "activo", else "estatus") reads false.
bool _sucursalActiva(const Json &sucursal);
// The distinct (by id) active branches, in their order.
Json _sucursalesActivasPc(const Json &sucursales);

} // namespace productos
