/*
 * Settles, by comparing readings of the server, whether an inventory or purchase write that got no
 * answer took effect. The key builders name each write so that a whole branch or supplier shares
 * one prefix. The coroutines fetch a list and turn a failed call into none, which the pure
 * decision functions at the end take as a missing reading. A caller needs a figure from before the
 * write and another from after it, since most decisions rest on the difference between the two.
 */
#include "services/inventario/lecturas_confirmacion.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/productos_pc.h"

#include <memory>
#include <vector>

namespace inventario {

using sinrespuesta::Desenlace;

namespace {

// Names are compared and put into keys in this form, so " Jarabe" and "JARABE" count as one
// product. Accents and inner spaces still make a difference.
QString nombreComparable(const QString &nombre) {
    return nombre.trimmed().toCaseFolded();
}

// A supplier's purchase row that is the purchase: same product (code and
// name) and quantity. The server's rows carry no id of the request.
bool esLaCompra(const Json &fila, const ApiService::CompraProveedor &compra) {
    // The wanted code is trimmed here, and the name is folded on both sides. The quantity must
    // agree too, so a purchase of the same product in another amount is not taken for this one.
    return fila.is_object() && lectores::_texto(json::campo(fila, "codigo")) == compra.codigo.trimmed() &&
           nombreComparable(lectores::_texto(json::campo(fila, "nombre_producto"))) ==
               nombreComparable(compra.nombreProducto) &&
           lectores::_entero(json::campo(fila, "cantidad")) == compra.cantidad;
}

} // namespace

QString prefijoInventario(qint64 sucursal) {
    // The closing slash belongs to the prefix: without it, the prefix of branch 1 would also match
    // the keys of branch 12.
    return QStringLiteral("inventario/%1/").arg(sucursal);
}

QString registroStock(qint64 sucursal, const QString &codigo) {
    return prefijoInventario(sucursal) + QStringLiteral("stock/") + codigo.trimmed();
}

QString registroProducto(qint64 sucursal, qint64 productoId) {
    return prefijoInventario(sucursal) + QStringLiteral("producto/%1").arg(productoId);
}

QString registroProductoNuevo(qint64 sucursal, const QString &codigo, const QString &nombre) {
    const QString c = codigo.trimmed();
    // Without a code the name identifies the product, under a segment of its own so that a name
    // equal to some code cannot collide with it. In branch 3, code " 750 " gives
    // "inventario/3/nuevo/750"; a blank code with the name "Jarabe" gives
    // "inventario/3/nuevo-nombre/jarabe".
    return prefijoInventario(sucursal) +
           (c.isEmpty() ? QStringLiteral("nuevo-nombre/") + nombreComparable(nombre) : QStringLiteral("nuevo/") + c);
}

QString prefijoProveedor(qint64 proveedorId) {
    return QStringLiteral("proveedor/%1/").arg(proveedorId);
}

QString registroCompra(const ApiService::CompraProveedor &compra) {
    return prefijoProveedor(compra.proveedorId) + compra.codigo.trimmed() + QLatin1Char('/') +
           nombreComparable(compra.nombreProducto);
}

std::optional<qint64> stockEnSucursal(const ApiService::ListaApi &lista, const Json &producto) {
    if (!lista.ok)
        return std::nullopt;
    // The ids and codes of the rows are read after normalising the list, with the same readers as
    // for the product, so both sides are compared in one form.
    const qint64 id = productos::_productoId(producto);
    const QString codigo = productos::_codigoProducto(producto);
    const Json filas = productos::_normalizarInventarioPc(lista.filas);
    // The id is looked for in the whole list before any code is tried. For a product with id 7 and
    // code A1, a first row with id 9 and code A1 does not hide a later row with id 7.
    for (const Json &fila : filas) {
        if (id > 0 && productos::_productoId(fila) == id)
            return productos::_stock(fila);
    }
    for (const Json &fila : filas) {
        if (!codigo.isEmpty() && productos::_codigoProducto(fila) == codigo)
            return productos::_stock(fila);
    }
    // The list was read and lacks the product, which is a known stock of 0. It must stay distinct
    // from none, or a first entry of stock could not be confirmed.
    return qint64(0);
}

// The product is taken by value, so it lives in the coroutine's own frame and is still there when
// the wait ends.
QCoro::Task<std::optional<qint64>> leerStockEnSucursal(qint64 sucursal, Json producto) {
    auto lectura = ApiService::listarInventarioSucursal(sucursal, productos::_codigoProducto(producto));
    const ApiService::ListaApi lista = co_await lectura;
    co_return stockEnSucursal(lista, producto);
}

QCoro::Task<std::optional<Json>> leerProductosSucursal(qint64 sucursal) {
    auto pedido = ApiService::obtenerMedicamentos(sucursal);
    ApiService::ListaApi filas = co_await pedido;
    // As the dashboard's load: a branch whose products the general list
    // does not carry lists them under its own inventory.
    if (filas.ok && filas.filas.empty() && sucursal > 0) {
        auto deSucursal = ApiService::listarInventarioSucursal(sucursal);
        filas = co_await deSucursal;
    }
    if (!filas.ok)
        co_return std::nullopt;
    // The rows are moved into shared storage so that the other thread can take them over without
    // copying the list. Nothing here touches them after that.
    auto crudas = std::make_shared<Json>(std::move(filas.filas));
    auto normalizar =
        aparte::enOtroHilo<Json>([crudas] { return productos::_normalizarInventarioPc(std::move(*crudas)); });
    co_return co_await normalizar;
}

qsizetype coincidencias(const Json &productos, qint64 id, const QString &codigo, const QString &nombre) {
    if (!productos.is_array())
        return 0;
    const QString c = codigo.trimmed();
    const QString n = nombreComparable(nombre);
    qsizetype cuantos = 0;
    for (const Json &p : productos) {
        if (!p.is_object())
            continue;
        // Only one criterion is used for the whole list: with an id above 0, a row that agrees
        // just in code or name is not counted. The count before a write and the one after it must
        // therefore be taken with the same arguments.
        const bool es = id > 0         ? productos::_productoId(p) == id
                        : !c.isEmpty() ? productos::_codigoProducto(p) == c
                                       : nombreComparable(productos::_nombreProducto(p)) == n;
        if (es)
            ++cuantos;
    }
    return cuantos;
}

QCoro::Task<std::optional<Json>> leerComprasProveedor(qint64 proveedorId) {
    auto pedido = ApiService::obtenerHistorialProveedor(proveedorId);
    ApiService::ListaApi compras = co_await pedido;
    if (!compras.ok)
        co_return std::nullopt;
    co_return std::move(compras.filas);
}

// With 10 before and an entry of 5, a later 15 is Hecha, 10 is NoHecha, and 13 is SinSaber.
Desenlace vistoEntradaStock(std::optional<qint64> antes, std::optional<qint64> despues, qint64 cantidad) {
    if (!antes || !despues)
        return Desenlace::SinSaber;
    if (*despues == *antes)
        return Desenlace::NoHecha;
    // Any other figure may be the entry with a sale beside it, or a sale alone.
    return *despues == *antes + cantidad ? Desenlace::Hecha : Desenlace::SinSaber;
}

Desenlace vistoProductoNuevo(qsizetype antes, std::optional<qsizetype> despues) {
    if (!despues)
        return Desenlace::SinSaber;
    if (*despues > antes)
        return Desenlace::Hecha;
    // Fewer matches than before means that something else changed the list as well, so the count
    // proves nothing about this write.
    return *despues == antes ? Desenlace::NoHecha : Desenlace::SinSaber;
}

Desenlace vistoEliminacion(std::optional<bool> sigueListado) {
    if (!sigueListado)
        return Desenlace::SinSaber;
    return *sigueListado ? Desenlace::NoHecha : Desenlace::Hecha;
}

// Pairs each matching row of the later list with an equal row of the earlier one; a row left
// without a partner is the new purchase. With two equal rows before and three after, the third
// finds no partner and the answer is Hecha.
Desenlace vistoCompra(const std::optional<Json> &antes, const std::optional<Json> &despues,
                      const ApiService::CompraProveedor &compra) {
    if (!despues)
        return Desenlace::SinSaber;
    std::vector<Json> previas;
    if (antes) {
        for (const Json &fila : lectores::_lista(*antes))
            if (esLaCompra(fila, compra))
                previas.push_back(fila);
    }
    bool alguna = false;
    for (const Json &fila : lectores::_lista(*despues)) {
        if (!esLaCompra(fila, compra))
            continue;
        alguna = true;
        // A row equal to one seen before is that one (rows of two equal
        // purchases are told apart by their count).
        const auto igual = std::find(previas.begin(), previas.end(), fila);
        if (igual == previas.end()) {
            if (antes)
                return Desenlace::Hecha;
        } else {
            // Each earlier row can account for one later row only. If it stayed, a new purchase
            // equal to an old one would be taken for the old one.
            previas.erase(igual);
        }
    }
    // With no earlier list, a matching row may be an older purchase, so it decides nothing. The
    // absence of such a row still shows that the write was not done.
    if (!antes)
        return alguna ? Desenlace::SinSaber : Desenlace::NoHecha;
    return Desenlace::NoHecha;
}

} // namespace inventario
