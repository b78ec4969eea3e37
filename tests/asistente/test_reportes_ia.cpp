// The assistant's sales and inventory reports written on the PC from the
// loaded lists.

#include "asistente/reportes_inventario_ia.h"
#include "asistente/reportes_ventas_ia.h"
#include "core/reloj.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace asistente;

namespace {

// Wednesday 16 December 2026, 15:30 local time.
const QDateTime kAhora(QDate(2026, 12, 16), QTime(15, 30));

// Builds the report with a fixed branch name and opening hour, so a test passes only the lists and
// the period. Sales without a branch of their own are counted under "Centro" here, which
// bloquesDelReporte relies on. The default ahora is the same instant init gives the clock, so both
// sources of time agree.
QString reporte(const Json &ventas, const QString &periodo, const Json &inventario = Json::array(),
                const QDateTime &ahora = kAhora) {
    return _generarReporteIaPc({.historialVentas = ventas,
                                .inventario = inventario,
                                .sucursalNombre = QStringLiteral("Centro"),
                                .horaApertura = QStringLiteral("8:00 AM"),
                                .ahora = ahora},
                               periodo);
}

// The date and total are written after extra is moved in, so they replace any "fecha" or "total"
// it carries. A sale that must have no date is written as plain Json in the tests instead.
Json venta(const char *fecha, double total, Json extra = Json::object()) {
    Json v = std::move(extra);
    v["fecha"] = fecha;
    v["total"] = total;
    return v;
}

// Name and stock overwrite the same keys in extra. The other fields, such as the code, the minimum
// or the expiry date, reach the report only when extra holds them.
Json producto(const char *nombre, qint64 stock, Json extra = Json::object()) {
    Json p = std::move(extra);
    p["nombre"] = nombre;
    p["stock"] = stock;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The tests compare whole Spanish sentences, so a change of
// wording, order or rounding in the reports shows up here.
class TestReportesIa final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // Some reports take only a list and no time, as _generarCaducidadesIaPc(inventario) does,
        // so the clock itself is fixed. Without this, expected results built on dates in December
        // 2026 would depend on the day the tests run.
        reloj::usarFuente([] { return kAhora; });
    }
    // Takes the fixed source away again, so the time set by init does not outlive the test. Qt
    // Test calls init and cleanup around every data row, not once per class.
    void cleanup() { reloj::usarFuente({}); }

    // An empty sales list must still give the full report: zeros in the totals and a plain
    // sentence in each block. value(n) returns an empty string when the line is missing, so a
    // short report fails the comparison instead of reading out of range.
    void sinVentas() {
        const QString texto = reporte(Json::array(), QStringLiteral("diario"));
        const QStringList lineas = texto.split(QLatin1Char('\n'));
        QCOMPARE(lineas.value(0), QStringLiteral("Informe diario 2026-12-16 - Boticel PC"));
        QCOMPARE(lineas.value(1), QStringLiteral("Ventas: 0 ticket(s), 0 unidad(es), total $0.00."));
        QCOMPARE(lineas.value(2), QStringLiteral("Ganancia estimada: $0.00. Ticket promedio: $0.00."));
        QCOMPARE(lineas.value(3),
                 QStringLiteral("Inventario: 0 producto(s), 0 en stock bajo, 0 sin existencia, 0 por caducar."));
        // The opening hour is printed just as it was passed in. With no sale to take a time from,
        // the last movement becomes a phrase instead of an hour.
        QCOMPARE(lineas.value(4), QStringLiteral("Actividad: apertura aprox. 8:00 AM, ultimo movimiento sin ventas "
                                                 "registradas."));
        // The search is among whole lines, so each block without data must be one line with its
        // heading and message together, with nothing added to it.
        for (const char *bloque : {"Productos vendidos: sin detalle cargado.", "Ventas por sucursal: sin datos.",
                                   "Ventas por usuario: sin datos.", "Metodos de pago: sin datos."})
            QVERIFY2(lineas.contains(QString::fromUtf8(bloque)), bloque);
        QCOMPARE(lineas.last(), QStringLiteral("PDF: abre Reportes y usa \"Exportar PDF del dia\" para guardar el "
                                               "informe formal con tablas y graficas."));
    }

