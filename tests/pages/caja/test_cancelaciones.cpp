// The cancellations and returns page and the rules page it opens, against the
// stand-in server and a fresh local copy of the settings.

#include "cargas_prueba.h"
#include "pages/ajustes/piezas_ajustes.h"
#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/reglas_cancelacion_page.h"
#include "registros_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/widgets_prueba.h"
#include "widgets/dialogo_modal.h"
#include "widgets/paleta.h"

#include "core/lectores.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>

using namespace registrosprueba;

namespace {

const QString kReglas = QStringLiteral("/api/configuracion/modulo/cancelaciones_devoluciones/1");
const QString kHistorial = QStringLiteral("/api/ventas/historial");

QString cancelar(qint64 id) {
    return QStringLiteral("/api/ventas/%1/cancelar").arg(id);
}

// Scripts both directions of the rules. A save is answered with the same body that was posted, but
// it does not change what the next GET gives; a test that wants the saved rules back has to call
// this again with them.
void reglas(StandInServer &server, const Json &datos) {
    server.on("GET", kReglas, ScriptedReply::json(Json{{"ok", true}, {"data", datos}}));
    server.on("POST", kReglas, [](const RecordedRequest &r) {
        return ScriptedReply::json(Json{{"ok", true}, {"data", r.json()}});
    });
}

// Sales of the current pharmacy, as the server marks them.
void ventas(StandInServer &server, Json lista) {
    // The list came by value, so marking each sale here leaves the caller's copy as it was.
    for (Json &v : lista)
        v["farmacia_id"] = 1;
    server.on("GET", kHistorial, ScriptedReply::json(Json{{"ok", true}, {"ventas", lista}}));
}

// Gives an empty request when nothing was written, since last() must not be called on an empty
// list.
RecordedRequest ultimaEscritura(const StandInServer &server) {
    const QList<RecordedRequest> escrituras = server.writes();
    return escrituras.isEmpty() ? RecordedRequest{} : escrituras.last();
}

// Null when the page has no card for that id, which the tests use to check that a sale is not
// shown.
QWidget *tarjeta(const QWidget *pagina, qint64 id) {
    return pagina->findChild<QWidget *>(QStringLiteral("venta_%1").arg(id));
}

// Goes through the card because the button names repeat in each one. Null stands for a missing
// card as well as a missing button.
QPushButton *botonDe(const QWidget *pagina, qint64 id, const char *nombre) {
    QWidget *carta = tarjeta(pagina, id);
    return carta ? carta->findChild<QPushButton *>(QString::fromLatin1(nombre)) : nullptr;
}

// The text of the time limits always goes last, after the chips, so constLast() reads the limits
// and constFirst() the first chip. If the label is missing a marker takes its place, and the
// comparison then shows what was absent instead of failing on a null pointer.
QStringList chips(const QWidget *pagina) {
    QStringList todos;
    for (const QLabel *l : pagina->findChildren<QLabel *>(QStringLiteral("chipRegla")))
        todos << l->text();
    const QLabel *limites = pagina->findChild<QLabel *>(QStringLiteral("limitesReglas"));
    todos << (limites ? limites->text() : QStringLiteral("<sin limitesReglas>"));
    return todos;
}

// Looks among the visible top-level windows, so a dialog already closed but not yet deleted does
// not count as open. The tests call it again each time instead of holding on to the pointer.
QDialog *dialogoMotivo() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->objectName() == QLatin1String("dialogoMotivo") && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

// Drives two pages with scripted replies: the one that cancels and returns sales, and the one that
// edits the rules it obeys. Each row gets a fixed clock, a new folder, an administrator and a
// single sale, 11. Most tests first script their rules or list, then open the page through
// abrir(), and check both what the buttons offer and what a direct call to the action does, since
// a disabled button alone would not show that the page refuses.
class TestCancelaciones final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Renewed by init() for each row; the previous folder is deleted when the new one is assigned.
    std::unique_ptr<QTemporaryDir> carpeta;
    // Two hours after the sale the fixture lists.
    std::optional<RelojFijo> reloj;

