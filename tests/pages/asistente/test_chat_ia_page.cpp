// The assistant's own page: its greeting, the ticket and quick answers given
// on the PC, every other question sent to the stand-in server's assistant
// with the conversation, one question at a time.

#include "pages/asistente/chat_ia_page.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/chat_piezas.h"
#include "widgets/page_host.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// These paths are used both to script the replies and to count the requests, so a test can show
// which of the two routes a question took.
const QString kChat = QStringLiteral("/api/ia/chat");
const QString kTicket = QStringLiteral("/api/soporte/tickets/crear");

// Goes through the entry and the Return key as a user would, not through a send method. The text
// replaces whatever the entry held, so a refused question is not joined to the next.
void escribirYEnviar(ChatIaPage *pagina, const QString &texto) {
    pagina->entrada()->setPlainText(texto);
    QTest::keyClick(pagina->entrada(), Qt::Key_Return);
}

QString ultimoTexto(const ChatIaPage *pagina) {
    // back() needs at least one message, which the greeting provides from the start. A message
    // without "texto" reads as "?", so a comparison fails with something visible.
    return QString::fromStdString(pagina->mensajes().back().value("texto", std::string("?")));
}

} // namespace

class TestChatIaPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Owns the page through its stack. It is declared after the server and so destroyed before it,
    // and cleanup() drops it after each test in any case.
    std::unique_ptr<PageHost> host;

    ChatIaPage *abrir(const QString &saludo = QString()) {
        host = std::make_unique<PageHost>();
        // An empty widget goes under the page so that there is something to return to when the
        // back button closes the chat.
        host->push(new QWidget);
        auto *pagina = new ChatIaPage(saludo);
        host->push(pagina);
        host->resize(900, 700);
        host->show();
        // Lets the showing and layout take effect before a test types or looks at visibility. The
        // pointer returned belongs to the host and lasts until the page is closed or cleanup()
        // runs.
        QApplication::processEvents();
        return pagina;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::aplicarUsuarioActual(Json{{"id", 5}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}});
    }
    void init() { server.reset(); }
    void cleanup() { host.reset(); }

    // A greeting of blanks alone is replaced by the default one, while any other is kept exactly,
    // outer spaces included: the blanks decide which is used but are not cut off.
    void saludo_data() {
        QTest::addColumn<QString>("dado");
        QTest::addColumn<QString>("mostrado");
        QTest::newRow("en blanco") << "   "
                                   << "Hola, soy la IA de Boticel. Te voy a ayudar a configurar y operar tu "
                                      "negocio.";
        QTest::newRow("propio, sin recortar") << " Hola desde soporte "
                                              << " Hola desde soporte ";
    }
    void saludo() {
        QFETCH(QString, dado);
        QFETCH(QString, mostrado);
        ChatIaPage *pagina = abrir(dado);
        // The greeting is a normal message with the role "ia", so it counts in the sizes checked
        // below and is sent along as part of the history.
        QCOMPARE(pagina->mensajes(), Json::array({Json{{"rol", "ia"}, {"texto", mostrado.toStdString()}}}));
        auto *burbuja = pagina->findChild<EtiquetaRecortada *>("chatIaMensaje");
        QVERIFY(burbuja);
        QCOMPARE(burbuja->texto(), mostrado);
        QCOMPARE(PRESENTE(pagina->findChild<ZQFormalHeader *>())->titulo()->texto(), QStringLiteral("Chat IA"));
    }

    void reporteVaAlServidor() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", "Tus ventas de hoy suman $10."}}));
        ChatIaPage *pagina = abrir(QStringLiteral("Hola"));
        escribirYEnviar(pagina, QStringLiteral(" reporte de ventas "));
        // Three messages mean greeting, question and answer. Waiting for the third is how these
        // tests know that the reply has arrived.
        QTRY_COMPARE(pagina->mensajes().size(), std::size_t(3));
        QCOMPARE(ultimoTexto(pagina), QStringLiteral("Tus ventas de hoy suman $10."));
        QVERIFY(pagina->entrada()->texto().isEmpty());
        const Json cuerpo = server.requestsTo(kChat).first().json();
        // Typed with a space on either side, the question goes out trimmed, in "mensaje" as well
        // as in the history.
        QCOMPARE(cuerpo["mensaje"], "reporte de ventas");
        // The history already ends with the question being asked, so it is sent twice: once as
        // "mensaje" and once as the last turn.
        QCOMPARE(cuerpo["historial"], Json::parse("[{\"rol\":\"ia\",\"texto\":\"Hola\"},"
                                                  "{\"rol\":\"usuario\",\"texto\":\"reporte de ventas\"}]"));
        QCOMPARE(pagina->findChildren<EtiquetaRecortada *>("chatIaMensaje").size(), 3);
    }

    void ticketLocal() {
        server.on("POST", kTicket, ScriptedReply::json({{"ok", true}, {"ticket", {{"folio", "TK-7"}}}}));
        ChatIaPage *pagina = abrir();
        // The words at the start decide the route. The ticket carries the whole line, "crear
        // ticket:" included, and the folio TK-7 in the reply becomes #TK-7 in the answer.
        escribirYEnviar(pagina, QStringLiteral("crear ticket: no imprime"));
        QTRY_COMPARE(pagina->mensajes().size(), std::size_t(3));
        QCOMPARE(ultimoTexto(pagina), QStringLiteral("Listo, cree el ticket de soporte #TK-7 para Tarvessa. El "
                                                     "equipo lo revisara en el panel global."));
        QCOMPARE(server.requestsTo(kTicket).first().json()["mensaje"], "crear ticket: no imprime");
        // Without this a page that also asked the assistant would still pass, since the answer
        // shown would be the same.
        QCOMPARE(server.count(kChat), 0);
    }

    void respuestas_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<QString>("texto");
        // An empty answer is still an answer: it adds a message, so the wait for three messages
        // ends here too.
        QTest::newRow("respuesta vacia: burbuja vacia")
            << ScriptedReply::json({{"ok", true}, {"respuesta", ""}}) << QString("");
        // The error text from a reply with status 402 becomes the assistant's message, with the
        // role "ia" like any other answer.
        QTest::newRow("fallo como mensaje")
            << ScriptedReply::json({{"ok", false}, {"error", "Sin saldo"}}, 402) << QString("Sin saldo");
    }
    void respuestas() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(QString, texto);
        server.on("POST", kChat, respuesta);
        ChatIaPage *pagina = abrir();
        escribirYEnviar(pagina, QStringLiteral("hola"));
        QTRY_COMPARE(pagina->mensajes().size(), std::size_t(3));
        QCOMPARE(ultimoTexto(pagina), texto);
        QCOMPARE(pagina->mensajes().back()["rol"], "ia");
    }

    void unaPreguntaALaVez() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", "listo"}}));
        // Holding the reply keeps the first question open, which makes the state in between steady
        // enough to be checked.
        server.hold(kChat);
        ChatIaPage *pagina = abrir();
        escribirYEnviar(pagina, QStringLiteral("hola"));
        QTRY_COMPARE(server.heldCount(kChat), 1);
        auto *respondiendo = pagina->findChild<QLabel *>("chatIaRespondiendo");
        QVERIFY(respondiendo->isVisible());
        QCOMPARE(respondiendo->text(), QStringLiteral("La IA está respondiendo..."));
        QVERIFY(!pagina->botonEnviar()->isEnabled());
        escribirYEnviar(pagina, QStringLiteral("otra"));
        // Two messages are greeting and first question. The second one is refused without being
        // lost: its text stays in the entry, ready to be sent later.
        QCOMPARE(pagina->mensajes().size(), std::size_t(2));
        QCOMPARE(pagina->entrada()->texto(), QStringLiteral("otra"));
        QVERIFY(server.release(kChat));
        QTRY_VERIFY(!pagina->enviando());
        QVERIFY(!respondiendo->isVisible());
        QVERIFY(pagina->botonEnviar()->isEnabled());
        QCOMPARE(ultimoTexto(pagina), QStringLiteral("listo"));
        // Counted after the first answer came, so a second question that was merely queued and
        // sent on completion would show up.
        QCOMPARE(server.count(kChat), 1);
    }

    void respuestaTrasCerrar() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", "tarde"}}));
        server.hold(kChat);
        // The QPointer turns null when the page is deleted, which lets the test wait for the
        // deletion without touching a dead object.
        QPointer<ChatIaPage> pagina = abrir();
        escribirYEnviar(pagina, QStringLiteral("hola"));
        QTRY_COMPARE(server.heldCount(kChat), 1);
        // The page is closed while its request is still held, and the reply is released after the
        // page is gone. The test passes if the late answer reaches no deleted page and the program
        // goes on.
        QTest::mouseClick(PRESENTE(pagina->findChild<ZQFormalHeader *>())->botonVolver(), Qt::LeftButton);
        QTRY_VERIFY(!pagina);
        QCOMPARE(host->count(), 1);
        QVERIFY(server.release(kChat));
        QTRY_COMPARE(server.sentCount(kChat), 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestChatIaPage)
#include "test_chat_ia_page.moc"