    // Each row gives the moment of asking, the period, the expected title and the dates that must
    // survive the filter. Those dates are written in the order of the list in periodos, because
    // the comparison is by position too.
    void periodos_data() {
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QStringList>("incluidas");
        // Sales on the dates named, each with its own amount.
        const QDateTime domingo(QDate(2026, 12, 20), QTime(10, 0));
        QTest::newRow("diario") << kAhora << "diario"
                                << "Informe diario 2026-12-16" << QStringList{"2026-12-16"};
        // 16 December 2026 is a Wednesday, so the week runs from Monday 14 to the end of Sunday
        // 20. The sale of Sunday at 23:59 counts although it is later than ahora: the period is
        // the whole week, not the part already gone.
        QTest::newRow("semanal miercoles")
            << kAhora << "semanal"
            << "Informe semanal al 2026-12-16" << QStringList{"2026-12-14", "2026-12-16", "2026-12-20T23:59:00"};
        // Sunday is the last day of its week, not the first of the next one. Asked on the 20th,
        // the start is still Monday 14, and midnight of Monday 21 is already outside.
        QTest::newRow("semanal domingo: del lunes al lunes")
            << domingo << "semanal"
            << "Informe semanal al 2026-12-20" << QStringList{"2026-12-14", "2026-12-16", "2026-12-20T23:59:00"};
        // The month ends where the next begins, and after December that is 1 January of the
        // following year. The sale of 31 December at 23:59 is in; those of 30 November at 23:59
        // and 2027-01-01 are out.
        QTest::newRow("mensual diciembre termina el 1 de enero")
            << kAhora << "mensual"
            << "Informe mensual 2026-12"
            << QStringList{"2026-12-01",          "2026-12-13T23:59:00", "2026-12-14",         "2026-12-16",
                           "2026-12-20T23:59:00", "2026-12-21",          "2026-12-31T23:59:00"};
        // An unknown period falls back to the daily one, in the title as well as in the filter.
        QTest::newRow("otro periodo es diario") << kAhora << "anual"
                                                << "Informe diario 2026-12-16" << QStringList{"2026-12-16"};
    }
    void periodos() {
        QFETCH(QDateTime, ahora);
        QFETCH(QString, periodo);
        QFETCH(QString, titulo);
        QFETCH(QStringList, incluidas);
        // The dates sit on both sides of each limit: the last minute before it and the day that
        // opens it. Those without an hour check that a bare date counts from the start of its day,
        // as 2026-12-14 does for the week.
        const QStringList fechas = {"2026-11-30T23:59:00", "2026-12-01",          "2026-12-13T23:59:00",
                                    "2026-12-14",          "2026-12-16",          "2026-12-20T23:59:00",
                                    "2026-12-21",          "2026-12-31T23:59:00", "2027-01-01"};
        Json ventas = Json::array();
        // The text from toUtf8 lives until the end of the statement, and venta has copied it into
        // the Json by then.
        for (const QString &f : fechas)
            ventas.push_back(venta(f.toUtf8().constData(), 1));
        ventas.push_back(Json{{"total", 1000}}); // undated: dropped once others are dated
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = Json::array(), .ahora = ahora};
        QStringList obtenidas;
        // A sale without a date would add an empty string here, so the undated one cannot slip
        // through the comparison unnoticed.
        for (const Json &v : _ventasPeriodoIaPc(datos, periodo))
            obtenidas << QString::fromStdString(v.value("fecha", std::string()));
        QCOMPARE(obtenidas, incluidas);
        QCOMPARE(_tituloPeriodoIaPc(periodo, ahora), titulo);
    }

    // When no sale in the list has a date there is nothing to filter by, so all of them count in
    // each period: 10 + 20 = $30.00. This is the opposite of periodos, where one undated sale
    // among dated ones is dropped. Each sale has no lines and so counts as one unit.
    void sinFechasCuentanEnTodoPeriodo() {
        const Json ventas = Json::array({Json{{"total", 10}}, Json{{"total", 20}}});
        for (const char *periodo : {"diario", "semanal", "mensual"})
            QVERIFY2(reporte(ventas, QString::fromUtf8(periodo))
                         .contains(QStringLiteral("Ventas: 2 ticket(s), 2 unidad(es), total $30.00.")),
                     periodo);
    }

    // A sale is cancelled either by its state text or by its own flag, and both forms must leave
    // tickets, units and total. Of 100, 40 and 30 only the first remains.
    void canceladasNoCuentan() {
        const Json ventas = Json::array({venta("2026-12-16T10:00:00", 100),
                                         venta("2026-12-16T11:00:00", 40, Json{{"estado", "cancelada"}}),
                                         venta("2026-12-16T12:00:00", 30, Json{{"cancelada", true}})});
        QVERIFY(
            reporte(ventas, "diario").contains(QStringLiteral("Ventas: 1 ticket(s), 1 unidad(es), total $100.00.")));
    }

    // The expected profit is in cents. The values are wrapped in qint64 because Qt Test requires
    // the type of each value in a row to match its column.
    void ganancia_data() {
        QTest::addColumn<Json>("ventas");
        QTest::addColumn<qint64>("centavos");
        // A stored profit of 0 does not count as an answer when there is a cost: the result comes
        // from total minus cost, 100 - 60 = $40.00.
        QTest::newRow("ganancia 0 con costo")
            << Json::array({Json{{"ganancia", 0}, {"total", 100}, {"costo_total", 60}}}) << qint64(4000);
        // With neither profit nor cost the profit is estimated at 26 % of the total: 150 x 0.26 =
        // $39.00, or 3900 cents.
        QTest::newRow("sin ganancia ni costo: 26 %")
            << Json::array({Json{{"total", 100}}, Json{{"total", 50}}}) << qint64(3900);
        // 10 - 60 would be a loss of $50.00, and the estimate stops at zero instead of going
        // negative.
        QTest::newRow("negativa da 0") << Json::array({Json{{"total", 10}, {"costo_total", 60}}}) << qint64(0);
    }
    void ganancia() {
        QFETCH(Json, ventas);
        QFETCH(qint64, centavos);
        QCOMPARE(_gananciaVentasIaPc(ventas), Dinero::deCentavos(centavos));
    }

    // The rows follow the order in which the units of a sale are looked for: its lines, under
    // several field names and shapes, then the quantity or units of the sale itself, and at last
    // 1. No row expects less than one unit.
    void unidades_data() {
        QTest::addColumn<Json>("venta");
        QTest::addColumn<qint64>("unidades");
        QTest::newRow("cantidad 0 cuenta 1") << Json{{"productos", Json::array({Json{{"cantidad", 0}}})}} << qint64(1);
        // Text must be a whole number to be used as a quantity. "2.5" is not, so the line counts
        // 1, while the number 2.5 in the next row loses its fraction and counts 2.
        QTest::newRow("texto 2.5 cuenta 1")
            << Json{{"productos", Json::array({Json{{"cantidad", "2.5"}}})}} << qint64(1);
        QTest::newRow("numero 2.5 cuenta 2")
            << Json{{"productos", Json::array({Json{{"cantidad", 2.5}}})}} << qint64(2);
        // The lines may come as a string that holds JSON. It is parsed and its quantities added: 3
        // + 4 = 7.
        QTest::newRow("texto JSON de una lista")
            << Json{{"productos", "[{\"nombre\":\"A\",\"cantidad\":3},{\"nombre\":\"B\",\"cantidad\":4}]"}}
            << qint64(7);
        QTest::newRow("mapa con items") << Json{{"detalle", Json{{"items", Json::array({Json{{"cantidad", 5}}})}}}}
                                        << qint64(5);
        // An empty list does not mean a sale of nothing: the search goes on to the next field,
        // where the line of 6 is.
        QTest::newRow("lista vacia cede al siguiente")
            << Json{{"productos", Json::array()}, {"lineas", Json::array({Json{{"cantidad", 6}}})}} << qint64(6);
        // Text that cannot be parsed is passed over without an error, and the units of the sale
        // itself are used.
        QTest::newRow("texto que no es JSON") << Json{{"productos", "no es json"}, {"unidades", 4}} << qint64(4);
        QTest::newRow("sin lineas ni producto ni unidades") << Json{{"total", 5}} << qint64(1);
        QTest::newRow("producto nombrado con cantidad") << Json{{"producto", "Aspirina"}, {"cantidad", 3}} << qint64(3);
    }
    void unidades() {
        QFETCH(Json, venta);
        QFETCH(qint64, unidades);
        QCOMPARE(_unidadesVentaIaPc(venta), unidades);
    }

    // Two sales that differ in nearly every field name: "productos" or "items" for the lines,
    // "nombre" or "producto", "total" or "subtotal", "usuario_nombre" or "cajero". The report must
    // read both forms and add Aspirina up across the two tickets.
    void bloquesDelReporte() {
        const Json ventas = Json::array(
            {venta("2026-12-16T09:05:00", 50,
                   Json{{"metodo_pago", "Efectivo"},
                        {"usuario_nombre", "Luis"},
                        {"productos", Json::array({Json{{"nombre", "Aspirina"}, {"cantidad", 2}, {"total", 20}},
                                                   Json{{"producto", "Gasas"}, {"cantidad", 1}, {"subtotal", 30}}})}}),
             venta("2026-12-16T13:07:00", 150,
                   Json{{"metodo_pago", "Tarjeta de credito"},
                        {"sucursal_nombre", "Norte"},
                        {"cajero", "Ana"},
                        {"items", Json::array({Json{{"nombre", "Aspirina"}, {"cantidad", 3}, {"total", 150}},
                                               Json{{"cantidad", 9}}})}})});
        const QString texto = reporte(ventas, "diario");
        // The units are 2 + 1 + 3 + 9 = 15, with the 9 coming from the line that has no name. The
        // total is 50 + 150 = $200.00, and over two tickets the average is $100.00.
        QVERIFY2(texto.contains(QStringLiteral("Ventas: 2 ticket(s), 15 unidad(es), total $200.00.")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("Ticket promedio: $100.00.")));
        QVERIFY(texto.contains(QStringLiteral("ultimo movimiento 1:07 PM.")));
        // Nameless lines are left out of the products, not of the units.
        QVERIFY(texto.contains(QStringLiteral("Productos vendidos:\n- Aspirina: 5 unidad(es), $170.00.\n\n"
                                              "- Gasas: 1 unidad(es), $30.00.\n")));
        // The first sale names no branch and falls to "Centro", the one reporte passes in. Norte
        // goes first with $150.00 although its sale is second in the list, so the groups do not
        // keep the order of arrival.
        QVERIFY(texto.contains(QStringLiteral("Ventas por sucursal:\n- Norte: 1 ticket(s), $150.00.\n\n"
                                              "- Centro: 1 ticket(s), $50.00.\n")));
        QVERIFY(texto.contains(QStringLiteral("Ventas por usuario:\n- Ana: 1 ticket(s), $150.00.\n\n"
                                              "- Luis: 1 ticket(s), $50.00.\n")));
        // "Tarjeta de credito" is shown under the shorter group name "Tarjeta"; the method is not
        // printed as it was stored.
        QVERIFY(texto.contains(QStringLiteral("Metodos de pago:\n- Tarjeta: $150.00.\n\n- Efectivo: $50.00.\n")));
    }

    // A sale without a user goes to "Caja". The branch has two steps: the one in the data if there
    // is one, else "Sin registrar". The second step needs data built without sucursalNombre, which
    // is why reporte is not used for it.
    void gruposSinNombre() {
        const Json ventas = Json::array({venta("2026-12-16T10:00:00", 10)});
        QVERIFY(
            reporte(ventas, "diario").contains(QStringLiteral("Ventas por usuario:\n- Caja: 1 ticket(s), $10.00.")));
        const DatosAsistentePc sinSucursal{.historialVentas = ventas, .inventario = Json::array(), .ahora = kAhora};
        QVERIFY(_generarReporteIaPc(sinSucursal, "diario")
                    .contains(QStringLiteral("Ventas por sucursal:\n- Sin registrar: 1 ticket(s), $10.00.")));
    }

    // Ten sales with ten users and ten products, where the amount grows with i, so the best ones
    // come last in the list. The blocks must sort before they cut, or P9 and U9 would be lost.
    void topesDeLosBloques() {
        Json ventas = Json::array();
        for (int i = 0; i < 10; ++i)
            ventas.push_back(venta("2026-12-16T10:00:00", 10 + i,
                                   Json{{"usuario_nombre", "U" + std::to_string(i)},
                                        {"producto", "P" + std::to_string(i)},
                                        {"cantidad", 1 + i}}));
        const QString productosTexto = _resumenProductosVendidosIaPc(ventas);
        // Each entry starts its own line with a dash, so counting that mark counts entries; the
        // blank line between them does not change the number. Eight products remain, P9 to P2, and
        // six users, U9 to U4.
        QCOMPARE(productosTexto.count(QStringLiteral("\n- ")), 8);
        QVERIFY(productosTexto.startsWith(QStringLiteral("Productos vendidos:\n- P9: 10 unidad(es), $19.00.")));
        QVERIFY(!productosTexto.contains(QStringLiteral("P1:")));
        // The grouping is shared, and the function passed in picks the name each sale is grouped
        // under. Another grouping needs only another such function.
        const QString usuarios = _resumenAgrupadoVentasIaPc(ventas, "Ventas por usuario", usuarioVentaIaPc);
        QCOMPARE(usuarios.count(QStringLiteral("\n- ")), 6);
        QVERIFY(usuarios.startsWith(QStringLiteral("Ventas por usuario:\n- U9: 1 ticket(s), $19.00.")));
    }

    // The counts overlap: A has no stock and is in both the low and the out of stock figures,
    // which gives 2 low (A and B) and 1 without stock. C has plenty, and counts only because it
    // expires four days after kAhora.
    void inventarioEnElReporte() {
        const Json inventario =
            Json::array({producto("A", 0), producto("B", 2), producto("C", 40, Json{{"caducidad", "2026-12-20"}})});
        QVERIFY(reporte(Json::array(), "diario", inventario)
                    .contains(QStringLiteral(
                        "Inventario: 3 producto(s), 2 en stock bajo, 1 sin existencia, 1 por caducar.")));
    }

    // Every list has its own sentence for finding nothing, instead of a heading with no entries
    // under it.
    void listasVacias() {
        QCOMPARE(_generarStockBajoIaPc(Json::array()),
                 QStringLiteral("No detecte productos con stock bajo en los datos cargados."));
        QCOMPARE(_generarInexistenciasIaPc(Json::array()),
                 QStringLiteral("No detecte productos en inexistencia con los datos cargados."));
        QCOMPARE(_generarCaducidadesIaPc(Json::array()),
                 QStringLiteral("No detecte productos proximos a caducar en los datos cargados de la PC."));
        // The load states are left at their defaults, which must count as loaded. The empty
        // inventory then leads to asking which product is meant, not to the notice that the list
        // did not load.
        const DatosAsistentePc datos{.historialVentas = Json::array(), .inventario = Json::array()};
        QVERIFY(
            _generarHistorialProductoIaPc(datos, "historial del paracetamol").startsWith("Dime el nombre o codigo"));
    }

    // Fourteen low products enter in reverse order, with Aaa last. The list is by name, not by
    // stock: Aaa comes first with 2 units while the others have 1. Products without a minimum of
    // their own are compared with 5.
    void stockBajo() {
        Json inventario = Json::array();
        for (int i = 13; i >= 1; --i)
            inventario.push_back(
                producto(QStringLiteral("Prod %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(), 1));
        // The minimum arrives as text and still has to work as a number, since 2 is below 3.5.
        inventario.push_back(producto("Aaa", 2, Json{{"stock_minimo", "3.5"}}));
        const QStringList lineas = _generarStockBajoIaPc(inventario).split(QLatin1Char('\n'));
        // One heading and twelve products: Aaa and Prod 01 to Prod 11. Prod 12 and Prod 13 fall
        // beyond the cut.
        QCOMPARE(lineas.size(), 13);
        QCOMPARE(lineas[0], QStringLiteral("Productos con stock bajo:"));
        // The minimum the list compared with, not its whole part.
        QCOMPARE(lineas[1], QStringLiteral("- Aaa: stock 2, minimo 3.5."));
        QCOMPARE(lineas[2], QStringLiteral("- Prod 01: stock 1, minimo 5."));
        QCOMPARE(lineas[12], QStringLiteral("- Prod 11: stock 1, minimo 5."));
    }

    // The two lists have different limits, so each row carries its own. The test picks the
    // function and the data by the name in the first column.
    void topesDeLasListas_data() {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<int>("tope");
        QTest::newRow("sin existencia") << "sin existencia" << 12;
        QTest::newRow("por caducar") << "por caducar" << 10;
    }
    void topesDeLasListas() {
        QFETCH(QString, lista);
        QFETCH(int, tope);
        const bool caducidad = lista == QLatin1String("por caducar");
        Json inventario = Json::array();
        // Listed in reverse, so the cut shows the order is applied before it.
        for (int i = 15; i >= 1; --i) {
            // The zero in front makes the order of the names the same as that of the numbers;
            // without it "Prod 10" would come before "Prod 2".
            const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            // The days run from 17 (i = 1) to 31 (i = 15), so they are all valid, need no padding
            // and come after kAhora. Prod 01 expires first, which makes the expected first and
            // last names the same for both lists.
            Json extra = caducidad ? Json{{"caducidad", "2026-12-" + std::to_string(16 + i)}} : Json::object();
            inventario.push_back(producto(("Prod " + n).c_str(), caducidad ? 20 : 0, extra));
        }
        const QString texto = caducidad ? _generarCaducidadesIaPc(inventario) : _generarInexistenciasIaPc(inventario);
        const QStringList lineas = texto.split(QLatin1Char('\n'));
        // The heading takes one line, hence the limit plus one.
        QCOMPARE(lineas.size(), tope + 1);
        QVERIFY2(lineas[1].startsWith(QStringLiteral("- Prod 01")), qPrintable(lineas[1]));
        const QString ultimo = QStringLiteral("- Prod %1").arg(tope, 2, 10, QLatin1Char('0'));
        QVERIFY2(lineas.last().startsWith(ultimo), qPrintable(lineas.last()));
    }

    // A name holding "%1" is written as it is and moves no other value.
    void marcadoresEnLosNombres() {
        // QString::arg replaces the lowest numbered marker in the whole text, also one that came
        // in with an earlier value. Filled in by chained calls, "Gel %2 %3" would swallow the
        // stock or the minimum. The stocks 1, 9 and 0 and the single expiry date put a marked name
        // in each of the three lists.
        const Json inventario =
            Json::array({producto("Gel %2 %3", 1), producto("Jarabe %1", 9, Json{{"caducidad", "2026-12-18"}}),
                         producto("Crema %1", 0, Json{{"codigo", "C%2"}})});
        QVERIFY(_generarStockBajoIaPc(inventario).contains(QStringLiteral("\n- Gel %2 %3: stock 1, minimo 5.")));
        QCOMPARE(_generarCaducidadesIaPc(inventario),
                 QStringLiteral("Productos proximos a caducar:\n- Jarabe %1: 2026-12-18, stock 9."));
        QCOMPARE(_generarInexistenciasIaPc(inventario), QStringLiteral("Productos sin existencia:\n- Crema %1 (C%2)."));

        const Json ventas = Json::array(
            {venta("2026-12-16T10:00:00", 25,
                   Json{{"usuario_nombre", "Ana %1"},
                        {"sucursal_nombre", "Sucursal %2%3"},
                        {"productos", Json::array({Json{{"nombre", "Jarabe %1"}, {"cantidad", 2}, {"total", 25}}})}})});
        // The same check for sales, where product, branch and user are inserted next to units and
        // amounts that a marker could displace.
        const QString texto = reporte(ventas, "diario");
        QVERIFY2(texto.contains(QStringLiteral("Productos vendidos:\n- Jarabe %1: 2 unidad(es), $25.00.\n")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("Ventas por sucursal:\n- Sucursal %2%3: 1 ticket(s), $25.00.\n")));
        QVERIFY(texto.contains(QStringLiteral("Ventas por usuario:\n- Ana %1: 1 ticket(s), $25.00.\n")));

        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario};
        // The marker is in the question as well, and the product must still be found by the rest
        // of its name.
        const QString historial = _generarHistorialProductoIaPc(datos, "historial del jarabe %1");
        QVERIFY2(historial.contains(QStringLiteral("- 2026-12-16 10:00 AM: $25.00, usuario Ana %1.")),
                 qPrintable(historial));
    }

    void sinExistenciaYCaducidad() {
        // The first code has spaces around it and is shown trimmed; the second is the word "null"
        // as text and is treated as no code at all.
        const Json inventario =
            Json::array({producto("Beta", 0, Json{{"codigo", " B1 "}}), producto("Alfa", 0, Json{{"codigo", "null"}}),
                         producto("Tardio", 4, Json{{"fecha_vencimiento", "2027-01-10"}}),
                         producto("Pronto", 9, Json{{"caducidad", "2026-12-18T00:00:00"}})});
        QCOMPARE(_generarInexistenciasIaPc(inventario),
                 QStringLiteral("Productos sin existencia:\n- Alfa (sin codigo).\n- Beta (B1)."));
        // The expiry date is read from either field name and printed without its hour. The nearest
        // goes first, so Pronto precedes Tardio although it is later in the inventory. Beta and
        // Alfa have no date and stay out.
        QCOMPARE(_generarCaducidadesIaPc(inventario), QStringLiteral("Productos proximos a caducar:\n"
                                                                     "- Pronto: 2026-12-18, stock 9.\n"
                                                                     "- Tardio: 2027-01-10, stock 4."));
    }

    // posicion is the index of the product in the inventory built by the test. Two products share
    // the word "paracetamol", so the rows show what decides between them: the rest of the name,
    // the code, or the order of the list.
    void productoMencionado_data() {
        QTest::addColumn<QString>("pregunta");
        QTest::addColumn<int>("posicion"); // -1: none
        QTest::newRow("empate: gana el primero") << "historial del paracetamol 500" << 0;
        QTest::newRow("nombre completo") << "historial paracetamol infantil" << 1;
        // "paracetamol" alone fits both products; the code in the question tips the choice to the
        // second.
        QTest::newRow("codigo suma 100") << "historial paracetamol PI-77" << 1;
        QTest::newRow("acentos y mayusculas") << "HISTORIAL PARACETAMÓL INFANTIL" << 1;
        QTest::newRow("codigo como palabra") << "historial del 5" << 2;
        // The question writes the code with a space and the inventory with a hyphen, so signs must
        // not count when they are compared.
        QTest::newRow("codigo con signos") << "historial del pi 77" << 1;
        QTest::newRow("nada") << "historial del ibuprofeno" << -1;
    }
    void productoMencionado() {
        QFETCH(QString, pregunta);
        QFETCH(int, posicion);
        // The gauze's short code is inside "500" but is no word of the question.
        const Json inventario =
            Json::array({producto("Paracetamol 500 mg", 3), producto("Paracetamol infantil", 2, {{"codigo", "PI-77"}}),
                         producto("Gasas esteriles", 4, {{"codigo", "5"}})});
        const auto encontrado = _productoMencionadoIaPc(inventario, pregunta);
        // The result is an optional index. An empty one becomes -1 to fit the column, and it is
        // read only after checking that it holds a value.
        QCOMPARE(encontrado ? static_cast<int>(*encontrado) : -1, posicion);
    }

    // Eleven sales: nine name the product directly, one has it in a line by code only, and one is
    // of another product and must not be counted.
    void historial() {
        const Json inventario =
            Json::array({producto("Paracetamol infantil", 7, Json{{"codigo", "PI-77"}, {"precio", 35.5}})});
        Json ventas = Json::array();
        for (int i = 0; i < 9; ++i)
            ventas.push_back(venta("2026-12-15T14:05:00", 10, Json{{"producto_nombre", "Paracetamol infantil"}}));
        // Only one of its lines names it, inside the JSON text of a list.
        ventas.push_back(venta(
            "2026-12-16T09:00:00", 99,
            Json{{"detalles", "[{\"nombre\":\"Otro\"},{\"codigo\":\"PI-77\",\"cantidad\":2}]"}, {"cajero", " Ana "}}));
        ventas.push_back(venta("2026-12-16T09:30:00", 500, Json{{"producto", "Gasas"}}));
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario};
        const QStringList lineas =
            _generarHistorialProductoIaPc(datos, "historial del paracetamol infantil").split(QLatin1Char('\n'));
        QCOMPARE(lineas.value(0), QStringLiteral("Historial de Paracetamol infantil"));
        QCOMPARE(lineas.value(1), QStringLiteral("Codigo: PI-77."));
        QCOMPARE(lineas.value(2), QStringLiteral("Existencia actual: 7. Precio: $35.50."));
        // Units and total are those of the whole ticket, not just of the matching line. The total
        // is 9 x 10 + 99 = $189.00. The units are 9 x 1 from the sales without lines plus 1 + 2
        // from the last ticket, where "Otro" has no quantity and counts 1: 12 in all.
        QCOMPARE(lineas.value(3), QStringLiteral("Ventas detectadas: 10 ticket(s), 12 unidad(es), total $189.00."));
        QCOMPARE(lineas.value(4), QStringLiteral("Desglose reciente:"));
        // The breakdown starts with the first sale of the list, so this one is of the 15th and not
        // of the 16th. It names no user and shows "Caja".
        QCOMPARE(lineas.value(5), QStringLiteral("- 2026-12-15 2:05 PM: $10.00, usuario Caja."));
        // Five lines of heading and data plus eight sales: the breakdown is cut at eight while the
        // totals above still cover all ten.
        QCOMPARE(lineas.size(), 13);

        // The last sale is the one of Gasas. The product is found in the inventory but nothing was
        // sold of it, so the answer ends with the advice instead of a breakdown.
        const Json unaVenta = Json::array({ventas.back()});
        const DatosAsistentePc sinVentas{.historialVentas = unaVenta, .inventario = inventario};
        QVERIFY(_generarHistorialProductoIaPc(sinVentas, "historial PI-77")
                    .endsWith(QStringLiteral("No encontre ventas de este producto en el historial cargado. Revisa "
                                             "movimientos o cortes si sospechas perdida fisica.")));
    }

    // A cancelled or returned sale is no sale of the product, as it is no
    // sale of the period: one reading of cancelled for every report.
    void historialSinCanceladas_data() {
        QTest::addColumn<Json>("marca");
        QTest::newRow("cancelada") << Json{{"cancelada", true}};
        // The flag can also arrive as text, and "si" must count as true.
        QTest::newRow("cancelada como texto") << Json{{"cancelada", "si"}};
        QTest::newRow("estado cancelada") << Json{{"estado", "Cancelada"}};
        // A returned sale is left out just like a cancelled one, though its state is another word.
        QTest::newRow("estado devuelta") << Json{{"estado", "devuelta"}};
    }
    void historialSinCanceladas() {
        QFETCH(Json, marca);
        const Json inventario = Json::array({producto("Loratadina 10 mg", 6, Json{{"codigo", "LOR-10"}})});
        const Json linea = Json::array({Json{{"nombre", "Loratadina 10 mg"}, {"cantidad", 1}, {"total", 52}}});
        Json cancelada = venta("2026-12-16T11:00:00", 52, Json{{"productos", linea}, {"motivo", "Cobro duplicado"}});
        // The mark of the row is merged into a sale that is otherwise valid, so the mark alone is
        // what removes it.
        cancelada.update(marca);
        const Json ventas = Json::array({venta("2026-12-16T10:00:00", 104, Json{{"productos", linea}}), cancelada});
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario, .ahora = kAhora};
        const QString texto = _generarHistorialProductoIaPc(datos, "historial de loratadina");
        // The line says 52 and the sale 104: the amount shown is the one of the sale. That leaves
        // $52.00 for the cancelled sale only, and the next check can look for it in the text.
        QVERIFY2(texto.contains(QStringLiteral("Ventas detectadas: 1 ticket(s), 1 unidad(es), total $104.00.")),
                 qPrintable(texto));
        QVERIFY(!texto.contains(QStringLiteral("$52.00")));
        // The same data go through the daily report, which must arrive at the same ticket, unit
        // and total as the history.
        QVERIFY(_generarReporteIaPc(datos, "diario")
                    .contains(QStringLiteral("Ventas: 1 ticket(s), 1 unidad(es), total $104.00.")));
    }

    // A list that never came is said plainly, with how to load it again,
    // never read as a day without sales or a pharmacy without products.
    void listasNoCargadas_data() {
        // No row has both lists loaded. The last checks of listasNoCargadas depend on that: when
        // the inventory is there, the sales are the list that is missing.
        QTest::addColumn<EstadoCarga>("ventas");
        QTest::addColumn<EstadoCarga>("inventario");
        QTest::newRow("ventas fallidas") << EstadoCarga::fallida << EstadoCarga::cargada;
        QTest::newRow("inventario fallido") << EstadoCarga::cargada << EstadoCarga::fallida;
        QTest::newRow("ambas fallidas") << EstadoCarga::fallida << EstadoCarga::fallida;
        QTest::newRow("ventas aun cargando") << EstadoCarga::cargando << EstadoCarga::cargada;
        QTest::newRow("inventario aun cargando") << EstadoCarga::cargada << EstadoCarga::cargando;
    }
    void listasNoCargadas() {
        QFETCH(EstadoCarga, ventas);
        QFETCH(EstadoCarga, inventario);
        const Json vacio = Json::array();
        const Json productos = Json::array({producto("Loratadina 10 mg", 0)});
        // The list is empty whenever its state is not loaded, as it would be in use. Only the
        // state then tells a list that is missing from one that is truly empty.
        const Json &lista = inventario == EstadoCarga::cargada ? productos : vacio;
        const DatosAsistentePc datos{.historialVentas = vacio,
                                     .inventario = lista,
                                     .horaApertura = QStringLiteral("8:00 AM"),
                                     .ahora = kAhora,
                                     .estadoVentas = ventas,
                                     .estadoInventario = inventario};
        const QString sinVentas = avisoVentasNoCargadas(ventas);
        const QString sinInventario = avisoInventarioNoCargado(inventario);
        // The notice is empty exactly when the list is loaded, so the code below can use its text
        // as the condition.
        QCOMPARE(sinVentas.isEmpty(), ventas == EstadoCarga::cargada);
        QCOMPARE(sinInventario.isEmpty(), inventario == EstadoCarga::cargada);
        if (ventas == EstadoCarga::fallida)
            QVERIFY(sinVentas.startsWith(QStringLiteral("No se pudieron cargar las ventas")) &&
                    sinVentas.contains(QStringLiteral("Recargar")));
        if (inventario == EstadoCarga::fallida)
            QVERIFY(sinInventario.startsWith(QStringLiteral("No se pudo cargar el inventario")) &&
                    sinInventario.contains(QStringLiteral("Recargar")));

        const QString informe = _generarReporteIaPc(datos, "diario");
        QVERIFY2(informe.startsWith(QStringLiteral("Informe diario 2026-12-16 - Boticel PC\n")), qPrintable(informe));
        // The sales list is empty in every row, so only the state decides. Loaded, it gives zero
        // tickets and $0.00; otherwise neither may appear, as a zero would read as a real figure.
        QCOMPARE(informe.contains(QStringLiteral("Ventas: 0 ticket(s)")), ventas == EstadoCarga::cargada);
        QCOMPARE(informe.contains(QStringLiteral("$0.00")), ventas == EstadoCarga::cargada);
        if (!sinVentas.isEmpty())
            QVERIFY(informe.contains(sinVentas));
        QCOMPARE(informe.contains(QStringLiteral("Inventario: 1 producto(s)")), inventario == EstadoCarga::cargada);
        if (!sinInventario.isEmpty())
            QVERIFY(informe.contains(QStringLiteral("Inventario: ") + sinInventario));

        // The inventory goes first, since without it the product cannot be identified. If both
        // lists are missing, the whole answer is the notice about the inventory.
        const QString historial = _generarHistorialProductoIaPc(datos, "historial de loratadina");
        if (!sinInventario.isEmpty()) {
            QCOMPARE(historial, sinInventario);
        } else {
            QVERIFY2(historial.startsWith(QStringLiteral("Historial de Loratadina 10 mg")), qPrintable(historial));
            // The product is known here but its sales are not, so the notice closes the answer.
            // "No encontre ventas" would claim that a list had been searched when it never
            // arrived.
            QVERIFY(historial.endsWith(sinVentas));
            QVERIFY(!historial.contains(QStringLiteral("No encontre ventas")));
        }
    }

    // A sale counts when one of its lines is the product, read field by
    // field: the id when both carry one, else the code, else the name.
    void historialPorSusLineas_data() {
        QTest::addColumn<Json>("venta");
        QTest::addColumn<bool>("cuenta");
        // The total is the number 10, like the code, but an amount is not a field that identifies
        // a product.
        QTest::newRow("total igual al codigo") << Json{{"total", 10}, {"producto", "Otro"}} << false;
        QTest::newRow("folio que contiene el codigo")
            << Json{{"folio", "F-2010"}, {"productos", Json::array({Json{{"nombre", "Otro"}}})}} << false;
        QTest::newRow("venta sin lineas con el codigo en su texto") << Json{{"notas", "Gasas 10"}} << false;
        // The ids agree, so the sale counts although the name on the line is another.
        QTest::newRow("id de la linea") << Json{{"productos",
                                                 Json::array({Json{{"medicamento_id", 7}, {"nombre", "X"}}})}}
                                        << true;
        // Both carry an id and they differ, 8 against 7. That settles it, and the equal name is
        // not consulted.
        QTest::newRow("otro id aunque el nombre coincida")
            << Json{{"productos", Json::array({Json{{"producto_id", 8}, {"nombre", "Gasas"}}})}} << false;
        QTest::newRow("codigo de la linea") << Json{{"productos", Json::array({Json{{"codigo", "10"}}})}} << true;
        // "110" contains "10" but is another code. With a code on both sides the comparison ends
        // there, even though the name is the same.
        QTest::newRow("codigo que solo lo contiene")
            << Json{{"productos", Json::array({Json{{"codigo", "110"}, {"nombre", "Gasas"}}})}} << false;
        // Names are compared without regard to case or outer spaces, but in full: "Gasas grandes"
        // in the next row is another product.
        QTest::newRow("nombre de la linea") << Json{{"items", Json::array({Json{{"nombre", " GASAS "}}})}} << true;
        QTest::newRow("nombre mas largo") << Json{{"items", Json::array({Json{{"nombre", "Gasas grandes"}}})}} << false;
        QTest::newRow("producto de la venta") << Json{{"producto", "Gasas"}} << true;
    }
    void historialPorSusLineas() {
        QFETCH(Json, venta);
        QFETCH(bool, cuenta);
        const Json inventario = Json::array({producto("Gasas", 5, Json{{"id", 7}, {"codigo", "10"}})});
        venta["fecha"] = "2026-12-16T10:00:00";
        // Keeps the total of the row that needs its own and gives 3 to the rest, a number that
        // matches neither the id nor the code.
        venta["total"] = venta.value("total", 3);
        const Json ventas = Json::array({venta});
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario};
        const QString texto = _generarHistorialProductoIaPc(datos, "historial de gasas");
        // Makes sure the product was found first. Otherwise a row that expects false could pass
        // just because the question was not understood.
        QVERIFY2(texto.startsWith(QStringLiteral("Historial de Gasas")), qPrintable(texto));
        QCOMPARE(texto.contains(QStringLiteral("Ventas detectadas: 1 ticket(s)")), cuenta);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the output of moc is included at the end, where the
// class is already complete. Without that include the program would not link.
BOTICEL_PRUEBA_GUILESS_MAIN(TestReportesIa)
#include "test_reportes_ia.moc"
