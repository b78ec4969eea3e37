/*
 * Turns the loaded sales into the assistant's plain-text report. _generarReporteIaPc checks what
 * has loaded, filters the sales once with _ventasPeriodoIaPc and hands that one list to the
 * totals, the unit count and the grouped summaries, so their figures cover the same tickets.
 * Product lines go through _productosVentaIaPc, which brings the several shapes a sale may have to
 * one list of line maps. The summaries gather rows in Grupos, sort them from highest to lowest and
 * print them with bloque. Nothing is kept between calls.
 */
#include "asistente/reportes_ventas_ia.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/resumen_inicio.h"
#include "venta/registro_venta.h"
#include "venta/ventas_hoy.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace asistente {

namespace {

// The lines' own readers: a quantity of at least 1 and the first amount
// present.
qint64 cantidadLinea(const Json &linea) {
    // A line read as 0 or -3 still counts as one unit, so no line lowers or vanishes from a unit
    // count.
    return std::max<qint64>(1, lectores::_entero(json::primeroNoNulo(linea, {"cantidad", "unidades"})));
}

// The order of the keys matters: a line with both "total" and "subtotal" is worth its total.
Dinero montoLinea(const Json &linea) {
    return Dinero::leer(json::primeroNoNulo(linea, {"total", "subtotal", "importe", "precio_total"}));
}

// Groups in the order they first appear, so equal figures keep that order.
template <typename Valor> struct Grupos {
    QList<std::pair<QString, Valor>> filas;
    // The reference points into `filas`, and a later call that appends may move the rows. Use it
    // before calling de() again and don't keep it across calls.
    Valor &de(const QString &clave) {
        auto it = std::find_if(filas.begin(), filas.end(), [&clave](const auto &f) { return f.first == clave; });
        if (it != filas.end())
            return it->second;
        // A new key starts from a value-initialised figure, which lets callers add to it at once
        // without checking whether the group existed.
        filas.append({clave, Valor{}});
        return filas.back().second;
    }
};

// Heading, then each entry as a line break, "- ", the entry and a line break.
QString bloque(const QString &encabezado, const QStringList &entradas) {
    QString texto = encabezado;
    // Each entry brings its own line break before and after, so two entries are parted by a blank
    // line: "T:" with a and b gives "T:\n- a\n\n- b\n". With no entries only the heading remains,
    // so the summaries return their own "sin datos" text before getting here.
    for (const QString &e : entradas)
        texto += QStringLiteral("\n- ") + e + QLatin1Char('\n');
    return texto;
}

// Blank keys and the literal text "null" share one group, so sales without the datum still show in
// the summary instead of under an empty name.
QString claveOSinRegistrar(const QString &clave) {
    const QString t = clave.trimmed();
    return t.isEmpty() || t == QLatin1String("null") ? QStringLiteral("Sin registrar") : t;
}

} // namespace

QString _nombreLineaVentaIaPc(const Json &linea) {
    for (const char *clave : {"nombre", "producto", "nombre_producto"}) {
        const QString nombre = lectores::_texto(json::campo(linea, clave));
        if (!nombre.isEmpty())
            return nombre;
    }
    return {};
}

// An empty result is the signal that the list came: _generarReporteIaPc tests for it rather than
// for the state. The failure text sits after the switch, so it also answers a state that matches
// no case.
QString avisoVentasNoCargadas(EstadoCarga estado) {
    switch (estado) {
    case EstadoCarga::cargada:
        return {};
    case EstadoCarga::cargando:
        return QStringLiteral("Las ventas aun se estan cargando; vuelve a preguntar en un momento.");
    case EstadoCarga::fallida:
        break;
    }
    return QStringLiteral("No se pudieron cargar las ventas del servidor, asi que no tengo cifras de ventas. Revisa "
                          "la conexion y pulsa Recargar en la barra superior para intentarlo de nuevo.");
}

