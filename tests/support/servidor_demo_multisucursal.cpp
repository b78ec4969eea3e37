// The sample pharmacy's multi-branch board: the board with its figures,
// rankings, balancer recommendations and pending transfers, the requests
// between branches with their decisions, and the transfers' state changes.
// Everything is kept in memory for the run, so a decision or a receipt shows
// in the next load of the board; a receipt moves the stock between the
// branches (never more than the sender holds), and the chain's figures are
// those of today's sales.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"
#include "support/servidor_demo_ventas.h"

#include "core/dinero.h"
#include "core/lectores.h"

#include <QDate>
#include <QMap>

#include <algorithm>

namespace {

using demo::ok;
using demo::rechazo;

// Keeps the balancer's recommendations, the requests between branches and the transfers in memory,
// and builds the board from them and today's sales on each load. prepararMultisucursal fills the
// three lists and needs _sucursales ready, since it copies the branch names. An approved request
// or a balancer order adds a pending transfer, which moves no stock yet. The transfer's state
// route closes it, and on a receipt recibirTransferencia changes _productos. Requests and
// transfers take their new ids from one shared counter, _ultimoIdMultisucursal.
qint64 entero(const Json &registro, const char *clave) {
    return lectores::_entero(json::campo(registro, clave));
}

// An unknown id and a branch without a name both give "Sucursal", so a row has something to show
// in either case.
QString nombreSucursal(const Json &sucursales, qint64 id) {
    for (const Json &s : sucursales) {
        if (entero(s, "id") == id)
            return lectores::_texto(json::campo(s, "nombre"), QStringLiteral("Sucursal"));
    }
    return QStringLiteral("Sucursal");
}

// Whether `producto` is a row of the transfer's product: by its id, else
// by its name.
bool esProductoDe(const Json &transferencia, const Json &producto) {
    // With an id above 0 the name is never tried, even if no row has that id. Transfers made from
    // a request carry no id and go by name, where an empty name matches nothing.
    const qint64 medicamento = entero(transferencia, "medicamento_id");
    if (medicamento > 0)
        return entero(producto, "id") == medicamento;
    const QString nombre = lectores::_texto(json::campo(transferencia, "producto"));
    return !nombre.isEmpty() && lectores::_texto(json::campo(producto, "nombre")) == nombre;
}

// Both states are open ones: the board lists them and the state route still accepts a change. They
// differ in whether the units have left the sender.
bool pendiente(const Json &transferencia) {
    const QString estado = lectores::_texto(json::campo(transferencia, "estado"));
    return estado == QLatin1String("pendiente") || estado == QLatin1String("en_transito");
}

Json recomendacion(qint64 id, const char *producto, qint64 medicamento, qint64 origen, qint64 destino, int cantidad,
                   const Json &sucursales, const char *motivo) {
    Json r{{"id", id},
           {"producto", producto},
           {"medicamento_id", medicamento},
           {"sucursal_origen_id", origen},
           {"sucursal_destino_id", destino},
           {"cantidad", cantidad},
           {"origen", nombreSucursal(sucursales, origen)},
           {"destino", nombreSucursal(sucursales, destino)}};
    // Without a reason the key is left out, not sent as null.
    if (motivo)
        r["motivo"] = motivo;
    return r;
}

} // namespace

void ServidorDemo::prepararMultisucursal() {
    _recomendaciones = Json::array({
        recomendacion(15, "Paracetamol 500 mg 10 tabletas", 1, 1, 3, 10, _sucursales,
                      "Sucursal Sur sin existencia y Matriz con exceso"),
        recomendacion(16, "Suero oral 500 ml", 4, 1, 2, 12, _sucursales, nullptr),
    });
    // This one is already on its way, so receiving its 5 units adds them to branch 2 without
    // taking them from branch 1.
    _transferencias = Json::array({
        Json{{"id", 301},
             {"estado", "en_transito"},
             {"producto", "Ibuprofeno 400 mg 10 tabletas"},
             {"cantidad", 5},
             {"sucursal_origen_id", 1},
             {"sucursal_destino_id", 2},
             {"origen", nombreSucursal(_sucursales, 1)},
             {"destino", nombreSucursal(_sucursales, 2)}},
    });
    // Request 40 agrees with transfer 301 in product, units and both branches; keep them alike
    // when changing either.
    _solicitudes = Json::array({
        Json{{"id", 41},
             {"estado", "pendiente"},
             {"producto", "Loratadina 10 mg 10 tabletas"},
             {"cantidad_solicitada", 6},
             {"sucursal_solicitante_id", 2},
             {"sucursal_solicitante", nombreSucursal(_sucursales, 2)},
             {"prioridad", "alta"},
             {"motivo", "Temporada de alergias"}},
        Json{{"id", 40},
             {"estado", "aprobada"},
             {"producto", "Ibuprofeno 400 mg 10 tabletas"},
             {"cantidad_solicitada", 5},
             {"sucursal_solicitante_id", 2},
             {"sucursal_solicitante", nombreSucursal(_sucursales, 2)},
             {"sucursal_origen_id", 1}},
    });
}

