/*
 * Turns sales, cancellations, cash closings, reports and clients into requests and hands each to a
 * shared helper that sends it and shapes the answer. Apart from the PDF report, the request
 * functions are plain functions, so the tenant and the user are read when they are called, not
 * when their task is awaited. Registering, cancelling and closing each have one builder behind two
 * wrappers, so both variants send the same body. The PDF report is a coroutine that awaits the
 * send itself and turns exceptions into an error map.
 */
#include "services/api/api_ventas.h"

#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"

#include "core/reloj.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ApiService {

namespace {

// The tenant pairs come first and `extra` follows in its own order, so {"limite", "80"} ends the
// query of the closings list.
Query tenantMas(const Query &extra) {
    Query query = queryTenantActual();
    query.append(extra);
    return query;
}

// The value under `clave`, or an empty map when it is missing or null.
Json mapaO(const Json &registro, const char *clave) {
    // Only null is replaced. A list or a text passes through as it is, so a caller that needs a
    // map has to test for one, as obtenerReporteDiario does.
    const Json &valor = json::campo(registro, clave);
    return valor.is_null() ? Json::object() : valor;
}

} // namespace

// The wrappers hand back the helper's task instead of awaiting it: GCC 12
// corrupts a braced argument built inside a co_await expression.

namespace {

// Settles what `venta` leaves open before anything is sent: the tenant, the client and who made
// the sale.
LlamadaMapa llamadaRegistrarVenta(DatosRegistroVenta venta) {
    // Each id falls back by itself: 0, the default, or a negative number gives way to the current
    // one, while 5 stays 5 even if another pharmacy is current. A sale sent again can thus keep
    // the tenant it was made in.
    const qint64 farmacia = venta.farmaciaId >= 1 ? venta.farmaciaId : farmaciaActualId();
    const qint64 sucursal = venta.sucursalId >= 1 ? venta.sucursalId : sucursalActualId();
    // These keys are sent whatever their value: an empty text or 0.0 stays in the body, and a sale
    // without a client carries "cliente_id" as null instead of leaving it out.
    Json cuerpo = {
        {"items", venta.items},
        {"metodo_pago", venta.metodoPago},
        {"proveedor_pago", venta.proveedorPago},
        {"referencia_pago", venta.referenciaPago},
        {"cliente_id", venta.clienteId ? Json(*venta.clienteId) : Json(nullptr)},
        {"cliente_nombre", venta.clienteNombre},
        {"uuid_venta_local", venta.uuidVentaLocal},
        {"farmacia_id", farmacia},
        {"sucursal_id", sucursal},
        {"subtotal_sin_impuesto", venta.subtotal},
        {"impuesto_total", venta.impuestoTotal},
        {"total_con_impuesto", venta.total},
        {"descuento_total", venta.descuentoTotal},
        {"descuento_tipo", venta.descuentoTipo},
        {"descuento_valor", venta.descuentoValor},
        {"descuento_motivo", venta.descuentoMotivo},
    };
    // A sale that names its user supplies all three keys, even with an empty name or role, so the
    // person signed in now is not mixed in. Otherwise the current user is read, and "Caja" and
    // "caja" stand in for a missing name or role.
    if (venta.usuarioId) {
        cuerpo["usuario_id"] = *venta.usuarioId;
        cuerpo["usuario_nombre"] = venta.usuarioNombre;
        cuerpo["usuario_rol"] = venta.usuarioRol;
    } else {
        agregarUsuarioOperacion(cuerpo, true, "Caja", "caja");
    }
    // Unlike the keys above, this one is left out when empty, so no blank date is sent.
    if (!venta.fechaLocal.isEmpty())
        cuerpo["fecha_local"] = venta.fechaLocal;
    return {
        .peticion = {.metodo = "POST", .ruta = QStringLiteral("/api/ventas/registrar"), .cuerpo = std::move(cuerpo)},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                // The whole reply goes under "data", so its own keys cannot collide with the "ok"
                // set here.
                return Json{{"ok", true}, {"data", r}};
            },
        .textoRechazo = QStringLiteral("No se pudo registrar la venta"),
        .fallo = FormaFallo::TextoConexion,
    };
}

} // namespace

QCoro::Task<Json> registrarVenta(DatosRegistroVenta venta) {
    return _solicitarMapa(llamadaRegistrarVenta(std::move(venta)));
}

QCoro::Task<MapaConEstado> _registrarVentaConEstado(DatosRegistroVenta venta) {
    return _solicitarMapaConEstado(llamadaRegistrarVenta(std::move(venta)));
}

