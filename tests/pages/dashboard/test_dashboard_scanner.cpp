// The scanner bridge as the dashboard's lifecycle runs it: the endpoint opens
// with the dashboard and closes with it, the tick polls the server's scan
// queue, and every code, typed or scanned, reaches the one sale search hook
// in arrival order.

#include "core/espera_unica.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/state.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "support/cliente_crudo.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kCola = QStringLiteral("/api/pc-scanner/pendientes");

Json admin() {
    return Json{{"id", 1},           {"nombre", "Ana"},       {"usuario", "ana"}, {"correo", "ana@farmacia.mx"},
                {"rol", "admin"},    {"farmacia_id", 9},      {"sucursal_id", 3}};
}

// Records each code the hook is handed, in call order. With retener set, the first search stays
// suspended until retenerPrimera is completed, so a test can pile up further codes behind a search
// that is still running.
struct Busquedas {
    QList<CodigoVenta> vistas;
    EsperaUnica<bool> retenerPrimera;
    bool retener = false;
};

QCoro::Task<> buscar(CodigoVenta codigo, Busquedas *b) {
    // Noted before the wait below, so a search that is being held already shows in vistas.
    b->vistas << codigo;
    if (b->retener && b->vistas.size() == 1) {
        // The coroutine waits on a copy kept in its own frame, while the test completes the member
        // in Busquedas. This works only because both stand for the same wait.
        const EsperaUnica<bool> espera = b->retenerPrimera;
        co_await espera;
    }
}

QStringList textos(const QList<CodigoVenta> &codigos) {
    QStringList lista;
    for (const CodigoVenta &c : codigos)
        lista << c.codigo;
    return lista;
}

PuenteScanner::Opciones enLocal() {
    PuenteScanner::Opciones o;
    o.direccion = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system choose a free port, so a run never depends on a fixed one being
    // available. Tests read the real port back through puerto().
    o.puerto = 0;
    return o;
}

