// The working branch's rules: which branches are offered, how an entry is
// found, the stand-in for a known id the list lacks, the choice after a full
// load and the choice remembered across starts.

#include "venta/sucursal_venta.h"

#include "core/app_config.h"
#include "services/api/api_usuario_actual.h"
#include "services/almacenes/preferencias.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

Json usuario(std::initializer_list<std::pair<const char *, Json>> campos) {
    Json u = {{"id", 7}, {"nombre", "Quien"}, {"farmacia_id", 3}};
    for (const auto &[clave, valor] : campos)
        u[clave] = valor;
    return u;
}

// May see the general inventory and runs the chain.
Json administrador() {
    return usuario({{"rol", "admin"}, {"sucursal_id", 1}, {"sucursal_nombre", "Matriz Centro"}});
}
// Runs the chain (by "puede_configuracion") without the general inventory
// and without a branch of its own.
Json jefeDeCadena() {
    return usuario({{"rol", "encargado"}, {"puede_configuracion", true}});
}
Json cajero(qint64 sucursal, const char *nombreSucursal = "Mi sucursal") {
    return usuario({{"rol", "cajero"}, {"sucursal_id", sucursal}, {"sucursal_nombre", nombreSucursal}});
}

// Leaves out "activa" and "matriz" unless `extra` gives them, so most rows also depend on a
// missing flag counting as active and not as main branch.
Json sucursal(qint64 id, const char *nombre, std::initializer_list<std::pair<const char *, Json>> extra = {}) {
    Json s = {{"id", id}, {"nombre", nombre}, {"farmacia_id", 3}};
    for (const auto &[clave, valor] : extra)
        s[clave] = valor;
    return s;
}

// The main branch is also the first entry here, so picking 1 from this list does not tell the two
// reasons apart; the row "matriz leida como bandera" does.
Json dos() {
    return Json::array({sucursal(1, "Matriz Centro", {{"matriz", true}}), sucursal(2, "Norte")});
}

// "id:nombre" of each entry, so a table row reads at a glance.
QStringList resumen(const Json &lista) {
    // get<qint64>() does not convert text, so a list that may hold an id such as "4" has to be
    // normalised before it comes here.
    QStringList filas;
    for (const Json &s : lista)
        filas.append(QString::number(json::campo(s, "id").get<qint64>()) + QLatin1Char(':') +
                     QString::fromStdString(json::campo(s, "nombre").get<std::string>()));
    return filas;
}

// Negative because 0 is a real saved choice, the general inventory, and must stay distinct from
// having none.
constexpr qint64 ninguna = -1; // no saved choice, no chosen entry

} // namespace

