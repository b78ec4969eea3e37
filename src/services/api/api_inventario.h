#pragma once

// Server routines for products, suppliers, branches and the multi-branch
// board. Like every wrapper they never throw: map routines answer "ok" false
// with an "error" to show, list routines an empty `filas`.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace ApiService {

// Products.

// `sucursalId` 0 asks an administrator's whole chain, anyone else's own branch.
QCoro::Task<ListaApi> obtenerMedicamentos(qint64 sucursalId = 0);
// Normalises the product, marks it when it is a controlled medicine, scopes it
// to the tenant and saves it. "ok" true carries "message" and "data".
QCoro::Task<Json> guardarMedicamentoResultado(Json producto);
QCoro::Task<bool> guardarMedicamento(Json producto);
QCoro::Task<Json> eliminarMedicamento(qint64 productoId);
QCoro::Task<Json> agregarStock(QString codigo, int cantidad, QString caducidad, qint64 sucursalId);
// The same writes with what came on the wire, for a caller that must tell a
// write whose answer did not come from one that failed.
QCoro::Task<MapaConEstado> _guardarMedicamentoConEstado(Json producto);
QCoro::Task<MapaConEstado> _eliminarMedicamentoConEstado(qint64 productoId);
QCoro::Task<MapaConEstado> _agregarStockConEstado(QString codigo, int cantidad, QString caducidad, qint64 sucursalId);
// The product of the tenant with that code, or null.
QCoro::Task<Json> buscarPorCodigo(QString codigo);
QCoro::Task<ListaApi> listarImagenesProductoPendientes();

// Suppliers.

struct ProveedorGuardar {
    QString contacto;
    QString direccion;
    QString email;
    std::optional<qint64> id; // none creates a supplier
    QString nombre;
    QString notas;
    QString rfc;
    QString telefono;
};

struct CompraProveedor {
    qint64 proveedorId = 0;
    Json medicamentoId; // sent as given; null for a product not yet in the inventory
    QString codigo;
    QString nombreProducto;
    int cantidad = 0;
    double precioCompra = 0.0;
    QString lote;
    QString caducidad; // empty sends null
    QString notas;
    bool sumarInventario = false;
    bool actualizarPrecioCompra = false;
    qint64 sucursalId = 0;
};

QCoro::Task<ListaApi> listarProveedores();
QCoro::Task<Json> guardarProveedor(ProveedorGuardar proveedor);
QCoro::Task<ListaApi> obtenerHistorialProveedor(qint64 proveedorId);
QCoro::Task<Json> registrarProductoProveedor(CompraProveedor compra);
QCoro::Task<MapaConEstado> _registrarProductoProveedorConEstado(CompraProveedor compra);

// Branches.

struct SucursalGuardar {
    bool activa = true;
    QString direccion;
    QString encargado;
    QString nombre;
    QString notas;
    QString telefono;
    std::optional<qint64> id; // none creates a branch
    double latitud = 0.0;
    double longitud = 0.0;
    bool matriz = false;
    // What the branch editor does not show, sent back as the branch was
    // loaded so a save does not blank it; unset sends the empty text (false).
    Json ciudad;
    Json zona;
    Json horarioApertura;
    Json horarioCierre;
    bool conteoEnProceso = false;
};

QCoro::Task<ListaApi> listarSucursales();
QCoro::Task<Json> guardarSucursal(SucursalGuardar sucursal);
QCoro::Task<Json> activarSucursal(qint64 sucursalId);
QCoro::Task<Json> desactivarSucursal(qint64 sucursalId);
QCoro::Task<ListaApi> listarInventarioSucursal(qint64 sucursalId, QString buscar = QString());
QCoro::Task<Json> actualizarEstadoTransferenciaSucursal(QString estado, QString notasRecepcion, qint64 transferenciaId,
                                                        int cantidadRecibida = 0);
// The board's writes again, with what came on the wire: a write whose answer
// never came may have been carried out (_resultadoDesconocido).
QCoro::Task<MapaConEstado> _activarSucursalConEstado(qint64 sucursalId);
QCoro::Task<MapaConEstado> _desactivarSucursalConEstado(qint64 sucursalId);
QCoro::Task<MapaConEstado> _actualizarEstadoTransferenciaSucursalConEstado(QString estado, QString notasRecepcion,
                                                                           qint64 transferenciaId,
                                                                           int cantidadRecibida = 0);

// Multi-branch board.

struct SolicitudMultisucursal {
    int cantidad = 0;
    QString codigo;
    QString motivo;
    QString prioridad;
    QString productoNombre;
    qint64 sucursalOrigenId = 0; // 0: let the server choose
    qint64 sucursalSolicitanteId = 0;
};

struct CambioEstadoSolicitud {
    bool crearTransferencia = false;
    QString estado;
    QString notasAdmin;
    qint64 solicitudId = 0;
    int cantidadAprobada = 0;
    qint64 sucursalOrigenId = 0;
};

struct TransferenciaBalanceador {
    int cantidad = 0;
    qint64 medicamentoId = 0;
    QString notas;
    qint64 sucursalDestinoId = 0;
    qint64 sucursalOrigenId = 0;
};

// The board itself (no "ok" key); a failure is a map holding "error".
QCoro::Task<Json> obtenerTableroMultisucursal();
QCoro::Task<ListaApi> listarSolicitudesMultisucursal();
QCoro::Task<Json> crearSolicitudMultisucursal(SolicitudMultisucursal solicitud);
QCoro::Task<Json> cambiarEstadoSolicitudMultisucursal(CambioEstadoSolicitud cambio);
QCoro::Task<Json> crearTransferenciaBalanceador(TransferenciaBalanceador transferencia);
QCoro::Task<MapaConEstado> _cambiarEstadoSolicitudMultisucursalConEstado(CambioEstadoSolicitud cambio);
QCoro::Task<MapaConEstado> _crearTransferenciaBalanceadorConEstado(TransferenciaBalanceador transferencia);
// "ok", "error" on failure, and "sucursales": the tenant's branches that hold it.
QCoro::Task<Json> buscarProductoCercanoMultisucursal(QString buscar, qint64 sucursalId);

} // namespace ApiService
