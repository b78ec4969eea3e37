/*
 * Turns inventory, supplier, branch and multi-branch operations into HTTP requests to the pharmacy
 * server and reshapes the replies into maps or lists. Plain reads and writes fill in a request
 * description, with its path, query or body, success rule and error texts, and hand it to the
 * shared _solicitar helpers. Where a reply needs its own handling, a coroutine calls _enviar and
 * _decodeResponse itself and turns exceptions into a result. Writes offered both with and without
 * the reply's status build their description in one shared function. Tenant, branch and user data
 * come from the current session, so they must be right when an operation is called.
 */
#include "services/api/api_inventario.h"

#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/medicamentos/medicamentos_controlados_service.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace ApiService {

namespace {

// Serves the product save in three places: a refusal without any usable text, the fallback given
// to _mensajeErrorConexion, and an exception that is not a std::exception.
const QString kFallbackGuardarProducto = QStringLiteral("No se pudo guardar el producto");

// Builds the exception without throwing it, so the call site reads as a throw and its own catch
// turns the text into the operation's error. A text found under "medicamento" gives:
// "medicamento": type 'string' is not a map.
std::runtime_error tipoInesperado(const char *clave, const Json &valor, const char *esperado) {
    return std::runtime_error("\"" + std::string(clave) + "\": type '" + std::string(valor.type_name()) +
                              "' is not a " + esperado);
}

// Sets `clave` in its place when the query has it, else appends it.
void fijar(Query &query, const QString &clave, const QString &valor) {
    // Replacing the value where it stands keeps the order of the query and avoids sending the key
    // twice, which would leave the choice between two values to the server.
    for (auto &par : query) {
        if (par.first == clave) {
            par.second = valor;
            return;
        }
    }
    query.append({clave, valor});
}

// Drops every pair with this key, while fijar changes the first one only. A query without the key
// stays as it was.
void quitar(Query &query, const QString &clave) {
    query.removeIf([&clave](const std::pair<QString, QString> &par) { return par.first == clave; });
}

// A write whose success is the reply map itself. The wrappers return the
// helper's task rather than awaiting it: GCC 12 copies temporaries built
// inside a co_await expression bitwise and destroys them twice.
LlamadaMapa llamadaEscritura(Peticion peticion, QString textoRechazo, QString prefijoFallo) {
    // Fixes the success rule and the forms of refusal and failure for this family of writes, so
    // the callers differ only in request and texts. There is no alExito here: an accepted reply is
    // not wrapped under "data" as envolverData does.
    return {
        .peticion = std::move(peticion),
        .exito = Exito::Status200YOk,
        .rechazo = FormaRechazo::Rechazo,
        .textoRechazo = std::move(textoRechazo),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = std::move(prefijoFallo),
    };
}

// For writes that are needed only as a map. Those also offered with a status build their
// LlamadaMapa in a separate function instead, so that both variants can pass it on.
QCoro::Task<Json> escribir(Peticion peticion, QString textoRechazo, QString prefijoFallo) {
    return _solicitarMapa(llamadaEscritura(std::move(peticion), std::move(textoRechazo), std::move(prefijoFallo)));
}

// Used as alExito by the delete and the stock addition. The whole decoded reply goes under "data",
// so a caller reads the server's fields one level deeper than with the writes built by
// llamadaEscritura. The HTTP reply is part of the hook's signature and is not needed here.
Json envolverData(const Json &respuesta, const RespuestaHttp &) {
    return Json{{"ok", true}, {"data", respuesta}};
}

// Gives listarSucursales its error text when the server refuses, with kRespuestaInvalida as the
// text to use when the reply has none.
QString errorDeRechazo(const Json &decodificada) {
    return json::textoDe(json::campo(decodificada, "error"), kRespuestaInvalida);
}

// A stock as a whole number: an integer text as it is, a decimal one
// ("7.5", 7.5, "12.0") cut to its whole part, anything else 0.
qint64 existenciaEntera(const Json &valor) {
    // Null is sorted out before the conversion to text, so an absent stock counts as 0 without
    // being parsed.
    if (valor.is_null())
        return 0;
    const QString texto = json::texto(valor).trimmed();
    bool ok = false;
    // The integer parse comes first because a double cannot hold every large integer exactly. Only
    // texts it rejects, such as "7.5", go on to the double below, where the cut is towards zero:
    // "7.5" gives 7 and "-7.5" gives -7.
    const qint64 entero = texto.toLongLong(&ok, 10);
    if (ok)
        return entero;
    const double real = texto.toDouble(&ok);
    constexpr double kLimite = 9.0e18; // inside qint64
    if (!ok || !std::isfinite(real) || std::fabs(real) >= kLimite)
        return 0;
    return static_cast<qint64>(std::trunc(real));
}

double realDe(const Json &valor) {
    if (valor.is_null())
        return 0.0;
    bool ok = false;
    const double real = json::texto(valor).trimmed().toDouble(&ok);
    return ok && std::isfinite(real) ? real : 0.0;
}

// Keys that normalizarProductoGuardar leaves out of the request when they are null or blank. A key
// missing from this list would be sent as an empty text or null instead. The array size is written
// out and must grow with the list.
constexpr std::array<const char *, 11> kTextosOpcionales = {
    "caducidad", "lote",   "marca",      "principio_activo", "laboratorio",    "presentacion",
    "categoria", "unidad", "imagen_url", "descripcion",      "descripcion_ia",
};

// The product as "/api/inventario/guardar" takes it, before the tenant.
Json normalizarProductoGuardar(const Json &producto) {
    // Works on a copy. Anything that is not a map starts as an empty one, and the steps below
    // still give it a stock and prices of 0.
    Json p = producto.is_object() ? producto : Json::object();

    // Either sign is enough: a true "inventario_general", or a "destino_inventario" that reads
    // "general" whatever its case and surrounding blanks.
    const bool general =
        _valorTrue(json::campo(p, "inventario_general")) ||
        json::texto(json::campo(p, "destino_inventario")).trimmed().toLower() == QLatin1String("general");
    // General stock belongs to no branch, so both spellings of the branch key go and both marks
    // are written, whichever of them was given. A product with "destino_inventario" " General "
    // and "sucursal_id" 4 leaves here without a branch.
    if (general) {
        p.erase("sucursal_id");
        p.erase("sucursalId");
        p["inventario_general"] = true;
        p["destino_inventario"] = "general";
    } else if (_enteroDe(json::campo(p, "sucursal_id")) < 1) {
        // A branch id below 1 is no branch. With "sucursal_id" 0 and "sucursalId" 3 the first is
        // erased and the 3 stays; with both at 0 neither is sent.
        p.erase("sucursal_id");
        // A branch given only as "sucursalId" is still the product's branch;
        // conTenant reads it from there.
        if (_enteroDe(json::campo(p, "sucursalId")) < 1)
            p.erase("sucursalId");
    }

    // Only a null "existencia" lets "stock" take over, so an "existencia" of 0 wins over a "stock"
    // of 5. The number is worked out before either key is written, because the reference may point
    // into the map being changed. Both keys then carry the same value.
    const Json &existencia = json::campo(p, "existencia");
    const qint64 stock = existenciaEntera(existencia.is_null() ? json::campo(p, "stock") : existencia);
    p["existencia"] = stock;
    p["stock"] = stock;

    // Same rule as the stock: "precio" counts only when "precio_venta" is null, and both end up
    // equal. "precio_compra" has no second name and is written even when absent, as 0.
    const Json &precioVenta = json::campo(p, "precio_venta");
    const double precio = realDe(precioVenta.is_null() ? json::campo(p, "precio") : precioVenta);
    p["precio_venta"] = precio;
    p["precio"] = precio;
    p["precio_compra"] = realDe(json::campo(p, "precio_compra"));

    // The list is fixed, so erasing from the map does not disturb the loop, and the reference to
    // the value is not used after its key is erased.
    for (const char *clave : kTextosOpcionales) {
        const Json &valor = json::campo(p, clave);
        if (valor.is_null() || json::texto(valor).trimmed().isEmpty())
            p.erase(clave);
    }

    // Runs last, on the cleaned map. The marks are only ever set: when the product is not classed
    // as controlled, an "es_controlado" or "requiere_receta" that came with it stays as given.
    const ClasificacionMedicamentoControlado clasificacion = MedicamentosControladosService::clasificarProducto(p);
    if (clasificacion.esControlado) {
        p["es_controlado"] = true;
        p["requiere_receta"] = true;
        p["controlado_coincidencia"] = clasificacion.terminoCoincidente;
    }
    return p;
}

// The first of "error", "message" and "detalle" (or "details") that holds a
// text once trimmed.
QString errorGuardarProducto(const Json &respuesta) {
    // "details" is looked at only when "detalle" is null; a blank "detalle" does not bring it in.
    // The order decides between several texts: a blank "error" with "message" "Codigo repetido"
    // answers the message, while a filled "error" hides the other two.
    const Json &detalle = json::campo(respuesta, "detalle");
    for (const Json *valor : {&json::campo(respuesta, "error"), &json::campo(respuesta, "message"),
                              detalle.is_null() ? &json::campo(respuesta, "details") : &detalle}) {
        if (valor->is_null())
            continue;
        const QString texto = json::texto(*valor).trimmed();
        if (!texto.isEmpty())
            return texto;
    }
    return kFallbackGuardarProducto;
}

} // namespace

