// The sample pharmacy's inventory: each branch's products, the search by
// code, and the writes of the inventory section, kept in memory for the run
// so later lists show them.

#include "support/servidor_demo.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"

namespace {

using demo::ok;
using demo::rechazo;

// Serves the inventory from one list, _productos, in which every branch's rows sit together and
// "sucursal_id" tells them apart. responderInventario tries its routes in turn and returns nullopt
// when none fits. The reads filter by branch, while the writes change a row in place, rebuild the
// list or append to it, so the next read shows the result.
qint64 entero(const Json &registro, const char *clave) {
    return lectores::_entero(json::campo(registro, clave));
}

QString texto(const Json &registro, const char *clave) {
    return lectores::_texto(json::campo(registro, clave));
}

// The branch a request is for: its "sucursal_id" when above 0, else the first.
qint64 sucursalDe(qint64 pedida) {
    // A missing or non-numeric parameter has already been read as 0, so it ends up here as branch
    // 1.
    return pedida > 0 ? pedida : 1;
}

Json deSucursal(const Json &productos, qint64 sucursal) {
    Json filas = Json::array();
    for (const Json &p : productos)
        if (entero(p, "sucursal_id") == sucursal)
            filas.push_back(p);
    return filas;
}

} // namespace

std::optional<ScriptedReply> ServidorDemo::responderInventario(const RecordedRequest &peticion) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    // Used by the list and the code search only; the other routes take the branch from the path or
    // the body.
    const qint64 sucursalQuery = sucursalDe(peticion.queryValue(QStringLiteral("sucursal_id")).toLongLong());

    if (ruta == QLatin1String("/api/inventario/listar"))
        return ok({{"medicamentos", deSucursal(_productos, sucursalQuery)}});
    if (ruta.startsWith(QLatin1String("/api/sucursales/inventario/")))
        return ok(
            {{"inventario", deSucursal(_productos, sucursalDe(ruta.section(QLatin1Char('/'), -1).toLongLong()))}});

    if (ruta.startsWith(QLatin1String("/api/inventario/buscar-codigo/")) && metodo == "GET") {
        const QString codigo = ruta.section(QLatin1Char('/'), -1).trimmed();
        for (const Json &p : _productos) {
            // The code alone is not enough, since two branches may each hold a product with the
            // same one.
            if (entero(p, "sucursal_id") == sucursalQuery && texto(p, "codigo") == codigo)
                return ok({{"medicamento", p}});
        }
        return rechazo("Producto no encontrado", 404);
    }

    if (ruta == QLatin1String("/api/inventario/agregar-stock") && metodo == "POST") {
        const Json cuerpo = peticion.json();
        const QString codigo = texto(cuerpo, "codigo");
        const qint64 cantidad = entero(cuerpo, "cantidad");
        const qint64 sucursal = sucursalDe(entero(cuerpo, "sucursal_id"));
        // Keeps this route from lowering stock; a missing quantity that reads as 0 is refused as
        // well.
        if (cantidad <= 0)
            return rechazo("La cantidad debe ser mayor a 0", 400);
        for (Json &p : _productos) {
            if (entero(p, "sucursal_id") != sucursal || texto(p, "codigo") != codigo)
                continue;
            // With 12 in stock and 5 added, both the row and "stock_nuevo" say 17.
            const qint64 nuevo = entero(p, "existencia") + cantidad;
            p["existencia"] = nuevo;
            // Without a new expiry date the row keeps the one it had.
            if (!texto(cuerpo, "caducidad").isEmpty())
                p["caducidad"] = cuerpo["caducidad"];
            return ok({{"stock_nuevo", nuevo}});
        }
        return rechazo("Producto no encontrado en esta sucursal", 404);
    }

    if (ruta.startsWith(QLatin1String("/api/inventario/eliminar/")) && metodo == "DELETE") {
        const qint64 id = ruta.section(QLatin1Char('/'), -1).toLongLong();
        const auto antes = _productos.size();
        Json quedan = Json::array();
        // The rows are moved out, so _productos must get them back from `quedan` even when no id
        // matched. That is why the assignment comes before the 404, which is decided by comparing
        // sizes.
        for (Json &p : _productos)
            if (entero(p, "id") != id)
                quedan.push_back(std::move(p));
        _productos = std::move(quedan);
        if (_productos.size() == antes)
            return rechazo("Producto no encontrado", 404);
        return ok({{"message", "Producto eliminado"}});
    }

    if (ruta == QLatin1String("/api/inventario/guardar") && metodo == "POST") {
        Json producto = peticion.json();
        if (!producto.is_object() || texto(producto, "nombre").isEmpty())
            return rechazo("El nombre del producto es obligatorio", 400);
        const qint64 sucursal = sucursalDe(entero(producto, "sucursal_id"));
        const QString codigo = texto(producto, "codigo");
        qint64 mayor = 0;
        // One pass finds the highest id over all branches and looks for a repeated code in this
        // one. Products without a code are not compared, and a refusal leaves the list as it was.
        for (const Json &p : _productos) {
            mayor = std::max(mayor, entero(p, "id"));
            if (!codigo.isEmpty() && entero(p, "sucursal_id") == sucursal && texto(p, "codigo") == codigo)
                return rechazo("Ya existe un producto con ese codigo en la sucursal", 409);
        }
        // The rest of the product is stored as sent; these three fields overwrite whatever the
        // request had in them.
        producto["id"] = mayor + 1;
        producto["sucursal_id"] = sucursal;
        producto["farmacia_id"] = farmaciaId;
        _productos.push_back(producto);
        return ok({{"message", "Producto guardado"}, {"medicamento", producto}});
    }
    return std::nullopt;
}
