// What the chain's map panels and the branch editor work out from records.

#include "core/mapa_sucursales_pc.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace sucursales;

namespace {
// Record cases are written as JSON text so a row can tell a missing key, a null, a number and
// numeric text apart. Malformed text makes the parse throw, so a typing error in a row shows up as
// an error and not as an empty record.
Json J(const QString &texto) {
    return Json::parse(texto.toStdString());
}
} // namespace

// Qt Test runs a `_data` slot first and then the slot of the same name once per row, so the
// columns are the contract between the two. A column added or renamed in one must change in the
// other, since QFETCH and QTEST look it up by name at run time.
class TestMapaSucursalesPc final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Here `resultado` is the input record and `texto` the expected label. Zero, missing and
    // negative distances share the empty label, so the panel shows no figure for them.
    void distancia_data() {
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << R"({"distancia_km":0})"
                              << "";
        QTest::newRow("sin distancia") << "{}"
                                       << "";
        QTest::newRow("negativa") << R"({"distancia_km":-2})"
                                  << "";
        QTest::newRow("metros") << R"({"distancia_km":0.35})"
                                << "350 m";
        QTest::newRow("metros en texto") << R"({"distancia_km":"0.35"})"
                                         << "350 m";
        // The unit is chosen before rounding: 0.9996 km is under 1, so it is shown in metres, and
        // 999.6 rounds to "1000 m" and not to "1.0 km".
        QTest::newRow("casi un km") << R"({"distancia_km":0.9996})"
                                    << "1000 m";
        QTest::newRow("un km") << R"({"distancia_km":1})"
                               << "1.0 km";
        // A null `distancia_km` counts as missing and the reader goes on to `distancia`; 2.345 is
        // then cut to one decimal.
        QTest::newRow("distancia si km es null") << R"({"distancia_km":null,"distancia":2.345})"
                                                 << "2.3 km";
        QTest::newRow("km antes que distancia") << R"({"distancia_km":0.5,"distancia":9})"
                                                << "500 m";
        // From 10 km on the decimal is dropped, so 12.4 reads "12 km" while 1 still reads "1.0
        // km".
        QTest::newRow("sin decimales desde 10") << R"({"distancia_km":12.4})"
                                                << "12 km";
    }
    void distancia() {
        QFETCH(QString, resultado);
        QTEST(distanciaResultadoPc(J(resultado)), "texto");
    }

    // The state is matched by words inside the text, whatever their case. An unknown state and an
    // empty record both end in the same default, 0xFF059669.
    void colores_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("bajo") << R"({"estado":"Stock bajo"})" << QRgb(0xFFF59E0B);
        QTest::newRow("agotado") << R"({"estado":"Agotado"})" << QRgb(0xFFDC2626);
        QTest::newRow("critico") << R"({"estado":"CRITICO"})" << QRgb(0xFFDC2626);
        QTest::newRow("transferencia") << R"({"estado":"Transferencia en camino"})" << QRgb(0xFF2563EB);
        QTest::newRow("conteo") << R"({"estado":"Conteo en proceso"})" << QRgb(0xFF7C3AED);
        QTest::newRow("otro") << R"({"estado":"Operando"})" << QRgb(0xFF059669);
        QTest::newRow("vacio") << "{}" << QRgb(0xFF059669);
        // The text holds a word of both levels, so the red words must be tested before the amber
        // ones; the other order would paint an out-of-stock branch as merely low.
        QTest::newRow("rojo gana a bajo") << R"({"estado":"bajo y agotado"})" << QRgb(0xFFDC2626);
        QTest::newRow("color antes que estado")
            << R"({"estado_color":"morado","estado":"Agotado"})" << QRgb(0xFF7C3AED);
        // A blank `estado_color` must not count as a colour, or it would hide the state. With " "
        // the reader moves on to "alerta", which gets the colour of low stock.
        QTest::newRow("color vacio consulta estado") << R"({"estado_color":" ","estado":"alerta"})" << QRgb(0xFFF59E0B);
    }
    void colores() {
        QFETCH(QString, entrada);
        QTEST(colorEntradaEstadoPc(J(entrada)), "color");
    }

    void estadosDelTablero_data() {
        QTest::addColumn<QString>("tablero");
        QTest::addColumn<int>("entradas");
        QTest::newRow("estado_sucursales") << R"({"estado_sucursales":[{"id":1}],"mapa_sucursales":[{},{}]})" << 1;
        QTest::newRow("mapa_sucursales si el primero es null")
            << R"({"estado_sucursales":null,"mapa_sucursales":[{},{}]})" << 2;
        // With neither list in the board, the loaded branches stand in for it: the three entries
        // of `lista` give three states.
        QTest::newRow("las sucursales cargadas") << R"({"error":"x"})" << 3;
        // A value that is present but is no list ends the search with nothing; it does not fall
        // back to the three loaded branches as a missing key does.
        QTest::newRow("algo que no es lista") << R"({"estado_sucursales":{"a":1}})" << 0;
    }
    void estadosDelTablero() {
        QFETCH(QString, tablero);
        // The 5 is there on purpose: in the fallback row it must still count towards the three
        // entries, yet come out as an object, which the loop below checks.
        const Json lista = J(R"([{"id":1},{"id":2},5])");
        const Json estados = estadosSucursalesMultisucursalPc(J(tablero), lista);
        QTEST(static_cast<int>(estados.size()), "entradas");
        for (const Json &e : estados)
            QVERIFY(e.is_object());
    }

    // Only branches with usable coordinates go on the chain's map; a
    // latitude of 95 is no place on Earth.
    void puntosDeLaCadena() {
        // "Repetida" has valid coordinates and is left out only because id 1 was already taken by
        // "Centro", so the first record of an id wins. "Norte" is read through the aliases
        // `sucursal`, `lat` and `lng`, with its numbers as text.
        const Json lista = J(R"([{"id":1,"nombre":"Centro","latitud":19.43,"longitud":-99.13},
                                 {"id":2,"nombre":"Sin lugar"},
                                 {"id":3,"nombre":"Fuera","latitud":95,"longitud":-99.1},
                                 {"id":1,"nombre":"Repetida","latitud":20,"longitud":-98},
                                 {"id":4,"sucursal":"Norte","lat":"19.5","lng":"-99.2"}])");
        const PuntosMapaPc p = puntosCadenaPc(lista);
        QCOMPARE(p.etiquetas, (QStringList{"Centro", "Norte"}));
        QCOMPARE(p.puntos.size(), 2);
        QCOMPARE(p.puntos.at(1).latitud, 19.5);
    }

    // The origin adds a point only if its id is found with coordinates: branch 1 has them, branch
    // 2 exists without them, and 0 matches no branch.
    void puntosDelProductoCercano_data() {
        QTest::addColumn<qint64>("origen");
        QTest::addColumn<QStringList>("etiquetas");
        QTest::newRow("con origen ubicado") << qint64(1) << QStringList{"Origen", "Sur"};
        QTest::newRow("origen sin coordenadas") << qint64(2) << QStringList{"Sur"};
        QTest::newRow("sin origen") << qint64(0) << QStringList{"Sur"};
    }
    void puntosDelProductoCercano() {
        QFETCH(qint64, origen);
        const Json lista = J(R"([{"id":1,"latitud":19.4,"longitud":-99.1},{"id":2}])");
        // Id 7 has no coordinates and is passed over, id 8 is the first that has them, and id 9 is
        // left out although it could be drawn: only the nearest located result gets a point.
        const Json resultados = J(R"([{"id":7,"nombre":"Sin mapa"},{"id":8,"nombre":"Sur","latitud":19.3,
                                      "longitud":-99.2},{"id":9,"nombre":"Despues","latitud":1,"longitud":1}])");
        QTEST(puntosProductoCercanoPc(resultados, lista, origen).etiquetas, "etiquetas");
        QVERIFY(_sucursalCercanaConUbicacionPc(resultados)["id"] == 8);
        // With no located result there is nothing to show a way to, so the list is empty even
        // though origin 1 has coordinates.
        QVERIFY(puntosProductoCercanoPc(J(R"([{"id":7}])"), lista, 1).puntos.isEmpty());
    }

    void encargados() {
        // Names are trimmed before duplicates are removed, so " Ana " and "Ana" become one. The
        // empty name, the null and the 3 are dropped. Capitals sort before lower case, which puts
        // "beto" after "Carla".
        const Json usuarios = J(R"([{"nombre":"beto"},{"nombre":" Ana "},{"nombre":"Carla"},{"nombre":"Ana"},
                                    {"nombre":""},{"nombre":null},3])");
        QCOMPARE(_encargadosSucursalPc(usuarios, QString()), (QStringList{"Ana", "Carla", "beto"}));
        // A current manager who is not among the users goes first, so the editor can still show
        // the stored value; one who is listed, as "Carla" below, keeps the sorted place and is not
        // repeated.
        QCOMPARE(_encargadosSucursalPc(usuarios, "Zoe"), (QStringList{"Zoe", "Ana", "Carla", "beto"}));
        QCOMPARE(_encargadosSucursalPc(usuarios, "Carla"), (QStringList{"Ana", "Carla", "beto"}));
    }

    void textoCoordenada_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("seis decimales") << 19.432608 << "19.432608";
        QTest::newRow("negativa") << -99.133209 << "-99.133209";
        QTest::newRow("corta") << 19.5 << "19.5";
        // Small values must stay in plain decimal notation; a general number format would turn
        // this one into 1e-05.
        QTest::newRow("pequena") << 0.00001 << "0.00001";
        QTest::newRow("cero") << 0.0 << "";
    }
    void textoCoordenada() {
        QFETCH(double, valor);
        const QString texto = textoCoordenadaPc(valor);
        QTEST(texto, "texto");
        // The text must read back as the same number, so opening and saving a branch does not move
        // it. Zero is left out because its text is empty.
        if (!texto.isEmpty())
            QCOMPARE(texto.toDouble(), valor);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestMapaSucursalesPc)
#include "test_mapa_sucursales_pc.moc"
