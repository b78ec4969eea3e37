/*
 * Carries a supplier purchase from the product search to the save. A search fills the name, an
 * empty price and the branch stock; the typed fields then become the request body, which both the
 * last check and the save use. The save runs the checks first, reads the supplier's purchases,
 * sends, and reads them again if the outcome is unknown. The object may be destroyed while a
 * coroutine waits, so each one holds a QPointer and tests it before touching members again.
 */
#include "services/inventario/entrada_proveedor.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/proveedores_pc.h"
#include "services/api/api_respuesta.h"
#include "services/inventario/lecturas_confirmacion.h"

#include <QPointer>

#include <limits>
#include <utility>

namespace inventario {

using lectores::_map;

EntradaProveedorPc::EntradaProveedorPc(const Json &proveedores, const Json &inicial, qint64 sucursalId, QObject *parent)
    : QObject(parent), _proveedores(Json::array()), _sucursalId(sucursalId), _busqueda(new ProductoPorCodigo(this)) {
    // The stock belongs to the found product, so it is cleared before `cambio` is passed on;
    // listeners then do not see the stock of a forgotten product.
    connect(_busqueda, &ProductoPorCodigo::cambio, this, [this] {
        if (!_busqueda->producto())
            _stockActual.reset();
        Q_EMIT cambio();
    });
    for (const Json &p : lectores::_lista(proveedores))
        _proveedores.push_back(_map(p));
    _proveedor = _map(inicial);
    if (_proveedor.empty() && !_proveedores.empty())
        _proveedor = _proveedores.front();
    _proveedorId = proveedores::_idProveedorPc(_proveedor);
}

// With id 0 the first supplier is still the one shown, but the stored id is 0, so rechazo()
// refuses the save.
void EntradaProveedorPc::elegirProveedor(qint64 id) {
    _proveedorId = id;
    _proveedor = _proveedores.empty() ? Json::object() : _proveedores.front();
    for (const Json &p : _proveedores) {
        if (id > 0 && proveedores::_idProveedorPc(p) == id) {
            _proveedor = p;
            break;
        }
    }
    Q_EMIT cambio();
}

// The static null lets a reference be returned when nothing is found. The reference follows the
// current search, so code that awaits needs a copy.
const Json &EntradaProveedorPc::productoEncontrado() const {
    static const Json ninguno;
    return _busqueda->producto() ? *_busqueda->producto() : ninguno;
}

QCoro::Task<EntradaProveedorPc::Busqueda> EntradaProveedorPc::buscar() {
    const QPointer<EntradaProveedorPc> vivo(this);
    const ProductoPorCodigo::Busqueda r = co_await _busqueda->buscar();
    if (!vivo || r == ProductoPorCodigo::Busqueda::Superada)
        co_return Busqueda::Descartada;
    if (r == ProductoPorCodigo::Busqueda::SinCodigo)
        co_return Busqueda::SinCodigo;
    if (r == ProductoPorCodigo::Busqueda::NoEncontrado)
        co_return Busqueda::NoEncontrado;
    // Copied because the search may replace or forget its product during the stock request; the
    // copy is what the later comparison is made against.
    const Json producto = productoEncontrado();
    nombreProducto = productos::_nombreProducto(producto);
    const double precio = lectores::_numero(json::campo(producto, "precio_compra"));
    // A price already typed is kept; into an empty field, 12.5 goes as "12.50".
    if (precio > 0 && precioCompra.trimmed().isEmpty())
        precioCompra = QString::number(precio, 'f', 2);
    _stockActual.reset();
    // A counter rather than a flag, because searches can overlap: with two stock requests waiting,
    // the first to end leaves 1 and buscando() stays true.
    ++_consultandoStock;
    Q_EMIT cambio();
    const qint64 sucursal = _sucursalId;
    const QString codigo = _busqueda->codigo();
    const ApiService::ListaApi enSucursal = co_await ApiService::listarInventarioSucursal(sucursal, codigo);
    if (!vivo)
        co_return Busqueda::Descartada;
    --_consultandoStock;
    // The code may have changed meanwhile, forgetting the product.
    const bool vigente = productoEncontrado() == producto;
    if (vigente)
        _stockActual = stockEnSucursal(enSucursal, producto);
    Q_EMIT cambio();
    co_return vigente ? Busqueda::Encontrado : Busqueda::Descartada;
}

std::optional<QString> EntradaProveedorPc::rechazo() const {
    if (_proveedorId <= 0)
        return QStringLiteral("Selecciona un proveedor.");
    if (nombreProducto.trimmed().isEmpty())
        return QStringLiteral("Escribe el producto surtido.");
    const qint64 unidades = lectores::_entero(Json(cantidad.trimmed().toStdString()));
    if (unidades <= 0)
        return QStringLiteral("La cantidad debe ser mayor a 0.");
    // Sent as a 32-bit number, which a larger one would wrap.
    if (unidades > std::numeric_limits<int>::max())
        return QStringLiteral("La cantidad es demasiado grande.");
    // A purchase that does not add stock may name a product without an id.
    if (sumarInventario && productos::_productoId(productoEncontrado()) < 1)
        return QStringLiteral("Para sumar inventario busca un producto existente por codigo.");
    // Comes last because it builds the whole body, whose quantity is cast to int; the range has
    // been checked by then.
    return bloqueo();
}

// Does not validate: the cast to int relies on the limit in rechazo(). Without a product id of at
// least 1, `medicamentoId` goes as null.
ApiService::CompraProveedor EntradaProveedorPc::compra() const {
    const qint64 id = productos::_productoId(productoEncontrado());
    return {
        .proveedorId = _proveedorId,
        .medicamentoId = id >= 1 ? Json(id) : Json(),
        .codigo = _busqueda->codigo(),
        .nombreProducto = nombreProducto.trimmed(),
        .cantidad = static_cast<int>(lectores::_entero(Json(cantidad.trimmed().toStdString()))),
        .precioCompra = lectores::_numero(Json(precioCompra.trimmed().toStdString())),
        .lote = lote.trimmed(),
        .caducidad = caducidad.trimmed(),
        .notas = notas.trimmed(),
        .sumarInventario = sumarInventario,
        .actualizarPrecioCompra = actualizarCosto,
        .sucursalId = _sucursalId,
    };
}

// Without a supplier or a name there is no purchase to compare yet, so nothing blocks; rechazo()
// reports those gaps itself.
std::optional<QString> EntradaProveedorPc::bloqueo() const {
    if (!pendiente || _proveedorId <= 0 || nombreProducto.trimmed().isEmpty())
        return std::nullopt;
    return pendiente(compra());
}

QCoro::Task<EntradaProveedorPc::Registro> EntradaProveedorPc::registrar() {
    Registro registro;
    if (_guardando) {
        registro.respuesta = Json{{"ok", false}, {"error", "Ya se esta registrando la entrada."}};
        co_return registro;
    }
    if (const std::optional<QString> motivo = rechazo()) {
        registro.respuesta = Json{{"ok", false}, {"error", *motivo}};
        co_return registro;
    }
    // Set before the first co_await, so a second call made while this one is suspended is turned
    // away above.
    _guardando = true;
    Q_EMIT cambio();
    const QPointer<EntradaProveedorPc> vivo(this);
    // The body is fixed here. Fields edited during the waits change neither what is sent nor what
    // is looked for afterwards.
    const ApiService::CompraProveedor cuerpo = compra();
    // The purchases as they were, to tell this one apart should its answer not come.
    auto lecturaAntes = leerComprasProveedor(cuerpo.proveedorId);
    const std::optional<Json> antes = co_await lecturaAntes;
    // Nothing has been sent yet, so stopping here leaves the outcome as NoHecha. Once the request
    // is out, its result is reported even if the object is gone.
    if (!vivo) {
        registro.respuesta = Json{{"ok", false}, {"error", "La entrada se cerro antes de registrarse."}};
        co_return registro;
    }
    auto envio = ApiService::_registrarProductoProveedorConEstado(cuerpo);
    const ApiService::MapaConEstado enviado = co_await envio;
    registro.respuesta = enviado.respuesta;
    // An explicit ok wins; a reply that leaves the result unknown is kept apart from a refusal,
    // since the purchase may have been stored.
    registro.desenlace = ApiService::okVerdadero(enviado.respuesta)   ? sinrespuesta::Desenlace::Hecha
                         : ApiService::_resultadoDesconocido(enviado) ? sinrespuesta::Desenlace::SinSaber
                                                                      : sinrespuesta::Desenlace::NoHecha;
    // The lists read before and after the send decide the outcome. Either may be absent, and
    // vistoCompra() receives them as they are.
    if (registro.desenlace == sinrespuesta::Desenlace::SinSaber && vivo) {
        registro.sinRespuesta = true;
        Q_EMIT consultando();
        auto lecturaDespues = leerComprasProveedor(cuerpo.proveedorId);
        const std::optional<Json> despues = co_await lecturaDespues;
        registro.leida = despues.has_value();
        registro.desenlace = vistoCompra(antes, despues, cuerpo);
    }
    if (vivo) {
        // Released only after the second read, so no new save can start while the outcome of this
        // one is being settled.
        _guardando = false;
        Q_EMIT cambio();
    }
    co_return registro;
}

QString _errorDeRespuesta(const Json &respuesta, const QString &fallback) {
    return lectores::_texto(json::campo(respuesta, "error"), fallback);
}

} // namespace inventario