    // Opens the page and waits for its first load. It returns null after ten seconds without one,
    // and the caller checks that: QVERIFY returns without a value, so it cannot be used in a
    // method that returns a pointer.
    CancelacionesOperacionPage *abrir(Ventana &ventana) {
        auto *pagina = ventana.abrir(new CancelacionesOperacionPage);
        if (!QTest::qWaitFor([pagina] { return !pagina->cargando(); }, 10000))
            return nullptr;
        return pagina;
    }

private Q_SLOTS:
    void init() {
        // Noon, with the listed sale made at 10:00 the same day: two hours old, so inside both the
        // 24 hours for cancelling and the 7 days for returning.
        reloj.emplace(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
        // The databases are closed before the folder they may live in is replaced and deleted
        // below.
        LocalDb::cerrarTodas();
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        ApiService::aplicarUsuarioActual(administrador());
        server.reset();
        // An accepted cancellation is the starting reply for sale 11; tests about refusals script
        // their own over it.
        server.on("POST", cancelar(11), ScriptedReply::json(Json{{"ok", true}, {"message", "Venta cancelada"}}));
        ventas(server,
               Json::parse(R"([{"id":11,"cliente_nombre":"Luis","fecha":"2026-03-05 10:00","total":"120.5"}])"));
    }
    void cleanup() {
        ApiService::aplicarUsuarioActual(Json());
        // Ends the fixed clock with the row, after which init() makes a new one.
        reloj.reset();
    }

    // A cashier under "requiere_admin" sees the notice and cannot act.
    void cajeroConAdministradorRequerido() {
        // Replaces the administrator set by init(), and does so before the page is built.
        ApiService::aplicarUsuarioActual(cajero());
        // An empty set of rules makes the page use its defaults: everything allowed, administrator
        // required, 24 hours and 7 days. The chips below spell them out.
        reglas(server, Json::object());
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(chips(pagina),
                 (QStringList{"Cancelaciones: activas", "Devoluciones: activas", "Requiere administrador",
                              "Regresa stock automaticamente", "Cancelar hasta 24 h | Devolver hasta 7 dias"}));
        QVERIFY(PRESENTE(tarjeta(pagina, 11))->findChild<QLabel *>(QStringLiteral("avisoAdmin")));
        QVERIFY(!PRESENTE(botonDe(pagina, 11, "botonDevolver"))->isEnabled());
        QVERIFY(!PRESENTE(botonDe(pagina, 11, "botonCancelar"))->isEnabled());
        // Only the actions that change the sale are off; looking at it needs no authorisation.
        QVERIFY(PRESENTE(botonDe(pagina, 11, "botonDetalle"))->isEnabled());
        // Asked directly, the rule stops it before anything is asked or sent.
        QCoro::waitFor(pagina->ejecutarAccion(QStringLiteral("cancelacion"), 11));
        QCOMPARE(snack(pagina), QStringLiteral("Requiere autorizacion de administrador."));
        QVERIFY(!dialogoMotivo());
        QCOMPARE(server.count(cancelar(11)), 0);
    }

    // Without the administrator rule a cashier cancels; without reasons no
    // dialog opens and the reason goes empty; the list reloads after it.
    void cajeroSinReglaDeAdministrador() {
        ApiService::aplicarUsuarioActual(cajero());
        // The values come in mixed forms on purpose: "sí" and "no" as texts for switches, 48 as a
        // text and 3 as a number. The chips must read them all alike.
        reglas(server, Json{{"requiere_admin", false},
                            {"pedir_motivo", false},
                            {"permitir_cancelaciones", "sí"},
                            {"regresar_stock", "no"},
                            {"horas_cancelacion", "48"},
                            {"dias_devolucion", 3}});
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(chips(pagina),
                 (QStringList{"Cancelaciones: activas", "Devoluciones: activas", "Permite cajero autorizado",
                              "No regresa stock", "Cancelar hasta 48 h | Devolver hasta 3 dias"}));
        QVERIFY(!PRESENTE(tarjeta(pagina, 11))->findChild<QLabel *>(QStringLiteral("avisoAdmin")));
        // Counted after the first load, so the later comparison with cargas + 1 means exactly one
        // reload.
        const int cargas = server.count(kHistorial);
        PRESENTE(botonDe(pagina, 11, "botonCancelar"))->click();
        QTRY_COMPARE(server.count(cancelar(11)), 1);
        QVERIFY(!dialogoMotivo());
        const Json cuerpo = ultimaEscritura(server).json();
        QCOMPARE(json::texto(cuerpo["tipo"]), QStringLiteral("cancelacion"));
        QCOMPARE(json::texto(cuerpo["motivo"]), QString());
        // The request carries the id of the cashier set above, not that of the administrator from
        // init().
        QCOMPARE(lectores::_entero(cuerpo["usuario_id"]), 2);
        QTRY_COMPARE(snack(pagina), QStringLiteral("Venta cancelada"));
        // Green for an accepted request; a refused one is shown in red.
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::verde));
        QTRY_COMPARE(server.count(kHistorial), cargas + 1);
        QTRY_VERIFY(!pagina->cargando());
    }

    // A reply longer than the page asked for shows the latest asked for.
    void respuestaMasLargaQueLoPedido() {
        Json lista = Json::array();
        // The ids run from 1 to the limit plus 10. The page must keep the reply's first ones, so
        // the card whose id equals the limit is there and the next one is not.
        for (int i = 1; i <= CancelacionesOperacionPage::kLimiteVentas + 10; ++i)
            lista.push_back(Json{{"id", i}, {"total", 10}});
        ventas(server, lista);
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(server.requestsTo(kHistorial).last().queryValue(QStringLiteral("limite")),
                 QString::number(CancelacionesOperacionPage::kLimiteVentas));
        QVERIFY(tarjeta(pagina, CancelacionesOperacionPage::kLimiteVentas));
        QVERIFY(!tarjeta(pagina, CancelacionesOperacionPage::kLimiteVentas + 1));
        // One cancel button per card, so this counts all the cards and not just the two looked up
        // above.
        QCOMPARE(pagina->findChildren<QPushButton *>(QStringLiteral("botonCancelar")).size(),
                 CancelacionesOperacionPage::kLimiteVentas);
    }

    void limites_data() {
        QTest::addColumn<QString>("horas");
        QTest::addColumn<QString>("esperado");
        // The hours are written as JSON source, so the inner quotes make this one a text and the
        // 48.0 further down a decimal number.
        QTest::newRow("texto entero") << "\"48\""
                                      << "Cancelar hasta 48 h | Devolver hasta 7 dias";
        // A fraction is not rounded or cut to 48: the value counts as unreadable and the default
        // of 24 hours applies. 48.0 is accepted because it is a whole number.
        QTest::newRow("decimal") << "48.5"
                                 << "Cancelar hasta 24 h | Devolver hasta 7 dias";
        QTest::newRow("texto") << "\"dos\""
                               << "Cancelar hasta 24 h | Devolver hasta 7 dias";
        QTest::newRow("decimal entero") << "48.0"
                                        << "Cancelar hasta 48 h | Devolver hasta 7 dias";
    }
    void limites() {
        QFETCH(QString, horas);
        QFETCH(QString, esperado);
        // Only the hours are given, so the seven days in each expected text are the default.
        reglas(server, Json{{"horas_cancelacion", Json::parse(horas.toStdString())}});
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(PRESENTE(pagina->findChild<QLabel *>(QStringLiteral("limitesReglas")))->text(), esperado);
    }

    void ventasCanceladas_data() {
        QTest::addColumn<QString>("venta");
        QTest::addColumn<QString>("estado");
        QTest::newRow("bandera") << R"({"id":21,"cancelada":true,"estado":"cancelada"})"
                                 << "Estado: cancelada";
        // The flag alone blocks the sale even though the label, which follows the missing state,
        // says "activa". The label and the decision to block do not come from the same field.
        QTest::newRow("bandera sin estado") << R"({"id":21,"cancelada":"si"})"
                                            << "Estado: activa";
        // The state is trimmed for display but keeps its capitals, while the check for a cancelled
        // sale ignores them.
        QTest::newRow("mayusculas") << R"({"id":21,"estado":" CANCELADA "})"
                                    << "Estado: CANCELADA";
        QTest::newRow("devuelta") << R"({"id":21,"estado":"Devuelta"})"
                                  << "Estado: Devuelta";
        // The flag may also come as the number 1, besides true and the text "si".
        QTest::newRow("bandera 1") << R"({"id":21,"cancelada":1,"estado":"cancelada"})"
                                   << "Estado: cancelada";
    }
    void ventasCanceladas() {
        QFETCH(QString, venta);
        QFETCH(QString, estado);
        // A cashier under the default rules would see the administrator notice on an active sale.
        // That makes its absence below mean something.
        ApiService::aplicarUsuarioActual(cajero());
        reglas(server, Json::object());
        ventas(server, Json::array({Json::parse(venta.toStdString())}));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QWidget *carta = tarjeta(pagina, 21);
        QVERIFY(carta);
        QCOMPARE(PRESENTE(carta->findChild<QLabel *>(QStringLiteral("estadoVenta")))->text(), estado);
        // Nothing to authorise on a sale already cancelled.
        QVERIFY(!carta->findChild<QLabel *>(QStringLiteral("avisoAdmin")));
        QVERIFY(!PRESENTE(botonDe(pagina, 21, "botonDevolver"))->isEnabled());
        QVERIFY(!PRESENTE(botonDe(pagina, 21, "botonCancelar"))->isEnabled());
        QVERIFY(PRESENTE(botonDe(pagina, 21, "botonDetalle"))->isEnabled());
    }

    // A sale without a positive id reads as #0, the idle busy id: both actions stay off.
    void idNoValido() {
        reglas(server, Json::object());
        // The id "x1" is not a number and is read as 0, so the card is found as venta_0.
        ventas(server, Json::parse(R"([{"id":"x1","total":5}])"));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(PRESENTE(tarjeta(pagina, 0))->findChild<QLabel *>(QStringLiteral("tituloVenta"))->text(),
                 QStringLiteral("Venta #0"));
        QVERIFY(!PRESENTE(botonDe(pagina, 0, "botonDevolver"))->isEnabled());
        QVERIFY(!PRESENTE(botonDe(pagina, 0, "botonCancelar"))->isEnabled());
    }

    void reglasDesactivadas_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("cancelacion") << "cancelacion"
                                     << "permitir_cancelaciones"
                                     << "Las cancelaciones estan desactivadas.";
        QTest::newRow("devolucion") << "devolucion"
                                    << "permitir_devoluciones"
                                    << "Las devoluciones estan desactivadas.";
    }
    void reglasDesactivadas() {
        QFETCH(QString, tipo);
        QFETCH(QString, clave);
        QFETCH(QString, mensaje);
        // Only the tested switch is turned off. The user is an administrator and the sale is
        // recent, so nothing else can be the cause of the refusal.
        reglas(server, Json{{clave.toStdString(), "no"}});
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QVERIFY(!PRESENTE(botonDe(pagina, 11, tipo == QLatin1String("cancelacion") ? "botonCancelar" : "botonDevolver"))
                     ->isEnabled());
        // The button is off, so the action is called directly to reach the message.
        QCoro::waitFor(pagina->ejecutarAccion(tipo, 11));
        QCOMPARE(snack(pagina), mensaje);
        QVERIFY(!dialogoMotivo());
        QCOMPARE(server.writes().size(), 0);
    }

    // The reason dialog: a blank reason is refused, closing sends nothing, a
    // reason typed goes out trimmed.
    void motivo() {
        // The default rules ask for a reason.
        reglas(server, Json::object());
        // The reply has no message, which is what makes the page fall back to "Operacion
        // realizada" at the end.
        server.on("POST", cancelar(11), ScriptedReply::json(Json{{"ok", true}}));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);

        PRESENTE(botonDe(pagina, 11, "botonDevolver"))->click();
        QTRY_VERIFY(dialogoMotivo());
        QVERIFY(textos(dialogoMotivo()).contains(QStringLiteral("Motivo de devolucion")));
        PRESENTE(dialogoMotivo()->findChild<QPushButton *>(QStringLiteral("motivoContinuar")))->click();
        // Continuing with a blank reason closes the dialog too; the user has to start the action
        // again.
        QTRY_COMPARE(snack(pagina), QStringLiteral("Indica el motivo para continuar."));
        QTRY_VERIFY(!dialogoMotivo());

        PRESENTE(botonDe(pagina, 11, "botonCancelar"))->click();
        QTRY_VERIFY(dialogoMotivo());
        QVERIFY(textos(dialogoMotivo()).contains(QStringLiteral("Motivo de cancelacion")));
        PRESENTE(dialogoMotivo()->findChild<QPushButton *>(QStringLiteral("motivoCerrar")))->click();
        QTRY_VERIFY(!dialogoMotivo());

        PRESENTE(botonDe(pagina, 11, "botonCancelar"))->click();
        QTRY_VERIFY(dialogoMotivo());
        // Typed key by key into the field, with two spaces on each side that must not reach the
        // server.
        QTest::keyClicks(PRESENTE(dialogoMotivo()->findChild<QPlainTextEdit *>(QStringLiteral("campoMotivo"))),
                         QStringLiteral("  Cobro duplicado  "));
        PRESENTE(dialogoMotivo()->findChild<QPushButton *>(QStringLiteral("motivoContinuar")))->click();
        QTRY_COMPARE(server.count(cancelar(11)), 1);
        // One write in the whole test: neither the blank reason nor the closed dialog sent
        // anything.
        QCOMPARE(server.writes().size(), 1);
        QCOMPARE(json::texto(ultimaEscritura(server).json()["motivo"]), QStringLiteral("Cobro duplicado"));
        QTRY_COMPARE(snack(pagina), QStringLiteral("Operacion realizada"));
    }

    // A refused request shows its error, does not reload and frees the card.
    void rechazo() {
        ApiService::aplicarUsuarioActual(cajero());
        reglas(server, Json{{"requiere_admin", false}, {"pedir_motivo", false}});
        server.on("POST", cancelar(11), ScriptedReply::json(Json{{"ok", false}, {"error", "Fuera de tiempo"}}, 409));
        // The reply is held so that the busy state can be looked at before the refusal arrives.
        server.hold(cancelar(11));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        const int cargas = server.count(kHistorial);
        PRESENTE(botonDe(pagina, 11, "botonDevolver"))->click();
        QTRY_COMPARE(server.heldCount(cancelar(11)), 1);
        // Only the return was clicked, yet both actions go off: the request keeps the whole sale
        // busy.
        QVERIFY(pagina->procesando(11));
        QVERIFY(!PRESENTE(botonDe(pagina, 11, "botonDevolver"))->isEnabled());
        QVERIFY(!PRESENTE(botonDe(pagina, 11, "botonCancelar"))->isEnabled());
        server.release(cancelar(11));
        QTRY_VERIFY(!pagina->procesando(11));
        QTRY_COMPARE(snack(pagina), QStringLiteral("Fuera de tiempo"));
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::rojo));
        // After a refusal the sale is still active, so the action can be tried again.
        QVERIFY(PRESENTE(botonDe(pagina, 11, "botonDevolver"))->isEnabled());
        QCOMPARE(server.count(kHistorial), cargas);
    }

    // Without server the rules come from the defaults and the list is empty.
    void sinServidor() {
        // Called before the page is opened, because the page reads rules and sales as it loads.
        testenv::usarServidorApagado();
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QVERIFY(muestra(pagina, QStringLiteral("No hay ventas recientes para mostrar.")));
        QCOMPARE(chips(pagina).constLast(), QStringLiteral("Cancelar hasta 24 h | Devolver hasta 7 dias"));
        QVERIFY(testenv::usarServidor(server));
    }

    // The settings action opens the rules page; what it saves is in force once it closes.
    void configuracionYRecarga() {
        reglas(server, Json::object());
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        PRESENTE(boton(pagina, QStringLiteral("accionConfiguracion")))->click();
        // Read straight after the click, with no wait: the rules page must already be on top.
        auto *ajuste = qobject_cast<CancelacionesDevolucionesPage *>(ventana.host->current());
        QVERIFY(ajuste);
        QTRY_VERIFY(!ajuste->cargando());
        // The first switch is the one saved as permitir_cancelaciones. It loads on under the
        // default rules, so a single click turns it off.
        ajuste->interruptores()[0]->interruptor()->click();
        ajuste->campoHoras()->setTexto(QStringLiteral("12"));
        QCoro::waitFor(ajuste->guardar());
        const Json guardado = ultimaEscritura(server).json();
        QCOMPARE(guardado["permitir_cancelaciones"], Json(false));
        // The text typed in the field is saved as a number, not as "12".
        QCOMPARE(guardado["horas_cancelacion"], Json(12));
        // The saved body becomes the reply to the next read, which stands in for a server that
        // kept it.
        reglas(server, guardado);
        // Closing the rules page is what makes the one below read the rules again, so no update is
        // clicked here.
        QVERIFY(PageHost::closePageOf(ajuste));
        QTRY_COMPARE(chips(pagina).constFirst(), QStringLiteral("Cancelaciones: desactivadas"));
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(chips(pagina).constLast(), QStringLiteral("Cancelar hasta 12 h | Devolver hasta 7 dias"));
    }

    // The rules page: a new pharmacy loads every switch on, the module goes
    // out whole in its order, and negative or unreadable times are refused.
    void reglasGuardadas() {
        // The stored zeros must stay zeros and not turn into 24 and 7. The note has spaces around
        // it to be trimmed, and "ajena" is a key the page does not know.
        reglas(server,
               Json{{"horas_cancelacion", 0}, {"dias_devolucion", 0}, {"nota_interna", " Ver caja "}, {"ajena", 1}});
        Ventana ventana;
        auto *ajuste = ventana.abrir(new CancelacionesDevolucionesPage);
        QTRY_VERIFY(!ajuste->cargando());
        for (ajustes::SwitchFormal *s : ajuste->interruptores())
            QVERIFY(s->valor());
        // Saved without touching anything, so the body shows how the loaded values were read.
        QCoro::waitFor(ajuste->guardar());
        // Compared as text, so that the order of the keys counts too. The unknown key is gone, and
        // the pharmacy and the user who saved follow the rules.
        QCOMPARE(QString::fromUtf8(ultimaEscritura(server).json().dump()),
                 QStringLiteral(R"({"permitir_cancelaciones":true,"permitir_devoluciones":true,"requiere_admin":true,)"
                                R"("pedir_motivo":true,"regresar_stock":true,"registrar_movimiento":true,)"
                                R"("imprimir_comprobante":true,"horas_cancelacion":0,"dias_devolucion":0,)"
                                R"("nota_interna":"Ver caja","farmacia_id":1,"usuario_id":1,)"
                                R"("usuario_nombre":"Ana Torres","usuario_rol":"admin"})"));
        QCOMPARE(snack(ajuste), QStringLiteral("Configuración guardada con éxito."));
    }

    void tiemposRechazados_data() {
        QTest::addColumn<QString>("horas");
        QTest::addColumn<QString>("dias");
        // All the rows end with the same message, also when the field is empty or is not a whole
        // number: a time that cannot be read is refused like a negative one.
        QTest::newRow("horas vacias") << ""
                                      << "7";
        QTest::newRow("24h") << "24h"
                             << "7";
        QTest::newRow("decimal") << "1.5"
                                 << "7";
        QTest::newRow("negativo") << "-1"
                                  << "7";
        QTest::newRow("dias negativos") << "24"
                                        << "-3";
    }
    void tiemposRechazados() {
        QFETCH(QString, horas);
        QFETCH(QString, dias);
        reglas(server, Json::object());
        Ventana ventana;
        auto *ajuste = ventana.abrir(new CancelacionesDevolucionesPage);
        QTRY_VERIFY(!ajuste->cargando());
        // The fields are filled after the load has ended, or the loaded values would overwrite
        // them.
        ajuste->campoHoras()->setTexto(horas);
        ajuste->campoDias()->setTexto(dias);
        QCoro::waitFor(ajuste->guardar());
        QCOMPARE(snack(ajuste), QStringLiteral("Los tiempos no pueden ser negativos."));
        // One bad time stops the whole save; the valid one does not go out on its own.
        QCOMPARE(server.writes().size(), 0);
    }

    // A whole number stored as a decimal reads as that number and saves as
    // one; a limit that is not whole shows as stored and is refused.
    void horasDecimalesGuardadas_data() {
        QTest::addColumn<QString>("guardadas");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("horas"); // saved; -1: refused
        QTest::newRow("24.0") << "24.0"
                              << "24" << 24;
        QTest::newRow("texto 12.0") << "\"12.0\""
                                    << "12" << 12;
        // The field shows 48.5 as it is stored instead of a default, so the user sees what has to
        // be corrected, and saving it unchanged is refused.
        QTest::newRow("48.5") << "48.5"
                              << "48.5" << -1;
    }
    void horasDecimalesGuardadas() {
        QFETCH(QString, guardadas);
        QFETCH(QString, campo);
        QFETCH(int, horas);
        reglas(server, Json{{"horas_cancelacion", Json::parse(guardadas.toStdString())}});
        Ventana ventana;
        auto *ajuste = ventana.abrir(new CancelacionesDevolucionesPage);
        QTRY_VERIFY(!ajuste->cargando());
        // Checked before saving: 24.0 and the text "12.0" lose their decimals already when loaded
        // into the field.
        QCOMPARE(ajuste->campoHoras()->texto(), campo);
        QCoro::waitFor(ajuste->guardar());
        if (horas < 0) {
            QCOMPARE(snack(ajuste), QStringLiteral("Los tiempos no pueden ser negativos."));
            QCOMPARE(server.writes().size(), 0);
        } else {
            QCOMPARE(snack(ajuste), QStringLiteral("Configuración guardada con éxito."));
            QCOMPARE(ultimaEscritura(server).json()["horas_cancelacion"], Json(horas));
        }
    }

    // Each request keeps its own card busy until it ends: a second sale's
    // request, or its reply, never frees the first one's buttons.
    void dosSolicitudesALaVez_data() {
        QTest::addColumn<bool>("primeroTermina");
        QTest::newRow("la segunda termina antes") << false;
        QTest::newRow("la primera termina antes") << true;
    }
    void dosSolicitudesALaVez() {
        QFETCH(bool, primeroTermina);
        reglas(server, Json{{"pedir_motivo", false}});
        ventas(server, Json::parse(R"([{"id":11,"fecha":"2026-03-05 10:00","total":10},
                                      {"id":12,"fecha":"2026-03-05 11:00","total":20}])"));
        // Both requests end in a refusal, which does not reload the list. A reload would redraw
        // the cards and hide whether each reply freed only its own.
        server.on("POST", cancelar(12), ScriptedReply::json(Json{{"ok", false}, {"error", "Sin saldo"}}, 409));
        server.on("POST", cancelar(11), ScriptedReply::json(Json{{"ok", false}, {"error", "Fuera de tiempo"}}, 409));
        server.hold(cancelar(11));
        server.hold(cancelar(12));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        PRESENTE(botonDe(pagina, 11, "botonCancelar"))->click();
        // Waiting for the first request to reach the server before the second click makes sure
        // that both are really under way together.
        QTRY_COMPARE(server.heldCount(cancelar(11)), 1);
        PRESENTE(botonDe(pagina, 12, "botonDevolver"))->click();
        QTRY_COMPARE(server.heldCount(cancelar(12)), 1);
        for (qint64 id : {11, 12}) {
            QVERIFY(pagina->procesando(id));
            QVERIFY(!PRESENTE(botonDe(pagina, id, "botonCancelar"))->isEnabled());
            QVERIFY(!PRESENTE(botonDe(pagina, id, "botonDevolver"))->isEnabled());
        }
        // The flag only decides which reply is let go first; the checks below are the same for
        // both orders.
        const qint64 primero = primeroTermina ? 11 : 12;
        const qint64 segundo = primeroTermina ? 12 : 11;
        QVERIFY(server.release(cancelar(primero)));
        QTRY_VERIFY(!pagina->procesando(primero));
        // The sale that ended is free again at once, while the other one keeps waiting.
        QVERIFY(PRESENTE(botonDe(pagina, primero, "botonCancelar"))->isEnabled());
        QVERIFY(pagina->procesando(segundo));
        QVERIFY(!PRESENTE(botonDe(pagina, segundo, "botonCancelar"))->isEnabled());
        QVERIFY(!PRESENTE(botonDe(pagina, segundo, "botonDevolver"))->isEnabled());
        // Asked again while its request runs, the sale is not sent twice.
        QCoro::waitFor(pagina->ejecutarAccion(QStringLiteral("cancelacion"), segundo));
        QVERIFY(server.release(cancelar(segundo)));
        QTRY_VERIFY(!pagina->procesando(segundo));
        // One request per sale in total, including the repeated call above.
        QCOMPARE(server.count(cancelar(11)), 1);
        QCOMPARE(server.count(cancelar(12)), 1);
    }

    // The newest load sets the list, whichever reply ends last.
    void cargaMasNuevaGana_data() { cargasprueba::ordenes(); }
    void cargaMasNuevaGana() {
        QFETCH(bool, viejaTerminaDespues);
        reglas(server, Json::object());
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        // Two lists tell the loads apart. Sale 31 is in force when the first one starts, and the
        // last function passed below switches the reply to sale 32 for the second.
        ventas(server, Json::parse(R"([{"id":31,"fecha":"2026-03-05 10:00","total":10}])"));
        QVERIFY(cargasprueba::solapadas(
            server, kHistorial, viejaTerminaDespues, [pagina] { return pagina->cargar(); },
            [pagina] { return pagina->cargando(); },
            [this] { ventas(server, Json::parse(R"([{"id":32,"fecha":"2026-03-05 10:00","total":10}])")); }));
        QVERIFY(tarjeta(pagina, 32));
        // Sale 31 must be gone even when its reply was the last to arrive.
        QVERIFY(!tarjeta(pagina, 31));
    }

    // The rules' time limits are applied: past them the action is off and refused.
    void plazos_data() {
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<bool>("cancela");
        QTest::addColumn<bool>("devuelve");
        QTest::newRow("reciente") << "2026-03-05 10:00" << true << true;
        // At noon on 5 March this sale is 50 hours old: past the 24 hours for cancelling, but
        // inside the 7 days for returning.
        QTest::newRow("de hace dos dias") << "2026-03-03 10:00" << false << true;
        // Eight days and two hours old, with a February of 28 days, so past both limits.
        QTest::newRow("de hace ocho dias") << "2026-02-25 10:00" << false << false;
    }
    void plazos() {
        QFETCH(QString, fecha);
        QFETCH(bool, cancela);
        QFETCH(bool, devuelve);
        reglas(server, Json{{"pedir_motivo", false}});
        ventas(server, Json::array({Json{{"id", 11}, {"fecha", fecha}, {"total", 5}}}));
        // A refusal leaves the sale active, so the second action can be tried on it in the same
        // row.
        server.on("POST", cancelar(11), ScriptedReply::json(Json{{"ok", false}, {"error", "No"}}, 409));
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        QCOMPARE(PRESENTE(botonDe(pagina, 11, "botonCancelar"))->isEnabled(), cancela);
        QCOMPARE(PRESENTE(botonDe(pagina, 11, "botonDevolver"))->isEnabled(), devuelve);
        // One limit passed is enough for the notice, even if the other action is still allowed.
        QCOMPARE(PRESENTE(tarjeta(pagina, 11))->findChild<QLabel *>(QStringLiteral("avisoPlazo")) != nullptr,
                 !cancela || !devuelve);
        for (const auto &[tipo, permitido, mensaje] :
             {std::tuple{QStringLiteral("cancelacion"), cancela,
                         QStringLiteral("La venta supera el plazo para cancelar (24 h).")},
              std::tuple{QStringLiteral("devolucion"), devuelve,
                         QStringLiteral("La venta supera el plazo para devolver (7 dias).")}}) {
            // Counted again for each action, because the first may already have sent its request:
            // in the recent row the count goes from 0 to 1 and then to 2.
            const int antes = server.count(cancelar(11));
            QCoro::waitFor(pagina->ejecutarAccion(tipo, 11));
            if (permitido) {
                QTRY_COMPARE(server.count(cancelar(11)), antes + 1);
                // The next action has to wait for this one, as a busy sale does not send a second
                // request.
                QTRY_VERIFY(!pagina->procesando(11));
            } else {
                QCOMPARE(snack(pagina), mensaje);
                QCOMPARE(server.count(cancelar(11)), antes);
            }
        }
    }

    // The rules are for who may configure: others are not offered them, and
    // the page itself shows a lock and saves nothing.
    void reglasSoloConPermiso_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("administrador") << administrador() << true;
        // A cashier with one permission added: what decides is being allowed to configure, not
        // only the role.
        Json configura = cajero();
        configura["puede_configuracion"] = true;
        QTest::newRow("cajero con configuracion") << configura << true;
        QTest::newRow("cajero") << cajero() << false;
    }
    void reglasSoloConPermiso() {
        QFETCH(Json, usuario);
        QFETCH(bool, permitido);
        ApiService::aplicarUsuarioActual(usuario);
        reglas(server, Json{{"requiere_admin", true}});
        Ventana ventana;
        auto *pagina = abrir(ventana);
        QVERIFY(pagina);
        // Asks whether the button would show within the page, without depending on the window
        // around it.
        QCOMPARE(PRESENTE(boton(pagina, QStringLiteral("accionConfiguracion")))->isVisibleTo(pagina), permitido);
        // Even clicked while hidden, the action opens nothing for others.
        PRESENTE(boton(pagina, QStringLiteral("accionConfiguracion")))->click();
        // Both outcomes in one comparison: with permission another page is on top, without it the
        // same one stays.
        QCOMPARE(ventana.host->current() != pagina, permitido);
        if (permitido)
            QVERIFY(PageHost::closePageOf(ventana.host->current()));
        // Waits for the closed page to leave, so the page opened next starts from the same point
        // in each row.
        QTRY_COMPARE(ventana.host->current(), pagina);

        // Opened some other way (the hub's tile), the page locks for others.
        auto *ajuste = ventana.abrir(new CancelacionesDevolucionesPage);
        QTRY_VERIFY(!ajuste->cargando());
        // The lock may not exist at all for someone with permission, so the pointer is checked
        // before its visibility.
        QCOMPARE(ajuste->sinPermiso() != nullptr && ajuste->sinPermiso()->isVisible(), !permitido);
        QCOMPARE(ajuste->botonGuardar()->isVisible(), permitido);
        QCOMPARE(ajuste->interruptores()[2]->isVisible(), permitido);
        // The third switch is the one saved as requiere_admin, loaded as true; the click turns it
        // off for those who may. For the others the click and the save are made on hidden
        // controls, to show that the page itself refuses.
        ajuste->interruptores()[2]->interruptor()->click();
        QCoro::waitFor(ajuste->guardar());
        if (permitido) {
            QCOMPARE(ultimaEscritura(server).json()["requiere_admin"], Json(false));
        } else {
            QCOMPARE(snack(ajuste), QStringLiteral("No tienes permiso para cambiar las reglas de cancelación."));
            // Nothing was written by either page, so hiding the button is not the only thing that
            // stops the save.
            QCOMPARE(server.writes().size(), 0);
        }
    }
};

// The include below brings in the meta-object code that moc makes for this file, needed because
// the Q_OBJECT class is declared in a .cpp and not in a header.
BOTICEL_PRUEBA_MAIN(TestCancelaciones)
#include "test_cancelaciones.moc"
