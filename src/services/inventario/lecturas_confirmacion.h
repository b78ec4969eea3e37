#pragma once

// The reads that tell whether an inventory or purchase write whose answer did
// not come was carried out, and what each read shows of it. Each read
// answers none when it could not be read; a decision is SinSaber whenever
// the reads cannot tell, so the write is offered again only when they show
// it undone.

#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "services/api/api_inventario.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace inventario {

// The keys of the records in sinrespuesta::Pendientes. A load of a branch's
// inventory shows every record under prefijoInventario of that branch.
QString prefijoInventario(qint64 sucursal);
QString registroStock(qint64 sucursal, const QString &codigo);
QString registroProducto(qint64 sucursal, qint64 productoId);
QString registroProductoNuevo(qint64 sucursal, const QString &codigo, const QString &nombre);
QString prefijoProveedor(qint64 proveedorId);
QString registroCompra(const ApiService::CompraProveedor &compra);

// The stock the branch lists for the product: the row with its id, else
// with its code; 0 when the branch does not list it; none when the list
// could not be read.
std::optional<qint64> stockEnSucursal(const ApiService::ListaApi &lista, const Json &producto);
QCoro::Task<std::optional<qint64>> leerStockEnSucursal(qint64 sucursal, Json producto);

// The branch's products as the dashboard loads them, in canonical form.
QCoro::Task<std::optional<Json>> leerProductosSucursal(qint64 sucursal);
// How many of `productos` are that product: by id when above 0, else by
// code when not empty, else by name (trimmed, in any case).
qsizetype coincidencias(const Json &productos, qint64 id, const QString &codigo, const QString &nombre);

QCoro::Task<std::optional<Json>> leerComprasProveedor(qint64 proveedorId);

// A stock entry of `cantidad`: the stock as it was, then as read again.
sinrespuesta::Desenlace vistoEntradaStock(std::optional<qint64> antes, std::optional<qint64> despues, qint64 cantidad);
// A new product: how many the branch listed before, then how many it lists.
sinrespuesta::Desenlace vistoProductoNuevo(qsizetype antes, std::optional<qsizetype> despues);
// A deletion: whether the branch still lists the product.
sinrespuesta::Desenlace vistoEliminacion(std::optional<bool> sigueListado);
// A purchase: the supplier's purchases before the write (none when they
// could not be read) and after it. Done when a row of the purchase is there
// that was not there before.
sinrespuesta::Desenlace vistoCompra(const std::optional<Json> &antes, const std::optional<Json> &despues,
                                    const ApiService::CompraProveedor &compra);

} // namespace inventario