// The tenant goes into the query and `filtrarTenant` is set as well, so the rows received may end
// up fewer than `limite`. The limit itself is passed on unchecked.
QCoro::Task<ListaApi> obtenerHistorialVentas(int limite) {
    // A silent server must not hold the dashboard's full load forever.
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/ventas/historial"),
                     .query = tenantMas({{QStringLiteral("limite"), QString::number(limite)}}),
                     .encabezados = Encabezados::Ninguno,
                     .limite = 60s},
        .clave = "ventas",
        .filtrarTenant = true,
    });
}

QCoro::Task<Json> obtenerDetalleVenta(qint64 ventaId) {
    return _solicitarMapa({
        .peticion = {.ruta = _ruta(QStringLiteral("/api/ventas/detalle/{}"), {ventaId}),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ninguno},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                const Json &venta = json::campo(r, "venta");
                // The products are looked for under three names in the reply, then under the same
                // names inside the sale. Only null moves the search on: an empty "productos"
                // beside the sale counts as found, even if the sale holds a filled "items".
                Json productos = json::primeroNoNulo(r, {"productos", "detalle", "items"});
                if (productos.is_null())
                    productos = json::primeroNoNulo(venta, {"productos", "detalle", "items"});
                // Callers can loop over "productos" without a null test; "venta" has no such
                // default and may be null.
                if (productos.is_null())
                    productos = Json::array();
                return Json{{"ok", true}, {"venta", venta}, {"productos", productos}};
            },
        .textoRechazo = QStringLiteral("No se pudo cargar el detalle de venta"),
        .fallo = FormaFallo::TextoConexion,
    });
}

namespace {

LlamadaMapa llamadaCancelarVenta(QString motivo, QString tipo, qint64 ventaId) {
    Json cuerpo = Json::object();
    // The tenant travels in the body here, not in the URL, and its values are the query's texts,
    // whereas a registration sends its ids as numbers.
    for (const auto &[clave, valor] : queryTenantActual())
        cuerpo[json::clave(clave)] = valor;
    cuerpo["tipo"] = tipo;
    cuerpo["motivo"] = motivo;
    // This is the parsed number of the user's id. agregarUsuarioOperacion, used by the sale and
    // the closing, would send the raw value instead.
    cuerpo["usuario_id"] = usuarioActualId();
    cuerpo["usuario_nombre"] = nombreUsuarioActual();
    // "usuario" is used only when the role is missing or null; an empty role is sent empty.
    cuerpo["usuario_rol"] = valorUsuarioActual("rol", "usuario");
    return {
        .peticion = {.metodo = "POST",
                     .ruta = _ruta(QStringLiteral("/api/ventas/{}/cancelar"), {ventaId}),
                     .cuerpo = std::move(cuerpo),
                     .limite = 12s},
        .textoRechazo = QStringLiteral("No se pudo procesar la cancelacion"),
        .fallo = FormaFallo::TextoConexion,
    };
}

} // namespace

QCoro::Task<Json> cancelarVenta(QString motivo, QString tipo, qint64 ventaId) {
    return _solicitarMapa(llamadaCancelarVenta(std::move(motivo), std::move(tipo), ventaId));
}

QCoro::Task<MapaConEstado> _cancelarVentaConEstado(QString motivo, QString tipo, qint64 ventaId) {
    return _solicitarMapaConEstado(llamadaCancelarVenta(std::move(motivo), std::move(tipo), ventaId));
}

QCoro::Task<ListaApi> consumirCodigosScannerPc() {
    // The tenant is added to the body, and the list below is not filtered by tenant afterwards as
    // the other lists are. The scope of the codes therefore rests on what this body says.
    const Json cuerpo = conTenant(Json{
        {"usuario_id", usuarioActualId()},
        {"usuario_nombre", nombreUsuarioActual()},
        {"usuario", valorUsuarioActual("usuario", "")},
    });
    return _solicitarLista({
        .peticion =
            {.metodo = "POST", .ruta = QStringLiteral("/api/pc-scanner/pendientes"), .cuerpo = cuerpo, .limite = 4s},
        .exito = Exito::Status2xxYOk,
        .clave = "eventos",
    });
}

QCoro::Task<Json> obtenerResumenCorteCajaHoy() {
    return _solicitarMapa({
        .peticion = {.ruta = QStringLiteral("/api/corte-caja/resumen-hoy"),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ninguno},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                // A successful reply without a summary gives an empty map, so the caller can look
                // up keys in "resumen" without testing for null first.
                return Json{{"ok", true}, {"resumen", mapaO(r, "resumen")}};
            },
        .textoRechazo = QStringLiteral("No se pudo obtener el resumen de caja"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error obteniendo resumen de caja: "),
    });
}

