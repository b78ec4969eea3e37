// The start road as a user walks it, in the real program window against the
// sample pharmacy: first start, a wrong and a right password, the dashboard
// and its full load, the logout back to the selection screen, a PIN, and
// "Cambiar farmacia"; and a restart that opens the dashboard of a sole
// administrator straight away while the token is still that user's.

#include "gui/inicio_prueba.h"
#include "pages/pc_dashboard_page.h"
#include "pages/pc_dashboard_state.h"
#include "pages/pc_desktop_app.h"
#include "pages/pc_login_page.h"
#include "pages/seleccion_usuario_page.h"
#include "services/local_db.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/page_host.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace inicio_prueba;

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

// The page the user sees: what the gate chose, or the page on top.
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

} // namespace

class TestInicioE2e final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    QTemporaryDir bases;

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
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("correoField")),
                         ServidorDemo::administrador().correo);
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordField"));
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
        auto *pin = dialogoVisible(QStringLiteral("pinDialog"))->findChild<QLineEdit *>(QStringLiteral("pinField"));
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
            QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
            auto *login = visibleComo<PcLoginPage>(ventana);
            QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("correoField")), QStringLiteral("admin"));
            QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("passwordField")),
                             ServidorDemo::administrador().password);
            pulsar(login, "entrarButton");
            QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), kEspera);
            esperarCargaCompleta(visibleComo<PcDashboardPage>(ventana), true);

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
};

QTEST_MAIN(TestInicioE2e)
#include "test_inicio_e2e.moc"
