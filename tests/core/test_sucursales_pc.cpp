// Branch records: which entries count, which are active, names,
// coordinates, and the board's base branch with the repair of its choices.

#include "core/sucursales_pc.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace sucursales;

namespace {

Json J(const QString &texto) { return Json::parse(texto.toStdString()); }

QString ids(const Json &lista) {
    QStringList salida;
    for (const Json &s : lista)
        salida << QString::fromStdString(s["id"].dump());
    return salida.join(QLatin1Char(','));
}

} // namespace

// Qt Test runs each private slot as a test. A slot named with the suffix _data runs first and
// fills a table, and its partner then runs once per row. Renaming one slot of such a pair without
// the other breaks the link between them.
class TestSucursalesPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unicas() {
        const Json lista =
            J(R"([{"id":7,"nombre":"Primera"},{"id":7,"nombre":"Repetida"},{"id":0},{"id":-1},{"id":"7.0"},)"
              R"({"id":7.9},{"id":"7"},"texto",5,{"id":"x"},{"nombre":"sin id"},{"id":8.9},{"id":" 9 "}])");
        // Ids are compared as whole numbers, so 7.9 counts as another 7 and is dropped. Entries
        // that are not maps, lack an id, or have one that is zero, negative or not a number are
        // dropped too. The survivors keep their id as it was written, which is why 8.9 and the
        // quoted " 9 " appear unchanged.
        const Json unicasLista = _sucursalesUnicasPc(lista);
        QCOMPARE(ids(unicasLista), QStringLiteral("7,8.9,\" 9 \""));
        // The first entry with a given id wins, so "Repetida" never replaces "Primera".
        QCOMPARE(QString::fromStdString(unicasLista[0]["nombre"].get<std::string>()), QStringLiteral("Primera"));
        QCOMPARE(_sucursalesUnicasPc(J("{}")).size(), std::size_t(0));
        QCOMPARE(QString::fromStdString(_sucursalPorIdPc(lista, 7)["nombre"].get<std::string>()),
                 QStringLiteral("Primera"));
        // The list does hold an entry with id 0, yet looking it up gives null: zero means no
        // branch, the same answer as for an id that is not there.
        QVERIFY(_sucursalPorIdPc(lista, 0).is_null());
        QVERIFY(_sucursalPorIdPc(lista, 99).is_null());
    }

    void activa_data() {
        QTest::addColumn<QString>("sucursal");
        QTest::addColumn<bool>("activa");
        QTest::newRow("sin claves") << R"({"id":1})" << true;
        QTest::newRow("activo 0") << R"({"id":1,"activo":0})" << false;
        QTest::newRow("estatus activo") << R"({"id":1,"estatus":"activo"})" << true;
        QTest::newRow("estatus inactivo") << R"({"id":1,"estatus":"inactivo"})" << false;
        // A null activa counts as absent and lets estatus decide, whereas the false in the next
        // row is a real answer and outranks estatus.
        QTest::newRow("activa null y estatus activo") << R"({"id":1,"activa":null,"estatus":"activo"})" << true;
        QTest::newRow("activa false y estatus activo") << R"({"id":1,"activa":false,"estatus":"activo"})" << false;
        // Blank text is not read as false: the branch stays active, just as when the key is
        // missing.
        QTest::newRow("activa vacia") << R"({"id":1,"activa":"  "})" << true;
        QTest::newRow("activa si") << R"({"id":1,"activa":" SI "})" << true;
    }
    void activa() {
        QFETCH(QString, sucursal);
        QTEST(_sucursalActivaPc(J(sucursal)), "activa");
    }

    void activasUnicas() {
        // Branch 1 is inactive and 0 is no valid id. Id 2 appears twice, and its later inactive
        // copy neither removes the active first one nor adds a second, which leaves 2 and 3.
        const Json lista = J(R"([{"id":1,"activa":false},{"id":2},{"id":2,"activa":false},{"id":0},{"id":3}])");
        QCOMPARE(ids(_sucursalesActivasPc(lista)), QStringLiteral("2,3"));
    }

    void nombreYCoordenadas_data() {
        QTest::addColumn<QString>("sucursal");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<bool>("validas");
        QTest::newRow("vacia") << "{}"
                               << "Sucursal" << 0.0 << 0.0 << false;
        QTest::newRow("sucursal antes que nombre") << R"({"sucursal":" Norte ","nombre":"Centro"})"
                                                   << "Norte" << 0.0 << 0.0 << false;
        // The text "null" counts as no name, so the search goes on to nombre, whose value is
        // trimmed.
        QTest::newRow("sucursal null en texto") << R"({"sucursal":"null","nombre":" Centro "})"
                                                << "Centro" << 0.0 << 0.0 << false;
        QTest::newRow("lat y lng en texto") << R"({"lat":"19.43","lng":"-99.13"})"
                                            << "Sucursal" << 19.43 << -99.13 << true;
        // An empty text ends the search for a latitude: it reads as 0 although lat holds 19.43.
        // The zero latitude alone makes the pair invalid, even with a good longitude. A null, as
        // in the next row, does move on to the next key.
        QTest::newRow("latitud vacia detiene la busqueda") << R"({"latitud":"","lat":19.43,"lon":-99.13})"
                                                           << "Sucursal" << 0.0 << -99.13 << false;
        QTest::newRow("latitud null pasa a lat") << R"({"latitud":null,"lat":19.43,"longitude":-99.13})"
                                                 << "Sucursal" << 19.43 << -99.13 << true;
        // Out of range values are returned as they are, not clamped. Only the validity check
        // rejects them, so a caller must ask it before using either number.
        QTest::newRow("latitud fuera del mundo") << R"({"latitud":95,"longitud":-99.13})"
                                                 << "Sucursal" << 95.0 << -99.13 << false;
        QTest::newRow("longitud fuera del mundo") << R"({"latitud":19.43,"longitud":-190})"
                                                  << "Sucursal" << 19.43 << -190.0 << false;
    }
    void nombreYCoordenadas() {
        QFETCH(QString, sucursal);
        const Json s = J(sucursal);
        QTEST(_nombreSucursalPc(s), "nombre");
        QTEST(_latSucursalPc(s), "lat");
        QTEST(_lngSucursalPc(s), "lng");
        QTEST(_coordenadasValidasPc(s), "validas");
    }

    void base_data() {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QList<qint64>>("candidatos"); // cercana, consulta, venta, usuario, actual
        QTest::addColumn<qint64>("base");
        const QString cadena = R"([{"id":1},{"id":2,"matriz":true},{"id":3,"activa":false},{"id":4}])";
        // The order of the candidates is their priority: the nearest-stock branch 4 wins over
        // branch 1, where the sale is made.
        QTest::newRow("origen cercano activo aunque se venda en otra") << cadena << QList<qint64>{4, 0, 1, 0, 0}
                                                                       << qint64(4);
        // Branch 3 is inactive, so the first two candidates are passed over, the 0 in third place
        // means no choice, and the fourth gives 1.
        QTest::newRow("candidato inactivo se salta") << cadena << QList<qint64>{3, 3, 0, 1, 0} << qint64(1);
        QTest::newRow("sucursal del usuario por texto") << cadena << QList<qint64>{0, 0, 0, 0, 4} << qint64(4);
        // Id 9 is not in the list, so no candidate is left. The branch marked matriz then wins
        // over branch 1, although 1 is active and listed first.
        QTest::newRow("sin candidato: la matriz") << cadena << QList<qint64>{0, 9, 0, 0, 0} << qint64(2);
        QTest::newRow("sin matriz: la primera activa") << R"([{"id":3,"activa":false},{"id":5},{"id":6}])"
                                                       << QList<qint64>{0, 0, 0, 0, 0} << qint64(5);
        QTest::newRow("ninguna activa") << R"([{"id":3,"activa":false}])" << QList<qint64>{3, 3, 3, 3, 3}
                                        << qint64(0);
    }
    void base() {
        QFETCH(QString, lista);
        QFETCH(QList<qint64>, candidatos);
        // The struct is filled by position, so each row needs five values in the order given
        // beside the column; a shorter row would read past the end of the list.
        const CandidatosBase c{candidatos[0], candidatos[1], candidatos[2], candidatos[3], candidatos[4]};
        QTEST(_sucursalBaseMultisucursalPcId(J(lista), c), "base");
    }

    // The nearest-stock origin always names an active branch (or is 0); the
    // inventory choice may stay on an inactive branch still in the list.
    void asegurarSelecciones_data() {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<qint64>("cercana");
        QTest::addColumn<qint64>("consulta");
        QTest::addColumn<qint64>("cercanaTras");
        QTest::addColumn<qint64>("consultaTras");
        const QString cadena = R"([{"id":1},{"id":2,"matriz":true},{"id":3,"activa":false}])";
        QTest::newRow("ambas validas") << cadena << qint64(1) << qint64(2) << qint64(1) << qint64(2);
        QTest::newRow("consulta inactiva se queda") << cadena << qint64(1) << qint64(3) << qint64(1) << qint64(3);
        // With both candidates on inactive branch 3, the base falls to the matriz, 2. Only the
        // origin moves there; the inventory choice stays on 3 because 3 is still listed.
        QTest::newRow("origen inactivo pasa a la base") << cadena << qint64(3) << qint64(3) << qint64(2) << qint64(3);
        QTest::newRow("ninguna en la lista") << cadena << qint64(0) << qint64(9) << qint64(2) << qint64(2);
        // Without an active branch the base is 0, and the origin takes that value rather than
        // keeping a branch that cannot supply stock.
        QTest::newRow("sin sucursal activa") << R"([{"id":3,"activa":false}])" << qint64(3) << qint64(3) << qint64(0)
                                             << qint64(3);
    }
    void asegurarSelecciones() {
        QFETCH(QString, lista);
        QFETCH(qint64, cercana);
        QFETCH(qint64, consulta);
        // The candidates are built from the same two choices before the call, because the call
        // overwrites both variables with the repaired values that are compared below.
        const CandidatosBase c{.busquedaCercanaId = cercana, .inventarioConsultaId = consulta};
        _asegurarSeleccionesMultisucursalPc(J(lista), c, cercana, consulta);
        QTEST(cercana, "cercanaTras");
        QTEST(consulta, "consultaTras");
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestSucursalesPc)
#include "test_sucursales_pc.moc"