namespace {

// The text is copied into the body before this returns, so the reference need not outlive the
// call, though the task made from the result does.
LlamadaMapa llamadaCerrarCaja(const QString &observaciones) {
    Json operacion = Json::object();
    // The user goes in first, then the remarks, then the tenant. The defaults "Administrador" and
    // "admin" apply only to a missing or null name or role.
    agregarUsuarioOperacion(operacion, true, "Administrador", "admin");
    operacion["observaciones"] = observaciones;
    const Json cuerpo = conTenant(operacion);
    // A refusal keeps the reply's keys: "corte_existente_id" tells the panel
    // that today's register is already closed.
    return {
        .peticion = {.metodo = "POST",
                     .ruta = QStringLiteral("/api/corte-caja/cerrar"),
                     .query = queryTenantActual(),
                     .cuerpo = cuerpo},
        .rechazo = FormaRechazo::RespuestaOkFalse,
        .textoRechazo = QStringLiteral("No se pudo cerrar caja"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error cerrando caja: "),
    };
}

} // namespace

QCoro::Task<Json> cerrarCaja(QString observaciones) {
    return _solicitarMapa(llamadaCerrarCaja(observaciones));
}

QCoro::Task<MapaConEstado> _cerrarCajaConEstado(QString observaciones) {
    return _solicitarMapaConEstado(llamadaCerrarCaja(observaciones));
}

// The limit of 80 goes out with the request, and `filtrarTenant` may still drop rows from what
// arrives, so fewer than 80 does not prove that there are no older closings.
QCoro::Task<ListaApi> listarCortesCaja() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/corte-caja/listar"),
                     .query = tenantMas({{QStringLiteral("limite"), QString::number(kLimiteCortesCaja)}}),
                     .encabezados = Encabezados::Ninguno},
        .clave = "cortes",
        .filtrarTenant = true,
        .lineaLog = QStringLiteral("ERROR LISTANDO CORTES DE CAJA: "),
    });
}

QCoro::Task<Json> obtenerDetalleCorteCaja(qint64 corteId) {
    return _solicitarMapa({
        .peticion = {.ruta = _ruta(QStringLiteral("/api/corte-caja/detalle/{}"), {corteId}),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ninguno},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                // An empty "corte" can come with "ok" true, so success alone does not tell that
                // the closing had any data.
                return Json{{"ok", true}, {"corte", mapaO(r, "corte")}};
            },
        .textoRechazo = QStringLiteral("No se pudo obtener el detalle del corte"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error obteniendo detalle del corte: "),
    });
}

