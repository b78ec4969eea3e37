/*
 * Runs the dashboard's print actions against a dialog that records the ticket instead of printing
 * it. A test opens the sales page for a user, swaps the recording dialog in before any printing,
 * and starts the action as a coroutine wrapped by hasta(). It then waits for the shared flag and
 * checks the recorded texts, the snack bar and the page's `imprimiendo` state. The same recorder
 * can hold its dialog open, which is how overlapping prints are tested.
 */
#include "core/espera_unica.h"
#include "core/reloj.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/venta/seccion_ventas.h"
#include "services/impresion/ticket_print_service.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include "pages/venta/venta_prueba.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Keeps what would have gone to the printer; while `retener` the dialog
// stays open until soltar().
class DialogoCaptura final : public impresion::DialogoImpresionPdf {
public:
    struct Impreso {
        QString nombre;
        QStringList textos;
        QString impresora;
        int copias = 0;
    };
    // Filled when the dialog finishes, whereas `abiertos` goes up when it is entered. With a held
    // dialog the two differ: 1 opened, 0 printed.
    QList<Impreso> impresos;
    bool retener = false;
    int abiertos = 0;

    // The PDF builder is left uncalled; the ticket's texts are taken from the model instead. The
    // arguments are held by value, so they are still valid when the coroutine resumes after a held
    // dialog.
    QCoro::Task<> imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento,
                              impresion::ModeloTicket modelo, QString impresora, int copias) override {
        (void)documento;
        ++abiertos;
        // Looked at on entry only, so `retener` must be set before the print starts. Clearing it
        // later does not release a dialog that is already waiting; soltar() does.
        if (retener)
            co_await _cierre;
        impresos.append({nombreArchivo, modelo.textos(), impresora, copias});
    }
    void soltar() { _cierre.completar(true); }

private:
    EsperaUnica<bool> _cierre;
};

Json sucursales() { return Json::array({Json{{"id", 2}, {"nombre", "Centro"}}}); }

// With no snack bar on the page this gives an empty string, which the tests compare against to
// show that no message appeared.
QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

QColor colorSnack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->fondo() : QColor();
}

// Runs a print action and says when it is over.
QCoro::Task<> hasta(QCoro::Task<> accion, std::shared_ptr<bool> listo) {
    // The flag is set only after the action has ended, whichever way it chose. Callers drop the
    // returned task, so the coroutine holds its own share of the flag and can still write to it if
    // the test function has already returned.
    co_await accion;
    *listo = true;
}

// Lines are numbered from 1, each with 2 units at 10.00 and a subtotal of 20.00. Three lines are
// therefore worth 60.00, the 6000 centavos passed by the question test.
Json lineasVenta(int cuantas) {
    Json lineas = Json::array();
    for (int i = 1; i <= cuantas; ++i)
        lineas.push_back(Json{{"id", i}, {"codigo", "C" + std::to_string(i)}, {"nombre", "Producto " + std::to_string(i)},
                              {"cantidad", 2}, {"precio_venta", 10.0}, {"subtotal", 20.0}});
    return lineas;
}

} // namespace

