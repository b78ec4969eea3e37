// The administrator notifications against the stand-in server: the home
// panel's first six with "Leida", the bell's badge and dialog with all of
// them, the marks of one and of all, and what the user sees when a mark fails.

#include "pages/dashboard/notificaciones_admin.h"

#include "support/gui/tablero_prueba.h"
#include "pages/dashboard/topbar.h"
#include "services/api/api_llamada.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using tablero::asentar;

namespace {

// Opens the dashboard for a chosen user with a given notification list and follows each mark from
// the click to the request, the page state and the widgets. abrirCon puts the list straight into
// the state and notifies it; the helpers then read panel, dialog and snack bar back by object name
// or from the page. Replies are scripted per route, and holding one lets a test look at the page
// before the server has answered. The signed-in user is global, so it is set before a page opens
// and cleared in cleanup.
const QString kTodas = QStringLiteral("/api/notificaciones/admin/leer-todas");

QString rutaLeer(qint64 id) {
    return QStringLiteral("/api/notificaciones/admin/%1/leer").arg(id);
}

// Ids run from 1 to `cuantas`. Starting from Json::array() makes 0 give an empty array and not a
// null value.
Json notificaciones(int cuantas) {
    Json lista = Json::array();
    for (int i = 1; i <= cuantas; ++i)
        lista.push_back({{"id", i}, {"titulo", "Aviso " + std::to_string(i)}, {"mensaje", "Texto"}, {"tipo", "sistema"}});
    return lista;
}

// The user is set first so that the page is built for that user. The list does not come from a
// server load: it shows only because the state is notified and the page then settles.
std::unique_ptr<PcDashboardPage> abrirCon(const Json &usuario, const Json &lista) {
    ApiService::aplicarUsuarioActual(usuario);
    auto pagina = tablero::abrir();
    pagina->estado().notificacionesAdmin = lista;
    pagina->estado().notificar();
    asentar();
    return pagina;
}

// Null when the page has no such panel, which the tests take as the proof that it is gone.
QWidget *panel(const PcDashboardPage &pagina) {
    return pagina.findChild<QWidget *>(QStringLiteral("panelNotificacionesAdmin"));
}

// Looks inside the panel only, and gives an empty list without one. Call it again after a change,
// since a rebuilt panel has new rows.
QList<QWidget *> filasPanel(const PcDashboardPage &pagina) {
    QWidget *p = panel(pagina);
    return p ? p->findChildren<QWidget *>(QStringLiteral("filaNotificacionAdmin")) : QList<QWidget *>();
}

// A dialog that still exists but is hidden counts as closed, so waiting for null works whether or
// not it has been deleted yet.
QDialog *dialogo(const PcDashboardPage &pagina) {
    auto *d = pagina.findChild<QDialog *>(QStringLiteral("dialogoNotificacionesAdmin"));
    return d && d->isVisible() ? d : nullptr;
}

// An empty string stands for no snack bar, which is how a test checks that nothing was said.
QString textoSnack(const PcDashboardPage &pagina) {
    const SnackBar *barra = SnackBar::currentOn(&pagina);
    return barra ? barra->texto() : QString();
}

// Without a snack bar this is an invalid colour, which equals none of the palette's colours.
QColor fondoSnack(const PcDashboardPage &pagina) {
    const SnackBar *barra = SnackBar::currentOn(&pagina);
    return barra ? barra->fondo() : QColor();
}

// Requests of the notifications (a closed dashboard's end mark may land meanwhile).
int marcasEnviadas(const StandInServer &server) {
    // The prefix covers both the mark of one and the mark of all.
    int cuantas = 0;
    for (const RecordedRequest &r : server.requests())
        cuantas += r.path.startsWith(QLatin1String("/api/notificaciones/")) ? 1 : 0;
    return cuantas;
}

// A missing button fails the test, but QVERIFY returns only from this helper: the caller carries
// on to its next line.
void clicLeida(QWidget *fila) {
    auto *boton = fila->findChild<QPushButton *>(QStringLiteral("notificacionLeida"));
    QVERIFY(boton);
    boton->click();
}

} // namespace

