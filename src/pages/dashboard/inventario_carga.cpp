#include "pages/dashboard/inventario_carga.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/memoria.h"
#include "services/sesion/permisos_pc.h"
#include "core/productos_pc.h"
#include "pages/dashboard/state.h"
#include "services/api/api_inventario.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"

#include <QHash>
#include <QtNumeric>

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A name of the row's own, not the readers' fallback.
bool tieneNombrePropio(const Json &fila) {
    for (const char *clave :
         {"nombre", "nombre_producto", "producto_nombre", "medicamento_nombre", "producto", "medicamento"}) {
        const Json &v = json::campo(fila, clave);
        if (!v.is_null() && !v.is_object() && !json::texto(v).trimmed().isEmpty())
            return true;
    }
    return false;
}

qint64 sumaDeExistencias(qint64 a, qint64 b) {
    qint64 suma = 0;
    if (qAddOverflow(a, b, &suma))
        return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return suma;
}

} // namespace

PcDashboardInventarioCarga::PcDashboardInventarioCarga(PcDashboardPageState &estado, QObject *parent)
    : QObject(parent), _estado(&estado) {}

bool PcDashboardInventarioCarga::vigente() const { return _estado && (!sigueMostrado || sigueMostrado()); }

Json PcDashboardInventarioCarga::_normalizarInventarioPc(Json filas) {
    Json productos = Json::array();
    if (!filas.is_array())
        return productos;
    productos.get_ref<Json::array_t &>().reserve(filas.size());
    for (Json &fila : filas) {
        if (!fila.is_object())
            continue;
        const qint64 id = productos::_productoId(fila);
        QString codigo = productos::_codigoProducto(fila);
        if (id == 0 && codigo.isEmpty() && !tieneNombrePropio(fila))
            continue;
        QString nombre = productos::_nombreProducto(fila);
        const double precio = productos::_precioProducto(fila);
        const qint64 existencia = productos::_stock(fila);
        Json producto = std::move(fila);
        producto["id"] = id;
        producto["codigo"] = std::move(codigo);
        producto["nombre"] = std::move(nombre);
        producto["precio_venta"] = precio;
        producto["existencia"] = existencia;
        productos.push_back(std::move(producto));
    }
    return productos::_ordenarProductosInventarioPc(std::move(productos));
}

Json PcDashboardInventarioCarga::_consolidarInventarioGeneralPc(const Json &productos) {
    Json resultado = Json::array();
    if (!productos.is_array())
        return resultado;
    QHash<QString, qsizetype> posicion;
    for (const Json &p : productos) {
        const QString codigo = lectores::_normalizarTextoPc(productos::_codigoProducto(p));
        const qint64 id = productos::_productoId(p);
        const QString clave = !codigo.isEmpty() ? QStringLiteral("c:") + codigo
                              : id > 0          ? QStringLiteral("i:") + QString::number(id)
                                                : QString();
        if (clave.isEmpty() || !posicion.contains(clave)) {
            if (!clave.isEmpty())
                posicion.insert(clave, static_cast<qsizetype>(resultado.size()));
            resultado.push_back(p);
            continue;
        }
        Json &primero = resultado[static_cast<std::size_t>(posicion.value(clave))];
        primero["existencia"] = sumaDeExistencias(productos::_stock(primero), productos::_stock(p));
    }
    return resultado;
}

bool PcDashboardInventarioCarga::_inventarioGeneralPcActivo() const {
    if (!_estado)
        return false;
    return lectores::_bool(json::campo(_estado->sucursalVentaPc, "inventario_general")) &&
           permisos::puedeVerInventarioGeneralPc();
}

qint64 PcDashboardInventarioCarga::_sucursalInicialPcId() const {
    if (_inventarioGeneralPcActivo())
        return 0;
    if (_estado) {
        const qint64 trabajo = lectores::_entero(json::campo(_estado->sucursalVentaPc, "id"));
        if (trabajo > 0)
            return trabajo;
    }
    if (const qint64 propia = permisos::sucursalUsuarioPcId(); propia > 0)
        return propia;
    return std::max<qint64>(0, ApiService::sucursalActualId());
}

PcDashboardInventarioCarga::InventarioListo PcDashboardInventarioCarga::_prepararInventarioPc(Json filas,
                                                                                         bool normalizar,
                                                                                         bool consolidar) {
    InventarioListo listo;
    listo.productos = normalizar ? _normalizarInventarioPc(std::move(filas)) : std::move(filas);
    if (consolidar)
        listo.productos = _consolidarInventarioGeneralPc(listo.productos);
    listo.textos = InventarioDerivado::textosDeBusqueda(listo.productos);
    return listo;
}

void PcDashboardInventarioCarga::_reemplazarInventario(Json productos, qint64 sucursal, bool filasVacias,
                                                       std::optional<InventarioDerivado::Textos> textos) {
    if (!_estado)
        return;
    const quint64 turno = _turnosInventario.tomar();
    _turnosInventario.aterrizar(turno);
    _estado->productosInventario = std::move(productos);
    if (textos)
        _estado->usarTextosInventario(std::move(*textos));
    _deCargaCompleta = DeCargaCompleta{sucursal, filasVacias, ++_generacionInventario};
}