// Products.

LlamadaLista llamadaMedicamentos(qint64 sucursalId) {
    // Three cases for the branch. An id above 0 replaces the one in the tenant query; without one,
    // an administrator's query loses "sucursal_id" and so is not narrowed to a branch; other users
    // keep what queryTenantActual gave. Replacing rather than appending matters because the key
    // may already be there.
    Query query = queryTenantActual();
    if (sucursalId > 0)
        fijar(query, QStringLiteral("sucursal_id"), QString::number(sucursalId));
    else if (esAdmin())
        quitar(query, QStringLiteral("sucursal_id"));
    // The function stands outside the unnamed namespace, so the same request can be reused from
    // other sources instead of being built a second time.
    return {
        .peticion = {.ruta = QStringLiteral("/api/inventario/listar"), .query = query, .grande = true},
        .exito = Exito::Status200Solo,
        .clave = "medicamentos",
        .filtrarTenant = true,
        .permitirSinTenant = true,
        .lineaLog = QStringLiteral("ERROR OBTENIENDO MEDICAMENTOS: "),
    };
}

QCoro::Task<ListaApi> obtenerMedicamentos(qint64 sucursalId) {
    return _solicitarLista(llamadaMedicamentos(sucursalId));
}

// Saves a product and keeps what a caller needs to tell outcomes apart. A refusal has the server's
// status and decoded reply with "falla" untouched; an exception fills "falla" with its text. In
// both cases "respuesta" is a finished map with "ok" false.
QCoro::Task<MapaConEstado> _guardarMedicamentoConEstado(Json producto) {
    MapaConEstado envio;
    try {
        // Building the request is inside the try as well, so an exception while normalizing or
        // classifying the product also ends up as a failed result. The request is a named
        // variable, not a temporary inside the co_await expression, for the compiler reason given
        // above escribir.
        Peticion peticion{
            .metodo = "POST",
            .ruta = QStringLiteral("/api/inventario/guardar"),
            .cuerpo = conTenant(normalizarProductoGuardar(producto)),
            .limite = 20s,
        };
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        const Json respuesta = _decodeResponse(reply);
        // Stored before the reply is judged, so that a refusal carries them too.
        envio.status = reply.status;
        envio.decodificada = respuesta;
        if (_pasaExito(Exito::Status200YOk, reply, respuesta)) {
            const Json &mensaje = json::campo(respuesta, "message");
            envio.respuesta = Json{
                {"ok", true},
                {"message", mensaje.is_null() ? Json("Producto guardado correctamente") : mensaje},
                {"data", respuesta},
            };
        } else {
            // The status also goes into the map, so callers that only get the map can still see
            // it. Failures caught below have no "status_code" key.
            envio.respuesta =
                Json{{"ok", false}, {"error", errorGuardarProducto(respuesta)}, {"status_code", reply.status}};
        }
    } catch (const std::exception &e) {
        // The raw text is kept in "falla" and logged, while the map gets the wording that
        // _mensajeErrorConexion makes of it for the user.
        envio.falla = _textoExcepcion(e);
        _log(QStringLiteral("ERROR GUARDANDO MEDICAMENTO: ") + envio.falla);
        envio.respuesta = Json{{"ok", false}, {"error", _mensajeErrorConexion(envio.falla, kFallbackGuardarProducto)}};
    } catch (...) {
        // An exception of another type has no text to read, so the fixed wording goes to the log
        // and the general fallback to the user.
        envio.falla = QStringLiteral("error desconocido");
        _log(QStringLiteral("ERROR GUARDANDO MEDICAMENTO: error desconocido"));
        envio.respuesta = Json{{"ok", false}, {"error", kFallbackGuardarProducto}};
    }
    co_return envio;
}

