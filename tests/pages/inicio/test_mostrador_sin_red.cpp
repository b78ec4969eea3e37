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
#include "pages/inicio/ventana_prueba.h"
#include "pages/venta/venta_piezas.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"
#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/ventas_en_disco.h"
#include "venta/selecciones_venta.h"
#include "widgets/page_host.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace inicio_prueba;
using namespace ventana_prueba;

namespace {

constexpr int kEspera = 15000;
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");
const QString kCodigo = QStringLiteral("7501000000055");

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
        entrarConPassword(ventana, kEspera);
        auto *dashboard = visibleComo<PcDashboardPage>(ventana);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->estado().servidorOnline && !dashboard->estado().cargando, kEspera);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->estado().productosInventario.size(), std::size_t(5), kEspera);
    }

    // The administrator's card on the selection screen and its PIN.
    void entrarConPin(BoticelPcApp &ventana) {
        ventana_prueba::entrarConPin(ventana, 0, ServidorDemo::administrador().pin, kEspera);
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
            QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana) &&
                                         !visibleComo<PcDashboardPage>(ventana)->estado().cargando,
                                     kEspera);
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
            QCOMPARE(pruebas::ventasEnDisco(), QStringList{uuid + QStringLiteral(" pendiente")});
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
        QCOMPARE(pruebas::ventasEnDisco(), QStringList{uuid + QStringLiteral(" sincronizada")});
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

BOTICEL_PRUEBA_MAIN(TestMostradorSinRed)
#include "test_mostrador_sin_red.moc"
