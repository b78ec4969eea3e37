/*
 * Uploads the sales waiting in the local store and answers one Json summary of the outcome. A pass
 * lists the current pharmacy's rows once, rebuilds each as a sale request, awaits its reply, and
 * writes the result back to the store before it takes the next row. A static flag shared by all
 * callers keeps a second pass from starting while the first is suspended at an await. The object
 * that clears the flag also emits the signal that the pass ended.
 */
#include "services/almacenes/sincronizador_ventas.h"

#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
#include "services/api/aviso_sesion.h"

#include <optional>

namespace {

struct Conteo {
    int sincronizadas = 0;
    int errores = 0;
};

// A stored value read through its text form as a decimal integer.
std::optional<qint64> enteroDe(const Json &valor) {
    bool ok = false;
    // The whole text has to be a number: "12" gives 12, while "12.5" or a blank gives nullopt, so
    // a caller can tell an unusable value from a stored 0.
    const qint64 n = json::texto(valor).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Unlike enteroDe, an unusable value becomes 0.0, so in the request an absent amount and a zero
// one look the same.
double realDe(const Json &valor) {
    bool ok = false;
    const double d = json::texto(valor).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

using json::textoDe;

ApiService::DatosRegistroVenta ventaDeFila(const Json &fila, Json items) {
    const auto campo = [&fila](const char *clave) -> const Json & { return json::campo(fila, clave); };
    std::optional<qint64> clienteId;
    if (!json::texto(campo("cliente_id")).trimmed().isEmpty())
        clienteId = enteroDe(campo("cliente_id"));
    // Only a null falls back to "total"; a stored total_con_impuesto of 0 is kept as 0.
    const Json &total = campo("total_con_impuesto").is_null() ? campo("total") : campo("total_con_impuesto");
    return {
        .items = std::move(items),
        .metodoPago = textoDe(campo("metodo_pago"), QStringLiteral("Efectivo")),
        .proveedorPago = textoDe(campo("proveedor_pago")),
        .referenciaPago = textoDe(campo("referencia_pago")),
        .clienteId = clienteId,
        .clienteNombre = textoDe(campo("cliente_nombre"), QStringLiteral("Cliente general")),
        .uuidVentaLocal = textoDe(campo("uuid_venta_local")),
        .farmaciaId = enteroDe(campo("farmacia_id")).value_or(ApiService::farmaciaActualId()),
        .sucursalId = enteroDe(campo("sucursal_id")).value_or(0),
        .subtotal = realDe(campo("subtotal_sin_impuesto")),
        .impuestoTotal = realDe(campo("impuesto_total")),
        .total = realDe(total),
        .descuentoTotal = realDe(campo("descuento_total")),
        .descuentoTipo = textoDe(campo("descuento_tipo")),
        .descuentoValor = realDe(campo("descuento_valor")),
        .descuentoMotivo = textoDe(campo("descuento_motivo")),
        .fechaLocal = textoDe(campo("fecha")).trimmed(),
        // Rows stored before sellers were kept go out as the current user.
        .usuarioId = campo("usuario_id").is_null() ? std::nullopt : std::optional<Json>(campo("usuario_id")),
        .usuarioNombre = textoDe(campo("usuario_nombre")),
        .usuarioRol = textoDe(campo("usuario_rol")),
    };
}

using ApiService::okVerdadero;

// A reply without a usable id gives 0, and the row is still marked as sent, with 0 as its server
// id.
qint64 ventaIdDe(const Json &respuesta) {
    return enteroDe(json::campo(json::campo(respuesta, "data"), "venta_id")).value_or(0);
}

QString errorDe(const Json &respuesta) {
    return textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo sincronizar"));
}

// What waits in the store: this pharmacy's rows, and apart the rows of
// other pharmacies, which no pass under this session sends.
struct Pendientes {
    int propias = 0;
    int deOtraFarmacia = 0;
    int rechazadas = 0;
};

// The first count includes the refused rows, since they are still unsent: five waiting rows of
// which two were refused give propias 5 and rechazadas 2.
Pendientes contarPendientes(qint64 farmacia) {
    return {VentasOfflineDb::contarPendientes(farmacia), VentasOfflineDb::contarPendientesDeOtrasFarmacias(farmacia),
            VentasOfflineDb::contarRechazadas(farmacia)};
}

void ponerPendientes(Json &resultado, const Pendientes &pendientes) {
    resultado["pendientes"] = pendientes.propias;
    if (pendientes.deOtraFarmacia > 0)
        resultado["pendientes_otra_farmacia"] = pendientes.deOtraFarmacia;
    if (pendientes.rechazadas > 0)
        resultado["rechazadas"] = pendientes.rechazadas;
}

Json ocupado(const Pendientes &pendientes) {
    Json resultado{{"ok", false}, {"sincronizadas", 0}};
    ponerPendientes(resultado, pendientes);
    resultado["mensaje"] = "Ya hay una sincronización en proceso";
    return resultado;
}

Json completado(const Conteo &conteo, const Pendientes &pendientes, bool detenida, const QString &sesionCerrada) {
    Json resultado{{"ok", true}, {"sincronizadas", conteo.sincronizadas}, {"errores", conteo.errores}};
    ponerPendientes(resultado, pendientes);
    if (detenida)
        resultado["detenida"] = true;
    if (!sesionCerrada.isEmpty())
        resultado["sesion_cerrada"] = sesionCerrada;
    return resultado;
}

// The failure that broke off the pass counts as one more error: two failed rows before it are
// reported as 3.
Json fallido(const Conteo &conteo, const Pendientes &pendientes, const QString &falla) {
    Json resultado{{"ok", false}, {"sincronizadas", conteo.sincronizadas}, {"errores", conteo.errores + 1}};
    ponerPendientes(resultado, pendientes);
    resultado["error"] = QStringLiteral("Error sincronizando ventas: ") + falla;
    return resultado;
}

} // namespace

QCoro::Task<Json> SincronizadorVentas::sincronizarPendientes(Opciones opciones) {
    // Rows belong to a pharmacy: a pass sends only the current one's, and
    // those stored without a pharmacy.
    const qint64 farmacia = ApiService::farmaciaActualId();
    // No await lies between this test and setting the flag, so two calls on the same thread cannot
    // both get past it.
    if (_sincronizando)
        co_return ocupado(contarPendientes(farmacia));

    // Set before the first wait, cleared on every way out.
    _sincronizando = true;
    // A destructor covers the normal return, the early stops and a throw alike. The flag drops
    // before the signal goes out, so a slot called directly by it can start a new pass without
    // being told one is running. Copies are deleted because each would clear the flag and emit
    // again.
    struct Bandera {
        Bandera() = default;
        Bandera(const Bandera &) = delete;
        Bandera &operator=(const Bandera &) = delete;
        ~Bandera() {
            _sincronizando = false;
            Q_EMIT AvisosVentasOffline::instancia().pasadaTerminada();
        }
    } const bandera;

    Conteo conteo;
    QString falla;
    bool detenida = false;
    QString sesionCerrada;
    try {
        const Json filas = VentasOfflineDb::listarPendientes(farmacia);
        // The list is a snapshot: a sale stored while this loop waits for a reply is left for the
        // next pass.
        for (const Json &fila : filas) {
            // listarPendientes returns refused rows too, so they are dropped here and count
            // neither as sent nor as errors.
            if (VentasOfflineDb::esRechazada(fila))
                continue;
            const qint64 id = enteroDe(json::campo(fila, "id")).value_or(0);
            Json items = VentasOfflineDb::decodificarItems(json::campo(fila, "items_json"));
            // Nothing is written to such a row, so it stays pending and is counted as an error
            // again by the next pass.
            if (id <= 0 || items.empty()) {
                ++conteo.errores;
                continue;
            }
            ApiService::DatosRegistroVenta venta = ventaDeFila(fila, std::move(items));
            auto peticion = ApiService::_registrarVentaConEstado(std::move(venta));
            const ApiService::MapaConEstado envio = co_await peticion;
            if (okVerdadero(envio.respuesta)) {
                // Recorded before the next row is sent, so a failure further on does not send this
                // sale again.
                VentasOfflineDb::marcarSincronizada(id, ventaIdDe(envio.respuesta));
                ++conteo.sincronizadas;
                continue;
            }
            ++conteo.errores;
            const bool rechazada = ApiService::_esRechazoDelServidor(envio);
            VentasOfflineDb::marcarError(id, errorDe(envio.respuesta), rechazada);
            // Every row after it would be refused the same way: they wait,
            // kept, for the next sign-in.
            sesionCerrada = ApiService::AvisoSesion::sesionCerradaEn(envio.status, envio.decodificada);
            // Tested before the connection stop, so a closed session is reported as
            // "sesion_cerrada" and not as "detenida". The row already has its error recorded by
            // then.
            if (!sesionCerrada.isEmpty())
                break;
            if (!rechazada && opciones.detenerSinConexion) {
                detenida = true;
                break;
            }
        }
        // Runs after an early stop as well. If it throws, the answer is that of a failed pass,
        // though the sales already sent stay marked and counted.
        VentasOfflineDb::eliminarSincronizadasAntiguas();
        // "ok" says that the pass ran, not that each row went out: three rows with one refused
        // give sincronizadas 2, errores 1, pendientes 1 and rechazadas 1.
        co_return completado(conteo, contarPendientes(farmacia), detenida, sesionCerrada);
    } catch (const std::exception &e) {
        falla = QString::fromUtf8(e.what());
    } catch (...) {
        falla = QStringLiteral("error desconocido");
    }
    // Counted outside the try, so an error of the store here reaches the caller.
    co_return fallido(conteo, contarPendientes(farmacia), falla);
}

AvisosVentasOffline &AvisosVentasOffline::instancia() {
    static AvisosVentasOffline avisos;
    return avisos;
}
