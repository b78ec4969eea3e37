// The day's estimated profit and the short daily report.

#include "venta/reporte_dia.h"

#include <QTest>

Q_DECLARE_METATYPE(Json)

class TestReporteDia final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ganancia_data() {
        QTest::addColumn<Json>("ventas");
        QTest::addColumn<qint64>("centavos");
        QTest::newRow("sin ventas") << Json::array() << qint64(0);
        QTest::newRow("sin datos: 26 %") << Json::array({Json{{"total", 100}}, Json{{"total", 50}}}) << qint64(3900);
        QTest::newRow("ganancia 0 con costo")
            << Json::array({Json{{"ganancia", 0}, {"total", 100}, {"costo_total", 60}}}) << qint64(4000);
        QTest::newRow("utilidad nula cede")
            << Json::array({Json{{"ganancia", nullptr}, {"utilidad", "12.5"}, {"total", 100}}}) << qint64(1250);
        QTest::newRow("negativa da 0")
            << Json::array({Json{{"total", 10}, {"costo_total", 60}}}) << qint64(0);
    }
    void ganancia() {
        QFETCH(Json, ventas);
        QFETCH(qint64, centavos);
        QCOMPARE(venta::gananciaEstimadaHoy(ventas), Dinero::deCentavos(centavos));
    }

    void reporteSinVentas() {
        const QString texto = venta::reporteDiarioIaPc(
            {.fecha = QStringLiteral("2026-12-16"), .ventasHoy = Json::array(), .inventario = Json::array(),
             .horaApertura = QStringLiteral("-")});
        const QStringList lineas = texto.split(QLatin1Char('\n'));
        QCOMPARE(lineas.value(0), QStringLiteral("Informe diario 2026-12-16 - Boticel PC"));
        QCOMPARE(lineas.value(1), QStringLiteral("Ventas: 0 ticket(s), 0 unidad(es), total $0.00."));
        QCOMPARE(lineas.value(2), QStringLiteral("Ganancia estimada: $0.00. Ticket promedio: $0.00."));
        QVERIFY(lineas.contains(QStringLiteral("Actividad: apertura aprox. -, ultimo movimiento sin ventas registradas.")));
        QVERIFY(lineas.contains(QStringLiteral("Metodos de pago: sin datos.")));
        QVERIFY(lineas.last().contains(QStringLiteral("\"Exportar PDF del dia\"")));
    }

    void reporteConVentas() {
        const Json ventas = Json::array({Json{{"total", 50}, {"metodo_pago", "Efectivo"}, {"cantidad", 2}},
                                         Json{{"total", 150}, {"metodo_pago", "Tarjeta"},
                                              {"productos", Json::array({Json{{"cantidad", 3}}, Json{{"cantidad", 0}}})}}});
        const QString texto = venta::reporteDiarioIaPc(
            {.fecha = QStringLiteral("2026-12-16"), .ventasHoy = ventas, .inventario = Json::array(),
             .horaApertura = QStringLiteral("8:00 AM")});
        QVERIFY2(texto.contains(QStringLiteral("Ventas: 2 ticket(s), 6 unidad(es), total $200.00.")), qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("Ticket promedio: $100.00.")));
        QVERIFY(texto.contains(QStringLiteral("Metodos de pago:\n- Tarjeta: $150.00.\n- Efectivo: $50.00.")));
    }
};

QTEST_GUILESS_MAIN(TestReporteDia)
#include "test_reporte_dia.moc"