QString avisoInventarioNoCargado(EstadoCarga estado) {
    switch (estado) {
    case EstadoCarga::cargada:
        return {};
    case EstadoCarga::cargando:
        return QStringLiteral("El inventario aun se esta cargando; vuelve a preguntar en un momento.");
    case EstadoCarga::fallida:
        break;
    }
    return QStringLiteral("No se pudo cargar el inventario, asi que no tengo existencias ni caducidades. Revisa la "
                          "conexion y pulsa Recargar en la barra superior para intentarlo de nuevo.");
}

// The match is exact, so "Semanal" or an empty text gives the daily report. The title and the
// filter both pass through here and therefore agree on the period.
QString periodoValido(const QString &periodo) {
    if (periodo == QLatin1String("semanal") || periodo == QLatin1String("mensual"))
        return periodo;
    return QStringLiteral("diario");
}

Json _ventasPeriodoIaPc(const DatosAsistentePc &datos, const QString &periodo) {
    const Json ventas = lectores::_lista(datos.historialVentas);
    // Looks at the whole loaded list, cancelled sales included, before filtering. One readable
    // date is enough to turn the date filter on, and from then on undated sales are dropped;
    // without any, the period can't be told and all sales not cancelled are kept.
    const bool algunaFechada = std::any_of(
        ventas.begin(), ventas.end(), [](const Json &v) { return fechas::_fechaItem(lectores::_map(v)).has_value(); });
    const QDate hoy = datos.ahora.toLocalTime().date();
    QDate desde = hoy;
    QDate hasta = hoy.addDays(1);
    const QString p = periodoValido(periodo);
    if (p == QLatin1String("semanal")) {
        // Qt counts Monday as 1, so this goes back to the week's Monday. On Wednesday 2026-12-16
        // the day is 3, which gives 2026-12-14 as the start and 2026-12-21 as the end.
        desde = hoy.addDays(-(hoy.dayOfWeek() - 1));
        hasta = desde.addDays(7);
    } else if (p == QLatin1String("mensual")) {
        // Adding a month to day 1 copes with months of different length and with the year's end:
        // December 2026 runs from 2026-12-01 to 2027-01-01.
        desde = QDate(hoy.year(), hoy.month(), 1);
        hasta = desde.addMonths(1);
    }
    const QDateTime inicio(desde, QTime(0, 0));
    // The end is exclusive: a sale at exactly 00:00 of `hasta` belongs to the next period, so no
    // sale falls in two consecutive ones.
    const QDateTime fin(hasta, QTime(0, 0));
    Json periodoVentas = Json::array();
    for (const Json &v : ventas) {
        const Json &venta = lectores::_map(v);
        // A cancelled or returned ticket is no sale of the period.
        if (venta::ventaRegistroCancelada(venta))
            continue;
        if (algunaFechada) {
            const auto fecha = fechas::_fechaItem(venta);
            if (!fecha || *fecha < inicio || *fecha >= fin)
                continue;
        }
        periodoVentas.push_back(venta);
    }
    return periodoVentas;
}

