// The poll of the user's scan queue against the stand-in server: when it
// asks, what it queues and in which order, and that it never overlaps.

#include "core/espera_unica.h"
#include "services/api/api_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "venta/cola_codigos.h"
#include "venta/scanner_cuenta.h"

#include <QTest>

namespace {

// Polls the user's scan queue through ScannerCuenta and follows the codes into a ColaCodigos. The
// server's reply is scripted with responder, each poll is a POST to this route, and the codes
// taken from its events are queued for the consumer the test sets. The poll and the consumer run
// apart: a poll ends once its codes are queued, even if the first is still being handled. The
// tests therefore look at the request count, the queue and the poll's busy mark separately.
const QString kRuta = QStringLiteral("/api/pc-scanner/pendientes");

// A farmaciaId of 0 stands for a user without a pharmacy, for whom no poll is sent.
Json usuario(int farmaciaId) {
    return Json{{"id", 7}, {"nombre", "Ana"}, {"usuario", "ana"}, {"rol", "cajero"}, {"farmacia_id", farmaciaId},
                {"sucursal_id", 2}};
}

// A consumer that stops on the first code and lets the later ones through, because the list has
// size 1 only after the first append. The code and the wait are taken by value, so they live in
// the coroutine while it is suspended; the list is a pointer and must outlive it.
QCoro::Task<> buscarRetenido(CodigoVenta codigo, QList<CodigoVenta> *vistos, EsperaUnica<bool> retener) {
    *vistos << codigo;
    if (vistos->size() == 1)
        co_await retener;
}

QStringList textos(const QList<CodigoVenta> &codigos) {
    QStringList lista;
    for (const CodigoVenta &c : codigos)
        lista << c.codigo;
    return lista;
}

} // namespace

class TestScannerCuenta final : public QObject {
    Q_OBJECT
    StandInServer server;

    // Replaces the reply in force. A delay keeps the poll in flight long enough for the test to
    // act in between.
    void responder(const Json &cuerpo, int status = 200, int demoraMs = 0) {
        ScriptedReply r = ScriptedReply::json(cuerpo, status);
        r.delayMs = demoraMs;
        server.on("POST", kRuta, r);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        // Each test starts with a user who has a pharmacy, no counted requests and a reply without
        // events; a test that needs another reply sets it afterwards.
        ApiService::aplicarUsuarioActual(usuario(9));
        server.clearRequests();
        responder(Json{{"ok", true}, {"eventos", Json::array()}});
    }

    // Every code of one reply, in the reply's order, the later ones while the
    // first one's search still runs.
    void codigosDeUnaRespuestaEnOrden() {
        // Seven events give four codes: 111, 222 without its spaces, 333 and 111 again. The plain
        // text, the empty object and the empty code are skipped, the text "null" gives way to
        // code, and a repeated code is kept because it is another scan.
        responder(Json::parse(R"({"ok":true,"eventos":[
            {"codigo":"111"}, {"code":" 222 "}, "no es un evento", {}, {"codigo":""},
            {"codigo":"null","code":"333"}, {"codigo":"111"}]})"));
        ColaCodigos cola;
        QList<CodigoVenta> vistos;
        EsperaUnica<bool> retener;
        cola.setConsumidor([&](CodigoVenta c) { return buscarRetenido(std::move(c), &vistos, retener); });
        ScannerCuenta scanner(cola);

        // Ends although the consumer is still held on 111, since the poll does not wait for the
        // searches.
        QCoro::waitFor(scanner.consumirScannerCuenta(true));
        QVERIFY(!scanner.consumiendoScannerCuenta());
        QCOMPARE(server.count(kRuta), 1);
        QTRY_COMPARE(textos(vistos), QStringList({"111"}));
        // Four codes were queued and 111 is already with the consumer, which leaves 3.
        QCOMPARE(cola.pendientes(), qsizetype(3));

