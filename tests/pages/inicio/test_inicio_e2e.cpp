// The start road as a user walks it, in the real program window against the
// sample pharmacy: first start, a wrong and a right password, the dashboard
// and its full load, the logout back to the selection screen, a PIN, and
// "Cambiar farmacia"; a restart that opens the dashboard of a sole
// administrator straight away while the token is still that user's; and
// closing the window from each of the pages of the start road; and the
// counter: scanned codes charged and printed, then a sale kept while the
// server is away and sent once after a restart.

#include "pages/inicio/inicio_prueba.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "pages/inicio/ventana_prueba.h"
#include "services/actualizacion/pc_update_service.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/impresion/ticket_print_service.h"
#include "support/cliente_crudo.h"
#include "support/widgets_prueba.h"
#include "venta/selecciones_venta.h"
#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/page_host.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace inicio_prueba;
using namespace ventana_prueba;

namespace {

constexpr int kEspera = 15000;

// The full load of the dashboard, one request per list; the active sessions
// and the administrator notifications only for an administrator.
const QStringList kCargaCompleta = {
    QStringLiteral("/api/inicio/resumen-completo/1"),
    QStringLiteral("/api/inventario/listar"),
    QStringLiteral("/api/ventas/historial"),
    QStringLiteral("/api/clientes/listar"),
    QStringLiteral("/api/proveedores/listar"),
    QStringLiteral("/api/usuarios/listar"),
    QStringLiteral("/api/soporte/tickets/listar"),
    QStringLiteral("/api/ia/sugerencias-compra"),
    QStringLiteral("/api/imagenes-producto/pendientes"),
    QStringLiteral("/api/sucursales/listar"),
    QStringLiteral("/api/configuracion/farmacia"),
    QStringLiteral("/api/configuracion/modulo/impresoras/1"),
    QStringLiteral("/api/corte-caja/resumen-hoy"),
    QStringLiteral("/api/recetas/listar"),
};
const QStringList kSoloAdministrador = {QStringLiteral("/api/sesiones/activas"),
                                        QStringLiteral("/api/notificaciones/admin")};

void pulsarEnDialogo(const char *dialogo, const char *boton) {
    QTRY_VERIFY(dialogoVisible(QString::fromLatin1(dialogo)));
    pulsar(dialogoVisible(QString::fromLatin1(dialogo)), boton);
}

int marcasEnUso(const StandInServer &server, bool enUso) {
    int n = 0;
    for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/api/usuarios/actividad")))
        n += r.json().value("en_uso", !enUso) == enUso ? 1 : 0;
    return n;
}

// Keeps the PDF and the texts of every ticket instead of printing it.
class DialogoGuardaPdf final : public impresion::DialogoImpresionPdf {
public:
    QList<std::pair<QByteArray, QStringList>> impresos;

    QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()> documento, impresion::ModeloTicket modelo, QString,
                              int) override {
        impresos.append({documento(), modelo.textos()});
        co_return;
    }
};

void contestarPregunta(const char *boton) {
    QTRY_VERIFY(dialogoVisible(QStringLiteral("preguntaImprimirTicket")));
    pulsar(dialogoVisible(QStringLiteral("preguntaImprimirTicket")), boton);
}

} // namespace

// Calls `alOcultarse` when its window hides.
class VigiaOcultar final : public QObject {
public:
    explicit VigiaOcultar(std::function<void()> alOcultarse) : _alOcultarse(std::move(alOcultarse)) {}

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() == QEvent::Hide)
            _alOcultarse();
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::function<void()> _alOcultarse;
};