QString _tituloPeriodoIaPc(const QString &periodo, const QDateTime &ahora) {
    // Local time, as in _ventasPeriodoIaPc; otherwise near midnight the title could name another
    // day than the one filtered.
    const QDateTime local = ahora.toLocalTime();
    const QString p = periodoValido(periodo);
    if (p == QLatin1String("semanal"))
        return QStringLiteral("Informe semanal al ") + fechas::_fechaCorta(local);
    // The month is padded to two digits: March 2026 reads "2026-03".
    if (p == QLatin1String("mensual"))
        return QStringLiteral("Informe mensual %1-%2")
            .arg(local.date().year())
            .arg(local.date().month(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("Informe diario ") + fechas::_fechaCorta(local);
}

// Adds whatever it is given, with no filter of its own; leaving out cancelled or out-of-period
// sales is up to the caller.
Dinero _totalVentasIaPc(const Json &ventas) {
    Dinero total;
    for (const Json &v : lectores::_lista(ventas))
        total += venta::montoVenta(v);
    return total;
}

Dinero _gananciaVentasIaPc(const Json &ventas) {
    return inicio::gananciaEstimadaHoy(ventas, _totalVentasIaPc(ventas));
}

qint64 _unidadesVentaIaPc(const Json &venta) {
    const Json lineas = _productosVentaIaPc(venta);
    // Reached only when the sale has neither decodable lines nor a product name, since
    // _productosVentaIaPc builds a line from the name. Such a sale still counts as at least one
    // unit. With lines of quantity 2, 0 and 3 the sum below is 2 + 1 + 3 = 6.
    if (lineas.empty())
        return std::max<qint64>(
            1, lectores::_entero(json::primeroNoNulo(lectores::_map(venta), {"unidades", "cantidad"})));
    qint64 unidades = 0;
    for (const Json &l : lineas)
        unidades += cantidadLinea(l);
    return unidades;
}

qint64 _unidadesVendidasIaPc(const Json &ventas) {
    qint64 unidades = 0;
    for (const Json &v : lectores::_lista(ventas))
        unidades += _unidadesVentaIaPc(v);
    return unidades;
}

QString _ultimoMovimientoVentasIaPc(const Json &ventas) {
    std::optional<QDateTime> ultima;
    for (const Json &v : lectores::_lista(ventas)) {
        const auto fecha = fechas::_fechaItem(lectores::_map(v));
        // Compares every date instead of taking the last sale, because the list keeps its loaded
        // order, which need not be by time. Sales without a readable date are passed over.
        if (fecha && (!ultima || *fecha > *ultima))
            ultima = fecha;
    }
    return ultima ? fechas::_horaCorta(*ultima) : QStringLiteral("sin ventas registradas");
}

QString _resumenProductosVendidosIaPc(const Json &ventas) {
    struct Vendido {
        qint64 unidades = 0;
        Dinero monto;
    };
    Grupos<Vendido> grupos;
    for (const Json &v : lectores::_lista(ventas)) {
        for (const Json &linea : _productosVentaIaPc(v)) {
            const QString nombre = _nombreLineaVentaIaPc(linea);
            // A line without a name is left out of this summary, yet its units still count in
            // _unidadesVendidasIaPc, so the rows may add up to less than the report's unit total.
            if (nombre.isEmpty())
                continue;
            Vendido &g = grupos.de(nombre);
            g.unidades += cantidadLinea(linea);
            g.monto += montoLinea(linea);
        }
    }
    if (grupos.filas.isEmpty())
        return QStringLiteral("Productos vendidos: sin detalle cargado.");
    // Ranks by units, not by money. The stable sort keeps products with equal units in the order
    // they first appeared, so the same sales give the same text.
    std::stable_sort(grupos.filas.begin(), grupos.filas.end(),
                     [](const auto &a, const auto &b) { return a.second.unidades > b.second.unidades; });
    QStringList entradas;
    // The cut to eight comes after the sort, so it drops the products with the fewest units; with
    // three products the loop ends at three.
    for (qsizetype i = 0; i < std::min<qsizetype>(8, grupos.filas.size()); ++i) {
        const auto &[nombre, g] = grupos.filas[i];
        entradas << nombre + QStringLiteral(": ") + QString::number(g.unidades) + QStringLiteral(" unidad(es), ") +
                        g.monto.texto() + QLatin1Char('.');
    }
    return bloque(QStringLiteral("Productos vendidos:"), entradas);
}

QString _resumenAgrupadoVentasIaPc(const Json &ventas, const QString &titulo,
                                   const std::function<QString(const Json &)> &clave) {
    struct Agrupado {
        qint64 tickets = 0;
        Dinero monto;
    };
    Grupos<Agrupado> grupos;
    for (const Json &v : lectores::_lista(ventas)) {
        // The key is computed for each sale and cleaned before grouping, so names that differ only
        // in outer spaces fall together. Each sale adds one ticket, however many lines it has.
        Agrupado &g = grupos.de(claveOSinRegistrar(clave(lectores::_map(v))));
        ++g.tickets;
        g.monto += venta::montoVenta(v);
    }
    if (grupos.filas.isEmpty())
        return titulo + QStringLiteral(": sin datos.");
    // Ranks by amount, unlike the product summary: a group with one ticket of 500 comes before one
    // with four tickets adding up to 300.
    std::stable_sort(grupos.filas.begin(), grupos.filas.end(),
                     [](const auto &a, const auto &b) { return a.second.monto > b.second.monto; });
    QStringList entradas;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, grupos.filas.size()); ++i) {
        const auto &[nombre, g] = grupos.filas[i];
        entradas << nombre + QStringLiteral(": ") + QString::number(g.tickets) + QStringLiteral(" ticket(s), ") +
                        g.monto.texto() + QLatin1Char('.');
    }
    return bloque(titulo + QLatin1Char(':'), entradas);
}

