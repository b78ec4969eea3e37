// Today's figures from the loaded sales, on a clock pinned to 5 March 2024,
// 15:00 local time.

#include "venta/ventas_hoy.h"

#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

// The sale dates below carry no zone, so the pinned moment is local time too; the day they fall on
// then does not depend on the machine's zone.
const QDateTime kAhora(QDate(2024, 3, 5), QTime(15, 0));

// Starts from an empty object, so a key that is not passed is truly missing, which the rows tell
// apart from a key that is present and null.
Json unaVenta(std::initializer_list<std::pair<const char *, Json>> campos) {
    Json v = Json::object();
    for (const auto &[clave, valor] : campos)
        v[clave] = valor;
    return v;
}

// Two spellings of the same day, with "T" and seconds or with a blank and no seconds, and one
// moment a second before midnight to test the edge between days.
const char *const hoy = "2024-03-05T09:30:00";
const char *const hoyTarde = "2024-03-05 14:59";
const char *const ayer = "2024-03-04T23:59:59";

// Reduces the groups to whole cents in their given order, so amounts are compared exactly and a
// wrong order fails too.
QList<qint64> centavosDe(const QList<venta::PaymentMethodData> &grupos) {
    QList<qint64> c;
    for (const auto &g : grupos)
        c.append(g.monto.centavos());
    return c;
}

} // namespace

