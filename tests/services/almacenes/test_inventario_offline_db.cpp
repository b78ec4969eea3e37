// The local inventory copy: its refresh from the server, the per-pharmacy
// replacement and the picture cache.

#include "services/api/api_service.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/local_db.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace ApiService;

namespace {

// A failed refresh logs this prefix followed by the server's own error text;
// cargaFallidaConservaLaCopia compares the whole line.
const QString kPrefijo = QStringLiteral("ERROR SINCRONIZANDO INVENTARIO DESDE SERVIDOR: ");

// Stored product ids of a pharmacy, in their order.
QList<int> productosDe(int farmacia) {
    // Queries the table itself instead of asking InventarioOfflineDb, so the tests see what was
    // really stored and in which `orden`.
    QSqlQuery q = LocalDb::ejecutar(
        InventarioOfflineDb::database(),
        QStringLiteral("SELECT datos_json FROM productos WHERE farmacia_id = ? ORDER BY orden"), {farmacia});
    QList<int> ids;
    while (q.next())
        ids << static_cast<int>(_enteroDe(json::campo(json::desdeBytes(q.value(0).toByteArray()), "id")));
    return ids;
}

// Keyed by path, so the tests do not depend on row order. Two rows with the same path would
// collapse into one entry, which is why download counts are checked on the server instead.
QMap<QString, QByteArray> imagenesDe(int farmacia) {
    QSqlQuery q =
        LocalDb::ejecutar(InventarioOfflineDb::database(),
                          QStringLiteral("SELECT ruta, bytes FROM imagenes WHERE farmacia_id = ?"), {farmacia});
    QMap<QString, QByteArray> imagenes;
    while (q.next())
        imagenes.insert(q.value(0).toString(), q.value(1).toByteArray());
    return imagenes;
}

// The store calls in these tests take no pharmacy argument: they work for the current user's.
// Switching user here is how a test picks whose rows are written or read.
void usarFarmacia(int farmacia) {
    aplicarUsuarioActual(Json{{"id", 7}, {"farmacia_id", farmacia}});
}

} // namespace

// Runs the inventory store against a scripted server and a temporary folder. Every test starts
// from what init leaves: pharmacy 9, a server that is up, an empty product list and an empty log.
class TestInventarioOfflineDb final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;
    // Filled by the log sink that initTestCase installs once; init empties it, so a test sees only
    // its own lines.
    QStringList lineasLog;
    bool activo = true;
    ListaApi lista;
    // Tells a refresh that never asked for the list from one that asked and got nothing.
    int vecesLista = 0;

    // The health check and the product list answer from `activo` and `lista`.
    void usarFuentes() {
        // Both handlers read the members when a request arrives, not when they are registered, so
        // a test may change `activo` or `lista` after init and the next refresh sees it.
        server.on("GET", QStringLiteral("/api/health"), [this](const RecordedRequest &) {
            return activo ? ScriptedReply::json(Json{{"ok", true}}) : ScriptedReply::raw(503, "", "");
        });
        server.on("GET", QStringLiteral("/api/inventario/listar"), [this](const RecordedRequest &) {
            ++vecesLista;
            if (!lista.ok)
                return ScriptedReply::json(Json{{"ok", false}, {"error", lista.error}}, 500);
            return ScriptedReply::json(Json{{"ok", true}, {"medicamentos", lista.filas}});
        });
    }

    // Runs the event loop until the refresh ends. Pictures may still be on their way by then, so a
    // test that needs them has to poll.
    void refrescar() { QCoro::waitFor(InventarioOfflineDb::sincronizarDesdeServidor()); }