class TestInicioE2e final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    QTemporaryDir bases;

    // From the login page to the loaded dashboard of the administrator.
    void entrarComoAdministrador(BoticelPcApp &ventana) {
        entrarConPassword(ventana, kEspera);
        esperarCargaCompleta(visibleComo<PcDashboardPage>(ventana), true);
    }

    void esperarCargaCompleta(PcDashboardPage *dashboard, bool administrador) {
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().servidorOnline && !dashboard->estado().cargando, kEspera);
        QVERIFY2(dashboard->estado().errorCarga.isEmpty(), qPrintable(dashboard->estado().errorCarga));
        for (const QString &ruta : kCargaCompleta)
            QVERIFY2(server.count(ruta) >= 1, qPrintable(ruta));
        for (const QString &ruta : kSoloAdministrador)
            QVERIFY2((server.count(ruta) >= 1) == administrador, qPrintable(ruta));
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().productosInventario.size(), std::size_t(5), kEspera);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(bases.isValid());
        QVERIFY(testenv::usarServidor(server));
        LocalDb::fijarCarpeta(bases.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        almacenes.reiniciar();
        server.reset();
        demo.emplace(server);
    }

    void caminoDeInicio() {
        BoticelPcApp ventana;
        QCOMPARE(ventana.windowTitle(), QStringLiteral("Boticel PC"));
        ventana.resize(1280, 800);
        ventana.show();

        // First start on this PC: the login page, and nothing sent.
        QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
        auto *login = visibleComo<PcLoginPage>(ventana);
        QVERIFY(server.requests().isEmpty());

        // A wrong password shows the server's error.
        QTest::keyClicks(PRESENTE(login->findChild<QLineEdit *>(QStringLiteral("correoField"))),
                         ServidorDemo::administrador().correo);
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        QVERIFY(password);
        QTest::keyClicks(password, QStringLiteral("no-es-esta"));
        pulsar(login, "entrarButton");
        QTRY_COMPARE(textoSnack(login), QStringLiteral("Correo o contraseña incorrectos"));
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));

        // The right one stores the installation and opens the dashboard.
        password->clear();
        QTest::keyClicks(password, ServidorDemo::administrador().password);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), kEspera);
        QCOMPARE(ventana.host()->count(), 1);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).value("id", 0), 1);
        esperarCargaCompleta(visibleComo<PcDashboardPage>(ventana), true);
        QVERIFY(marcasEnUso(server, true) >= 1);

        // "Cerrar sesion" returns to a gate without direct start: the selection screen.
        server.clearRequests();
        pulsar(visibleComo<PcDashboardPage>(ventana), "cerrarSesion");
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(ventana), kEspera);
        QCOMPARE(ventana.host()->count(), 1);
        QVERIFY(!qobject_cast<InicioFarmaciaInstalada *>(ventana.host()->current())->permitirInicioDirecto());
        QCOMPARE(marcasEnUso(server, false), 1);
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());

        // The cashier's card with the right PIN opens the dashboard again.
        auto *seleccion = visibleComo<SeleccionUsuarioPage>(ventana);
        QTRY_VERIFY_WITH_TIMEOUT(seleccion->grid() && seleccion->grid()->tarjetas().size() == 2, kEspera);
        QCOMPARE(seleccion->nombreMostrado(), ServidorDemo::nombreFarmacia());
        server.clearRequests();
        QTest::mouseClick(seleccion->grid()->tarjetas().at(1), Qt::LeftButton);
        QTRY_VERIFY(dialogoVisible(QStringLiteral("pinDialog")));
        auto *pin =
            PRESENTE(dialogoVisible(QStringLiteral("pinDialog")))->findChild<QLineEdit *>(QStringLiteral("pinField"));
        QTest::keyClicks(pin, ServidorDemo::cajero().pin);
        QTest::keyClick(pin, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), kEspera);
        QCOMPARE(ApiService::usuarioActualId(), int(ServidorDemo::cajero().id));
        esperarCargaCompleta(visibleComo<PcDashboardPage>(ventana), false);

        // Logged out again, "Cambiar farmacia" asks first, then forgets the installation.
        pulsar(visibleComo<PcDashboardPage>(ventana), "cerrarSesion");
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(ventana), kEspera);
        seleccion = visibleComo<SeleccionUsuarioPage>(ventana);
        QTRY_VERIFY(!seleccion->cargando());
        auto *cambiar = seleccion->findChild<QAction *>(QStringLiteral("cambiarFarmacia"));
        QVERIFY(cambiar);
        cambiar->trigger();
        pulsarEnDialogo("cambiarFarmaciaDialog", "cambiarCancelar");
        QTRY_VERIFY(!seleccion->ocupado());
        QVERIFY(!dialogoVisible(QStringLiteral("cambiarFarmaciaDialog")));
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QVERIFY(visibleComo<SeleccionUsuarioPage>(ventana));

        server.clearRequests();
        cambiar->trigger();
        pulsarEnDialogo("cambiarFarmaciaDialog", "cambiarContinuar");
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcLoginPage>(ventana), kEspera);
        QCOMPARE(ventana.host()->count(), 1);
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(server.count(QStringLiteral("/api/logout")), 1);
    }

    // The window's start-up update check: once after the login page's first
    // frame and, having found nothing newer, again when the dashboard opens.
    void revisionDeActualizacionEnInicio() {
        const QString manifiesto = QStringLiteral("/descargas/boticel-pc-update.json");
        PcUpdateService::_restablecer();
        PcUpdateService::entorno().direccionManifiesto = [this, manifiesto] { return server.origin() + manifiesto; };
        server.on("GET", manifiesto, ScriptedReply::raw(404, "{}", "application/json"));
        {
            BoticelPcApp ventana;
            ventana.resize(1280, 800);
            ventana.show();
            QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
            QTRY_COMPARE(server.count(manifiesto), 1);
            QTRY_VERIFY(!PcUpdateService::revisando);
            entrarComoAdministrador(ventana);
            // The dashboard reads it twice after its first frame: the start-up
            // check, then the configuration view's silent read of the panel.
            QTRY_COMPARE(server.count(manifiesto), 3);
            QTRY_VERIFY(!PcUpdateService::revisando);
            QVERIFY(!PcUpdateService::dialogoMostrado);
        }
        PcUpdateService::_restablecer();
    }

    // At the counter: two codes from the local scanner endpoint, "Cobrar" and
    // the ticket; then a sale charged while the server is away outlives the
    // program and goes out once when the server is back.
    void ventaEnElMostrador() {
        QString uuidOffline;
        {
            BoticelPcApp ventana;
            ventana.resize(1280, 800);
            ventana.show();
            entrarComoAdministrador(ventana);
            auto *dashboard = visibleComo<PcDashboardPage>(ventana);
            auto captura = std::make_shared<DialogoGuardaPdf>();
            dashboard->impresion().usarDialogo(captura);
            dashboard->cambiarSeccion(PcSection::ventas);
            QTRY_VERIFY_WITH_TIMEOUT(dashboard->selecciones().sucursalVentaPcId() > 0, kEspera);

            PuenteScanner *puente = dashboard->ciclo().servidorPuenteScanner();
            QVERIFY(puente);
            for (const char *codigo : {"7501000000017", "7501000000048"}) {
                const auto r = testenv::pedirCrudo(puente->puerto(),
                                                   QByteArray("GET /scan?codigo=") + codigo + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                QVERIFY(r);
            }
            QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().carritoPc.size(), std::size_t(2), kEspera);
            pulsar(dashboard, "cobrarVenta");
            contestarPregunta("imprimir");
            QTRY_COMPARE_WITH_TIMEOUT(captura->impresos.size(), 1, kEspera);
            QVERIFY(captura->impresos[0].first.startsWith("%PDF"));
            QVERIFY(captura->impresos[0].second.join(QLatin1Char('\n')).contains(QStringLiteral("Paracetamol")));
            QCOMPARE(server.count(QStringLiteral("/api/ventas/registrar")), 1);
            QVERIFY(dashboard->estado().carritoPc.empty());

            // The server goes away; the sale is kept on this PC.
            testenv::usarServidorApagado();
            const QString cod = QStringLiteral("7501000000055");
            dashboard->ciclo().colaCodigos().encolar(cod, OrigenCodigo::teclado);
            QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().carritoPc.size(), std::size_t(1), kEspera);
            pulsar(dashboard, "cobrarVenta");
            contestarPregunta("no");
            QTRY_COMPARE(VentasOfflineDb::contarPendientes(ServidorDemo::farmaciaId), 1);
            uuidOffline = json::texto(VentasOfflineDb::listarPendientes(ServidorDemo::farmaciaId)[0]["uuid_venta_local"]);
            ventana.close();
        }
        QVERIFY(testenv::usarServidor(server));

        // Opened again with the server back: the admin's PIN, and the queued sale goes out once.
        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        entrarConPin(ventana, 0, ServidorDemo::administrador().pin, kEspera);
        auto *dashboard = visibleComo<PcDashboardPage>(ventana);
        QCOMPARE(dashboard->estado().colaVentasOffline.size(), std::size_t(1));
        dashboard->cambiarSeccion(PcSection::ventas);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->estado().cargando, kEspera);
        pulsar(dashboard, "sincronizarVentasOffline");
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().colaVentasOffline.empty(), kEspera);
        QCOMPARE(uuidsDeVentas(server).count(uuidOffline), 1);
        QCOMPARE(VentasOfflineDb::contarPendientes(ServidorDemo::farmaciaId), 0);
    }

    // A sole administrator whose token is still stored starts straight in
    // the dashboard; closing the window tells the server first.
    void reinicioDeAdministradorSolo() {
        // The sample pharmacy with its administrator alone.
        const ScriptedReply todos = demo->responder(RecordedRequest{.method = "GET", .path = "/api/usuarios/seleccion"});
        Json usuarios = json::campo(json::desdeBytes(todos.body), "usuarios");
        usuarios.erase(1);
        const Json soloAdmin{{"ok", true}, {"usuarios", usuarios}};
        server.on("GET", QStringLiteral("/api/usuarios/seleccion"), ScriptedReply::json(soloAdmin));
        {
            BoticelPcApp ventana;
            ventana.resize(1280, 800);
            ventana.show();
            entrarComoAdministrador(ventana);

            server.clearRequests();
            ventana.close();
            QTRY_VERIFY_WITH_TIMEOUT(!ventana.isVisible(), kEspera);
            QCOMPARE(marcasEnUso(server, false), 1);
        }
        ApiService::aplicarUsuarioActual(Json()); // a new process knows no current user

        server.clearRequests();
        BoticelPcApp reinicio;
        reinicio.resize(1280, 800);
        reinicio.show();
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(reinicio), kEspera);
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/verificar")), 0);
        QCOMPARE(ApiService::usuarioActualId(), int(ServidorDemo::administrador().id));
        esperarCargaCompleta(visibleComo<PcDashboardPage>(reinicio), true);

        // After a logout the same PC asks for the PIN.
        pulsar(visibleComo<PcDashboardPage>(reinicio), "cerrarSesion");
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(reinicio), kEspera);
    }

    // One click on the window's close ends it at once when no in-use mark is
    // pending (login page, selection screen); with the dashboard open the
    // window stays until the server has the dashboard's last mark. The pages
    // are deleted after the close event, never inside it.
    void cerrarLaVentana_data() {
        QTest::addColumn<QString>("pagina");
        QTest::newRow("pagina de acceso") << "login";
        QTest::newRow("seleccion de usuario") << "seleccion";
        QTest::newRow("dashboard") << "dashboard";
    }
    void cerrarLaVentana() {
        QFETCH(QString, pagina);
        const bool conDashboard = pagina == QLatin1String("dashboard");
        // The end mark is answered late, so the window is seen waiting for it.
        server.on("POST", QStringLiteral("/api/usuarios/actividad"), [this](const RecordedRequest &peticion) {
            ScriptedReply respuesta = demo->responder(peticion);
            if (!peticion.json().value("en_uso", true))
                respuesta.delayMs = 300;
            return respuesta;
        });
        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
        if (pagina != QLatin1String("login")) {
            entrarComoAdministrador(ventana);
            if (pagina == QLatin1String("seleccion")) {
                pulsar(visibleComo<PcDashboardPage>(ventana), "cerrarSesion");
                QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(ventana), kEspera);
                QTRY_VERIFY(visibleComo<SeleccionUsuarioPage>(ventana) &&
                            !visibleComo<SeleccionUsuarioPage>(ventana)->cargando());
                QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
            }
        }
        const QPointer<QWidget> mostrada = visible(ventana);
        QVERIFY(mostrada);
        server.clearRequests();
        int marcasAlOcultarse = -1;
        VigiaOcultar vigia([&] { marcasAlOcultarse = marcasEnUso(server, false); });
        ventana.installEventFilter(&vigia);

        ventana.close();
        QCOMPARE(ventana.isVisible(), conDashboard);
        QVERIFY2(mostrada, "a page was deleted inside the close event");
        QTRY_VERIFY_WITH_TIMEOUT(!ventana.isVisible(), kEspera);
        QTRY_VERIFY(mostrada.isNull());
        QCOMPARE(marcasAlOcultarse, conDashboard ? 1 : 0);
        QCOMPARE(marcasEnUso(server, false), conDashboard ? 1 : 0);
        ventana.removeEventFilter(&vigia);
    }
};

BOTICEL_PRUEBA_MAIN(TestInicioE2e)
#include "test_inicio_e2e.moc"
