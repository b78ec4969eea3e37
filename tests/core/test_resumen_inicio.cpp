// The home view's figures of the day: the estimated profit and margin,
// today's prescriptions, those waiting for review and the products made with
// the assistant.

#include "core/resumen_inicio.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

// Parses the literals of the prescription rows as well as those of the sales.
Json ventas(const char *texto) {
    return Json::parse(texto);
}

// Builds the day's total from the same list that the profit estimate receives. The first amount
// that is not null wins, so {"total_con_impuesto":"200","total":999} adds 200. Elements that are
// not maps must add nothing: [3,"x",{"total":50}] has to total 50 for its row to reach a margin of
// 26.
Dinero totalDe(const Json &lista) {
    Dinero total;
    for (const Json &v : lista)
        total += Dinero::leer(json::primeroNoNulo(v, {"total_con_impuesto", "total"}));
    return total;
}

} // namespace

// The figures are computed by free functions from lists passed in, so the rows hold the whole
// input and no server or session is needed.
class TestResumenInicio final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ganancia_data() {
        QTest::addColumn<Json>("lista");
        // Expected profits are in cents, while the amounts in the lists are in whole currency
        // units. A profit of 260 is written as 26000.
        QTest::addColumn<qint64>("ganancia");
        QTest::addColumn<double>("margen");
        // With neither profit nor cost known, the sale is estimated at 26 % of its amount: 1000 x
        // 0.26 = 260.
        QTest::newRow("sin claves de ganancia ni costo") << ventas(R"([{"total":1000}])") << qint64(26000) << 26.0;
        // A ganancia of 0 ends the search, so utilidad is not read, and the sale then falls back
        // to the 26 % estimate instead of counting as zero profit.
        QTest::newRow("ganancia 0 corta la busqueda")
            << ventas(R"([{"total":1000,"ganancia":0,"utilidad":50}])") << qint64(26000) << 26.0;
        // Null, unlike 0, lets the search go on to the next key, where the text "50" is read as a
        // number: 50 of 1000 is 5 %.
        QTest::newRow("ganancia nula cede a utilidad")
            << ventas(R"([{"total":1000,"ganancia":null,"utilidad":"50"}])") << qint64(5000) << 5.0;
        // Profit is 200 - 150 = 50, or 25 % of 200. The amount with tax takes precedence, so 999
        // plays no part.
        QTest::newRow("monto menos costo") << ventas(R"([{"total_con_impuesto":"200","total":999,"costo_total":150}])")
                                           << qint64(5000) << 25.0;
        // The sum is -200 + 50 = -150, and a negative day is shown as 0.
        QTest::newRow("suma negativa da 0")
            << ventas(R"([{"total":100,"costo_total":300},{"total":100,"ganancia":50}])") << qint64(0) << 0.0;
        // The day's total is 0 here and in the next row, so the margin has to come back as 0
        // without dividing by it.
        QTest::newRow("costo sin monto no cuenta") << ventas(R"([{"total":0,"costo_compra":10}])") << qint64(0) << 0.0;
        QTest::newRow("sin ventas") << ventas("[]") << qint64(0) << 0.0;
        // Only the margin is capped. The profit of 40 on a sale of 10 would be 400 %, yet the
        // amount itself stays at 4000 cents.
        QTest::newRow("margen hasta 100") << ventas(R"([{"total":10,"profit":40}])") << qint64(4000) << 100.0;
        QTest::newRow("filas que no son mapas") << ventas(R"([3,"x",{"total":50}])") << qint64(1300) << 26.0;
        // Profit is (100 - 60) + 20 = 60 on a total of 150, which is 40 %.
        QTest::newRow("todas con datos") << ventas(R"([{"total":100,"costo_total":60},{"total":50,"ganancia":20}])")
                                         << qint64(6000) << 40.0;
        // A sale without data counts at 26 % of its own amount beside the others.
        QTest::newRow("mixto: costo y sin datos")
            << ventas(R"([{"total":100,"costo_total":60},{"total":100}])") << qint64(6600) << 33.0;
        // The zero is replaced by 26 % of 200, so 52 + 10 = 62 on a total of 250, or 24.8 %.
        QTest::newRow("mixto: ganancia 0 cuenta por su monto")
            << ventas(R"([{"total":200,"ganancia":0},{"total":50,"profit":10}])") << qint64(6200) << 24.8;
        // The sum is 40 + 13 + 13 = 66 on a total of 200. The last sale is estimated on 50, its
        // amount with tax, and not on 1.
        QTest::newRow("mixto: cada venta sin datos suma")
            << ventas(R"([{"total":100,"costo_total":60},{"total":50},{"total_con_impuesto":"50","total":1}])")
            << qint64(6600) << 33.0;
        // The floor of 0 applies to the sum, -200 + 26 = -174. Applied sale by sale it would leave
        // 26.
        QTest::newRow("mixto: perdida y estimado, suma negativa da 0")
            << ventas(R"([{"total":100,"costo_total":300},{"total":100}])") << qint64(0) << 0.0;
    }
    void ganancia() {
        QFETCH(Json, lista);
        QFETCH(qint64, ganancia);
        QFETCH(double, margen);
        const Dinero total = totalDe(lista);
        const Dinero estimada = inicio::gananciaEstimadaHoy(lista, total);
        QCOMPARE(estimada.centavos(), ganancia);
        // The margin is worked out from the profit just returned and the same total, so a mistake
        // in the estimate would show in both checks. QCOMPARE allows doubles a small relative
        // tolerance.
        QCOMPARE(inicio::margenEstimadoHoy(estimada, total), margen);
    }

    void recetasHoy_data() {
        QTest::addColumn<Json>("recetas");
        QTest::addColumn<qint64>("hoy");
        // When no record has a readable date there is nothing to filter by, and all of them count,
        // including the one whose date is "no".
        QTest::newRow("sin fechas cuentan todas") << ventas(R"([{"folio":"A"},{"fecha":"no"},{}])") << qint64(3);
        // One readable date is enough to turn filtering on, and the undated record is then left
        // out.
        QTest::newRow("con fechas, ninguna de hoy")
            << ventas(R"([{"fecha":"2026-03-04"},{"folio":"B"}])") << qint64(0);
        QTest::newRow("de hoy por cualquier clave")
            << ventas(R"([{"fecha":"2026-03-05"},{"created_at":"2026-03-05T23:10:00"},{"fecha":"2026-03-04"}])")
            << qint64(2);
        QTest::newRow("vacia") << ventas("[]") << qint64(0);
    }
    void recetasHoy() {
        QFETCH(Json, recetas);
        QFETCH(qint64, hoy);
        // The clock is passed in as a function and fixed at noon on 5 March 2026, so the result
        // does not depend on the day the test runs.
        const QDateTime ahora(QDate(2026, 3, 5), QTime(12, 0));
        QCOMPARE(inicio::recetasHoy(recetas, [ahora] { return ahora; }), hoy);
    }

    void pendientes_data() {
        QTest::addColumn<Json>("receta");
        QTest::addColumn<bool>("pendiente");
        QTest::newRow("pendiente") << Json{{"estado", "Pendiente"}} << true;
        QTest::newRow("en revision") << Json{{"estado", "EN REVISION"}} << true;
        // The state is matched by a fragment and without regard to case, so "valid" is found
        // inside "por Validar".
        QTest::newRow("valid en medio") << Json{{"estado", "por Validar"}} << true;
        QTest::newRow("surtida") << Json{{"estado", "surtida"}} << false;
        QTest::newRow("sin estado, estatus") << Json{{"estatus", "pend"}} << true;
        // An empty estado counts as absent and estatus is read. In the next row estado has text,
        // so it decides alone even though estatus says pending.
        QTest::newRow("estado vacio, estatus") << Json{{"estado", ""}, {"estatus", "revisar"}} << true;
        QTest::newRow("estado gana a estatus") << Json{{"estado", "surtida"}, {"estatus", "pendiente"}} << false;
        QTest::newRow("sin nada") << Json::object() << false;
    }
    void pendientes() {
        QFETCH(Json, receta);
        QFETCH(bool, pendiente);
        // The filled prescription beside the row's record must not be counted, which keeps the
        // result at 0 or 1 and tells a real count from the size of the list.
        const Json lista = Json::array({receta, Json{{"estado", "surtida"}}});
        QCOMPARE(inicio::recetasPendientes(lista), pendiente ? 1 : 0);
    }

    void creadoConIa_data() {
        QTest::addColumn<Json>("producto");
        QTest::addColumn<bool>("conIa");
        // The letters "ia" are looked for anywhere in the source text, ignoring case, so
        // "Farmacia" matches just as "IA" does.
        QTest::newRow("fuente con ia en medio") << Json{{"fuente", "Farmacia"}} << true;
        QTest::newRow("origen IA") << Json{{"origen", "IA"}} << true;
        QTest::newRow("fuente manual") << Json{{"fuente", "manual"}} << false;
        QTest::newRow("creado_con_ia") << Json{{"creado_con_ia", 1}} << true;
        QTest::newRow("generado_ia texto") << Json{{"generado_ia", "si"}} << true;
        QTest::newRow("descripcion_ia") << Json{{"descripcion_ia", "Analgesico"}} << true;
        // The description counts by having text, so one made of blanks is no sign of the
        // assistant.
        QTest::newRow("descripcion_ia vacia") << Json{{"descripcion_ia", " "}} << false;
        // The bare text contains "ia" but has no keys to read, so the answer is false.
        QTest::newRow("no es mapa") << Json("ia") << false;
    }
    void creadoConIa() {
        QFETCH(Json, producto);
        QFETCH(bool, conIa);
        QCOMPARE(inicio::_productoCreadoConIa(producto), conIa);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestResumenInicio)
#include "test_resumen_inicio.moc"