QCoro::Task<Json> guardarMedicamentoResultado(Json producto) {
    // The task is held in a named local before it is awaited, which keeps temporaries out of the
    // co_await expression. The moves hand the product on and take the map out of the result
    // without copying; a member is not moved by a plain co_return.
    QCoro::Task<MapaConEstado> guardado = _guardarMedicamentoConEstado(std::move(producto));
    MapaConEstado envio = co_await guardado;
    co_return std::move(envio.respuesta);
}

// Reduces the save to yes or no through okVerdadero. The reason for a failure is lost here, so a
// caller that must show it uses guardarMedicamentoResultado.
QCoro::Task<bool> guardarMedicamento(Json producto) {
    QCoro::Task<Json> guardado = guardarMedicamentoResultado(std::move(producto));
    const Json resultado = co_await guardado;
    co_return okVerdadero(resultado);
}

namespace {

// Shared by eliminarMedicamento and its variant with status, so a change to the request or its
// texts reaches both. The tenant travels in the query because this DELETE has no body.
LlamadaMapa llamadaEliminarMedicamento(qint64 productoId) {
    return {
        .peticion = {.metodo = "DELETE",
                     .ruta = _ruta(QStringLiteral("/api/inventario/eliminar/{}"), {productoId}),
                     .query = queryTenantActual()},
        .alExito = envolverData,
        .textoRechazo = QStringLiteral("No se pudo eliminar el medicamento"),
        .fallo = FormaFallo::TextoConexion,
    };
}

LlamadaMapa llamadaAgregarStock(const QString &codigo, int cantidad, const QString &caducidad, qint64 sucursalId) {
    // The expiry text goes out as given, empty included, unlike the supplier purchase below, which
    // turns an empty one into null. conTenant receives the body with "sucursal_id" already in it.
    const Json cuerpo{
        {"codigo", codigo}, {"cantidad", cantidad}, {"caducidad", caducidad}, {"sucursal_id", sucursalId}};
    return {
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/inventario/agregar-stock"),
                     .cuerpo = conTenant(cuerpo)},
        .alExito = envolverData,
        .textoRechazo = QStringLiteral("No se pudo agregar stock"),
        .fallo = FormaFallo::TextoConexion,
    };
}

} // namespace

