// The offline sales store and its synchroniser, against the stand-in server
// and a fresh database folder per test.

#include "services/api/api_service.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ApiService;

namespace {

// Replies, holds and request counts in the tests are all keyed by this path, so it has to equal
// the one the synchroniser posts to; with another value the scripted reply would not be found and
// the counts would stay at 0.
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");

// Comparing dumps rather than Json values makes the checks strict: 100 and 100.0 give different
// text, the order of keys counts, and a failed QCOMPARE prints both documents.
QString volcado(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Changes replace whole top-level keys, so a null in them overwrites the good value with null
// instead of removing the key. With {"farmacia_id":4} the sale still has branch 3 and total 50.
// There is no uuid here on purpose for the queue tests: two plain calls give two separate sales
// once stored.
Json ventaBuena(const Json &cambios = Json::object()) {
    Json venta = Json::parse(R"({"items_json":[{"medicamento_id":5,"cantidad":1}],
        "productos_ticket_json":[{"nombre":"Paracetamol","cantidad":1}],"cliente_id":null,"cliente_nombre":"Luis",
        "farmacia_id":9,"sucursal_id":3,"metodo_pago":"Tarjeta","subtotal_sin_impuesto":50,"total_con_impuesto":50,
        "total":50})");
    for (const auto &[clave, valor] : cambios.items())
        venta[clave] = valor;
    return venta;
}

// Reads the row straight from the table, so a test can check what was stored without going through
// the store's own listing. Values come back as text, for example "345" for the server's sale id,
// and a row that does not exist gives a null Json, which the clean-up test relies on.
Json fila(qint64 id) {
    QSqlQuery q = LocalDb::ejecutar(VentasOfflineDb::database(),
                                    QStringLiteral("SELECT estado_sync, venta_id_servidor, fecha_sync, error_sync, "
                                                   "uuid_venta_local FROM ventas_offline WHERE id = ?"),
                                    {id});
    if (!q.next())
        return nullptr;
    // NULL has to be asked for before converting, since toString() would turn it into empty text.
    // The tests need the difference: an untouched row has a null error_sync, a row marked as sent
    // has "".
    auto valor = [&q](int i) { return q.isNull(i) ? Json(nullptr) : Json(q.value(i).toString()); };
    return Json{{"estado_sync", valor(0)},
                {"venta_id_servidor", valor(1)},
                {"fecha_sync", valor(2)},
                {"error_sync", valor(3)},
                {"uuid_venta_local", valor(4)}};
}

// Goes round agregarPendiente to store what that method would correct or refuse to produce, such
// as id 0, broken lines or no pharmacy. The state is left to the column's default, and the uuid is
// derived from the id: row 50 is "crudo-50". The default pharmacy, 9, is the one init() signs in
// with.
void insertarCrudo(qint64 id, const QVariant &items, const QVariant &farmacia = 9) {
    LocalDb::ejecutar(VentasOfflineDb::database(),
                      QStringLiteral("INSERT INTO ventas_offline (id, uuid_venta_local, items_json, farmacia_id) "
                                     "VALUES (?, ?, ?, ?)"),
                      {id, QStringLiteral("crudo-%1").arg(id), items, farmacia});
}

// Runs a whole pass to its end. waitFor keeps an event loop turning while the coroutine is
// suspended, so network replies are handled although the calling test is blocked on this line.
Json sincronizar() {
    return QCoro::waitFor(SincronizadorVentas::sincronizarPendientes());
}

// The failure the synchroniser raises, or the empty text when it answered.
QCoro::Task<QString> falloAlSincronizar() {
    QString falla;
    // A task keeps its exception and throws it again at the co_await, so the await itself must be
    // inside the try. Only LocalDbError becomes text; another kind of exception would leave
    // through this task to the caller.
    try {
        co_await SincronizadorVentas::sincronizarPendientes();
    } catch (const LocalDbError &e) {
        falla = QString::fromUtf8(e.what());
    }
    co_return falla;
}

} // namespace

// Most tests follow one path: queue sales through VentasOfflineDb, run a pass, then compare the
// summary it returns, the requests the server recorded and the row left in the table. The server
// object is shared by all the tests, while init() renews its script, the folder and the signed-in
// user. Functions ending in _data supply the rows for the test of the same name, and Qt Test runs
// init() again for each row.
class TestSincronizadorVentas final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Owns the folder of the running test. Assigning a new one in init() destroys the previous
    // QTemporaryDir, which deletes its folder from disk; tests that open the database file
    // themselves build its path from here.
    std::unique_ptr<QTemporaryDir> carpeta;

    // The reply in force unless a test scripts its own. It is also called in mid-test to replace a
    // refusal with an acceptance.
    void aceptarVentas() { server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 345}})); }

