// What the server says of the session, on the wire: a 401 or 403 that speaks
// of a closed or expired session closes it for the whole program, a later
// success of a protected path or a new sign-in opens it again, and public
// paths (a wrong PIN, the health check) say nothing. The queued sales stop
// at the first such refusal and wait, kept, with the reason.

#include "services/almacenes/local_db.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_service.h"
#include "services/api/aviso_sesion.h"
#include "services/sesion/auth_session_storage.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ApiService;

namespace {

const QString kUsuarios = QStringLiteral("/api/usuarios/listar");
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");

Json venta() {
    return Json::parse(R"({"items_json":[{"medicamento_id":5,"cantidad":1}],"cliente_nombre":"Luis",
        "farmacia_id":9,"sucursal_id":3,"metodo_pago":"Efectivo","subtotal_sin_impuesto":50,"total_con_impuesto":50,
        "total":50})");
}

} // namespace

class TestAvisoSesion final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;

private Q_SLOTS:
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        LocalDb::fijarCarpeta(carpeta->path());
        QVERIFY(testenv::usarServidor(server));
        aplicarUsuarioActual(Json::parse(R"({"id":7,"nombre":"Ana","rol":"cajero","farmacia_id":9,"sucursal_id":2})"));
        server.reset();
        avisoSesion().marcarVigente();
    }

    void respuestasDeRutasProtegidas_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("token expirado") << 401 << "Token expirado" << kSesionExpirada;
        QTest::newRow("sesion cerrada 403") << 403 << "Sesion cerrada" << kSesionExpirada;
        QTest::newRow("otro dispositivo") << 401 << "Se inicio sesion en otro dispositivo" << kSesionOtroDispositivo;
        QTest::newRow("permiso") << 403 << "Permiso insuficiente" << QString();
        QTest::newRow("servidor caido") << 500 << "Sesion del servidor" << QString();
    }

    void respuestasDeRutasProtegidas() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, esperado);
        QSignalSpy cambios(&avisoSesion(), &AvisoSesion::cambio);
        server.on("GET", kUsuarios, ScriptedReply::json(Json{{"ok", false}, {"error", error}}, status));
        const ListaApi lista = QCoro::waitFor(listarUsuarios());
        QVERIFY(!lista.ok);
        QCOMPARE(avisoSesion().textoCerrada(), esperado);
        QCOMPARE(cambios.count(), esperado.isEmpty() ? 0 : 1);

        // The same token working again on a protected path opens it.
        server.on("GET", kUsuarios, ScriptedReply::json(Json{{"ok", true}, {"usuarios", Json::array()}}));
        QVERIFY(QCoro::waitFor(listarUsuarios()).ok);
        QVERIFY(!avisoSesion().cerrada());
    }

    // A wrong PIN is a 401 too, and the health check answers anyone: neither
    // says the session ended, nor that it holds.
    void rutasPublicasNoCuentan() {
        server.on("POST", QStringLiteral("/api/usuarios/pin/verificar"),
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Token de PIN incorrecto o sesion"}}, 401));
        (void)QCoro::waitFor(validarPinUsuarioServidor(QStringLiteral("1234"), Json{{"id", 7}}));
        QVERIFY(!avisoSesion().cerrada());

        avisoSesion().marcarCerrada(kSesionExpirada);
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        QVERIFY(QCoro::waitFor(servidorActivo()));
        QCOMPARE(avisoSesion().textoCerrada(), kSesionExpirada);
    }

    void nuevoInicioDeSesionLaAbre() {
        avisoSesion().marcarCerrada(kSesionExpirada);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("token-nuevo")));
        QVERIFY(!avisoSesion().cerrada());
    }

    // The pass stops at the first refusal of the session: one request, every
    // row still pending, and the reason in the result.
    void ventasEsperanLaNuevaSesion() {
        VentasOfflineDb::agregarPendiente(venta());
        VentasOfflineDb::agregarPendiente(venta());
        server.on("POST", kRegistrar,
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Token expirado, inicia sesion"}}, 401));
        const Json resultado = QCoro::waitFor(SincronizadorVentas::sincronizarPendientes());
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(json::texto(resultado["sesion_cerrada"]), kSesionExpirada);
        QCOMPARE(resultado["sincronizadas"].get<int>(), 0);
        QCOMPARE(VentasOfflineDb::contarPendientes(9), 2);
        QCOMPARE(VentasOfflineDb::contarRechazadas(9), 0);
        QVERIFY(!VentasOfflineDb::esRechazada(VentasOfflineDb::listarPendientes(9)[0]));
        QCOMPARE(avisoSesion().textoCerrada(), kSesionExpirada);

        // Signed in again, the same rows go.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("token-nuevo")));
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 70}}));
        const Json despues = QCoro::waitFor(SincronizadorVentas::sincronizarPendientes());
        QCOMPARE(despues["sincronizadas"].get<int>(), 2);
        QCOMPARE(VentasOfflineDb::contarPendientes(9), 0);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestAvisoSesion)
#include "test_aviso_sesion.moc"
