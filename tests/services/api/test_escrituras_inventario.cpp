// The inventory and supplier writes on the wire, as the screens get them
// with their exchange: what each outcome makes of a stock entry, a product
// deletion, a new product and a supplier purchase (done, refused, not known
// yet), with one arrival in every case.

#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {

// These values travel as plain ints in the "escritura" column, and ruta, metodo and enviar each
// switch on them. The three have to agree on a write, or the script is set on a path that the call
// never asks for. Compra is the default branch in ruta and enviar, so a new value needs its own
// case in both.
enum Escritura { EntradaStock, Eliminacion, Alta, Compra };
// Read through two flags: Hecha is ok and known, Rechazada is neither ok nor unknown, SinSaber is
// not ok and unknown.
enum Desenlace { Hecha, Rechazada, SinSaber };

QString ruta(int escritura) {
    switch (escritura) {
    case EntradaStock:
        return QStringLiteral("/api/inventario/agregar-stock");
    // The 41 at the end is the id that enviar passes to the deletion; change both together.
    case Eliminacion:
        return QStringLiteral("/api/inventario/eliminar/41");
    case Alta:
        return QStringLiteral("/api/inventario/guardar");
    default:
        return QStringLiteral("/api/proveedores/producto/registrar");
    }
}

QByteArray metodo(int escritura) {
    return escritura == Eliminacion ? "DELETE" : "POST";
}

// Sends one write with fixed data and blocks until its task ends, with QCoro::waitFor running an
// event loop meanwhile. The status and failure come back along with the body, which is what lets
// the tests tell a refusal from an unknown outcome.
ApiService::MapaConEstado enviar(int escritura) {
    switch (escritura) {
    case EntradaStock:
        return QCoro::waitFor(
            ApiService::_agregarStockConEstado(QStringLiteral("750100"), 2, QStringLiteral("2027-01-31"), 1));
    case Eliminacion:
        return QCoro::waitFor(ApiService::_eliminarMedicamentoConEstado(41));
    case Alta:
        return QCoro::waitFor(ApiService::_guardarMedicamentoConEstado(
            Json{{"codigo_barras", "750200"}, {"nombre", "Naproxeno 250 mg"}, {"precio_venta", 35.0}, {"stock", 4}}));
    default: {
        ApiService::CompraProveedor compra;
        compra.proveedorId = 5;
        compra.codigo = QStringLiteral("750300");
        compra.nombreProducto = QStringLiteral("Omeprazol 20 mg");
        compra.cantidad = 6;
        compra.precioCompra = 18.5;
        compra.sucursalId = 1;
        return QCoro::waitFor(ApiService::_registrarProductoProveedorConEstado(compra));
    }
    }
}

} // namespace

class TestEscriturasInventario final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
        ApiService::aplicarUsuarioActual(Json::parse(R"({"id":7,"rol":"admin","farmacia_id":3,"sucursal_id":1})"));
    }
    void init() { server.reset(); }
    // Runs after failed rows too, where QCOMPARE has already left the test function. It restores
    // the time limits shortened by the timeout case and the address replaced by servidorApagado,
    // which would otherwise leak into the next row.
    void cleanup() {
        ApiService::_fijarEscalaLimites(1.0);
        QVERIFY(testenv::usarServidor(server));
    }

    void desenlace_data() {
        QTest::addColumn<int>("escritura");
        QTest::addColumn<int>("caso");
        QTest::addColumn<int>("desenlace");
        const QList<std::pair<int, const char *>> escrituras{
            {EntradaStock, "entrada de stock"},
            {Eliminacion, "eliminacion"},
            {Alta, "producto nuevo"},
            {Compra, "compra a proveedor"},
        };
        for (const auto &[escritura, nombre] : escrituras) {
            // Builds names such as "eliminacion, rechazada". With four writes and seven cases this
            // gives 28 rows.
            const auto fila = [&](const char *caso) -> QTestData & { return QTest::addRow("%s, %s", nombre, caso); };
            // The outcome is cast because the column was added as int, and Qt Test checks the type
            // of the streamed value against the column.
            fila("aceptada") << escritura << 0 << int(Hecha);
            fila("rechazada") << escritura << 1 << int(Rechazada);
            // A 500 with a JSON body is the server's own answer, so it counts as refused, while
            // the gateway's 502 and 504 leave the outcome open.
            fila("error del servidor") << escritura << 2 << int(Rechazada);
            fila("pasarela 502") << escritura << 3 << int(SinSaber);
            fila("pasarela 504") << escritura << 4 << int(SinSaber);
            // The connection closed after the request and before an
            // answer: the server may hold it, and it is not sent again.
            fila("conexion cortada") << escritura << 5 << int(SinSaber);
            fila("tiempo agotado") << escritura << 6 << int(SinSaber);
        }
    }
    void desenlace() {
        QFETCH(int, escritura);
        QFETCH(int, caso);
        QFETCH(int, desenlace);
        const QString camino = ruta(escritura);
        const QByteArray verbo = metodo(escritura);
        switch (caso) {
        case 0:
            server.on(verbo, camino, ScriptedReply::json(Json{{"ok", true}, {"id", 41}}));
            break;
        case 1:
            server.on(verbo, camino, ScriptedReply::json(Json{{"ok", false}, {"error", "Codigo bloqueado"}}, 400));
            break;
        case 2:
            server.on(verbo, camino, ScriptedReply::json(Json{{"ok", false}}, 500));
            break;
        case 3:
        case 4:
            // The body is HTML rather than JSON, as a gateway in front of the server would send,
            // so the outcome can't be read from an "ok" field.
            server.on(verbo, camino,
                      ScriptedReply::raw(caso == 3 ? 502 : 504, "<html>Bad Gateway</html>", "text/html"));
            break;
        case 5:
            server.on(verbo, camino, ScriptedReply::dropped());
            break;
        default:
            server.on(verbo, camino, ScriptedReply::silent());
            // Shrinks the time limits to a twentieth so the unanswered request runs out quickly.
            // It has to be set before enviar.
            ApiService::_fijarEscalaLimites(0.05);
        }
        const ApiService::MapaConEstado envio = enviar(escritura);
        QCOMPARE(ApiService::okVerdadero(envio.respuesta), desenlace == Hecha);
        // Needed beside the ok check: a refusal and an unknown outcome both have ok false, and
        // only this flag separates them.
        QCOMPARE(ApiService::_resultadoDesconocido(envio), desenlace == SinSaber);
        // One arrival even for the cut connection and the timeout, since a repeat could add the
        // stock or record the purchase twice.
        QCOMPARE(server.count(camino), 1);
    }

    // A server that is not there never got the write: it is not taken for
    // one not known yet.
    void servidorApagado_data() {
        QTest::addColumn<int>("escritura");
        QTest::newRow("entrada de stock") << int(EntradaStock);
        QTest::newRow("eliminacion") << int(Eliminacion);
        QTest::newRow("producto nuevo") << int(Alta);
        QTest::newRow("compra a proveedor") << int(Compra);
    }
    void servidorApagado() {
        QFETCH(int, escritura);
        testenv::usarServidorApagado();
        const ApiService::MapaConEstado envio = enviar(escritura);
        QVERIFY(!ApiService::okVerdadero(envio.respuesta));
        // The failure is told apart from the timeout and the cut connection: not ok, but known
        // never to have arrived.
        QVERIFY(ApiService::_nuncaLlego(envio));
        QVERIFY(!ApiService::_resultadoDesconocido(envio));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestEscriturasInventario)
#include "test_escrituras_inventario.moc"
