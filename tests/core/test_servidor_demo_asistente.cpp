// The sample pharmacy's assistant and support tickets, asked directly: an
// answer to a question, a ticket that the list shows afterwards, newest
// first, and the refusals of an empty question or message.

#include "support/json_compare.h"
#include "support/servidor_demo.h"

#include <QTest>

namespace {

RecordedRequest peticion(const QByteArray &metodo, const QString &ruta, const QByteArray &token,
                         const Json &cuerpo = nullptr) {
    RecordedRequest r;
    r.method = metodo;
    r.path = ruta;
    r.rawPath = ruta.toUtf8();
    r.headers.append({"Authorization", "Bearer " + token});
    if (!cuerpo.is_null())
        r.body = QByteArray::fromStdString(cuerpo.dump());
    return r;
}

Json cuerpoDe(const ScriptedReply &r) {
    return Json::parse(r.body.toStdString(), nullptr, false);
}

} // namespace

class TestServidorDemoAsistente final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void chatYTickets() {
        ServidorDemo demo(server);
        RecordedRequest login;
        login.method = "POST";
        login.path = QStringLiteral("/api/login");
        login.body = QByteArray::fromStdString(Json{{"usuario", "admin"}, {"password", "admin123"}}.dump());
        const QByteArray token =
            QByteArray::fromStdString(cuerpoDe(demo.responder(login)).value("token", std::string()));
        QVERIFY(!token.isEmpty());

        const ScriptedReply chat =
            demo.responder(peticion("POST", QStringLiteral("/api/ia/chat"), token,
                                    Json{{"mensaje", "como agrego un producto"},
                                         {"historial", Json::array({Json{{"rol", "ia"}, {"texto", "x"}}})}}));
        QCOMPARE(chat.status, 200);
        QVERIFY(QString::fromStdString(cuerpoDe(chat).value("respuesta", std::string()))
                    .contains(QStringLiteral("como agrego un producto")));
        QCOMPARE(demo.responder(peticion("POST", QStringLiteral("/api/ia/chat"), token, Json{{"mensaje", " "}})).status,
                 400);

        const QString crear = QStringLiteral("/api/soporte/tickets/crear");
        QCOMPARE(demo.responder(peticion("POST", crear, token, Json{{"mensaje", ""}})).status, 400);
        const Json primero =
            cuerpoDe(demo.responder(peticion("POST", crear, token, Json{{"asunto", "A"}, {"mensaje", "no imprime"}})));
        const Json segundo = cuerpoDe(demo.responder(peticion("POST", crear, token, Json{{"mensaje", "otra cosa"}})));
        QCOMPARE(primero["ok"], Json(true));
        QCOMPARE(primero["ticket"]["id"], Json(1001));
        QCOMPARE(segundo["ticket"]["id"], Json(1002));
        const Json lista =
            cuerpoDe(demo.responder(peticion("GET", QStringLiteral("/api/soporte/tickets/listar"), token)));
        QCOMPARE(lista["tickets"].size(), std::size_t(2));
        QCOMPARE(lista["tickets"][0]["mensaje"], Json("otra cosa"));
        QCOMPARE(lista["tickets"][1]["asunto"], Json("A"));
        QCOMPARE(lista["tickets"][1]["farmacia_id"], Json(ServidorDemo::farmaciaId));
    }
};

QTEST_GUILESS_MAIN(TestServidorDemoAsistente)
#include "test_servidor_demo_asistente.moc"