QCoro::Task<Json> obtenerReporteDiario(QDate fecha) {
    return _solicitarMapa({
        .peticion = {.ruta = QStringLiteral("/api/reportes/diario"),
                     .query = tenantMas({{QStringLiteral("fecha"), _fechaIso(fecha)}}),
                     .encabezados = Encabezados::Ninguno,
                     .limite = 20s},
        .alExito =
            [](const Json &r, const RespuestaHttp &) {
                const Json reporte = mapaO(r, "reporte");
                // mapaO lets other types through, so a list here throws "type 'array' is not a
                // map" instead of reaching the caller as a report.
                if (!reporte.is_object())
                    throw std::runtime_error("type '" + std::string(reporte.type_name()) + "' is not a map");
                return Json{{"ok", true}, {"reporte", reporte}};
            },
        .textoRechazo = QStringLiteral("No se pudo obtener el reporte"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error obteniendo reporte: "),
    });
}

namespace {

// The PDF is handed on as it came; only a reply of another kind is decoded.
Json resultadoPdf(const RespuestaHttp &reply, const QString &dia) {
    // The test gets an empty Json because the body is not decoded yet; decoding is left to the
    // refusal, where the reply is expected to explain itself.
    if (!_pasaExito(Exito::Status200YPdf, reply, Json()))
        return _rechazo(_decodeResponse(reply), QStringLiteral("No se pudo generar el PDF"));
    // The bytes are copied into the binary value, so the result does not depend on the reply's
    // buffer. An empty body gives an empty range.
    const auto *inicio = reinterpret_cast<const std::uint8_t *>(reply.cuerpo.constData());
    return Json{
        {"ok", true},
        {"bytes", Json::binary(std::vector<std::uint8_t>(inicio, inicio + reply.cuerpo.size()))},
        {"filename", QStringLiteral("boticel") + QStringLiteral("_reporte_") + dia + QStringLiteral(".pdf")},
    };
}

// Gives exceptions one shape, so a failure without a message reads "Error generando PDF: error
// desconocido".
Json falloPdf(const QString &error) {
    return Json{{"ok", false}, {"error", QStringLiteral("Error generando PDF: ") + error}};
}

} // namespace

QCoro::Task<Json> obtenerReporteDiarioPdf(std::optional<QDate> fecha) {
    // The day is fixed once, before the wait, so the query and the file name agree even if
    // midnight passes while the PDF is being made.
    const QString dia = _fechaIso(fecha.value_or(reloj::ahora().date()));
    // Built as a named value and moved into the call, which keeps braces out of the co_await
    // expression below.
    Peticion peticion{
        .ruta = QStringLiteral("/api/reportes/diario/pdf"),
        .query = tenantMas({{QStringLiteral("fecha"), dia}}),
        .encabezados = Encabezados::Ninguno,
        .limite = 30s,
    };
    // Sending and reading the reply both sit inside the try, so an exception from either becomes
    // an error map and the awaiting caller needs no handler for them.
    try {
        const RespuestaHttp reply = co_await _enviar(std::move(peticion));
        co_return resultadoPdf(reply, dia);
    } catch (const std::exception &e) {
        co_return falloPdf(_textoExcepcion(e));
    } catch (...) {
        co_return falloPdf(QStringLiteral("error desconocido"));
    }
}

QByteArray bytesReportePdf(const Json &respuesta) {
    const Json &bytes = json::campo(respuesta, "bytes");
    // A failed report has no "bytes" and gives an empty array, the same as an empty PDF would;
    // "ok" is what tells them apart.
    if (!bytes.is_binary())
        return {};
    const auto &datos = bytes.get_binary();
    // This constructor copies the data, so the result may outlive `respuesta`.
    return QByteArray(reinterpret_cast<const char *>(datos.data()), static_cast<qsizetype>(datos.size()));
}

QCoro::Task<Json> obtenerResumenInicioCompleto() {
    // The pharmacy is part of the path and no query is set, so the branch is not sent: pharmacy 7
    // asks for "/api/inicio/resumen-completo/7".
    return _solicitarMapa({
        .peticion = {.ruta = _ruta(QStringLiteral("/api/inicio/resumen-completo/{}"), {farmaciaActualId()}),
                     .encabezados = Encabezados::SoloAccept},
        .textoRechazo = QStringLiteral("No se pudo cargar inicio"),
        .fallo = FormaFallo::TextoConexion,
    });
}

QCoro::Task<ListaApi> listarClientes() {
    return _solicitarLista({
        .peticion = {.ruta = QStringLiteral("/api/clientes/listar"),
                     .query = queryTenantActual(),
                     .encabezados = Encabezados::Ninguno},
        .clave = "clientes",
        .filtrarTenant = true,
        .lineaLog = QStringLiteral("ERROR LISTANDO CLIENTES: "),
    });
}

QCoro::Task<Json> guardarCliente(DatosCliente cliente) {
    // No id is sent: every call creates a client.
    Json datos{
        {"nombre", cliente.nombre},
        {"telefono", cliente.telefono},
        {"email", cliente.email},
        {"direccion", cliente.direccion},
        {"rfc", cliente.rfc},
        {"credito_activo", false},
        {"limite_credito", 0.0},
        {"saldo_credito", 0.0},
    };
    // With `conId` false the body names the acting user and role but carries no "usuario_id".
    agregarUsuarioOperacion(datos, false, "Administrador", "admin");
    const Json cuerpo = conTenant(datos);
    return _solicitarMapa({
        .peticion = {.metodo = "POST", .ruta = QStringLiteral("/api/clientes/guardar"), .cuerpo = cuerpo},
        .textoRechazo = QStringLiteral("No se pudo guardar el cliente"),
        .fallo = FormaFallo::TextoConPrefijo,
        .prefijoFallo = QStringLiteral("Error guardando cliente: "),
    });
}

// Numbers are padded with zeros and not localised, so 5 March 2024 gives "2024-03-05" under any
// system language. An invalid date raises no error: its parts are 0 and the text is "0000-00-00".
QString _fechaIso(QDate fecha) {
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.year(), 4, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.day(), 2, 10, QLatin1Char('0'));
}

} // namespace ApiService
