// A write without an id the server could hold once, on the wire: what each
// outcome of the exchange makes of it (done, not done, not known yet), with
// one arrival in every case, and the words the screens say it in.

#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/escritura_sin_respuesta.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

using sinrespuesta::Desenlace;

namespace {

// Serves both to script the reply and to count arrivals, so it has to match the path that
// _agregarStockConEstado posts to; with another path the count would stay at 0.
const QString kAgregar = QStringLiteral("/api/inventario/agregar-stock");

} // namespace

class TestEscrituraSinRespuesta final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    // Runs once, before the first row. The user set here is not set again by init, so all rows
    // send as the same admin of farmacia 3, sucursal 1.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        // A sink that discards each message, so the failures provoked on purpose do not fill the
        // log.
        ApiService::_fijarSalidaLog([](const QString &) {});
        ApiService::aplicarUsuarioActual(Json::parse(R"({"id":7,"rol":"admin","farmacia_id":3,"sucursal_id":1})"));
    }
    // Clears the previous row's script and arrivals, which is why llegadas can be an absolute
    // number per row.
    void init() { server.reset(); }
    // Qt Test runs this even after a failed check, so the 0.05 scale of case 6 and the
    // switched-off server of the default case are undone before the next row.
    void cleanup() {
        ApiService::_fijarEscalaLimites(1.0);
        QVERIFY(testenv::usarServidor(server));
    }

    // caso picks the branch of the switch in desenlace(). The enum travels as int, so it needs no
    // metatype registration to be a column.
    void desenlace_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<int>("desenlace");
        QTest::addColumn<int>("llegadas");
        const int hecha = int(Desenlace::Hecha), noHecha = int(Desenlace::NoHecha), sinSaber = int(Desenlace::SinSaber);
        QTest::newRow("aceptada") << 0 << hecha << 1;
        QTest::newRow("rechazada") << 1 << noHecha << 1;
        // A 500 with a JSON body of ok false counts as not done, like the 400 above; the 502 and
        // 504 rows, answered in HTML, leave the outcome open.
        QTest::newRow("error del servidor") << 2 << noHecha << 1;
        QTest::newRow("pasarela 502") << 3 << sinSaber << 1;
        QTest::newRow("pasarela 504") << 4 << sinSaber << 1;
        // The connection closed after the request and before an answer: the
        // server may have it, and it is not sent a second time.
        QTest::newRow("conexion cortada") << 5 << sinSaber << 1;
        QTest::newRow("tiempo agotado") << 6 << sinSaber << 1;
        // The only row with no arrival: nothing could reach a server, so "not done" is certain
        // here and not a guess.
        QTest::newRow("servidor apagado") << 7 << noHecha << 0;
    }
    void desenlace() {
        QFETCH(int, caso);
        QFETCH(int, desenlace);
        QFETCH(int, llegadas);
        switch (caso) {
        case 0:
            server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", true}, {"stock_nuevo", 8}}));
            break;
        case 1:
            server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", false}, {"error", "Codigo bloqueado"}}, 400));
            break;
        case 2:
            server.on("POST", kAgregar, ScriptedReply::json(Json{{"ok", false}}, 500));
            break;
        case 3:
        case 4:
            server.on("POST", kAgregar,
                      ScriptedReply::raw(caso == 3 ? 502 : 504, "<html>Bad Gateway</html>", "text/html"));
            break;
        case 5:
            server.on("POST", kAgregar, ScriptedReply::dropped());
            break;
        case 6:
            server.on("POST", kAgregar, ScriptedReply::silent());
            // Shrinks the client's time limits to a twentieth, so the reply that never comes runs
            // out quickly.
            ApiService::_fijarEscalaLimites(0.05);
            break;
        default:
            testenv::usarServidorApagado();
        }
        // waitFor spins an event loop until the coroutine ends, so the exchange is over before the
        // checks below.
        const ApiService::MapaConEstado envio = QCoro::waitFor(
            ApiService::_agregarStockConEstado(QStringLiteral("750100"), 2, QStringLiteral("2027-01-31"), 1));
        QCOMPARE(int(sinrespuesta::desenlace(envio)), desenlace);
        // A count of 2 would mean the write was sent again, which could add the stock twice.
        QCOMPARE(server.count(kAgregar), llegadas);
    }

    // The words of the cancellations page, for any write.
    void textos() {
        const sinrespuesta::Escritura devolucion{QStringLiteral("la devolucion")};
        QCOMPARE(
            sinrespuesta::consultando({QStringLiteral("la cancelacion de la venta #12")}, QStringLiteral("la venta")),
            QStringLiteral("Sin respuesta del servidor: aun no se sabe si la cancelacion de la venta #12 quedo "
                           "registrada. Consultando la venta..."));
        QCOMPARE(sinrespuesta::sinConsulta(devolucion, QStringLiteral("la venta #12")),
                 QStringLiteral("Sin respuesta del servidor y no se pudo consultar la venta #12: aun no se sabe si la "
                                "devolucion quedo registrada. Actualiza antes de intentarlo de nuevo."));
        QCOMPARE(sinrespuesta::noRegistrada(QStringLiteral("La venta #12 sigue activa en el servidor"),
                                            {QStringLiteral("la cancelacion")}),
                 QStringLiteral("La venta #12 sigue activa en el servidor: la cancelacion no se registro. Puedes "
                                "intentarlo de nuevo."));
        // The false switches the agreement to "registrado" for "el corte"; the names above leave
        // it out and get "registrada".
        QCOMPARE(sinrespuesta::pendiente({QStringLiteral("el corte de caja"), false}),
                 QStringLiteral("Aun no se sabe si el corte de caja quedo registrado. Actualiza antes de intentarlo de "
                                "nuevo."));
        // A name that holds "%1" is not taken for a place to fill.
        QCOMPARE(sinrespuesta::sinDecidir(QStringLiteral("El stock de \"100%1\" paso de 7 a 9"),
                                          {QStringLiteral("la entrada de stock")}, QStringLiteral("Revisa.")),
                 QStringLiteral("El stock de \"100%1\" paso de 7 a 9: aun no se sabe si la entrada de stock quedo "
                                "registrada. Revisa."));
    }

    void pendientes() {
        sinrespuesta::Pendientes p;
        p.marcar(QStringLiteral("inventario/1/stock/750"));
        p.marcar(QStringLiteral("inventario/1/producto/5"));
        p.marcar(QStringLiteral("inventario/12/producto/5"));
        // The closing slash matters: "inventario/1" alone is also the start of
        // "inventario/12/producto/5", which has to stay.
        p.soltarBajo(QStringLiteral("inventario/1/"));
        QVERIFY(!p.contiene(QStringLiteral("inventario/1/stock/750")));
        QVERIFY(!p.contiene(QStringLiteral("inventario/1/producto/5")));
        QVERIFY(p.contiene(QStringLiteral("inventario/12/producto/5")));
        // soltar takes the exact key. The set being empty afterwards also shows that soltarBajo
        // left nothing else behind.
        p.soltar(QStringLiteral("inventario/12/producto/5"));
        QVERIFY(p.vacio());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestEscrituraSinRespuesta)
#include "test_escritura_sin_respuesta.moc"
