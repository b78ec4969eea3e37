// The sample pharmacy's assistant and support tickets, asked directly: an
// answer to a question, a ticket that the list shows afterwards, newest
// first, and the refusals of an empty question or message.

#include "support/demo_firmado.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

using demoprueba::cuerpoDe;

class TestServidorDemoAsistente final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void chatYTickets() {
        demoprueba::Firmado sesion(server);
        // Stops here if signing in failed, before the later checks fail for a less obvious reason.
        QVERIFY(!sesion.token.isEmpty());

        const ScriptedReply chat =
            sesion.pedir("POST", QStringLiteral("/api/ia/chat"),
                         Json{{"mensaje", "como agrego un producto"},
                              {"historial", Json::array({Json{{"rol", "ia"}, {"texto", "x"}}})}});
        QCOMPARE(chat.status, 200);
        // The default turns a missing respuesta into an empty string, so the check fails instead
        // of throwing. The answer has to quote the question, whatever else it says.
        QVERIFY(QString::fromStdString(cuerpoDe(chat).value("respuesta", std::string()))
                    .contains(QStringLiteral("como agrego un producto")));
        // A lone space counts as an empty question.
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/ia/chat"), Json{{"mensaje", " "}}).status, 400);

        const QString crear = QStringLiteral("/api/soporte/tickets/crear");
        // Refused before any ticket exists. The next two get ids 1001 and 1002 and the list holds
        // just two, so a refusal neither uses up a number nor leaves an entry.
        QCOMPARE(sesion.pedir("POST", crear, Json{{"mensaje", ""}}).status, 400);
        const Json primero = sesion.leer("POST", crear, Json{{"asunto", "A"}, {"mensaje", "no imprime"}});
        // Sent without an asunto, which is not required for a ticket to be created.
        const Json segundo = sesion.leer("POST", crear, Json{{"mensaje", "otra cosa"}});
        QCOMPARE(primero["ok"], Json(true));
        QCOMPARE(primero["ticket"]["id"], Json(1001));
        QCOMPARE(segundo["ticket"]["id"], Json(1002));
        const Json lista = sesion.leer("GET", QStringLiteral("/api/soporte/tickets/listar"));
        QCOMPARE(lista["tickets"].size(), std::size_t(2));
        // Ticket 1002 comes at index 0 and 1001 at index 1, the reverse of the order of creation.
        QCOMPARE(lista["tickets"][0]["mensaje"], Json("otra cosa"));
        QCOMPARE(lista["tickets"][1]["asunto"], Json("A"));
        // Neither ticket body above names a pharmacy, yet the listed ticket carries one.
        QCOMPARE(lista["tickets"][1]["farmacia_id"], Json(ServidorDemo::farmaciaId));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoAsistente)
#include "test_servidor_demo_asistente.moc"
