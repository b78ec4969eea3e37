// A session the server closed is said where the user looks: the top bar's
// chip turns red ("Sesion expirada") and a red notice under it names what to
// do, with the way back to the PIN; "Sincronizar" says why it sent nothing,
// and the queued sale waits on disk for the new session instead of being
// sent again at every health check.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "pages/dashboard/topbar.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_prueba.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_service.h"
#include "services/api/aviso_sesion.h"
#include "services/sesion/auth_session_storage.h"
#include "widgets/snack_bar.h"

#include <QPushButton>
#include <QTest>

namespace {

const QString kRegistrar = QStringLiteral("/api/ventas/registrar");
const QString kTokenExpirado = QStringLiteral("Token expirado, vuelve a iniciar sesion");

Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json ventaPendiente() {
    return Json::parse(R"({"items_json":[{"medicamento_id":5,"cantidad":1}],"cliente_nombre":"Luis",
        "farmacia_id":3,"sucursal_id":2,"metodo_pago":"Efectivo","subtotal_sin_impuesto":50,"total_con_impuesto":50,
        "total":50})");
}

} // namespace

class TestAvisoSesionTablero final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void init() {
        server.reset();
        ApiService::avisoSesion().marcarVigente();
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.on("GET", QStringLiteral("/api/usuarios/listar"),
                  ScriptedReply::json(Json{{"ok", false}, {"error", kTokenExpirado}}, 401));
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", false}, {"error", kTokenExpirado}}, 401));
    }

    void sesionCerradaALaVista() {
        ApiService::aplicarUsuarioActual(admin());
        auto pagina = tablero::abrir(1280, 800);
        bool alPin = false;
        pagina->alCerrarSesion = [&alPin] { alPin = true; };
        VentasOfflineDb::agregarPendiente(ventaPendiente());
        pagina->mostrador().cobro.recargarColaVentasOffline();
        pagina->estado().notificar();

        auto *aviso = pagina->findChild<dashboard::AvisoSesionCerrada *>();
        QVERIFY(aviso);
        QVERIFY(!aviso->isVisible());
        QCOMPARE(pagina->topbar()->chip()->texto(), QStringLiteral("Servidor online"));

        // Any protected request the server refuses for the session tells.
        QVERIFY(!QCoro::waitFor(ApiService::listarUsuarios()).ok);
        QTRY_VERIFY(aviso->isVisible());
        QCOMPARE(aviso->texto(), ApiService::kSesionExpirada + QLatin1Char(' ') + ApiService::kVolverConPin);
        QVERIFY(aviso->texto().contains(QStringLiteral("PIN")));
        QCOMPARE(pagina->topbar()->chip()->texto(), QStringLiteral("Sesion expirada"));
        QCOMPARE(pagina->topbar()->chip()->colorPunto(), QColor(0xFFDC2626));

        // "Sincronizar" tries, is refused, says why, and the sale stays.
        QCoro::waitFor(pagina->mostrador().cobro.sincronizarVentasOfflinePc(false));
        QCOMPARE(server.count(kRegistrar), 1);
        const SnackBar *snack = SnackBar::currentOn(pagina.get());
        QVERIFY(snack);
        QCOMPARE(snack->texto(), QStringLiteral("No se enviaron las ventas offline: ") + ApiService::kSesionExpirada +
                                     QLatin1Char(' ') + ApiService::kVolverConPin);
        QCOMPARE(VentasOfflineDb::contarPendientes(3), 1);
        QVERIFY(pagina->estado().servidorOnline);

        // The health check does not send it again while the session is closed.
        QCoro::waitFor(pagina->ciclo().verificarServidor());
        QCOMPARE(server.count(kRegistrar), 1);

        QTest::mouseClick(aviso->botonPin(), Qt::LeftButton);
        QVERIFY(alPin);

        // A new sign-in clears the notice.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("token-nuevo")));
        QTRY_VERIFY(!aviso->isVisible());
        QCOMPARE(pagina->topbar()->chip()->texto(), QStringLiteral("Servidor online"));
        QVERIFY(tablero::marcasFinalesEnviadas());
    }
};

BOTICEL_PRUEBA_MAIN(TestAvisoSesionTablero)
#include "test_aviso_sesion_tablero.moc"