QCoro::Task<> PcDashboardInventarioCarga::cargarInventarioPc(bool silencioso, bool trasCargaCompleta) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!vigente())
        co_return;
    const std::optional<DeCargaCompleta> deCargaCompleta =
        trasCargaCompleta ? std::exchange(_deCargaCompleta, std::nullopt) : std::nullopt;
    _deCargaCompleta.reset();
    const quint64 turno = _turnosInventario.tomar();
    if (!silencioso) {
        _estado->cargandoInventario = true;
        _estado->notificar();
    }
    auto fallar = [&] {
        if (_turnosInventario.esUltimo(turno))
            _estado->cargandoInventario = false;
        _estado->notificar();
        if (!silencioso && snack)
            snack(QStringLiteral("No se pudo cargar el inventario."), true);
    };
    try {
        auto salud = ApiService::servidorActivo();
        const bool activo = co_await salud;
        if (!yo || !vigente())
            co_return;
        if (!activo) {
            if (_turnosInventario.aterrizar(turno)) {
                _estado->servidorOnline = false;
                _estado->modoOffline = true;
            }
            if (_turnosInventario.esUltimo(turno))
                _estado->cargandoInventario = false;
            _estado->notificar();
            co_return;
        }

        const bool general = _inventarioGeneralPcActivo();
        const qint64 sucursal = general ? 0 : _sucursalInicialPcId();
        // The full load asked the same question a moment ago.
        const bool reutilizar = deCargaCompleta && deCargaCompleta->sucursal == sucursal &&
                                deCargaCompleta->generacion == _generacionInventario;
        ApiService::ListaApi filas;
        bool vacias = false;
        if (reutilizar) {
            filas.ok = true;
            vacias = deCargaCompleta->filasVacias;
        } else {
            auto pedido = ApiService::obtenerMedicamentos(sucursal);
            filas = co_await pedido;
            vacias = filas.filas.empty();
        }
        const bool deSucursal = filas.ok && vacias && !general && sucursal > 0;
        if (deSucursal) {
            auto pedido = ApiService::listarInventarioSucursal(sucursal);
            filas = co_await pedido;
        }
        if (!yo || !vigente())
            co_return;
        if (!filas.ok) {
            fallar();
            co_return;
        }
        // Reused, the state still holds the full load's list, already normalised.
        const bool yaEnEstado = reutilizar && !deSucursal && _generacionInventario == deCargaCompleta->generacion;
        std::optional<InventarioListo> listo;
        if (!yaEnEstado || general) {
            auto crudas = std::make_shared<Json>(yaEnEstado ? _estado->productosInventario : std::move(filas.filas));
            const bool normalizar = !yaEnEstado;
            auto preparar = aparte::enOtroHilo<InventarioListo>(
                [crudas, normalizar, general] { return _prepararInventarioPc(std::move(*crudas), normalizar, general); });
            listo = co_await preparar;
            if (!yo || !vigente())
                co_return;
        }
        if (_turnosInventario.aterrizar(turno)) {
            if (listo) {
                _estado->productosInventario = std::move(listo->productos);
                _estado->usarTextosInventario(std::move(listo->textos));
                ++_generacionInventario;
            }
            _estado->servidorOnline = true;
            _estado->modoOffline = false;
        }
        if (_turnosInventario.esUltimo(turno))
            _estado->cargandoInventario = false;
        _estado->notificar();
        memoria::devolverLibre();
    } catch (const std::exception &) {
        if (yo && vigente())
            fallar();
    } catch (...) {
        if (yo && vigente())
            fallar();
    }
}

QCoro::Task<> PcDashboardInventarioCarga::cargarMultisucursalPc(bool silencioso) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!vigente() || !permisos::puedeOperarMultisucursalPc())
        co_return;
    if (!silencioso && _estado->cargandoMultisucursal)
        co_return;
    const quint64 turno = _turnosMultisucursal.tomar();
    ++_multisucursalEnCurso;
    _estado->cargandoMultisucursal = true;
    _estado->notificar();

    const bool conTablero = permisos::puedeAdministrarCadenaPc();
    ApiService::ListaApi sucursales;
    ApiService::ListaApi solicitudes;
    Json tablero = Json{{"error", ""}};
    try {
        auto sucursalesPedido = ApiService::listarSucursales();
        auto solicitudesPedido = ApiService::listarSolicitudesMultisucursal();
        if (conTablero) {
            auto tableroPedido = ApiService::obtenerTableroMultisucursal();
            tablero = co_await tableroPedido;
        }
        sucursales = co_await sucursalesPedido;
        solicitudes = co_await solicitudesPedido;
    } catch (...) {
        // Whatever arrived stands; the rest keeps what it held.
    }
    if (!yo)
        co_return;
    --_multisucursalEnCurso;
    if (!vigente())
        co_return;
    if (_turnosMultisucursal.aterrizar(turno)) {
        if (sucursales.ok)
            _estado->listaSucursales = sucursales.filas;
        if (solicitudes.ok)
            _estado->solicitudesMultisucursal = solicitudes.filas;
        if (conTablero) {
            const Json &error = json::campo(tablero, "error");
            if (error.is_null())
                _estado->tableroMultisucursal = lectores::_map(tablero);
            if (!silencioso)
                _estado->mensajeMultisucursal = error.is_null() ? QString() : lectores::_texto(error);
        }
    }
    _estado->cargandoMultisucursal = _multisucursalEnCurso > 0;
    _estado->notificar();
}