// The clock is passed in as a function, so one object with a fixed "now" serves every row. The
// figures are derived from the history handed to each call; the total of everything loaded needs
// no clock and is static.
class TestVentasHoy final : public QObject {
    Q_OBJECT
    venta::VentasHoy delDia{[] { return kAhora; }};

private Q_SLOTS:
    // Amounts are in cents and shares are fractions of 1. "totalCargado" covers the whole history
    // whatever its dates, while the other figures are about today.
    void figuras_data() {
        QTest::addColumn<Json>("historial");
        QTest::addColumn<QList<qint64>>("idsHoy");
        QTest::addColumn<qint64>("totalHoy");
        QTest::addColumn<qint64>("promedio");
        QTest::addColumn<qint64>("totalCargado");
        QTest::addColumn<QStringList>("grupos");
        QTest::addColumn<QList<qint64>>("montos");
        QTest::addColumn<QList<double>>("cuotas");

        const QStringList orden = {"Efectivo", "Tarjeta", "Transferencia", "Otro"};
        const QList<double> sinCuotas = {0, 0, 0, 0};
        // An empty day gives an average of 0 and not a division by zero, and the four groups are
        // still present in their default order.
        QTest::newRow("sin ventas") << Json::array() << QList<qint64>{} << qint64(0) << qint64(0) << qint64(0) << orden
                                    << QList<qint64>{0, 0, 0, 0} << sinCuotas;
        // Sale 2 has no "fecha" and is dated by "created_at". Neither is from today, yet both
        // enter the loaded total: 10 + 5 = 15.00.
        QTest::newRow("fechadas, ninguna de hoy")
            << Json::array({unaVenta({{"id", 1}, {"fecha", ayer}, {"total", 10}}),
                            unaVenta({{"id", 2}, {"created_at", "2024-02-05"}, {"total", 5}})})
            << QList<qint64>{} << qint64(0) << qint64(0) << qint64(1500) << orden << QList<qint64>{0, 0, 0, 0}
            << sinCuotas;
        // When no sale has a readable date, the whole history counts as today's. The text "2.675"
        // becomes 2.68, so the total is 12.68 and the average 6.34.
        QTest::newRow("ninguna con fecha legible: todas son de hoy")
            << Json::array({unaVenta({{"id", 1}, {"fecha", "ayer"}, {"total", 10}}),
                            unaVenta({{"id", 2}, {"fecha", nullptr}, {"total", "2.675"}})})
            << QList<qint64>{1, 2} << qint64(1268) << qint64(634) << qint64(1268) << orden
            << QList<qint64>{1268, 0, 0, 0} << QList<double>{1, 0, 0, 0};
        // Sale 1 counts 116 and not 100; sale 4 falls back to "total" because its taxed amount is
        // null. Today is 116 + 100.50 + 3.50 = 220.00, and 22000 / 3 gives 7333 cents. Yesterday's
        // 40 enters the loaded total alone.
        QTest::newRow("con impuesto antes que total; total en texto")
            << Json::array({unaVenta({{"id", 1}, {"fecha", hoy}, {"total_con_impuesto", 116}, {"total", 100}}),
                            unaVenta({{"id", 2}, {"fecha", hoyTarde}, {"total", "100.50"}}),
                            unaVenta({{"id", 3}, {"fecha", ayer}, {"total", 40}}),
                            unaVenta({{"id", 4}, {"fecha", hoy}, {"total_con_impuesto", nullptr}, {"total", 3.5}})})
            << QList<qint64>{1, 2, 4} << qint64(22000) << qint64(7333) << qint64(26000) << orden
            << QList<qint64>{22000, 0, 0, 0} << QList<double>{1, 0, 0, 0};
        // Sales 1 and 6 remain, 50 + 25 = 75.00 over two tickets. The state is compared without
        // case or surrounding blanks, and a "cancelada" of "1" counts as true. Sale 5 is missing
        // from the loaded total too, so the exclusion is not limited to today's figures.
        QTest::newRow("canceladas y devueltas quedan fuera")
            << Json::array(
                   {unaVenta({{"id", 1}, {"fecha", hoy}, {"total", 50}, {"estado", "completada"}}),
                    unaVenta(
                        {{"id", 2}, {"fecha", hoy}, {"total", 30}, {"metodo_pago", "Tarjeta"}, {"cancelada", true}}),
                    unaVenta({{"id", 3}, {"fecha", hoy}, {"total", 20}, {"estado", "Devuelta"}}),
                    unaVenta({{"id", 4}, {"fecha", hoy}, {"total", 40}, {"estado", " CANCELADA "}}),
                    unaVenta({{"id", 5}, {"fecha", ayer}, {"total", 70}, {"cancelada", "1"}}),
                    unaVenta(
                        {{"id", 6}, {"fecha", hoy}, {"total", 25}, {"cancelada", false}, {"estado", "pendiente"}})})
            << QList<qint64>{1, 6} << qint64(7500) << qint64(3750) << qint64(7500) << orden
            << QList<qint64>{7500, 0, 0, 0} << QList<double>{1, 0, 0, 0};
        // The search for a readable date includes cancelled sales: sale 1 has one, so the undated
        // sale 2 is not taken as today's. It still counts in the loaded total, 10.00.
        QTest::newRow("una cancelada con fecha basta para que las demas no sean de hoy")
            << Json::array({unaVenta({{"id", 1}, {"fecha", hoy}, {"total", 30}, {"cancelada", true}}),
                            unaVenta({{"id", 2}, {"total", 10}})})
            << QList<qint64>{} << qint64(0) << qint64(0) << qint64(1000) << orden << QList<qint64>{0, 0, 0, 0}
            << sinCuotas;
        // Groups with sales come first, by first appearance, and the unused ones follow in default
        // order. Card takes 150 of 200, a share of 0.75.
        QTest::newRow("la tarjeta primero es el primer grupo")
            << Json::array(
                   {unaVenta({{"id", 1}, {"fecha", hoy}, {"total", 150}, {"metodo_pago", "Tarjeta de credito"}}),
                    unaVenta({{"id", 2}, {"fecha", hoy}, {"total", 50}})})
            << QList<qint64>{1, 2} << qint64(20000) << qint64(10000) << qint64(20000)
            << QStringList{"Tarjeta", "Efectivo", "Transferencia", "Otro"} << QList<qint64>{15000, 5000, 0, 0}
            << QList<double>{0.75, 0.25, 0, 0};
        // "Vale" and "mixto" share a group, 10 + 30 = 40. Sale 4 has the text "null" as its
        // method, which counts as missing, so "forma_pago" puts it with sale 2: 20 + 40 = 60.
        QTest::newRow("grupos por orden de aparicion")
            << Json::array({unaVenta({{"id", 1}, {"fecha", hoy}, {"total", 10}, {"metodo_pago", "Vale"}}),
                            unaVenta({{"id", 2}, {"fecha", hoy}, {"total", 20}, {"forma_pago", "SPEI"}}),
                            unaVenta({{"id", 3}, {"fecha", hoy}, {"total", 30}, {"metodo_pago", "mixto"}}),
                            unaVenta({{"id", 4},
                                      {"fecha", hoy},
                                      {"total", 40},
                                      {"metodo_pago", "null"},
                                      {"forma_pago", "Transferencia"}})})
            << QList<qint64>{1, 2, 3, 4} << qint64(10000) << qint64(2500) << qint64(10000)
            << QStringList{"Otro", "Transferencia", "Efectivo", "Tarjeta"} << QList<qint64>{4000, 6000, 0, 0}
            << QList<double>{0.4, 0.6, 0, 0};
    }
    // Each figure is computed by its own call on the same history, so the list, count, totals and
    // groups must agree without relying on an earlier call.
    void figuras() {
        QFETCH(Json, historial);
        QFETCH(QList<qint64>, idsHoy);
        QFETCH(qint64, totalHoy);
        QFETCH(qint64, promedio);
        QFETCH(qint64, totalCargado);
        QFETCH(QStringList, grupos);
        QFETCH(QList<qint64>, montos);
        QFETCH(QList<double>, cuotas);

        QList<qint64> ids;
        for (const Json &v : delDia.ventasHoyLista(historial))
            ids.append(json::campo(v, "id").get<qint64>());
        QCOMPARE(ids, idsHoy);
        QCOMPARE(delDia.ventasHoy(historial).centavos(), totalHoy);
        // The expected count is taken from the expected ids, which keeps the list and the number
        // of tickets from drifting apart in the table.
        QCOMPARE(delDia.ticketsHoy(historial), static_cast<qint64>(idsHoy.size()));
        QCOMPARE(delDia.ticketPromedioHoy(historial).centavos(), promedio);
        QCOMPARE(venta::VentasHoy::ventasTotal(historial).centavos(), totalCargado);

        const QList<venta::PaymentMethodData> metodos = delDia.metodosPagoHoy(historial);
        QStringList nombres;
        QList<double> fracciones;
        for (const auto &m : metodos) {
            nombres.append(m.nombre);
            fracciones.append(m.porcentaje);
        }
        QCOMPARE(nombres, grupos);
        QCOMPARE(centavosDe(metodos), montos);
        QCOMPARE(fracciones, cuotas);
        // Colours go by position, not by name.
        const QList<quint32> colores = {0xFF059669, 0xFF2563EB, 0xFFF59E0B, 0xFF64748B};
        // `colores` has four entries. A longer list of groups would already have failed the
        // comparison of names above and left the function before indexing here.
        for (qsizetype i = 0; i < metodos.size(); ++i)
            QCOMPARE(metodos[i].color, colores[i]);
    }