QCoro::Task<Json> eliminarMedicamento(qint64 productoId) {
    return _solicitarMapa(llamadaEliminarMedicamento(productoId));
}

QCoro::Task<MapaConEstado> _eliminarMedicamentoConEstado(qint64 productoId) {
    // Same request as the plain version; the helper adds the status and the decoded reply to the
    // answer. The other ConEstado pairs below follow this pattern.
    return _solicitarMapaConEstado(llamadaEliminarMedicamento(productoId));
}

QCoro::Task<Json> agregarStock(QString codigo, int cantidad, QString caducidad, qint64 sucursalId) {
    return _solicitarMapa(llamadaAgregarStock(codigo, cantidad, caducidad, sucursalId));
}

QCoro::Task<MapaConEstado> _agregarStockConEstado(QString codigo, int cantidad, QString caducidad, qint64 sucursalId) {
    return _solicitarMapaConEstado(llamadaAgregarStock(codigo, cantidad, caducidad, sucursalId));
}

// Answers the product map, or null in every other case: a status other than 200, no product, a
// product of another tenant, or an exception. A caller cannot tell "not found" from "no
// connection" by the result; only the exceptions leave a line in the log.
QCoro::Task<Json> buscarPorCodigo(QString codigo) {
    try {
        Peticion peticion{
            .ruta = _ruta(QStringLiteral("/api/inventario/buscar-codigo/{}"), {codigo}),
            .query = queryTenantActual(),
        };
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        const Json respuesta = _decodeResponse(reply);
        if (reply.status != 200)
            co_return Json();
        // A missing product is a normal answer and gives null quietly, while a value of the wrong
        // type is thrown to the catch below so that it gets logged.
        const Json &medicamento = json::campo(respuesta, "medicamento");
        if (medicamento.is_null())
            co_return Json();
        if (!medicamento.is_object())
            throw tipoInesperado("medicamento", medicamento, "map");
        // The request already names the tenant, but the product is checked again here, so one that
        // belongs elsewhere is answered as not found.
        co_return perteneceATenantActual(medicamento) ? medicamento : Json();
    } catch (const std::exception &e) {
        _log(QStringLiteral("ERROR BUSCANDO POR CODIGO: ") + _textoExcepcion(e));
    } catch (...) {
        _log(QStringLiteral("ERROR BUSCANDO POR CODIGO: error desconocido"));
    }
    co_return Json();
}

QCoro::Task<ListaApi> listarImagenesProductoPendientes() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/imagenes-producto/pendientes"), .limite = 20s},
        .clave = "imagenes",
        .lineaLog = QStringLiteral("ERROR LISTANDO IMAGENES PENDIENTES: "),
    });
}

// Suppliers.

QCoro::Task<ListaApi> listarProveedores() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/proveedores/listar"), .query = queryTenantActual()},
        .clave = "proveedores",
        .filtrarTenant = true,
        .lineaLog = QStringLiteral("ERROR LISTANDO PROVEEDORES: "),
    });
}

