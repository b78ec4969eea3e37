// The assistant's local answer before the server: the support ticket
// created on the stand-in server, the operational and quick answers, and the
// readers of the server assistant's reply.

#include "asistente/reglas_ia.h"
#include "asistente/resolver_ia.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace asistente;

namespace {

const QString kTicket = QStringLiteral("/api/soporte/tickets/crear");

} // namespace

// Each _data function feeds the slot of the same name, which runs once per row. The one server
// member serves the whole run, so what a row scripts or records on it must be gone before the
// next.
class TestResolverIa final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    // Runs once, before the first row: the client is pointed at the local server and given a
    // signed-in user, and both stay in force for the rest of the run because init() renews
    // neither.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::aplicarUsuarioActual(Json{{"id", 5}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 12}});
    }
    // Runs before every row. The counts of exactly one request, or none, hold only if nothing
    // recorded by an earlier row remains.
    void init() { server.reset(); }

    void ticket_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esError");
        // Two whole sentences, because without a number the "#" has to go as well, which filling
        // %1 with an empty text would not do.
        const QString con = QStringLiteral("Listo, cree el ticket de soporte #%1 para Tarvessa. El equipo lo revisara "
                                           "en el panel global.");
        const QString sin = QStringLiteral("Listo, cree el ticket de soporte para Tarvessa. El equipo lo revisara en "
                                           "el panel global.");
        // With both present the id wins over the folio: the text says #41, not #F-9.
        QTest::newRow("id") << ScriptedReply::json({{"ok", true}, {"ticket", {{"id", 41}, {"folio", "F-9"}}}})
                            << con.arg(41) << false;
        QTest::newRow("folio sin id") << ScriptedReply::json({{"ok", true}, {"ticket", {{"folio", "F-9"}}}})
                                      << con.arg("F-9") << false;
        // An id made only of blanks counts as missing, so the number falls through to the folio.
        QTest::newRow("id en blanco cede al folio")
            << ScriptedReply::json({{"ok", true}, {"ticket", {{"id", " "}, {"folio", "F-9"}}}}) << con.arg("F-9")
            << false;
        // The word "null" sent as text is no number either, and with no folio to fall back on the
        // sentence goes without one.
        QTest::newRow("sin numero") << ScriptedReply::json({{"ok", true}, {"ticket", {{"id", "null"}}}}) << sin
                                    << false;
        // The ticket was accepted, so an unreadable "ticket" value costs only the number: the
        // answer is still a success.
        QTest::newRow("ticket que no es mapa") << ScriptedReply::json({{"ok", true}, {"ticket", 7}}) << sin << false;
        // The server's own reason is shown as it came, with the failure mark, even though the HTTP
        // status is an error.
        QTest::newRow("rechazo con texto")
            << ScriptedReply::json({{"ok", false}, {"error", "Farmacia suspendida"}}, 403)
            << QStringLiteral("Farmacia suspendida") << true;
        // A blank reason would leave an empty bubble, so the fixed text takes its place.
        QTest::newRow("rechazo sin texto")
            << ScriptedReply::json({{"error", "  "}}, 500) << QStringLiteral("No se pudo crear el ticket.") << true;
    }
    // Sends one ticket request through the floating chat and one through the page against the same
    // scripted reply, and checks both the text shown and the body posted.
    void ticket() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(QString, texto);
        QFETCH(bool, esError);
        server.on("POST", kTicket, respuesta);
        // Shows that the ticket rule comes before the operational answers: if this were asked
        // first, its text would appear in place of the expected one.
        auto operativa = [] { return std::optional<QString>(QStringLiteral("no debe usarse")); };
        const auto mensaje =
            QCoro::waitFor(_resolverChatIaLocal(QStringLiteral("Crear ticket: mi impresora no funciona"), operativa));
        // QVERIFY leaves the function on failure, so the empty optional is never dereferenced
        // below.
        QVERIFY(mensaje);
        QCOMPARE(mensaje->texto, texto);
        QCOMPARE(mensaje->esError, esError);
        QVERIFY(!mensaje->esUsuario);
        QCOMPARE(server.count(kTicket), 1);
        const Json cuerpo = server.requestsTo(kTicket).first().json();
        // The default "" differs from the expected text, so a missing key fails like a wrong one.
        QCOMPARE(cuerpo.value("asunto", ""), "Ticket creado por ZQ IA");
        QCOMPARE(cuerpo.value("mensaje", ""), "Crear ticket: mi impresora no funciona");
        QCOMPARE(cuerpo.value("canal", ""), "ia");
        QCOMPARE(cuerpo.value("categoria", ""), "soporte");
        QCOMPARE(cuerpo.value("prioridad", ""), "alta");
        // Here the expected value is itself empty, so the default is "x": the key must be present
        // and empty, not left out.
        QCOMPARE(cuerpo.value("contacto", "x"), "");

        // The page shows the same text, without the failure mark.
        server.clearRequests();
        // The scripted reply outlives the clearing of the requests, so the count of 1 that follows
        // belongs to this call alone.
        QCOMPARE(QCoro::waitFor(_resolverRespuestaLocal(QStringLiteral("crear ticket: no imprime"))), texto);
        QCOMPARE(server.count(kTicket), 1);
    }

    // Every local rule, question by question, as the floating chat (with the
    // operational answers) and the chat page (without them) answer it.
    // Empty: no local answer, the question goes to the server.
    void preguntaRespuesta_data() {
        // Both answers are given as prefixes, since the operational ones go on with data. The last
        // column says whether each of the two paths must post exactly one ticket or none.
        QTest::addColumn<QString>("pregunta");
        QTest::addColumn<bool>("conPermisos");
        QTest::addColumn<QString>("flotante");
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<bool>("ticket");
        const QString queja = QStringLiteral("Lamento la falla. Si quieres que abra un ticket de soporte, escribe: "
                                             "crear ticket y describe el problema.");
        // Stops at the number scripted in preguntaRespuesta(); the rest of the sentence is pinned
        // by ticket().
        const QString creado = QStringLiteral("Listo, cree el ticket de soporte #41");
        const QString soporte = QStringLiteral("Ruta: Soporte.");
        // A complaint offers a ticket and opens none.
        auto fila = [](const char *pregunta, bool conPermisos, const QString &flotante, const QString &pagina,
                       bool ticket) {
            QTest::newRow(pregunta) << QString::fromUtf8(pregunta) << conPermisos << flotante << pagina << ticket;
        };
        // The last question names a report and yet is a complaint: the fault decides, not the word
        // "reporte".
        for (const char *texto : {"no funciona el lector", "hay un error en el total", "tengo un problema con el corte",
                                  "tengo una falla en la caja", "me marca error al cobrar", "Mi impresora no funciona",
                                  "hay un error en el reporte"})
            fila(texto, true, queja, queja, false);
        // "Levanta un reporte, no imprime" opens a ticket, while "levanta un reporte de ventas de
        // hoy" below asks for the sales report. A change to the wording rules has to keep the two
        // apart.
        for (const char *texto :
             {"crear ticket: no funciona el lector", "Levanta un reporte, no imprime", "abre un ticket por favor",
              "abrir ticket", "soporte por whatsapp", "quiero un humano de soporte", "hablar con soporte"})
            fila(texto, true, creado, creado, true);
        // A report request is that report, or its refusal, for every role: never a ticket.
        for (const char *texto :
             {"levanta un reporte de ventas de hoy", "puedes levantar un reporte de ventas del dia"}) {
            fila(texto, true, QStringLiteral("Informe diario"), {}, false);
            // The same question again without permission. The suffix keeps the two row names
            // distinct, so a failure tells which role it was.
            QTest::newRow((QByteArray(texto) + " sin permiso").constData())
                << QString::fromUtf8(texto) << false << QStringLiteral("No tienes permiso para ver reportes")
                << QString() << false;
        }
        // A report named by the words of its own list is that list.
        const QString agotados = QStringLiteral("No detecte productos en inexistencia");
        // Both lists come out empty with the inventory of preguntaRespuesta(): its one product has
        // stock 1, so it is not out of stock, and it carries no expiry date.
        const QString caducar = QStringLiteral("No detecte productos proximos a caducar");
        fila("levanta un reporte de productos agotados", true, agotados, {}, false);
        fila("levanta un reporte de inexistencia", true, agotados, {}, false);
        fila("levanta un reporte de productos vencidos", true, caducar, {}, false);
        fila("levanta un reporte de vencimiento", true, caducar, {}, false);
        // Asking for help or for the contact only gives the route, whereas "hablar con soporte"
        // above opens a ticket.
        fila("necesito ayuda de soporte", true, soporte, soporte, false);
        fila("contacto con soporte", true, soporte, soporte, false);
        const QString seguridad = QStringLiteral("Ruta: Configuracion > Seguridad.");
        fila("cambiar mi contraseña", true, seguridad, seguridad, false);
        const QString impresoras = QStringLiteral("Ruta: Configuracion > Impresoras.");
        fila("configurar la impresora", true, impresoras, impresoras, false);
        fila("que es el nifedipino", true, QStringLiteral("Nifedipino es"), QStringLiteral("Nifedipino es"), false);
        // The page answers no operational question itself.
        fila("reporte de ventas", true, QStringLiteral("Informe diario"), {}, false);
        fila("reporte del mes", false, QStringLiteral("No tienes permiso para ver reportes"), {}, false);
        fila("historial del paracetamol", true, QStringLiteral("Historial de Paracetamol"), {}, false);
        fila("ver stock bajo", true, QStringLiteral("Productos con stock bajo"), {}, false);
        // Speaks of sales, but no local rule takes it: both columns are empty, so it must reach
        // the server untouched.
        fila("¿Cuánto se vendió hoy?", true, {}, {}, false);
        fila("pintura", true, {}, {}, false);
    }
    void preguntaRespuesta() {
        QFETCH(QString, pregunta);
        QFETCH(bool, conPermisos);
        QFETCH(QString, flotante);
        QFETCH(QString, pagina);
        QFETCH(bool, ticket);
        // Scripted for every row, including those that expect no ticket, so that an unwanted one
        // is answered normally and shows up in the count.
        server.on("POST", kTicket, ScriptedReply::json({{"ok", true}, {"ticket", {{"id", 41}}}}));
        // Stock 1 is low but not zero, so this one product fills the low stock list and leaves the
        // out of stock list empty.
        const Json inventario = Json::array({Json{{"nombre", "Paracetamol"}, {"stock", 1}}});
        const Json ventas = Json::array();
        const DatosAsistentePc datos{.historialVentas = ventas, .inventario = inventario};
        auto operativa = [&] {
            // Gives the same answer whatever permission is asked about, so a row stands for a role
            // that may see everything or nothing.
            return _respuestaOperativaChatIaPc(pregunta, datos, [conPermisos](const QString &) { return conPermisos; });
        };

        const auto mensaje = QCoro::waitFor(_resolverChatIaLocal(pregunta, operativa));
        // Ties presence to the table: an answer where the row says none fails just as a missing
        // one does.
        QCOMPARE(mensaje.has_value(), !flotante.isEmpty());
        if (mensaje) {
            QVERIFY2(mensaje->texto.startsWith(flotante), qPrintable(mensaje->texto));
            QVERIFY(!mensaje->esError && !mensaje->esUsuario);
        }
        QCOMPARE(server.count(kTicket), ticket ? 1 : 0);

        // Without this the floating chat's ticket would be counted again for the page, and the
        // rows with a ticket would see 2.
        server.clearRequests();
        const auto texto = QCoro::waitFor(_resolverRespuestaLocal(pregunta));
        QCOMPARE(texto.has_value(), !pagina.isEmpty());
        if (texto)
            QVERIFY2(texto->startsWith(pagina), qPrintable(*texto));
        QCOMPARE(server.count(kTicket), ticket ? 1 : 0);
        // The question goes out as the ticket's message letter for letter, with its "crear
        // ticket:" prefix and its capitals.
        if (ticket)
            QCOMPARE(server.requestsTo(kTicket).first().json().value("mensaje", ""), pregunta.toStdString());
    }

    void sinTicket() {
        int llamadas = 0;
        // The return type is spelled out because a lambda that returns only std::nullopt would
        // otherwise deduce nullopt_t.
        auto operativa = [&llamadas]() -> std::optional<QString> {
            ++llamadas;
            return std::nullopt;
        };
        // Neither operational nor quick: for the server.
        QVERIFY(!QCoro::waitFor(_resolverChatIaLocal(QStringLiteral("hola"), operativa)));
        // The operational answers were consulted once before the question was given up to the
        // server.
        QCOMPARE(llamadas, 1);
        const auto rapida = QCoro::waitFor(_resolverChatIaLocal(QStringLiteral("necesito ayuda"), operativa));
        QVERIFY(rapida && rapida->texto.startsWith(QStringLiteral("Ruta: Soporte.")));
        // "ayuda" alone gives the quick support route, as just seen, but here the operational
        // answer is the one returned: it goes before the quick ones.
        const auto reporte = QCoro::waitFor(_resolverChatIaLocal(
            QStringLiteral("ayuda con el reporte"), [] { return std::optional<QString>(QStringLiteral("Informe")); }));
        QVERIFY(reporte && reporte->texto == QStringLiteral("Informe") && !reporte->esError);
        // The page answers no report itself.
        QVERIFY(!QCoro::waitFor(_resolverRespuestaLocal(QStringLiteral("reporte de ventas"))));
        // Covers all four calls above: none of them sent a write of any kind, a ticket included.
        QVERIFY(server.writes().isEmpty());
    }

    void respuestaServidor_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("flotante");
        QTest::addColumn<bool>("esError");
        QTest::addColumn<QString>("pagina");
        // The two readers differ on purpose-made blanks: the floating chat trims them, the page
        // returns the text as received.
        QTest::newRow("respuesta") << Json{{"ok", true}, {"respuesta", " Hola "}} << "Hola" << false << " Hola ";
        // An empty answer with ok true is not a failure. The chat shows a fixed text, while the
        // page's reader hands back the empty one.
        QTest::newRow("respuesta vacia") << Json{{"ok", true}, {"respuesta", ""}} << "Sin respuesta." << false << "";
        QTest::newRow("error") << Json{{"ok", false}, {"error", "Sin red"}} << "Sin red" << true << "Sin red";
        // A blank error gets the chat's fixed text, but the page's reader still returns the single
        // blank, so its caller has to cope with it.
        QTest::newRow("error en blanco") << Json{{"ok", false}, {"error", " "}} << "La IA no pudo responder." << true
                                         << " ";
    }
    void respuestaServidor() {
        QFETCH(Json, respuesta);
        QFETCH(QString, flotante);
        QFETCH(bool, esError);
        QFETCH(QString, pagina);
        const MensajeIa m = mensajeRespuestaServidorIa(respuesta);
        QCOMPARE(m.texto, flotante);
        QCOMPARE(m.esError, esError);
        QCOMPARE(textoRespuestaServidorIa(respuesta), pagina);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestResolverIa)
#include "test_resolver_ia.moc"
