// The cancellations page on one sale: opened from a sale's detail it shows
// that sale first (also when it is not among the latest), its reason dialog
// names the sale it is for, its buttons wear the program's styles, and after
// a request the sale is drawn as the server has it, answer or no answer.

#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/detalle_venta_page.h"
#include "registros_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/widgets_prueba.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

using namespace registrosprueba;

namespace {

// The tests set this reply again whenever they need other rules than the ones init() gives.
const QString kReglas = QStringLiteral("/api/configuracion/modulo/cancelaciones_devoluciones/1");
const QString kHistorial = QStringLiteral("/api/ventas/historial");

// Cancellations and returns both post to this path, so a count on it covers either kind of
// request.
QString cancelar(qint64 id) {
    return QStringLiteral("/api/ventas/%1/cancelar").arg(id);
}

// Read by the sale's detail page and by the cancellations page when it has to look at one sale
// again.
QString detalle(qint64 id) {
    return QStringLiteral("/api/ventas/detalle/%1").arg(id);
}

// The state is the only thing that varies between replies for the same id, so a change on the card
// can come only from it. The list of products is empty but present.
Json detalleVenta(qint64 id, const char *estado) {
    return Json{{"ok", true},
                {"venta", Json{{"id", id},
                               {"cliente_nombre", "Eva"},
                               {"fecha", "2026-03-05 11:00"},
                               {"total", 80},
                               {"farmacia_id", 1},
                               {"estado", estado}}},
                {"productos", Json::array()}};
}

// The card is found first because each card has buttons with these same names. Null comes back
// when either the card or the button is not there. The tests look the button up again for each
// check instead of keeping the pointer, so they read the one the page holds at that moment.
QPushButton *botonDe(const QWidget *pagina, qint64 id, const QString &nombre) {
    QWidget *carta = pagina->findChild<QWidget *>(QStringLiteral("venta_%1").arg(id));
    return carta ? carta->findChild<QPushButton *>(nombre) : nullptr;
}

// Searches the top-level widgets, since the dialog is a window of its own and not looked up
// through the page. The visibility test leaves out a dialog that was closed but not yet deleted,
// so null means that none is open.
QDialog *dialogoMotivo() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->objectName() == QLatin1String("dialogoMotivo") && d->isVisible())
            return d;
    }
    return nullptr;
}

// The order is that of the object tree as findChildren walks it, not one worked out from positions
// on the screen. Hidden cards are left out.
QStringList tarjetasEnOrden(const QWidget *pagina) {
    QStringList nombres;
    for (const QWidget *w : pagina->findChildren<QWidget *>()) {
        if (w->objectName().startsWith(QLatin1String("venta_")) && w->isVisible())
            nombres << w->objectName();
    }
    return nombres;
}

} // namespace

// Runs the cancellations page against scripted replies, with the clock stopped at noon on 5 March
// 2026. Each row starts from its own folder, an administrator as the user, rules that ask for a
// reason and a list with sales 11 and 12. A test that needs something else replaces the reply for
// that path before it opens the page, because the page reads rules and list while it loads.
class TestCancelacionVentaElegida final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Held by pointer so that init() can give each row a new folder; assigning the new one deletes
    // the previous one.
    std::unique_ptr<QTemporaryDir> carpeta;
    // The sales below are an hour or two old: within the rules' time limits.
    RelojFijo reloj{QDateTime(QDate(2026, 3, 5), QTime(12, 0))};

