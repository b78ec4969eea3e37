#pragma once

// Server routines of the point of sale and the cash register: sales, their
// history and cancellation, the cash closing, the daily report, clients and
// the queue of codes scanned for this PC.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

namespace ApiService {

// What a sale registration carries, in the order of its body. The checkout
// leaves the payment, tax and discount extras at their defaults; the offline
// synchroniser fills them from its rows.
struct DatosRegistroVenta {
    Json items = Json::array();
    QString metodoPago;
    QString proveedorPago;
    QString referenciaPago;
    std::optional<qint64> clienteId; // none: the general client
    QString clienteNombre;
    // The sale's own id, so the server can tell a sale sent twice.
    QString uuidVentaLocal;
    qint64 farmaciaId = 0; // below 1: the current pharmacy
    qint64 sucursalId = 0; // below 1: the user's branch
    double subtotal = 0.0;
    double impuestoTotal = 0.0;
    double total = 0.0;
    double descuentoTotal = 0.0;
    QString descuentoTipo;
    double descuentoValor = 0.0;
    QString descuentoMotivo;
    // A sale sent again: when it was made (an added key "fecha_local") and
    // who made it (in place of whoever is signed in now). Empty: not sent,
    // and the current user.
    QString fechaLocal;
    std::optional<Json> usuarioId;
    QString usuarioNombre;
    QString usuarioRol;
};

struct DatosCliente {
    QString nombre;
    QString telefono;
    QString email;
    QString direccion;
    QString rfc;
};

QCoro::Task<Json> registrarVenta(DatosRegistroVenta venta);
// The same, with the status and the decoded reply, so a refusal can be told
// from a server that did not answer.
QCoro::Task<MapaConEstado> _registrarVentaConEstado(DatosRegistroVenta venta);
QCoro::Task<ListaApi> obtenerHistorialVentas(int limite);
QCoro::Task<Json> obtenerDetalleVenta(qint64 ventaId);
// `tipo` is "cancelacion" or "devolucion".
QCoro::Task<Json> cancelarVenta(QString motivo, QString tipo, qint64 ventaId);
// The same, with what came on the wire: a request whose answer never came
// may have been carried out.
QCoro::Task<MapaConEstado> _cancelarVentaConEstado(QString motivo, QString tipo, qint64 ventaId);
QCoro::Task<ListaApi> consumirCodigosScannerPc();

QCoro::Task<Json> obtenerResumenCorteCajaHoy();
QCoro::Task<Json> cerrarCaja(QString observaciones);
// The same, with what came on the wire: a closing whose answer never came
// may have been recorded.
QCoro::Task<MapaConEstado> _cerrarCajaConEstado(QString observaciones);
// The latest closings, at most kLimiteCortesCaja.
constexpr int kLimiteCortesCaja = 80;
QCoro::Task<ListaApi> listarCortesCaja();
QCoro::Task<Json> obtenerDetalleCorteCaja(qint64 corteId);

QCoro::Task<Json> obtenerReporteDiario(QDate fecha);
// On success "bytes" holds the PDF as a binary value; read it with
// bytesReportePdf.
QCoro::Task<Json> obtenerReporteDiarioPdf(std::optional<QDate> fecha = std::nullopt);
QByteArray bytesReportePdf(const Json &respuesta);

QCoro::Task<Json> obtenerResumenInicioCompleto();

QCoro::Task<ListaApi> listarClientes();
QCoro::Task<Json> guardarCliente(DatosCliente cliente);

// Year (four digits), month and day joined by "-".
QString _fechaIso(QDate fecha);

} // namespace ApiService
