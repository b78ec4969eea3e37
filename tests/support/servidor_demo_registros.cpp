// The sample pharmacy's records of the cash register: past closings with the
// sales they include, the daily report of any day, cancellations and returns
// of sales (which put their stock back), and the pharmacy's cancellation rules.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"
#include "support/servidor_demo_ventas.h"

#include "core/lectores.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

using demo::ok;
using demo::rechazo;

// Builds the register's history and its reports from JSON held in memory. prepararRegistros fills
// _cortesAnteriores with finished closings that carry their own sales, while the closings in
// _cortes get theirs from _ventas at the moment they are asked for. The daily report is worked out
// anew on each request from _ventas and _productos, so a cancellation shows in the next one.
// responderRegistros ties this together and relies on demo::ventaVigente to decide which sales
// still count.
QString fechaDiasAtras(int dias, const char *hora) {
    return demo::ahora().date().addDays(-dias).toString(Qt::ISODate) + QLatin1Char('T') + QLatin1String(hora);
}

// The sale has a single line, whose subtotal is therefore the whole total.
Json ventaCerrada(qint64 id, const QString &fecha, double total, const char *metodo, const char *producto,
                  int cantidad) {
    return Json{
        {"id", id},
        {"fecha", fecha},
        {"metodo_pago", metodo},
        {"total", total},
        {"productos", Json::array({Json{{"producto", producto}, {"cantidad", cantidad}, {"subtotal", total}}})}};
}

// Adds up the closing from its sales, so the figures and the list cannot disagree. Closing 902 has
// 86.0 in cash and 129.5 by card, which gives a total of 215.5 and a count of 2.
Json corteAnterior(qint64 id, int dias, const Json &ventas, const char *observaciones) {
    double total = 0.0;
    double efectivo = 0.0;
    double tarjeta = 0.0;
    // Each sale must carry "total" and "metodo_pago", because they are read from a constant object
    // without a check. A method other than "Efectivo" is added to the card amount.
    for (const Json &v : ventas) {
        const double monto = lectores::_numero(v["total"]);
        total += monto;
        (json::texto(v["metodo_pago"]) == QLatin1String("Efectivo") ? efectivo : tarjeta) += monto;
    }
    return Json{{"id", id},
                {"fecha", fechaDiasAtras(dias, "21:05:00.000Z")},
                {"total", total},
                {"efectivo", efectivo},
                {"tarjeta", tarjeta},
                {"transferencia", 0},
                {"mixto", 0},
                {"ventas_count", ventas.size()},
                {"usuario_nombre", ServidorDemo::cajero().nombre},
                {"estado", "cerrado"},
                {"observaciones", observaciones},
                {"farmacia_id", ServidorDemo::farmaciaId},
                {"ventas", ventas}};
}

