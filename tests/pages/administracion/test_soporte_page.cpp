// The support page against the stand-in server: the ticket and WhatsApp
// requests it sends, what it refuses to send, the recent tickets it lists
// and the assistant page it opens.

#include "pages/administracion/soporte_page.h"
#include "pages/asistente/chat_ia_page.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The scripted replies, the holds and the request counts all go by these strings, so each must
// equal the path the page asks for.
const QString kCrear = QStringLiteral("/api/soporte/tickets/crear");
const QString kListar = QStringLiteral("/api/soporte/tickets/listar");

} // namespace

// Each test scripts the server's replies, opens a fresh page with abrir(), drives its widgets by
// object name and then compares what the page shows with the requests the server recorded. Replies
// and holds have to be in place before the step that triggers the request, because the page starts
// listing tickets as soon as it is opened.
class TestSoportePage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Rebuilt by abrir() and dropped by cleanup(). pagina is a plain pointer to the page on this
    // host, so use it only after abrir() and within the same test.
    std::unique_ptr<PageHost> host;
    SoportePage *pagina = nullptr;

    // Matches both the object name and the type, and gives nullptr when either differs. A renamed
    // widget or a changed widget class therefore makes the lookup fail.
    template <typename T> T *hijo(const char *nombre) const {
        return pagina->findChild<T *>(QString::fromLatin1(nombre));
    }

    // The plain widget pushed first gives the support page something beneath it. The single
    // processEvents() handles the showing but does not wait for the ticket list; tests that need
    // the page idle also wait for cargando() to turn false.
    void abrir() {
        host = std::make_unique<PageHost>();
        host->push(new QWidget);
        pagina = new SoportePage;
        host->push(pagina);
        host->resize(900, 900);
        host->show();
        QApplication::processEvents();
    }

    // Gives an empty string while no bar is on display, so the QTRY macros can poll it before the
    // message appears.
    QString snack() const {
        const SnackBar *bar = SnackBar::currentOn(pagina);
        return bar ? bar->texto() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::aplicarUsuarioActual(Json{{"id", 5}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}});
    }
    void init() {
        server.reset();
        // The default is an empty list, scripted after the reset so that the test starts with it.
        // A test that scripts kListar again replaces it.
        server.on("GET", kListar, ScriptedReply::json({{"ok", true}, {"tickets", Json::array()}}));
    }
    void cleanup() { host.reset(); }

    void listaDeTickets() {
        // Ticket 9 has every field filled in, while 8 and 7 leave out the channel, the state and
        // the date to show what the page puts in their place.
        const Json tickets = Json::array(
            {Json{{"id", 9},
                  {"asunto", " Caja "},
                  {"mensaje", "No abre"},
                  {"prioridad", "urgente"},
                  {"canal", "whatsapp"},
                  {"estado", "cerrado"},
                  {"fecha", "2026-12-16 10:00"},
                  {"farmacia_id", 3}},
             Json{{"id", 8}, {"asunto", "Otra"}, {"mensaje", "x"}, {"prioridad", "media"}, {"farmacia_id", 3}},
             Json{{"id", 7}, {"asunto", "Baja"}, {"prioridad", "baja"}, {"farmacia_id", 3}}});
        server.on("GET", kListar, ScriptedReply::json({{"ok", true}, {"tickets", tickets}}));
        // Holding the reply keeps the load pending, so the loading widget can be checked without
        // racing the answer. The hold comes before abrir() because opening the page sends the
        // request.
        server.hold(kListar);
        abrir();
        QVERIFY(hijo<QWidget>("soporteCargando"));
        QTRY_COMPARE(server.heldCount(kListar), 1);
        QVERIFY(server.release(kListar));
        QTRY_VERIFY(!pagina->cargando());
        const auto titulos = pagina->findChildren<QLabel *>("ticketTitulo");
        QCOMPARE(titulos.size(), 3);
        // The subject arrives as " Caja " and is trimmed before it is joined to the number.
        QCOMPARE(titulos[0]->text(), QStringLiteral("#9 Caja"));
        const auto pills = pagina->findChildren<QLabel *>("ticketPrioridad");
        QCOMPARE(pills[0]->text(), QStringLiteral("URGENTE"));
        // name() yields the lower-case form without alpha, here "#dc2626", so the style sheet has
        // to spell the colour that way.
        QVERIFY(pills[0]->styleSheet().contains(QColor(0xFFDC2626).name()));
        QCOMPARE(pills[1]->text(), QStringLiteral("MEDIA"));
        QVERIFY(pills[1]->styleSheet().contains(QColor(0xFFF59E0B).name()));
        QVERIFY(pills[2]->styleSheet().contains(QColor(0xFF059669).name()));
        QStringList chips;
        for (const QLabel *c : pagina->findChildren<QLabel *>("ticketChip"))
            chips << c->text();
        // The chips of all the tickets in one run: three for ticket 9, then two each for 8 and 7.
        // A missing channel reads "ticket", a missing state "abierto", and a missing date adds no
        // chip, which makes 3 + 2 + 2 = 7.
        QCOMPARE(chips,
                 (QStringList{"whatsapp", "cerrado", "2026-12-16 10:00", "ticket", "abierto", "ticket", "abierto"}));
    }

    // A listing that fails with a 500 ends the loading state and shows the same text as a pharmacy
    // without tickets.
    void sinTickets() {
        server.on("GET", kListar, ScriptedReply::json({{"error", "caido"}}, 500));
        abrir();
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(PRESENTE(hijo<QLabel>("soporteSinTicketsTexto"))->text(),
                 QStringLiteral("Aun no hay tickets de soporte para esta farmacia."));
    }

    void enviarTicket() {
        server.on("POST", kCrear, ScriptedReply::json({{"ok", true}, {"ticket", {{"id", 55}}}}));
        abrir();
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(hijo<QPlainTextEdit>("soporteMensaje"))->setPlainText(QStringLiteral(" No imprime "));
        PRESENTE(hijo<QLineEdit>("soporteContacto"))->setText(QStringLiteral("5551234"));
        auto *prioridad = hijo<QComboBox>("soportePrioridad");
        QCOMPARE(prioridad->currentText(), QStringLiteral("Media"));
        prioridad->setCurrentIndex(prioridad->findText(QStringLiteral("Urgente")));
        // The hold has to precede the click: only while the POST is pending can the disabled
        // buttons and the "Enviando..." text be seen. Both sending buttons lock together, but the
        // assistant stays reachable.
        server.hold(kCrear);
        auto *enviar = hijo<QPushButton>("soporteEnviar");
        QVERIFY(enviar);
        enviar->click();
        QTRY_COMPARE(server.heldCount(kCrear), 1);
        QVERIFY(!enviar->isEnabled());
        QCOMPARE(enviar->text(), QStringLiteral("Enviando..."));
        QVERIFY(!PRESENTE(hijo<QPushButton>("soporteWhatsapp"))->isEnabled());
        QVERIFY(PRESENTE(hijo<QPushButton>("soporteIa"))->isEnabled());
        // Counted before the release, because a successful send lists the tickets again and a
        // later count might already include that request.
        const int listasAntes = server.count(kListar);
        QVERIFY(server.release(kCrear));
        QTRY_COMPARE(snack(), QStringLiteral("Ticket #55 enviado a soporte"));
        const Json cuerpo = server.requestsTo(kCrear).first().json();
        // The subject was left empty, so a default one is sent; the message loses its outer spaces
        // and the priority travels in lower case.
        QCOMPARE(cuerpo["asunto"], "Solicitud de soporte Boticel");
        QCOMPARE(cuerpo["mensaje"], "No imprime");
        QCOMPARE(cuerpo["canal"], "ticket");
        QCOMPARE(cuerpo["categoria"], "soporte");
        QCOMPARE(cuerpo["prioridad"], "urgente");
        QCOMPARE(cuerpo["contacto"], "5551234");
        // After a success the message and the subject are cleared, while the contact and the
        // priority stay for the next ticket.
        QVERIFY(PRESENTE(hijo<QPlainTextEdit>("soporteMensaje"))->toPlainText().isEmpty());
        QVERIFY(PRESENTE(hijo<QLineEdit>("soporteAsunto"))->text().isEmpty());
        QCOMPARE(PRESENTE(hijo<QLineEdit>("soporteContacto"))->text(), QStringLiteral("5551234"));
        QCOMPARE(pagina->prioridad(), QStringLiteral("urgente"));
        QTRY_COMPARE(server.count(kListar), listasAntes + 1);
        QVERIFY(enviar->isEnabled());
    }

    void rechazos() {
        abrir();
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(hijo<QPushButton>("soporteEnviar"))->click();
        // Compared without waiting: a refusal made by the page itself shows at once, with no
        // request involved.
        QCOMPARE(snack(), QStringLiteral("Escribe el problema o mensaje para soporte"));
        PRESENTE(hijo<QPushButton>("soporteWhatsapp"))->click();
        QCOMPARE(snack(), QStringLiteral("Escribe tu numero de WhatsApp o telefono"));
        // The missing contact is refused before any default message could reach the field, so it
        // stays empty.
        QVERIFY(PRESENTE(hijo<QPlainTextEdit>("soporteMensaje"))->toPlainText().isEmpty());
        QVERIFY(server.writes().isEmpty());

        server.on("POST", kCrear, ScriptedReply::json({{"ok", false}, {"error", "Farmacia suspendida"}}, 403));
        PRESENTE(hijo<QPlainTextEdit>("soporteMensaje"))->setPlainText(QStringLiteral("algo"));
        PRESENTE(hijo<QPushButton>("soporteEnviar"))->click();
        // When the server refuses, its own error text is shown and the message is kept, so the
        // user can send it again.
        QTRY_COMPARE(snack(), QStringLiteral("Farmacia suspendida"));
        QCOMPARE(PRESENTE(hijo<QPlainTextEdit>("soporteMensaje"))->toPlainText(), QStringLiteral("algo"));
    }

    void whatsapp() {
        // The ticket comes back without an id, which leaves the number blank in the report:
        // "Ticket # enviado a soporte".
        server.on("POST", kCrear, ScriptedReply::json({{"ok", true}, {"ticket", Json::object()}}));
        abrir();
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(hijo<QLineEdit>("soporteContacto"))->setText(QStringLiteral("5551234"));
        PRESENTE(hijo<QPushButton>("soporteWhatsapp"))->click();
        QTRY_COMPARE(snack(), QStringLiteral("Ticket # enviado a soporte"));
        const Json cuerpo = server.requestsTo(kCrear).first().json();
        // With a contact but no message, the WhatsApp button supplies this text, and "whatsapp"
        // goes out as both channel and category.
        QCOMPARE(cuerpo["mensaje"], "Solicito contacto por WhatsApp para soporte.");
        QCOMPARE(cuerpo["canal"], "whatsapp");
        QCOMPARE(cuerpo["categoria"], "whatsapp");
        QCOMPARE(cuerpo["prioridad"], "media");
    }

    void abreElAsistente() {
        abrir();
        PRESENTE(hijo<QPushButton>("soporteIa"))->click();
        auto *chat = qobject_cast<ChatIaPage *>(host->current());
        QVERIFY(chat);
        QCOMPARE(chat->mensajes()[0]["texto"],
                 "Hola, soy ZQ IA. Escribeme el problema y puedo crear un ticket de soporte para Tarvessa.");
    }

    // Back from the chat, nothing of the chat or the dashboard shows through:
    // the page paints its area and no piece of it skips its background.
    void opacaTrasElAsistente() {
        abrir();
        PRESENTE(hijo<QPushButton>("soporteIa"))->click();
        QVERIFY(qobject_cast<ChatIaPage *>(host->current()));
        QVERIFY(host->pop());
        // Popping returns to the same page object, not to a new one.
        QCOMPARE(host->current(), pagina);
        QVERIFY(pagina->autoFillBackground());
        // findChildren() descends through every level, so a nested widget with the attribute fails
        // too, and the message gives its class and object name.
        for (const QWidget *w : pagina->findChildren<QWidget *>()) {
            QVERIFY2(!w->testAttribute(Qt::WA_NoSystemBackground),
                     qPrintable(w->metaObject()->className() + QStringLiteral(" ") + w->objectName()));
        }
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp file.
BOTICEL_PRUEBA_MAIN(TestSoportePage)
#include "test_soporte_page.moc"
