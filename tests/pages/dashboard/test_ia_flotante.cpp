// The dashboard's floating assistant: its launcher and panel, a question
// answered on the PC or by the stand-in server's assistant, one question at
// a time, and the failure shown in red.

#include "pages/dashboard/ia_flotante.h"
#include "pages/venta/seccion_reportes.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/gui/tablero_prueba.h"
#include "support/widgets_prueba.h"
#include "widgets/chat_piezas.h"
#include "widgets/texto_recortado.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

const QString kChat = QStringLiteral("/api/ia/chat");
const QString kTicket = QStringLiteral("/api/soporte/tickets/crear");

// Reads the labels drawn in the panel, not the page's message list, so a message that reached the
// state but was not painted is missing here. Callers that have just caused a change retry with
// QTRY_COMPARE, because the labels may follow the state later.
QStringList textosMostrados(const IaFloatingSurface *ia) {
    QStringList textos;
    for (const auto *m : ia->panel()->findChildren<EtiquetaRecortada *>(QStringLiteral("iaMensaje")))
        textos << m->texto();
    return textos;
}

// setPlainText replaces whatever was left in the entry, and the Return key takes the same route as
// a user sending with the keyboard. A refused question stays in the entry, which two tests read
// back afterwards.
void escribirYEnviar(IaFloatingSurface *ia, const QString &texto) {
    ia->entrada()->setPlainText(texto);
    QTest::keyClick(ia->entrada(), Qt::Key_Return);
}

} // namespace

