// The sample pharmacy's users, asked directly: a saved user shows in the
// next list with its permissions and branch, the search narrows the list,
// the owner cannot be switched off, and a closed session is no longer listed.
// A cashier is refused every write. Sign-ins answer with the saved record.
// A user switched off loses its sessions.

#include "support/demo_firmado.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QTest>

// Drives the sample server's user, sign-in and session routes and compares what one route stored
// with what the others then answer. Each test builds its own signed-in `Firmado` on the shared
// `server` and expects the sample's initial users and sessions again, so nothing may lean on what
// an earlier test saved. Requests of the signed-in user go through `leer` for the body or `pedir`
// for the status, while those of other users are built with `peticion` and handed straight to
// `demo.responder`, with their own token or none. Within a test the order matters, since later
// counts and refusals build on the earlier saves.
class TestServidorDemoUsuarios final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void usuariosYSesiones() {
        demoprueba::Firmado sesion(server);
        // Asks the server anew at every call, so a comparison after a save sees the state at that
        // moment; the optional query carries the search.
        const auto lista = [&](const QByteArray &query = {}) {
            return sesion.leer("GET", QStringLiteral("/api/usuarios/listar"), nullptr, query)["usuarios"];
        };
        // Later sizes are taken relative to this count, so the test doesn't depend on how many
        // users the sample holds, only that there are at least two.
        const std::size_t antes = lista().size();
        QVERIFY(antes >= 2);

        // A null id asks for a new user; the same body with an id, further down, edits that user
        // instead.
        Json nuevo{{"id", nullptr},
                   {"nombre", "Zoe"},
                   {"usuario", "zoe"},
                   {"password", "4321"},
                   {"rol", "encargado"},
                   {"activo", true},
                   {"es_propietario_farmacia", false},
                   {"sucursal_id", 1},
                   {"permisos", Json{{"puede_vender", true}, {"puede_ver_reportes", true}}}};
        const Json alta = sesion.leer("POST", QStringLiteral("/api/usuarios/guardar"), nuevo);
        QCOMPARE(alta["ok"], Json(true));
        // The id given by the server is what the edit and the switching off below are addressed
        // to.
        const qint64 id = lectores::_entero(alta["id"]);
        Json todos = lista();
        QCOMPARE(todos.size(), antes + 1);
        QCOMPARE(todos.back()["nombre"], Json("Zoe"));
        // Rights are sent nested under `permisos` but read back as fields of the row itself. One
        // that was not sent, such as `puede_configuracion`, must come back as false, not be
        // missing.
        QCOMPARE(todos.back()["puede_ver_reportes"], Json(true));
        QCOMPARE(todos.back()["puede_configuracion"], Json(false));
        QCOMPARE(todos.back()["sucursal_nombre"], Json("Matriz Centro"));
        QVERIFY(!todos.back().contains("password"));
        // Part of a word is enough: "zo" has to keep Zoe and drop the other users, of whom there
        // are at least two.
        QCOMPARE(lista("buscar=zo").size(), std::size_t(1));