QCoro::Task<Json> guardarProveedor(ProveedorGuardar proveedor) {
    // The "id" key is absent, not null, when the supplier has none. agregarUsuarioOperacion
    // changes the body in place and has to run before conTenant, whose returned map is what gets
    // sent.
    Json cuerpo = Json::object();
    if (proveedor.id)
        cuerpo["id"] = *proveedor.id;
    cuerpo["nombre"] = proveedor.nombre;
    cuerpo["telefono"] = proveedor.telefono;
    cuerpo["email"] = proveedor.email;
    cuerpo["direccion"] = proveedor.direccion;
    cuerpo["contacto"] = proveedor.contacto;
    cuerpo["rfc"] = proveedor.rfc;
    cuerpo["notas"] = proveedor.notas;
    agregarUsuarioOperacion(cuerpo, false, "Administrador", "admin");
    return escribir({.metodo = "POST", .ruta = QStringLiteral("/api/proveedores/guardar"), .cuerpo = conTenant(cuerpo)},
                    QStringLiteral("No se pudo guardar el proveedor"), QStringLiteral("Error guardando proveedor: "));
}

QCoro::Task<ListaApi> obtenerHistorialProveedor(qint64 proveedorId) {
    return _solicitarLista({
        .peticion = {.ruta = _ruta(QStringLiteral("/api/proveedores/historial/{}"), {proveedorId}),
                     .query = queryTenantActual()},
        .clave = "productos",
        .lineaLog = QStringLiteral("ERROR OBTENIENDO HISTORIAL PROVEEDOR: "),
    });
}

namespace {

LlamadaMapa llamadaRegistrarProductoProveedor(const CompraProveedor &compra) {
    // An empty expiry becomes null, so the server gets "no date" and not an empty text. The other
    // texts go out as they are, even when empty.
    Json cuerpo{
        {"proveedor_id", compra.proveedorId},
        {"medicamento_id", compra.medicamentoId},
        {"codigo", compra.codigo},
        {"nombre_producto", compra.nombreProducto},
        {"cantidad", compra.cantidad},
        {"precio_compra", compra.precioCompra},
        {"lote", compra.lote},
        {"caducidad", compra.caducidad.isEmpty() ? Json() : Json(compra.caducidad)},
        {"notas", compra.notas},
        {"sumar_inventario", compra.sumarInventario},
        {"actualizar_precio_compra", compra.actualizarPrecioCompra},
        {"sucursal_id", compra.sucursalId},
    };
    agregarUsuarioOperacion(cuerpo, false, "Administrador", "admin");
    return llamadaEscritura(
        {.metodo = "POST", .ruta = QStringLiteral("/api/proveedores/producto/registrar"), .cuerpo = conTenant(cuerpo)},
        QStringLiteral("No se pudo registrar el producto del proveedor"),
        QStringLiteral("Error registrando producto de proveedor: "));
}

} // namespace

QCoro::Task<Json> registrarProductoProveedor(CompraProveedor compra) {
    return _solicitarMapa(llamadaRegistrarProductoProveedor(compra));
}

QCoro::Task<MapaConEstado> _registrarProductoProveedorConEstado(CompraProveedor compra) {
    return _solicitarMapaConEstado(llamadaRegistrarProductoProveedor(compra));
}

// Branches.

QCoro::Task<ListaApi> listarSucursales() {
    // Awaits the reply itself so that a refusal can be logged with the whole decoded reply and
    // answered through errorDeRechazo. The query comes from queryFarmaciaActual, as in the other
    // calls for branches, not from queryTenantActual.
    ListaApi resultado;
    try {
        Peticion peticion{.ruta = QStringLiteral("/api/sucursales/listar"), .query = queryFarmaciaActual()};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        Json respuesta = _decodeResponse(reply);
        if (!_pasaExito(Exito::Status200YOk, reply, respuesta)) {
            _log(QStringLiteral("ERROR LISTANDO SUCURSALES SERVER: ") + json::texto(respuesta));
            resultado.error = errorDeRechazo(respuesta);
            co_return resultado;
        }
        // A null list is accepted and passed on to the filter; any other type that is not an array
        // throws. "ok" is set only after the filter has finished.
        Json sucursales = std::move(respuesta["sucursales"]);
        if (!sucursales.is_null() && !sucursales.is_array())
            throw tipoInesperado("sucursales", sucursales, "list");
        resultado.filas = filtrarTenantActual(std::move(sucursales));
        resultado.ok = true;
    } catch (const std::exception &e) {
        _log(QStringLiteral("ERROR LISTANDO SUCURSALES: ") + _textoExcepcion(e));
        // Replaces the whole result, so nothing filled in before the exception is left next to the
        // error.
        resultado = ListaApi{.error = _textoExcepcion(e)};
    } catch (...) {
        _log(QStringLiteral("ERROR LISTANDO SUCURSALES: error desconocido"));
        resultado = ListaApi{.error = QStringLiteral("error desconocido")};
    }
    co_return resultado;
}

