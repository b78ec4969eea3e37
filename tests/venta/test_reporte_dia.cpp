// The day's estimated profit: the one rule of every screen that works it out.

#include "core/resumen_inicio.h"
#include "support/principal_pruebas.h"

#include <QTest>

// Feeds lists of sales as JSON to inicio::gananciaEstimadaHoy and compares the estimated profit
// with an amount in cents.
class TestReporteDia final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ganancia_data() {
        QTest::addColumn<Json>("ventas");
        QTest::addColumn<qint64>("centavos");
        QTest::newRow("sin ventas") << Json::array() << qint64(0);
        // With neither profit nor cost in the sales, 26 % of the totals is taken: (100 + 50) *
        // 0.26 = 39.00, so 3900 cents.
        QTest::newRow("sin datos: 26 %") << Json::array({Json{{"total", 100}}, Json{{"total", 50}}}) << qint64(3900);
        // A profit of 0 gives way to a known cost: 100 - 60 = 40.00.
        QTest::newRow("ganancia 0 con costo")
            << Json::array({Json{{"ganancia", 0}, {"total", 100}, {"costo_total", 60}}}) << qint64(4000);
        QTest::newRow("utilidad nula cede")
            << Json::array({Json{{"ganancia", nullptr}, {"utilidad", "12.5"}, {"total", 100}}}) << qint64(1250);
        // 10 - 60 would be -50.00; a loss is shown as 0.
        QTest::newRow("negativa da 0")
            << Json::array({Json{{"total", 10}, {"costo_total", 60}}}) << qint64(0);
    }
    void ganancia() {
        QFETCH(Json, ventas);
        QFETCH(qint64, centavos);
        QCOMPARE(inicio::gananciaEstimadaHoy(ventas), Dinero::deCentavos(centavos));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestReporteDia)
#include "test_reporte_dia.moc"