class TestIaFlotante final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Owns the page, and the IaFloatingSurface pointers used in the tests come from it, so they
    // must not be used after a reset.
    std::unique_ptr<PcDashboardPage> pagina;

    // The user is applied before the page is built, so the page starts with that user's rights.
    // The chat then holds one message, the greeting, so a question and its answer bring the count
    // to 3.
    IaFloatingSurface *abrirChat(const Json &usuario = tablero::administrador()) {
        ApiService::aplicarUsuarioActual(usuario);
        pagina = tablero::abrir();
        IaFloatingSurface *ia = pagina->iaFlotante();
        QTest::mouseClick(ia->lanzador(), Qt::LeftButton);
        return ia;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    void init() { server.reset(); }
    // The page is destroyed before the check, so what it sends while closing is included in what
    // marcasFinalesEnviadas() looks at.
    void cleanup() {
        pagina.reset();
        QVERIFY(tablero::marcasFinalesEnviadas());
    }

    void lanzadorYPanel() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir(1280, 800);
        IaFloatingSurface *ia = pagina->iaFlotante();
        QCOMPARE(ia->lanzador()->text(), QStringLiteral("ZQ IA"));
        QCOMPARE(ia->lanzador()->height(), 58);
        QTest::mouseClick(ia->lanzador(), Qt::LeftButton);
        QVERIFY(ia->panel()->isVisible());
        QCOMPARE(ia->size(), QSize(460, 600));
        // QRect::bottomRight() is left + width - 1, hence the extra 1 beside the 22 pixel margin.
        // In a 1280 x 800 window the corner must be at (1257, 777).
        QCOMPARE(ia->geometry().bottomRight(), QPoint(1280 - 1 - 22, 800 - 1 - 22));

        QTest::mouseClick(PRESENTE(ia->panel()->findChild<QToolButton *>("iaCerrar")), Qt::LeftButton);
        // Closing with the X clears the open flag and sets the minimised one, so the launcher
        // comes back. Both flags are checked because they are stored separately.
        QVERIFY(!pagina->estado().chatIaFlotanteAbierto);
        QVERIFY(pagina->estado().chatIaFlotanteMinimizado);
        QVERIFY(ia->lanzador()->isVisible());
        QVERIFY(!ia->panel()->isVisible());
    }

    void tamanos_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<QSize>("panel");
        // The minimum height wins over the window: 430 is kept even though the window is only 400
        // high.
        QTest::newRow("bajo: 430 como minimo") << QSize(1200, 400) << QSize(460, 430);
        QTest::newRow("compacto") << QSize(800, 700) << QSize(420, 520);
        // The compact 420 x 520 does not fit here, so the panel takes the window less 28 on both
        // axes: 400 - 28 = 372 and 500 - 28 = 472.
        QTest::newRow("compacto estrecho") << QSize(400, 500) << QSize(372, 472);
    }
    void tamanos() {
        QFETCH(QSize, ventana);
        QFETCH(QSize, panel);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir(ventana.width(), ventana.height());
        QTest::mouseClick(pagina->iaFlotante()->lanzador(), Qt::LeftButton);
        QCOMPARE(pagina->iaFlotante()->size(), panel);
    }

    void blancosNoEnvian() {
        IaFloatingSurface *ia = abrirChat();
        // The count is copied before sending, so the comparison does not depend on how many
        // messages a new chat starts with.
        const auto antes = pagina->estado().mensajesChatIa.size();
        escribirYEnviar(ia, QStringLiteral("   "));
        QCOMPARE(pagina->estado().mensajesChatIa.size(), antes);
        // The blanks stay as typed: the entry is emptied when a question is accepted, not on a
        // refused send.
        QCOMPARE(ia->entrada()->texto(), QStringLiteral("   "));
        QVERIFY(!pagina->estado().enviandoChatIaFlotante);
    }

    void reporteLocal() {
        IaFloatingSurface *ia = abrirChat();
        // The report is worked out from this state, with no request. The sale carries no quantity
        // and is still counted as 1 unit, which gives "1 unidad(es), $80.00".
        pagina->estado().historialVentas = Json::array({Json{{"total", 80}, {"producto", "Gasas"}}});
        escribirYEnviar(ia, QStringLiteral("  ventas de hoy "));
        // A reference to the live list, so the retry below sees messages as they arrive. Index 0
        // is the greeting, 1 the question and 2 the answer.
        const auto &mensajes = pagina->estado().mensajesChatIa;
        QTRY_COMPARE(mensajes.size(), std::size_t(3));
        // The question is stored trimmed, although it was typed with blanks on both sides.
        QCOMPARE(mensajes[1].texto, QStringLiteral("ventas de hoy"));
        QVERIFY(mensajes[1].esUsuario);
        QVERIFY(mensajes[2].texto.startsWith(QStringLiteral("Informe diario ")));
        QVERIFY(mensajes[2].texto.contains(QStringLiteral("- Gasas: 1 unidad(es), $80.00.")));
        QVERIFY(!mensajes[2].esUsuario && !mensajes[2].esError);
        QTRY_COMPARE(textosMostrados(ia).size(), 3);
        QVERIFY(ia->entrada()->texto().isEmpty());
        QCOMPARE(server.count(kChat), 0);
        // The list ends on the answer.
        QScrollBar *barra = ia->lista()->verticalScrollBar();
        // The maximum must be above 0 first: with a list too short to scroll, 0 == 0 would pass
        // without proving that it moved to the end.
        QTRY_VERIFY(barra->maximum() > 0 && barra->value() == barra->maximum());
    }

    // A cashier's request for a report is refused on the PC. The zero count matters as much as the
    // text: the refused question must not be passed on to the server's assistant instead.
    void sinPermisoNoVaAlServidor() {
        IaFloatingSurface *ia = abrirChat(tablero::cajero());
        escribirYEnviar(ia, QStringLiteral("reporte"));
        QTRY_COMPARE(pagina->estado().mensajesChatIa.size(), std::size_t(3));
        QVERIFY(pagina->estado().mensajesChatIa.back().texto.startsWith(
            QStringLiteral("No tienes permiso para ver reportes, ventas o ganancias.")));
        QCOMPARE(server.count(kChat), 0);
    }

    void unaPreguntaALaVez() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", ""}}));
        // Holding the reply keeps the question pending, so the busy state can be examined for as
        // long as needed. The scripted answer is empty on purpose, to reach the "Sin respuesta."
        // text at the end.
        server.hold(kChat);
        IaFloatingSurface *ia = abrirChat();
        escribirYEnviar(ia, QStringLiteral("hola"));
        // Waiting for the held request proves that the question has reached the server before the
        // busy flag, button and indicator are checked.
        QTRY_COMPARE(server.heldCount(kChat), 1);
        QVERIFY(pagina->estado().enviandoChatIaFlotante);
        QVERIFY(!ia->botonEnviar()->isEnabled());
        auto *consultando = ia->panel()->findChild<QWidget *>("iaConsultando");
        QVERIFY(consultando && consultando->isVisible());
        // The greeting and the question go as history.
        const Json historial = server.requestsTo(kChat).first().json()["historial"];
        QCOMPARE(historial, Json::parse("[{\"rol\":\"ia\",\"texto\":\"Hola, soy ZQ IA. Preguntame sobre "
                                        "inventario, ventas, clientes, soporte o configuracion de tu farmacia.\"},"
                                        "{\"rol\":\"usuario\",\"texto\":\"hola\"}]"));

        // A second Return while busy must change nothing: the text remains in the entry and the
        // list stays at greeting plus first question, 2 messages. The final request count of 1
        // confirms that it was not queued for later either.
        escribirYEnviar(ia, QStringLiteral("otra"));
        QCOMPARE(ia->entrada()->texto(), QStringLiteral("otra"));
        QCOMPARE(pagina->estado().mensajesChatIa.size(), std::size_t(2));

        // Minimised, the launcher turns while the answer is awaited.
        QTest::mouseClick(PRESENTE(ia->panel()->findChild<QToolButton *>("iaMinimizar")), Qt::LeftButton);
        // The pointer is used again after the answer, so the spinner is expected to be hidden
        // then, not deleted. The panel's "iaConsultando" is the opposite case: it must no longer
        // exist once the answer is in.
        auto *giro = ia->lanzador()->findChild<QWidget *>("iaGiroLanzador");
        QVERIFY(giro && giro->isVisible());

        QVERIFY(server.release(kChat));
        QTRY_VERIFY(!pagina->estado().enviandoChatIaFlotante);
        QCOMPARE(pagina->estado().mensajesChatIa.back().texto, QStringLiteral("Sin respuesta."));
        QVERIFY(!giro->isVisible());
        QCOMPARE(server.count(kChat), 1);
        QTest::mouseClick(ia->lanzador(), Qt::LeftButton);
        QVERIFY(!ia->panel()->findChild<QWidget *>("iaConsultando"));
        QTRY_COMPARE(textosMostrados(ia).last(), QStringLiteral("Sin respuesta."));
    }

    // An error that is only blanks gives way to the general text, while a filled one is shown word
    // for word, whatever the HTTP status.
    void respuestaServidor_data() {
        QTest::addColumn<ScriptedReply>("respuesta");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esError");
        QTest::newRow("respuesta") << ScriptedReply::json({{"ok", true}, {"respuesta", "Abre Inventario."}})
                                   << "Abre Inventario." << false;
        QTest::newRow("error en blanco") << ScriptedReply::json({{"ok", false}, {"error", " "}}, 500)
                                         << "La IA no pudo responder." << true;
        QTest::newRow("error del servidor")
            << ScriptedReply::json({{"ok", false}, {"error", "Cuota agotada"}}, 429) << "Cuota agotada" << true;
    }
    void respuestaServidor() {
        QFETCH(ScriptedReply, respuesta);
        QFETCH(QString, texto);
        QFETCH(bool, esError);
        server.on("POST", kChat, respuesta);
        IaFloatingSurface *ia = abrirChat();
        escribirYEnviar(ia, QStringLiteral("como agrego un producto"));
        // A failure also makes 3 messages: it is added to the conversation as an answer marked
        // with esError, which is what the last check tells apart.
        QTRY_COMPARE(pagina->estado().mensajesChatIa.size(), std::size_t(3));
        QCOMPARE(pagina->estado().mensajesChatIa.back().texto, texto);
        QCOMPARE(pagina->estado().mensajesChatIa.back().esError, esError);
    }

    void soloLosUltimosDiezComoHistorial() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", "ok"}}));
        IaFloatingSurface *ia = abrirChat();
        // Greeting, these nine and the new question make 11 messages. The last ten begin at m0, so
        // the greeting is the one dropped and the question just sent closes the history.
        for (int i = 0; i < 9; ++i)
            pagina->estado().mensajesChatIa.push_back({QStringLiteral("m%1").arg(i), i % 2 == 0, false});
        escribirYEnviar(ia, QStringLiteral("hola"));
        QTRY_COMPARE(server.count(kChat), 1);
        const Json historial = server.requestsTo(kChat).first().json()["historial"];
        QCOMPARE(historial.size(), std::size_t(10));
        QCOMPARE(historial.front()["texto"], "m0");
        QCOMPARE(historial.back()["texto"], "hola");
    }

    void ticket() {
        server.on("POST", kTicket, ScriptedReply::json({{"ok", true}, {"ticket", {{"id", 41}}}}));
        IaFloatingSurface *ia = abrirChat();
        // A complaint offers a ticket and opens none.
        escribirYEnviar(ia, QStringLiteral("Mi impresora no funciona"));
        QTRY_COMPARE(pagina->estado().mensajesChatIa.size(), std::size_t(3));
        QVERIFY(pagina->estado().mensajesChatIa.back().texto.startsWith(QStringLiteral("Lamento la falla.")));
        QCOMPARE(server.count(kTicket), 0);
        // The same complaint, now with the "Crear ticket:" prefix, is what opens the ticket. The
        // count goes from 3 to 5, one question and one answer more, and the 41 in the text comes
        // from the scripted reply.
        escribirYEnviar(ia, QStringLiteral("Crear ticket: mi impresora no funciona"));
        QTRY_COMPARE(pagina->estado().mensajesChatIa.size(), std::size_t(5));
        QCOMPARE(pagina->estado().mensajesChatIa.back().texto,
                 QStringLiteral("Listo, cree el ticket de soporte #41 para Tarvessa. El equipo lo revisara en el "
                                "panel global."));
        QCOMPARE(server.count(kTicket), 1);
        // Both sentences were handled without the server's assistant, the first one with no
        // request to the ticket route either.
        QCOMPARE(server.count(kChat), 0);
    }

    // The page is destroyed while its question is still held, and the reply is sent afterwards.
    // Nothing is left to compare: the test passes if the late answer does not touch the destroyed
    // page. The ia pointer is invalid after the reset and is not used again.
    void respuestaTrasCerrarElTablero() {
        server.on("POST", kChat, ScriptedReply::json({{"ok", true}, {"respuesta", "tarde"}}));
        server.hold(kChat);
        IaFloatingSurface *ia = abrirChat();
        escribirYEnviar(ia, QStringLiteral("hola"));
        QTRY_COMPARE(server.heldCount(kChat), 1);
        pagina.reset();
        QVERIFY(server.release(kChat));
        QTRY_COMPARE(server.sentCount(kChat), 1);
    }

    void enviarReporteConElChatCerrado() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina = tablero::abrir();
        // Six earlier messages make the list long enough to scroll, and with the greeting and the
        // report they give 8 labels. The last "anterior" is therefore at index 6 and the report at
        // index 7.
        for (int i = 0; i < 6; ++i)
            pagina->estado().mensajesChatIa.push_back({QStringLiteral("anterior"), true, false});
        pagina->cambiarSeccion(PcSection::reportes);
        // Lets the reports section be built before its button is looked up.
        tablero::asentar();
        auto *enviar = pagina->findChild<QPushButton *>("enviarResumenAlChat");
        QVERIFY(enviar);
        enviar->click();
        IaFloatingSurface *ia = pagina->iaFlotante();
        QVERIFY(ia->panelAbierto());
        // Read once, without a retry: when click() returns, the panel must already be open and its
        // messages drawn, although the launcher was not pressed.
        const QStringList textos = textosMostrados(ia);
        QCOMPARE(textos.size(), 8);
        QCOMPARE(textos[6], QStringLiteral("anterior"));
        QVERIFY(textos[7].startsWith(QStringLiteral("Informe diario ")));
        QVERIFY(textos[7].contains(QStringLiteral("Ventas por usuario: sin datos.")));
        QScrollBar *barra = ia->lista()->verticalScrollBar();
        QTRY_VERIFY(barra->maximum() > 0 && barra->value() == barra->maximum());
    }
};

BOTICEL_PRUEBA_MAIN(TestIaFlotante)
#include "test_ia_flotante.moc"
