// The sample pharmacy's administrator notifications, asked directly: a
// notification marked as read, one by one or all at once, is no longer listed.

#include "support/servidor_demo.h"

#include "core/lectores.h"

#include <QTest>

namespace {

// The Authorization header is added even when the token is empty, as in the login request. A null
// cuerpo leaves the body empty instead of sending the text "null".
RecordedRequest pedido(const QByteArray &metodo, const QString &ruta, const QByteArray &token, const Json &cuerpo = nullptr) {
    RecordedRequest r;
    r.method = metodo;
    r.path = ruta;
    r.rawPath = ruta.toUtf8();
    r.headers.append({"Authorization", "Bearer " + token});
    if (!cuerpo.is_null())
        r.body = QByteArray::fromStdString(cuerpo.dump());
    return r;
}

// With exceptions turned off, a body that is not JSON gives a discarded value instead of throwing.
Json leer(const ScriptedReply &r) {
    return Json::parse(r.body.toStdString(), nullptr, false);
}

} // namespace

class TestServidorDemoAvisos final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void marcarUnaYTodas() {
        ServidorDemo demo(server);
        const Json login = leer(demo.responder(
            pedido("POST", QStringLiteral("/api/login"), {}, Json{{"usuario", "admin"}, {"password", "admin123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());
        // Asks the server again on each call, so every comparison sees the list as it stands after
        // the request before it. The order of the ids counts too.
        const auto ids = [&] {
            QList<qint64> lista;
            // The parsed body needs a name: looping directly over a member of the temporary could
            // leave the loop with a dangling reference.
            const Json cuerpo = leer(demo.responder(pedido("GET", QStringLiteral("/api/notificaciones/admin"), token)));
            for (const Json &n : cuerpo["notificaciones"])
                lista << lectores::_entero(n["id"]);
            return lista;
        };
        QCOMPARE(ids(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(demo.responder(pedido("PUT", QStringLiteral("/api/notificaciones/admin/2/leer"), token)).status, 200);
        QCOMPARE(ids(), (QList<qint64>{1, 3}));
        // No notification 9 was listed, so marking it gives 404.
        QCOMPARE(demo.responder(pedido("PUT", QStringLiteral("/api/notificaciones/admin/9/leer"), token)).status, 404);
        // Notifications 1 and 3 are still unread here, so the empty list that follows is the work
        // of this request.
        QCOMPARE(demo.responder(pedido("PUT", QStringLiteral("/api/notificaciones/admin/leer-todas"), token)).status,
                 200);
        QVERIFY(ids().isEmpty());
    }
};

// Nothing here needs a GUI application object, so the plain Qt main is enough.
QTEST_GUILESS_MAIN(TestServidorDemoAvisos)
#include "test_servidor_demo_avisos.moc"
