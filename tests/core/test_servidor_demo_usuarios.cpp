// The sample pharmacy's users, asked directly: a saved user shows in the
// next list with its permissions and branch, the search narrows the list,
// the owner cannot be switched off, and a closed session is no longer listed.
// A cashier is refused every write.

#include "support/json_compare.h"
#include "support/servidor_demo.h"

#include "core/lectores.h"

#include <QTest>

class TestServidorDemoUsuarios final : public QObject {
    Q_OBJECT
    StandInServer server;

    static QByteArray entrar(ServidorDemo &demo, const ServidorDemo::Usuario &u) {
        RecordedRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/api/login");
        r.body = QByteArray::fromStdString(Json{{"usuario", u.usuario}, {"password", u.password}}.dump());
        const Json login = Json::parse(demo.responder(r).body.toStdString(), nullptr, false);
        return QByteArray::fromStdString(lectores::_texto(json::campo(login, "token")).toStdString());
    }

    static ScriptedReply pedir(ServidorDemo &demo, const QByteArray &token, const QByteArray &metodo,
                               const QString &ruta, const Json &cuerpo = nullptr, const QByteArray &query = {}) {
        RecordedRequest r;
        r.method = metodo;
        r.path = ruta;
        r.rawQuery = query;
        r.headers.append({"Authorization", "Bearer " + token});
        if (!cuerpo.is_null())
            r.body = QByteArray::fromStdString(cuerpo.dump());
        return demo.responder(r);
    }

    static Json cuerpoDe(const ScriptedReply &r) { return Json::parse(r.body.toStdString(), nullptr, false); }

private Q_SLOTS:
    void usuariosYSesiones() {
        ServidorDemo demo(server);
        const QByteArray token = entrar(demo, ServidorDemo::administrador());
        const auto lista = [&](const QByteArray &query = {}) {
            return cuerpoDe(
                pedir(demo, token, "GET", QStringLiteral("/api/usuarios/listar"), nullptr, query))["usuarios"];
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
        const Json alta = cuerpoDe(pedir(demo, token, "POST", QStringLiteral("/api/usuarios/guardar"), nuevo));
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
        QCOMPARE(pedir(demo, token, "POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 200);
        QCOMPARE(lista().size(), antes + 1);
        QCOMPARE(lista().back()["nombre"], Json("Zoe Ruiz"));

        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/") + QString::number(id);
        QCOMPARE(pedir(demo, token, "POST", desactivar).status, 200);
        QCOMPARE(lista().back()["activo"], Json(false));
        QCOMPARE(pedir(demo, token, "POST", QStringLiteral("/api/usuarios/desactivar/1")).status, 400);

        const auto sesiones = [&] {
            return cuerpoDe(pedir(demo, token, "GET", QStringLiteral("/api/sesiones/activas")))["sesiones"];
        };
        const Json abiertas = sesiones();
        QCOMPARE(abiertas.size(), std::size_t(2));
        QCOMPARE(abiertas[0]["es_actual"], Json(true));
        const QString otra = lectores::_texto(abiertas[1]["id"]);
        QCOMPARE(pedir(demo, token, "POST", QStringLiteral("/api/sesiones/") + otra + QStringLiteral("/cerrar")).status,
                 200);
        QCOMPARE(sesiones().size(), std::size_t(1));

        const QByteArray caja = entrar(demo, ServidorDemo::cajero());
        QCOMPARE(pedir(demo, caja, "POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 403);
        QCOMPARE(pedir(demo, caja, "POST", desactivar).status, 403);
        QCOMPARE(pedir(demo, caja, "GET", QStringLiteral("/api/sesiones/activas")).status, 403);
    }
};

QTEST_GUILESS_MAIN(TestServidorDemoUsuarios)
#include "test_servidor_demo_usuarios.moc"
