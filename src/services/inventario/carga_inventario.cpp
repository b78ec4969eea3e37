/*
 * Picks the branch whose inventory is read or written, and merges the lists of the active branches
 * into one. The full load awaits one request per branch, then moves the collected rows into a
 * merge that sends nothing itself. Branch order matters, because the first branch to list a
 * product gives the base row and later ones add stock or fill gaps. One failed request turns the
 * whole load into an error. Nothing is kept between calls.
 */
#include "services/inventario/carga_inventario.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/sucursales_pc.h"
#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/permisos_pc.h"

#include <QHash>
#include <QtNumeric>

#include <limits>
#include <utility>

namespace inventario {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be visible here only.
const QString kMensajeSinSucursalCarga = QStringLiteral(
    "Selecciona una sucursal para cargar productos. El inventario general solo suma todas las sucursales.");

namespace {

// Saturates instead of wrapping. A sum overflows only when both numbers have the same sign, so the
// sign of `a` tells which limit to return: the maximum plus 1 stays the maximum.
qint64 sumaDeExistencias(qint64 a, qint64 b) {
    qint64 suma = 0;
    if (qAddOverflow(a, b, &suma))
        return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return suma;
}

// The code exactly as written; rows without code or id by their name.
QString claveDeUnion(const Json &producto) {
    // The prefixes keep the kinds of key apart: code 15 gives "codigo:15" and id 15 without a code
    // gives "id:15", so the two do not merge.
    if (const QString codigo = productos::_codigoProducto(producto); !codigo.isEmpty())
        return QStringLiteral("codigo:") + codigo;
    const qint64 id = productos::_productoId(producto);
    // Without this case, rows lacking both code and id would share one id key and be summed as a
    // single product.
    if (id < 1)
        return QStringLiteral("nombre:") + lectores::_normalizarTextoPc(productos::_nombreProducto(producto));
    return QStringLiteral("id:") + QString::number(id);
}

Json entradaSucursal(const InventarioDeSucursal &s, qint64 stock) {
    return Json{{"id", s.id}, {"nombre", s.nombre.toStdString()}, {"stock", stock}};
}

} // namespace

bool inventarioPcSoloConsulta(const Json &sucursalVentaPc) {
    return lectores::_bool(json::campo(sucursalVentaPc, "inventario_general")) &&
           permisos::puedeVerInventarioGeneralPc();
}

qint64 _sucursalInicialPcId(const Json &sucursalVentaPc) {
    // A general record whose user lacks the permission does not stop here; the ids below decide.
    if (inventarioPcSoloConsulta(sucursalVentaPc))
        return 0;
    if (const qint64 trabajo = lectores::_entero(json::campo(sucursalVentaPc, "id")); trabajo > 0)
        return trabajo;
    if (const qint64 propia = permisos::sucursalUsuarioPcId(); propia > 0)
        return propia;
    // A negative id becomes 0, the value that also stands for the general inventory.
    return std::max<qint64>(0, ApiService::sucursalActualId());
}

std::optional<qint64> _sucursalCargaInventarioPcId(const Json &sucursalVentaPc) {
    const qint64 trabajo = lectores::_entero(json::campo(sucursalVentaPc, "id"));
    // Stricter than the initial branch: the general mark refuses whatever the permission, and no
    // other branch is tried, so a write cannot land in a branch nobody selected.
    if (trabajo > 0 && !lectores::_bool(json::campo(sucursalVentaPc, "inventario_general")))
        return trabajo;
    return std::nullopt;
}

// The list is taken by value so that the coroutine owns it while suspended.
QCoro::Task<std::optional<std::vector<InventarioDeSucursal>>> _pedirInventariosSucursalesPc(Json listaSucursales) {
    std::vector<InventarioDeSucursal> inventarios;
    for (const Json &sucursal : sucursales::_sucursalesActivasPc(listaSucursales)) {
        InventarioDeSucursal s;
        s.id = sucursales::_idSucursalPc(sucursal);
        s.nombre = lectores::_texto(json::campo(sucursal, "nombre"), QStringLiteral("Sucursal"));
        auto pedido = ApiService::listarInventarioSucursal(s.id);
        ApiService::ListaApi filas = co_await pedido;
        if (!filas.ok)
            co_return std::nullopt;
        s.filas = std::move(filas.filas);
        inventarios.push_back(std::move(s));
    }
    co_return inventarios;
}

Json _consolidarInventarioGeneralPc(std::vector<InventarioDeSucursal> inventarios) {
    Json resultado = Json::array();
    QHash<QString, std::size_t> posicion;
    for (InventarioDeSucursal &s : inventarios) {
        if (!s.filas.is_array())
            continue;
        for (Json &fila : s.filas) {
            // The row is moved out, so the input is spent afterwards. A row that is not an object
            // is normalised as an empty one, and an empty result is skipped.
            Json producto = productos::_normalizarProductoInventarioPc(fila.is_object() ? std::move(fila) : Json::object());
            if (producto.empty())
                continue;
            const QString clave = claveDeUnion(producto);
            const qint64 stock = productos::_stock(producto);
            const auto hallada = posicion.constFind(clave);
            if (hallada == posicion.cend()) {
                producto["existencia"] = stock;
                producto["stock"] = stock;
                producto["inventario_general"] = true;
                producto["fuente"] = "Boticel";
                producto["sucursales_con_stock"] = Json::array({entradaSucursal(s, stock)});
                // The size before push_back is the index the new row will get. Indexes are stored
                // rather than references, since a growing array may move its elements.
                posicion.insert(clave, resultado.size());
                resultado.push_back(std::move(producto));
                continue;
            }
            Json &entrada = resultado[*hallada];
            // Stocks of 7 and then 5 leave 12 in the row, while its branch list keeps 7 and 5
            // apart.
            const qint64 suma = sumaDeExistencias(productos::_stock(entrada), stock);
            entrada["existencia"] = suma;
            entrada["stock"] = suma;
            if (Json &lista = entrada["sucursales_con_stock"]; lista.is_array())
                lista.push_back(entradaSucursal(s, stock));
            if (productos::_imagenProductoUrl(entrada).isEmpty()) {
                if (const QString imagen = productos::_imagenProductoUrl(producto); !imagen.isEmpty())
                    entrada["imagen_url"] = imagen.toStdString();
            }
            // A price above 0 is kept even when later branches differ: 0 followed by 35.5 takes
            // 35.5.
            if (productos::_precioProducto(entrada) <= 0) {
                if (const double precio = productos::_precioProducto(producto); precio > 0) {
                    entrada["precio"] = precio;
                    entrada["precio_venta"] = precio;
                    entrada["precio_unitario"] = precio;
                }
            }
        }
    }
    return resultado;
}

QCoro::Task<ApiService::ListaApi> _cargarInventarioGeneralConsolidadoPc(Json listaSucursales) {
    ApiService::ListaApi resultado;
    auto pedido = _pedirInventariosSucursalesPc(std::move(listaSucursales));
    std::optional<std::vector<InventarioDeSucursal>> inventarios = co_await pedido;
    // Only a failed request ends here. With no active branch the vector is present but empty, and
    // the result is a successful empty list.
    if (!inventarios) {
        resultado.error = QStringLiteral("No se pudo cargar el inventario de una sucursal");
        co_return resultado;
    }
    resultado.filas = _consolidarInventarioGeneralPc(std::move(*inventarios));
    resultado.ok = true;
    co_return resultado;
}

} // namespace inventario