QString _resumenMetodosPagoIaPc(const Json &ventas) {
    Grupos<Dinero> grupos;
    // Grouping is by the normalised method, so raw values that normalise alike add up in one row.
    // These rows are not cut to a maximum, so their amounts add up to the sales total.
    for (const Json &v : lectores::_lista(ventas))
        grupos.de(venta::_normalizarMetodoPago(venta::metodoPagoVenta(v))) += venta::montoVenta(v);
    if (grupos.filas.isEmpty())
        return QStringLiteral("Metodos de pago: sin datos.");
    std::stable_sort(grupos.filas.begin(), grupos.filas.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList entradas;
    for (const auto &[grupo, monto] : grupos.filas)
        entradas << grupo + QStringLiteral(": ") + monto.texto() + QLatin1Char('.');
    return bloque(QStringLiteral("Metodos de pago:"), entradas);
}

QString sucursalVentaIaPc(const Json &venta, const QString &sucursalTrabajo) {
    const Json &v = lectores::_map(venta);
    return lectores::_texto(json::campo(v, "sucursal_nombre"),
                            lectores::_texto(json::campo(v, "sucursal"), sucursalTrabajo));
}

QString usuarioVentaIaPc(const Json &venta) {
    const Json &v = lectores::_map(venta);
    for (const char *clave : {"usuario_nombre", "cajero", "usuario"}) {
        const QString nombre = lectores::_texto(json::campo(v, clave));
        if (!nombre.isEmpty())
            return nombre;
    }
    return QStringLiteral("Caja");
}

// Calls itself until it reaches line maps, going one level deeper each time: the text
// {"items":[{"nombre":"A"},{}]} is parsed, its "items" list is found, and the result is the single
// line A, as empty maps are dropped. Numbers, null and text that is not JSON give an empty list,
// which callers take as "try the next key".
Json _decodificarProductosVentaIaPc(const Json &valor) {
    Json lineas = Json::array();
    if (valor.is_array()) {
        for (const Json &e : valor) {
            const Json &m = lectores::_map(e);
            if (!m.empty())
                lineas.push_back(m);
        }
    } else if (valor.is_object()) {
        // The wrapper keys are tried before the map is taken as a line itself. A line such as
        // {"nombre":"A","detalle":"sin azucar"} survives this: its "detalle" is not JSON, decodes
        // to nothing, and the whole map is then kept as one line.
        for (const char *clave : {"productos", "items", "detalle", "lineas"}) {
            Json dentro = _decodificarProductosVentaIaPc(json::campo(valor, clave));
            if (!dentro.empty())
                return dentro;
        }
        if (!valor.empty())
            lineas.push_back(valor);
    } else if (valor.is_string()) {
        const QString texto = QString::fromStdString(valor.get<std::string>()).trimmed();
        if (texto.isEmpty())
            return lineas;
        const Json decodificado = json::desdeBytes(texto.toUtf8());
        if (!decodificado.is_discarded())
            return _decodificarProductosVentaIaPc(decodificado);
    }
    return lineas;
}

Json _productosVentaIaPc(const Json &venta) {
    const Json &v = lectores::_map(venta);
    for (const char *clave : {"productos", "items", "detalle", "detalles", "productos_vendidos", "lineas", "carrito"}) {
        // A key that is present but holds an empty or unreadable list doesn't stop the search; the
        // next key is tried.
        Json lineas = _decodificarProductosVentaIaPc(json::campo(v, clave));
        if (!lineas.empty())
            return lineas;
    }
    const Json &producto = json::primeroNoNulo(v, {"producto", "producto_nombre", "nombre_producto"});
    if (!producto.is_null()) {
        const qint64 cantidad =
            std::max<qint64>(1, lectores::_entero(json::primeroNoNulo(v, {"cantidad", "unidades"})));
        // Uses the keys that _nombreLineaVentaIaPc, cantidadLinea and montoLinea look for first,
        // so this built line is read like a real one. It carries the sale's whole amount, as it is
        // the only line.
        return Json::array({Json{{"nombre", json::texto(producto).toStdString()},
                                 {"cantidad", cantidad},
                                 {"total", venta::montoVenta(v).monto()}}});
    }
    return Json::array();
}

QString _generarReporteIaPc(const DatosAsistentePc &datos, const QString &periodo) {
    const Json &inventario = datos.inventario;
    // The inventory sentence is prepared first because both ways out of this method use it. A list
    // that didn't come changes only this sentence; the sales figures go on.
    const QString sinInventario = avisoInventarioNoCargado(datos.estadoInventario);
    const QString lineaInventario =
        sinInventario.isEmpty()
            ? QStringLiteral("Inventario: %1 producto(s), %2 en stock bajo, %3 sin existencia, %4 por caducar.")
                  .arg(lectores::_lista(inventario).size())
                  .arg(productos::productosStockBajo(inventario).size())
                  .arg(productos::_productosSinExistenciaPc(inventario).size())
                  .arg(productos::productosPorCaducar(inventario).size())
            : QStringLiteral("Inventario: ") + sinInventario;
    const QString titulo = _tituloPeriodoIaPc(periodo, datos.ahora) + QStringLiteral(" - Boticel PC");
    // Sales that never came are not a day without sales.
    if (const QString sinVentas = avisoVentasNoCargadas(datos.estadoVentas); !sinVentas.isEmpty())
        return titulo + QLatin1Char('\n') + sinVentas + QLatin1Char('\n') + lineaInventario;

    const Json ventas = _ventasPeriodoIaPc(datos, periodo);
    const auto tickets = static_cast<qint64>(ventas.size());
    const Dinero total = _totalVentasIaPc(ventas);
    // A period without sales has no tickets to divide by, so the average stays at the default
    // amount.
    const Dinero promedio = tickets > 0 ? total.dividido(tickets) : Dinero();

    QStringList items;
    items << titulo;
    items << QStringLiteral("Ventas: %1 ticket(s), %2 unidad(es), total %3.")
                 .arg(tickets)
                 .arg(_unidadesVendidasIaPc(ventas))
                 .arg(total.texto());
    items << QStringLiteral("Ganancia estimada: %1. Ticket promedio: %2.")
                 .arg(_gananciaVentasIaPc(ventas).texto(), promedio.texto());
    items << lineaInventario;
    items << QStringLiteral("Actividad: apertura aprox. ") + datos.horaApertura +
                 QStringLiteral(", ultimo movimiento ") + _ultimoMovimientoVentasIaPc(ventas) + QLatin1Char('.');
    const QString sucursal = datos.sucursalNombre;
    // The empty strings become blank lines between the sections. The lambda holds `sucursal` by
    // reference, which is enough because the summary calls it only before returning.
    items << QString() << _resumenProductosVendidosIaPc(ventas) << QString()
          << _resumenAgrupadoVentasIaPc(ventas, QStringLiteral("Ventas por sucursal"),
                                        [&sucursal](const Json &v) { return sucursalVentaIaPc(v, sucursal); })
          << QString() << _resumenAgrupadoVentasIaPc(ventas, QStringLiteral("Ventas por usuario"), usuarioVentaIaPc)
          << QString() << _resumenMetodosPagoIaPc(ventas) << QString();
    items << QStringLiteral("PDF: abre Reportes y usa \"Exportar PDF del dia\" para guardar el informe formal con "
                            "tablas y graficas.");
    QString texto;
    for (const QString &item : items)
        texto += item + QLatin1Char('\n');
    // Each item ended in a line break; trimming removes the last one.
    return texto.trimmed();
}

} // namespace asistente