Json ServidorDemo::tableroMultisucursal() const {
    Json pendientes = Json::array();
    for (const Json &t : _transferencias) {
        if (pendiente(t))
            pendientes.push_back(t);
    }
    // The chain's figures come from today's sales, the ones the home view and
    // the closing count.
    struct Cifra {
        qint64 cuenta = 0;
        Dinero total;
    };
    QMap<qint64, Cifra> porSucursal;
    QMap<QString, Cifra> porProducto;
    Dinero cadena;
    // Read once, so all the sales are compared with the same day even if midnight passes during
    // the loop.
    const QString hoy = demo::hoy();
    for (const Json &v : _ventas) {
        if (!lectores::_texto(json::campo(v, "fecha")).startsWith(hoy) || !demo::ventaVigente(v))
            continue;
        const Dinero monto = Dinero::leer(json::campo(v, "total"));
        cadena += monto;
        // The first sale of a branch creates its entry with zeros. The count here is of sales,
        // while the products below count units: one sale of 2 boxes of one product and 1 of
        // another adds 1 to the branch, and 2 and 1 to the products.
        Cifra &s = porSucursal[entero(v, "sucursal_id")];
        ++s.cuenta;
        s.total += monto;
        for (const Json &linea : lectores::_lista(json::campo(v, "productos"))) {
            // Grouped by name, so the same product sold in two branches makes a single row. Lines
            // without a name gather under "Producto".
            Cifra &p = porProducto[lectores::_texto(json::campo(linea, "nombre"), QStringLiteral("Producto"))];
            p.cuenta += entero(linea, "cantidad");
            p.total += Dinero::leer(json::campo(linea, "subtotal"));
        }
    }
    // Branches by amount, products by units (as the daily report's best
    // sellers), the other figure breaking ties.
    const auto ordenar = [](Json &filas, const char *cuenta, bool porCuenta) {
        std::stable_sort(filas.begin(), filas.end(), [cuenta, porCuenta](const Json &a, const Json &b) {
            const Dinero ta = Dinero::leer(a["total"]);
            const Dinero tb = Dinero::leer(b["total"]);
            const qint64 ca = entero(a, cuenta);
            const qint64 cb = entero(b, cuenta);
            // By units, 7 units for 10 come before 5 units for 60, and those before 5 units for
            // 40. Branches skip this test, so 2 sales worth 300 go ahead of 5 worth 250.
            if (porCuenta && ca != cb)
                return ca > cb;
            // Rows equal in both figures keep the order they arrived in, thanks to the stable
            // sort: the order of _sucursales for branches, the order of the names for products.
            return ta != tb ? ta > tb : ca > cb;
        });
    };
    Json sucursales = Json::array();
    for (const Json &s : _sucursales) {
        // A branch switched off keeps its row while it has sales of today,
        // so the rows add up to the chain's figure.
        const Cifra c = porSucursal.value(entero(s, "id"));
        if (!lectores::_bool(json::campo(s, "activa"), true) && c.cuenta == 0)
            continue;
        sucursales.push_back(Json{{"sucursal", nombreSucursal(_sucursales, entero(s, "id"))},
                                  {"ventas", c.cuenta},
                                  {"total", c.total.monto()}});
    }
    ordenar(sucursales, "ventas", false);
    Json productos = Json::array();
    for (auto it = porProducto.cbegin(); it != porProducto.cend(); ++it)
        productos.push_back(Json{{"producto", it.key()}, {"unidades", it->cuenta}, {"total", it->total.monto()}});
    ordenar(productos, "unidades", true);
    // The number of pending transfers is the size of the list sent beside it, so the two cannot
    // disagree.
    return Json{{"resumen", Json{{"ventas_hoy", cadena.monto()}, {"transferencias_pendientes", pendientes.size()}}},
                {"ranking_sucursales", sucursales},
                {"ranking_productos", productos},
                {"transferencias_pendientes_detalle", pendientes},
                {"balanceador", _recomendaciones}};
}

// Adds up the branch's rows that match, since a transfer that goes by name can match more than
// one; with no match it gives 0.
qint64 ServidorDemo::existenciaEn(qint64 sucursal, const Json &transferencia) const {
    qint64 total = 0;
    for (const Json &p : _productos) {
        if (esProductoDe(transferencia, p) && entero(p, "sucursal_id") == sucursal)
            total += entero(p, "existencia");
    }
    return total;
}