class TestImpresionAcciones final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    std::unique_ptr<PcDashboardPage> pagina;
    // Shared with the page, so the records can be read from the test while the page uses the
    // dialog. abrir() makes a new one, so counts start at zero and settings such as `retener` must
    // be made after it.
    std::shared_ptr<DialogoCaptura> captura;

    void abrir(const Json &quien) {
        pagina = ventaprueba::enVentas(quien, sucursales());
        captura = std::make_shared<DialogoCaptura>();
        pagina->impresion().usarDialogo(captura);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    // The page goes first and pending events are run before the server is reset, so leftovers of
    // one test do not reach the next. The server is set up again because reimpresionSinServidor
    // switches to a stopped one or shortens the time limits.
    void cleanup() {
        pagina.reset();
        tablero::asentar();
        server.reset();
        server.clearRequests();
        QVERIFY(testenv::usarServidor(server));
    }

    // `respuesta` is the object name of the button to press, except "cerrar", which rejects the
    // dialog without a button. Closing must count as a No.
    void preguntaAntesDeImprimir_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("impresos");
        QTest::newRow("registered, No") << false << "no" << 0;
        QTest::newRow("registered, closed") << false << "cerrar" << 0;
        QTest::newRow("registered, Imprimir") << false << "imprimir" << 1;
        QTest::newRow("offline, No") << true << "no" << 0;
        QTest::newRow("offline, Imprimir") << true << "imprimir" << 1;
    }
    void preguntaAntesDeImprimir() {
        QFETCH(bool, offline);
        QFETCH(QString, respuesta);
        QFETCH(int, impresos);
        abrir(tablero::administrador());
        auto listo = std::make_shared<bool>(false);
        // Three lines of two units each: the question counts lines.
        (void)hasta(pagina->impresion().preguntarImprimirTicketPc(lineasVenta(3), Json{{"metodo_pago", "Tarjeta"}},
                                                                   offline ? 0 : 41, Dinero::deCentavos(6000), offline),
                    listo);
        QDialog *dialogo = nullptr;
        // The lookup is repeated inside the retry because the dialog is created by the action, and
        // it must be visible as well as found.
        QTRY_VERIFY((dialogo = pagina->findChild<QDialog *>(QStringLiteral("preguntaImprimirTicket"))) &&
                    dialogo->isVisible());
        const QString titulo = offline ? QStringLiteral("Venta guardada offline") : QStringLiteral("Venta registrada");
        QCOMPARE(dialogo->windowTitle(), titulo);
        QCOMPARE(PRESENTE(dialogo->findChild<QLabel *>(QStringLiteral("tituloDialogo")))->text(), titulo);
        const QString primera = offline ? QStringLiteral("Se guardo en esta PC para sincronizar despues.")
                                        : QStringLiteral("La venta quedo registrada.");
        // The whole text is compared line by line, blank lines included, so a changed order or an
        // added line fails too. 6000 centavos must read $60.00.
        QCOMPARE(PRESENTE(dialogo->findChild<QLabel *>(QStringLiteral("textoDialogo")))->text().split(QLatin1Char('\n')),
                 QStringList({primera, QString(), QStringLiteral("Productos: 3"), QStringLiteral("Total: $60.00"),
                              QString(), QStringLiteral("Quieres imprimir el ticket?")}));
        if (respuesta == QLatin1String("cerrar"))
            dialogo->reject();
        else
            PRESENTE(dialogo->findChild<QPushButton *>(respuesta))->click();
        QTRY_VERIFY(*listo);
        QCOMPARE(captura->impresos.size(), impresos);
        QVERIFY(!pagina->estado().imprimiendo);
        if (impresos == 1) {
            const QStringList textos = captura->impresos[0].textos;
            // The payment method comes from the sale's data. That data names no customer, so the
            // ticket falls back to "Cliente general".
            QCOMPARE(textos.contains(QStringLiteral("Pago: Tarjeta")), true);
            QCOMPARE(textos.contains(QStringLiteral("Cliente: Cliente general")), true);
        }
    }

    void reimpresionRechazada_data() {
        QTest::addColumn<bool>("conPermiso");
        QTest::addColumn<QString>("fila");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no right") << false << R"({"id":15,"total":10})" << "No tienes permiso para reimprimir ventas.";
        // An id that is present but 0 is refused even with a usable folio beside it; the folio
        // replaces only an id that is missing.
        QTest::newRow("id 0 with a folio") << true << R"({"id":0,"folio":15})"
                                           << "Esta venta no tiene folio para reimprimir.";
        QTest::newRow("no id, no folio") << true << R"({"total":10})" << "Esta venta no tiene folio para reimprimir.";
        QTest::newRow("folio not a number") << true << R"({"folio":"A-15"})"
                                            << "Esta venta no tiene folio para reimprimir.";
    }
    // A refusal must end the action early: a red message, no dialog opened, the busy state clear
    // and no request for the sale's detail.
    void reimpresionRechazada() {
        QFETCH(bool, conPermiso);
        QFETCH(QString, fila);
        QFETCH(QString, mensaje);
        abrir(conPermiso ? tablero::administrador() : tablero::cajero());
        auto listo = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().reimprimirVentaPc(Json::parse(fila.toStdString())), listo);
        QTRY_VERIFY(*listo);
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QCOMPARE(captura->abiertos, 0);
        QVERIFY(!pagina->estado().imprimiendo);
        for (const RecordedRequest &r : server.requests())
            QVERIFY(!r.path.startsWith(QLatin1String("/api/ventas/detalle")));
    }

    // The folio stands in for a missing id; the detail gives the lines and
    // the sale's own date, not the time of the reprint.
    void reimpresionConDetalle() {
        server.on("GET", QStringLiteral("/api/ventas/detalle/15"),
                  ScriptedReply::json(Json{{"ok", true},
                                           {"venta", {{"id", 15}, {"fecha", "2026-03-05T10:15:00"},
                                                      {"cliente_nombre", "Rosa"}, {"metodo_pago", "Tarjeta"},
                                                      {"total_con_impuesto", 40}}},
                                           {"productos", lineasVenta(2)}}));
        // The row passed below says 99 while the detail says 40. Finding $40.00 on the ticket
        // shows that the detail wins over the table's row.
        abrir(tablero::administrador());
        auto listo = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().reimprimirVentaPc(Json{{"folio", 15}, {"total", 99}}), listo);
        QTRY_VERIFY(*listo);
        QCOMPARE(captura->impresos.size(), 1);
        const QStringList textos = captura->impresos[0].textos;
        QVERIFY2(textos.contains(QStringLiteral("Fecha: 05/03/2026 10:15")), qPrintable(textos.join(u'|')));
        QVERIFY(textos.contains(QStringLiteral("Cliente: Rosa")));
        QVERIFY(textos.contains(QStringLiteral("Producto 2")));
        QVERIFY(textos.contains(QStringLiteral("$40.00")));
        QVERIFY(!textos.contains(QStringLiteral("Detalle no disponible")));
        QCOMPARE(snack(*pagina), QString());
    }

    // Two ways of failing: a connection that finds no server, and one that is accepted but gets no
    // answer until the time limit. Both must end in the same ticket.
    void reimpresionSinServidor_data() {
        QTest::addColumn<bool>("apagado");
        QTest::newRow("server stopped") << true;
        QTest::newRow("server never answers") << false;
    }
    void reimpresionSinServidor() {
        QFETCH(bool, apagado);
        if (apagado) {
            testenv::usarServidorApagado();
        } else {
            server.on("GET", QStringLiteral("/api/ventas/detalle/15"), ScriptedReply::silent());
            QVERIFY(testenv::usarServidor(server, 0.02)); // the 12 s limit becomes 240 ms
        }
        abrir(tablero::administrador());
        const Json fila = {{"id", 15}, {"fecha", "2026-03-05T10:15:00"}, {"cliente_nombre", "Rosa"},
                           {"metodo_pago", "Transferencia"}, {"total_con_impuesto", 125.5}};
        auto listo = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().reimprimirVentaPc(fila), listo);
        // Checked straight after the call, with no wait: the busy state must be set before the
        // action first suspends for the detail request. Otherwise a second print could start in
        // between.
        QVERIFY(pagina->estado().imprimiendo);
        QTRY_VERIFY_WITH_TIMEOUT(*listo, 10000);
        QCOMPARE(captura->impresos.size(), 1);
        const QStringList textos = captura->impresos[0].textos;
        QVERIFY2(textos.contains(QStringLiteral("Fecha: 05/03/2026 10:15")), qPrintable(textos.join(u'|')));
        QVERIFY(textos.contains(QStringLiteral("Cliente: Rosa")));
        QVERIFY(textos.contains(QStringLiteral("Pago: Transferencia")));
        // Without the detail, the ticket is made from the row's own values: 125.5 is written as
        // $125.50, and a "Detalle no disponible" line appears as there are no products to list.
        QVERIFY(textos.contains(QStringLiteral("$125.50")));
        QVERIFY(textos.contains(QStringLiteral("Detalle no disponible")));
        QCOMPARE(snack(*pagina), QStringLiteral("Detalle de la venta no disponible; se imprime con los datos de la tabla."));
        // Amber, not the red of a refusal, because the ticket was still printed.
        QCOMPARE(colorSnack(*pagina), QColor(paleta::ambar));
        QVERIFY(!pagina->estado().imprimiendo);
    }

    // While one print runs, every other print is skipped without a message
    // and the table's reprint buttons are disabled.
    void segundaImpresionMientrasUnaCorre() {
        abrir(tablero::administrador());
        pagina->estado().historialVentas =
            Json::array({Json{{"id", 15}, {"fecha", reloj::ahora().toString(Qt::ISODate).toStdString()},
                              {"total", 10}}});
        // The history was written directly into the state, so the page has to be told before the
        // table can show the row and its reprint button.
        pagina->estado().notificar();
        tablero::asentar();
        auto *tabla = pagina->findChild<dashboard::TablaDatos *>();
        QVERIFY(tabla);
        // The button is looked up afresh for each check instead of keeping a pointer, which would
        // dangle if the table rebuilt its rows.
        QTRY_VERIFY(pagina->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")));
        QVERIFY(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")))->isEnabled());

        captura->retener = true;
        auto primera = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().imprimirTicketPc(lineasVenta(1), Json::object(), 41, Dinero::deCentavos(2000)),
                    primera);
        // The first print must be inside its dialog before the others start, or it would not be
        // certain which one holds the page busy.
        QTRY_COMPARE(captura->abiertos, 1);
        QVERIFY(pagina->estado().imprimiendo);
        tablero::asentar();
        QTRY_VERIFY(!PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")))->isEnabled());

        auto venta = std::make_shared<bool>(false);
        auto reimpresion = std::make_shared<bool>(false);
        auto corte = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().imprimirTicketPc(lineasVenta(2), Json::object(), 42, Dinero::deCentavos(4000)),
                    venta);
        (void)hasta(pagina->impresion().reimprimirVentaPc(Json{{"id", 16}}), reimpresion);
        (void)hasta(pagina->impresion().imprimirResumenCortePc(), corte);
        // The three later actions end while the first is still held, so they are dropped and do
        // not wait for their turn.
        QTRY_VERIFY(*venta && *reimpresion && *corte);
        QCOMPARE(captura->abiertos, 1);
        QCOMPARE(snack(*pagina), QString());
        // The skipped reprint must stop before asking for the detail of sale 16.
        for (const RecordedRequest &r : server.requests())
            QVERIFY(!r.path.endsWith(QLatin1String("/16")));
        // A skipped print must not clear the busy state on its way out, since it belongs to the
        // print still running.
        QVERIFY(pagina->estado().imprimiendo);

        captura->soltar();
        QTRY_VERIFY(*primera);
        // Still one record after the release: the skipped prints were not queued. The 41 in the
        // file name identifies it as the first sale, not 42.
        QCOMPARE(captura->impresos.size(), 1);
        QCOMPARE(captura->impresos[0].nombre.contains(QStringLiteral("41")), true);
        QVERIFY(!pagina->estado().imprimiendo);
        tablero::asentar();
        QTRY_VERIFY(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")))->isEnabled());
    }

    // The cashier's request ends with a message and without opening the dialog. Unlike the
    // overlapping case above, a missing right is told to the user.
    void corteSinPermiso() {
        abrir(tablero::cajero());
        auto listo = std::make_shared<bool>(false);
        (void)hasta(pagina->impresion().imprimirResumenCortePc(), listo);
        QTRY_VERIFY(*listo);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No tienes permiso para imprimir cortes."));
        QCOMPARE(captura->abiertos, 0);
    }
};

BOTICEL_PRUEBA_MAIN(TestImpresionAcciones)
#include "test_impresion_acciones.moc"