// The functions under test take no user argument and read the current one from ApiService, so each
// slot that depends on the user applies one before calling them. The temporary folder belongs to
// the object and therefore outlives every slot that uses the preferences file.
class TestSucursalVenta final : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(carpeta.isValid());
        // Has to happen before any slot runs: eleccionRecordada removes and writes the real key,
        // and without this redirection it would change the preferences of whoever runs the tests.
        Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("preferencias.ini")));
    }
    // The current user is shared state, so it is reset after each slot and each data row;
    // otherwise a test could pass thanks to the user of the one before.
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    // Each row gives a user, the received list, whether the load was complete, the saved id and
    // the id in use, then the expected entry and the expected list. A saved id of -1 stands for no
    // saved choice.
    void eleccionTrasCarga_data() {
        QTest::addColumn<Json>("quien");
        QTest::addColumn<Json>("lista");
        QTest::addColumn<bool>("cargada");
        QTest::addColumn<qint64>("guardada");
        QTest::addColumn<qint64>("actual");
        QTest::addColumn<QString>("elegida"); // "id:nombre", empty for none
        QTest::addColumn<QStringList>("listaNueva");

        const QStringList lasDos = {"1:Matriz Centro", "2:Norte"};
        // The chosen entry is not part of the expected list: the general inventory is returned as
        // the choice without being added to the branches.
        QTest::newRow("guardada 0, administrador: inventario general")
            << administrador() << dos() << true << qint64(0) << qint64(0) << "0:Inventario general" << lasDos;
        // The same saved 0 is refused to a user who may not see the general inventory, who lands
        // on branch 2, their own, and not on the main branch 1.
        QTest::newRow("guardada 0, cajero: su sucursal")
            << cajero(2) << dos() << true << qint64(0) << qint64(0) << "2:Norte" << lasDos;
        QTest::newRow("guardada 7 que el servidor ya no lista: se descarta")
            << jefeDeCadena() << dos() << true << qint64(7) << qint64(0) << "1:Matriz Centro" << lasDos;
        QTest::newRow("actual 7 que el servidor ya no lista: se descarta")
            << jefeDeCadena() << dos() << true << qint64(7) << qint64(7) << "1:Matriz Centro" << lasDos;
        QTest::newRow("guardada 7 sin lista cargada: su suplente vende")
            << jefeDeCadena() << dos() << false << qint64(7) << qint64(0) << "7:Sucursal 7"
            << QStringList{"1:Matriz Centro", "2:Norte", "7:Sucursal 7"};
        QTest::newRow("guardada 7 sin ninguna lista") << jefeDeCadena() << Json::array() << false << qint64(7)
                                                      << qint64(0) << "7:Sucursal 7" << QStringList{"7:Sucursal 7"};
        // Three candidates compete: the branch in use (2), the saved one (1) and the user's own
        // (1). The one in use wins.
        QTest::newRow("jefe de cadena conserva su eleccion")
            << administrador() << dos() << true << qint64(1) << qint64(2) << "2:Norte" << lasDos;
        // An id in use of 0 does not count as a choice here, so the saved 2 decides, ahead of the
        // main branch 1.
        QTest::newRow("guardada de un jefe de cadena al arrancar")
            << jefeDeCadena() << dos() << true << qint64(2) << qint64(0) << "2:Norte" << lasDos;
        // Branch 5 is listed, saved and in use, yet the choice goes back to 3: a user who does not
        // run the chain sells from their own branch.
        QTest::newRow("el cajero vuelve a su sucursal")
            << cajero(3) << Json::array({sucursal(3, "Sur"), sucursal(5, "Oriente")}) << true << qint64(5) << qint64(5)
            << "3:Sur" << QStringList{"3:Sur", "5:Oriente"};
        QTest::newRow("la propia que falta conserva su suplente con su nombre")
            << cajero(2, "Norte de Caja")
            << Json::array({sucursal(1, "Matriz Centro"), sucursal(2, "Norte", {{"activa", false}})}) << true << ninguna
            << qint64(0) << "2:Norte de Caja" << QStringList{"1:Matriz Centro", "2:Norte de Caja"};
        QTest::newRow("suplente ajena sin lista: Sucursal y su id")
            << cajero(3) << Json::array() << false << qint64(9) << qint64(0) << "3:Mi sucursal"
            << QStringList{"3:Mi sucursal", "9:Sucursal 9"};
        // Entries 1 and 2 go for being inactive, "x", the plain text and 0 for having no usable
        // id. Entry 4 stays because no flag says otherwise, and 5 because a null "activa" gives
        // way to "activo". With no main branch among them, the first left, 3, is chosen.
        QTest::newRow("inactivas, banderas y entradas sin id")
            << jefeDeCadena()
            << Json::array({sucursal(1, "Apagada", {{"activa", false}}),
                            sucursal(2, "Inactiva", {{"estatus", "inactivo"}}),
                            sucursal(3, "Activa", {{"estatus", "activo"}}), sucursal(4, "Sin bandera"),
                            Json{{"id", "x"}, {"nombre", "Sin id"}}, Json("no es mapa"), sucursal(0, "Cero"),
                            sucursal(5, "Activo por activo", {{"activa", nullptr}, {"activo", 1}})})
            << true << ninguna << qint64(0) << "3:Activa"
            << QStringList{"3:Activa", "4:Sin bandera", "5:Activo por activo"};
        // The text "no" reads as false. With nothing left to offer and no known id to stand in
        // for, the choice is null and the list empty.
        QTest::newRow("ninguna activa y ningun id conocido")
            << jefeDeCadena() << Json::array({sucursal(1, "Apagada", {{"activa", "no"}})}) << true << ninguna
            << qint64(0) << "" << QStringList{};
        // A "matriz" that is present but false must not count, and the text "si" must, so entry 2
        // is chosen although 1 comes first.
        QTest::newRow("matriz leida como bandera")
            << jefeDeCadena()
            << Json::array({sucursal(1, "Uno", {{"matriz", false}}), sucursal(2, "Dos", {{"matriz", "si"}})}) << true
            << ninguna << qint64(0) << "2:Dos" << QStringList{"1:Uno", "2:Dos"};
        // The text "4" has to match the user's numeric 4, and 6.9 is cut to 6, not rounded to 7.
        QTest::newRow("id en texto y real")
            << cajero(4) << Json::array({Json{{"id", "4"}, {"nombre", "Texto"}}, Json{{"id", 6.9}, {"nombre", "Real"}}})
            << true << ninguna << qint64(0) << "4:Texto" << QStringList{"4:Texto", "6:Real"};
    }
    void eleccionTrasCarga() {
        QFETCH(Json, quien);
        QFETCH(Json, lista);
        QFETCH(bool, cargada);
        QFETCH(qint64, guardada);
        QFETCH(qint64, actual);
        QFETCH(QString, elegida);
        QFETCH(QStringList, listaNueva);
        ApiService::aplicarUsuarioActual(quien);
        // Turns the table's -1 into an empty optional, while 0 goes through as a real saved value.
        const std::optional<qint64> recordada = guardada == ninguna ? std::nullopt : std::optional<qint64>(guardada);
        const venta::SucursalPreparada hecha = venta::_elegirSucursalVentaPc(lista, recordada, actual, cargada);
        // Ids read as the readers read them ("4" is 4, 6.9 is 6).
        Json normalizada = Json::array();
        // Works on copies, so rewriting the ids leaves the result under test as it was returned.
        for (Json s : hecha.lista) {
            s["id"] = venta::sucursalVentaPcId(s);
            normalizada.push_back(s);
        }
        QCOMPARE(resumen(normalizada), listaNueva);
        if (elegida.isEmpty()) {
            QVERIFY(hecha.elegida.is_null());
        } else {
            Json e = hecha.elegida;
            e["id"] = venta::sucursalVentaPcId(e);
            QCOMPARE(resumen(Json::array({e})).first(), elegida);
        }
    }

    void sucursalSuplente() {
        // With both spellings present "sucursal_id" wins: 4 is treated as the user's own branch
        // and 8 is not.
        ApiService::aplicarUsuarioActual(usuario({{"rol", "cajero"}, {"sucursal_id", 4}, {"sucursalId", 8}}));
        // The user's own branch has no name in the record: "Sucursal asignada".
        QCOMPARE(venta::_sucursalFallbackPc(4),
                 Json::parse(R"({"id":4,"nombre":"Sucursal asignada","farmacia_id":3,"activa":true,"matriz":true})"));
        // A branch that is not the user's gets its name from the id and "matriz" false;
        // "farmacia_id" still comes from the user, 3.
        QCOMPARE(venta::_sucursalFallbackPc(9),
                 Json::parse(R"({"id":9,"nombre":"Sucursal 9","farmacia_id":3,"activa":true,"matriz":false})"));
        // "sucursalId" alone counts as the user's branch when "sucursal_id" is missing.
        ApiService::aplicarUsuarioActual(usuario({{"rol", "cajero"}, {"sucursalId", 8}, {"sucursal_nombre", "Ocho"}}));
        QCOMPARE(venta::_sucursalFallbackPc(8)["nombre"], Json("Ocho"));
        QCOMPARE(venta::_sucursalFallbackPc(8)["matriz"], Json(true));
    }

    // Covers how id and name share the search. Id 0 asks for the general inventory and is settled
    // before the name; for other ids a matching name wins over the id.
    void buscarEntrada() {
        const Json lista = Json::array(
            {sucursal(1, "Matriz"), sucursal(2, "  Norte  "), sucursal(3, "Global", {{"inventario_general", "si"}})});
        ApiService::aplicarUsuarioActual(administrador());
        // Id 0 is matched by the "inventario_general" flag, not by the entry's own id, which is 3.
        QCOMPARE(venta::_buscarSucursalVentaPc(0, lista)["id"], Json(3));
        QCOMPARE(venta::_buscarSucursalVentaPc(0, lista, QStringLiteral("norte"))["id"], Json(3));
        // No entry has id 9, so the name decides, compared without case or surrounding blanks on
        // either side.
        QCOMPARE(venta::_buscarSucursalVentaPc(9, lista, QStringLiteral(" NORTE "))["id"], Json(2));
        // Name and id point at different entries here, and the name wins: entry 1, not 2.
        QCOMPARE(venta::_buscarSucursalVentaPc(2, lista, QStringLiteral("Matriz"))["id"], Json(1));
        QVERIFY(venta::_buscarSucursalVentaPc(9, lista).is_null());
        ApiService::aplicarUsuarioActual(cajero(1));
        // A cashier may not ask for the general inventory by id 0, though the next call still
        // finds the same entry by its name.
        QVERIFY(venta::_buscarSucursalVentaPc(0, lista).is_null());
        QCOMPARE(venta::_buscarSucursalVentaPc(0, lista, QStringLiteral("global"))["id"], Json(3));
    }

    void lectores() {
        ApiService::aplicarUsuarioActual(administrador());
        const Json general = venta::_inventarioGeneralPcVirtual();
        QCOMPARE(general, Json::parse(R"({"id":0,"nombre":"Inventario general","inventario_general":true,)"
                                      R"("farmacia_id":3,"activa":true})"));
        QCOMPARE(venta::sucursalVentaPcNombre(general), QStringLiteral("Inventario general"));
        QCOMPARE(venta::sucursalVentaPcId(general), qint64(0));
        QVERIFY(venta::inventarioGeneralPcSeleccionado(general));
        // Without an entry, the name comes from the current user's own branch.
        QCOMPARE(venta::sucursalVentaPcNombre(nullptr), QStringLiteral("Matriz Centro"));
        ApiService::aplicarUsuarioActual(cajero(2, ""));
        QCOMPARE(venta::sucursalVentaPcNombre(general), QStringLiteral("Inventario general"));
        QCOMPARE(venta::sucursalVentaPcNombre(Json{{"id", 2}}), QStringLiteral("Sucursal principal"));
        QVERIFY(!venta::inventarioGeneralPcSeleccionado(nullptr));
    }

    // Round trip of the saved choice. The steps build on each other: the rejected -3 can be
    // recognised only because 12 was stored just before it.
    void eleccionRecordada() {
        const auto preferencias = [] { return Preferencias::abrir(); };
        // Starts from a missing key, so the first read shows that nothing saved differs from a
        // saved 0.
        preferencias()->remove(venta::_keySucursalVentasPc());
        QCOMPARE(venta::_keySucursalVentasPc(), AppConfig::namespacedKey(QStringLiteral("sucursal_ventas_id")));
        QVERIFY(!venta::_obtenerSucursalPcGuardada().has_value());
        venta::_guardarSucursalPcSeleccionada(0);
        QCOMPARE(venta::_obtenerSucursalPcGuardada().value_or(ninguna), qint64(0));
        venta::_guardarSucursalPcSeleccionada(12);
        QCOMPARE(venta::_obtenerSucursalPcGuardada().value_or(ninguna), qint64(12));
        // A negative id is not written and does not erase the earlier choice, so 12 is still read
        // back.
        venta::_guardarSucursalPcSeleccionada(-3);
        QCOMPARE(venta::_obtenerSucursalPcGuardada().value_or(ninguna), qint64(12));
        // Written past the saving function to leave a value that is not a number; reading it gives
        // no choice, not 0, which would mean the general inventory.
        preferencias()->setValue(venta::_keySucursalVentasPc(), QStringLiteral("norte"));
        QVERIFY(!venta::_obtenerSucursalPcGuardada().has_value());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestSucursalVenta)
#include "test_sucursal_venta.moc"