// `yaSalio` says the units left the sender earlier, in which case only the receiving side changes.
// The caller checks beforehand that the sender has enough.
void ServidorDemo::recibirTransferencia(const Json &transferencia, qint64 cantidad, bool yaSalio) {
    const qint64 origen = entero(transferencia, "sucursal_origen_id");
    const qint64 destino = entero(transferencia, "sucursal_destino_id");
    Json modelo;
    Json *llegada = nullptr;
    for (Json &p : _productos) {
        if (!esProductoDe(transferencia, p))
            continue;
        const qint64 sucursal = entero(p, "sucursal_id");
        // With 20 at the sender and 5 received, the row goes down to 15 for a transfer that was
        // still pending and stays at 20 for one in transit.
        if (sucursal == origen && !yaSalio)
            p["existencia"] = std::max<qint64>(0, entero(p, "existencia") - cantidad);
        // A pointer into _productos, good only while the list does not grow; the push_back at the
        // end is reached only when there is no such row.
        if (sucursal == destino)
            llegada = &p;
        // The sender's row is preferred as the pattern for a new one; until it turns up, the first
        // matching row of another branch serves.
        if (modelo.is_null() || sucursal == origen)
            modelo = p;
    }
    if (llegada) {
        (*llegada)["existencia"] = entero(*llegada, "existencia") + cantidad;
        return;
    }
    // A product new to the branch arrives as the sender's record.
    if (modelo.is_null())
        return;
    // Only the branch and the stock change. The copy keeps the sender's id and name, so the next
    // receipt of this product finds this row and adds to it.
    modelo["sucursal_id"] = destino;
    modelo["existencia"] = cantidad;
    _productos.push_back(std::move(modelo));
}

