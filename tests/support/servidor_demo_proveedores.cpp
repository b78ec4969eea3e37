// The sample pharmacy's suppliers: the list, saving a new or edited
// supplier, and the purchases entered from the program, kept per supplier as
// its history; one added to the inventory raises that branch's stock.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"

#include "core/lectores.h"

#include <QDateTime>

#include <algorithm>

namespace {

using demo::ok;
using demo::rechazo;

// Answers supplier requests from JSON held in memory. responderProveedores picks the handler by
// path and method; guardarProveedor rewrites or appends a row of _proveedores, while
// registrarCompra can change a row of _productos and then files the purchase in _comprasProveedor.
// That last map is keyed by supplier id, so the ids given in proveedoresIniciales and those used
// in iniciarCompras have to agree. Both writing handlers finish their checks before they change
// anything, so a refused request leaves the data as it was.
Json compra(const char *producto, const char *codigo, int cantidad, double precio, int diasAtras, bool sumada,
            int existencia) {
    // The date is counted back from the demo clock, so the history keeps its age whatever day it
    // runs: diasAtras 6 gives the same time of day six days earlier.
    return Json{
        {"nombre_producto", producto},
        {"codigo", codigo},
        {"cantidad", cantidad},
        {"precio_compra", precio},
        {"fecha", demo::ahora().addDays(-diasAtras).toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {"sumar_inventario", sumada},
        {"existencia_nueva", existencia}};
}

} // namespace

// The rows do not share one set of keys: the second holds its address under "correo" and has no
// "activo", and the third has neither address nor contact. Code that reads a supplier has to cope
// with absent keys.
Json ServidorDemo::proveedoresIniciales() {
    return Json::array({Json{{"id", 1},
                             {"nombre", "Distribuidora Salud"},
                             {"telefono", "5511122233"},
                             {"email", "pedidos@salud.demo"},
                             {"contacto", "Rosa Medina"},
                             {"rfc", "DSA010101AB1"},
                             {"activo", true},
                             {"farmacia_id", farmaciaId}},
                        Json{{"id", 2},
                             {"nombre", "Laboratorios del Valle"},
                             {"telefono", "5533344455"},
                             {"correo", "ventas@valle.demo"},
                             {"contacto", "Jorge Ruiz"},
                             {"farmacia_id", farmaciaId}},
                        Json{{"id", 3},
                             {"nombre", "Insumos Norte"},
                             {"telefono", "5566677788"},
                             {"activo", false},
                             {"farmacia_id", farmaciaId}}});
}

// Supplier 3 gets no entry, so its history is answered with an empty array.
void ServidorDemo::iniciarCompras() {
    _comprasProveedor[1] =
        Json::array({compra("Paracetamol 500 mg 10 tabletas", "7501000000017", 24, 21.3, 6, true, 42),
                     compra("Gasas esteriles 10 cm", "", 50, 3.5, 3, false, 0)});
    _comprasProveedor[2] = Json::array({compra("Suero oral 500 ml", "7501000000048", 12, 13.2, 10, true, 60)});
}

// The list and the history answer to any method, but saving and registering need POST. An empty
// optional means that the request is not one of these.
std::optional<ScriptedReply> ServidorDemo::responderProveedores(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    if (ruta == QLatin1String("/api/proveedores/listar"))
        return ok(Json{{"proveedores", _proveedores}});
    if (ruta.startsWith(QLatin1String("/api/proveedores/historial/"))) {
        // The id is the last piece of the path, so ".../historial/2" gives 2. Text that is not a
        // number gives 0, which matches no supplier and yields an empty list.
        const qint64 id = ruta.section(QLatin1Char('/'), -1).toLongLong();
        return ok(Json{{"productos", _comprasProveedor.value(id, Json::array())}});
    }
    if (ruta == QLatin1String("/api/proveedores/guardar") && metodo == "POST")
        return guardarProveedor(peticion.json());
    if (ruta == QLatin1String("/api/proveedores/producto/registrar") && metodo == "POST")
        return registrarCompra(peticion.json(), quien);
    return std::nullopt;
}

ScriptedReply ServidorDemo::guardarProveedor(const Json &cuerpo) {
    const QString nombre = lectores::_texto(json::campo(cuerpo, "nombre"));
    if (nombre.isEmpty())
        return rechazo("El nombre del proveedor es obligatorio", 400);
    // An id above 0 asks for an edit of that supplier; any other value creates a new one.
    const qint64 id = lectores::_entero(json::campo(cuerpo, "id"));
    Json *registro = nullptr;
    for (Json &p : _proveedores) {
        if (id > 0 && lectores::_entero(json::campo(p, "id")) == id)
            registro = &p;
    }
    // An edit of an unknown id is refused here, since otherwise it would fall through to the
    // creation below and get a different id.
    if (id > 0 && !registro)
        return rechazo("Proveedor no encontrado", 404);
    if (!registro) {
        // The new id is one above the highest in use: with 1, 2 and 3 stored it is 4, and with an
        // empty list it is 1.
        qint64 mayor = 0;
        for (const Json &p : _proveedores)
            mayor = std::max(mayor, lectores::_entero(json::campo(p, "id")));
        _proveedores.push_back(Json{{"id", mayor + 1}, {"activo", true}, {"farmacia_id", farmaciaId}});
        // The pointer is taken after push_back, because growing the array may move its elements.
        registro = &_proveedores.back();
    }
    // These seven keys are all overwritten, so one missing from the body does not keep its old
    // value. Keys outside the list, such as "activo" and "farmacia_id", stay as they were.
    for (const char *clave : {"nombre", "telefono", "email", "direccion", "contacto", "rfc", "notas"})
        (*registro)[clave] = lectores::_texto(json::campo(cuerpo, clave));
    // The address now lives in "email"; a leftover "correo", as supplier 2 starts with, would
    // leave the record with two addresses.
    registro->erase("correo");
    return ok(Json{{"proveedor", *registro}});
}

ScriptedReply ServidorDemo::registrarCompra(const Json &cuerpo, qint64 quien) {
    const qint64 proveedor = lectores::_entero(json::campo(cuerpo, "proveedor_id"));
    const bool existe = std::any_of(_proveedores.begin(), _proveedores.end(), [proveedor](const Json &p) {
        return lectores::_entero(json::campo(p, "id")) == proveedor;
    });
    if (!existe)
        return rechazo("Proveedor no encontrado", 404);
    const qint64 cantidad = lectores::_entero(json::campo(cuerpo, "cantidad"));
    if (cantidad <= 0)
        return rechazo("La cantidad debe ser mayor a 0", 400);
    const bool sumar = lectores::_bool(json::campo(cuerpo, "sumar_inventario"));
    const qint64 producto = lectores::_entero(json::campo(cuerpo, "medicamento_id"));
    const qint64 sucursal = lectores::_entero(json::campo(cuerpo, "sucursal_id"));
    // Id and branch must both match, so that a purchase for one branch does not raise the stock of
    // another.
    Json *fila = nullptr;
    for (Json &p : _productos) {
        if (lectores::_entero(json::campo(p, "id")) == producto &&
            lectores::_entero(json::campo(p, "sucursal_id")) == sucursal)
            fila = &p;
    }
    // The row is needed just when stock is to be added. Without that flag a purchase of an unknown
    // product is still accepted and goes to the history alone.
    if (sumar && !fila)
        return rechazo("Para sumar inventario el producto debe existir en la sucursal", 400);
    // Stays 0 in the history when no stock is added. Otherwise it is the stock after the purchase:
    // 10 on the shelf plus 24 bought stores 34 both in the product and in the entry.
    qint64 existencia = 0;
    if (sumar) {
        existencia = lectores::_entero(json::campo(*fila, "existencia")) + cantidad;
        (*fila)["existencia"] = existencia;
        // An empty expiry date leaves the product's current one in place.
        if (!lectores::_texto(json::campo(cuerpo, "caducidad")).isEmpty())
            (*fila)["caducidad"] = json::campo(cuerpo, "caducidad");
        // The product's purchase price changes on request only, while the history entry below
        // records the price paid either way.
        if (lectores::_bool(json::campo(cuerpo, "actualizar_precio_compra")))
            (*fila)["precio_compra"] = lectores::_numero(json::campo(cuerpo, "precio_compra"));
    }
    Json entrada{{"nombre_producto", json::campo(cuerpo, "nombre_producto")},
                 {"codigo", json::campo(cuerpo, "codigo")},
                 {"cantidad", cantidad},
                 {"precio_compra", lectores::_numero(json::campo(cuerpo, "precio_compra"))},
                 {"lote", json::campo(cuerpo, "lote")},
                 {"caducidad", json::campo(cuerpo, "caducidad")},
                 {"fecha", demo::ahora().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                 {"sumar_inventario", sumar},
                 {"existencia_nueva", existencia},
                 {"usuario_id", quien}};
    // The first purchase of a supplier creates its entry here as a null value, which has to become
    // an array because insert fails on anything else.
    Json &historial = _comprasProveedor[proveedor];
    if (!historial.is_array())
        historial = Json::array();
    // New purchases go to the front, ahead of those already stored.
    historial.insert(historial.begin(), entrada);
    return ok(Json{{"compra", entrada}});
}