// One server serves all the tests, with its routes set again before each. A page lives inside a
// single test function and is gone by the time cleanup runs.
class TestNotificacionesAdmin final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }
    void init() {
        server.reset();
        // Opening the dialog sends the mark of all by itself, so a success is scripted by default;
        // a test that wants a failure scripts the same route again.
        server.on("PUT", kTodas, ScriptedReply::json(Json{{"ok", true}}));
    }
    void cleanup() {
        if (auto *barra = SnackBar::currentOn(qApp->activeWindow()))
            barra->dismiss();
        // The user is held by ApiService and would otherwise carry over into the next test.
        ApiService::aplicarUsuarioActual(nullptr);
    }

    // Ten unread: six in the panel, ten on the badge and in the dialog; the
    // panel and the bell are gone before the server answers the mark of all.
    void diezNotificaciones() {
        auto pagina = abrirCon(tablero::administrador(), notificaciones(10));
        QCOMPARE(filasPanel(*pagina).size(), 6);
        PcDashboardTopbar *barra = pagina->topbar();
        QVERIFY(barra->botonNotificaciones()->isVisible());
        QCOMPARE(barra->badgeNotificaciones()->text(), QStringLiteral("10"));

        // The reply is held before the click, because the click is what sends the request.
        server.hold(kTodas);
        barra->botonNotificaciones()->click();
        QTRY_VERIFY(dialogo(*pagina));
        QCOMPARE(PRESENTE(dialogo(*pagina))->windowTitle(), QStringLiteral("Notificaciones"));
        QCOMPARE(PRESENTE(dialogo(*pagina))
                     ->findChildren<dashboard::ActivityRow *>(QStringLiteral("filaDialogoNotificacion"))
                     .size(),
                 10);
        // The request has arrived but is unanswered here, so the checks below show that the page
        // empties without waiting for the reply.
        QTRY_COMPARE(server.heldCount(kTodas), 1);
        asentar();
        QVERIFY(pagina->estado().notificacionesAdmin.empty());
        QVERIFY(!panel(*pagina));
        QVERIFY(!barra->botonNotificaciones()->isVisible());
        // The pharmacy goes in the query of the request.
        const RecordedRequest marca = server.requestsTo(kTodas).first();
        QCOMPARE(marca.method, QByteArray("PUT"));
        QCOMPARE(marca.queryValue(QStringLiteral("farmacia_id")), QStringLiteral("3"));

        QVERIFY(server.release(kTodas));
        QTRY_COMPARE(server.sentCount(kTodas), 1);
        // The answer does not close the dialog; the user does, with its button.
        PRESENTE(dialogo(*pagina)->findChild<QPushButton *>(QStringLiteral("aceptarNotificaciones")))->click();
        QTRY_VERIFY(!dialogo(*pagina));
        // A successful mark is silent: no snack bar appears.
        QVERIFY(textoSnack(*pagina).isEmpty());
    }

    // The mark of all that the server refuses or never gets says so in amber;
    // the entries stay off the screen until the next load.
    void marcarTodasFalla_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<Json>("cuerpo");
        // A 200 reply with `ok` false is as much a failure as a 500. Both rows expect the same
        // text, so the server's "Sin permiso" is not what the user reads.
        QTest::newRow("rechazada") << 200 << Json{{"ok", false}, {"error", "Sin permiso"}};
        QTest::newRow("error del servidor") << 500 << Json{{"error", "caido"}};
    }
    void marcarTodasFalla() {
        QFETCH(int, estado);
        QFETCH(Json, cuerpo);
        // Replaces the success that init scripted for this route.
        server.on("PUT", kTodas, ScriptedReply::json(cuerpo, estado));
        auto pagina = abrirCon(tablero::administrador(), notificaciones(2));
        pagina->topbar()->botonNotificaciones()->click();
        QTRY_VERIFY(dialogo(*pagina));
        QTRY_COMPARE(textoSnack(*pagina), mensajeFalloMarcarTodas());
        QCOMPARE(fondoSnack(*pagina), QColor(paleta::ambar));
        // The failure does not put the two entries back into the state.
        QVERIFY(pagina->estado().notificacionesAdmin.empty());
        PRESENTE(dialogo(*pagina))->reject();
    }

    // One successful "Leida" removes every entry of that id.
    void leidaQuitaElMismoId() {
        server.on("PUT", rutaLeer(4), ScriptedReply::json(Json{{"ok", true}}));
        // The id 4 comes once as a number and once as a string. Marking the first entry removes
        // both, so three entries become one, the one with id 5.
        const Json lista = Json::parse(R"([{"id":4,"titulo":"A"},{"id":"4","titulo":"B"},{"id":5,"titulo":"C"}])");
        auto pagina = abrirCon(tablero::administrador(), lista);
        QCOMPARE(filasPanel(*pagina).size(), 3);
        clicLeida(filasPanel(*pagina).first());
        QTRY_COMPARE(pagina->estado().notificacionesAdmin.size(), std::size_t(1));
        QCOMPARE(server.requestsTo(rutaLeer(4)).first().method, QByteArray("PUT"));
        QCOMPARE(pagina->estado().notificacionesAdmin[0]["id"], Json(5));
        // The state changes first and the widgets follow, so the page must settle before rows and
        // badge are read again.
        asentar();
        QCOMPARE(filasPanel(*pagina).size(), 1);
        QCOMPARE(pagina->topbar()->badgeNotificaciones()->text(), QStringLiteral("1"));
    }

    // A refused or failed "Leida" keeps its entry and says why in red.
    void leidaRechazada_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<Json>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        // All three rows answer with status 200, so the refusal lies in the body alone. The
        // server's `error` is shown when there is one, and a fixed sentence otherwise.
        QTest::newRow("error del servidor") << 200 << Json{{"ok", false}, {"error", "Notificacion inexistente"}}
                                            << "Notificacion inexistente";
        QTest::newRow("sin texto") << 200 << Json{{"ok", false}} << "No se pudo marcar la notificacion.";
        // Only a boolean true is a success; the string "true" counts as a refusal.
        QTest::newRow("ok no booleano") << 200 << Json{{"ok", "true"}} << "No se pudo marcar la notificacion.";
    }
    void leidaRechazada() {
        QFETCH(int, estado);
        QFETCH(Json, cuerpo);
        QFETCH(QString, mensaje);
        server.on("PUT", rutaLeer(1), ScriptedReply::json(cuerpo, estado));
        auto pagina = abrirCon(tablero::administrador(), notificaciones(2));
        clicLeida(filasPanel(*pagina).first());
        QTRY_COMPARE(textoSnack(*pagina), mensaje);
        QCOMPARE(fondoSnack(*pagina), QColor(paleta::rojo));
        // The state and the panel both keep their two entries, so the user can try again.
        QCOMPARE(pagina->estado().notificacionesAdmin.size(), std::size_t(2));
        QCOMPARE(filasPanel(*pagina).size(), 2);
    }

    // An entry without a usable id sends nothing: only the good one's mark goes out.
    void leidaSinIdUtil() {
        server.on("PUT", rutaLeer(2), ScriptedReply::json(Json{{"ok", true}}));
        // "abc" is no number and 0 is not accepted as an id, so only the third entry can be marked
        // and the three become two.
        const Json lista = Json::parse(R"([{"id":"abc"},{"id":0},{"id":2}])");
        auto pagina = abrirCon(tablero::administrador(), lista);
        // Taken once for all three clicks, which works because the first two leave the list as it
        // is.
        const auto filas = filasPanel(*pagina);
        clicLeida(filas[0]);
        clicLeida(filas[1]);
        clicLeida(filas[2]);
        QTRY_COMPARE(pagina->estado().notificacionesAdmin.size(), std::size_t(2));
        // Counted after the third mark has taken effect, when a request from the earlier clicks
        // would have gone out before it.
        QCOMPARE(marcasEnviadas(server), 1);
    }

    // Only "sesion" exactly gets the verified-user badge; titles and messages
    // are shown as the server wrote them, never as markup.
    void insigniasYTextoPlano() {
        // The first entry has no title, to show the default one; the second differs from "sesion"
        // only in its capital letter and carries markup in both texts.
        const Json lista = Json::parse(
            R"([{"id":1,"tipo":"sesion"},{"id":2,"tipo":"Sesion","titulo":"<b>Nueva</b> sesion","mensaje":"<a href='x'>ver</a>"}])");
        auto pagina = abrirCon(tablero::administrador(), lista);
        const auto filas = filasPanel(*pagina);
        // Guards the indexing below.
        QVERIFY(filas.size() > 1);
        QVERIFY(filas[0]->findChild<QWidget *>(QStringLiteral("insigniaSesion")));
        QVERIFY(filas[1]->findChild<QWidget *>(QStringLiteral("insigniaAviso")));
        QCOMPARE(PRESENTE(filas[0]->findChild<EtiquetaRecortada *>(QStringLiteral("tituloNotificacion")))->texto(),
                 QStringLiteral("Notificacion"));
        QCOMPARE(PRESENTE(filas[1]->findChild<EtiquetaRecortada *>(QStringLiteral("tituloNotificacion")))->texto(),
                 QStringLiteral("<b>Nueva</b> sesion"));
        // A QLabel left on automatic format may read text with a tag as markup, so a label must
        // either be set to plain text or hold no "<".
        for (const QLabel *etiqueta : pagina->findChildren<QLabel *>())
            QVERIFY2(etiqueta->textFormat() == Qt::PlainText || !etiqueta->text().contains(QLatin1Char('<')),
                     qPrintable(etiqueta->text()));

        pagina->topbar()->botonNotificaciones()->click();
        QTRY_VERIFY(dialogo(*pagina));
        const auto enDialogo = PRESENTE(dialogo(*pagina))
                                   ->findChildren<dashboard::ActivityRow *>(QStringLiteral("filaDialogoNotificacion"));
        // Dialog rows follow the order of the list, so index 1 is the entry with the markup.
        QCOMPARE(enDialogo[1]->titulo()->texto(), QStringLiteral("<b>Nueva</b> sesion"));
        QCOMPARE(enDialogo[1]->subtitulo()->texto(), QStringLiteral("<a href='x'>ver</a>"));
        for (const QLabel *etiqueta : PRESENTE(dialogo(*pagina))->findChildren<QLabel *>())
            QVERIFY(etiqueta->textFormat() == Qt::PlainText || !etiqueta->text().contains(QLatin1Char('<')));
        // Opening the dialog sent the mark of all; its reply is awaited before the test ends.
        QTRY_COMPARE(server.sentCount(kTodas), 1);
        PRESENTE(dialogo(*pagina))->reject();
    }

    // A user who may not see notifications gets neither panel nor bell, and
    // asking for the dialog gives the red refusal; an empty list the green note.
    void sinPermisoOSinNada() {
        // The three entries do reach the state, so it is the user's rights that keep them off the
        // screen and not an empty list.
        auto pagina = abrirCon(tablero::cajero(), notificaciones(3));
        QVERIFY(!panel(*pagina));
        QVERIFY(!pagina->topbar()->botonNotificaciones()->isVisible());
        (void)abrirNotificacionesAdminPc(*pagina);
        // Compared without waiting: the refusal is already up when the call returns.
        QCOMPARE(textoSnack(*pagina), QStringLiteral("No tienes permiso para ver notificaciones administrativas."));
        QCOMPARE(fondoSnack(*pagina), QColor(paleta::rojo));
        // A refused user's request leaves the entries unmarked and in place.
        QCOMPARE(pagina->estado().notificacionesAdmin.size(), std::size_t(3));

        // The same open page now serves another user, with the list emptied so that the second
        // outcome is reached.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina->estado().notificacionesAdmin = Json::array();
        pagina->estado().notificar();
        (void)abrirNotificacionesAdminPc(*pagina);
        QCOMPARE(textoSnack(*pagina), QStringLiteral("No hay notificaciones pendientes."));
        QCOMPARE(fondoSnack(*pagina), QColor(paleta::verde));
        QVERIFY(!dialogo(*pagina));
        // Covers both calls: neither the refusal nor the empty list sent a request.
        QCOMPARE(marcasEnviadas(server), 0);
    }
};

// Supplies the program's main for this class. The moc include after it is needed because a
// Q_OBJECT class is defined in a .cpp file.
BOTICEL_PRUEBA_MAIN(TestNotificacionesAdmin)
#include "test_notificaciones_admin.moc"
