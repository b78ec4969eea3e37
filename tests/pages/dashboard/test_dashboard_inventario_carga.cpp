// The dashboard's inventory and multi-branch loads: the canonical product
// rows, the branch of the first inventory request, the inventory load of a
// branch or of the whole chain, and the multi-branch board.

#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/inventario/carga_inventario.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>

namespace {

// Malformed text makes Json::parse throw, so a typo in a fixture stops the test instead of
// yielding an empty value.
Json J(const char *texto) {
    return Json::parse(texto);
}

// The compact dump is what the tests compare. Strings keep their JSON quotes, so a name is
// expected as "\"Gasas\"", and keys are compared in the order they were put in, so an expected
// text must list the original keys first and the added ones after them.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// The inventory load and the multi-branch load both ask this route before any other, so their
// expected route lists start with it and a 503 here stands for having no server.
const QString kSalud = QStringLiteral("/api/health");
const QString kListar = QStringLiteral("/api/inventario/listar");

} // namespace

// Each test runs a fresh loader over a fresh state against one scripted server, then checks three
// things: the state fields, the messages collected in snacks and the routes requested. Loads are
// coroutines, so a test can start one, park its request on the server with hold, run a second load
// and then release the first. That is how the tests fix the order in which overlapping loads end.
class TestDashboardInventarioCarga final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Declared before carga, which is built on *estado. Members are destroyed in reverse order, so
    // the loader goes before the state it works on.
    std::unique_ptr<PcDashboardPageState> estado;
    std::unique_ptr<PcDashboardInventarioCarga> carga;
    // Messages shown by the loader since init, in order. Errors carry the prefix "rojo: ", so
    // comparing the list checks the text and the error flag together.
    QStringList snacks;

    // A later call for the same route takes over from the earlier one. Tests rely on this to turn
    // the healthy kSalud set by init into a 503, or to give a second load a different answer from
    // the first.
    void responder(const QString &ruta, const Json &cuerpo, int status = 200) {
        server.onAny(ruta, ScriptedReply::json(cuerpo, status));
    }

    // Paths in the order they were recorded, without query strings. Tests that care about the
    // branch or the search text read them from requestsTo instead.
    QStringList rutas() const {
        QStringList lista;
        for (const RecordedRequest &r : server.requests())
            lista << r.path;
        return lista;
    }