QCoro::Task<Json> guardarSucursal(SucursalGuardar sucursal) {
    Json cuerpo = Json::object();
    if (sucursal.id)
        cuerpo["id"] = *sucursal.id;
    // The pharmacy is written into the body directly and this request does not pass through
    // conTenant, unlike the supplier writes. As there, "id" is sent only when the branch has one.
    cuerpo["farmacia_id"] = farmaciaActualId();
    cuerpo["nombre"] = sucursal.nombre.trimmed();
    cuerpo["telefono"] = sucursal.telefono.trimmed();
    cuerpo["direccion"] = sucursal.direccion.trimmed();
    cuerpo["encargado"] = sucursal.encargado.trimmed();
    cuerpo["notas"] = sucursal.notas.trimmed();
    // These four values arrive as Json and may be null; a null goes out as an empty text, so the
    // keys are present in each request. The array holds pointers to the members to avoid copying
    // them. "latitud" and "longitud" below do not get this treatment.
    const std::pair<const char *, const Json *> guardados[] = {{"ciudad", &sucursal.ciudad},
                                                               {"zona", &sucursal.zona},
                                                               {"horario_apertura", &sucursal.horarioApertura},
                                                               {"horario_cierre", &sucursal.horarioCierre}};
    for (const auto &[clave, valor] : guardados)
        cuerpo[clave] = valor->is_null() ? Json("") : *valor;
    cuerpo["latitud"] = sucursal.latitud;
    cuerpo["longitud"] = sucursal.longitud;
    cuerpo["conteo_en_proceso"] = sucursal.conteoEnProceso;
    cuerpo["activa"] = sucursal.activa;
    cuerpo["matriz"] = sucursal.matriz;
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return escribir({.metodo = "POST", .ruta = QStringLiteral("/api/sucursales/guardar"), .cuerpo = cuerpo},
                    QStringLiteral("No se pudo guardar la sucursal"), QStringLiteral("Error guardando sucursal: "));
}

namespace {

// The branch goes in the path and the pharmacy in the query; there is no body, so no user data is
// added as the other branch writes do.
LlamadaMapa llamadaActivarSucursal(qint64 sucursalId) {
    return llamadaEscritura({.metodo = "POST",
                             .ruta = _ruta(QStringLiteral("/api/sucursales/activar/{}"), {sucursalId}),
                             .query = queryFarmaciaActual()},
                            QStringLiteral("No se pudo activar la sucursal"),
                            QStringLiteral("Error activando sucursal: "));
}

LlamadaMapa llamadaDesactivarSucursal(qint64 sucursalId) {
    return llamadaEscritura({.metodo = "POST",
                             .ruta = _ruta(QStringLiteral("/api/sucursales/desactivar/{}"), {sucursalId}),
                             .query = queryFarmaciaActual()},
                            QStringLiteral("No se pudo desactivar la sucursal"),
                            QStringLiteral("Error desactivando sucursal: "));
}

} // namespace

QCoro::Task<Json> activarSucursal(qint64 sucursalId) {
    return _solicitarMapa(llamadaActivarSucursal(sucursalId));
}

QCoro::Task<MapaConEstado> _activarSucursalConEstado(qint64 sucursalId) {
    return _solicitarMapaConEstado(llamadaActivarSucursal(sucursalId));
}

QCoro::Task<Json> desactivarSucursal(qint64 sucursalId) {
    return _solicitarMapa(llamadaDesactivarSucursal(sucursalId));
}

QCoro::Task<MapaConEstado> _desactivarSucursalConEstado(qint64 sucursalId) {
    return _solicitarMapaConEstado(llamadaDesactivarSucursal(sucursalId));
}

QCoro::Task<ListaApi> listarInventarioSucursal(qint64 sucursalId, QString buscar) {
    Query query = queryFarmaciaActual();
    // A search made only of blanks counts as none: the key is left out and the request is marked
    // "grande".
    if (!buscar.trimmed().isEmpty())
        query.append({QStringLiteral("buscar"), buscar.trimmed()});
    // Without a search: the whole branch's inventory.
    const bool todo = buscar.trimmed().isEmpty();
    return _solicitarLista({
        .peticion = {.ruta = _ruta(QStringLiteral("/api/sucursales/inventario/{}"), {sucursalId}),
                     .query = query,
                     .grande = todo},
        .clave = "inventario",
        .lineaLog = QStringLiteral("ERROR LISTANDO INVENTARIO SUCURSAL: "),
    });
}

