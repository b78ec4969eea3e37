// The controlled-medicines summary: pending inventory products with their
// readers, the catalogue totals and fraction counts, and the ring's slices.

#include "services/medicamentos/controlados_metricas.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <numbers>

namespace {

// Four products, the second and the fourth pending.
Json lista() {
    // Positions matter here: pendientesDadas passes indexes 1 and 3 for B and D, so reordering or
    // inserting products breaks its rows. C carries a review key whose text is "no", which shows
    // that having the key is not enough; the value has to read as yes.
    return Json::array({{{"nombre", "A"}},
                        {{"nombre", "B"}, {"pendiente_revision_ia", true}},
                        {{"nombre", "C"}, {"pendiente_validacion_ia", "no"}},
                        {{"nombre", "D"}, {"requiere_revision_controlado", 1}}});
}

} // namespace

// Qt Test runs a slot named with the _data suffix first and then calls the slot of the same base
// name once per row, so each pair must keep matching names, column names and column types.
class TestControladosMetricas final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Numbers count only when equal to 1, whether written 1 or 1.0. Text is trimmed and compared
    // without regard to case, so " TRUE " passes, while "yes" does not.
    void pendiente_data() {
        QTest::addColumn<QByteArray>("producto");
        QTest::addColumn<bool>("pendiente");
        QTest::newRow("Si") << QByteArray(R"({"pendiente_validacion_ia": "Si"})") << true;
        // Ignoring case does not fold accents, so the accented spelling stays outside the accepted
        // words.
        QTest::newRow("si acentuado") << QByteArray(R"({"pendiente_validacion_ia": "Sí"})") << false;
        QTest::newRow("uno") << QByteArray(R"({"pendiente_validacion_ia": 1})") << true;
        QTest::newRow("uno decimal") << QByteArray(R"({"pendiente_revision_ia": 1.0})") << true;
        QTest::newRow("dos") << QByteArray(R"({"pendiente_revision_ia": 2})") << false;
        QTest::newRow("TRUE") << QByteArray(R"({"controlado_pendiente_revision": " TRUE "})") << true;
        QTest::newRow("yes") << QByteArray(R"({"requiere_revision_controlado": "yes"})") << false;
        // A false under one key does not settle the answer; the remaining keys are still looked
        // at, and one true is enough.
        QTest::newRow("false y luego true")
            << QByteArray(R"({"pendiente_revision_ia": false, "requiere_revision_controlado": true})") << true;
        // Being a controlled product says nothing about waiting for review.
        QTest::newRow("ninguna clave") << QByteArray(R"({"es_controlado": true})") << false;
        QTest::newRow("nulo y luego true")
            << QByteArray(R"({"pendiente_revision_ia": null, "pendiente_validacion_ia": true})") << true;
        QTest::newRow("texto null") << QByteArray(R"({"pendiente_revision_ia": "null"})") << false;
    }
    void pendiente() {
        QFETCH(QByteArray, producto);
        QFETCH(bool, pendiente);
        QCOMPARE(controlados::_productoPendienteIa(json::desdeBytes(producto)), pendiente);
    }

    // A number up to 1 is read as a fraction and multiplied by 100; a larger one is taken as a
    // percentage already. Text is never scaled, it only gains a percent sign if it lacks one.
    void confianza_data() {
        QTest::addColumn<QByteArray>("producto");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0.93") << QByteArray(R"({"confianza_controlado": 0.93})") << "93%";
        // 0.875 gives 87.5, which must be rounded to 88 and not cut down to 87.
        QTest::newRow("0.875") << QByteArray(R"({"confianza_controlado": 0.875})") << "88%";
        QTest::newRow("1") << QByteArray(R"({"confianza_controlado": 1})") << "100%";
        QTest::newRow("87") << QByteArray(R"({"confianza_controlado": 87})") << "87%";
        // Just above the limit the value is no longer a fraction: 1.5 means 1.5 percent and rounds
        // to 2%, not 150%.
        QTest::newRow("1.5") << QByteArray(R"({"confianza_controlado": 1.5})") << "2%";
        QTest::newRow("texto 87") << QByteArray(R"({"confianza_ia": "87"})") << "87%";
        QTest::newRow("texto 87%") << QByteArray(R"({"confianza_ia": " 87% "})") << "87%";
        QTest::newRow("texto 0.87 sin leer") << QByteArray(R"({"score_ia": "0.87"})") << "0.87%";
        QTest::newRow("vacio pasa a la siguiente")
            << QByteArray(R"({"confianza_controlado": "", "confianza_ia": 0.5})") << "50%";
        QTest::newRow("nulo pasa a la siguiente")
            << QByteArray(R"({"confianza_controlado": null, "porcentaje_confianza": "70"})") << "70%";
        // Zero is a real reading, unlike null or empty text, so it ends the search and the 90
        // under the next key is ignored.
        QTest::newRow("numero termina") << QByteArray(R"({"confianza_controlado": 0, "confianza_ia": 90})") << "0%";
        QTest::newRow("sin claves") << QByteArray("{}") << "-";
    }
    void confianza() {
        QFETCH(QByteArray, producto);
        QFETCH(QString, texto);
        QCOMPARE(controlados::_confianzaProducto(json::desdeBytes(producto)), texto);
    }

    // The first three entries must be skipped without disturbing the rest: one is not a map, one
    // is empty and one has no review key. Of the twelve pending products that follow, the list
    // keeps the first eight in order, P0 to P7.
    void pendientesDelInventario() {
        Json productos = Json::array();
        productos.push_back("no es un mapa");
        productos.push_back(Json::object());
        productos.push_back({{"nombre", "Sin marca"}});
        for (int i = 0; i < 12; ++i)
            productos.push_back({{"nombre", "P" + std::to_string(i)}, {"pendiente_revision_ia", true}});
        const ControladosMetrics m = ControladosMetrics::fromCatalogo({}, productos);
        QCOMPARE(m.pendientesIa.size(), 8);
        QCOMPARE(m.pendientesIa.first().nombre, QStringLiteral("P0"));
        QCOMPARE(m.pendientesIa.last().nombre, QStringLiteral("P7"));

        // A name made only of blanks counts as missing, so the reader moves on to "producto". The
        // second product has nothing usable and must get the placeholder texts. This local hides
        // the lista() helper inside the slot.
        const Json lista = Json::array({{{"pendiente_revision_ia", true},
                                         {"nombre", " "},
                                         {"producto", "Caja"},
                                         {"sustancia_detectada", "Tramadol"},
                                         {"confianza_ia", 0.9}},
                                        {{"pendiente_revision_ia", true}, {"controlado_coincidencia", ""}}});
        const ControladosMetrics dos = ControladosMetrics::fromCatalogo({}, lista);
        QCOMPARE(dos.pendientesIa.size(), 2);
        QCOMPARE(dos.pendientesIa[0], (PendienteIa{"Caja", "Tramadol", "90%"}));
        QCOMPARE(dos.pendientesIa[1], (PendienteIa{"Producto sin nombre", "Sin coincidencia registrada", "-"}));

        // An inventory that is an object instead of an array yields no pending products.
        QVERIFY(ControladosMetrics::fromCatalogo({}, Json::object()).pendientesIa.isEmpty());
    }

    // Positions worked out beforehand read as the pass over the list; one
    // that does not fit the list (past its end, or a product no longer
    // pending) is left out.
    void pendientesDadas_data() {
        QTest::addColumn<std::vector<std::size_t>>("posiciones");
        QTest::addColumn<QStringList>("nombres");
        QTest::newRow("las de la lista") << productos::_pendientesValidacionIaPc(lista(), 8) << QStringList{"B", "D"};
        QTest::newRow("fuera de la lista") << std::vector<std::size_t>{1, 9} << QStringList{"B"};
        QTest::newRow("ya no pendiente") << std::vector<std::size_t>{0, 3} << QStringList{"D"};
        // An empty list of positions means that nothing is pending; it does not trigger a pass
        // over the products.
        QTest::newRow("ninguna") << std::vector<std::size_t>{} << QStringList{};
    }
    void pendientesDadas() {
        QFETCH(std::vector<std::size_t>, posiciones);
        QFETCH(QStringList, nombres);
        const ControladosMetrics m = ControladosMetrics::fromCatalogo({}, lista(), posiciones);
        QStringList vistos;
        for (const PendienteIa &p : m.pendientesIa)
            vistos << p.nombre;
        QCOMPARE(vistos, nombres);
        // Only this row holds every pending position, so only here can the whole entries, not just
        // the names, be compared with the pass. The QByteArray makes the tag compare by content
        // instead of by pointer.
        if (QTest::currentDataTag() == QByteArray("las de la lista"))
            QVERIFY(m.pendientesIa == ControladosMetrics::fromCatalogo({}, lista()).pendientesIa);
    }

    void totalesYFracciones() {
        const ControladosMetrics m =
            ControladosMetrics::fromCatalogo(CatalogoMedicamentosService::_basePorDefecto(), Json::array());
        QCOMPARE(m.totalCatalogo, 2);
        QCOMPARE(m.totalControlados, 1);
        QCOMPARE(m.totalRequierenReceta, 1);
        QCOMPARE(m.totalVentaLibre, 1);
        QCOMPARE(m.ultimaActualizacionLabel(), QStringLiteral("03/07/2026"));
        // All six fractions appear in fixed order even at zero, and the indexes into the arcs
        // below depend on that.
        const QList<FractionData> esperadas = {{"Fraccion I", 0, 0xFF2563EB},   {"Fraccion II", 0, 0xFF14B8A6},
                                               {"Fraccion III", 0, 0xFFF59E0B}, {"Fraccion IV", 1, 0xFF9333EA},
                                               {"Fraccion V", 0, 0xFF22C55E},   {"Fraccion VI", 1, 0xFF64748B}};
        QCOMPARE(m.fracciones, esperadas);

        // Two equal slices: IV from the top half-way round, VI the other half.
        const QList<ArcoDona> arcos = controlados::_arcosDona(m.fracciones);
        QCOMPARE(arcos.size(), 6);
        const double pi = std::numbers::pi;
        QCOMPARE(arcos[3].inicio, -pi / 2);
        QCOMPARE(arcos[3].barrido, pi - controlados::huecoDona);
        // The start moves on by the full share, -pi/2 + pi = pi/2; the gap shortens the sweep but
        // does not shift the next slice.
        QCOMPARE(arcos[5].inicio, pi / 2);
        // A slice with no entries is not clamped to zero: its sweep is 0 minus the gap, so it is
        // negative.
        QCOMPARE(arcos[0].barrido, -controlados::huecoDona);
    }

    // Controlled and prescription entries without a fraction are counted
    // apart, never under the free-sale slice.
    void fraccionesPorValidar() {
        const CatalogoMedicamento metilfenidato = CatalogoMedicamento::fromGlobal(
            {{"id_publico", "GLB-0016"}, {"nombre", "Metilfenidato"}, {"es_controlado", true}});
        // Nothing marks this entry as needing a prescription except its category, yet it counts as
        // one.
        const CatalogoMedicamento amoxicilina = CatalogoMedicamento::fromGlobal(
            {{"id_publico", "GLB-0013"}, {"nombre", "Amoxicilina"}, {"categoria", "Antibioticos"}});
        const CatalogoMedicamento suero =
            CatalogoMedicamento::fromGlobal({{"id_publico", "GLB-0011"}, {"nombre", "Suero oral"}});
        const ControladosMetrics m =
            ControladosMetrics::fromCatalogo(ListaCatalogo{metilfenidato, amoxicilina, suero}, Json::array());
        // The seventh slice exists only when there is something to put in it; the default
        // catalogue above gives six.
        QCOMPARE(m.fracciones.size(), 7);
        QCOMPARE(m.fracciones[5], (FractionData{"Fraccion VI", 1, 0xFF64748B}));
        QCOMPARE(m.fracciones[6].etiqueta, QStringLiteral("Fraccion por validar"));
        QCOMPARE(m.fracciones[6].cantidad, 2);
        QCOMPARE(m.totalRequierenReceta, 2);
        QCOMPARE(m.totalVentaLibre, 1);
        const QList<ArcoDona> arcos = controlados::_arcosDona(m.fracciones);
        QCOMPARE(arcos.size(), 7);
        // Two of the three entries lack a fraction, so the share is two thirds of the full turn,
        // less the gap.
        QCOMPARE(arcos[6].barrido, 2 * std::numbers::pi * 2 / 3 - controlados::huecoDona);
    }

    void catalogoVacio() {
        const ControladosMetrics m = ControladosMetrics::fromCatalogo({}, Json::array());
        QCOMPARE(m.totalCatalogo, 0);
        QCOMPARE(m.totalVentaLibre, 0);
        QCOMPARE(m.ultimaActualizacionLabel(), QStringLiteral("03/07/2026"));
        // With a total of zero the shares must come out as zero, not as a division by zero, so
        // every slice stays at the top.
        for (const ArcoDona &arco : controlados::_arcosDona(m.fracciones)) {
            QCOMPARE(arco.inicio, -std::numbers::pi / 2);
            QCOMPARE(arco.barrido, -controlados::huecoDona);
        }
        // Day and month are padded to two digits, but the year is written as it is, without a
        // leading zero.
        QCOMPARE(controlados::_fechaCorta(QDate(987, 1, 5)), QStringLiteral("05/01/987"));
    }
};

// The class with Q_OBJECT is defined in this source, so the generated moc code has to be included
// after it.
BOTICEL_PRUEBA_GUILESS_MAIN(TestControladosMetricas)
#include "test_controlados_metricas.moc"