QByteArray pedirCodigo(const QByteArray &codigo) {
    // The empty line after Host ends the request. The code goes into the query as it is, without
    // escaping, so callers must pass characters that are valid in a URL.
    return "GET /scan?codigo=" + codigo + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

class TestDashboardScanner final : public QObject {
    Q_OBJECT
    StandInServer server;
    Json eventos = Json::array();
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<PcDashboardPageState> estado;
    // Holds a reference to *estado, so it is declared after it and is therefore destroyed first.
    std::unique_ptr<PcDashboardCiclo> ciclo;
    Busquedas busquedas;

    // Periods of an hour keep the timers from coming round during a test. A test that wants real
    // polling passes a short tick, such as 100ms.
    void nuevoCiclo(std::chrono::milliseconds tickScanner = 1h) {
        ciclo = std::make_unique<PcDashboardCiclo>(
            *estado, PcDashboardPeriodos{.verificarServidor = 1h, .scannerCuenta = tickScanner, .usuarioEnUso = 1h,
                                         .esperaMarcaFinal = 500ms});
        ciclo->usarPuenteScanner(enLocal());
        ciclo->enganches.buscarProductoVenta = [this](CodigoVenta c) { return buscar(std::move(c), &busquedas); };
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
        // The scan queue hands each batch over once; everything else just answers.
        server.setFallback([this](const RecordedRequest &r) {
            // The exchange returns the pending batch and leaves an empty array behind, so later
            // polls get no events and a code searched twice would point to the client.
            if (r.path == kCola)
                return ScriptedReply::json(Json{{"ok", true}, {"eventos", std::exchange(eventos, Json::array())}});
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }

    // The preferences file and the database folder are pointed at the temporary folder before the
    // token is saved and the state is built, so those steps run against fresh storage for each
    // test.
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        Preferencias::_usarArchivoDePruebas(carpeta->filePath(QStringLiteral("boticel.ini")));
        LocalDb::fijarCarpeta(carpeta->path());
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        ApiService::aplicarUsuarioActual(admin());
        estado = std::make_unique<PcDashboardPageState>();
        busquedas = Busquedas{};
        eventos = Json::array();
        server.clearRequests();
    }

    // The order matters: the cycle goes before the state it refers to, then the final marks that
    // may outlive it are awaited, and only then are the databases closed, before init replaces the
    // folder.
    void cleanup() {
        ciclo.reset();
        estado.reset();
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
        LocalDb::cerrarTodas();
    }

    void elPuenteViveConElTablero() {
        nuevoCiclo();
        QSignalSpy mostrados(ciclo.get(), &PcDashboardCiclo::codigoParaVenta);
        QVERIFY(!ciclo->servidorPuenteScanner());
        QCOMPARE(ciclo->direccionPuenteScanner(), QStringLiteral("No disponible"));
        ciclo->iniciar();
        PuenteScanner *puente = ciclo->servidorPuenteScanner();
        QVERIFY(puente && puente->escuchando());
        // Copied now because the endpoint is gone after terminar, and the late connection at the
        // end still needs the number.
        const quint16 puerto = puente->puerto();
        QVERIFY(ciclo->direccionPuenteScanner().startsWith(QStringLiteral("http://")));
        QVERIFY(ciclo->direccionPuenteScanner().endsWith(QStringLiteral(":%1/scan").arg(puerto)));

        const auto r = testenv::pedirCrudo(puerto, pedirCodigo("7501"));
        QVERIFY(r);
        QCOMPARE(r->cuerpo, PuenteScanner::_respuestaScanner(QStringLiteral("7501")));
        // The HTTP answer does not wait for the search, so the search is polled for instead of
        // being checked at once.
        QTRY_COMPARE(textos(busquedas.vistas), QStringList({"7501"}));
        QCOMPARE(busquedas.vistas.front().origen, OrigenCodigo::puenteLocal);
        QCOMPARE(estado->seccionActual, PcSection::ventas);
        QCOMPARE(mostrados.size(), 1);
        QCOMPARE(mostrados.front().front().value<CodigoVenta>().codigo, QStringLiteral("7501"));

        QCoro::waitFor(ciclo->terminar());
        QVERIFY(!ciclo->servidorPuenteScanner());
        QCOMPARE(ciclo->direccionPuenteScanner(), QStringLiteral("No disponible"));
        QVERIFY(ciclo->colaCodigos().cerrada());
        // A client that tries the old port after the end must find itself closed without having
        // received a single byte.
        testenv::Cliente tarde(puerto);
        QTRY_VERIFY(tarde.cerrado());
        QVERIFY(tarde.recibido.isEmpty());
    }

    // Two codes of one poll and one from the endpoint, all while the first
    // search still runs: each is searched, in arrival order.
    void codigosDeLaColaDelServidorYDelPuente() {
        busquedas.retener = true;
        // The two events name their code with different keys, "codigo" and "code", and both must
        // be read.
        eventos = Json::parse(R"([{"codigo":"111"},{"code":"222"}])");
        nuevoCiclo(100ms);
        ciclo->iniciar();
        QTRY_COMPARE(textos(busquedas.vistas), QStringList({"111"}));
        QCOMPARE(busquedas.vistas.front().origen, OrigenCodigo::scannerCuenta);

        const auto r = testenv::pedirCrudo(ciclo->servidorPuenteScanner()->puerto(), pedirCodigo("333"));
        QVERIFY(r);
        QCOMPARE(r->cuerpo, PuenteScanner::_respuestaScanner(QStringLiteral("333")));
        // A second request to the queue shows that polling goes on while the search for 111 is
        // held. The next line then shows that neither 222 nor 333 has overtaken it.
        QTRY_VERIFY(server.count(kCola) >= 2);
        QCOMPARE(textos(busquedas.vistas), QStringList({"111"}));

        busquedas.retenerPrimera.completar(true);
        QTRY_COMPARE(textos(busquedas.vistas), QStringList({"111", "222", "333"}));
        QCOMPARE(busquedas.vistas[1].origen, OrigenCodigo::scannerCuenta);
        QCOMPARE(busquedas.vistas[2].origen, OrigenCodigo::puenteLocal);
    }

    // The poll asks only while the server is reachable.
    void sinServidorNoSeConsulta() {
        // iniciar is not called, so the two explicit polls are the only ones that can reach the
        // server and the counts 0 and 1 are exact.
        nuevoCiclo();
        estado->servidorOnline = false;
        QCoro::waitFor(ciclo->consumirScannerCuenta());
        QCOMPARE(server.count(kCola), 0);
        estado->servidorOnline = true;
        QCoro::waitFor(ciclo->consumirScannerCuenta());
        QCOMPARE(server.count(kCola), 1);
        QVERIFY(!estado->consumiendoScannerCuenta);
    }

    // Typed text goes through the same queue without moving the dashboard.
    void textoTecleado() {
        nuevoCiclo();
        // The queue takes codes without iniciar having run, and trims the surrounding spaces
        // before the search sees the text.
        QVERIFY(ciclo->colaCodigos().encolar(QStringLiteral(" amoxicilina "), OrigenCodigo::teclado));
        QTRY_COMPARE(textos(busquedas.vistas), QStringList({"amoxicilina"}));
        QCOMPARE(busquedas.vistas.front().origen, OrigenCodigo::teclado);
        QCOMPARE(estado->seccionActual, PcSection::inicio);
    }

    // Without the scanner wired in (a test of the lifecycle, a frame without
    // server) the start opens no endpoint.
    void sinPuenteNoSeAbreNada() {
        // Built by hand because nuevoCiclo would wire the scanner in through usarPuenteScanner.
        ciclo = std::make_unique<PcDashboardCiclo>(
            *estado, PcDashboardPeriodos{.verificarServidor = 1h, .scannerCuenta = 1h, .usuarioEnUso = 1h});
        ciclo->iniciar();
        QVERIFY(!ciclo->servidorPuenteScanner());
        QCOMPARE(ciclo->direccionPuenteScanner(), QStringLiteral("No disponible"));
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardScanner)
#include "test_dashboard_scanner.moc"