namespace {

LlamadaMapa llamadaEstadoTransferencia(const QString &estado, const QString &notasRecepcion, qint64 transferenciaId,
                                       int cantidadRecibida) {
    // A count of 0 or less leaves "cantidad_recibida" out, so the server sees no count rather than
    // a zero. The notes are sent even when empty.
    Json cuerpo{{"estado", estado.trimmed()}};
    if (cantidadRecibida > 0)
        cuerpo["cantidad_recibida"] = cantidadRecibida;
    cuerpo["notas_recepcion"] = notasRecepcion.trimmed();
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return llamadaEscritura(
        {.metodo = "POST",
         .ruta = _ruta(QStringLiteral("/api/sucursales/transferencias/{}/estado"), {transferenciaId}),
         .cuerpo = conTenant(cuerpo),
         .limite = 15s},
        QStringLiteral("No se pudo actualizar la transferencia"), QStringLiteral("Error actualizando transferencia: "));
}

} // namespace

QCoro::Task<Json> actualizarEstadoTransferenciaSucursal(QString estado, QString notasRecepcion, qint64 transferenciaId,
                                                        int cantidadRecibida) {
    return _solicitarMapa(llamadaEstadoTransferencia(estado, notasRecepcion, transferenciaId, cantidadRecibida));
}

QCoro::Task<MapaConEstado> _actualizarEstadoTransferenciaSucursalConEstado(QString estado, QString notasRecepcion,
                                                                           qint64 transferenciaId,
                                                                           int cantidadRecibida) {
    return _solicitarMapaConEstado(
        llamadaEstadoTransferencia(estado, notasRecepcion, transferenciaId, cantidadRecibida));
}

// Multi-branch board.

QCoro::Task<Json> obtenerTableroMultisucursal() {
    // Answers the board itself, without an "ok" key. A failure is a map holding just "error", so
    // that key is what a caller has to look for; a null board gives an empty map, which is not an
    // error.
    try {
        Peticion peticion{
            .ruta = QStringLiteral("/api/multisucursal/tablero"), .query = queryTenantActual(), .limite = 20s};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        Json respuesta = _decodeResponse(reply);
        if (!_pasaExito(Exito::Status200YOk, reply, respuesta)) {
            const Json &error = json::campo(respuesta, "error");
            co_return Json{{"error", error.is_null() ? Json("No se pudo cargar multisucursal") : error}};
        }
        Json tablero = std::move(respuesta["tablero"]);
        if (tablero.is_null())
            co_return Json::object();
        if (!tablero.is_object())
            throw tipoInesperado("tablero", tablero, "map");
        co_return std::move(tablero);
    } catch (const std::exception &e) {
        co_return Json{{"error", QStringLiteral("Error cargando multisucursal: ") + _textoExcepcion(e)}};
    } catch (...) {
        co_return Json{{"error", "Error cargando multisucursal: error desconocido"}};
    }
}

QCoro::Task<ListaApi> listarSolicitudesMultisucursal() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/multisucursal/solicitudes"),
                     .query = queryTenantActual(),
                     .limite = 15s},
        .clave = "solicitudes",
    });
}

QCoro::Task<Json> crearSolicitudMultisucursal(SolicitudMultisucursal solicitud) {
    // "sucursal_origen_id" is sent only when above 0, so a request without a chosen source branch
    // does not name one. The user defaults differ from the other writes here: "Usuario" and
    // "usuario" in place of the administrator's.
    Json cuerpo{{"sucursal_solicitante_id", solicitud.sucursalSolicitanteId}};
    if (solicitud.sucursalOrigenId > 0)
        cuerpo["sucursal_origen_id"] = solicitud.sucursalOrigenId;
    cuerpo["codigo"] = solicitud.codigo.trimmed();
    cuerpo["producto_nombre"] = solicitud.productoNombre.trimmed();
    cuerpo["cantidad"] = solicitud.cantidad;
    cuerpo["prioridad"] = solicitud.prioridad.trimmed();
    cuerpo["motivo"] = solicitud.motivo.trimmed();
    agregarUsuarioOperacion(cuerpo, true, "Usuario", "usuario");
    return escribir({.metodo = "POST",
                     .ruta = QStringLiteral("/api/multisucursal/solicitudes"),
                     .cuerpo = conTenant(cuerpo),
                     .limite = 15s},
                    QStringLiteral("No se pudo crear la solicitud"), QStringLiteral("Error creando solicitud: "));
}