private Q_SLOTS:
    // The log sink set here discards its text and stays for the whole run, since init does not set
    // it again.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    // The current user belongs to ApiService and not to the state, so it outlives a test and must
    // be applied again here; several tests replace it. The requests are cleared last so that
    // nothing sent during the setup shows up in rutas().
    void init() {
        testenv::usarServidor(server);
        server.reset();
        // A route that no test scripted answers ok with no data in it. The multi-branch tests lean
        // on this for the routes they do not care about.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        responder(kSalud, Json{{"ok", true}});
        ApiService::aplicarUsuarioActual(J(R"({"id":1,"rol":"admin","farmacia_id":9,"sucursal_id":3})"));
        estado = std::make_unique<PcDashboardPageState>();
        carga = std::make_unique<PcDashboardInventarioCarga>(*estado);
        snacks.clear();
        // The sum binds tighter than the stream operator, so prefix and text are joined first and
        // each message adds one entry to snacks.
        carga->snack = [this](const QString &texto, bool error) { snacks << (error ? "rojo: " : "") + texto; };
        server.clearRequests();
    }

    // Same order as the member destruction: the loader goes first because it was built on *estado.
    void cleanup() {
        carga.reset();
        estado.reset();
    }

    // The loaded rows through the canonical form; the form itself is
    // tested with the product readers.
    void normalizar_data() {
        QTest::addColumn<QString>("filas");
        QTest::addColumn<QString>("esperado");
        // Numbers in text become numbers ("7" to 7, "9.5" to 9.5) and a stock of 2.9 is cut to 2.
        // The trimmed code and name go to the new keys codigo and nombre, while codigo_barras and
        // producto_nombre keep their spaces.
        QTest::newRow("claves canonicas")
            << R"([{"medicamento_id":"7","codigo_barras":" 750 ","producto_nombre":" Aspirina ",)"
               R"("precio":"9.5","stock":2.9}])"
            << R"([{"medicamento_id":7,"codigo_barras":" 750 ","producto_nombre":" Aspirina ","precio":9.5,)"
               R"("stock":2,"id":7,"producto_id":7,"codigo":"750","nombre":"Aspirina","precio_venta":9.5,)"
               R"("precio_unitario":9.5,"existencia":2,"fuente":"Boticel"}])";
        // Of the six entries only the last is a map with something in it, so one row comes out. It
        // has no name and gets "Producto", no stock and gets 0, and since it has no id none of the
        // id keys are added.
        QTest::newRow("filas que no son mapas o estan vacias")
            << R"(["x", 5, null, [1], {}, {"codigo":"A"}])"
            << R"([{"codigo":"A","nombre":"Producto","existencia":0,"stock":0,"fuente":"Boticel"}])";
        // Case does not count when names are compared, so "Aspirina" and "aspirina" tie and the
        // code decides: "1" goes before "9", giving ids 3, 2, 1. The input order is the exact
        // reverse, so a missing sort would show.
        QTest::newRow("orden por nombre y codigo")
            << R"([{"id":1,"nombre":"Ñandu","codigo":"2"},{"id":2,"nombre":"aspirina","codigo":"9"},)"
               R"({"id":3,"nombre":"Aspirina","codigo":"1"}])"
            << R"([{"id":3,"nombre":"Aspirina","codigo":"1","medicamento_id":3,"producto_id":3,"existencia":0,)"
               R"("stock":0,"fuente":"Boticel"},)"
               R"({"id":2,"nombre":"aspirina","codigo":"9","medicamento_id":2,"producto_id":2,"existencia":0,)"
               R"("stock":0,"fuente":"Boticel"},)"
               R"({"id":1,"nombre":"Ñandu","codigo":"2","medicamento_id":1,"producto_id":1,"existencia":0,)"
               R"("stock":0,"fuente":"Boticel"}])";
        QTest::newRow("no es una lista") << R"({"id":1})"
                                         << "[]";
        // The 7 under the empty key is kept as it came but is not taken for an id: the result has
        // no id, medicamento_id or producto_id.
        QTest::newRow("un campo sin nombre no es ninguna clave")
            << R"([{"nombre":"X","":7}])"
            << R"([{"nombre":"X","":7,"existencia":0,"stock":0,"fuente":"Boticel"}])";
    }
    void normalizar() {
        QFETCH(QString, filas);
        QFETCH(QString, esperado);
        QCOMPARE(d(PcDashboardInventarioCarga::_normalizarInventarioPc(Json::parse(filas.toStdString()))), esperado);
    }

    // The full load's products, twice: the second reuses what the first made
    // of the rows that came again, and puts in place what a load from
    // nothing would; a list put in place meanwhile makes it start over.
    void productosDeLaCargaCompleta_data() {
        QTest::addColumn<bool>("otraListaEntretanto");
        QTest::newRow("the list in place is the first load's") << false;
        QTest::newRow("another list put in place meanwhile") << true;
    }
    void productosDeLaCargaCompleta() {
        QFETCH(bool, otraListaEntretanto);
        // Thirty rows whose names are a scrambled order of the ids: 7 and 30 share no factor, so
        // (i * 7) % 30 gives each number from 0 to 29 once. Row i == 4 (id 5) is the one whose
        // stock the caller chooses, and row i == 9 belongs to pharmacy 8, so the filter for the
        // current pharmacy 9 must drop it.
        auto filas = [](int vendido) {
            Json lista = Json::array();
            for (int i = 0; i < 30; ++i)
                lista.push_back(Json{{"id", i + 1},
                                     {"nombre", "Producto " + std::to_string((i * 7) % 30)},
                                     {"existencia", i == 4 ? vendido : i},
                                     {"farmacia_id", i == 9 ? 8 : 9}});
            return lista;
        };
        // Scripts the listing with these rows and runs the request to its end. The result is only
        // prepared: the state does not change until the test hands it to ponerProductos.
        auto cargar = [&](const Json &lista) {
            responder(kListar, Json{{"ok", true}, {"medicamentos", lista}});
            auto pedido = carga->pedirProductos(3);
            PcDashboardInventarioCarga::ProductosCargados cargados = QCoro::waitFor(std::move(pedido));
            return cargados;
        };
        // The reference result, made from nothing with the filter and the canonical form, against
        // which the reusing path is compared.
        auto esperado = [&](const Json &lista) {
            return d(PcDashboardInventarioCarga::_normalizarInventarioPc(ApiService::filtrarTenantActual(lista, true)));
        };
        PcDashboardInventarioCarga::ProductosCargados primera = cargar(filas(4));
        QVERIFY(primera.ok && primera.preparada);
        // Puts the first load in place, so that the second has rows to reuse.
        carga->ponerProductos(std::move(primera), 3);
        QCOMPARE(d(estado->productosInventario), esperado(filas(4)));

        // filas(4) gave id 5 a stock of 4, the same as its index; filas(0) changes that one to 0.
        // The other rows come again identical, hence a single entry in nuevos.
        PcDashboardInventarioCarga::ProductosCargados segunda = cargar(filas(0));
        QVERIFY(segunda.ok && segunda.preparada);
        // The changed row alone was parsed again.
        QCOMPARE(segunda.preparada->nuevos.size(), std::size_t(1));
        if (otraListaEntretanto)
            carga->_reemplazarInventario(Json::array({Json{{"id", 99}, {"nombre", "Otra"}}}), 3);
        // A prepared result is good for as long as the list it was made against is still in place.
        // Replacing the list between the request and ponerProductos makes it stale.
        QCOMPARE(carga->productosVigentes(segunda), !otraListaEntretanto);
        // A stale result has to be made again before it is put in place, since the rows it reuses
        // come from a list that is gone. Callers need this order: check, redo if stale, then put.
        if (!carga->productosVigentes(segunda)) {
            auto rehacer = carga->rehacerProductos(segunda);
            QCoro::waitFor(std::move(rehacer));
        }
        carga->ponerProductos(std::move(segunda), 3);
        QCOMPARE(d(estado->productosInventario), esperado(filas(0)));
        // 30 rows less the one of the other pharmacy. The count comes from data derived from the
        // list, so it also shows that this data follows the new list.
        QCOMPARE(estado->inventarioDerivado().contar(QStringLiteral("producto")), qsizetype(29));
        // The names that match are "Producto 2" and "Producto 20" to "Producto 29", which makes
        // 11. The dropped row is "Producto 3" (9 * 7 = 63, 63 % 30 = 3), so it does not touch this
        // count.
        QCOMPARE(estado->catalogoRapido().productos(QString(), QStringLiteral("producto 2")).size(), std::size_t(11));
        // The local copies written leave nothing for the tests after this one.
        InventarioOfflineDb::olvidarFarmacia(9);
    }

    // Ids and sums past 32 bits stay whole; a sum past 64 bits stops at the
    // end instead of wrapping to a negative stock.
    void consolidarGeneralEn64Bits_data() {
        QTest::addColumn<QString>("filas");
        QTest::addColumn<QString>("esperado"); // id and stock of each consolidated row
        // Both rows have code "A", so they become one row that keeps the first id: 2147483647 + 1
        // = 2147483648, one past the largest 32-bit signed value.
        QTest::newRow("suma pasado 32 bits") << R"([{"id":1,"codigo":"A","existencia":2147483647},
                                                    {"id":2,"codigo":"A","existencia":1}])"
                                             << "[[1,2147483648]]";
        // 4294967297 is 2^32 + 1, which cut to 32 bits would be 1. Without a code to match on, the
        // rows must stay two because their ids differ, even though the names are equal.
        QTest::newRow("ids que difieren pasado 32 bits") << R"([{"id":4294967297,"nombre":"X","existencia":1},
                                                               {"id":1,"nombre":"X","existencia":1}])"
                                                         << "[[4294967297,1],[1,1]]";
        QTest::newRow("suma pasado 64 bits") << R"([{"id":1,"codigo":"A","existencia":9223372036854775807},
                                                    {"id":2,"codigo":"A","existencia":5}])"
                                             << "[[1,9223372036854775807]]";
        // The first stock is one above the 64-bit minimum, so adding -5 would pass it; the sum
        // stops at -9223372036854775808.
        QTest::newRow("suma negativa pasado 64 bits")
            << R"([{"id":1,"codigo":"A","existencia":-9223372036854775807},{"id":2,"codigo":"A","existencia":-5}])"
            << "[[1,-9223372036854775808]]";
    }
    void consolidarGeneralEn64Bits() {
        QFETCH(QString, filas);
        QFETCH(QString, esperado);
        std::vector<inventario::InventarioDeSucursal> inventarios;
        // Both rows sit in one branch, so rows with the same code are merged within a branch as
        // well as between branches.
        inventarios.push_back({.id = 1, .nombre = QStringLiteral("Centro"), .filas = Json::parse(filas.toStdString())});
        const Json general = PcDashboardInventarioCarga::_prepararInventarioGeneralPc(std::move(inventarios)).productos;
        Json vistos = Json::array();
        for (const Json &p : general)
            vistos.push_back(Json::array({p["id"], p["existencia"]}));
        QCOMPARE(d(vistos), esperado);
    }

    // The order of choice these rows pin down: the general entry for those who may use it, then
    // the working branch, then the user's own branch, then 0. The value 0 stands both for the
    // general inventory and for no branch at all.
    void sucursalInicial_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("trabajo"); // the working branch, "null" for none
        QTest::addColumn<qint64>("esperada");
        const QString admin = R"({"id":1,"rol":"admin","sucursal_id":3})";
        const QString general = R"({"id":0,"nombre":"Inventario general","inventario_general":true})";
        QTest::newRow("general para quien puede verlo") << admin << general << qint64(0);
        // A cashier may not use the general entry, so it is passed over and the cashier's own
        // branch 4 is taken.
        QTest::newRow("general para un cajero") << R"({"id":2,"rol":"cajero","sucursal_id":4})" << general << qint64(4);
        QTest::newRow("sucursal de trabajo") << admin << R"({"id":"5","nombre":"Centro"})" << qint64(5);
        // 8589934597 is 2^33 + 5. Cut to 32 bits it would turn into branch 5, the one of the row
        // above.
        QTest::newRow("sucursal de trabajo de 64 bits") << admin << R"({"id":"8589934597","nombre":"Norte"})"
                                                        << qint64(8589934597);
        QTest::newRow("sin sucursal de trabajo") << admin << "null" << qint64(3);
        // The user's branch is also read from the key sucursalId, and from text as well as from a
        // number.
        QTest::newRow("solo sucursalId") << R"({"id":2,"rol":"cajero","sucursalId":"6"})"
                                         << "null" << qint64(6);
        QTest::newRow("ninguna") << R"({"id":2,"rol":"cajero"})"
                                 << "null" << qint64(0);
        QTest::newRow("sin usuario") << "null"
                                     << "null" << qint64(0);
    }
    // The text "null" parses to a JSON null, so one parse covers both a missing user and a missing
    // working branch.
    void sucursalInicial() {
        QFETCH(QString, usuario);
        QFETCH(QString, trabajo);
        ApiService::aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        estado->sucursalVentaPc = Json::parse(trabajo.toStdString());
        QTEST(carga->_sucursalInicialPcId(), "esperada");
    }

    // When the listing has nothing for a branch, the load asks that branch's own route before
    // settling for an empty list. The rows of that second answer go through the canonical form
    // too, which is where the extra id keys and the zero stock come from.
    void inventarioDeUnaSucursalVacia() {
        estado->sucursalVentaPc = J(R"({"id":5,"nombre":"Centro"})");
        responder(kListar, J(R"({"ok":true,"medicamentos":[]})"));
        responder("/api/sucursales/inventario/5", J(R"({"ok":true,"inventario":[{"id":4,"nombre":"Gasas"}]})"));
        QCoro::waitFor(carga->cargarInventarioPc());
        QCOMPARE(rutas(), QStringList({kSalud, kListar, "/api/sucursales/inventario/5"}));
        QCOMPARE(server.requestsTo(kListar).first().queryValue("sucursal_id"), QStringLiteral("5"));
        QCOMPARE(d(estado->productosInventario),
                 QStringLiteral(R"([{"id":4,"nombre":"Gasas","medicamento_id":4,"producto_id":4,"existencia":0,)"
                                R"("stock":0,"fuente":"Boticel"}])"));
        QVERIFY(!estado->cargandoInventario);
        QVERIFY(snacks.isEmpty());
    }

    // The general entry sums the active branches, asked one by one, and is
    // never asked through the listing route.
    void inventarioGeneral() {
        estado->sucursalVentaPc = J(R"({"id":0,"nombre":"Inventario general","inventario_general":true})");
        // Id 1 comes twice and branch 3 is inactive, so the load must ask branches 1 and 2 once
        // each. Counting the duplicate would double the stock of branch 1.
        estado->listaSucursales = J(R"([{"id":1,"nombre":"Centro"},{"id":2,"nombre":"Norte"},{"id":1},
                                         {"id":3,"activa":false}])");
        responder("/api/sucursales/inventario/1", J(R"({"ok":true,"inventario":[
            {"id":1,"nombre":"Bonadoxina","codigo":"9"},{"id":2,"nombre":"Aspirina","codigo":"750","existencia":4}]})"));
        responder("/api/sucursales/inventario/2", J(R"({"ok":true,"inventario":[
            {"id":7,"nombre":"Aspirina","codigo":"750","existencia":6}]})"));
        QVERIFY(carga->inventarioPcSoloConsulta());
        QCoro::waitFor(carga->cargarInventarioPc(true));
        // The branches are asked one after another, so the order is fixed and can be compared
        // without sorting.
        QCOMPARE(rutas(), QStringList({kSalud, "/api/sucursales/inventario/1", "/api/sucursales/inventario/2"}));
        // Aspirina has id 2 in one branch and 7 in the other, but the shared code "750" makes it
        // one product with 4 + 6 = 10 in stock. Bonadoxina has no stock and is still listed;
        // Aspirina comes first because the result is sorted by name.
        QCOMPARE(estado->productosInventario.size(), std::size_t(2));
        QCOMPARE(d(estado->productosInventario[0]["nombre"]), QStringLiteral("\"Aspirina\""));
        QCOMPARE(d(estado->productosInventario[0]["existencia"]), QStringLiteral("10"));
        QCOMPARE(estado->productosInventario[0]["sucursales_con_stock"].size(), std::size_t(2));
        QCOMPARE(d(estado->productosInventario[0]["inventario_general"]), QStringLiteral("true"));
    }

    // Someone who may not use the general entry loads their own branch.
    void generalParaQuienNoPuede() {
        // The general entry is still the working branch in the state, but for this user the load
        // turns into an ordinary one of branch 4, through the listing route and without the
        // general mark on its rows.
        ApiService::aplicarUsuarioActual(J(R"({"id":2,"rol":"cajero","farmacia_id":9,"sucursal_id":4})"));
        estado->sucursalVentaPc = J(R"({"id":0,"nombre":"Inventario general","inventario_general":true})");
        estado->listaSucursales = J(R"([{"id":1},{"id":4}])");
        responder(kListar, J(R"({"ok":true,"medicamentos":[{"id":1,"nombre":"Propio"}]})"));
        QVERIFY(!carga->inventarioPcSoloConsulta());
        QCoro::waitFor(carga->cargarInventarioPc(true));
        QCOMPARE(rutas(), QStringList({kSalud, kListar}));
        QCOMPARE(server.requestsTo(kListar).first().queryValue("sucursal_id"), QStringLiteral("4"));
        QVERIFY(!estado->productosInventario[0].contains("inventario_general"));
    }

    // No working branch and none on the user: the listing route with no
    // branch, not asked again when it lists nothing.
    void sinSucursalNiRutaDeSucursal() {
        ApiService::aplicarUsuarioActual(J(R"({"id":2,"rol":"cajero","farmacia_id":9})"));
        responder(kListar, J(R"({"ok":true,"medicamentos":[]})"));
        // An empty answer that succeeded replaces the previous list, unlike a failed one, which
        // leaves it alone.
        estado->productosInventario = J(R"([{"id":1,"nombre":"Previo"}])");
        QCoro::waitFor(carga->cargarInventarioPc(true));
        QCOMPARE(rutas(), QStringList({kSalud, kListar}));
        QCOMPARE(server.requestsTo(kListar).first().queryValue("sucursal_id"), QString());
        QCOMPARE(d(estado->productosInventario), QStringLiteral("[]"));
    }

    // A branch that fails during the sum fails the load: the list stays.
    void generalConSucursalFallida() {
        estado->sucursalVentaPc = J(R"({"id":0,"inventario_general":true})");
        estado->listaSucursales = J(R"([{"id":1},{"id":2}])");
        estado->productosInventario = J(R"([{"id":1,"nombre":"Previo"}])");
        // Branch 1 answers well and its product must still not appear: a sum lacking one branch
        // would show too little stock, so nothing of it is put in place.
        responder("/api/sucursales/inventario/1", J(R"({"ok":true,"inventario":[{"id":5,"nombre":"A"}]})"));
        responder("/api/sucursales/inventario/2", J(R"({"ok":false,"error":"caido"})"), 500);
        QCoro::waitFor(carga->cargarInventarioPc());
        QCOMPARE(d(estado->productosInventario), QStringLiteral(R"([{"id":1,"nombre":"Previo"}])"));
        QCOMPARE(snacks, QStringList{"rojo: No se pudo cargar el inventario."});
        QVERIFY(!estado->cargandoInventario);
    }

    // A slow sum that ends after the user chose another branch changes
    // nothing, whether or not that choice started a load of its own.
    void sumaLentaTrasCambiarDeSucursal_data() {
        QTest::addColumn<bool>("otraCarga");
        QTest::newRow("sin otra carga") << false;
        QTest::newRow("con otra carga") << true;
    }
    void sumaLentaTrasCambiarDeSucursal() {
        QFETCH(bool, otraCarga);
        const QString ruta = QStringLiteral("/api/sucursales/inventario/1");
        estado->sucursalVentaPc = J(R"({"id":0,"inventario_general":true})");
        estado->listaSucursales = J(R"([{"id":1},{"id":6}])");
        estado->productosInventario = J(R"([{"id":1,"nombre":"Previo"}])");
        responder(ruta, J(R"({"ok":true,"inventario":[{"id":5,"nombre":"General"}]})"));
        responder(kListar, J(R"({"ok":true,"medicamentos":[{"id":1,"nombre":"nueva"}]})"));
        // The pattern the overlap tests share: hold the route, start the older load, wait until
        // its request has reached the server, then stop holding. Requests that come later are
        // answered at once while the older one stays parked until release.
        server.hold(ruta);
        auto vieja = carga->cargarInventarioPc();
        QTRY_COMPARE(server.heldCount(ruta), 1);
        server.stopHolding(ruta);
        // The state is changed directly and the loader is not told, so the older load has to find
        // out by itself, once its answer comes, that its branch is no longer the chosen one.
        estado->sucursalVentaPc = J(R"({"id":6})");
        if (otraCarga) {
            QCoro::waitFor(carga->cargarInventarioPc(true));
            QCOMPARE(nombreCargado(), QStringLiteral("\"nueva\""));
        }
        QVERIFY(server.release(ruta));
        QCoro::waitFor(std::move(vieja));
        QCOMPARE(nombreCargado(), otraCarga ? QStringLiteral("\"nueva\"") : QStringLiteral("\"Previo\""));
        // Without another load, the dropped one is the last to run and must still lower the flag,
        // or the page would stay busy.
        QVERIFY(!estado->cargandoInventario);
    }

    // Writing needs a real branch. Neither the general entry nor a missing working branch falls
    // back to the user's own branch 3, as the first load of the inventory would; both give no
    // value and an error message.
    void sucursalDeEscritura() {
        estado->sucursalVentaPc = J(R"({"id":0,"inventario_general":true})");
        QVERIFY(!carga->_sucursalCargaInventarioPcId());
        estado->sucursalVentaPc = nullptr;
        QVERIFY(!carga->_sucursalCargaInventarioPcId());
        const QString aviso = QStringLiteral("rojo: Selecciona una sucursal para cargar productos. El inventario "
                                             "general solo suma todas las sucursales.");
        QCOMPARE(snacks, QStringList({aviso, aviso}));
        estado->sucursalVentaPc = J(R"({"id":5})");
        QCOMPARE(carga->_sucursalCargaInventarioPcId(), std::optional<qint64>(5));
        QCOMPARE(snacks.size(), 2);
    }

    // The board's branch inventory: the base branch when none is chosen, the
    // panel's search text sent for the server to apply.
    void inventarioDeSucursalDelTablero() {
        estado->listaSucursales = J(R"([{"id":2},{"id":3,"matriz":true}])");
        // This user replaces the one from init, who has branch 3. With no branch on the user, it
        // is the matriz mark that picks 3 over 2, which is listed first.
        ApiService::aplicarUsuarioActual(J(R"({"id":1,"rol":"admin","farmacia_id":9})"));
        responder("/api/sucursales/inventario/3", J(R"({"ok":true,"inventario":[{"id":8,"nombre":"Gasas"}]})"));
        QCoro::waitFor(carga->cargarInventarioSucursalPc(false, QStringLiteral("  gas ")));
        // The chosen base branch is written back to the state, so later loads of the board ask for
        // the same one.
        QCOMPARE(estado->sucursalInventarioConsultaId, qint64(3));
        QCOMPARE(server.requestsTo("/api/sucursales/inventario/3").first().queryValue("buscar"), QStringLiteral("gas"));
        QCOMPARE(d(estado->inventarioSucursalConsulta[0]["nombre"]), QStringLiteral("\"Gasas\""));
        QVERIFY(!estado->cargandoInventarioSucursal);
        QVERIFY(snacks.isEmpty());
    }

    // A failure keeps the board's list and always says so, silent or not.
    void inventarioDeSucursalFallido() {
        estado->sucursalInventarioConsultaId = 2;
        estado->inventarioSucursalConsulta = J(R"([{"id":1,"nombre":"Previo"}])");
        responder("/api/sucursales/inventario/2", J(R"({"ok":false})"), 500);
        QCoro::waitFor(carga->cargarInventarioSucursalPc(true));
        QCOMPARE(d(estado->inventarioSucursalConsulta), QStringLiteral(R"([{"id":1,"nombre":"Previo"}])"));
        QCOMPARE(snacks, QStringList{"rojo: No se pudo cargar inventario de sucursal."});
    }

    // An answer for a branch chosen before the current one changes nothing.
    void inventarioDeSucursalViejo() {
        const QString vieja = QStringLiteral("/api/sucursales/inventario/2");
        estado->listaSucursales = J(R"([{"id":2},{"id":3}])");
        estado->sucursalInventarioConsultaId = 2;
        responder(vieja, J(R"({"ok":true,"inventario":[{"id":1,"nombre":"vieja"}]})"));
        responder("/api/sucursales/inventario/3", J(R"({"ok":true,"inventario":[{"id":2,"nombre":"nueva"}]})"));
        server.hold(vieja);
        auto primera = carga->cargarInventarioSucursalPc();
        QTRY_COMPARE(server.heldCount(vieja), 1);
        server.stopHolding(vieja);
        // The board's loader has the same duty as the inventory's: an answer counts only if its
        // branch is still the chosen one. The older request for branch 2 is released last here and
        // must not replace "nueva".
        estado->sucursalInventarioConsultaId = 3;
        QCoro::waitFor(carga->cargarInventarioSucursalPc());
        QVERIFY(server.release(vieja));
        QCoro::waitFor(std::move(primera));
        QCOMPARE(d(estado->inventarioSucursalConsulta[0]["nombre"]), QStringLiteral("\"nueva\""));
        QVERIFY(!estado->cargandoInventarioSucursal);
    }

    // The one listed branch is inactive, so there is no base branch, and the user's own branch 3
    // is not taken instead because it is not in the list. No request goes out, not even the health
    // check.
    void inventarioDeSucursalSinBase() {
        estado->listaSucursales = J(R"([{"id":2,"activa":false}])");
        QCoro::waitFor(carga->cargarInventarioSucursalPc());
        QVERIFY(rutas().isEmpty());
        QCOMPARE(estado->sucursalInventarioConsultaId, qint64(0));
    }

    void inventarioFallido_data() {
        QTest::addColumn<bool>("silencioso");
        QTest::addColumn<QStringList>("avisos");
        QTest::newRow("con aviso") << false << QStringList{"rojo: No se pudo cargar el inventario."};
        // Silence hides the failure message of this load, in contrast to
        // cargarInventarioSucursalPc, which shows its message either way.
        QTest::newRow("silencioso") << true << QStringList{};
    }
    void inventarioFallido() {
        QFETCH(bool, silencioso);
        estado->productosInventario = J(R"([{"id":1,"nombre":"Previo"}])");
        responder(kListar, J(R"({"ok":false,"error":"caido"})"), 500);
        QCoro::waitFor(carga->cargarInventarioPc(silencioso));
        QCOMPARE(d(estado->productosInventario), QStringLiteral(R"([{"id":1,"nombre":"Previo"}])"));
        QVERIFY(!estado->cargandoInventario);
        QTEST(snacks, "avisos");
    }

    void inventarioSinServidor() {
        responder(kSalud, Json{{"ok", false}}, 503);
        estado->productosInventario = J(R"([{"id":1,"nombre":"Previo"}])");
        // The call runs up to its first wait before it returns, so the busy flag is already up
        // when the next line looks at it. The task must be kept and awaited afterwards.
        auto tarea = carga->cargarInventarioPc();
        QVERIFY(estado->cargandoInventario);
        QCoro::waitFor(std::move(tarea));
        // After a failed health check the listing is not requested, and the products already shown
        // stay on screen in offline mode.
        QCOMPARE(rutas(), QStringList{kSalud});
        QVERIFY(!estado->servidorOnline);
        QVERIFY(estado->modoOffline);
        QVERIFY(!estado->cargandoInventario);
        QCOMPARE(estado->productosInventario.size(), std::size_t(1));
    }

    // Answers the inventory of branch 5 as the older generation, any other as the newer.
    void inventarioPorSucursal() {
        // The answer depends on the branch in the request and not on the order of arrival, so the
        // loaded name tells which of two overlapping loads reached the state.
        server.on("*", kListar, [](const RecordedRequest &r) {
            const bool vieja = r.queryValue("sucursal_id") == QLatin1String("5");
            return ScriptedReply::json(Json{
                {"ok", true}, {"medicamentos", Json::array({{{"id", 1}, {"nombre", vieja ? "vieja" : "nueva"}}})}});
        });
    }

    // The name of the first product with its JSON quotes, or an empty string when the list is
    // empty, so a comparison fails plainly instead of reading past the end.
    QString nombreCargado() const {
        return estado->productosInventario.empty() ? QString() : d(estado->productosInventario[0]["nombre"]);
    }

    void inventariosQueSeSolapan() {
        inventarioPorSucursal();
        server.hold(kListar);
        estado->sucursalVentaPc = J(R"({"id":5})");
        auto vieja = carga->cargarInventarioPc(true);
        QTRY_COMPARE(server.heldCount(kListar), 1);
        server.stopHolding(kListar);
        estado->sucursalVentaPc = J(R"({"id":6})");
        QCoro::waitFor(carga->cargarInventarioPc(true));
        // The older answer, for branch 5, arrives after the newer load has finished. If the last
        // answer to arrive won, the name would be "vieja".
        QVERIFY(server.release(kListar));
        QCoro::waitFor(std::move(vieja));
        QCOMPARE(nombreCargado(), QStringLiteral("\"nueva\""));
    }

    // An older load whose health check finds no server only after a newer
    // one loaded the inventory leaves the dashboard online.
    void inventarioViejoSinServidorTrasUnoNuevo() {
        inventarioPorSucursal();
        server.hold(kSalud);
        auto vieja = carga->cargarInventarioPc(true);
        QTRY_COMPARE(server.heldCount(kSalud), 1);
        server.stopHolding(kSalud);
        estado->sucursalVentaPc = J(R"({"id":6})");
        QCoro::waitFor(carga->cargarInventarioPc(true));
        // The parked health check is released with a 503 in place of its scripted answer. An older
        // load must check that it is still the current one before it touches the online flags, and
        // not just before it writes the products.
        QVERIFY(server.release(kSalud, ScriptedReply::json(Json{{"ok", false}}, 503)));
        QCoro::waitFor(std::move(vieja));
        QVERIFY(estado->servidorOnline);
        QVERIFY(!estado->modoOffline);
        QCOMPARE(nombreCargado(), QStringLiteral("\"nueva\""));
    }

    // The older of two loads ends first, in each of its ways: the newer one
    // still runs, so the busy flag stays up, and its result then lands.
    void inventarioViejoTerminaPrimero_data() {
        QTest::addColumn<QString>("final");
        QTest::newRow("con servidor") << "servidor";
        QTest::newRow("sin servidor") << "sin servidor";
        QTest::newRow("falla la lista") << "falla";
    }
    void inventarioViejoTerminaPrimero() {
        QFETCH(QString, final);
        inventarioPorSucursal();
        if (final == QLatin1String("falla"))
            responder(kListar, J(R"({"ok":false,"error":"caido"})"), 500);
        // Two holds place the loads at different stages: the older one waits at its health check,
        // while the newer one passes its own check and waits at the listing. Each hold is lifted
        // as soon as its request is parked, so the older load can run to its end once released.
        server.hold(kSalud);
        estado->sucursalVentaPc = J(R"({"id":5})");
        auto vieja = carga->cargarInventarioPc();
        QTRY_COMPARE(server.heldCount(kSalud), 1);
        server.stopHolding(kSalud);
        server.hold(kListar);
        estado->sucursalVentaPc = J(R"({"id":6})");
        auto nueva = carga->cargarInventarioPc();
        QTRY_COMPARE(server.heldCount(kListar), 1);
        server.stopHolding(kListar);

        if (final == QLatin1String("sin servidor"))
            QVERIFY(server.release(kSalud, ScriptedReply::json(Json{{"ok", false}}, 503)));
        else
            QVERIFY(server.release(kSalud));
        QCoro::waitFor(std::move(vieja));
        // An older load that ends must not lower a flag that now belongs to the newer one. This
        // holds whether it ended with products, without a server or with a failed listing.
        QVERIFY(estado->cargandoInventario);

        // The answer is given explicitly because in the "falla" row the listing is scripted to
        // fail, and that failure is meant for the older load.
        QVERIFY(server.release(kListar, ScriptedReply::json(J(R"({"ok":true,"medicamentos":[{"id":1,"nombre":"nueva"}]})"))));
        QCoro::waitFor(std::move(nueva));
        QVERIFY(!estado->cargandoInventario);
        QCOMPARE(nombreCargado(), QStringLiteral("\"nueva\""));
        QVERIFY(estado->servidorOnline);
    }

    void multisucursal_data() {
        QTest::addColumn<QString>("usuario");
        // The routes expected, in alphabetical order to match the sorted list in the test.
        QTest::addColumn<QStringList>("pedidas");
        QTest::addColumn<QString>("tablero");
        const QString health = QStringLiteral("/api/health");
        const QString inventario = QStringLiteral("/api/sucursales/inventario/3");
        QTest::newRow("administrador de la cadena")
            << R"({"id":1,"rol":"admin","farmacia_id":9})"
            << QStringList{health, "/api/multisucursal/solicitudes", "/api/multisucursal/tablero",
                           "/api/sucursales/inventario/3", "/api/sucursales/listar"}
            << R"({"sucursales":2,"transferencias":[{"id":4,"sucursal_destino_id":3},{"id":5,"sucursal_destino_id":1}]})";
        // An operator of one branch asks for the board only for what is bound there.
        QTest::newRow("cajero de una sucursal")
            << R"({"id":2,"rol":"cajero","farmacia_id":9,"sucursal_id":3,"puede_multisucursal":true})"
            << QStringList{health, "/api/multisucursal/solicitudes", "/api/multisucursal/tablero",
                           "/api/sucursales/inventario/3", "/api/sucursales/listar"}
            << R"({"transferencias_pendientes_detalle":[{"id":4,"sucursal_destino_id":3}]})";
        // Without a branch there is nothing to narrow the board to, so the board is not requested
        // and its field stays an empty object. The other lists are still loaded.
        QTest::newRow("cajero sin sucursal")
            << R"({"id":2,"rol":"cajero","farmacia_id":9,"puede_multisucursal":true})"
            << QStringList{health, "/api/multisucursal/solicitudes", inventario, "/api/sucursales/listar"} << "{}";
        // A user without the right sends no request at all, not even the health check.
        QTest::newRow("sin derecho") << R"({"id":2,"rol":"cajero","farmacia_id":9})" << QStringList{} << "{}";
    }
    void multisucursal() {
        QFETCH(QString, usuario);
        QFETCH(QStringList, pedidas);
        ApiService::aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        // The state starts without branches, so the 3 in the inventory route can come only from
        // this answer for the administrator, who has no branch. The branch list must therefore be
        // in place before the board's inventory is asked for.
        responder("/api/sucursales/listar",
                  J(R"({"ok":true,"sucursales":[{"id":3,"nombre":"Centro","farmacia_id":9}]})"));
        responder("/api/multisucursal/solicitudes", J(R"({"ok":true,"solicitudes":[{"id":8}]})"));
        // Transfer 4 goes to branch 3 and transfer 5 to branch 1. The administrator gets the whole
        // board as it came; the cashier of branch 3 ends up with transfer 4 alone, under another
        // key and without the branch count.
        responder(
            "/api/multisucursal/tablero",
            J(R"({"ok":true,"tablero":{"sucursales":2,"transferencias":[{"id":4,"sucursal_destino_id":3},{"id":5,"sucursal_destino_id":1}]}})"));
        QCoro::waitFor(carga->cargarMultisucursalPc());
        QStringList enviadas = rutas();
        // Sorting leaves the order of the requests out of the test: it checks which routes were
        // asked, and that none was asked twice.
        enviadas.sort();
        QCOMPARE(enviadas, pedidas);
        QVERIFY(!estado->cargandoMultisucursal);
        if (pedidas.isEmpty())
            return;
        QCOMPARE(d(estado->listaSucursales), QStringLiteral(R"([{"id":3,"nombre":"Centro","farmacia_id":9}])"));
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":8}])"));
        QTEST(d(estado->tableroMultisucursal), "tablero");
    }

    // The board's own load right after a load that brought the same branch's
    // inventory takes that list, kept once; a search, a user's own load or
    // another branch asks the server.
    void tableroReusaElInventario_data() {
        QTest::addColumn<qint64>("sucursalInventario");
        QTest::addColumn<bool>("silencioso");
        QTest::addColumn<QString>("buscar");
        QTest::addColumn<bool>("reusa");
        QTest::newRow("misma sucursal") << qint64(3) << true << QString() << true;
        QTest::newRow("con busqueda") << qint64(3) << true << QStringLiteral("gas") << false;
        QTest::newRow("pedida por el usuario") << qint64(3) << false << QString() << false;
        QTest::newRow("otra sucursal") << qint64(2) << true << QString() << false;
        // 0 marks the general inventory, a sum of branches that cannot stand in for the list of
        // one.
        QTest::newRow("inventario general") << qint64(0) << true << QString() << false;
    }
    void tableroReusaElInventario() {
        QFETCH(qint64, sucursalInventario);
        QFETCH(bool, silencioso);
        QFETCH(QString, buscar);
        QFETCH(bool, reusa);
        const QString ruta = QStringLiteral("/api/sucursales/inventario/3");
        responder(ruta, J(R"({"ok":true,"inventario":[{"id":8,"nombre":"Gasas"}]})"));
        // Puts a list in place directly along with the branch it belongs to. That branch id is
        // what the board compares with its own, 3, to decide on reuse.
        carga->_reemplazarInventario(J(R"([{"id":1,"nombre":"Aspirina"},{"id":2,"nombre":"Suero"}])"),
                                     sucursalInventario);
        estado->sucursalInventarioConsultaId = 3;
        QCoro::waitFor(carga->cargarInventarioSucursalPc(silencioso, buscar));
        QCOMPARE(server.count(ruta), reusa ? 0 : 1);
        QCOMPARE(carga->inventarioSucursalEsInventario(), reusa);
        QVERIFY(!estado->cargandoInventarioSucursal);
        const Json &mostrado = carga->inventarioSucursal();
        // Compares addresses, not contents: when reused, the board reads the very object the
        // inventory page shows. Its own list then stays empty, so a large inventory is not held
        // twice.
        QCOMPARE(&mostrado == &estado->productosInventario, reusa);
        QCOMPARE(d(mostrado[0]["nombre"]), reusa ? QStringLiteral("\"Aspirina\"") : QStringLiteral("\"Gasas\""));
        if (reusa)
            QCOMPARE(d(estado->inventarioSucursalConsulta), QStringLiteral("[]"));
    }

    // The inventory moving to another branch leaves the board with the list it showed.
    void tableroConservaSuListaAlCambiarElInventario() {
        carga->_reemplazarInventario(J(R"([{"id":1,"nombre":"Aspirina"}])"), 3);
        estado->sucursalInventarioConsultaId = 3;
        QCoro::waitFor(carga->cargarInventarioSucursalPc(true));
        QVERIFY(carga->inventarioSucursalEsInventario());
        // The same branch's newer list is the board's too.
        carga->_reemplazarInventario(J(R"([{"id":1,"nombre":"Aspirina"},{"id":2,"nombre":"Suero"}])"), 3);
        QVERIFY(carga->inventarioSucursalEsInventario());
        QCOMPARE(carga->inventarioSucursal().size(), std::size_t(2));
        // The shared list is about to be replaced by that of branch 2, so the board has to take
        // its rows over before they go. It keeps the two rows of the latest shared list, not the
        // single row it began with.
        carga->_reemplazarInventario(J(R"([{"id":9,"nombre":"Gasas"}])"), 2);
        QVERIFY(!carga->inventarioSucursalEsInventario());
        QCOMPARE(d(carga->inventarioSucursal()),
                 QStringLiteral(R"([{"id":1,"nombre":"Aspirina"},{"id":2,"nombre":"Suero"}])"));
        QCOMPARE(d(estado->productosInventario), QStringLiteral(R"([{"id":9,"nombre":"Gasas"}])"));
        QCOMPARE(server.count(QStringLiteral("/api/sucursales/inventario/3")), 0);
    }

    void multisucursalFallidaYEnCurso() {
        estado->tableroMultisucursal = J(R"({"previo":true})");
        estado->listaSucursales = J(R"([{"id":1}])");
        responder("/api/multisucursal/tablero", J(R"({"ok":false,"error":"Tablero no disponible"})"), 500);
        responder("/api/sucursales/listar", J(R"({"ok":false})"), 500);
        responder("/api/multisucursal/solicitudes", J(R"({"ok":true,"solicitudes":[]})"));
        // Keeps the first load unfinished for certain while the second is asked for. The second
        // has to return without waiting on this route, or its waitFor would hang on the held
        // request.
        server.hold(QStringLiteral("/api/multisucursal/solicitudes"));
        auto primera = carga->cargarMultisucursalPc();
        QVERIFY(estado->cargandoMultisucursal);
        // A second one asked for while the board loads is skipped, unless silent.
        QCoro::waitFor(carga->cargarMultisucursalPc());
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/multisucursal/solicitudes")), 1);
        QVERIFY(server.release(QStringLiteral("/api/multisucursal/solicitudes")));
        QCoro::waitFor(std::move(primera));
        // A single request for the board shows that the second load was skipped and not merely
        // delayed.
        QCOMPARE(server.count("/api/multisucursal/tablero"), 1);
        // Each part stands on its own: the board and the branch list failed and keep what they
        // had, while the requests came back empty and are replaced by that empty list.
        QCOMPARE(d(estado->tableroMultisucursal), QStringLiteral(R"({"previo":true})"));
        QCOMPARE(d(estado->listaSucursales), QStringLiteral(R"([{"id":1}])"));
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral("[]"));
        // The message carries the error text the server sent for the board. The branch list failed
        // too, but its answer had no text.
        QCOMPARE(estado->mensajeMultisucursal,
                 QStringLiteral("No se pudo cargar multisucursal: Tablero no disponible"));
        QVERIFY(!estado->cargandoMultisucursal);
    }

    // The newest board load wins even when the older one ends last.
    void multisucursalViejaTerminaUltima() {
        const QString solicitudes = QStringLiteral("/api/multisucursal/solicitudes");
        responder(solicitudes, J(R"({"ok":true,"solicitudes":[{"id":1}]})"));
        server.hold(solicitudes);
        auto vieja = carga->cargarMultisucursalPc(true);
        QTRY_COMPARE(server.heldCount(solicitudes), 1);
        server.stopHolding(solicitudes);
        // From here the route answers with id 2 for the newer load. The parked request is released
        // below with id 1 spelled out, so the two generations can be told apart.
        responder(solicitudes, J(R"({"ok":true,"solicitudes":[{"id":2}]})"));
        QCoro::waitFor(carga->cargarMultisucursalPc(true));
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":2}])"));
        QVERIFY(server.release(solicitudes, ScriptedReply::json(J(R"({"ok":true,"solicitudes":[{"id":1}]})"))));
        QCoro::waitFor(std::move(vieja));
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":2}])"));
    }

    // A request list that did not come keeps the requests shown and says
    // the load failed, instead of showing none.
    void solicitudesFallidasSeConservan() {
        estado->solicitudesMultisucursal = J(R"([{"id":5}])");
        responder("/api/multisucursal/solicitudes", J(R"({"ok":false,"error":"Lista no disponible"})"), 500);
        QCoro::waitFor(carga->cargarMultisucursalPc());
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":5}])"));
        // Only the start is compared, which leaves the wording of the cause open.
        QVERIFY(estado->mensajeMultisucursal.startsWith(QStringLiteral("No se pudo cargar multisucursal: ")));
        QVERIFY(!estado->cargandoMultisucursal);
    }

    // A failed health check ends the load before any of its lists is asked for, so the requests
    // shown stay. The message is set even though the load is silent.
    void multisucursalSinServidor() {
        estado->solicitudesMultisucursal = J(R"([{"id":5}])");
        responder(kSalud, J(R"({"ok":false})"), 503);
        QCoro::waitFor(carga->cargarMultisucursalPc(true));
        QCOMPARE(rutas(), QStringList{kSalud});
        QCOMPARE(estado->mensajeMultisucursal,
                 QStringLiteral("Sin conexion a internet. Multisucursal se sincronizara cuando vuelva el servidor."));
        QVERIFY(!estado->servidorOnline);
        QVERIFY(estado->modoOffline);
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":5}])"));
    }

    // Of two board loads, the older one ending first changes nothing: the
    // newer one's lists land. Silent loads never show the loading flag.
    void multisucursalViejaTerminaPrimero() {
        const QString solicitudes = QStringLiteral("/api/multisucursal/solicitudes");
        responder(solicitudes, J(R"({"ok":true,"solicitudes":[{"id":1}]})"));
        server.hold(solicitudes);
        auto vieja = carga->cargarMultisucursalPc(true);
        QTRY_COMPARE(server.heldCount(solicitudes), 1);
        auto nueva = carga->cargarMultisucursalPc(true);
        // Both loads must be parked before the first release. The test counts on release letting
        // go of one request at a time, the oldest first, so the first release ends the older load
        // and the second carries the newer one's answer.
        QTRY_COMPARE(server.heldCount(solicitudes), 2);
        server.stopHolding(solicitudes);

        QVERIFY(server.release(solicitudes));
        QCoro::waitFor(std::move(vieja));
        QVERIFY(!estado->cargandoMultisucursal);
        QVERIFY(server.release(solicitudes, ScriptedReply::json(J(R"({"ok":true,"solicitudes":[{"id":2}]})"))));
        QCoro::waitFor(std::move(nueva));
        QVERIFY(!estado->cargandoMultisucursal);
        // Id 1, which the older load brought, must not be what remains: starting the newer load
        // already made the older one's result void, although it finished first.
        QCOMPARE(d(estado->solicitudesMultisucursal), QStringLiteral(R"([{"id":2}])"));
    }
};

// The .moc included after this line holds the meta-object code for a Q_OBJECT class defined in a
// .cpp. Without it the class would not link, and QTest finds the test slots through it.
BOTICEL_PRUEBA_MAIN(TestDashboardInventarioCarga)
#include "test_dashboard_inventario_carga.moc"
