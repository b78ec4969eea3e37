// The counter in the real program window against the sample pharmacy when
// the network is gone: a restart with the server refusing connections, the
// PIN checked on this PC, products found in the stored copy of the
// inventory and a sale kept until the server is back; and a sale whose
// program dies while the server keeps its reply, resent once after a
// restart under the same uuid.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "pages/venta/venta_piezas.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "venta/selecciones_venta.h"
#include "widgets/page_host.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace inicio_prueba;

namespace {

constexpr int kEspera = 15000;
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");
const QString kCodigo = QStringLiteral("7501000000055");

QWidget *visible(const BoticelPcApp &ventana) {
    QWidget *arriba = ventana.host()->current();
    if (auto *gate = qobject_cast<InicioFarmaciaInstalada *>(arriba))
        return gate->paginaElegida();
    return arriba;
}

template <typename T> T *visibleComo(const BoticelPcApp &ventana) {
    return qobject_cast<T *>(visible(ventana));
}

void pulsar(QWidget *raiz, const char *nombre) {
    auto *boton = raiz->findChild<QAbstractButton *>(QString::fromLatin1(nombre));
    QVERIFY2(boton, nombre);
    QTest::mouseClick(boton, Qt::LeftButton);
}

QStringList uuidsDeVentas(const StandInServer &server) {
    QStringList uuids;
    for (const RecordedRequest &r : server.requestsTo(kRegistrar))
        uuids << json::texto(json::campo(r.json(), "uuid_venta_local"));
    return uuids;
}

// Every row of the sales store, as "<uuid> <estado_sync>".
QStringList filasEnDisco() {
    QSqlQuery q = LocalDb::ejecutar(VentasOfflineDb::database(),
                                    QStringLiteral("SELECT uuid_venta_local, estado_sync FROM ventas_offline"));
    QStringList filas;
    while (q.next())
        filas << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    return filas;
}

// What a new process knows at its start: nobody signed in, no store open.
void comoNuevoProceso() {
    ApiService::aplicarUsuarioActual(Json());
    LocalDb::cerrarTodas();
}

} // namespace

class TestMostradorSinRed final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    std::unique_ptr<QTemporaryDir> bases;

    void entrarComoAdministrador(BoticelPcApp &ventana) {
        QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
        auto *login = visibleComo<PcLoginPage>(ventana);
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("correoField")), QStringLiteral("admin"));
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("passwordField")),
                         ServidorDemo::administrador().password);
        pulsar(login, "entrarButton");
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), kEspera);
        auto *dashboard = visibleComo<PcDashboardPage>(ventana);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().servidorOnline && !dashboard->estado().cargando, kEspera);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().productosInventario.size(), std::size_t(5), kEspera);
    }

    // The administrator's card on the selection screen and its PIN.
    void entrarConPin(BoticelPcApp &ventana) {
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(ventana), kEspera);
        auto *seleccion = visibleComo<SeleccionUsuarioPage>(ventana);
        QTRY_VERIFY_WITH_TIMEOUT(seleccion->grid() && seleccion->grid()->tarjetas().size() == 2, kEspera);
        QTest::mouseClick(seleccion->grid()->tarjetas().at(0), Qt::LeftButton);
        QTRY_VERIFY(dialogoVisible(QStringLiteral("pinDialog")));
        auto *pin = dialogoVisible(QStringLiteral("pinDialog"))->findChild<QLineEdit *>(QStringLiteral("pinField"));
        QTest::keyClicks(pin, ServidorDemo::administrador().pin);
        QTest::keyClick(pin, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), kEspera);
    }

    // A code typed at the counter, in the cart.
    void alCarrito(PcDashboardPage *dashboard) {
        dashboard->ciclo().colaCodigos().encolar(kCodigo, OrigenCodigo::teclado);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().carritoPc.size(), std::size_t(1), kEspera);
    }