    // The clock decides the day: the same history at another "now".
    void elRelojDecideElDia() {
        const Json historial = Json::array({unaVenta({{"id", 1}, {"fecha", ayer}, {"total", 10}})});
        QCOMPARE(delDia.ticketsHoy(historial), qint64(0));
        // The clock says 08:00 and the sale is from 23:59:59 that same day, later than "now". It
        // still counts, so the test is on the calendar day and not on the time elapsed.
        const venta::VentasHoy ayerMismo([] { return QDateTime(QDate(2024, 3, 4), QTime(8, 0)); });
        QCOMPARE(ayerMismo.ticketsHoy(historial), qint64(1));
    }

    void metodoDePago_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<QString>("grupo");
        QTest::newRow("tarjeta de credito") << unaVenta({{"metodo_pago", "Tarjeta de credito"}}) << "Tarjeta";
        QTest::newRow("spei en cualquier caso") << unaVenta({{"metodo_pago", "pago SpEi"}}) << "Transferencia";
        QTest::newRow("transferencia") << unaVenta({{"metodo_pago", "transferencia"}}) << "Transferencia";
        QTest::newRow("mixto") << unaVenta({{"metodo_pago", "Mixto"}}) << "Otro";
        QTest::newRow("vale") << unaVenta({{"metodo_pago", "Vale"}}) << "Otro";
        // Both words appear in the text, so this row fixes the precedence: card is recognised
        // before cash.
        QTest::newRow("efectivo y tarjeta") << unaVenta({{"metodo_pago", "Efectivo y tarjeta"}}) << "Tarjeta";
        QTest::newRow("pago en efectivo") << unaVenta({{"metodo_pago", "Pago en efectivo"}}) << "Efectivo";
        QTest::newRow("forma_pago") << unaVenta({{"forma_pago", "Tarjeta"}}) << "Tarjeta";
        // A method of blanks counts as missing and "forma_pago" is read in its place.
        QTest::newRow("metodo en blanco cede") << unaVenta({{"metodo_pago", "  "}, {"forma_pago", "Vale"}}) << "Otro";
        // No method at all means cash, whereas a text that matches no known word, such as "Vale",
        // goes to "Otro".
        QTest::newRow("ninguno") << Json::object() << "Efectivo";
    }
    void metodoDePago() {
        QFETCH(Json, registro);
        QFETCH(QString, grupo);
        // Two steps are tested together: the first picks the raw text from the record's two
        // possible fields, the second maps it to a group.
        QCOMPARE(venta::_normalizarMetodoPago(venta::metodoPagoVenta(registro)), grupo);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestVentasHoy)
#include "test_ventas_hoy.moc"