        retener.completar(true);
        QTRY_COMPARE(textos(vistos), QStringList({"111", "222", "333", "111"}));
        for (const CodigoVenta &c : vistos)
            QCOMPARE(c.origen, OrigenCodigo::scannerCuenta);
    }

    void codigoDeEvento_data() {
        QTest::addColumn<QString>("evento");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("codigo") << R"({"codigo":" A1 "})" << "A1";
        QTest::newRow("code") << R"({"code":"B2"})" << "B2";
        QTest::newRow("codigo gana") << R"({"codigo":"C3","code":"X"})" << "C3";
        // A code that is blank once trimmed counts as missing, so the second key is read.
        QTest::newRow("codigo en blanco") << R"({"codigo":"  ","code":"D4"})" << "D4";
        QTest::newRow("codigo null en texto") << R"({"codigo":"null","code":"E5"})" << "E5";
        QTest::newRow("codigo nulo") << R"({"codigo":null,"code":"F6"})" << "F6";
        // A numeric code is turned into its text.
        QTest::newRow("numero") << R"({"codigo":7501})" << "7501";
        QTest::newRow("sin clave") << R"({"barcode":"1"})" << "";
        QTest::newRow("texto") << R"("7501")" << "";
        // An event must itself be an object: one wrapped in a list is not looked into.
        QTest::newRow("lista") << R"([{"codigo":"1"}])" << "";
    }
    void codigoDeEvento() {
        QFETCH(QString, evento);
        QFETCH(QString, codigo);
        QCOMPARE(ScannerCuenta::_codigoDeEventoScanner(Json::parse(evento.toStdString())), codigo);
    }

    void sinServidorOSinFarmaciaNoPregunta_data() {
        QTest::addColumn<bool>("servidorOnline");
        QTest::addColumn<int>("farmaciaId");
        QTest::newRow("servidor no alcanzable") << false << 9;
        QTest::newRow("sin farmacia") << true << 0;
    }
    void sinServidorOSinFarmaciaNoPregunta() {
        QFETCH(bool, servidorOnline);
        QFETCH(int, farmaciaId);
        // Drops any pharmacy id kept from the user that init set, so the id of 9 cannot answer for
        // a user who has 0.
        ApiService::_olvidarFarmaciaIdCache();
        ApiService::aplicarUsuarioActual(usuario(farmaciaId));
        ColaCodigos cola;
        ScannerCuenta scanner(cola);
        // The skip ends the call before any request could leave.
        QCoro::waitFor(scanner.consumirScannerCuenta(servidorOnline));
        QCOMPARE(server.count(kRuta), 0);
        QVERIFY(!scanner.consumiendoScannerCuenta());
    }

    void unaConsultaALaVez() {
        responder(Json::parse(R"({"ok":true,"eventos":[{"codigo":"1"}]})"), 200, 300);
        ColaCodigos cola;
        ScannerCuenta scanner(cola);
        auto primera = scanner.consumirScannerCuenta(true);
        // The mark is set within the call itself, before control first comes back, so a second
        // poll finds it without the event loop having run.
        QVERIFY(scanner.consumiendoScannerCuenta());
        // Returns without a request while the first reply is still 300 ms away.
        QCoro::waitFor(scanner.consumirScannerCuenta(true));
        QCoro::waitFor(std::move(primera));
        QCOMPARE(server.count(kRuta), 1);
        QVERIFY(!scanner.consumiendoScannerCuenta());
        // With the first poll finished, the next one must ask again, which takes the count to 2.
        QCoro::waitFor(scanner.consumirScannerCuenta(true));
        QCOMPARE(server.count(kRuta), 2);
    }

    // A failed poll queues nothing and leaves no mark behind.
    void fallo_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        // The body is a good one with a code in it, so only the status can make the poll fail.
        QTest::newRow("500") << 500 << QByteArray(R"({"ok":true,"eventos":[{"codigo":"1"}]})");
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok":false,"eventos":[{"codigo":"1"}]})");
        QTest::newRow("no es JSON") << 200 << QByteArray("<html>");
    }
    void fallo() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        server.on("POST", kRuta, ScriptedReply::raw(status, cuerpo, "application/json"));
        ColaCodigos cola;
        ScannerCuenta scanner(cola);
        QCoro::waitFor(scanner.consumirScannerCuenta(true));
        QCOMPARE(server.count(kRuta), 1);
        QCOMPARE(cola.pendientes(), qsizetype(0));
        // Nothing pending could also mean that the code was already being handled; this rules that
        // out.
        QVERIFY(!cola.atendiendo());
        QVERIFY(!scanner.consumiendoScannerCuenta());
    }

    // The dashboard ended while the reply travelled: nothing is queued.
    void colaCerradaNoToma() {
        responder(Json::parse(R"({"ok":true,"eventos":[{"codigo":"1"},{"codigo":"2"}]})"), 200, 200);
        ColaCodigos cola;
        ScannerCuenta scanner(cola);
        auto consulta = scanner.consumirScannerCuenta(true);
        // Closes the queue during the 200 ms that the reply takes: the request has been sent and
        // counts, but its two codes are dropped.
        cola.cerrar();
        QCoro::waitFor(std::move(consulta));
        QCOMPARE(server.count(kRuta), 1);
        QCOMPARE(cola.pendientes(), qsizetype(0));
        QVERIFY(!scanner.consumiendoScannerCuenta());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestScannerCuenta)
#include "test_scanner_cuenta.moc"
