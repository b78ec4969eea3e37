#pragma once

// Checkout of the cart and the queue of sales the server did not take. The
// queue is the offline sales store on disk: every sale is written there
// before its first request (and marked sent once the server takes it), and
// `colaVentasOffline` is the store's copy of the current pharmacy's rows,
// read again after every change. Every attempt for one sale carries the same
// "uuid_venta_local", so the server can tell a resend. Only a server that did
// not answer (no connection, a time-out, a 5xx) queues a sale; a refusal
// keeps the cart and says why.
//
// After every awaited call nothing is touched unless the dashboard is still
// shown.

#include "core/dinero.h"
#include "core/json.h"
#include "services/almacenes/local_db.h"
#include "venta/carrito_venta.h"
#include "venta/selecciones_venta.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace venta {

struct CamposCobro {
    Json &carritoPc;
    Json &clienteVentaPc; // null: the general client
    const QString &metodoPagoVentaPc;
    Json &colaVentasOffline;
    bool &cobrandoVenta;
    bool &sincronizandoVentasOffline;
    bool &servidorOnline;
    bool &modoOffline;
};

// The local time of a sale: "yyyy-MM-ddTHH:mm:ss.zzz", no zone.
QString fechaLocalVentaPc(const QDateTime &momento);

// The pending sale of a cart: "items", "metodo_pago", "cliente_id",
// "cliente_nombre", "sucursal_id", "sucursal_nombre", "subtotal", "total",
// "fecha_local", "uuid_venta_local" (a fresh one).
Json _ventaPendientePc(const Json &carrito, const QString &metodoPago, const SeleccionesVentaPc &selecciones,
                       const QDateTime &momento);
// One ticket line per cart line: "id", "codigo", "nombre", "cantidad",
// "precio_venta", "subtotal".
Json _productosTicketCarritoPc(const Json &carrito);
// The sale id of a registration reply; 0 when it names none.
qint64 _ventaIdDesdeResultado(const Json &resultado);
// The red message of a sale the offline store could not keep, in plain
// words: why the file failed, and that the cart stays.
QString mensajeSinGuardar(LocalDbError::Causa causa);
// Rows of the queue an upload would send (a refused row waits for a retry).
int ventasOfflinePorEnviar(const Json &cola);

class CobroVentaPc final : public QObject {
    Q_OBJECT
public:
    CobroVentaPc(CamposCobro campos, const SeleccionesVentaPc &selecciones, QObject *parent = nullptr);

    // Each hook left unset does nothing (sigueMostrado: as long as this lives).
    std::function<bool()> sigueMostrado;
    std::function<void()> notificar;                    // one rebuild of the screen
    std::function<void(const QString &, Tono)> mensaje; // the dashboard's feedback
    // The print question after a sale (id 0 and `offline` for a queued one).
    std::function<QCoro::Task<>(Json lineas, Json venta, qint64 ventaId, Dinero total, bool offline)>
        preguntarImprimir;
    std::function<QCoro::Task<>()> cargarTodo; // never raises
    // Whether the server has taken the user's PIN; until it has, the queue
    // is not sent. Unset: nothing to confirm.
    std::function<QCoro::Task<bool>()> confirmarSesion;

    QCoro::Task<> cobrarVentaPc();
    // Sends the queue in order; stops when the server cannot be reached.
    // The silent run (the health check's) shows no message.
    QCoro::Task<> sincronizarVentasOfflinePc(bool silencioso = false);
    // A refused row goes back to the queue and an upload runs.
    QCoro::Task<> reintentarVentaOfflinePc(qint64 id);
    // Reads the current pharmacy's rows from the store into the queue.
    void recargarColaVentasOffline();

    Json _ventaPendientePc() const;
    Json _productosTicketCarritoPc() const;

Q_SIGNALS:
    // `cobrandoVenta` went on (the registration is sent) or off (its reply
    // is in and the cart is the next sale's, or kept after a refusal).
    void cobrandoCambio(bool cobrando);

private:
    bool mostrado() const;
    void avisar(const QString &texto, Tono tono) const;
    void rehacer() const;
    // Writes the sale to the store; false (with the red message) when the
    // store failed, and then the cart stays.
    bool guardarOffline(const Json &fila);
    // After a sale left the cart: the client back to the general one.
    void cerrarVenta();
    // After a charge the server did not take and that stays in the cart:
    // the cart as it was charged, unless the working branch is no longer
    // the one it was charged on (then it is emptied, and the words that say
    // so come back, to join the outcome's message).
    QString devolverCarrito(Json carrito, qint64 sucursal);

    CamposCobro _campos;
    const SeleccionesVentaPc &_selecciones;
};

} // namespace venta
