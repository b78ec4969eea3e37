// The general inventory against the stand-in server: each active branch
// asked once by its unique id, rows merged by code, name or id, and a branch
// that cannot be read failing the whole sum.

#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/carga_inventario.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace inventario;

namespace {

Json J(const char *texto) { return Json::parse(texto); }

// Comparing the dumped text also pins the JSON type: the number 10 dumps as 10 and the string as
// "10" with its quotes, so a stock that stayed text would not match.
QString d(const Json &valor) { return QString::fromStdString(valor.dump()); }

// Seven entries that lead to three requests, for 1, 2 and 4. The second id 1 repeats the first, 3
// is inactive, 0 and "x" are not usable ids, and "4" counts although it is text. The blanks around
// Centro and the empty name of 2 show up later in sucursales_con_stock.
const char *kSucursales = R"([{"id":1,"nombre":" Centro "},{"id":2,"nombre":""},{"id":1,"nombre":"Repetida"},
    {"id":3,"activa":false},{"id":0},{"id":"x"},{"id":"4","nombre":"null"}])";

const QString kCdn = QStringLiteral("https://cdn.mx");

} // namespace

class TestCargaInventario final : public QObject {
    Q_OBJECT
    StandInServer server;

    // Scripts the inventory reply of one branch. The {cdn} mark is replaced before the text is
    // parsed, and ok follows the status, so a 500 also says ok false in its body.
    void sucursal(int id, const char *filas, int status = 200) {
        const QString texto = QString::fromUtf8(filas).replace(QLatin1String("{cdn}"), kCdn);
        server.onAny(QStringLiteral("/api/sucursales/inventario/%1").arg(id),
                     ScriptedReply::json(Json{{"ok", status == 200}, {"inventario", Json::parse(texto.toStdString())}},
                                         status));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        testenv::usarServidor(server);
        server.reset();
        ApiService::aplicarUsuarioActual(J(R"({"id":1,"rol":"admin","farmacia_id":9})"));
        // Branch 1 has 750 twice under different ids, a row with a name alone, one with an id and
        // no code, and two entries, the text and the empty object, that give no product.
        sucursal(1, R"([{"id":10,"codigo":"750","nombre":"Aspirina","existencia":4,"precio":0},
                        {"nombre":"Gasas","existencia":1},
                        {"id":20,"nombre":"Jeringa","existencia":2},
                        {"id":11,"codigo":"750","nombre":"Aspirina","existencia":1},
                        {"codigo":"ABC","existencia":1}, "no es mapa", {}])");
        // Branch 2 repeats those products in other forms: 750 under id 99 with its stock as text,
        // Gasas in capitals with blanks, and id 20 under another name.
        sucursal(2, R"([{"id":99,"codigo":"750","nombre":"Aspirina","existencia":"6","precio":12.5,
                         "imagen_url":"{cdn}/a.png","fuente":"Sucursal"},
                        {"nombre":" GASAS ","existencia":3},
                        {"id":20,"nombre":"Jeringa B","existencia":5},
                        {"codigo":"abc","existencia":1}])");
        sucursal(4, "[]");
        server.clearRequests();
    }

    // Nine usable rows become five products, in the order they are first met: 750 has 4 + 1 + 6 =
    // 11, Gasas 1 + 3 = 4, Jeringa 2 + 5 = 7, and ABC and abc 1 apiece.
    void consolidaPorCodigoNombreEId() {
        const ApiService::ListaApi r = QCoro::waitFor(_cargarInventarioGeneralConsolidadoPc(J(kSucursales)));
        QVERIFY(r.ok);
        QStringList pedidas;
        for (const RecordedRequest &p : server.requests())
            pedidas << p.path;
        QCOMPARE(pedidas, (QStringList{"/api/sucursales/inventario/1", "/api/sucursales/inventario/2",
                                       "/api/sucursales/inventario/4"}));
        QCOMPARE(r.filas.size(), std::size_t(5));
        const Json &aspirina = r.filas[0];
        // The merged row keeps the id of the first row met, 10, and not the 11 or 99 of the rows
        // added to it.
        QCOMPARE(d(aspirina["id"]), QStringLiteral("10"));
        QCOMPARE(d(aspirina["existencia"]), QStringLiteral("11"));
        QCOMPARE(d(aspirina["stock"]), QStringLiteral("11"));
        QCOMPARE(d(aspirina["inventario_general"]), QStringLiteral("true"));
        QCOMPARE(d(aspirina["fuente"]), QStringLiteral("\"Boticel\""));
        // There is one entry per row added, not per branch, so Centro is listed twice. A branch
        // with an empty name is shown as Sucursal.
        QCOMPARE(d(aspirina["sucursales_con_stock"]),
                 QStringLiteral(R"([{"id":1,"nombre":"Centro","stock":4},{"id":1,"nombre":"Centro","stock":1},)"
                                R"({"id":2,"nombre":"Sucursal","stock":6}])"));
        // Filled from a later branch: the first had no image and no price above 0.
        QCOMPARE(d(aspirina["imagen_url"]), QLatin1Char('"') + kCdn + QStringLiteral("/a.png\""));
        QCOMPARE(d(aspirina["precio_venta"]), QStringLiteral("12.5"));
        QCOMPARE(d(aspirina["precio"]), QStringLiteral("12.5"));
        QCOMPARE(d(r.filas[1]["nombre"]), QStringLiteral("\"Gasas\""));
        QCOMPARE(d(r.filas[1]["existencia"]), QStringLiteral("4"));
        // Rows without a code are joined by id here, and the name of the first branch stays
        // although the second says Jeringa B.
        QCOMPARE(d(r.filas[2]["nombre"]), QStringLiteral("\"Jeringa\""));
        QCOMPARE(d(r.filas[2]["existencia"]), QStringLiteral("7"));
        // Codes compare as written: "ABC" and "abc" are two products.
        QCOMPARE(d(r.filas[3]["codigo"]), QStringLiteral("\"ABC\""));
        QCOMPARE(d(r.filas[4]["codigo"]), QStringLiteral("\"abc\""));
        QCOMPARE(d(r.filas[4]["sucursales_con_stock"]), QStringLiteral(R"([{"id":2,"nombre":"Sucursal","stock":1}])"));
    }

    // A branch whose inventory cannot be read makes the sum a failure, and
    // the branches after it are not asked.
    void unaSucursalFallidaFallaLaSuma() {
        sucursal(2, "[]", 500);
        const ApiService::ListaApi r = QCoro::waitFor(_cargarInventarioGeneralConsolidadoPc(J(kSucursales)));
        QVERIFY(!r.ok);
        QCOMPARE(r.filas.size(), std::size_t(0));
        QCOMPARE(server.count("/api/sucursales/inventario/4"), 0);
    }

    void sinSucursalesActivas() {
        const ApiService::ListaApi r =
            QCoro::waitFor(_cargarInventarioGeneralConsolidadoPc(J(R"([{"id":3,"activa":false},{"id":0}])")));
        // Having no branch to ask is an empty success, unlike a branch that fails, which also
        // gives no rows but with ok false.
        QVERIFY(r.ok);
        QCOMPARE(r.filas.size(), std::size_t(0));
        QCOMPARE(server.requests().size(), qsizetype(0));
    }

    void sucursalDeEscritura_data() {
        QTest::addColumn<QString>("trabajo");
        QTest::addColumn<qint64>("esperada"); // -1: none
        QTest::newRow("sucursal de trabajo") << R"({"id":"5"})" << qint64(5);
        QTest::newRow("inventario general") << R"({"id":0,"inventario_general":true})" << qint64(-1);
        // The general flag wins over the id: even with a usable 5 there is no branch to write to.
        QTest::newRow("general con id") << R"({"id":5,"inventario_general":true})" << qint64(-1);
        QTest::newRow("ninguna") << "null" << qint64(-1);
    }
    void sucursalDeEscritura() {
        QFETCH(QString, trabajo);
        QTEST(_sucursalCargaInventarioPcId(Json::parse(trabajo.toStdString())).value_or(-1), "esperada");
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestCargaInventario)
#include "test_carga_inventario.moc"