std::optional<ScriptedReply> ServidorDemo::responderMultisucursal(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    const Json cuerpo = peticion.json();
    if (ruta == QLatin1String("/api/multisucursal/tablero"))
        return ok(Json{{"tablero", tableroMultisucursal()}});
    if (ruta == QLatin1String("/api/multisucursal/solicitudes") && metodo == "GET")
        return ok(Json{{"solicitudes", _solicitudes}});
    if (ruta == QLatin1String("/api/multisucursal/solicitudes") && metodo == "POST") {
        const qint64 solicitante = entero(cuerpo, "sucursal_solicitante_id");
        const QString producto = lectores::_texto(json::campo(cuerpo, "producto_nombre"));
        // Refused before the counter goes up, so a bad request uses no id.
        if (solicitante <= 0 || producto.isEmpty() || entero(cuerpo, "cantidad") <= 0)
            return rechazo("Faltan datos de la solicitud", 400);
        Json nueva{{"id", ++_ultimoIdMultisucursal},
                   {"estado", "pendiente"},
                   {"producto", producto},
                   {"codigo", json::campo(cuerpo, "codigo")},
                   {"cantidad_solicitada", entero(cuerpo, "cantidad")},
                   {"sucursal_solicitante_id", solicitante},
                   {"sucursal_solicitante", nombreSucursal(_sucursales, solicitante)},
                   {"prioridad", json::campo(cuerpo, "prioridad")},
                   {"motivo", json::campo(cuerpo, "motivo")},
                   {"usuario_id", quien}};
        // The sending branch is optional here; when it is missing the key stays out until an
        // approval that creates a transfer names it.
        if (entero(cuerpo, "sucursal_origen_id") > 0)
            nueva["sucursal_origen_id"] = entero(cuerpo, "sucursal_origen_id");
        // In front, so the list shows the newest request first, as the sample's 41 and 40 are.
        _solicitudes.insert(_solicitudes.begin(), nueva);
        return ok(Json{{"solicitud", nueva}});
    }
    if (ruta.startsWith(QLatin1String("/api/multisucursal/solicitudes/")) && ruta.endsWith(QLatin1String("/estado")) &&
        metodo == "POST") {
        // The path starts with a slash, so part 0 is empty and the id is part 4:
        // "/api/multisucursal/solicitudes/41/estado" gives 41.
        const qint64 id = ruta.section(QLatin1Char('/'), 4, 4).toLongLong();
        for (Json &s : _solicitudes) {
            if (entero(s, "id") != id)
                continue;
            const QString estado = lectores::_texto(json::campo(cuerpo, "estado"));
            s["estado"] = estado;
            s["notas_admin"] = json::campo(cuerpo, "notas_admin");
            // Any other decision, or an approval without the flag, changes only the state and the
            // notes.
            if (estado == QLatin1String("aprobada") && lectores::_bool(json::campo(cuerpo, "crear_transferencia"))) {
                const qint64 origen = entero(cuerpo, "sucursal_origen_id");
                const qint64 destino = entero(s, "sucursal_solicitante_id");
                s["sucursal_origen_id"] = origen;
                const qint64 aprobada = entero(cuerpo, "cantidad_aprobada");
                // If 4 are approved out of 6 asked for, the transfer carries 4; without an
                // approved figure above 0 it carries the 6. The stock waits for the receipt.
                _transferencias.push_back(Json{{"id", ++_ultimoIdMultisucursal},
                                               {"estado", "pendiente"},
                                               {"producto", json::campo(s, "producto")},
                                               {"cantidad", aprobada > 0 ? aprobada : entero(s, "cantidad_solicitada")},
                                               {"sucursal_origen_id", origen},
                                               {"sucursal_destino_id", destino},
                                               {"origen", nombreSucursal(_sucursales, origen)},
                                               {"destino", nombreSucursal(_sucursales, destino)}});
            }
            return ok(Json{{"solicitud", s}});
        }
        return rechazo("Solicitud no encontrada", 404);
    }
    if (ruta == QLatin1String("/api/multisucursal/balanceador/transferencia") && metodo == "POST") {
        const qint64 origen = entero(cuerpo, "sucursal_origen_id");
        const qint64 destino = entero(cuerpo, "sucursal_destino_id");
        const qint64 medicamento = entero(cuerpo, "medicamento_id");
        QString producto = QStringLiteral("Producto");
        // The recommendation taken up leaves the board, found by product and both branches
        // together. Its name is copied before the erase, and the loop stops at once because
        // erasing invalidates the iterator.
        for (auto it = _recomendaciones.begin(); it != _recomendaciones.end(); ++it) {
            if (entero(*it, "medicamento_id") == medicamento && entero(*it, "sucursal_origen_id") == origen &&
                entero(*it, "sucursal_destino_id") == destino) {
                producto = lectores::_texto(json::campo(*it, "producto"), producto);
                _recomendaciones.erase(it);
                break;
            }
        }
        // Made even when no recommendation matched, then under the name "Producto"; the id is what
        // later finds the stock. The quantity is the request's, not the recommendation's.
        Json transferencia{{"id", ++_ultimoIdMultisucursal},
                           {"estado", "pendiente"},
                           {"producto", producto},
                           {"medicamento_id", medicamento},
                           {"cantidad", entero(cuerpo, "cantidad")},
                           {"sucursal_origen_id", origen},
                           {"sucursal_destino_id", destino},
                           {"origen", nombreSucursal(_sucursales, origen)},
                           {"destino", nombreSucursal(_sucursales, destino)},
                           {"notas", json::campo(cuerpo, "notas")}};
        _transferencias.push_back(transferencia);
        return ok(Json{{"transferencia", transferencia}});
    }
    if (ruta.startsWith(QLatin1String("/api/sucursales/transferencias/")) && ruta.endsWith(QLatin1String("/estado")) &&
        metodo == "POST") {
        const qint64 id = ruta.section(QLatin1Char('/'), 4, 4).toLongLong();
        for (Json &t : _transferencias) {
            if (entero(t, "id") != id)
                continue;
            // Once received or otherwise closed, a transfer cannot change again, so a repeated
            // receipt does not move the stock twice.
            if (!pendiente(t))
                return rechazo("La transferencia ya no esta pendiente", 409);
            const QString estado = lectores::_texto(json::campo(cuerpo, "estado")).toLower();
            // Has to be read before "estado" is overwritten below, as the old state is the only
            // record of whether the units had left.
            const bool yaSalio = lectores::_texto(json::campo(t, "estado")) == QLatin1String("en_transito");
            // Compared in lower case and by its beginning, so "recibida" and "Recibido" both count
            // as a receipt. Other states are stored without touching the stock.
            const bool recibe = estado.startsWith(QLatin1String("recibid"));
            const qint64 recibida = entero(cuerpo, "cantidad_recibida");
            // With 5 sent and 3 received, 3 enter the branch, and 3 leave the sender if they had
            // not left yet. A figure of 0 or none means the full 5.
            const qint64 cantidad = recibida > 0 ? recibida : entero(t, "cantidad");
            // Units that have not left yet come out of the sender's stock,
            // which cannot give more than it holds.
            if (recibe && !yaSalio && cantidad > existenciaEn(entero(t, "sucursal_origen_id"), t))
                return rechazo("Existencia insuficiente en la sucursal de origen", 409);
            t["estado"] = json::campo(cuerpo, "estado");
            t["notas_recepcion"] = json::campo(cuerpo, "notas_recepcion");
            // Only stored when sent, so its absence shows that the receiver gave no figure of its
            // own.
            if (!json::campo(cuerpo, "cantidad_recibida").is_null())
                t["cantidad_recibida"] = json::campo(cuerpo, "cantidad_recibida");
            // Receiving is what moves the stock: into the receiving branch,
            // and out of the sender unless it left already with the dispatch.
            if (recibe)
                recibirTransferencia(t, cantidad, yaSalio);
            return ok(Json{{"transferencia", t}});
        }
        return rechazo("Transferencia no encontrada", 404);
    }
    return std::nullopt;
}