// Figures of `dia` from its sales, grouped the way the daily report shows them.
Json reporteDelDia(const Json &ventas, const Json &productos, const QString &dia) {
    double total = 0.0;
    Dinero ganancia;
    qint64 tickets = 0;
    qint64 unidades = 0;
    // In each group the first number is a count and the second an amount; the count is of sales
    // for users and branches, but of units for products. QMap keeps its keys sorted, so the rows
    // come out in order of name.
    QMap<QString, std::pair<qint64, double>> porUsuario;
    QMap<QString, std::pair<qint64, double>> porSucursal;
    QMap<QString, std::pair<qint64, double>> porProducto;
    QDateTime primera;
    for (const Json &v : ventas) {
        // Sale dates are ISO text, so a "yyyy-MM-dd" day is matched as a prefix whatever the time
        // after it.
        if (!json::texto(json::campo(v, "fecha")).startsWith(dia) || !demo::ventaVigente(v))
            continue;
        const QDateTime fecha = QDateTime::fromString(json::texto(json::campo(v, "fecha")), Qt::ISODate);
        // Keeps the earliest sale of the day without relying on the order of the list; the opening
        // time of today's report comes from it.
        if (!primera.isValid() || fecha < primera)
            primera = fecha;
        const double monto = lectores::_numero(json::campo(v, "total"));
        total += monto;
        ganancia += demo::gananciaVenta(v);
        ++tickets;
        // A new group starts at zero for both numbers. Sales without a user's name are gathered
        // under one label, and the branch below works the same way with its own default.
        auto &u = porUsuario[lectores::_texto(json::campo(v, "usuario_nombre"), QStringLiteral("Sin usuario"))];
        ++u.first;
        u.second += monto;
        auto &s = porSucursal[lectores::_texto(json::campo(v, "sucursal_nombre"), QStringLiteral("Matriz Centro"))];
        ++s.first;
        s.second += monto;
        for (const Json &linea : lectores::_lista(json::campo(v, "productos"))) {
            const qint64 cantidad = lectores::_entero(json::campo(linea, "cantidad"));
            unidades += cantidad;
            // Lines are grouped by product name, not by id, so the same product sold in two
            // branches makes one row.
            auto &p = porProducto[lectores::_texto(json::campo(linea, "nombre"), QStringLiteral("Producto"))];
            p.first += cantidad;
            p.second += lectores::_numero(json::campo(linea, "subtotal"));
        }
    }
    // Turns a group into report rows; the parameter sets the key under which the name is written,
    // as users and branches use different ones.
    const auto lista = [](const QMap<QString, std::pair<qint64, double>> &grupos, const char *nombre) {
        Json filas = Json::array();
        for (auto it = grupos.cbegin(); it != grupos.cend(); ++it)
            filas.push_back(Json{{nombre, it.key()}, {"ventas", it->first}, {"total", it->second}});
        return filas;
    };
    Json vendidos = Json::array();
    for (auto it = porProducto.cbegin(); it != porProducto.cend(); ++it) {
        // Adds the stock of every row with that name, in whichever branch, to match the grouping
        // by name above. It is the stock at the time of the request, even when the report is of a
        // past day.
        qint64 existencia = 0;
        for (const Json &p : productos) {
            if (json::texto(json::campo(p, "nombre")) == it.key())
                existencia += lectores::_entero(json::campo(p, "existencia"));
        }
        vendidos.push_back(Json{{"producto_nombre", it.key()},
                                {"unidades", it->first},
                                {"total", it->second},
                                {"existencia_actual", existencia}});
    }
    // Best sellers first: most units, then the larger amount.
    std::stable_sort(vendidos.begin(), vendidos.end(), [](const Json &a, const Json &b) {
        // With 5 units for 50, 5 units for 40 and 3 units for 90, that is also the final order.
        // The stable sort leaves products equal in both figures in order of name.
        const qint64 ua = lectores::_entero(a["unidades"]);
        const qint64 ub = lectores::_entero(b["unidades"]);
        return ua != ub ? ua > ub : lectores::_numero(a["total"]) > lectores::_numero(b["total"]);
    });
    // A product exactly at its minimum is included: stock 8 with a minimum of 8 is listed. Like
    // the stock above, this reflects the present and not the day of the report.
    Json stockBajo = Json::array();
    for (const Json &p : productos) {
        const qint64 existencia = lectores::_entero(json::campo(p, "existencia"));
        const qint64 minimo = lectores::_entero(json::campo(p, "stock_minimo"));
        if (existencia <= minimo)
            stockBajo.push_back(
                Json{{"nombre", json::campo(p, "nombre")}, {"existencia", existencia}, {"minimo", minimo}});
    }
    Json riesgos = Json::array();
    if (!stockBajo.empty())
        riesgos.push_back(QStringLiteral("%1 producto(s) en stock minimo o por debajo").arg(stockBajo.size()));
    if (tickets == 0)
        riesgos.push_back("Sin ventas registradas en el dia");
    // Empty when nothing was sold. The first row of "vendidos" is the best seller because the sort
    // has already run, and the dash covers sales that have no product lines.
    const QString resumenIa =
        tickets == 0 ? QString()
                     : QStringLiteral("Se registraron %1 venta(s) por $%2. El producto con mas unidades fue %3.")
                           .arg(tickets)
                           .arg(total, 0, 'f', 2)
                           .arg(vendidos.empty() ? QStringLiteral("-") : json::texto(vendidos[0]["producto_nombre"]));
    // The opening time has three cases: null without sales, the time derived from the first sale
    // when the day is today, and a fixed 08:00 for other days. The remaining times are constants.
    return Json{
        {"resumen", Json{{"total_vendido", total},
                         {"ganancia_estimada", ganancia.monto()},
                         {"ventas", tickets},
                         {"unidades_vendidas", unidades}}},
        {"resumen_ia", resumenIa},
        {"horarios", Json{{"horario_configurado", "08:00 - 21:00"},
                          {"reporte_pdf_programado", "21:00"},
                          {"apertura_dia", tickets == 0     ? Json(nullptr)
                                          : dia == demo::hoy() ? Json(demo::horaApertura(primera))
                                                               : Json("08:00")},
                          {"ultimo_movimiento_dia", nullptr},
                          {"apertura_aprendida", "08:10"},
                          {"cierre_aprendido", "20:50"}}},
        {"por_usuario", lista(porUsuario, "usuario_nombre")},
        {"por_sucursal", lista(porSucursal, "sucursal_nombre")},
        {"productos", vendidos},
        {"stock_bajo", stockBajo},
        {"riesgos", riesgos},
    };
}

} // namespace

