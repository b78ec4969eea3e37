// While the token is held (a PIN only this PC's digest took, not yet
// confirmed by the server) nothing that would carry it goes out: reads fail
// as without network, so every screen takes its offline road; writes are
// refused with a text of their own, which no caller mistakes for a network
// that is down; the public PIN check still goes out. Stand-in server, and
// the throwaway keyring of with_keyring.sh for the token.

#include "services/api/api_service.h"
#include "services/sesion/auth_session_storage.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QTest>

#include <functional>
#include <map>

using namespace ApiService;

namespace {

using Llamada = std::function<QCoro::Task<Json>()>;

const std::map<QString, Llamada> &escrituras() {
    static const std::map<QString, Llamada> llamadas = {
        {"ajustes",
         [] {
             return guardarConfiguracionModulo(QStringLiteral("impuestos"), Json{{"iva", 16}});
         }},
        {"usuarios",
         [] {
             return guardarUsuario(std::nullopt, QStringLiteral("Luis"), QStringLiteral("luis"), QString(),
                                   QStringLiteral("admin"), true, true, std::nullopt, Json::object());
         }},
        {"inventario", [] { return agregarStock(QStringLiteral("750"), 3, QString(), 2); }},
        {"proveedores", [] { return guardarProveedor(ProveedorGuardar{.nombre = QStringLiteral("Dist")}); }},
        {"tablero",
         [] {
             return crearSolicitudMultisucursal(
                 SolicitudMultisucursal{.cantidad = 2, .codigo = QStringLiteral("750"), .sucursalSolicitanteId = 2});
         }},
        {"cancelaciones", [] { return cancelarVenta(QStringLiteral("error"), QStringLiteral("cancelacion"), 41); }},
        {"corte de caja", [] { return cerrarCaja(QStringLiteral("fin del turno")); }},
    };
    return llamadas;
}

} // namespace

class TestTokenRetenido final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    void init() {
        server.reset();
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        aplicarUsuarioActual(
            Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 9}, {"sucursal_id", 2}});
        AuthSessionStorage::retenerToken(true);
    }
    void cleanup() {
        AuthSessionStorage::retenerToken(false);
        aplicarUsuarioActual(Json());
    }

    void escrituraRechazadaConSuTexto_data() {
        QTest::addColumn<QString>("escritura");
        for (const auto &[nombre, llamada] : escrituras())
            QTest::newRow(qPrintable(nombre)) << nombre;
    }
    void escrituraRechazadaConSuTexto() {
        QFETCH(QString, escritura);
        const Json r = QCoro::waitFor(escrituras().at(escritura)());
        QCOMPARE(json::campo(r, "ok"), Json(false));
        QCOMPARE(json::texto(json::campo(r, "error")), kTextoPinSinConfirmar);
        QVERIFY(!_esErrorConexion(json::texto(json::campo(r, "error"))));
        QVERIFY(server.requests().isEmpty());
    }

    // A sale refused this way surely never left: the checkout queues it.
    void ventaRetenidaNuncaLlego() {
        const MapaConEstado envio = QCoro::waitFor(_registrarVentaConEstado(
            DatosRegistroVenta{.items = Json::parse(R"([{"medicamento_id":5,"cantidad":1}])"), .total = 10}));
        QCOMPARE(envio.status, 0);
        QVERIFY(_nuncaLlego(envio));
        QVERIFY(!_resultadoDesconocido(envio));
        QVERIFY(!_esRechazoDelServidor(envio));
        QVERIFY(server.requests().isEmpty());
    }

    // A read takes the road without a server; the PIN check still goes out,
    // without the held token.
    void lecturaComoSinRedYVerificacionPublica() {
        const ListaApi usuarios = QCoro::waitFor(listarUsuarios());
        QVERIFY(!usuarios.ok);
        QVERIFY(_esErrorConexion(usuarios.error));
        QVERIFY(server.requests().isEmpty());

        QCoro::waitFor(validarPinUsuarioServidor(QStringLiteral("4821"), usuarioActual()));
        QCOMPARE(server.requests().size(), qsizetype(1));
        QCOMPARE(server.last().path, QStringLiteral("/api/usuarios/pin/verificar"));
        QVERIFY(!server.last().hasHeader("Authorization"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestTokenRetenido)
#include "test_token_retenido.moc"