namespace {

LlamadaMapa llamadaEstadoSolicitud(const CambioEstadoSolicitud &cambio) {
    // The approved amount and the source branch are sent only when above 0. "crear_transferencia"
    // is sent whether true or false, so the server need not assume a value.
    Json cuerpo{{"estado", cambio.estado.trimmed()}};
    if (cambio.cantidadAprobada > 0)
        cuerpo["cantidad_aprobada"] = cambio.cantidadAprobada;
    if (cambio.sucursalOrigenId > 0)
        cuerpo["sucursal_origen_id"] = cambio.sucursalOrigenId;
    cuerpo["crear_transferencia"] = cambio.crearTransferencia;
    cuerpo["notas_admin"] = cambio.notasAdmin.trimmed();
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return llamadaEscritura(
        {.metodo = "POST",
         .ruta = _ruta(QStringLiteral("/api/multisucursal/solicitudes/{}/estado"), {cambio.solicitudId}),
         .cuerpo = conTenant(cuerpo),
         .limite = 15s},
        QStringLiteral("No se pudo actualizar la solicitud"), QStringLiteral("Error actualizando solicitud: "));
}

LlamadaMapa llamadaTransferenciaBalanceador(const TransferenciaBalanceador &transferencia) {
    // Both branches, the product and the amount go out unchecked by this function, zeros included,
    // so the caller must have filled them in.
    Json cuerpo{
        {"sucursal_origen_id", transferencia.sucursalOrigenId},
        {"sucursal_destino_id", transferencia.sucursalDestinoId},
        {"medicamento_id", transferencia.medicamentoId},
        {"cantidad", transferencia.cantidad},
        {"notas", transferencia.notas.trimmed()},
    };
    agregarUsuarioOperacion(cuerpo, true, "Administrador", "admin");
    return llamadaEscritura({.metodo = "POST",
                             .ruta = QStringLiteral("/api/multisucursal/balanceador/transferencia"),
                             .cuerpo = conTenant(cuerpo),
                             .limite = 15s},
                            QStringLiteral("No se pudo preparar la transferencia"),
                            QStringLiteral("Error preparando transferencia: "));
}

} // namespace

QCoro::Task<Json> cambiarEstadoSolicitudMultisucursal(CambioEstadoSolicitud cambio) {
    return _solicitarMapa(llamadaEstadoSolicitud(cambio));
}

QCoro::Task<MapaConEstado> _cambiarEstadoSolicitudMultisucursalConEstado(CambioEstadoSolicitud cambio) {
    return _solicitarMapaConEstado(llamadaEstadoSolicitud(cambio));
}

QCoro::Task<Json> crearTransferenciaBalanceador(TransferenciaBalanceador transferencia) {
    return _solicitarMapa(llamadaTransferenciaBalanceador(transferencia));
}

QCoro::Task<MapaConEstado> _crearTransferenciaBalanceadorConEstado(TransferenciaBalanceador transferencia) {
    return _solicitarMapaConEstado(llamadaTransferenciaBalanceador(transferencia));
}

QCoro::Task<Json> buscarProductoCercanoMultisucursal(QString buscar, qint64 sucursalId) {
    // A blank search is answered at once without a request. Like the failures below, it carries an
    // empty "sucursales", so a caller can walk the list without first checking "ok".
    const QString texto = buscar.trimmed();
    if (texto.isEmpty())
        co_return Json{{"ok", false}, {"error", "Escribe nombre o codigo del producto"}, {"sucursales", Json::array()}};
    try {
        Query query = queryTenantActual();
        query.append({QStringLiteral("buscar"), texto});
        // The tenant query may already hold a branch, so the given one replaces it instead of
        // being added beside it. An id of 0 or less leaves the query's own branch, if it has one.
        if (sucursalId > 0)
            fijar(query, QStringLiteral("sucursal_id"), QString::number(sucursalId));
        Peticion peticion{.ruta = QStringLiteral("/api/multisucursal/producto-cercano"), .query = std::move(query)};
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        Json resultado = _decodeResponse(reply);
        if (!_pasaExito(Exito::Status200YOk, reply, resultado)) {
            const Json &error = json::campo(resultado, "error");
            co_return Json{{"ok", false},
                           {"error", error.is_null() ? Json("No se pudo buscar el producto") : error},
                           {"sucursales", Json::array()}};
        }
        // A reference into the reply: the filtered rows are put back in the same place, so the
        // reply's other keys reach the caller unchanged. The reference must not be used once the
        // map is moved out by the co_return.
        Json &sucursales = resultado["sucursales"];
        if (!sucursales.is_null() && !sucursales.is_array())
            throw tipoInesperado("sucursales", sucursales, "list");
        sucursales = filtrarTenantActual(std::move(sucursales));
        co_return std::move(resultado);
    } catch (const std::exception &e) {
        co_return Json{{"ok", false},
                       {"error", QStringLiteral("Error buscando producto cercano: ") + _textoExcepcion(e)},
                       {"sucursales", Json::array()}};
    } catch (...) {
        co_return Json{{"ok", false},
                       {"error", "Error buscando producto cercano: error desconocido"},
                       {"sucursales", Json::array()}};
    }
}

} // namespace ApiService