// The closings are stored with the most recent first, and the listing copies them in this order.
void ServidorDemo::prepararRegistros() {
    _cortesAnteriores = Json::array(
        {corteAnterior(
             902, 1,
             Json::array({ventaCerrada(71, fechaDiasAtras(1, "10:15:00"), 86.0, "Efectivo", "Paracetamol 500 mg", 2),
                          ventaCerrada(72, fechaDiasAtras(1, "17:40:00"), 129.5, "Tarjeta", "Omeprazol 20 mg", 1)}),
             "Sin diferencias"),
         corteAnterior(
             901, 2,
             Json::array({ventaCerrada(64, fechaDiasAtras(2, "12:05:00"), 45.0, "Efectivo", "Ibuprofeno 400 mg", 1)}),
             "")});
}

// Cancelling needs POST, and the cancellation rules are read or replaced depending on the method;
// the other routes ignore it. An empty optional means that no route here matched.
std::optional<ScriptedReply> ServidorDemo::responderRegistros(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();

    if (ruta == QLatin1String("/api/corte-caja/listar")) {
        // The closings in _cortes are walked backwards so that the last one stored comes first,
        // and the earlier ones follow them.
        Json cortes = Json::array();
        for (auto it = _cortes.rbegin(); it != _cortes.rend(); ++it)
            cortes.push_back(*it);
        for (const Json &c : _cortesAnteriores)
            cortes.push_back(c);
        return ok(Json{{"cortes", cortes}});
    }
    if (ruta.startsWith(QLatin1String("/api/corte-caja/detalle/"))) {
        const qint64 id = ruta.section(QLatin1Char('/'), -1).toLongLong();
        // Past closings already contain their sales and are returned as stored; they are searched
        // first, so they win if an id were repeated.
        for (const Json &c : _cortesAnteriores) {
            if (lectores::_entero(json::campo(c, "id")) == id)
                return ok(Json{{"corte", c}});
        }
        // Today's closing holds the sales of today that were not cancelled.
        for (const Json &c : _cortes) {
            if (lectores::_entero(json::campo(c, "id")) != id)
                continue;
            // Works on a copy, so the sales are added to the reply and not to the stored closing.
            // A sale cancelled after closing drops out of this list, while the closing's own
            // figures stay as they were saved.
            Json corte = c;
            Json incluidas = Json::array();
            const QString hoy = demo::hoy();
            for (const Json &v : _ventas) {
                if (json::texto(json::campo(v, "fecha")).startsWith(hoy) && demo::ventaVigente(v))
                    incluidas.push_back(v);
            }
            corte["ventas"] = incluidas;
            return ok(Json{{"corte", corte}});
        }
        return rechazo("Corte no encontrado", 404);
    }
    if (ruta == QLatin1String("/api/reportes/diario")) {
        // The report starts from what responderCaja answers to the same request. If it gives no
        // reply, or one that is not an object, an empty object takes its place.
        std::optional<ScriptedReply> base = responderCaja(peticion, quien);
        Json cuerpo = base ? json::desdeBytes(base->body) : Json::object();
        if (!cuerpo.is_object())
            cuerpo = Json::object();
        QString dia = peticion.queryValue(QStringLiteral("fecha"));
        // A missing or impossible date, such as 2024-02-30, falls back to today.
        if (!QDate::fromString(dia, Qt::ISODate).isValid())
            dia = demo::hoy();
        Json reporte = lectores::_map(json::campo(cuerpo, "reporte"));
        if (!reporte.is_object())
            reporte = Json::object();
        // Keys worked out here replace those of the base report, nested objects included as a
        // whole; keys found just in the base stay.
        reporte.update(reporteDelDia(_ventas, _productos, dia));
        cuerpo["reporte"] = reporte;
        return ok(cuerpo);
    }
    if (ruta.startsWith(QLatin1String("/api/ventas/")) && ruta.endsWith(QLatin1String("/cancelar")) &&
        metodo == "POST") {
        // The path starts with a slash, so piece 0 is empty: in "/api/ventas/71/cancelar" piece 3
        // is "71".
        const qint64 id = ruta.section(QLatin1Char('/'), 3, 3).toLongLong();
        const Json cuerpo = peticion.json();
        // Any type other than "devolucion", or none, is handled as a cancellation.
        const bool devolucion = json::texto(json::campo(cuerpo, "tipo")) == QLatin1String("devolucion");
        for (Json &v : _ventas) {
            if (lectores::_entero(json::campo(v, "id")) != id)
                continue;
            // Refusing a second cancellation also keeps the same goods from being put back into
            // stock twice.
            if (!demo::ventaVigente(v))
                return rechazo("La venta ya fue cancelada o devuelta", 409);
            // The sale stays in the list and is only marked. "cancelada" is set for returns too,
            // so "estado" is what tells the two apart.
            v["estado"] = devolucion ? "devuelta" : "cancelada";
            v["cancelada"] = true;
            v["cancelacion_motivo"] = json::campo(cuerpo, "motivo");
            // The goods go back to the branch that sold them, unless the
            // pharmacy's rules say otherwise.
            if (lectores::_bool(json::campo(_reglasCancelacion, "regresar_stock"), true))
                moverExistencias(json::campo(v, "productos"), lectores::_entero(json::campo(v, "sucursal_id")), 1);
            return ok(Json{{"message", devolucion ? "Devolucion registrada" : "Venta cancelada"}, {"venta_id", id}});
        }
        return rechazo("Venta no encontrada", 404);
    }
    if (ruta.startsWith(QLatin1String("/api/configuracion/modulo/cancelaciones_devoluciones"))) {
        if (metodo == "POST") {
            // The rules are replaced as a whole, unlike the pharmacy settings, which are merged: a
            // rule left out of the body is gone afterwards. Without "regresar_stock", cancelling
            // returns the goods to stock, as that is the default used there.
            Json datos = peticion.json();
            if (!datos.is_object())
                return rechazo("Configuracion invalida", 400);
            // These keys describe the sender and the pharmacy, not a rule, so they are dropped
            // before saving.
            for (const char *ajena : {"farmacia_id", "usuario_id", "usuario_nombre", "usuario_rol"})
                datos.erase(ajena);
            _reglasCancelacion = datos;
        }
        // Reading and saving share this reply, so a POST gets back the rules as they were stored,
        // without the dropped keys.
        return ok(Json{{"modulo", "cancelaciones_devoluciones"}, {"data", _reglasCancelacion}});
    }
    return std::nullopt;
}
