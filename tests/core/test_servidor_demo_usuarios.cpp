// The sample pharmacy's users, asked directly: a saved user shows in the
// next list with its permissions and branch, the search narrows the list,
// the owner cannot be switched off, and a closed session is no longer listed.
// A cashier is refused every write.

#include "support/demo_firmado.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QTest>

class TestServidorDemoUsuarios final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void usuariosYSesiones() {
        demoprueba::Firmado sesion(server);
        const auto lista = [&](const QByteArray &query = {}) {
            return sesion.leer("GET", QStringLiteral("/api/usuarios/listar"), nullptr, query)["usuarios"];
        };
        const std::size_t antes = lista().size();
        QVERIFY(antes >= 2);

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
        const qint64 id = lectores::_entero(alta["id"]);
        Json todos = lista();
        QCOMPARE(todos.size(), antes + 1);
        QCOMPARE(todos.back()["nombre"], Json("Zoe"));
        QCOMPARE(todos.back()["puede_ver_reportes"], Json(true));
        QCOMPARE(todos.back()["puede_configuracion"], Json(false));
        QCOMPARE(todos.back()["sucursal_nombre"], Json("Matriz Centro"));
        QVERIFY(!todos.back().contains("password"));
        QCOMPARE(lista("buscar=zo").size(), std::size_t(1));

        nuevo["id"] = id;
        nuevo["nombre"] = "Zoe Ruiz";
        nuevo["password"] = "";
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 200);
        QCOMPARE(lista().size(), antes + 1);
        QCOMPARE(lista().back()["nombre"], Json("Zoe Ruiz"));

        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/") + QString::number(id);
        QCOMPARE(sesion.pedir("POST", desactivar).status, 200);
        QCOMPARE(lista().back()["activo"], Json(false));
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/desactivar/1")).status, 400);

        const auto sesiones = [&] { return sesion.leer("GET", QStringLiteral("/api/sesiones/activas"))["sesiones"]; };
        const Json abiertas = sesiones();
        QCOMPARE(abiertas.size(), std::size_t(2));
        QCOMPARE(abiertas[0]["es_actual"], Json(true));
        const QString otra = lectores::_texto(abiertas[1]["id"]);
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/sesiones/") + otra + QStringLiteral("/cerrar")).status, 200);
        QCOMPARE(sesiones().size(), std::size_t(1));

        const QByteArray caja = demoprueba::entrar(sesion.demo, ServidorDemo::cajero());
        const auto comoCajero = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.demo.responder(demoprueba::peticion(metodo, ruta, cuerpo, caja));
        };
        QCOMPARE(comoCajero("POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 403);
        QCOMPARE(comoCajero("POST", desactivar).status, 403);
        QCOMPARE(comoCajero("GET", QStringLiteral("/api/sesiones/activas")).status, 403);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoUsuarios)
#include "test_servidor_demo_usuarios.moc"