private Q_SLOTS:
    void initTestCase() {
        _fijarSalidaLog([this](const QString &linea) { lineasLog << linea; });
    }

    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        // Has to come before any store call of the test, so that the database file is created in
        // the new folder.
        LocalDb::fijarCarpeta(carpeta->path());
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        // Any path a test has not scripted answers 404, until the test sets another fallback.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", false}}, 404); });
        lineasLog.clear();
        usarFarmacia(9);
        activo = true;
        lista = ListaApi{.filas = Json::array(), .ok = true};
        vecesLista = 0;
        usarFuentes();
    }

    void sinServidorNoHaceNada() {
        // The row stored here is what proves the point: `lista` is empty, so a refresh that went
        // on regardless would leave the pharmacy with no products.
        InventarioOfflineDb::reemplazarProductos(Json::parse(R"([{"id":2}])"));
        activo = false;
        refrescar();
        // The 503 from the health check ends the refresh before the list is requested, and being
        // offline writes nothing to the log.
        QCOMPARE(vecesLista, 0);
        QVERIFY(lineasLog.isEmpty());
        QCOMPARE(productosDe(9), QList<int>{2});
    }

    void reemplazaSoloLaFarmaciaActual() {
        usarFarmacia(4);
        InventarioOfflineDb::reemplazarProductos(Json::parse(R"([{"id":1}])"));
        usarFarmacia(9);
        InventarioOfflineDb::reemplazarProductos(Json::parse(R"([{"id":2},{"id":3}])"));
        // The text between the two objects is not a product and is skipped, without failing the
        // rest: 10 and 11 are stored in that order and the earlier 2 and 3 go away.
        lista.filas = Json::parse(R"([{"id":10,"nombre":"A"},"no es producto",{"id":11}])");

        refrescar();
        QCOMPARE(vecesLista, 1);
        QVERIFY2(lineasLog.isEmpty(), qPrintable(lineasLog.join(QLatin1Char('\n'))));
        QCOMPARE(productosDe(9), (QList<int>{10, 11}));
        QCOMPARE(productosDe(4), QList<int>{1});
    }

    // Each list is kept whole per branch it was asked for; the branch's own
    // is read back first, else the pharmacy's newest; another pharmacy's never.
    void copiasPorSucursal() {
        // The fixed clock supplies each copy's saved time, so which one is newest does not depend
        // on how fast the test runs.
        RelojFijo reloj(QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
        InventarioOfflineDb::guardarCopia(2, QByteArrayLiteral(R"([{"id":1}])"));
        reloj.fijar(QDateTime(QDate(2026, 5, 4), QTime(10, 15)));
        InventarioOfflineDb::guardarCopia(3, QByteArrayLiteral(R"([{"id":2}])"));
        usarFarmacia(4);
        reloj.fijar(QDateTime(QDate(2026, 5, 4), QTime(11, 0)));
        InventarioOfflineDb::guardarCopia(7, QByteArrayLiteral(R"([{"id":9}])"));
        usarFarmacia(9);

        std::optional<InventarioOfflineDb::Copia> copia = InventarioOfflineDb::leerCopia(2);
        QVERIFY(copia);
        QCOMPARE(copia->sucursal, qint64(2));
        QCOMPARE(copia->productos, QByteArrayLiteral(R"([{"id":1}])"));
        QCOMPARE(copia->guardadaEn, QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
        // Branch 5 has no copy of its own. Pharmacy 9 holds branch 2 from 9:30 and branch 3 from
        // 10:15, so 3 is returned; branch 7 from 11:00 is newer still but belongs to pharmacy 4.
        copia = InventarioOfflineDb::leerCopia(5);
        QVERIFY(copia);
        QCOMPARE(copia->sucursal, qint64(3));

        reloj.fijar(QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
        // Saving branch 2 again replaces its copy and renews its time, so the fallback for branch
        // 5 moves from branch 3 to branch 2.
        InventarioOfflineDb::guardarCopia(2, QByteArrayLiteral(R"([{"id":5}])"));
        copia = InventarioOfflineDb::leerCopia(2);
        QCOMPARE(copia->productos, QByteArrayLiteral(R"([{"id":5}])"));
        QCOMPARE(InventarioOfflineDb::leerCopia(5)->sucursal, qint64(2));

        aplicarUsuarioActual(Json());
        // The cached pharmacy id is dropped along with the user. With no pharmacy known, leerCopia
        // returns nothing even though a copy for branch 2 is in the file.
        _olvidarFarmaciaIdCache();
        QVERIFY(!InventarioOfflineDb::leerCopia(2));
    }

    // A copy written on the pool is what the next read gets, whatever was
    // asked before it; a copy written on the window's thread comes after the
    // ones asked before, and forgetting the pharmacy leaves none behind.
    void copiasAparteEnOrden() {
        RelojFijo reloj(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
        // Large, so the window's thread asks the next ones while it is written.
        const QByteArray grande = "[" + QByteArray(8 << 20, ' ') + "]";
        // 8 << 20 is 8,388,608 spaces between brackets: still a valid empty JSON array, only slow
        // to write. Branch 2 must end with the second text and its 9:05 time, not with this one.
        InventarioOfflineDb::guardarCopiaAparte(2, grande);
        reloj.fijar(QDateTime(QDate(2026, 5, 4), QTime(9, 5)));
        InventarioOfflineDb::guardarCopiaAparte(2, QByteArrayLiteral(R"([{"id":2}])"));
        InventarioOfflineDb::guardarCopiaAparte(3, grande);
        // Written on this thread while the large copy of branch 3 may still be pending. If it did
        // not wait its turn, the large one would land later and overwrite it.
        InventarioOfflineDb::guardarCopia(3, QByteArrayLiteral(R"([{"id":3}])"));
        InventarioOfflineDb::guardarCopiaAparte(4, grande);
        InventarioOfflineDb::guardarCopiaAparte(4, QByteArrayLiteral(R"([{"id":4}])"));

        // Nothing waits for the pool before this read, so leerCopia itself has to take the pending
        // writes into account.
        std::optional<InventarioOfflineDb::Copia> copia = InventarioOfflineDb::leerCopia(2);
        QVERIFY(copia);
        QCOMPARE(copia->productos, QByteArrayLiteral(R"([{"id":2}])"));
        QCOMPARE(copia->guardadaEn, QDateTime(QDate(2026, 5, 4), QTime(9, 5)));
        QCOMPARE(InventarioOfflineDb::leerCopia(3)->productos, QByteArrayLiteral(R"([{"id":3}])"));
        QCOMPARE(InventarioOfflineDb::leerCopia(4)->productos, QByteArrayLiteral(R"([{"id":4}])"));

        InventarioOfflineDb::guardarCopiaAparte(2, grande);
        // Forgets the pharmacy right after asking for a large write. Were that write to land after
        // the deletion, a row for branch 2 would come back; esperarCopias makes the count below
        // final.
        InventarioOfflineDb::olvidarFarmacia(9);
        InventarioOfflineDb::esperarCopias();
        QSqlQuery q = LocalDb::ejecutar(InventarioOfflineDb::database(),
                                        QStringLiteral("SELECT COUNT(*) FROM copias_inventario"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // Lets anything queued for this thread run first, so a failure reported from the pool
        // would already be in the log when it is checked.
        QCoreApplication::processEvents();
        QVERIFY2(lineasLog.isEmpty(), qPrintable(lineasLog.join(QLatin1Char('\n'))));
    }

    // The background refresh's list is also the copy without a branch.
    void refrescoGuardaLaCopiaSinSucursal() {
        lista.filas = Json::parse(R"([{"id":10,"nombre":"A"},"no es producto",{"id":11}])");
        refrescar();
        const std::optional<InventarioOfflineDb::Copia> copia = InventarioOfflineDb::leerCopia(0);
        QVERIFY(copia);
        QCOMPARE(copia->sucursal, qint64(0));
        // Both sides are compared as parsed JSON, so spacing in the stored bytes does not matter.
        // The entry that is not an object is missing from the copy too.
        QCOMPARE(json::desdeBytes(copia->productos), Json::parse(R"([{"id":10,"nombre":"A"},{"id":11}])"));
    }

    void cargaFallidaConservaLaCopia() {
        InventarioOfflineDb::reemplazarProductos(Json::parse(R"([{"id":2}])"));
        // `activo` stays true, so the health check passes and it is the list itself that fails.
        // Unlike an absent server, this is logged, and the stored products stay as they were.
        lista = ListaApi{.filas = Json::array(), .ok = false, .error = QStringLiteral("Servidor en mantenimiento")};

        refrescar();
        QCOMPARE(lineasLog, QStringList{kPrefijo + QStringLiteral("Servidor en mantenimiento")});
        QCOMPARE(productosDe(9), QList<int>{2});
    }

    void sinFarmaciaNoGuardaNada() {
        aplicarUsuarioActual(Json());
        _olvidarFarmaciaIdCache();
        // The product carries a picture reference so that the caching call would have something to
        // fetch if the product were stored by mistake.
        InventarioOfflineDb::reemplazarProductos(Json::parse(R"([{"id":2,"imagen_url":"/uploads/a.png"}])"));
        QCoro::waitFor(InventarioOfflineDb::cachearImagenesFaltantes());
        // Counts the whole table without filtering by pharmacy, so a row saved under some odd id
        // would show up as well.
        QSqlQuery q =
            LocalDb::ejecutar(InventarioOfflineDb::database(), QStringLiteral("SELECT COUNT(*) FROM productos"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(server.requests().size(), 0);
    }

    // Pictures are fetched once each, after the refresh, from the program's
    // own server whatever host the reference names.
    void imagenesSeGuardanUnaVez() {
        server.on("GET", QStringLiteral("/uploads/a.png"), ScriptedReply::raw(200, "PNG-A", "image/png"));
        server.on("GET", QStringLiteral("/img/b.png"), ScriptedReply::raw(200, "PNG-B", "image/png"));
        // Four products give two pictures. The first and fourth are the same path once the spaces
        // are trimmed and the leading slash added; the second loses its host and its query and
        // becomes /img/b.png; "-" counts as no picture.
        lista.filas = Json::array({
            Json{{"id", 1}, {"imagen_url", "/uploads/a.png"}},
            Json{{"id", 2}, {"foto", "https://cdn.otro.mx/img/b.png?x=1"}},
            Json{{"id", 3}, {"imagen", "-"}},
            Json{{"id", 4}, {"imagen_url", " uploads/a.png "}},
        });

        refrescar();
        QTRY_COMPARE(imagenesDe(9).size(), 2);
        const QMap<QString, QByteArray> esperadas = {{QStringLiteral("/uploads/a.png"), "PNG-A"},
                                                     {QStringLiteral("/img/b.png"), "PNG-B"}};
        QCOMPARE(imagenesDe(9), esperadas);
        QCOMPARE(server.count(QStringLiteral("/uploads/a.png")), 1);
        QCOMPARE(server.count(QStringLiteral("/img/b.png")), 1);

        // A second pass finds both paths already stored, so the total stays at 1 + 1 = 2 requests.
        QCoro::waitFor(InventarioOfflineDb::cachearImagenesFaltantes());
        QCOMPARE(server.count(QStringLiteral("/uploads/a.png")) + server.count(QStringLiteral("/img/b.png")), 2);
        QVERIFY(lineasLog.isEmpty());
    }

    void imagenAusenteSeSaltaYFalloDetiene() {
        usarFarmacia(9);
        InventarioOfflineDb::reemplazarProductos(
            Json::parse(R"([{"id":1,"imagen_url":"/uploads/no.png"},{"id":2,"imagen_url":"/uploads/si.png"}])"));
        // A 404 concerns this one picture: it is passed over without a log line and the next one
        // is still fetched.
        server.on("GET", QStringLiteral("/uploads/no.png"), ScriptedReply::raw(404, "", ""));
        server.on("GET", QStringLiteral("/uploads/si.png"), ScriptedReply::raw(200, "PNG", "image/png"));
        QCoro::waitFor(InventarioOfflineDb::cachearImagenesFaltantes());
        QCOMPARE(imagenesDe(9).keys(), QStringList{QStringLiteral("/uploads/si.png")});
        QVERIFY(lineasLog.isEmpty());

        InventarioOfflineDb::reemplazarProductos(
            Json::parse(R"([{"id":1,"imagen_url":"/uploads/x.png"},{"id":2,"imagen_url":"/uploads/y.png"}])"));
        server.clearRequests();
        // A dropped connection is treated differently from a 404: the pass stops at x.png, y.png
        // is never requested and a single line is logged, instead of one per picture.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::dropped(); });
        QCoro::waitFor(InventarioOfflineDb::cachearImagenesFaltantes());
        QCOMPARE(server.count(QStringLiteral("/uploads/y.png")), 0);
        QCOMPARE(lineasLog.size(), 1);
        QVERIFY2(lineasLog.first().startsWith(QStringLiteral("ERROR CACHEANDO IMAGENES: SocketException")),
                 qPrintable(lineasLog.first()));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestInventarioOfflineDb)
#include "test_inventario_offline_db.moc"
