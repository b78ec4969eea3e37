#include "venta/selecciones_venta.h"

#include "core/lectores.h"
#include "services/sesion/permisos_pc.h"
#include "venta/cliente_venta.h"
#include "venta/sucursal_venta.h"

#include <QPointer>

namespace venta {

SeleccionesVentaPc::SeleccionesVentaPc(CamposVenta campos, QObject *parent) : QObject(parent), _campos(campos) {}

bool SeleccionesVentaPc::mostrado() const {
    return !sigueMostrado || sigueMostrado();
}

void SeleccionesVentaPc::avisar(const QString &texto, Tono tono) const {
    if (mensaje)
        mensaje(texto, tono);
}

void SeleccionesVentaPc::rehacer() const {
    if (notificar)
        notificar();
}

QCoro::Task<> SeleccionesVentaPc::recargarTodo() {
    if (cargarTodo) {
        auto carga = cargarTodo();
        co_await carga;
    }
}

qint64 SeleccionesVentaPc::sucursalVentaPcId() const {
    return venta::sucursalVentaPcId(_campos.sucursalVentaPc);
}

QString SeleccionesVentaPc::sucursalVentaPcNombre() const {
    return venta::sucursalVentaPcNombre(_campos.sucursalVentaPc);
}

bool SeleccionesVentaPc::inventarioGeneralPcSeleccionado() const {
    return venta::inventarioGeneralPcSeleccionado(_campos.sucursalVentaPc);
}

qint64 SeleccionesVentaPc::clienteVentaPcId() const {
    return venta::clienteVentaPcId(_campos.clienteVentaPc);
}

QString SeleccionesVentaPc::clienteVentaPcNombre() const {
    return venta::clienteVentaPcNombre(_campos.clienteVentaPc);
}

Json SeleccionesVentaPc::_sucursalesVentaPcDisponibles() const {
    return venta::_sucursalesVentaPcDisponibles(_campos.listaSucursales);
}

Json SeleccionesVentaPc::_clientesVentaPcDisponibles() const {
    return venta::_clientesVentaPcDisponibles(_campos.listaClientes);
}

QCoro::Task<> SeleccionesVentaPc::_prepararSeleccionesVentaPc() {
    const std::optional<qint64> guardada = _obtenerSucursalPcGuardada();
    if (!mostrado())
        co_return;
    SucursalPreparada preparada =
        _elegirSucursalVentaPc(_campos.listaSucursales, guardada, sucursalVentaPcId(), _campos.listaSucursalesCargada);
    const qint64 antes = sucursalVentaPcId();
    _campos.clienteVentaPc = _clienteGeneralVentaPcVirtual();
    _campos.listaSucursales = std::move(preparada.lista);
    _campos.sucursalVentaPc = std::move(preparada.elegida);
    rehacer();
    if (sucursalVentaPcId() != antes)
        Q_EMIT sucursalVentaCambiada();
    if (const qint64 id = sucursalVentaPcId(); id > 0)
        _guardarSucursalPcSeleccionada(id);
}

QCoro::Task<> SeleccionesVentaPc::_seleccionarSucursalVentaPc(Json sucursal) {
    const qint64 id = lectores::_entero(json::campo(sucursal, "id"));
    if (id < 0)
        co_return;
    if (id == 0 && !permisos::puedeVerInventarioGeneralPc()) {
        avisar(QStringLiteral("El inventario general solo esta disponible para administrador."), Tono::error);
        co_return;
    }
    const bool visible = mostrado();
    if (visible) {
        _campos.clienteVentaPc = _clienteGeneralVentaPcVirtual();
        _campos.sucursalVentaPc = std::move(sucursal);
        _campos.carritoPc = Json::array();
        _campos.busquedaVenta.clear();
        _campos.cantidadVenta = QStringLiteral("1");
        rehacer();
        Q_EMIT sucursalVentaCambiada();
    }
    _guardarSucursalPcSeleccionada(id);
    // The inventory on screen must be the chosen branch's wherever the sale
    // is: the quick catalogue's stock would otherwise be another branch's.
    if (visible && recargarInventario) {
        auto inventario = recargarInventario();
        co_await inventario;
    }
}

void SeleccionesVentaPc::_seleccionarClienteVentaPc(qint64 id, const QString &nombre) {
    if (!mostrado())
        return;
    Json cliente = _buscarClienteVentaPc(id, _clientesVentaPcDisponibles(), nombre);
    if (cliente.is_null())
        return;
    _campos.clienteVentaPc = std::move(cliente);
    rehacer();
}

QCoro::Task<> SeleccionesVentaPc::sucursalCreada(AltaEnServidor alta, QString nombre) {
    const QPointer<SeleccionesVentaPc> yo(this);
    auto carga = recargarTodo();
    co_await carga;
    if (!yo || !mostrado())
        co_return;
    const Json encontrada = _buscarSucursalVentaPc(alta.id, _sucursalesVentaPcDisponibles(), nombre);
    if (encontrada.is_null()) {
        avisar(QStringLiteral("Sucursal guardada, pero no se pudo seleccionar para vender."), Tono::aviso);
        co_return;
    }
    auto seleccion = _seleccionarSucursalVentaPc(encontrada);
    co_await seleccion;
    if (!yo || !mostrado())
        co_return;
    avisar(QStringLiteral("Sucursal lista para vender."), Tono::exito);
}

QCoro::Task<> SeleccionesVentaPc::clienteCreado(AltaEnServidor alta, QString nombre) {
    const QPointer<SeleccionesVentaPc> yo(this);
    auto carga = recargarTodo();
    co_await carga;
    if (!yo || !mostrado())
        co_return;
    // A reply without an id is no choice of the general client: the new
    // client is looked up by the typed name alone.
    const qint64 id = alta.id > 0 ? alta.id : -1;
    if (_buscarClienteVentaPc(id, _clientesVentaPcDisponibles(), nombre).is_null()) {
        avisar(QStringLiteral("Cliente guardado, pero no se pudo seleccionar para esta venta."), Tono::aviso);
        co_return;
    }
    _seleccionarClienteVentaPc(id, nombre);
    avisar(QStringLiteral("Cliente listo para esta venta."), Tono::exito);
}

} // namespace venta
