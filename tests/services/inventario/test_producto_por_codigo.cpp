// The product an entry works on: found by its code on the stand-in server,
// forgotten when the code is edited or a later search finds nothing, and
// the newer of two searches winning.

#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/producto_por_codigo.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace inventario;
using Busqueda = ProductoPorCodigo::Busqueda;

namespace {

Json J(const char *texto) {
    return Json::parse(texto);
}

// The reply for a found product: the record goes under "medicamento", beside an "ok" that is true.
ScriptedReply producto(const char *medicamento) {
    return ScriptedReply::json(Json{{"ok", true}, {"medicamento", J(medicamento)}});
}

} // namespace

// One server serves all the tests. init() resets it before each, so replies scripted and requests
// recorded in one test do not reach the next.
class TestProductoPorCodigo final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        // Drops the service's log lines. It is set once for the whole run, as init() does not
        // touch it.
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        testenv::usarServidor(server);
        server.reset();
        // The user belongs to pharmacy 9, the same farmacia_id the scripted products carry; change
        // both together.
        ApiService::aplicarUsuarioActual(J(R"({"id":1,"rol":"admin","farmacia_id":9})"));
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/750100"),
                     producto(R"({"id":5,"codigo":"750100","nombre":"Paracetamol","existencia":3,"farmacia_id":9})"));
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/750200"),
                     producto(R"({"id":6,"codigo":"750200","nombre":"Ibuprofeno","farmacia_id":9})"));
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/000"),
                     ScriptedReply::json(Json{{"ok", false}, {"error", "No encontrado"}}, 404));
    }

    // A code of blanks only counts as no code, and the search ends before anything is sent, which
    // the request count of 0 confirms.
    void sinCodigoNoPregunta() {
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("   "));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::SinCodigo);
        QCOMPARE(server.requests().size(), qsizetype(0));
    }

    void encontradoYOlvidadoAlEditar() {
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral(" 750100 "));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::Encontrado);
        // The code is trimmed before it goes into the path: " 750100 " asks for 750100.
        QCOMPARE(server.requests().last().path, QStringLiteral("/api/inventario/buscar-codigo/750100"));
        QVERIFY(busqueda.producto());
        QCOMPARE(busqueda.codigoParaEnviar(), QStringLiteral("750100"));
        // Trailing blanks are no edit.
        busqueda.setCodigo(QStringLiteral("750100  "));
        QVERIFY(busqueda.producto());
        // A real edit drops the product at once, without a search, and with it the code to send,
        // so an entry cannot go out for a product that no longer matches the text.
        busqueda.setCodigo(QStringLiteral("750200"));
        QVERIFY(!busqueda.producto());
        QCOMPARE(busqueda.codigoParaEnviar(), QString());
        // Writing the old code back does not bring the product back unsearched.
        busqueda.setCodigo(QStringLiteral("750100"));
        QVERIFY(!busqueda.producto());
    }

    void noEncontradoOlvidaElAnterior() {
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("750100"));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::Encontrado);
        // Editing the code already forgets Paracetamol; the check at the end shows that a search
        // answered with 404 leaves no product either.
        busqueda.setCodigo(QStringLiteral("000"));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::NoEncontrado);
        QVERIFY(!busqueda.producto());
    }

    // A product listed without a code, found by the code typed, is sent by that code.
    void productoSinCodigoPropio() {
        // Added on top of the replies set by init(), and gone with the reset before the next test.
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/X1"),
                     producto(R"({"id":8,"nombre":"Gasas","farmacia_id":9})"));
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("X1"));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::Encontrado);
        QCOMPARE(busqueda.codigoParaEnviar(), QStringLiteral("X1"));
    }

    // The found product's own code is what goes out, not the text that found it.
    void codigoPropioDelProducto() {
        server.onAny(QStringLiteral("/api/inventario/buscar-codigo/alias"),
                     producto(R"({"id":5,"codigo":"750100","nombre":"Paracetamol","farmacia_id":9})"));
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("alias"));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::Encontrado);
        QCOMPARE(busqueda.codigoParaEnviar(), QStringLiteral("750100"));
    }

    void usarProductoDeUnaFila() {
        ProductoPorCodigo busqueda;
        // A product can also be set without a search. Its code, trimmed, then becomes the text of
        // the field, so both getters give 750100.
        busqueda.usarProducto(J(R"({"id":5,"codigo":" 750100 ","nombre":"Paracetamol"})"));
        QCOMPARE(busqueda.codigo(), QStringLiteral("750100"));
        QCOMPARE(busqueda.codigoParaEnviar(), QStringLiteral("750100"));
        // Shortening the code is an edit too: 7501 is only the start of 750100, and the product
        // goes.
        busqueda.setCodigo(QStringLiteral("7501"));
        QVERIFY(!busqueda.producto());
    }

    // The code edited while its search runs: the late answer is not taken.
    void edicionDuranteLaBusqueda() {
        // A held request reaches the server but gets no answer until release(), which keeps the
        // search open while the code changes.
        server.hold(QStringLiteral("/api/inventario/buscar-codigo/750100"));
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("750100"));
        std::optional<Busqueda> resultado;
        // The captures live in the lambda object, not in the coroutine's frame, so tarea has to
        // outlive the task it starts; calling a temporary lambda here would leave the references
        // dangling.
        auto tarea = [&]() -> QCoro::Task<> { resultado = co_await busqueda.buscar(); };
        QCoro::Task<> t = tarea();
        // Waits until the request has arrived, so that the edit below falls during the search and
        // not before it.
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/inventario/buscar-codigo/750100")), 1);
        QVERIFY(busqueda.buscando());
        busqueda.setCodigo(QStringLiteral("750200"));
        QVERIFY(server.release(QStringLiteral("/api/inventario/buscar-codigo/750100")));
        QTRY_VERIFY(resultado.has_value());
        // The answer does find a product, but for 750100 while the field now holds 750200, so the
        // search reports itself overtaken.
        QCOMPARE(*resultado, Busqueda::Superada);
        QVERIFY(!busqueda.producto());
        // An overtaken search still has to end the busy state, or it would stay on for good.
        QVERIFY(!busqueda.buscando());
    }

    // Two searches: the first one ending last changes nothing.
    void laBusquedaMasNuevaGana() {
        server.hold(QStringLiteral("/api/inventario/buscar-codigo/750100"));
        ProductoPorCodigo busqueda;
        busqueda.setCodigo(QStringLiteral("750100"));
        std::optional<Busqueda> primera;
        auto tarea = [&]() -> QCoro::Task<> { primera = co_await busqueda.buscar(); };
        QCoro::Task<> t = tarea();
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/inventario/buscar-codigo/750100")), 1);
        // From here new requests are answered at once, while the first one stays held. That lets
        // the second search, for the same code, finish before the first.
        server.stopHolding(QStringLiteral("/api/inventario/buscar-codigo/750100"));
        QCOMPARE(QCoro::waitFor(busqueda.buscar()), Busqueda::Encontrado);
        // Still busy although the newer search has ended, because the first one is waiting for its
        // answer.
        QVERIFY(busqueda.buscando());
        // The late answer is a 404. Were it taken, it would report NoEncontrado and wipe the
        // product that the newer search found.
        QVERIFY(server.release(QStringLiteral("/api/inventario/buscar-codigo/750100"),
                               ScriptedReply::json(Json{{"ok", false}}, 404)));
        QTRY_VERIFY(primera.has_value());
        QCOMPARE(*primera, Busqueda::Superada);
        QVERIFY(busqueda.producto());
        QVERIFY(!busqueda.buscando());
    }
};

BOTICEL_PRUEBA_MAIN(TestProductoPorCodigo)
#include "test_producto_por_codigo.moc"
