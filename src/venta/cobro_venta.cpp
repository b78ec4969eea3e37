/*
 * Turns the cart into a registered sale, or into a row of the offline store when no decision comes
 * back from the server, and later uploads those rows. A charge first freezes the cart into a
 * pending sale, its ticket lines and a store row; the request, the store and the print question
 * all work from these copies. The cart, client, queue and status flags are references shared with
 * whoever built the object, changed in place and then shown through the rebuild hook. Charge and
 * upload are coroutines that hold a QPointer to their own object and test it after an await before
 * they touch a member again.
 */
#include "venta/cobro_venta.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/reloj.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
#include "services/api/aviso_sesion.h"
#include "services/sesion/permisos_pc.h"

#include <QPointer>
#include <QUuid>

#include <exception>
#include <optional>

namespace venta {

namespace {

using lectores::_entero;
using lectores::_texto;

// The bytes of what() are read as UTF-8, so exceptions that reach this code must carry their text
// in that encoding for accents to survive.
QString textoDeExcepcion(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// The cast works on a pointer, so an exception of another type gives null instead of throwing and
// falls back to `otra`, the cause with the most general wording.
LocalDbError::Causa causaDeFalla(const std::exception &e) {
    const auto *almacen = dynamic_cast<const LocalDbError *>(&e);
    return almacen ? almacen->causa() : LocalDbError::Causa::otra;
}

} // namespace

// A Causa without a case here leaves `motivo` empty and the sentence without its reason, so a new
// cause needs its own case.
QString mensajeSinGuardar(LocalDbError::Causa causa) {
    QString motivo;
    switch (causa) {
    case LocalDbError::Causa::soloLectura:
        motivo = QStringLiteral("el archivo de ventas de este equipo es de solo lectura");
        break;
    case LocalDbError::Causa::danada:
        motivo = QStringLiteral("el archivo de ventas de este equipo esta dañado");
        break;
    case LocalDbError::Causa::bloqueada:
        motivo = QStringLiteral("otro programa tiene ocupado el archivo de ventas de este equipo");
        break;
    case LocalDbError::Causa::otra:
        motivo = QStringLiteral("el archivo de ventas de este equipo no responde");
        break;
    }
    // The closing sentence promises that the sale is still in the cart, so a path that shows this
    // text must not have run cerrarVenta().
    return QStringLiteral("No se pudo guardar la venta en este equipo: ") + motivo +
           QStringLiteral(". La venta sigue en el carrito.");
}

namespace {

// The store's row of a pending sale, with the seller signed in now.
Json filaDeVenta(const Json &pendiente, const Json &lineasTicket) {
    // The written return type matters: with a deduced one the lambda would copy each field instead
    // of passing on the reference.
    const auto campo = [&pendiente](const char *clave) -> const Json & { return json::campo(pendiente, clave); };
    // Client ids count from 1. An id of 7 is stored as 7, while 0 or a negative one becomes null;
    // registroDeVenta() uses the same bound, so row and request name the same client.
    const qint64 cliente = _entero(campo("cliente_id"));
    // No tax or discount is worked out here. A cart of 150.00 gives subtotal 150.00, tax 0.0, and
    // 150.00 under both total keys.
    return Json{
        {"uuid_venta_local", campo("uuid_venta_local")},
        {"fecha", campo("fecha_local")},
        {"items_json", campo("items")},
        {"productos_ticket_json", lineasTicket},
        {"cliente_id", cliente >= 1 ? Json(cliente) : Json(nullptr)},
        {"cliente_nombre", campo("cliente_nombre")},
        {"farmacia_id", ApiService::farmaciaActualId()},
        {"sucursal_id", campo("sucursal_id")},
        {"metodo_pago", campo("metodo_pago")},
        {"proveedor_pago", ""},
        {"referencia_pago", ""},
        {"subtotal_sin_impuesto", campo("subtotal")},
        {"impuesto_total", 0.0},
        {"total_con_impuesto", campo("total")},
        {"total", campo("total")},
        {"descuento_total", 0.0},
        {"descuento_valor", 0.0},
        {"descuento_tipo", ""},
        {"descuento_motivo", ""},
        {"usuario_id", json::campo(ApiService::usuarioActual(), "id")},
        {"usuario_nombre", ApiService::valorUsuarioActual("nombre", "Caja")},
        {"usuario_rol", ApiService::valorUsuarioActual("rol", "caja")},
    };
}

// Builds the request from the same pending sale as the store row, so both carry one uuid, one list
// of items and one total. The ticket lines and the local date go only into the row.
ApiService::DatosRegistroVenta registroDeVenta(const Json &pendiente) {
    const auto campo = [&pendiente](const char *clave) -> const Json & { return json::campo(pendiente, clave); };
    const qint64 cliente = _entero(campo("cliente_id"));
    // Designated initializers must follow the order in which DatosRegistroVenta declares its
    // fields, so a new field has to be slotted in at the matching place.
    return {
        .items = campo("items"),
        .metodoPago = _texto(campo("metodo_pago")),
        .clienteId = cliente >= 1 ? std::optional<qint64>(cliente) : std::nullopt,
        .clienteNombre = _texto(campo("cliente_nombre"), QStringLiteral("Cliente general")),
        .uuidVentaLocal = _texto(campo("uuid_venta_local")),
        .farmaciaId = ApiService::farmaciaActualId(),
        .sucursalId = _entero(campo("sucursal_id")),
        .subtotal = lectores::_numero(campo("subtotal")),
        .total = lectores::_numero(campo("total")),
    };
}

} // namespace

// No conversion is made: the clock fields of `momento` are printed as they stand, so the caller
// must pass local time. Milliseconds are padded to three digits: 45 ms after 14:07:09 is written
// as 14:07:09.045.
QString fechaLocalVentaPc(const QDateTime &momento) {
    return momento.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Each call draws a new uuid, so two calls for one cart describe two different sales. That is why
// a charge calls this once and reuses the result for the row, the request and the ticket.
Json _ventaPendientePc(const Json &carrito, const QString &metodoPago, const SeleccionesVentaPc &selecciones,
                       const QDateTime &momento) {
    Json items = Json::array();
    // The sum is kept as Dinero and turned into a plain number only once, at the end, so no
    // floating-point prices are added together.
    Dinero total;
    for (const Json &linea : lectores::_lista(carrito)) {
        // The item carries the cents price the line is charged at, so the
        // items add up to the total sent.
        const qint64 cantidad = cantidadLineaCarritoPc(linea);
        const double precio = precioLineaCarritoPc(linea).monto();
        // Every line is sold by the unit, so the three quantities are equal and the factors are 1:
        // a line of 3 pieces sends 3 as sold and 3 as taken from stock.
        items.push_back(Json{{"medicamento_id", productos::_productoId(linea)},
                             {"cantidad", cantidad},
                             {"cantidad_venta", cantidad},
                             {"cantidad_stock", cantidad},
                             {"modo_venta", "unidad"},
                             {"unidad_venta", "unidad"},
                             {"factor_stock", 1},
                             {"unidades_por_paquete", 1},
                             {"unidades_por_caja", 1},
                             {"precio_venta", precio},
                             {"precio_unitario", precio}});
        // Lines with amounts of 31.00 and 9.25 bring the total to 40.25.
        total += importeLineaCarritoPc(linea);
    }
    // An empty cart would still give a well-formed sale with no items; it is cobrarVentaPc() that
    // turns it away. Subtotal and total are the same sum.
    return Json{{"items", std::move(items)},
                {"metodo_pago", metodoPago},
                {"cliente_id", selecciones.clienteVentaPcId()},
                {"cliente_nombre", selecciones.clienteVentaPcNombre()},
                {"sucursal_id", selecciones.sucursalVentaPcId()},
                {"sucursal_nombre", selecciones.sucursalVentaPcNombre()},
                {"subtotal", total.monto()},
                {"total", total.monto()},
                {"fecha_local", fechaLocalVentaPc(momento)},
                {"uuid_venta_local", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
}

// Quantity, price and amount come from the same helpers as in the sale's items, so the printed
// ticket agrees with what is charged. The lines also go into the store row, which keeps the names
// and codes the items lack.
Json _productosTicketCarritoPc(const Json &carrito) {
    Json lineas = Json::array();
    for (const Json &linea : lectores::_lista(carrito)) {
        // Only a null "codigo" falls back to the barcode; an empty text is not null and is kept.
        const Json &codigo = json::campo(linea, "codigo");
        lineas.push_back(Json{{"id", json::campo(linea, "id")},
                              {"codigo", codigo.is_null() ? json::campo(linea, "codigo_barras") : codigo},
                              {"nombre", productos::_nombreProducto(linea)},
                              {"cantidad", cantidadLineaCarritoPc(linea)},
                              {"precio_venta", precioLineaCarritoPc(linea).monto()},
                              {"subtotal", importeLineaCarritoPc(linea).monto()}});
    }
    return lineas;
}

// Tries the reply's fields in a fixed order and takes the first that is not null, those directly
// under "data" before those under "venta". With data.folio 12 and data.venta.id 7 the result is
// 12.
qint64 _ventaIdDesdeResultado(const Json &resultado) {
    const Json &data = lectores::_map(json::campo(resultado, "data"));
    const Json &venta = lectores::_map(json::campo(data, "venta"));
    // The list holds addresses, not copies, which relies on json::campo() returning references
    // that stay valid while `resultado` lives.
    for (const Json *valor : {&json::campo(data, "venta_id"), &json::campo(data, "id"), &json::campo(data, "folio"),
                              &json::campo(venta, "id"), &json::campo(venta, "folio")}) {
        if (!valor->is_null())
            return _entero(*valor);
    }
    return 0;
}

// A queue of 5 rows with 2 refused counts 3. The upload uses this both to decide whether there is
// work and to tell afterwards whether offline mode goes on.
int ventasOfflinePorEnviar(const Json &cola) {
    int n = 0;
    for (const Json &fila : lectores::_lista(cola))
        n += VentasOfflineDb::esRechazada(fila) ? 0 : 1;
    return n;
}

// Copying `campos` copies only its references, and the selections are held by reference too, so
// the fields and selections behind them must outlive this object.
CobroVentaPc::CobroVentaPc(CamposCobro campos, const SeleccionesVentaPc &selecciones, QObject *parent)
    : QObject(parent), _campos(campos), _selecciones(selecciones) {}

// Reads a member, so after an await the callers test their QPointer first and call this only if
// the object still exists.
bool CobroVentaPc::mostrado() const {
    return !sigueMostrado || sigueMostrado();
}

// Calling an empty std::function throws, hence this test; the other optional hooks are guarded the
// same way.
void CobroVentaPc::avisar(const QString &texto, Tono tono) const {
    if (mensaje)
        mensaje(texto, tono);
}

void CobroVentaPc::rehacer() const {
    if (notificar)
        notificar();
}

// The venta:: prefix is needed: inside the class the plain name finds this member and hides the
// free function. The sale's time is read here, at the moment of the charge.
Json CobroVentaPc::_ventaPendientePc() const {
    return venta::_ventaPendientePc(_campos.carritoPc, _campos.metodoPagoVentaPc, _selecciones, reloj::ahora());
}

Json CobroVentaPc::_productosTicketCarritoPc() const {
    return venta::_productosTicketCarritoPc(_campos.carritoPc);
}

// The queue is replaced only after the read has returned, so a failed read leaves the rows last
// shown. The screen is not rebuilt here; callers do that once their other fields are set.
void CobroVentaPc::recargarColaVentasOffline() {
    try {
        _campos.colaVentasOffline = VentasOfflineDb::listarPendientes(ApiService::farmaciaActualId());
    } catch (const std::exception &e) {
        // What is on disk stays there; the queue shows it once the store reads again.
        avisar(QStringLiteral("No se pudieron leer las ventas offline: ") + textoDeExcepcion(e), Tono::error);
    }
}

// Used when the server is already known to be down. The row is not marked as being sent, because
// no request goes out for it.
bool CobroVentaPc::guardarOffline(const Json &fila) {
    try {
        VentasOfflineDb::agregarPendiente(fila);
    } catch (const std::exception &e) {
        // The log gets the technical text, the user only the plain reason chosen from the cause.
        ApiService::_log(QStringLiteral("ERROR GUARDANDO VENTA OFFLINE: ") + textoDeExcepcion(e));
        avisar(mensajeSinGuardar(causaDeFalla(e)), Tono::error);
        return false;
    }
    // A failed reload shows its own message but does not change the result: the row is already on
    // disk, and returning false would keep the cart and invite a second charge.
    recargarColaVentasOffline();
    return true;
}

// For a cart charged on branch 3 with branch 3 still selected, the cart goes back and the text is
// empty. With branch 5 selected by then, the cart is emptied and the text says so, so callers can
// append the result without testing it.
QString CobroVentaPc::devolverCarrito(Json carrito, qint64 sucursal) {
    if (_selecciones.sucursalVentaPcId() == sucursal) {
        _campos.carritoPc = std::move(carrito);
        return QString();
    }
    // A full load put another branch in place while the charge waited.
    _campos.carritoPc = Json::array();
    // The leading space separates this sentence from the message it is appended to.
    return QLatin1Char(' ') + mensajeCarritoDeOtraSucursal(_selecciones.sucursalVentaPcNombre());
}

// Only the cart and the client are reset; the payment method and the branch stay as they are for
// the next sale.
void CobroVentaPc::cerrarVenta() {
    _campos.carritoPc = Json::array();
    _campos.clienteVentaPc = nullptr;
}

// Guards come first, then the snapshot, and everything after works from it. With the server down
// the row goes straight to the store. Otherwise the row is written, the request sent, and the
// answer sorted: accepted closes the sale, refused gives the cart back, and anything else leaves
// the row queued, or gives the cart back when no row could be written.
QCoro::Task<> CobroVentaPc::cobrarVentaPc() {
    const QPointer<CobroVentaPc> yo(this);
    if (!permisos::puedeVenderPc()) {
        avisar(QStringLiteral("No tienes permiso para cobrar ventas."), Tono::error);
        co_return;
    }
    // The flag stays on while the reply is awaited, so a second press cannot charge the same cart
    // again under another uuid.
    if (lectores::_lista(_campos.carritoPc).empty() || _campos.cobrandoVenta)
        co_return;
    if (_selecciones.sucursalVentaPcId() <= 0) {
        avisar(QStringLiteral("Selecciona una sucursal para cobrar."), Tono::error);
        co_return;
    }
    const Json lineas = _productosTicketCarritoPc();
    // What a refusal gives back: the cart as it was charged, on its branch.
    const Json carritoCobrado = _campos.carritoPc;
    const qint64 sucursalCobrada = _selecciones.sucursalVentaPcId();
    // Summed again as Dinero because the print question takes that type, while the pending sale
    // holds only a plain number.
    Dinero total;
    for (const Json &linea : lectores::_lista(_campos.carritoPc))
        total += importeLineaCarritoPc(linea);
    const Json pendiente = _ventaPendientePc();
    // Made now: the seller is who charges, whoever is signed in later.
    const Json fila = filaDeVenta(pendiente, lineas);

    // Nothing is awaited between the guards and the closing of the sale, so this path does not
    // need `cobrandoVenta`. The cart is cleared only once the row is on disk.
    if (!_campos.servidorOnline) {
        if (!guardarOffline(fila))
            co_return;
        cerrarVenta();
        _campos.modoOffline = true;
        rehacer();
        avisar(QStringLiteral("Venta guardada en modo offline. Se enviara al volver el servidor."), Tono::exito);
        if (preguntarImprimir) {
            auto pregunta = preguntarImprimir(lineas, pendiente, 0, total, true);
            co_await pregunta;
        }
        co_return;
    }

    // Set before the signal, so a slot that runs directly inside the emit already sees the charge
    // as running.
    _campos.cobrandoVenta = true;
    rehacer();
    Q_EMIT cobrandoCambio(true);
    // On disk before the request: a program that dies while the server
    // keeps it waiting leaves a pending row, resent under the same uuid.
    // A store that cannot keep it does not stop a sale the server can take.
    std::optional<qint64> guardada;
    // When `guardada` is empty this is set, since only a throw from agregarPendiente() leaves no
    // id. The message for an unsaved sale dereferences it on that ground.
    std::optional<LocalDbError::Causa> fallaAlmacen;
    try {
        guardada = VentasOfflineDb::agregarPendiente(fila);
        // If this throws, `guardada` already holds the id, so the answer is still recorded on that
        // row and the sale counts as stored.
        VentasOfflineDb::marcarEnEnvio(*guardada);
    } catch (const std::exception &e) {
        fallaAlmacen = causaDeFalla(e);
        ApiService::_log(QStringLiteral("ERROR GUARDANDO VENTA OFFLINE: ") + textoDeExcepcion(e));
    }
    ApiService::DatosRegistroVenta registro = registroDeVenta(pendiente);
    auto peticion = ApiService::_registrarVentaConEstado(std::move(registro));
    // The reply is a value in the coroutine's own frame, so it can still be read if this object is
    // deleted during the wait.
    const ApiService::MapaConEstado envio = co_await peticion;
    const bool aceptada = ApiService::okVerdadero(envio.respuesta);
    // Three outcomes follow from these two flags: accepted, refused, and neither, when the server
    // gave no decision. Only the last one leaves a sale to be sent later.
    const bool rechazada = !aceptada && ApiService::_esRechazoDelServidor(envio);
    // Taken once; it stays true for the code below because nothing is awaited before the check
    // that uses it to leave.
    const bool sigue = yo && mostrado();
    // The row follows the answer whatever became of the dashboard; this
    // object may be gone, so only locals are used until `sigue` is known.
    if (guardada) {
        // The sending mark is lifted for every outcome. A refused row is dropped only if the
        // dashboard is there to take the cart back; otherwise the row is the last trace of the
        // sale and is kept with the server's reason. Without a decision no branch applies and the
        // row stays pending.
        VentasOfflineDb::terminarEnvio(*guardada);
        try {
            if (aceptada)
                VentasOfflineDb::marcarSincronizada(*guardada, _ventaIdDesdeResultado(envio.respuesta));
            else if (rechazada && sigue)
                VentasOfflineDb::descartarPendiente(*guardada); // the cart stays for the user to mend
            else if (rechazada)
                VentasOfflineDb::marcarError(
                    *guardada,
                    _texto(json::campo(envio.respuesta, "error"), QStringLiteral("No se pudo registrar la venta")),
                    true);
        } catch (const std::exception &e) {
            // A row left pending is sent again under its uuid; the server tells it.
            ApiService::_log(QStringLiteral("ERROR GUARDANDO VENTA OFFLINE: ") + textoDeExcepcion(e));
        }
    }
    if (!sigue)
        co_return;
    _campos.cobrandoVenta = false;
    // Whoever acts on this touches the cart from the event loop, once the
    // outcome below has settled it.
    Q_EMIT cobrandoCambio(false);
    if (aceptada) {
        cerrarVenta();
        rehacer();
        avisar(QStringLiteral("Venta registrada."), Tono::exito);
        // The sale is already closed at this point, so the answer to the print question cannot
        // undo it; the full load waits until the question is settled.
        if (preguntarImprimir) {
            auto pregunta = preguntarImprimir(lineas, pendiente, _ventaIdDesdeResultado(envio.respuesta), total, false);
            co_await pregunta;
            if (!yo || !mostrado())
                co_return;
        }
        if (cargarTodo) {
            auto carga = cargarTodo();
            co_await carga;
        }
        co_return;
    }
    if (rechazada) {
        // Sending it again cannot help: the cart stays for the user to mend.
        const QString otraSucursal = devolverCarrito(carritoCobrado, sucursalCobrada);
        rehacer();
        avisar(_texto(json::campo(envio.respuesta, "error"), QStringLiteral("No se pudo registrar la venta")) +
                   otraSucursal,
               Tono::error);
        co_return;
    }
    // True when the request may have reached the server although no decision came back. It changes
    // only the wording, not what happens to the sale.
    const bool sinConfirmar = !ApiService::_nuncaLlego(envio);
    // With no row on disk the cart is the only copy, so it is given back instead of closed.
    // Charging it again makes a new uuid that the server cannot match with the first attempt,
    // hence the advice to look at the history.
    if (!guardada) {
        const QString otraSucursal = devolverCarrito(carritoCobrado, sucursalCobrada);
        rehacer();
        QString texto = mensajeSinGuardar(*fallaAlmacen);
        if (sinConfirmar)
            texto += QStringLiteral(" El servidor no confirmo si la recibio: revisa el historial antes de cobrarla "
                                    "otra vez.");
        avisar(texto + otraSucursal, Tono::error);
        co_return;
    }
    // The online path wrote the row without reloading, so the queue is read here, before the
    // rebuild that shows it.
    recargarColaVentasOffline();
    cerrarVenta();
    _campos.modoOffline = true;
    rehacer();
    // A closed session takes precedence over the two connection messages, because the user then
    // has to come back with the PIN.
    const QString sesionCerrada = ApiService::AvisoSesion::sesionCerradaEn(envio.status, envio.decodificada);
    if (!sesionCerrada.isEmpty())
        avisar(QStringLiteral("Venta guardada offline: ") + sesionCerrada + QLatin1Char(' ') + ApiService::kVolverConPin,
               Tono::error);
    else
        avisar(sinConfirmar ? QStringLiteral("El servidor no confirmo la venta. Quedo guardada en este equipo y se "
                                             "verificara con el servidor al sincronizar.")
                            : QStringLiteral("No se pudo enviar. Venta guardada offline."),
               Tono::error);
    if (preguntarImprimir) {
        auto pregunta = preguntarImprimir(lineas, pendiente, 0, total, true);
        co_await pregunta;
    }
}

// Reads the queue, asks whether the server is up, has the PIN confirmed, and only then leaves the
// sending to SincronizadorVentas. Each of these steps can end the run early with the rows still in
// the store.
QCoro::Task<> CobroVentaPc::sincronizarVentasOfflinePc(bool silencioso) {
    const QPointer<CobroVentaPc> yo(this);
    recargarColaVentasOffline();
    // Refused rows do not count as work, so a queue holding nothing else ends here without a
    // message, even in a run that is not silent.
    if (ventasOfflinePorEnviar(_campos.colaVentasOffline) == 0 || _campos.sincronizandoVentasOffline)
        co_return;
    auto salud = ApiService::servidorActivo();
    const bool activo = co_await salud;
    if (!yo || !mostrado())
        co_return;
    if (!activo) {
        _campos.servidorOnline = false;
        _campos.modoOffline = true;
        rehacer();
        if (!silencioso)
            avisar(QStringLiteral("Servidor desconectado. No se pudo sincronizar."), Tono::error);
        co_return;
    }
    if (confirmarSesion) {
        auto confirmacion = confirmarSesion();
        const bool confirmada = co_await confirmacion;
        if (!yo || !mostrado())
            co_return;
        // An unconfirmed PIN is handled like a lost server, although the server has just answered:
        // with `servidorOnline` off, a charge made meanwhile goes straight to the store.
        if (!confirmada) {
            _campos.servidorOnline = false;
            _campos.modoOffline = true;
            rehacer();
            if (!silencioso)
                avisar(QStringLiteral("El servidor aun no confirma tu PIN. Las ventas siguen guardadas en este equipo."),
                       Tono::error);
            co_return;
        }
    }

    _campos.sincronizandoVentasOffline = true;
    rehacer();
    int rechazadasAntes = 0;
    Json resultado;
    try {
        // Counted before the run because the result's figure includes rows refused earlier: 2
        // before and 3 in the result means 1 new refusal to report.
        rechazadasAntes = VentasOfflineDb::contarRechazadas(ApiService::farmaciaActualId());
        SincronizadorVentas::Opciones opciones;
        opciones.detenerSinConexion = true;
        auto pasada = SincronizadorVentas::sincronizarPendientes(opciones);
        resultado = co_await pasada;
    } catch (const std::exception &e) {
        // A throw becomes an ordinary failed result, so the code below still clears the running
        // flag and shows the error. Left on, that flag would turn away every later upload.
        resultado =
            Json{{"ok", false}, {"error", QStringLiteral("Error sincronizando ventas: ") + textoDeExcepcion(e)}};
    }
    if (!yo || !mostrado())
        co_return;

    recargarColaVentasOffline();
    _campos.sincronizandoVentasOffline = false;
    const bool detenida = lectores::_bool(json::campo(resultado, "detenida"), false);
    _campos.servidorOnline = !detenida;
    // Needs the queue just reloaded. A run that was not stopped but leaves 2 rows unsent keeps
    // offline mode on with the server online; if only refused rows are left, offline mode ends.
    _campos.modoOffline = detenida || ventasOfflinePorEnviar(_campos.colaVentasOffline) > 0;
    rehacer();

    const qint64 enviadas = _entero(json::campo(resultado, "sincronizadas"));
    const qint64 rechazadas = _entero(json::campo(resultado, "rechazadas")) - rechazadasAntes;
    const QString sesionCerrada = _texto(json::campo(resultado, "sesion_cerrada"));
    // The messages do not exclude one another: a single run can report 4 sales sent and 1 refused.
    if (!silencioso) {
        if (enviadas > 0)
            avisar(QString::number(enviadas) + QStringLiteral(" venta(s) offline sincronizada(s)."), Tono::exito);
        if (!sesionCerrada.isEmpty())
            avisar(QStringLiteral("No se enviaron las ventas offline: ") + sesionCerrada + QLatin1Char(' ') +
                       ApiService::kVolverConPin,
                   Tono::error);
        if (rechazadas > 0)
            avisar(QString::number(rechazadas) +
                       QStringLiteral(" venta(s) offline rechazada(s) por el servidor. El motivo esta en Ventas "
                                      "offline pendientes."),
                   Tono::error);
        const Json &error = json::campo(resultado, "error");
        if (!error.is_null())
            avisar(_texto(error), Tono::error);
    }
    // Silent runs reload as well, but only when at least one sale went through.
    if (enviadas > 0 && cargarTodo) {
        auto carga = cargarTodo();
        co_await carga;
    }
}

// The row is released in the store first, and then the ordinary upload sends whatever is pending,
// not just this row. If the server is down or an upload is already running, the row simply stays
// in the queue for a later run.
QCoro::Task<> CobroVentaPc::reintentarVentaOfflinePc(qint64 id) {
    try {
        VentasOfflineDb::reintentarRechazada(id);
    } catch (const std::exception &e) {
        avisar(QStringLiteral("No se pudo reintentar la venta offline: ") + textoDeExcepcion(e), Tono::error);
        co_return;
    }
    recargarColaVentasOffline();
    rehacer();
    auto envio = sincronizarVentasOfflinePc(false);
    co_await envio;
}

} // namespace venta
