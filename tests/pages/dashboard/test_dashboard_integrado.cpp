// The real dashboard page with its lifecycle, shown in a page host against
// the stand-in server: the start loads everything, "Recargar" loads again and
// "Cerrar sesion" ends the turn and hands back to the start-up gate; the
// page keeps the periods and the end wait it is built with.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "widgets/chat_piezas.h"
#include "widgets/page_host.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestDashboardIntegrado final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Holds the preferences file and the local database folder for the whole run, and is deleted
    // with the test object.
    QTemporaryDir carpeta;

    // Clicks a button found by object name at any depth below the given widget. The check returns
    // from this helper before a null button could be clicked, and its message is the name that was
    // not found.
    static void pulsar(QWidget *raiz, const char *nombre) {
        auto *boton = raiz->findChild<QAbstractButton *>(QString::fromLatin1(nombre));
        QVERIFY2(boton, nombre);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

private Q_SLOTS:
    // Runs once before all tests. The server, the preferences file and the database folder must be
    // redirected before any page is built, or a page would start with the usual ones.
    void initTestCase() {
        QVERIFY(carpeta.isValid());
        QVERIFY(testenv::usarServidor(server));
        Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
        LocalDb::fijarCarpeta(carpeta.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        server.reset();
        // Answers the paths a test has not scripted. Only the inventory carries data, one product
        // of pharmacy 9, the same pharmacy as the user below; other paths get a bare ok, so a
        // history without a sales list must still load without error.
        server.setFallback([](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/inventario/listar"))
                return ScriptedReply::json(Json::parse(
                    R"({"ok":true,"medicamentos":[{"id":5,"nombre":"Paracetamol","existencia":2,"farmacia_id":9}]})"));
            return ScriptedReply::json(Json{{"ok", true}});
        });
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        ApiService::aplicarUsuarioActual(
            Json::parse(R"({"id":1,"nombre":"Ana","correo":"ana@farmacia.mx","rol":"admin","farmacia_id":9})"));
    }

    // Runs after each test, when its local host is already gone. Waiting for the closing marks
    // keeps a late request of one page from reaching the server during the next test.
    void cleanup() { QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales()); }

    void startReloadAndLogout() {
        PageHost host;
        auto *pagina = new PcDashboardPage;
        pagina->iniciarAlMostrarse();
        // Empty until the callback runs, which tells "not called yet" apart from "called with
        // false".
        std::optional<bool> volvio;
        pagina->ciclo().setVolverAlInicio([&volvio](bool directo) { volvio = directo; });
        host.push(pagina);
        host.resize(1280, 800);
        host.show();

        QTRY_VERIFY_WITH_TIMEOUT(!pagina->estado().cargando, 10000);
        QVERIFY2(pagina->estado().errorCarga.isEmpty(), qPrintable(pagina->estado().errorCarga));
        QCOMPARE(pagina->estado().productosInventario.size(), 1u);
        QVERIFY(pagina->estado().servidorOnline);
        QVERIFY(server.count(QStringLiteral("/api/ventas/historial")) >= 1);

        // The count is taken before the click. Waiting for it to grow comes first because cargando
        // may still be false just after the click, and waiting on that alone could pass before the
        // reload begins.
        const int cargas = server.count(QStringLiteral("/api/ventas/historial"));
        pulsar(pagina, "recargar");
        QTRY_VERIFY_WITH_TIMEOUT(server.count(QStringLiteral("/api/ventas/historial")) > cargas, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->estado().cargando, 10000);

        pulsar(pagina, "cerrarSesion");
        QTRY_VERIFY_WITH_TIMEOUT(volvio.has_value(), 10000);
        // Logging out must hand back with false, and by then both the user in memory and the saved
        // token must be cleared.
        QCOMPARE(*volvio, false);
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
    }

    // A sales history that did not load is said plainly by the assistant,
    // with how to try again, never as a day without sales; "Recargar" brings
    // it and the report.
    void ventasQueNoCarganSeDicen() {
        const QString historial = QStringLiteral("/api/ventas/historial");
        // Only the history fails, with a 500; the inventory still comes from the fallback, so the
        // page ends its load with part of its data.
        server.on("GET", historial, ScriptedReply::json({{"ok", false}, {"error", "fallo"}}, 500));
        PageHost host;
        auto *pagina = new PcDashboardPage;
        pagina->iniciarAlMostrarse();
        host.push(pagina);
        host.resize(1280, 800);
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->estado().cargando, 10000);
        QVERIFY(server.count(historial) >= 1);

        IaFloatingSurface *ia = pagina->iaFlotante();
        QVERIFY(ia);
        QTest::mouseClick(ia->lanzador(), Qt::LeftButton);
        QVERIFY(ia->entrada());
        // Sends a question with Return and waits for two more messages, the question and its
        // answer: from 1 message it waits for 3. It returns a text on timeout because the QVERIFY
        // macros cannot return from a lambda that yields a QString.
        auto preguntar = [&](const QString &pregunta) -> QString {
            const std::size_t antes = pagina->estado().mensajesChatIa.size();
            ia->entrada()->setPlainText(pregunta);
            QTest::keyClick(ia->entrada(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return pagina->estado().mensajesChatIa.size() == antes + 2; }, 10000))
                return QStringLiteral("sin respuesta");
            return pagina->estado().mensajesChatIa.back().texto;
        };
        const QString sinVentas = preguntar(QStringLiteral("ventas de hoy"));
        QVERIFY2(sinVentas.contains(asistente::avisoVentasNoCargadas(asistente::EstadoCarga::fallida)),
                 qPrintable(sinVentas));
        // A zero total would read as a day without sales, so it must be absent, while the
        // inventory that did load is still reported.
        QVERIFY(!sinVentas.contains(QStringLiteral("$0.00")));
        QVERIFY(sinVentas.contains(QStringLiteral("Inventario: 1 producto(s)")));

        // The sale has no quantity, and the answer below expects it to count as one unit: 1
        // ticket, 1 unit, $267.00.
        server.on("GET", historial,
                  ScriptedReply::json(
                      Json::parse(R"({"ok":true,"ventas":[{"total":267,"producto":"Gasas","farmacia_id":9}]})")));
        const int cargas = server.count(historial);
        pulsar(pagina, "recargar");
        QTRY_VERIFY_WITH_TIMEOUT(server.count(historial) > cargas, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->estado().cargando, 10000);
        const QString conVentas = preguntar(QStringLiteral("ventas de hoy"));
        QVERIFY2(conVentas.contains(QStringLiteral("Ventas: 1 ticket(s), 1 unidad(es), total $267.00.")),
                 qPrintable(conVentas));
    }

    // A health check every 15 s, a scan-queue fetch every second, a heartbeat
    // every 30 s; at its end the page's in-use mark is waited for 2 s at most.
    void periodosDelTablero() {
        PageHost host;
        // A plain page goes underneath so that pop() has something to return to when it removes
        // the dashboard.
        host.push(new QWidget);
        auto *pagina = new PcDashboardPage;
        pagina->iniciarAlMostrarse();
        host.push(pagina);
        host.resize(1280, 800);
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->estado().cargando, 10000);

        const PcDashboardCiclo &ciclo = pagina->ciclo();
        const std::pair<QTimer *, int> esperados[] = {{ciclo.timerVerificarServidor(), 15000},
                                                      {ciclo.timerScannerCuenta(), 1000},
                                                      {ciclo.timerUsuarioEnUso(), 30000}};
        for (const auto &[timer, ms] : esperados) {
            QVERIFY(timer);
            QCOMPARE(timer->interval(), ms);
            QVERIFY(timer->isActive());
            QVERIFY(!timer->isSingleShot());
        }

        const QString actividad = QStringLiteral("/api/usuarios/actividad");
        // Held only after the load has finished, so the request caught is the mark sent as the
        // page closes. With no reply coming, only the time limit can end the wait.
        server.hold(actividad);
        QElapsedTimer reloj;
        // The clock starts when the page is destroyed, so isValid() further down also proves that
        // the destruction took place.
        connect(pagina, &QObject::destroyed, this, [&reloj] { reloj.start(); });
        QVERIFY(host.pop());
        QTRY_COMPARE(server.heldCount(actividad), 1);
        QVERIFY(reloj.isValid());
        qint64 fin = -1;
        // Connected instead of waited for, so the event loop keeps running and -1 in fin means the
        // wait has not ended.
        QCoro::connect(PcDashboardCiclo::esperarMarcasFinales(), this, [&] { fin = reloj.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(fin >= 0, 10000);
        // The lower bound sits a little under the 2000 ms limit to allow for timer slack, and the
        // upper one leaves room for a slow machine. An end at 300 ms would mean the mark was not
        // waited for.
        QVERIFY2(fin >= 1850 && fin < 6000, qPrintable(QString::number(fin)));
        // Released only after the measurement, since an earlier reply would have ended the wait
        // before its limit.
        server.releaseAll();
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardIntegrado)
#include "test_dashboard_integrado.moc"