private Q_SLOTS:
    void initTestCase() {
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        almacenes.reiniciar();
        bases = std::make_unique<QTemporaryDir>();
        QVERIFY(bases->isValid());
        LocalDb::fijarCarpeta(bases->path());
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        demo.emplace(server);
    }

    // The server refuses connections from the start: the PIN is checked on
    // this PC, the products come from the copy the last load stored (and
    // say so), a sale is kept, and it goes out once when the server is back.
    void reinicioSinServidor() {
        {
            BoticelPcApp ventana;
            ventana.resize(1280, 800);
            ventana.show();
            entrarComoAdministrador(ventana);
            // The server checks the PIN once, and this PC keeps it for later.
            pulsar(visibleComo<PcDashboardPage>(ventana), "cerrarSesion");
            entrarConPin(ventana);
            QTRY_VERIFY_WITH_TIMEOUT(!visibleComo<PcDashboardPage>(ventana)->estado().cargando, kEspera);
            ventana.close();
            QTRY_VERIFY_WITH_TIMEOUT(!ventana.isVisible(), kEspera);
        }
        comoNuevoProceso();
        testenv::usarServidorApagado();

        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        entrarConPin(ventana);
        auto *dashboard = visibleComo<PcDashboardPage>(ventana);
        dashboard->cambiarSeccion(PcSection::ventas);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().productosInventario.size(), std::size_t(5), kEspera);
        QVERIFY(!dashboard->estado().servidorOnline);
        QVERIFY(dashboard->estado().errorCarga.isEmpty());
        QTRY_VERIFY(dashboard->findChild<venta::VentaNotice *>(QStringLiteral("avisoInventarioLocal")));
        auto *aviso = dashboard->findChild<venta::VentaNotice *>(QStringLiteral("avisoInventarioLocal"));
        QVERIFY2(aviso->texto().startsWith(QStringLiteral("Inventario local del ")) &&
                     aviso->texto().endsWith(QStringLiteral(": sin conexion")),
                 qPrintable(aviso->texto()));
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->selecciones().sucursalVentaPcId() > 0, kEspera);

        alCarrito(dashboard);
        pulsar(dashboard, "cobrarVenta");
        QTRY_VERIFY(dialogoVisible(QStringLiteral("preguntaImprimirTicket")));
        pulsar(dialogoVisible(QStringLiteral("preguntaImprimirTicket")), "no");
        QTRY_COMPARE(VentasOfflineDb::contarPendientes(ServidorDemo::farmaciaId), 1);
        const QString uuid =
            json::texto(VentasOfflineDb::listarPendientes(ServidorDemo::farmaciaId)[0]["uuid_venta_local"]);
        QCOMPARE(server.count(kRegistrar), 0);

        // The server is back: the sale goes out once, and the next load
        // that reaches the server replaces the copy on screen.
        QVERIFY(testenv::usarServidor(server));
        QTRY_VERIFY(dashboard->findChild<QAbstractButton *>(QStringLiteral("sincronizarVentasOffline")));
        pulsar(dashboard, "sincronizarVentasOffline");
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().colaVentasOffline.empty(), kEspera);
        QCOMPARE(uuidsDeVentas(server), QStringList{uuid});
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().servidorOnline && !dashboard->estado().cargando, kEspera);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().avisoInventarioLocal.isEmpty(), kEspera);
        QTRY_VERIFY(!dashboard->findChild<venta::VentaNotice *>(QStringLiteral("avisoInventarioLocal")));
        QCOMPARE(VentasOfflineDb::contarPendientes(ServidorDemo::farmaciaId), 0);
    }

    // The program dies while the server keeps the sale's reply: the sale is
    // on disk already, and after a restart it goes out once more under the
    // same uuid; the server's de-duplication keeps one sale.
    void cobroInterrumpidoSeReenviaUnaVez() {
        QString uuid;
        {
            BoticelPcApp ventana;
            ventana.resize(1280, 800);
            ventana.show();
            entrarComoAdministrador(ventana);
            auto *dashboard = visibleComo<PcDashboardPage>(ventana);
            dashboard->cambiarSeccion(PcSection::ventas);
            QTRY_VERIFY_WITH_TIMEOUT(dashboard->selecciones().sucursalVentaPcId() > 0, kEspera);
            alCarrito(dashboard);
            server.hold(kRegistrar);
            pulsar(dashboard, "cobrarVenta");
            QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(kRegistrar), 1, kEspera);
            uuid = uuidsDeVentas(server).first();
            QCOMPARE(filasEnDisco(), QStringList{uuid + QStringLiteral(" pendiente")});
        }
        // The program is gone; the server booked the sale, and no answer of it
        // confirmed it.
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar, ScriptedReply::raw(503, "down")));
        QTRY_COMPARE_WITH_TIMEOUT(VentasOfflineDb::contarPendientes(ServidorDemo::farmaciaId), 1, kEspera);
        comoNuevoProceso();

        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        entrarConPin(ventana);
        auto *dashboard = visibleComo<PcDashboardPage>(ventana);
        QCOMPARE(dashboard->estado().colaVentasOffline.size(), std::size_t(1));
        dashboard->cambiarSeccion(PcSection::ventas);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->estado().cargando, kEspera);
        pulsar(dashboard, "sincronizarVentasOffline");
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().colaVentasOffline.empty(), kEspera);
        QCOMPARE(uuidsDeVentas(server), (QStringList{uuid, uuid}));
        QCOMPARE(filasEnDisco(), QStringList{uuid + QStringLiteral(" sincronizada")});
        // The reload after the upload lists the day's sales: that one once.
        auto conUuid = [dashboard, &uuid] {
            int n = 0;
            for (const Json &v : dashboard->estado().historialVentas)
                n += json::texto(json::campo(v, "uuid_venta_local")) == uuid ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(conUuid(), 1, kEspera);
    }
};

QTEST_MAIN(TestMostradorSinRed)
#include "test_mostrador_sin_red.moc"