private Q_SLOTS:
    // The steps depend on each other: the folder must exist before the store is pointed at it, and
    // the accepting reply is scripted after the reset so that nothing from the previous test
    // decides the answer.
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        LocalDb::fijarCarpeta(carpeta->path());
        QVERIFY(testenv::usarServidor(server));
        // The user's branch is 2 while ventaBuena() carries branch 3, so the branch in a sent body
        // tells whether it came from the row or from the session. The pharmacy, 9, is the same in
        // both, which makes the good sale one of this session's own.
        aplicarUsuarioActual(Json::parse(R"({"id":7,"nombre":"Ana","rol":"cajero","farmacia_id":9,"sucursal_id":2})"));
        server.reset();
        aceptarVentas();
    }

    void almacenVacio() {
        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})")));
        // With nothing queued the pass answers without contacting the server at all.
        QCOMPARE(server.requests().size(), 0);
    }

    // Being offline does not cut the pass short, unlike a closed session: each of the three rows
    // is counted as an error, keeps its pending state and stores the connection text, so the
    // summary has 3 errors and 3 pending.
    void sinServidorCadaFilaGuardaElTextoDeConexion() {
        const QList<qint64> ids = {VentasOfflineDb::agregarPendiente(ventaBuena()),
                                   VentasOfflineDb::agregarPendiente(ventaBuena()),
                                   VentasOfflineDb::agregarPendiente(ventaBuena())};
        testenv::usarServidorApagado();

        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":3,"pendientes":3})")));
        for (const qint64 id : ids) {
            QCOMPARE(volcado(fila(id)["estado_sync"]), volcado(Json("pendiente")));
            QCOMPARE(json::texto(fila(id)["error_sync"]), kTextoSinConexion);
        }
    }

    // A bad row counts as an error, is not sent, stays untouched, and does
    // not stop the rows after it.
    void filasMalas_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QVariant>("items");
        const QByteArray buenas = R"([{"medicamento_id":5,"cantidad":1}])";
        // The first five cases share id 50 and differ in the stored lines: an empty list, broken
        // JSON, an object in place of a list, a list with a number among its objects, and no value
        // at all.
        QTest::newRow("lista vacia") << qint64(50) << QVariant(QByteArray("[]"));
        QTest::newRow("no es json") << qint64(50) << QVariant(QByteArray("[{medicamento"));
        QTest::newRow("objeto") << qint64(50) << QVariant(QByteArray(R"({"medicamento_id":5})"));
        QTest::newRow("elemento que no es objeto") << qint64(50) << QVariant(QByteArray(R"([{"a":1},2])"));
        QTest::newRow("sin lineas") << qint64(50) << QVariant();
        // The lines are good here, so the id of 0 is the only reason for the row to be turned
        // down.
        QTest::newRow("id cero con lineas buenas") << qint64(0) << QVariant(buenas);
    }
    void filasMalas() {
        QFETCH(qint64, id);
        QFETCH(QVariant, items);
        // A missing value is passed on as a null QVariant to be stored as NULL; converting it like
        // the others would store empty text, which is another case. The rest are bound as QString
        // so that SQLite keeps them as text and not as a blob.
        insertarCrudo(id, items.isNull() ? QVariant() : QVariant(QString::fromUtf8(items.toByteArray())));
        // Queued after the bad row and with a higher id, this sale shows that the pass goes on.
        const qint64 buena = VentasOfflineDb::agregarPendiente(ventaBuena());

        // One sale sent, one error, and the bad row still among the pending. The checks below add
        // that the single request carried the good sale's uuid and that the bad row's error_sync
        // stayed null: it is counted, but no reason is written to it.
        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":1,"pendientes":1})")));
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(volcado(server.last().json()["uuid_venta_local"]), volcado(fila(buena)["uuid_venta_local"]));
        QCOMPARE(volcado(fila(id)), volcado(Json::parse(QStringLiteral(R"({"estado_sync":"pendiente",
            "venta_id_servidor":null,"fecha_sync":null,"error_sync":null,"uuid_venta_local":"crudo-%1"})")
                                                            .arg(id)
                                                            .toStdString())));
    }

    void valoresPorDefecto_data() {
        QTest::addColumn<QByteArray>("cambios");  // over a good row; null stores nothing
        QTest::addColumn<QByteArray>("esperado"); // keys of the body sent
        // A customer id that cannot be read as a number is sent as null and does not hold the sale
        // back; this covers empty text, blanks and "abc". Text that is a number is converted, so
        // "15" goes out as 15.
        QTest::newRow("cliente vacio") << QByteArray(R"({"cliente_id":""})") << QByteArray(R"({"cliente_id":null})");
        QTest::newRow("cliente de blancos")
            << QByteArray(R"({"cliente_id":"   "})") << QByteArray(R"({"cliente_id":null})");
        QTest::newRow("cliente ilegible")
            << QByteArray(R"({"cliente_id":"abc"})") << QByteArray(R"({"cliente_id":null})");
        QTest::newRow("cliente en texto") << QByteArray(R"({"cliente_id":"15"})") << QByteArray(R"({"cliente_id":15})");
        QTest::newRow("sin nombre ni metodo")
            << QByteArray(R"({"cliente_nombre":null,"metodo_pago":null})")
            << QByteArray(R"({"cliente_nombre":"Cliente general","metodo_pago":"Efectivo"})");
        // When total_con_impuesto is null the amount is taken from total, here text, and sent as
        // the number 150.5.
        QTest::newRow("total de respaldo") << QByteArray(R"({"total_con_impuesto":null,"total":"150.5"})")
                                           << QByteArray(R"({"total_con_impuesto":150.5})");
        // With no amount to fall back on, the sums go out as 0.0 and the missing texts as "", so
        // the body keeps these keys with a value of the right type instead of null.
        QTest::newRow("sin importes ni extras")
            << QByteArray(R"({"subtotal_sin_impuesto":null,"total_con_impuesto":null,"total":null})")
            << QByteArray(R"({"proveedor_pago":"","referencia_pago":"","subtotal_sin_impuesto":0.0,
                "impuesto_total":0.0,"total_con_impuesto":0.0,"descuento_total":0.0,"descuento_tipo":"",
                "descuento_valor":0.0,"descuento_motivo":""})");
        // Only the branch is missing, so only the branch comes from the session: 2, and not the 3
        // that the good sale would have had.
        QTest::newRow("sin sucursal toma la del usuario")
            << QByteArray(R"({"sucursal_id":null})") << QByteArray(R"({"farmacia_id":9,"sucursal_id":2})");
        // Expects every key of the body, which is what makes the test compare the order as well.
        // Amounts stored as text or as whole numbers leave as decimals ("100" becomes 100.0),
        // fecha is sent under the name fecha_local, and the stored seller, 4, wins over the
        // signed-in user, 7.
        QTest::newRow("todo lo guardado")
            << QByteArray(R"({"uuid_venta_local":"9d5e0c1a-1111-4222-8333-444455556666","cliente_id":12,
                "fecha":"2026-03-05T23:50:00.000","usuario_id":4,"usuario_nombre":"Eva","usuario_rol":"encargado",
                "proveedor_pago":"Terminal","referencia_pago":"R-9","subtotal_sin_impuesto":"100",
                "impuesto_total":16,"total_con_impuesto":"106.5","descuento_total":9.5,"descuento_tipo":"monto",
                "descuento_valor":"9.5","descuento_motivo":"Promo"})")
            << QByteArray(R"({"items":[{"medicamento_id":5,"cantidad":1}],"metodo_pago":"Tarjeta",
                "proveedor_pago":"Terminal","referencia_pago":"R-9","cliente_id":12,"cliente_nombre":"Luis",
                "uuid_venta_local":"9d5e0c1a-1111-4222-8333-444455556666","farmacia_id":9,"sucursal_id":3,
                "subtotal_sin_impuesto":100.0,"impuesto_total":16.0,"total_con_impuesto":106.5,
                "descuento_total":9.5,"descuento_tipo":"monto","descuento_valor":9.5,"descuento_motivo":"Promo",
                "usuario_id":4,"usuario_nombre":"Eva","usuario_rol":"encargado",
                "fecha_local":"2026-03-05T23:50:00.000"})");
        // The good sale names no seller, so id, name and role are all taken from the user set in
        // init().
        QTest::newRow("sin vendedor guardado va como el usuario actual")
            << QByteArray(R"({"usuario_id":null})")
            << QByteArray(R"({"usuario_id":7,"usuario_nombre":"Ana","usuario_rol":"cajero"})");
    }
    // Only the keys a case names are checked, so each case can state just the values it is about.
    // The single sale must also have been accepted, or the last request would prove little.
    void valoresPorDefecto() {
        QFETCH(QByteArray, cambios);
        QFETCH(QByteArray, esperado);
        VentasOfflineDb::agregarPendiente(ventaBuena(Json::parse(cambios)));

        QCOMPARE(volcado(json::campo(sincronizar(), "sincronizadas")), volcado(Json(1)));
        const Json cuerpo = server.last().json();
        const Json claves = Json::parse(esperado);
        // Rebuilt by walking the expected keys, so both objects hold them in the same order and
        // their dumps can be compared. This step therefore says nothing about the order in the
        // body itself.
        Json enviado = Json::object();
        for (const auto &[clave, valor] : claves.items())
            enviado[clave] = json::campo(cuerpo, clave.c_str());
        QCOMPARE(volcado(enviado), volcado(claves));
        if (claves.size() == cuerpo.size()) // the whole body: its order too
            QCOMPARE(volcado(cuerpo), volcado(claves));
    }

    void marcaConLaVentaDelServidor_data() {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("ventaId");
        QTest::newRow("con venta_id") << QByteArray(R"({"ok":true,"venta_id":345})") << "345";
        QTest::newRow("venta_id en texto") << QByteArray(R"({"ok":true,"venta_id":"77"})") << "77";
        // What marks a sale as sent is the ok of the answer, not the id. A missing id, or one like
        // "V-1" that is not a number, is stored as 0 and the sale still leaves the queue.
        QTest::newRow("sin venta_id") << QByteArray(R"({"ok":true})") << "0";
        QTest::newRow("venta_id ilegible") << QByteArray(R"({"ok":true,"venta_id":"V-1"})") << "0";
    }
    void marcaConLaVentaDelServidor() {
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, ventaId);
        const qint64 id = VentasOfflineDb::agregarPendiente(ventaBuena());
        // An earlier error is put there first, so that the empty error_sync expected below shows
        // that marking the sale clears the old text.
        VentasOfflineDb::marcarError(id, QStringLiteral("anterior"));
        server.on("POST", kRegistrar, ScriptedReply::json(Json::parse(respuesta)));

        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":0,"pendientes":0})")));
        const Json marcada = fila(id);
        QCOMPARE(volcado(marcada["estado_sync"]), volcado(Json("sincronizada")));
        QCOMPARE(json::texto(marcada["venta_id_servidor"]), ventaId);
        QCOMPARE(volcado(marcada["error_sync"]), volcado(Json("")));
        const QDateTime cuando = QDateTime::fromString(json::texto(marcada["fecha_sync"]), Qt::ISODateWithMs);
        QVERIFY(cuando.isValid());
        // The date of upload must be the local time of the marking; a minute either way leaves
        // room for a slow run without accepting a wrong time zone.
        QVERIFY(qAbs(cuando.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // A refusal on its merits is set apart from later passes; an answer
    // that gives no reason stays in the queue.
    void rechazoQuedaPendienteConSuError_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("estado");
        // The state depends on both the reason and the status. A 409, or a 200 with ok false, sets
        // the sale apart if it gives a reason.
        QTest::newRow("con error") << 409 << QByteArray(R"({"ok":false,"error":"Sin stock"})") << "Sin stock"
                                   << "rechazada";
        QTest::newRow("sin error") << 200 << QByteArray(R"({"ok":false})") << "No se pudo registrar la venta"
                                   << "pendiente";
        QTest::newRow("ok false con error") << 200 << QByteArray(R"({"ok":false,"error":"Caja cerrada"})")
                                            << "Caja cerrada" << "rechazada";
        // A reason is given here too, but a 503 speaks of the server and not of the sale, so the
        // row stays in the queue to be tried again.
        QTest::newRow("503 con error") << 503 << QByteArray(R"({"ok":false,"error":"Mantenimiento"})")
                                       << "Mantenimiento" << "pendiente";
    }
    void rechazoQuedaPendienteConSuError() {
        QFETCH(int, status);
        QFETCH(QByteArray, respuesta);
        QFETCH(QString, error);
        QFETCH(QString, estado);
        const qint64 rechazada = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 aceptada = VentasOfflineDb::agregarPendiente(ventaBuena());
        int pedidas = 0;
        // Only the first request is refused; the second sale and later passes are accepted. The
        // refused row has to be the first one queued for this to hold. The handler keeps
        // references to locals of this test, so it must not be called after the test ends; init()
        // scripts the path again.
        server.on("POST", kRegistrar, [&](const RecordedRequest &) {
            return ++pedidas == 1 ? ScriptedReply::json(Json::parse(respuesta), status)
                                  : ScriptedReply::json(Json{{"ok", true}, {"venta_id", 9}});
        });

        const bool apartada = estado == QLatin1String("rechazada");
        // The row that was not accepted counts as pending in both outcomes, even when it has been
        // set apart. The extra rechazadas key appears just when there is such a row, and it is
        // added last because the dumps compare key order.
        Json esperado = Json::parse(R"({"ok":true,"sincronizadas":1,"errores":1,"pendientes":1})");
        if (apartada)
            esperado["rechazadas"] = 1;
        QCOMPARE(volcado(sincronizar()), volcado(esperado));
        QCOMPARE(json::texto(fila(rechazada)["estado_sync"]), estado);
        QCOMPARE(json::texto(fila(rechazada)["error_sync"]), error);
        QCOMPARE(volcado(fila(aceptada)["estado_sync"]), volcado(Json("sincronizada")));

        // The next pass sends a refused row no more, the others again.
        server.clearRequests();
        sincronizar();
        // The count starts from zero after the clearing. A row set apart gives 0 requests; one
        // left pending gives 1, which the handler now accepts.
        QCOMPARE(server.count(kRegistrar), apartada ? 0 : 1);
        if (apartada) {
            // Being set apart is not final: this call puts the sale back in the queue, and the
            // following pass sends it.
            QVERIFY(VentasOfflineDb::reintentarRechazada(rechazada));
            QCOMPARE(volcado(json::campo(sincronizar(), "sincronizadas")), volcado(Json(1)));
        }
    }

    // A closed session refuses every row alike: the pass stops at the first,
    // which keeps the reason, and all wait, pending, for the next sign-in.
    void sesionCerradaDetieneLaPasada() {
        const qint64 primera = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 segunda = VentasOfflineDb::agregarPendiente(ventaBuena());
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", false}, {"error", "Token vencido"}}, 401));
        // One error but two pending: the second sale was not tried, so it is not counted as
        // failed.
        Json esperado = Json::parse(R"({"ok":true,"sincronizadas":0,"errores":1,"pendientes":2})");
        esperado["sesion_cerrada"] = kSesionExpirada;
        QCOMPARE(volcado(sincronizar()), volcado(esperado));
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(json::texto(fila(primera)["estado_sync"]), QStringLiteral("pendiente"));
        // The stored reason is the application's own session text and not the "Token vencido" that
        // the server sent.
        QCOMPARE(json::texto(fila(primera)["error_sync"]), kSesionExpirada);
        // Its turn did not come, and it must remain pending for a later pass to pick it up.
        QCOMPARE(json::texto(fila(segunda)["estado_sync"]), QStringLiteral("pendiente"));

        // Only the server's answer changes here; both rows are still queued, so one pass sends the
        // two.
        aceptarVentas();
        QCOMPARE(volcado(json::campo(sincronizar(), "sincronizadas")), volcado(Json(2)));
    }

    void segundaLlamadaMientrasCorre() {
        VentasOfflineDb::agregarPendiente(ventaBuena());
        VentasOfflineDb::agregarPendiente(ventaBuena());
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 1}}));
        // Holding the reply keeps the first pass suspended in the middle of its POST, which gives
        // the second call something to collide with.
        server.hold(kRegistrar);

        QCoro::Task<Json> primera = SincronizadorVentas::sincronizarPendientes();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        // The second call returns at once, with no request of its own. It reports 2 pending
        // because the first sale is still waiting for its answer and has not been marked.
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":false,"sincronizadas":0,"pendientes":2,
                     "mensaje":"Ya hay una sincronización en proceso"})")));
        // Holding is switched off before the release, so that the second sale's POST is answered
        // directly. In the other order it could be held as well, and the wait below would not end.
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCOMPARE(volcado(QCoro::waitFor(std::move(primera))),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":2,"errores":0,"pendientes":0})")));
        // Two sales, two requests: the refused call sent nothing.
        QCOMPARE(server.count(kRegistrar), 2);

        // The flag is down again.
        QCOMPARE(volcado(json::campo(sincronizar(), "ok")), volcado(Json(true)));
    }

    // Each sale's mark is committed to the file before the next sale is
    // sent: another connection already reads it while the second POST waits.
    void cadaMarcaQuedaGuardadaAntesDeLaSiguiente() {
        const qint64 primera = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 segunda = VentasOfflineDb::agregarPendiente(ventaBuena());
        // Holding stays on past the first release, so the second POST is stopped too and the table
        // can be inspected between the two sales.
        server.hold(kRegistrar);
        QCoro::Task<Json> pase = SincronizadorVentas::sincronizarPendientes();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        QVERIFY(server.release(kRegistrar));
        // Waiting for two recorded requests first makes sure that the one held, checked next, is
        // the second sale's and not still the first.
        QTRY_COMPARE(server.count(kRegistrar), 2);
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        // Reads the state through a connection of its own, which sees only what has been
        // committed. If the file does not open or the row is absent it returns empty text, and the
        // comparison fails.
        auto estadoEnArchivo = [this](qint64 id) {
            QString estado;
            {
                // The inner block ends the life of the query and of the database handle before
                // removeDatabase is called; Qt requires that no object still use a connection when
                // it is removed.
                QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otra"));
                // The name must match the file the store creates in this folder, since opening
                // another name would give an empty database.
                otra.setDatabaseName(carpeta->filePath(QStringLiteral("boticel_offline.db")));
                if (otra.open()) {
                    QSqlQuery q(otra);
                    q.prepare(QStringLiteral("SELECT estado_sync FROM ventas_offline WHERE id = ?"));
                    q.addBindValue(id);
                    if (q.exec() && q.next())
                        estado = q.value(0).toString();
                }
                otra.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("otra"));
            return estado;
        };
        QCOMPARE(estadoEnArchivo(primera), QStringLiteral("sincronizada"));
        QCOMPARE(estadoEnArchivo(segunda), QStringLiteral("pendiente"));
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCOMPARE(volcado(json::campo(QCoro::waitFor(std::move(pase)), "sincronizadas")), volcado(Json(2)));
        // With the pass finished, the second sale's mark has to be in the file as well.
        QCOMPARE(estadoEnArchivo(segunda), QStringLiteral("sincronizada"));
    }

    // The row whose marking fails was taken by the server; the next pass
    // sends it again with the same uuid, so the server can tell.
    void falloDelAlmacenAMitad() {
        VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 segunda = VentasOfflineDb::agregarPendiente(ventaBuena());
        VentasOfflineDb::agregarPendiente(ventaBuena());
        // The trigger makes any UPDATE of the second row fail, so the server accepts that sale and
        // the store then cannot record it. The id is written into the SQL text because SQLite does
        // not allow bound parameters inside a trigger.
        LocalDb::ejecutar(VentasOfflineDb::database(),
                          QStringLiteral("CREATE TRIGGER disco_lleno BEFORE UPDATE ON ventas_offline "
                                         "WHEN OLD.id = %1 BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                              .arg(segunda));

        const Json r = sincronizar();
        // Of three sales, the first is sent and marked, the second is sent but not marked, and the
        // third is not sent. That gives 1 synchronised, 1 error, 2 pending and 2 requests: a
        // failure of the store ends the pass, and the summary carries its text.
        QCOMPARE(volcado(json::campo(r, "ok")), volcado(Json(false)));
        QCOMPARE(volcado(json::campo(r, "sincronizadas")), volcado(Json(1)));
        QCOMPARE(volcado(json::campo(r, "errores")), volcado(Json(1)));
        QCOMPARE(volcado(json::campo(r, "pendientes")), volcado(Json(2)));
        const QString error = json::texto(json::campo(r, "error"));
        QVERIFY2(error.startsWith(QStringLiteral("Error sincronizando ventas: ")) &&
                     error.contains(QStringLiteral("disco lleno")),
                 qPrintable(error));
        QCOMPARE(server.count(kRegistrar), 2);
        const Json uuidEnviado = server.last().json()["uuid_venta_local"];

        // With the store working again, the next pass takes up the two rows left, starting with
        // the one the server already knows.
        LocalDb::ejecutar(VentasOfflineDb::database(), QStringLiteral("DROP TRIGGER disco_lleno"));
        server.clearRequests();
        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":2,"errores":0,"pendientes":0})")));
        QCOMPARE(volcado(server.requests().first().json()["uuid_venta_local"]), volcado(uuidEnviado));
    }

    // Here the table itself disappears, so the pending sales cannot even be counted and there is
    // no summary to return. The failure comes out as a LocalDbError, unlike the previous test,
    // where it is reported inside the answer.
    void falloAlContarSeLanzaYBajaLaBandera() {
        VentasOfflineDb::agregarPendiente(ventaBuena());
        server.on("POST", kRegistrar, [](const RecordedRequest &) {
            // Dropped while the server is preparing its reply, that is, after the row was read and
            // before it can be marked.
            LocalDb::ejecutar(VentasOfflineDb::database(), QStringLiteral("DROP TABLE ventas_offline"));
            return ScriptedReply::json(Json{{"ok", true}});
        });

        const QString falla = QCoro::waitFor(falloAlSincronizar());
        QVERIFY2(falla.contains(QStringLiteral("ventas_offline")), qPrintable(falla));

        // A new folder gives the store a fresh table. The ok answer then shows that the failed
        // pass lowered its flag; otherwise this call would be told that a synchronisation is
        // already running.
        LocalDb::fijarCarpeta(carpeta->path() + QStringLiteral("/nueva"));
        QCOMPARE(volcado(sincronizar()),
                 volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})")));
    }

    void enviadaYMarcadaNoSeVuelveAEnviar() {
        const qint64 id = VentasOfflineDb::agregarPendiente(
            ventaBuena(Json{{"uuid_venta_local", "4a7c9e2b-5d6f-4e1a-8b3c-2d4e6f8a0b1c"}}));
        QCOMPARE(volcado(json::campo(sincronizar(), "sincronizadas")), volcado(Json(1)));
        QCOMPARE(volcado(server.last().json()["uuid_venta_local"]),
                 volcado(Json("4a7c9e2b-5d6f-4e1a-8b3c-2d4e6f8a0b1c")));
        QCOMPARE(volcado(fila(id)["estado_sync"]), volcado(Json("sincronizada")));

        // The requests are not cleared between passes, so the final count of 1 covers all three.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(volcado(sincronizar()),
                     volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})")));
        }
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // Another pharmacy's rows are never sent under this session, but they
    // are counted apart: they wait for their own pharmacy.
    void soloSeEnvianLasDeLaFarmaciaActual() {
        const qint64 propia = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 ajena = VentasOfflineDb::agregarPendiente(ventaBuena(Json{{"farmacia_id", 4}}));
        VentasOfflineDb::agregarPendiente(ventaBuena(Json{{"farmacia_id", 5}}));

        // Pending refers to the current pharmacy alone, hence 0; the rows of pharmacies 4 and 5
        // are reported under their own key. Summaries in other tests lack that key because there
        // are no such rows.
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":0,
                     "pendientes":0,"pendientes_otra_farmacia":2})")));
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(volcado(server.last().json()["farmacia_id"]), volcado(Json(9)));
        QCOMPARE(volcado(fila(propia)["estado_sync"]), volcado(Json("sincronizada")));
        QCOMPARE(volcado(fila(ajena)["estado_sync"]), volcado(Json("pendiente")));
        // Without an argument the count covers all the pharmacies: 2, since the sale just sent is
        // no longer pending. Given a pharmacy it is limited to it: 1 for pharmacy 4. Those foreign
        // to 9 are again 2.
        QCOMPARE(VentasOfflineDb::contarPendientes(), 2);
        QCOMPARE(VentasOfflineDb::contarPendientes(4), 1);
        QCOMPARE(VentasOfflineDb::contarPendientesDeOtrasFarmacias(9), 2);

        // With pharmacy 4 signed in, its row becomes sendable and only the one of pharmacy 5 is
        // left as foreign.
        aplicarUsuarioActual(Json{{"id", 8}, {"farmacia_id", 4}});
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":0,
                     "pendientes":0,"pendientes_otra_farmacia":1})")));
        QCOMPARE(volcado(server.last().json()["farmacia_id"]), volcado(Json(4)));
    }

    // 4294967305 is 9 cut to 32 bits: its rows wait for it, never go under 9.
    void farmaciaDe64BitsNoPasaPorLaNueve() {
        // The value is 4294967296 + 9. Code that kept only the low 32 bits anywhere along the way
        // would see 9 and send this sale under the wrong pharmacy.
        const qint64 ajena = VentasOfflineDb::agregarPendiente(ventaBuena(Json{{"farmacia_id", 4294967305LL}}));
        QCOMPARE(VentasOfflineDb::listarPendientes(9).size(), std::size_t(0));
        QCOMPARE(VentasOfflineDb::contarPendientes(9), 0);
        QCOMPARE(VentasOfflineDb::contarPendientesDeOtrasFarmacias(9), 1);

        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":0,
                     "pendientes":0,"pendientes_otra_farmacia":1})")));
        QCOMPARE(server.count(kRegistrar), 0);
        QCOMPARE(volcado(fila(ajena)["estado_sync"]), volcado(Json("pendiente")));

        // Signed in with the long id, the same row is its own. The id has to come through the
        // session, the query and the sent body in 64 bits for this part to pass.
        aplicarUsuarioActual(Json{{"id", 8}, {"farmacia_id", 4294967305LL}});
        QCOMPARE(VentasOfflineDb::contarPendientes(4294967305LL), 1);
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":0,
                     "pendientes":0})")));
        QCOMPARE(volcado(server.last().json()["farmacia_id"]), volcado(Json(4294967305LL)));
    }

    // A row stored without a usable pharmacy belongs to the one working now:
    // it is counted as its own and sent under it.
    void filaSinFarmaciaEsDeLaActual_data() {
        QTest::addColumn<QVariant>("farmacia");
        QTest::newRow("cero") << QVariant(0);
        QTest::newRow("negativa") << QVariant(-3);
        QTest::newRow("nula") << QVariant();
        // SQLite accepts text in an integer column when it does not read as a number, so a row
        // like this can exist and has to be assigned somewhere.
        QTest::newRow("texto") << QVariant(QStringLiteral("sin farmacia"));
    }
    void filaSinFarmaciaEsDeLaActual() {
        QFETCH(QVariant, farmacia);
        // Inserted raw because agregarPendiente would replace an unusable pharmacy with the
        // session's before storing it.
        insertarCrudo(50, QStringLiteral(R"([{"medicamento_id":5,"cantidad":1}])"), farmacia);
        // The foreign row shows that the two counts split the queue: each is 1, with the row
        // without a pharmacy on one side only.
        VentasOfflineDb::agregarPendiente(ventaBuena(Json{{"farmacia_id", 4}}));
        QCOMPARE(VentasOfflineDb::contarPendientes(9), 1);
        QCOMPARE(VentasOfflineDb::contarPendientesDeOtrasFarmacias(9), 1);

        // A failed pass first, to check that the row is counted among the current pharmacy's
        // errors and pending and survives to be sent by the next pass.
        testenv::usarServidorApagado();
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":0,"errores":1,
                     "pendientes":1,"pendientes_otra_farmacia":1})")));

        QVERIFY(testenv::usarServidor(server));
        QCOMPARE(volcado(sincronizar()), volcado(Json::parse(R"({"ok":true,"sincronizadas":1,"errores":0,
                     "pendientes":0,"pendientes_otra_farmacia":1})")));
        // The attempt made while offline did not reach the server, so just the second pass is
        // recorded.
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(volcado(server.last().json()["uuid_venta_local"]), volcado(Json("crudo-50")));
        QCOMPARE(volcado(server.last().json()["farmacia_id"]), volcado(Json(9)));
        QCOMPARE(volcado(fila(50)["estado_sync"]), volcado(Json("sincronizada")));
    }

    // Checks what the store replaces on the way in: a blank uuid gets a generated one, pharmacy 0
    // becomes the session's 6, and the caller's "sincronizada" is ignored, since a new row starts
    // as pending.
    void agregarPendienteGuardaLaVenta() {
        aplicarUsuarioActual(Json{{"id", 7}, {"farmacia_id", 6}});
        const qint64 id = VentasOfflineDb::agregarPendiente(
            ventaBuena(Json{{"uuid_venta_local", "  "}, {"farmacia_id", 0}, {"estado_sync", "sincronizada"}}));
        QVERIFY(id > 0);

        LocalDb::cerrarTodas(); // the row outlives the program
        const Json pendientes = VentasOfflineDb::listarPendientes();
        QCOMPARE(pendientes.size(), size_t(1));
        Json guardada = pendientes.at(0);
        // The shape of a random (version 4) UUID in lower case: the third group starts with 4 and
        // the fourth with 8, 9, a or b.
        static const QRegularExpression uuid4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY(uuid4.match(json::texto(guardada["uuid_venta_local"])).hasMatch());
        QCOMPARE(volcado(guardada["id"]), volcado(Json(id)));
        QCOMPARE(volcado(guardada["farmacia_id"]), volcado(Json(6)));
        QCOMPARE(volcado(guardada["estado_sync"]), volcado(Json("pendiente")));
        // The sale came without a date, so the store must have added one that can be read back.
        QVERIFY(QDateTime::fromString(json::texto(guardada["fecha"]), Qt::ISODateWithMs).isValid());
        QCOMPARE(volcado(VentasOfflineDb::decodificarItems(guardada["items_json"])),
                 QStringLiteral(R"([{"medicamento_id":5,"cantidad":1}])"));
        QCOMPARE(volcado(VentasOfflineDb::decodificarProductosTicket(guardada["productos_ticket_json"]).size()),
                 volcado(size_t(1)));
    }

    // A store written by the version before sellers were kept opens with its
    // rows; they go out as the current user.
    void almacenDeLaVersionAnterior() {
        {
            // The file is written by hand under the name the store will look for, and before the
            // store opens it; with the tables already there, CREATE TABLE would fail.
            QSqlDatabase viejo = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("viejo"));
            viejo.setDatabaseName(carpeta->filePath(QStringLiteral("boticel_offline.db")));
            QVERIFY(viejo.open());
            // The version is 1 and the sales table has no columns for the seller. The inserted
            // sale also lacks a date, which matters for the last check.
            for (const char *sql :
                 {"CREATE TABLE esquema_version (version INTEGER NOT NULL)",
                  "INSERT INTO esquema_version (version) VALUES (1)",
                  "CREATE TABLE ventas_offline (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid_venta_local TEXT NOT NULL "
                  "UNIQUE, fecha TEXT, items_json TEXT, productos_ticket_json TEXT, cliente_id INTEGER, cliente_nombre "
                  "TEXT, farmacia_id INTEGER, sucursal_id INTEGER, metodo_pago TEXT, proveedor_pago TEXT, "
                  "referencia_pago TEXT, subtotal_sin_impuesto REAL, impuesto_total REAL, total_con_impuesto REAL, "
                  "total REAL, descuento_total REAL, descuento_valor REAL, descuento_tipo TEXT, descuento_motivo TEXT, "
                  "estado_sync TEXT NOT NULL DEFAULT 'pendiente', venta_id_servidor INTEGER, fecha_sync TEXT, "
                  "error_sync TEXT)",
                  "INSERT INTO ventas_offline (uuid_venta_local, items_json, farmacia_id, sucursal_id) VALUES "
                  "('vieja-1', '[{\"medicamento_id\":5,\"cantidad\":1}]', 9, 3)"}) {
                QSqlQuery q(viejo);
                QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
            }
            viejo.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("viejo"));

        // This first access opens the old file and upgrades it. The row must still be counted
        // afterwards, and the stored version must read 2.
        QCOMPARE(VentasOfflineDb::contarPendientes(9), 1);
        QSqlQuery version = LocalDb::ejecutar(VentasOfflineDb::database(), QStringLiteral("SELECT version FROM esquema_version"));
        QVERIFY(version.next());
        QCOMPARE(version.value(0).toInt(), 2);
        QCOMPARE(volcado(json::campo(sincronizar(), "sincronizadas")), volcado(Json(1)));
        const Json cuerpo = server.last().json();
        QCOMPARE(volcado(cuerpo["uuid_venta_local"]), volcado(Json("vieja-1")));
        QCOMPARE(volcado(cuerpo["usuario_id"]), volcado(Json(7)));
        // With no date stored, the key is left out of the body instead of being sent as null.
        QVERIFY(!cuerpo.contains("fecha_local"));
    }

    void mismoUuidNoSeEncolaDosVeces() {
        const Json venta = ventaBuena(Json{{"uuid_venta_local", "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"}});
        const qint64 primera = VentasOfflineDb::agregarPendiente(venta);
        const qint64 otraVez = VentasOfflineDb::agregarPendiente(venta);
        // Queuing the same sale again is not an error: the id of the existing row is returned and
        // the queue does not grow.
        QCOMPARE(otraVez, primera);
        QCOMPARE(VentasOfflineDb::contarPendientes(), 1);
        // A sale without a uuid gets its own, so it is stored as a new row with a higher id.
        QVERIFY(VentasOfflineDb::agregarPendiente(ventaBuena()) > primera);
    }

    void decodificar_data() {
        QTest::addColumn<QByteArray>("guardado"); // JSON of the stored value
        QTest::addColumn<QByteArray>("lista");
        // The stored value is itself JSON text, hence the two levels of escaping: parsing the case
        // gives a string, and decoding that string gives the list.
        QTest::newRow("lista de objetos")
            << QByteArray("\"[{\\\"a\\\":1},{\\\"b\\\":2}]\"") << QByteArray(R"([{"a":1},{"b":2}])");
        QTest::newRow("nulo") << QByteArray("null") << QByteArray("[]");
        QTest::newRow("texto vacio") << QByteArray("\"\"") << QByteArray("[]");
        QTest::newRow("no json") << QByteArray("\"[{a\"") << QByteArray("[]");
        QTest::newRow("objeto") << QByteArray("\"{\\\"a\\\":1}\"") << QByteArray("[]");
        // One element that is not an object voids the whole list; the good {"a":1} is not kept.
        QTest::newRow("elemento no objeto") << QByteArray("\"[{\\\"a\\\":1},\\\"x\\\"]\"") << QByteArray("[]");
        // A value that is already a list is accepted as it is, without passing through text.
        QTest::newRow("lista sin texto") << QByteArray(R"([{"a":1}])") << QByteArray(R"([{"a":1}])");
        QTest::newRow("un numero") << QByteArray("5") << QByteArray("[]");
    }
    void decodificar() {
        QFETCH(QByteArray, guardado);
        QFETCH(QByteArray, lista);
        const Json valor = Json::parse(guardado);
        // Both decoders must follow the same rules, so each case goes through the two of them.
        QCOMPARE(volcado(VentasOfflineDb::decodificarItems(valor)), QString::fromLatin1(lista));
        QCOMPARE(volcado(VentasOfflineDb::decodificarProductosTicket(valor)), QString::fromLatin1(lista));
    }

    // Retention runs from the upload, not from the sale: an old sale sent
    // today stays.
    void limpiezaRespetaRetencionYPendientes() {
        const qint64 vieja = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 reciente = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 pendienteVieja = VentasOfflineDb::agregarPendiente(ventaBuena());
        const qint64 viejaSubidaHoy = VentasOfflineDb::agregarPendiente(ventaBuena());
        VentasOfflineDb::marcarSincronizada(vieja, 1);
        VentasOfflineDb::marcarSincronizada(reciente, 2);
        VentasOfflineDb::marcarSincronizada(viejaSubidaHoy, 3);
        // One day past the retention period, so the date is out of it whatever the time of day.
        const QString hace = QDateTime::currentDateTime()
                                 .addDays(-VentasOfflineDb::kDiasRetencion - 1)
                                 .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // The pending row is given an old upload date as well, which leaves its state as the only
        // thing that can save it from the clean-up.
        LocalDb::ejecutar(VentasOfflineDb::database(),
                          QStringLiteral("UPDATE ventas_offline SET fecha_sync = ?, fecha = ? WHERE id IN (?, ?)"),
                          {hace, hace, vieja, pendienteVieja});
        // Only the date of the sale is moved back; the upload date stays as marked a moment ago.
        LocalDb::ejecutar(VentasOfflineDb::database(),
                          QStringLiteral("UPDATE ventas_offline SET fecha = ? WHERE id = ?"), {hace, viejaSubidaHoy});

        // Of the four rows only vieja, both sent and with an old upload date, may go.
        VentasOfflineDb::eliminarSincronizadasAntiguas();
        QVERIFY(fila(vieja).is_null());
        QCOMPARE(volcado(fila(reciente)["estado_sync"]), volcado(Json("sincronizada")));
        QCOMPARE(volcado(fila(pendienteVieja)["estado_sync"]), volcado(Json("pendiente")));
        QCOMPARE(volcado(fila(viejaSubidaHoy)["estado_sync"]), volcado(Json("sincronizada")));
    }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// at the end, after the class; without it the program does not link.
BOTICEL_PRUEBA_GUILESS_MAIN(TestSincronizadorVentas)
#include "test_sincronizador_ventas.moc"
