/*
 * Keeps the branch and the client of the current sale consistent with its cart. Every change
 * writes the fields in _campos first, then asks for a redraw, then signals a new branch, so
 * listeners find the fields already updated. A change of branch empties the cart and puts the
 * client back to the general one, and no branch is changed by hand during a checkout. The two
 * "creada/creado" paths reload the lists first and then select the new entry.
 */
#include "venta/selecciones_venta.h"

#include "core/lectores.h"
#include "services/sesion/permisos_pc.h"
#include "venta/cliente_venta.h"
#include "venta/sucursal_venta.h"

#include <QPointer>

namespace venta {

namespace {

// The same working branch: the same id, both the general entry or neither.
bool mismaSucursal(const Json &actual, const Json &otra) {
    // With no current branch the answer is false, even when the other is null too.
    return !actual.is_null() && sucursalVentaPcId(actual) == sucursalVentaPcId(otra) &&
           inventarioGeneralPcSeleccionado(actual) == inventarioGeneralPcSeleccionado(otra);
}

} // namespace

QString mensajeCarritoDeOtraSucursal(const QString &sucursal) {
    return QStringLiteral("Sucursal de venta: ") + sucursal +
           QStringLiteral(". Se vacio el carrito: tenia productos de otra sucursal.");
}

SeleccionesVentaPc::SeleccionesVentaPc(CamposVenta campos, QObject *parent) : QObject(parent), _campos(campos) {}

bool SeleccionesVentaPc::mostrado() const {
    // Without a callback the page counts as shown.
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

// Nothing is awaited here, so the whole preparation runs in one piece and needs no guard against
// the object's destruction.
QCoro::Task<> SeleccionesVentaPc::_prepararSeleccionesVentaPc() {
    const std::optional<qint64> guardada = _obtenerSucursalPcGuardada();
    if (!mostrado())
        co_return;
    SucursalPreparada preparada =
        _elegirSucursalVentaPc(_campos.listaSucursales, guardada, sucursalVentaPcId(), _campos.listaSucursalesCargada);
    // Copied before the fields are overwritten; the comparison below needs the branch as it was.
    const Json anterior = _campos.sucursalVentaPc;
    _campos.clienteVentaPc = _clienteGeneralVentaPcVirtual();
    _campos.listaSucursales = std::move(preparada.lista);
    _campos.sucursalVentaPc = std::move(preparada.elegida);
    // The second condition is needed because mismaSucursal is false for a null first argument:
    // from none to none is no change, from none to a branch is one.
    const bool cambiada = !mismaSucursal(anterior, _campos.sucursalVentaPc) &&
                          (!anterior.is_null() || !_campos.sucursalVentaPc.is_null());
    // The lines were the former branch's: sold here they would take that
    // branch's products from this one's stock.
    const bool soltarCarrito =
        cambiada && !anterior.is_null() && !lectores::_lista(_campos.carritoPc).empty() && !enCobroVenta();
    // A cart filled before any branch was set is kept, and so is one whose checkout is running.
    if (soltarCarrito)
        _campos.carritoPc = Json::array();
    rehacer();
    if (cambiada)
        Q_EMIT sucursalVentaCambiada();
    if (soltarCarrito)
        avisar(mensajeCarritoDeOtraSucursal(sucursalVentaPcNombre()), Tono::aviso);
    // The general inventory has id 0 and is not stored from here; an explicit choice in
    // seleccionarSucursal does store it.
    if (const qint64 id = sucursalVentaPcId(); id > 0)
        _guardarSucursalPcSeleccionada(id);
}

QCoro::Task<> SeleccionesVentaPc::_seleccionarSucursalVentaPc(Json sucursal) {
    return seleccionarSucursal(std::move(sucursal), true);
}

// `avisarCarrito` is false when the caller gives its own message about the emptied cart.
QCoro::Task<> SeleccionesVentaPc::seleccionarSucursal(Json sucursal, bool avisarCarrito) {
    const qint64 id = lectores::_entero(json::campo(sucursal, "id"));
    if (id < 0)
        co_return;
    // Id 0 stands for the general inventory, which needs a permission of its own.
    if (id == 0 && !permisos::puedeVerInventarioGeneralPc()) {
        avisar(QStringLiteral("El inventario general solo esta disponible para administrador."), Tono::error);
        co_return;
    }
    if (enCobroVenta()) {
        // The sale sent names this branch; a refusal gives its cart back here.
        avisar(QStringLiteral("Espera a que termine el cobro para cambiar la sucursal de venta."), Tono::aviso);
        // No field has changed; the redraw puts the branch that stays back on display.
        rehacer();
        co_return;
    }
    // Read once for the whole method. If the page is no longer shown the sale's fields are left
    // alone, but the choice is still saved for the next time.
    const bool visible = mostrado();
    // Choosing the current branch again must not cost the user the cart, so it is only saved.
    if (visible && mismaSucursal(_campos.sucursalVentaPc, sucursal)) {
        _guardarSucursalPcSeleccionada(id);
        co_return;
    }
    if (visible) {
        // Taken before the cart is emptied below; afterwards it would be false in every case.
        const bool conLineas = !lectores::_lista(_campos.carritoPc).empty();
        _campos.clienteVentaPc = _clienteGeneralVentaPcVirtual();
        _campos.sucursalVentaPc = std::move(sucursal);
        _campos.carritoPc = Json::array();
        _campos.busquedaVenta.clear();
        _campos.cantidadVenta = QStringLiteral("1");
        rehacer();
        Q_EMIT sucursalVentaCambiada();
        if (conLineas && avisarCarrito)
            avisar(mensajeCarritoDeOtraSucursal(sucursalVentaPcNombre()), Tono::aviso);
    }
    _guardarSucursalPcSeleccionada(id);
    // The inventory on screen must be the chosen branch's wherever the sale
    // is: the quick catalogue's stock would otherwise be another branch's.
    if (visible && recargarInventario) {
        // This wait is the last step and no member is used after it, so no guarded pointer is
        // needed.
        auto inventario = recargarInventario();
        co_await inventario;
    }
}

void SeleccionesVentaPc::_seleccionarClienteVentaPc(qint64 id, const QString &nombre) {
    if (!mostrado())
        return;
    Json cliente = _buscarClienteVentaPc(id, _clientesVentaPcDisponibles(), nombre);
    // When neither id nor name leads to a client, the present one stays.
    if (cliente.is_null())
        return;
    _campos.clienteVentaPc = std::move(cliente);
    rehacer();
}

QCoro::Task<> SeleccionesVentaPc::sucursalCreada(AltaEnServidor alta, QString nombre) {
    const QPointer<SeleccionesVentaPc> yo(this);
    // The new branch can only be found once the lists have been loaded again. The object may have
    // been destroyed during the wait, hence the test of `yo` that follows.
    auto carga = recargarTodo();
    co_await carga;
    if (!yo || !mostrado())
        co_return;
    const Json encontrada = _buscarSucursalVentaPc(alta.id, _sucursalesVentaPcDisponibles(), nombre);
    // During a checkout the new branch is left unselected and one warning says so, instead of the
    // refusal that seleccionarSucursal would show.
    if (encontrada.is_null() || enCobroVenta()) {
        avisar(QStringLiteral("Sucursal guardada, pero no se pudo seleccionar para vender."), Tono::aviso);
        co_return;
    }
    // Worked out before the selection, which empties the cart and makes the new branch the current
    // one.
    const bool conLineas = !lectores::_lista(_campos.carritoPc).empty() &&
                           !mismaSucursal(_campos.sucursalVentaPc, encontrada);
    auto seleccion = seleccionarSucursal(encontrada, false);
    co_await seleccion;
    // The selection may wait for the inventory to reload, so object and page are tested a second
    // time.
    if (!yo || !mostrado())
        co_return;
    // One message: the cart's lines went with the former branch.
    avisar(conLineas ? QStringLiteral("Sucursal lista para vender. Se vacio el carrito: tenia productos de otra "
                                      "sucursal.")
                     : QStringLiteral("Sucursal lista para vender."),
           Tono::exito);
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
    // _seleccionarClienteVentaPc returns silently when it finds nobody, so the same search is made
    // here first; otherwise the success message would follow a selection that never happened.
    if (_buscarClienteVentaPc(id, _clientesVentaPcDisponibles(), nombre).is_null()) {
        avisar(QStringLiteral("Cliente guardado, pero no se pudo seleccionar para esta venta."), Tono::aviso);
        co_return;
    }
    _seleccionarClienteVentaPc(id, nombre);
    avisar(QStringLiteral("Cliente listo para esta venta."), Tono::exito);
}

} // namespace venta