        // With the id filled in, the save must change the row in place: the list stays at `antes`
        // + 1 and its last entry carries the new name.
        nuevo["id"] = id;
        nuevo["nombre"] = "Zoe Ruiz";
        nuevo["password"] = "";
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 200);
        QCOMPARE(lista().size(), antes + 1);
        QCOMPARE(lista().back()["nombre"], Json("Zoe Ruiz"));

        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/") + QString::number(id);
        QCOMPARE(sesion.pedir("POST", desactivar).status, 200);
        // Switching off keeps the user in the list, still last, with only its flag turned.
        QCOMPARE(lista().back()["activo"], Json(false));
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/desactivar/1")).status, 400);

        const auto sesiones = [&] { return sesion.leer("GET", QStringLiteral("/api/sesiones/activas"))["sesiones"]; };
        // Read before the cashier signs in below, because his session would be listed too and the
        // count of 2 would no longer hold.
        const Json abiertas = sesiones();
        QCOMPARE(abiertas.size(), std::size_t(2));
        QCOMPARE(abiertas[0]["es_actual"], Json(true));
        // The first entry is the caller's own session, so the second is closed; closing the first
        // would end the session that the remaining requests use.
        const QString otra = lectores::_texto(abiertas[1]["id"]);
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/sesiones/") + otra + QStringLiteral("/cerrar")).status, 200);
        QCOMPARE(sesiones().size(), std::size_t(1));

        const QByteArray caja = demoprueba::entrar(sesion.demo, ServidorDemo::cajero());
        const auto comoCajero = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.demo.responder(demoprueba::peticion(metodo, ruta, cuerpo, caja));
        };
        // This same body was accepted with 200 from the signed-in user above, so the 403 comes
        // from who is asking and not from what is sent.
        QCOMPARE(comoCajero("POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 403);
        QCOMPARE(comoCajero("POST", desactivar).status, 403);
        QCOMPARE(comoCajero("GET", QStringLiteral("/api/sesiones/activas")).status, 403);
    }

    // A sign-in answers with the user as the users page saved it: a right
    // given there holds from the cashier's next PIN on, a new user signs in
    // with the PIN and the password given there, and one switched off not at all.
    void entrarConLoGuardado() {
        demoprueba::Firmado sesion(server);
        // Both sign-in helpers send no token and return the whole reply, as refusals are told
        // apart by status: 401 for a wrong PIN or password, 403 for the right one of a user
        // switched off.
        const auto pin = [&](qint64 id, const char *clave) {
            return sesion.demo.responder(demoprueba::peticion("POST", QStringLiteral("/api/usuarios/pin/verificar"),
                                                              Json{{"usuario_id", id}, {"pin", clave}}));
        };
        const auto password = [&](const char *usuario, const char *clave) {
            return sesion.demo.responder(demoprueba::peticion("POST", QStringLiteral("/api/login"),
                                                              Json{{"usuario", usuario}, {"password", clave}}));
        };
        const qint64 cajero = ServidorDemo::cajero().id;
        // The starting value, without which the true expected after the save would prove nothing.
        QCOMPARE(demoprueba::cuerpoDe(pin(cajero, "5678"))["usuario"]["puede_ver_proveedores"], Json(false));

        // The cashier, as the users page sends him with "Proveedores" on.
        Json edicion{{"id", cajero},
                     {"nombre", "Luis Caja"},
                     {"usuario", "cajero"},
                     {"password", ""},
                     {"rol", "cajero"},
                     {"activo", true},
                     {"es_propietario_farmacia", false},
                     {"sucursal_id", 1},
                     {"permisos", Json{{"puede_vender", true},
                                       {"puede_corte_caja", true},
                                       {"puede_ver_clientes", true},
                                       {"puede_ver_inventario", true},
                                       {"puede_ver_proveedores", true}}}};
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/guardar"), edicion).status, 200);
        // Both sign-ins are made before the loop body runs, PIN first, so the first token is tried
        // when the second session is already open and must still work. They also show that the
        // blank password in `edicion` left the old PIN and password in place.
        for (const ScriptedReply &entrada : {pin(cajero, "5678"), password("cajero", "cajero123")}) {
            QCOMPARE(entrada.status, 200);
            const Json usuario = demoprueba::cuerpoDe(entrada)["usuario"];
            QCOMPARE(usuario["puede_ver_proveedores"], Json(true));
            QCOMPARE(usuario["puede_configuracion"], Json(false));
            QCOMPARE(usuario["farmacia_id"], Json(ServidorDemo::farmaciaId));
            QCOMPARE(usuario["farmacia_nombre"], Json(ServidorDemo::nombreFarmacia()));
            // The session it opens reads the same record.
            const QByteArray token = lectores::_texto(demoprueba::cuerpoDe(entrada)["token"]).toUtf8();
            const Json yo = demoprueba::cuerpoDe(
                sesion.demo.responder(demoprueba::peticion("GET", QStringLiteral("/api/me"), nullptr, token)));
            QCOMPARE(yo["usuario"]["puede_ver_proveedores"], Json(true));
        }
        QCOMPARE(pin(cajero, "1234").status, 401);

        Json nueva = edicion;
        nueva["id"] = nullptr;
        nueva["nombre"] = "Zoe";
        nueva["usuario"] = "zoe";
        nueva["password"] = "4321";
        nueva["rol"] = "encargado";
        // The one value "4321" sent as password becomes both the PIN and the password of the new
        // user, as the two sign-ins below check.
        const qint64 zoe = lectores::_entero(sesion.leer("POST", QStringLiteral("/api/usuarios/guardar"), nueva)["id"]);
        QVERIFY(zoe > 2);
        const ScriptedReply conPin = pin(zoe, "4321");
        QCOMPARE(conPin.status, 200);
        QCOMPARE(demoprueba::cuerpoDe(conPin)["usuario"]["nombre"], Json("Zoe"));
        QCOMPARE(demoprueba::cuerpoDe(conPin)["usuario"]["rol"], Json("encargado"));
        QCOMPARE(password("zoe", "4321").status, 200);
        QCOMPARE(password("zoe", "1111").status, 401);

        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/desactivar/%1").arg(zoe)).status, 200);
        QCOMPARE(pin(zoe, "4321").status, 403);
        QCOMPARE(password("zoe", "4321").status, 403);
        // Marta, switched off in the sample, has no PIN to try.
        QCOMPARE(pin(3, "").status, 401);
    }

    // Switching a user off, by its button or by saving the user inactive,
    // ends its sessions: the token it holds is refused from then on, after
    // it is switched on again too, and its other devices' sessions are gone.
    void apagadoTerminaSusSesiones_data() {
        QTest::addColumn<bool>("guardando");
        QTest::newRow("desactivar") << false;
        QTest::newRow("guardar inactivo") << true;
    }
    // Runs once per row: the cashier signs in and sells, is switched off by the row's route, and
    // then repeats the same requests with the same token.
    void apagadoTerminaSusSesiones() {
        QFETCH(bool, guardando);
        demoprueba::Firmado admin(server);
        const QByteArray caja = demoprueba::entrar(admin.demo, ServidorDemo::cajero());
        QVERIFY(!caja.isEmpty());
        // Holds on to the first token throughout, so the later calls test that very session and
        // not a newer one.
        const auto comoCajero = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return admin.demo.responder(demoprueba::peticion(metodo, ruta, cuerpo, caja));
        };
        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 1}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"sucursal_id", 1},
                         {"total_con_impuesto", 35.5}};
        // Read with the administrator's session, which still answers once the cashier's has ended.
        const auto ventasHoy = [&] {
            return lectores::_entero(
                admin.leer("GET", QStringLiteral("/api/corte-caja/resumen-hoy"))["resumen"]["numero_ventas"]);
        };
        QCOMPARE(comoCajero("GET", QStringLiteral("/api/me")).status, 200);
        // The sale goes through once while he is active, so its later 401 can't be blamed on the
        // body; `vendidas` is taken after it and already counts it.
        QCOMPARE(comoCajero("POST", QStringLiteral("/api/ventas/registrar"), venta).status, 200);
        const qint64 vendidas = ventasHoy();
        const auto otrasSesiones = [&] {
            qint64 cuantas = 0;
            const Json sesiones = admin.leer("GET", QStringLiteral("/api/sesiones/activas"))["sesiones"];
            for (const Json &s : sesiones)
                cuantas += lectores::_entero(s["usuario_id"]) == ServidorDemo::cajero().id ? 1 : 0;
            return cuantas;
        };
        QCOMPARE(otrasSesiones(), 1);

        // Sent only in the "guardar inactivo" row, where `activo` false is what switches him off.
        Json cajero{{"id", ServidorDemo::cajero().id},
                    {"nombre", "Luis Caja"},
                    {"usuario", "cajero"},
                    {"password", ""},
                    {"rol", "cajero"},
                    {"activo", false},
                    {"es_propietario_farmacia", false},
                    {"sucursal_id", 1},
                    {"permisos", Json{{"puede_vender", true}}}};
        const ScriptedReply apagado =
            guardando ? admin.pedir("POST", QStringLiteral("/api/usuarios/guardar"), cajero)
                      : admin.pedir("POST", QStringLiteral("/api/usuarios/desactivar/%1").arg(ServidorDemo::cajero().id));
        QCOMPARE(apagado.status, 200);
        QCOMPARE(comoCajero("GET", QStringLiteral("/api/me")).status, 401);
        QCOMPARE(comoCajero("POST", QStringLiteral("/api/ventas/registrar"), venta).status, 401);
        // The refused sale must leave no trace: the day's count stays where it was before he was
        // switched off.
        QCOMPARE(ventasHoy(), vendidas);
        QCOMPARE(otrasSesiones(), 0);

        // Back on, the old token stays ended; a new sign-in opens a session.
        QCOMPARE(admin.pedir("POST", QStringLiteral("/api/usuarios/activar/%1").arg(ServidorDemo::cajero().id)).status,
                 200);
        // Tried before he signs in again, so only the switching on could have revived the old
        // token.
        QCOMPARE(comoCajero("GET", QStringLiteral("/api/me")).status, 401);
        const QByteArray nuevo = demoprueba::entrar(admin.demo, ServidorDemo::cajero());
        QVERIFY(!nuevo.isEmpty());
        QCOMPARE(admin.demo.responder(demoprueba::peticion("GET", QStringLiteral("/api/me"), nullptr, nuevo)).status,
                 200);
        // The administrator's own session is untouched.
        QCOMPARE(admin.pedir("GET", QStringLiteral("/api/me")).status, 200);
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the .moc file included after it is needed for
// its meta-object code, through which Qt Test finds the private slots.
BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoUsuarios)
#include "test_servidor_demo_usuarios.moc"
