// The sample pharmacy's counter: sales charged from the program, their
// detail, the cash closing and the day's report.

#include "support/servidor_demo.h"
#include "support/servidor_demo_fechas.h"
#include "support/servidor_demo_respuestas.h"
#include "support/servidor_demo_ventas.h"

#include "core/lectores.h"

#include <QDate>
#include <QDateTime>

namespace {

using demo::ok;
using demo::rechazo;

// Answers the counter's requests from lists kept in memory: the sales in _ventas, the closings in
// _cortes and the stock in _productos. responderCaja picks the answer by path and hands the two
// writes to registrarVenta and cerrarCaja. A recorded sale goes into _ventas and takes its goods
// out of the stock; resumenHoy then adds up today's sales for the summary, the closing, the daily
// report and its PDF. A closing in _cortes is what marks the register as closed, and it blocks a
// second one.
bool deHoy(const Json &venta) {
    return demo::esDeHoy(json::texto(json::campo(venta, "fecha")));
}

// A one-page PDF with the lines given (plain ASCII), enough for a viewer.
QByteArray pdfDeLineas(const QStringList &lineas) {
    // Text starts at height 780 and each T* goes down the 14 points set by TL, so four lines sit
    // at 780, 766, 752 and 738. Nothing wraps or opens a second page: a 57th line would fall below
    // the page's edge.
    QByteArray contenido = "BT /F1 11 Tf 50 780 Td 14 TL\n";
    for (const QString &linea : lineas) {
        QByteArray texto = linea.toLatin1();
        // The backslash goes first. Done last, it would double the ones just put before the
        // parentheses and leave those unescaped, which ends the PDF string early.
        texto.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        contenido += "(" + texto + ") Tj T*\n";
    }
    contenido += "ET";
    // The position in this list is the object's number, less one, and the "2 0 R" style references
    // rely on it: moving an entry means renumbering them. /Length counts the content alone,
    // without the line breaks around it.
    const QList<QByteArray> objetos = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        "<< /Length " + QByteArray::number(contenido.size()) + " >>\nstream\n" + contenido + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> posiciones;
    // Each offset is noted before its object is appended, so it points at the "1 0 obj" line
    // itself. The first is 9, the length of the header with its line break.
    for (qsizetype i = 0; i < objetos.size(); ++i) {
        posiciones << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objetos.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry has to be exactly 20 bytes: ten digits, here padded with zeros (9
    // becomes 0000000009), and the ten characters that follow, the space before the line break
    // among them.
    for (const qsizetype p : posiciones)
        pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Works everything out again on each call, so a new sale needs no running total to be kept in
// step.
Json ServidorDemo::resumenHoy(qint64 quien) const {
    double total = 0.0;
    double efectivo = 0.0;
    double tarjeta = 0.0;
    double transferencia = 0.0;
    double mixto = 0.0;
    Dinero ganancia;
    int numero = 0;
    // Stays null when today has no sales, and horaApertura then goes by 08:00 and the clock alone.
    // With the clock at 10:00, a first sale at 07:40 gives "07:40" and one at 09:15 gives "08:00".
    QDateTime primera;
    for (const Json &v : _ventas) {
        if (!deHoy(v))
            continue;
        const QDateTime fecha = QDateTime::fromString(json::texto(json::campo(v, "fecha")), Qt::ISODate);
        if (!primera.isValid() || fecha < primera)
            primera = fecha;
        // Checked after the earliest time is taken: a sale that no longer counts adds no money and
        // no unit to the count, but still shows that the register was open at that hour.
        if (!demo::ventaVigente(v))
            continue;
        const double monto = lectores::_numero(json::campo(v, "total"));
        total += monto;
        ++numero;
        ganancia += demo::gananciaVenta(v);
        // A mixed payment comes as "Mixto" alone, without its split, so all
        // of it is counted there.
        const QString metodo = json::texto(json::campo(v, "metodo_pago")).toLower();
        // A method with none of these names still adds to the total and the count, so the four
        // partial figures can come to less than the total.
        if (metodo == QLatin1String("efectivo"))
            efectivo += monto;
        else if (metodo == QLatin1String("tarjeta"))
            tarjeta += monto;
        else if (metodo == QLatin1String("transferencia"))
            transferencia += monto;
        else if (metodo == QLatin1String("mixto"))
            mixto += monto;
    }
    // The dashboard reads "total_ventas" as the amount, the closing page
    // reads "ventas" as the count and "total_vendido" as the amount.
    // The register's cashier: who closed it, while open whoever asks.
    const QString enCaja =
        _cortes.empty() ? nombreDe(quien) : lectores::_texto(json::campo(_cortes.back(), "usuario_nombre"));
    // The repeated figures must stay equal: "ventas" with "numero_ventas", and "total_vendido"
    // with "total_ventas". The three flags all come from whether _cortes is empty.
    Json resumen{{"caja_abierta", _cortes.empty()},
                 {"hora_apertura", demo::horaApertura(primera)},
                 {"cajero", enCaja},
                 {"efectivo", efectivo},
                 {"total_ventas", total},
                 {"numero_ventas", numero},
                 {"corte_realizado", !_cortes.empty()},
                 {"ventas", numero},
                 {"total_vendido", total},
                 {"tarjeta", tarjeta},
                 {"transferencia", transferencia},
                 {"mixto", mixto},
                 {"ganancia", ganancia.monto()},
                 {"caja_cerrada", !_cortes.empty()}};
    // back() needs a closing to exist, so the key is simply absent while the register is open.
    if (!_cortes.empty())
        resumen["corte_id"] = json::campo(_cortes.back(), "id");
    return resumen;
}

// Returns nullopt when no route here matches, which the caller can tell apart from a refusal such
// as a 404. Only the two writes look at the method; a GET to either of them also ends in nullopt.
std::optional<ScriptedReply> ServidorDemo::responderCaja(const RecordedRequest &peticion, qint64 quien) {
    const QString ruta = peticion.path;
    const QByteArray metodo = peticion.method.toUpper();
    if (ruta == QLatin1String("/api/ventas/registrar") && metodo == "POST")
        return registrarVenta(peticion, quien);
    if (ruta == QLatin1String("/api/ventas/historial"))
        return ok(Json{{"ventas", _ventas}});
    if (ruta.startsWith(QLatin1String("/api/ventas/detalle/"))) {
        // A last segment that is not a number reads as 0, which registrarVenta never gives as an
        // id.
        const qint64 id = ruta.section(QLatin1Char('/'), -1).toLongLong();
        for (const Json &v : _ventas) {
            if (lectores::_entero(json::campo(v, "id")) == id)
                return ok(Json{{"venta", v}, {"productos", json::campo(v, "productos")}});
        }
        return rechazo("Venta no encontrada", 404);
    }
    if (ruta == QLatin1String("/api/corte-caja/resumen-hoy"))
        return ok(Json{{"resumen", resumenHoy(quien)}});
    if (ruta == QLatin1String("/api/corte-caja/cerrar") && metodo == "POST")
        return cerrarCaja(peticion, quien);
    if (ruta == QLatin1String("/api/corte-caja/listar"))
        return ok(Json{{"cortes", _cortes}});
    if (ruta.startsWith(QLatin1String("/api/corte-caja/detalle/"))) {
        const qint64 id = ruta.section(QLatin1Char('/'), -1).toLongLong();
        for (const Json &c : _cortes) {
            if (lectores::_entero(json::campo(c, "id")) == id)
                return ok(Json{{"corte", c}});
        }
        return rechazo("Corte no encontrado", 404);
    }
    if (ruta == QLatin1String("/api/reportes/diario")) {
        Json reporte = resumenHoy(quien);
        // The date asked for is only echoed back; the figures and the rows are today's.
        reporte["fecha"] = peticion.queryValue(QStringLiteral("fecha"));
        Json delDia = Json::array();
        for (const Json &v : _ventas) {
            if (deHoy(v))
                delDia.push_back(v);
        }
        // Replaces the count that resumenHoy left under "ventas" with the rows themselves; the
        // count remains under "numero_ventas". The rows include sales that ventaVigente leaves out
        // of the figures, so there can be more rows than that count.
        reporte["ventas"] = std::move(delDia);
        return ok(Json{{"reporte", reporte}});
    }
    if (ruta == QLatin1String("/api/reportes/diario/pdf")) {
        // A const Json cannot add a missing key on reading, so the names used below must be ones
        // that resumenHoy writes.
        const Json r = resumenHoy(quien);
        const QStringList lineas = {nombreFarmacia() + QStringLiteral(" - Reporte diario ") +
                                        peticion.queryValue(QStringLiteral("fecha")),
                                    QStringLiteral("Ventas: %1").arg(lectores::_entero(r["numero_ventas"])),
                                    QStringLiteral("Total: $%1").arg(lectores::_numero(r["total_ventas"]), 0, 'f', 2),
                                    QStringLiteral("Efectivo: $%1").arg(lectores::_numero(r["efectivo"]), 0, 'f', 2)};
        return ScriptedReply::raw(200, pdfDeLineas(lineas), "application/pdf");
    }
    return std::nullopt;
}

// Looks in every branch's products. The reference points into _productos and holds only until that
// list changes; the static null lets a miss return a reference too.
const Json &ServidorDemo::productoPorId(qint64 id) const {
    static const Json ninguno;
    for (const Json &p : _productos) {
        if (lectores::_entero(json::campo(p, "id")) == id)
            return p;
    }
    return ninguno;
}

// `signo` is -1 to take the goods out and 1 to put them back. Only rows of `sucursal` are touched,
// and a line that matches none of them changes nothing.
void ServidorDemo::moverExistencias(const Json &lineas, qint64 sucursal, int signo) {
    for (const Json &linea : lectores::_lista(lineas)) {
        const qint64 id = lectores::_entero(json::campo(linea, "medicamento_id"));
        const QString nombre = lectores::_texto(json::campo(linea, "nombre"));
        const qint64 cantidad = lectores::_entero(json::campo(linea, "cantidad"));
        for (Json &p : _productos) {
            if (lectores::_entero(json::campo(p, "sucursal_id")) != sucursal)
                continue;
            // An id above 0 decides alone; the name is used only for lines without one, and an
            // empty name matches no row.
            if (id > 0 ? lectores::_entero(json::campo(p, "id")) != id
                       : nombre.isEmpty() || lectores::_texto(json::campo(p, "nombre")) != nombre)
                continue;
            // Stock stops at 0, so the two signs do not always cancel out: 3 in stock less 5
            // leaves 0, and putting the 5 back gives 5.
            p["existencia"] = std::max<qint64>(0, lectores::_entero(json::campo(p, "existencia")) + signo * cantidad);
            // One row per line of the sale; going on would take the same units from a second row
            // with that name.
            break;
        }
    }
}

ScriptedReply ServidorDemo::registrarVenta(const RecordedRequest &peticion, qint64 quien) {
    const Json cuerpo = peticion.json();
    const Json items = lectores::_lista(json::campo(cuerpo, "items"));
    if (items.empty())
        return rechazo("La venta no tiene productos", 400);
    const QString uuid = json::texto(json::campo(cuerpo, "uuid_venta_local")).trimmed();
    // A resend gets the first sale's number back before anything is stored, so neither the day's
    // figures nor the stock count it twice.
    if (!uuid.isEmpty() && _ventaPorUuid.contains(uuid)) {
        const qint64 id = _ventaPorUuid.value(uuid);
        return ok(Json{{"venta_id", id}, {"folio", "V-" + std::to_string(id)}, {"duplicada", true}});
    }
    // Searches for the highest id instead of trusting the order of the list: 3, 7 and 5 give 8,
    // and an empty list gives 1.
    qint64 id = 0;
    for (const Json &v : _ventas)
        id = std::max(id, lectores::_entero(json::campo(v, "id")));
    ++id;
    Json productos = Json::array();
    // What the goods cost the pharmacy, from their purchase prices: the
    // summaries work the day's profit out of it.
    Dinero costo;
    for (const Json &item : items) {
        const qint64 cantidad = lectores::_entero(json::campo(item, "cantidad"));
        const double precio = lectores::_numero(json::campo(item, "precio_venta"));
        const Json &producto = productoPorId(lectores::_entero(json::campo(item, "medicamento_id")));
        // The cost uses the purchase price in the stock list, while the line's price is the one
        // the request charged. Three units bought at 10 and sold at 12.5 add 30 to the cost and
        // leave a subtotal of 37.5.
        costo += Dinero::leer(json::campo(producto, "precio_compra")) * cantidad;
        productos.push_back(
            Json{{"medicamento_id", json::campo(item, "medicamento_id")},
                 {"nombre", lectores::_texto(json::campo(producto, "nombre"), QStringLiteral("Producto"))},
                 {"cantidad", cantidad},
                 {"precio_unitario", precio},
                 {"subtotal", static_cast<double>(cantidad) * precio}});
    }
    // The seller the sale names (a resend names its own), else whoever sends it.
    const qint64 idVendedor = lectores::_entero(json::campo(cuerpo, "usuario_id"));
    const qint64 vendedor = usuarioGuardado(idVendedor) ? idVendedor : quien;
    const QString fechaLocal = lectores::_texto(json::campo(cuerpo, "fecha_local"));
    // The total is taken from the request, not added up from the subtotals. Nineteen characters
    // are the length of "yyyy-MM-ddTHH:mm:ss", so a local time ending in "14:20:31.250Z" is kept
    // up to the seconds, with no change of zone.
    Json venta{
        {"id", id},
        {"folio", "V-" + std::to_string(id)},
        {"fecha", fechaLocal.isEmpty() ? demo::ahora().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                       : fechaLocal.left(19)},
        {"total", json::campo(cuerpo, "total_con_impuesto")},
        {"costo_total", costo.monto()},
        {"metodo_pago", json::campo(cuerpo, "metodo_pago")},
        {"estado", "completada"},
        {"usuario_id", vendedor},
        {"usuario_nombre", nombreDe(vendedor)},
        {"sucursal_id", json::campo(cuerpo, "sucursal_id")},
        {"cliente_id", json::campo(cuerpo, "cliente_id")},
        {"cliente_nombre", json::campo(cuerpo, "cliente_nombre")},
        {"farmacia_id", farmaciaId},
        {"uuid_venta_local", uuid},
        {"productos", std::move(productos)},
    };
    // New sales go in front, so the history lists the latest arrival first, even when its own date
    // is older.
    _ventas.insert(_ventas.begin(), std::move(venta));
    // A sale without a uuid is not remembered here, so sending it twice records two sales.
    if (!uuid.isEmpty())
        _ventaPorUuid.insert(uuid, id);
    // The goods leave the branch that sold them.
    moverExistencias(items, lectores::_entero(json::campo(cuerpo, "sucursal_id")), -1);
    return ok(Json{{"venta_id", id}, {"folio", "V-" + std::to_string(id)}});
}

ScriptedReply ServidorDemo::cerrarCaja(const RecordedRequest &peticion, qint64 quien) {
    if (!_cortes.empty())
        return rechazo("La caja de hoy ya fue cerrada", 409,
                       Json{{"corte_existente_id", json::campo(_cortes.back(), "id")}});
    const Json cuerpo = peticion.json();
    // Taken while _cortes is still empty, so this copy says the register is open; the flags are
    // turned round further down, before it is stored.
    Json corte = resumenHoy(quien);
    // Numbered after every closing kept, the past ones too.
    qint64 mayor = 0;
    for (const Json *lista : {&_cortes, &_cortesAnteriores}) {
        for (const Json &c : *lista)
            mayor = std::max(mayor, lectores::_entero(json::campo(c, "id")));
    }
    // A closing names its figures as the past ones do: the count under
    // "ventas_count" and the amount under "total"; the summary's
    // "total_ventas" (an amount) would read as the count in its detail.
    corte.erase("total_ventas");
    corte["id"] = mayor + 1;
    corte["total"] = json::campo(corte, "total_vendido");
    corte["ventas_count"] = json::campo(corte, "numero_ventas");
    corte["fecha"] = demo::ahora().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    corte["observaciones"] = json::campo(cuerpo, "observaciones");
    corte["usuario_id"] = quien;
    corte["usuario_nombre"] = nombreDe(quien);
    corte["cajero"] = nombreDe(quien);
    corte["estado"] = "cerrado";
    corte["caja_abierta"] = false;
    corte["caja_cerrada"] = true;
    corte["corte_realizado"] = true;
    corte["farmacia_id"] = farmaciaId;
    // From here on resumenHoy reports the register as closed, with this closing's id and cashier.
    _cortes.push_back(corte);
    return ok(Json{{"corte", corte}});
}