private Q_SLOTS:
    void init() {
        // Goes before the folder is replaced: the old folder is removed by the assignment below,
        // and its databases must not be open by then.
        LocalDb::cerrarTodas();
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        ApiService::aplicarUsuarioActual(administrador());
        // Comes before the replies are scripted, so the ones set below are those in force when the
        // row starts.
        server.reset();
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", true}}}}));
        // The totals are texts here, while detalleVenta() gives a number; the page has to take
        // both forms.
        Json lista = Json::parse(R"([{"id":11,"cliente_nombre":"Luis","fecha":"2026-03-05 10:00","total":"120.5"},
                                     {"id":12,"cliente_nombre":"Eva","fecha":"2026-03-05 11:00","total":"80"}])");
        for (Json &v : lista)
            v["farmacia_id"] = 1;
        server.on("GET", QStringLiteral("/api/ventas/historial"),
                  ScriptedReply::json(Json{{"ok", true}, {"ventas", lista}}));
    }
    void cleanup() {
        ApiService::aplicarUsuarioActual(Json());
        // Runs also after a failed check, so a row that stopped while the limits were shortened
        // does not pass them on to the next one.
        ApiService::_fijarEscalaLimites(1.0);
    }

    // Opens the dialog for sale 12, the second of the list, so a dialog that simply named the
    // first sale would be caught.
    void motivoNombraLaVenta() {
        Ventana ventana;
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        for (const char *nombre : {"botonDetalle", "botonDevolver"})
            QVERIFY2(!PRESENTE(boton(pagina, QString::fromLatin1(nombre)))->styleSheet().isEmpty(), nombre);
        QWidget *carta = pagina->findChild<QWidget *>(QStringLiteral("venta_12"));
        QVERIFY(carta);
        PRESENTE(carta->findChild<QPushButton *>(QStringLiteral("botonCancelar")))->click();
        QDialog *dialogo = nullptr;
        // The assignment sits inside the condition, so each retry searches again and the pointer
        // that ends the wait is the one used below.
        QTRY_VERIFY((dialogo = dialogoMotivo()) != nullptr);
        auto *cual = dialogo->findChild<QLabel *>(QStringLiteral("motivoVenta"));
        QVERIFY(cual);
        // The total came as the text "80" and is shown with two decimals, as $80.00.
        QCOMPARE(cual->text(), QStringLiteral("Venta #12 - $80.00 - Eva"));
        for (const char *nombre : {"motivoCerrar", "motivoContinuar"})
            QVERIFY2(!PRESENTE(dialogo->findChild<QPushButton *>(QString::fromLatin1(nombre)))->styleSheet().isEmpty(), nombre);
        dialogo->reject();
        QTRY_VERIFY(!dialogoMotivo());
        // Rejecting the dialog ends the action: opening it must not have sent anything either.
        QCOMPARE(server.writes().size(), 0);
    }

    void desdeElDetalleAbreEsaVenta_data() {
        QTest::addColumn<qint64>("venta");
        // Sale 12 is in the list init() scripts and 40 is not, so for 40 the page can draw a card
        // only from what it gets outside that list.
        QTest::newRow("entre las recientes") << qint64(12);
        QTest::newRow("fuera de las recientes") << qint64(40);
    }

    void desdeElDetalleAbreEsaVenta() {
        QFETCH(qint64, venta);
        server.on("GET", QStringLiteral("/api/ventas/detalle/%1").arg(venta),
                  ScriptedReply::json(Json{{"ok", true},
                                           {"venta", Json{{"id", venta},
                                                          {"cliente_nombre", "Eva"},
                                                          {"total", 80},
                                                          {"farmacia_id", 1},
                                                          {"estado", "completada"}}},
                                           {"productos", Json::array()}}));
        Ventana ventana;
        auto *detalle = ventana.abrir(new DetalleVentaPage(venta));
        QPushButton *cancelarODevolver = nullptr;
        // The button is looked for until it exists, as the detail page has to load its sale first.
        QTRY_VERIFY((cancelarODevolver = boton(detalle, QStringLiteral("cancelarODevolver"))) != nullptr);
        cancelarODevolver->click();
        CancelacionesOperacionPage *pagina = nullptr;
        // The cast gives null while another page is current, so this waits for the right page to
        // be on top and not just for any change.
        QTRY_VERIFY((pagina = qobject_cast<CancelacionesOperacionPage *>(ventana.host->current())) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        QCOMPARE(pagina->ventaEnfocadaId(), venta);
        // value(0) gives an empty string when no card is drawn yet, so the retry goes on where [0]
        // would read outside the list.
        QTRY_COMPARE(tarjetasEnOrden(pagina).value(0), QStringLiteral("venta_%1").arg(venta));
        const QStringList orden = tarjetasEnOrden(pagina);
        // Sale 12 reaches the page twice, as the sale asked for and as part of the list, yet it
        // must have a single card.
        QCOMPARE(orden.count(QStringLiteral("venta_%1").arg(venta)), 1);
        // Putting one sale first must not drop the others: 11 is still listed.
        QVERIFY(orden.contains(QStringLiteral("venta_11")));
    }

    // A request whose answer never comes is not taken as refused: the page
    // says the result is not known, reads the sale again, and offers the
    // action again only when the server shows the sale still active.
    void sinRespuesta_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("status");         // of the request's reply; 0: none comes
        QTest::addColumn<QString>("enServidor"); // "estado" as read again; empty: the read fails
        QTest::addColumn<bool>("ofrecida");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("tiempo agotado, ya cancelada")
            << "cancelacion" << 0 << "cancelada" << false << "La venta #12 ya aparece como cancelada en el servidor.";
        QTest::newRow("tiempo agotado, sigue activa")
            << "cancelacion" << 0 << "completada" << true
            << "La venta #12 sigue activa en el servidor: la cancelacion no se registro. Puedes intentarlo de nuevo.";
        // A 504 does bring a reply, but from a gateway and in HTML. It says nothing about what the
        // server did with the sale, so it is handled like a timeout.
        QTest::newRow("pasarela sin respuesta, ya devuelta")
            << "devolucion" << 504 << "devuelta" << false << "La venta #12 ya aparece como devuelta en el servidor.";
        QTest::newRow("pasarela sin respuesta, venta ilegible")
            << "devolucion" << 504 << "" << false
            << "Sin respuesta del servidor y no se pudo consultar la venta #12: aun no se sabe si la devolucion "
               "quedo registrada. Actualiza antes de intentarlo de nuevo.";
    }
    void sinRespuesta() {
        QFETCH(QString, tipo);
        QFETCH(int, status);
        QFETCH(QString, enServidor);
        QFETCH(bool, ofrecida);
        QFETCH(QString, aviso);
        // Without the question for a reason the click sends the request directly, and no dialog
        // has to be answered here.
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", false}}}}));
        server.on("POST", cancelar(12),
                  status == 0 ? ScriptedReply::silent()
                              : ScriptedReply::raw(status, "<html>Gateway Timeout</html>", "text/html"));
        // An empty state stands for a failed read, answered with a 500. In the other case the
        // bytes behind constData() belong to a temporary that lives until the end of this
        // statement, long enough for detalleVenta() to build its reply.
        server.on("GET", detalle(12),
                  enServidor.isEmpty()
                      ? ScriptedReply::json(Json{{"ok", false}, {"error", "Error interno"}}, 500)
                      : ScriptedReply::json(detalleVenta(12, enServidor.toUtf8().constData())));
        Ventana ventana;
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        // Kept to show at the end that the page looked up the one sale and did not load the whole
        // list again.
        const int cargas = server.count(kHistorial);
        // The 12 s limit passes in 3 s.
        if (status == 0)
            ApiService::_fijarEscalaLimites(0.25);
        const QString nombre = tipo == QLatin1String("cancelacion") ? QStringLiteral("botonCancelar")
                                                                     : QStringLiteral("botonDevolver");
        QPushButton *accion = botonDe(pagina, 12, nombre);
        QVERIFY(accion);
        accion->click();
        // QTRY_COMPARE gives up after five seconds by default. With the limit cut to 12 x 0.25 = 3
        // s the request times out and the sale is read within that wait; at the full 12 s it would
        // not be.
        QTRY_COMPARE(server.count(detalle(12)), 1);
        QTRY_VERIFY(!pagina->procesando(12));
        // Put back before the remaining requests, so the later reads of the sale and the list have
        // their normal limits.
        ApiService::_fijarEscalaLimites(1.0);
        QCOMPARE(snack(pagina), aviso);
        // The sale stays unconfirmed only when the second read failed as well. Any state that was
        // read, active or not, settles it.
        QCOMPARE(pagina->sinConfirmar(12), enServidor.isEmpty());
        // Both actions are checked whichever was requested: a sale that is no longer active, or
        // whose state is unknown, allows neither.
        for (const QString &b : {QStringLiteral("botonCancelar"), QStringLiteral("botonDevolver")}) {
            QVERIFY(botonDe(pagina, 12, b));
            QCOMPARE(PRESENTE(botonDe(pagina, 12, b))->isEnabled(), ofrecida);
        }
        QCOMPARE(pagina->findChild<QWidget *>(QStringLiteral("avisoSinConfirmar")) != nullptr, enServidor.isEmpty());
        QCOMPARE(server.count(cancelar(12)), 1);
        QCOMPARE(server.count(kHistorial), cargas);
        // The action is called directly because click() does nothing on a disabled button. This
        // way the page's own check is tested and not just the look of the button.
        if (!ofrecida) {
            // Asked again, nothing goes out for a sale the server has not shown active.
            QCoro::waitFor(pagina->ejecutarAccion(tipo, 12));
            QCOMPARE(server.count(cancelar(12)), 1);
        }
        if (enServidor.isEmpty()) {
            // Once the server can be read, the sale is drawn as it has it.
            server.on("GET", detalle(12), ScriptedReply::json(detalleVenta(12, "devuelta")));
            // The list comes back empty on purpose. Sale 12 is not in it, so its state can be
            // learnt only from its detail.
            server.on("GET", kHistorial, ScriptedReply::json(Json{{"ok", true}, {"ventas", Json::array()}}));
            QPushButton *actualizar = boton(pagina, QStringLiteral("accionActualizar"));
            QVERIFY(actualizar);
            actualizar->click();
            QTRY_VERIFY(!pagina->sinConfirmar(12));
            // Compared without waiting: when the mark goes away the load must have ended as well.
            QVERIFY(!pagina->cargando());
            // One read followed the failed request and one came with the update.
            QCOMPARE(server.count(detalle(12)), 2);
        }
    }

    // A return whose connection drops before any answer: it reached the
    // server once, the page says the result is not known yet, keeps both
    // actions off while it reads the sale, and offers the return again only
    // when the sale reads as not returned.
    void devolucionConConexionCortada_data() {
        QTest::addColumn<QString>("enServidor");
        QTest::addColumn<bool>("ofrecida");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("no se registro") << "completada" << true
                                        << "La venta #12 sigue activa en el servidor: la devolucion no se registro. "
                                           "Puedes intentarlo de nuevo.";
        QTest::newRow("se registro") << "devuelta" << false << "La venta #12 ya aparece como devuelta en el servidor.";
    }
    void devolucionConConexionCortada() {
        QFETCH(QString, enServidor);
        QFETCH(bool, ofrecida);
        QFETCH(QString, aviso);
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", false}}}}));
        // Only the first copy is cut off: a second one would be answered.
        int llegadas = 0;
        // Counts the copies that arrive. A request sent again by itself would get a normal
        // success, so it would show up as llegadas being 2. The counter is declared before the
        // window and so outlives the page that sends.
        server.on("POST", cancelar(12), [&llegadas](const RecordedRequest &) {
            return ++llegadas == 1 ? ScriptedReply::dropped()
                                   : ScriptedReply::json(Json{{"ok", true}, {"message", "Devolucion registrada"}});
        });
        server.on("GET", detalle(12), ScriptedReply::json(detalleVenta(12, enServidor.toUtf8().constData())));
        Ventana ventana;
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        const int cargas = server.count(kHistorial);
        // Holds the read of the sale at the server, which keeps the page in its in-between state
        // for as long as the checks below need.
        server.hold(detalle(12));
        PRESENTE(botonDe(pagina, 12, QStringLiteral("botonDevolver")))->click();
        QTRY_COMPARE(server.heldCount(detalle(12)), 1);
        // This first notice exists only while the read is pending; the final one replaces it after
        // the release.
        QCOMPARE(snack(pagina), QStringLiteral("Sin respuesta del servidor: aun no se sabe si la devolucion de la "
                                               "venta #12 quedo registrada. Consultando la venta..."));
        for (const QString &b : {QStringLiteral("botonCancelar"), QStringLiteral("botonDevolver")})
            QVERIFY2(!PRESENTE(botonDe(pagina, 12, b))->isEnabled(), qPrintable(b));
        // A second return asked for while the first is unresolved has to end without sending; the
        // counts at the end would otherwise be 2.
        QCoro::waitFor(pagina->ejecutarAccion(QStringLiteral("devolucion"), 12));
        QVERIFY(server.release(detalle(12)));
        QTRY_VERIFY(!pagina->procesando(12));
        QCOMPARE(snack(pagina), aviso);
        for (const QString &b : {QStringLiteral("botonCancelar"), QStringLiteral("botonDevolver")})
            QCOMPARE(PRESENTE(botonDe(pagina, 12, b))->isEnabled(), ofrecida);
        QCOMPARE(server.count(cancelar(12)), 1);
        QCOMPARE(llegadas, 1);
        // Like a timeout, a dropped connection leads to a read of that sale alone.
        QCOMPARE(server.count(kHistorial), cargas);
    }

    // Cancelled from its detail while not among the latest, the sale reads as
    // cancelled once the server said so, and a second click sends nothing.
    void canceladaFueraDeLasRecientes() {
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", false}}}}));
        // The detail keeps saying "completada" even after the request, and the list never includes
        // sale 40. The "cancelada" expected below can therefore come only from the accepted
        // request, not from either read.
        server.on("GET", detalle(40), ScriptedReply::json(detalleVenta(40, "completada")));
        server.on("POST", cancelar(40), ScriptedReply::json(Json{{"ok", true}, {"message", "Venta cancelada"}}));
        Ventana ventana;
        auto *venta = ventana.abrir(new DetalleVentaPage(40));
        QPushButton *cancelarODevolver = nullptr;
        QTRY_VERIFY((cancelarODevolver = boton(venta, QStringLiteral("cancelarODevolver"))) != nullptr);
        cancelarODevolver->click();
        CancelacionesOperacionPage *pagina = nullptr;
        QTRY_VERIFY((pagina = qobject_cast<CancelacionesOperacionPage *>(ventana.host->current())) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        const int cargas = server.count(kHistorial);
        QPushButton *cancelarla = botonDe(pagina, 40, QStringLiteral("botonCancelar"));
        QVERIFY(cancelarla);
        QVERIFY(cancelarla->isEnabled());
        cancelarla->click();
        QTRY_COMPARE(snack(pagina), QStringLiteral("Venta cancelada"));
        // An accepted request loads the list again, unlike one without an answer.
        QTRY_COMPARE(server.count(kHistorial), cargas + 1);
        // The card is checked after the reload, since that is when a list without sale 40 could
        // make it vanish or go back to active.
        QTRY_VERIFY(!pagina->cargando());
        QWidget *carta = pagina->findChild<QWidget *>(QStringLiteral("venta_40"));
        QVERIFY(carta);
        auto *estado = carta->findChild<QLabel *>(QStringLiteral("estadoVenta"));
        QVERIFY(estado);
        QCOMPARE(estado->text(), QStringLiteral("Estado: cancelada"));
        for (const QString &b : {QStringLiteral("botonCancelar"), QStringLiteral("botonDevolver")}) {
            QVERIFY(botonDe(pagina, 40, b));
            QVERIFY(!PRESENTE(botonDe(pagina, 40, b))->isEnabled());
        }
        // Called past the disabled button; the count stays at 1 because the page itself turns it
        // away.
        QCoro::waitFor(pagina->ejecutarAccion(QStringLiteral("cancelacion"), 40));
        QCOMPARE(server.count(cancelar(40)), 1);
    }

    // After a request without an answer the page reads the sale again while
    // "Actualizar" loads the list: whichever ends last, the read that started
    // last decides, and a sale it shows cancelled is not offered again.
    void lecturaMasNuevaGana_data() {
        QTest::addColumn<bool>("detalleViejo"); // else the list is the older read
        QTest::newRow("el detalle empezo antes y llega despues") << true;
        QTest::newRow("la lista empezo antes y llega despues") << false;
    }
    // Each branch makes the older read carry "completada" and end last, and the newer one carry
    // "cancelada". Both must then finish in the same final state, checked once after the branches.
    void lecturaMasNuevaGana() {
        QFETCH(bool, detalleViejo);
        server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"pedir_motivo", false}}}}));
        server.on("POST", cancelar(12), ScriptedReply::raw(504, "<html>Gateway Timeout</html>", "text/html"));
        // Replaces the reply for the list with one holding sale 12 alone in the given state. The
        // replies are for the loads that start after the call.
        const auto listaCon12 = [this](const char *estado) {
            Json lista = Json::array({Json{{"id", 12},
                                           {"cliente_nombre", "Eva"},
                                           {"fecha", "2026-03-05 11:00"},
                                           {"total", 80},
                                           {"farmacia_id", 1},
                                           {"estado", estado}}});
            server.on("GET", kHistorial, ScriptedReply::json(Json{{"ok", true}, {"ventas", lista}}));
        };
        listaCon12("completada");
        Ventana ventana;
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->cargando(), 10000);
        QPushButton *cancelarla = botonDe(pagina, 12, QStringLiteral("botonCancelar"));
        QVERIFY(cancelarla);
        QVERIFY(cancelarla->isEnabled());
        const int cargas = server.count(kHistorial);
        if (detalleViejo) {
            // The re-read, holding the sale as still active, waits at the server.
            server.on("GET", detalle(12), ScriptedReply::json(detalleVenta(12, "completada")));
            // Set before the click, or the read could be answered before the list gets its turn.
            server.hold(detalle(12));
            cancelarla->click();
            QTRY_COMPARE(server.heldCount(detalle(12)), 1);
            listaCon12("cancelada");
            PRESENTE(boton(pagina, QStringLiteral("accionActualizar")))->click();
            // The newer read starts and ends here while the older one is still held.
            QTRY_COMPARE(server.count(kHistorial), cargas + 1);
            QTRY_VERIFY(!pagina->cargando());
            QVERIFY(server.release(detalle(12)));
        } else {
            // The list, holding the sale as still active, waits at the server
            // while the request ends without an answer and the sale is read.
            server.on("GET", detalle(12), ScriptedReply::json(detalleVenta(12, "cancelada")));
            // The request itself is held first, so that the load of the list can start before the
            // read of the sale that follows the request.
            server.hold(cancelar(12));
            cancelarla->click();
            QTRY_COMPARE(server.heldCount(cancelar(12)), 1);
            // Holding the list has to wait until here: set before the page opened, it would have
            // kept the first load from ever ending.
            server.hold(kHistorial);
            PRESENTE(boton(pagina, QStringLiteral("accionActualizar")))->click();
            QTRY_COMPARE(server.heldCount(kHistorial), 1);
            QVERIFY(server.release(cancelar(12)));
            // Counts replies sent, not requests received: the newer read must have been answered
            // while the older list is still waiting.
            QTRY_COMPARE(server.sentCount(detalle(12)), 1);
            QTRY_VERIFY(!pagina->procesando(12));
            // Proves the order the row needs: the sale is already settled and the list has yet to
            // arrive.
            QVERIFY(pagina->cargando());
            QVERIFY(server.release(kHistorial));
            QTRY_VERIFY(!pagina->cargando());
        }
        QTRY_VERIFY(!pagina->procesando(12));
        // When the detail is the older read, its own reply said "completada". The notice must
        // still follow the state that won, not the reply that came last.
        QCOMPARE(snack(pagina), QStringLiteral("La venta #12 ya aparece como cancelada en el servidor."));
        QWidget *carta = pagina->findChild<QWidget *>(QStringLiteral("venta_12"));
        QVERIFY(carta);
        QCOMPARE(PRESENTE(carta->findChild<QLabel *>(QStringLiteral("estadoVenta")))->text(),
                 QStringLiteral("Estado: cancelada"));
        for (const QString &b : {QStringLiteral("botonCancelar"), QStringLiteral("botonDevolver")})
            QVERIFY2(!PRESENTE(botonDe(pagina, 12, b))->isEnabled(), qPrintable(b));
        QCoro::waitFor(pagina->ejecutarAccion(QStringLiteral("cancelacion"), 12));
        QCOMPARE(server.count(cancelar(12)), 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestCancelacionVentaElegida)
#include "test_cancelacion_venta_elegida.moc"
