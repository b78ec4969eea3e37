// The sales history and a sale's detail against the stand-in server: the
// header figures, the cards, opening a sale, and the detail's readings of
// the sale and its lines.

#include "caja_prueba.h"
#include "cargas_prueba.h"
#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/detalle_venta_page.h"
#include "pages/caja/historial_ventas_page.h"
#include "pages/dashboard/impresion_acciones.h"
#include "services/impresion/ticket_print_service.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"
#include "widgets/tarjeta_tocable.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"
#include "support/principal_pruebas.h"

#include <QPointer>
#include <QTest>

namespace {

// Drives the sales history page and the sale detail page as real widgets, with scripted HTTP
// replies behind them. A test scripts its replies, puts the page in a host, waits for cargando()
// to turn false and then reads labels by object name. The history route answers from the shared
// list `ventas`, read at the moment of the request, so assigning the list changes the next load.
// The reprint tests put a dashboard under the detail and swap its print dialog for one that
// records the ticket's texts. init() renews the server, the list and the signed-in user, so the
// tests do not depend on their order.
const QString kHistorial = QStringLiteral("/api/ventas/historial");

QString texto(const QWidget *dentro, const char *nombre) {
    auto *e = dentro->findChild<EtiquetaRecortada *>(QLatin1String(nombre));
    return e ? e->texto() : QStringLiteral("<none>");
}

// Keeps the tickets that would have gone to the printer.
class DialogoCaptura final : public impresion::DialogoImpresionPdf {
public:
    // One entry for each ticket printed, holding its texts in order. The reprint tests rely on
    // that order: they look up a text and then check the entry after it.
    QList<QStringList> impresos;
    // Keeps the texts of the ticket's model and leaves the PDF builder uncalled, so the tests
    // judge what a ticket says and not how it is drawn. The co_return is what makes this a
    // coroutine; without it the function would end with no Task to return.
    QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()>, impresion::ModeloTicket modelo, QString,
                              int) override {
        impresos << modelo.textos();
        co_return;
    }
};

// Turns the detail's rows into "label=value" texts, so one list comparison covers labels, values,
// order and rows that should not be there.
QStringList filasDe(const DetalleVentaPage &p) {
    QStringList r;
    for (const _FilaDetalle *f : p.filas())
        r << f->etiqueta() + QLatin1Char('=') + f->valor();
    return r;
}

} // namespace

class TestHistorialVentasPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // A member, so the folder given to the environment in initTestCase() lasts through the whole
    // run; QTemporaryDir deletes it when destroyed.
    QTemporaryDir carpeta;
    // The sales of the next history reply. The handler set in init() copies it at each request, so
    // a test may fill it before opening a page or change it between two loads.
    Json ventas;

    // Scripts the reply for one detail route. Tests call it again with the same route to change
    // what the next load of that sale receives.
    void servirDetalle(const QString &ruta, Json respuesta) { server.on("GET", ruta, ScriptedReply::json(respuesta)); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so none of them runs without its
    // environment.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    // Qt Test runs this before each data row too, not just once per function. A row that scripted
    // a failure for the history route or filled the list therefore leaves nothing to the next: the
    // list is emptied and the route registered again.
    void init() {
        server.reset();
        ventas = Json::array();
        server.on("GET", kHistorial, [this](const RecordedRequest &) {
            // The server tags each sale with its pharmacy; the client drops the others.
            Json conFarmacia = ventas;
            // Tags the copy, so `ventas` stays as the test wrote it and can be reused, as
            // tarjetas() does for a detail reply. The number has to be the pharmacy the client
            // keeps for the signed-in user, or the expected cards would not appear.
            for (Json &v : conFarmacia)
                v["farmacia_id"] = 3;
            return ScriptedReply::json(Json{{"ok", true}, {"ventas", conFarmacia}});
        });
        // The user is set before a test builds its page, because the page starts loading as soon
        // as it is opened.
        ApiService::aplicarUsuarioActual(tablero::administrador());
    }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void tarjetas() {
        // Four sales with uneven fields: ids and totals as numbers and as text, the word "null"
        // where a value is absent, a date that is no date, and one sale with neither id nor total.
        // The header adds 100 + 50.5 + 0 + 10 = 160.50, so a text total counts and a missing one
        // adds nothing.
        ventas = Json::parse(R"([
            {"id":12,"total":100,"metodo_pago":"Tarjeta de CREDITO","fecha":"2024-03-05T09:07:00","cliente_nombre":"Rosa"},
            {"id":"11","total":"50.5","metodo_pago":"Transferencia","estado":"Devuelta","fecha":"null"},
            {"metodo_pago":"","cancelada":1,"fecha":"ayer","cliente_nombre":" null "},
            {"id":9,"total":10,"metodo_pago":"SPEI","estado":"cancelada"}])");
        // A QPointer becomes null if the page is deleted, so a check made after the host has moved
        // pages cannot read freed memory through it.
        QPointer<HistorialVentasPage> p = new HistorialVentasPage;
        auto host = cajaprueba::enHost(p);
        // The reply arrives through the event loop, which QTRY_VERIFY keeps running. A plain
        // QVERIFY would look at the page before its load had ended.
        QTRY_VERIFY(!p->cargando());
        QCOMPARE(server.requestsTo(kHistorial).first().queryValue(QStringLiteral("limite")), QStringLiteral("100"));
        // Cancelled sales count in the header total too.
        QCOMPARE(p->resumen()->texto(), QStringLiteral("4 ventas · Total $160.50"));
        const QList<TarjetaTocable *> t = p->tarjetas();
        QCOMPARE(t.size(), 4);
        QCOMPARE(texto(t[0], "tituloVenta"), QStringLiteral("Venta #12"));
        QCOMPARE(texto(t[0], "lineaVenta"), QStringLiteral("05/03/2024 09:07 · Rosa"));
        QCOMPARE(texto(t[0], "montoVenta"), QStringLiteral("$100.00"));
        // The pill's colour follows the payment method: "Tarjeta de CREDITO" gives 2563EB despite
        // its capitals, "Transferencia" gives 0F766E, and the sale with an empty method gets
        // 0F172A with the text "No registrado".
        QCOMPARE(PRESENTE(t[0]->findChild<dashboard::StatusPill *>())->color(), QColor(0xFF2563EB));
        // A sale with neither a state nor a cancelled flag has no state label at all, which is why
        // the expected text is the marker for a missing label.
        QCOMPARE(texto(t[0], "estadoVenta"), QStringLiteral("<none>"));
        QCOMPARE(texto(t[1], "estadoVenta"), QStringLiteral("Estado: Devuelta"));
        // The text "null" counts as no date, and " null " with spaces as no client name. A date
        // that cannot be read, such as "ayer", is shown as it came instead of being replaced.
        QCOMPARE(texto(t[1], "lineaVenta"), QStringLiteral("Sin fecha · Cliente general"));
        QCOMPARE(PRESENTE(t[1]->findChild<dashboard::StatusPill *>())->color(), QColor(0xFF0F766E));
        // "cancelada" 1 reads as cancelled, as on every page.
        QCOMPARE(texto(t[2], "estadoVenta"), QStringLiteral("Estado: activa"));
        // Without an id the title keeps its "#" with nothing after it; no number is made up for
        // the sale.
        QCOMPARE(texto(t[2], "tituloVenta"), QStringLiteral("Venta #"));
        QCOMPARE(texto(t[2], "lineaVenta"), QStringLiteral("ayer · Cliente general"));
        QCOMPARE(PRESENTE(t[2]->findChild<dashboard::StatusPill *>())->etiqueta()->texto(), QStringLiteral("No registrado"));
        QCOMPARE(PRESENTE(t[2]->findChild<dashboard::StatusPill *>())->color(), QColor(0xFF0F172A));
        QCOMPARE(texto(t[3], "estadoVenta"), QStringLiteral("Estado: cancelada"));

        // A sale without an id cannot be opened; "12" opens sale 12.
        t[2]->activar();
        // The refusal is a message over the same page. The next check makes sure that no detail
        // was pushed on top of the history.
        QCOMPARE(cajaprueba::snack(p), QStringLiteral("No se pudo abrir esta venta."));
        QCOMPARE(host->current(), p.data());
        // Scripted before the card is activated, because the detail asks for its sale on opening.
        // The id of this sale is the text "11", so the route and ventaId() also check that it is
        // turned into the number 11.
        servirDetalle(QStringLiteral("/api/ventas/detalle/11"), Json{{"ok", true}, {"venta", ventas[1]}});
        t[1]->activar();
        // The cast gives null if some other page is on top, and the QVERIFY after it ends the test
        // before the pointer is used.
        auto *detalle = qobject_cast<DetalleVentaPage *>(host->current());
        QVERIFY(detalle);
        QCOMPARE(detalle->ventaId(), 11);
        // Lets the detail finish before it is popped, so the title is read from a loaded page and
        // no request is left halfway.
        QTRY_VERIFY(!detalle->cargando());
        QCOMPARE(detalle->titulo(), QStringLiteral("Venta #11"));
        QVERIFY(host->pop());
        QCOMPARE(host->current(), p.data());
        // The history does not reload when the detail closes.
        QCOMPARE(server.count(kHistorial), 1);
        cajaprueba::cerrarSnack(p);
    }

    // A reply longer than the page asked for shows the hundred asked for,
    // headed by their count and total.
    void respuestaMasLargaQueLoPedido() {
        // Ids run from 1000 to 1149 at $2 each. The page keeps the first hundred, so the last card
        // is 1099 and the header says 100 × 2 = $200.00; counting the whole reply would give 150
        // sales and $300.00.
        for (int i = 0; i < 150; ++i)
            ventas.push_back(Json{{"id", 1000 + i}, {"total", 2}, {"metodo_pago", "Efectivo"}});
        QPointer<HistorialVentasPage> p = new HistorialVentasPage;
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        const QList<TarjetaTocable *> t = p->tarjetas();
        QCOMPARE(t.size(), HistorialVentasPage::limite);
        QCOMPARE(texto(t.first(), "tituloVenta"), QStringLiteral("Venta #1000"));
        QCOMPARE(texto(t.last(), "tituloVenta"), QStringLiteral("Venta #1099"));
        QCOMPARE(p->resumen()->texto(), QStringLiteral("100 ventas · Total $200.00"));
    }

    // An empty list shows the empty card; a failed load says so in red, and
    // its "Actualizar" loads again.
    void vacioOFallido_data() {
        // Status 200 keeps the handler from init(), which answers with the still empty list. The
        // other two replace it with an error: a 404 has to count as a failed load too, and not as
        // a day without sales.
        QTest::addColumn<int>("status");
        QTest::newRow("vacio") << 200;
        QTest::newRow("fallido") << 500;
        QTest::newRow("no encontrado") << 404;
    }
    void vacioOFallido() {
        QFETCH(int, status);
        if (status != 200)
            server.on("GET", kHistorial, ScriptedReply::json(Json{{"ok", false}, {"error", "caido"}}, status));
        QPointer<HistorialVentasPage> p = new HistorialVentasPage;
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        // The two cards exclude each other. An empty history must not look like a failure, nor a
        // failure like an empty history, although the header reads zero in both cases.
        QCOMPARE(p->vacio()->isVisible(), status == 200);
        QCOMPARE(p->fallo()->isVisible(), status != 200);
        QCOMPARE(p->resumen()->texto(), QStringLiteral("0 ventas · Total $0.00"));
        // From here on the server has one sale to give. The route is registered again because the
        // failing rows replaced the handler; for the 200 row it is the same handler once more.
        ventas = Json::parse(R"([{"id":1,"total":5}])");
        server.on("GET", kHistorial, [this](const RecordedRequest &) {
            // The server tags each sale with its pharmacy; the client drops the others.
            Json conFarmacia = ventas;
            for (Json &v : conFarmacia)
                v["farmacia_id"] = 3;
            return ScriptedReply::json(Json{{"ok", true}, {"ventas", conFarmacia}});
        });
        // Each outcome is reloaded from its own button: the page's refresh after an empty list,
        // and the one inside the red card after a failure, which also has to show the server's own
        // error text.
        if (status == 200) {
            PRESENTE(p->findChild<QPushButton *>(QStringLiteral("actualizarHistorialVentas")))->click();
        } else {
            QCOMPARE(PRESENTE(p->fallo()->findChild<QLabel *>(QStringLiteral("motivoFallo")))->text(), QStringLiteral("caido"));
            auto *otraVez = p->fallo()->findChild<QPushButton *>(QStringLiteral("actualizarTrasFallo"));
            QCOMPARE(otraVez->text(), QStringLiteral("Actualizar"));
            QTest::mouseClick(otraVez, Qt::LeftButton);
        }
        // The click only starts the load, so the card is waited for. Once it is there, neither the
        // empty card nor the red one may remain.
        QTRY_COMPARE(p->tarjetas().size(), 1);
        QVERIFY(!p->vacio()->isVisible());
        QVERIFY(!p->fallo()->isVisible());
    }

    // The newest load sets the list, whichever reply ends last.
    void cargaMasNuevaGana_data() { cargasprueba::ordenes(); }
    void cargaMasNuevaGana() {
        QFETCH(bool, viejaTerminaDespues);
        QPointer<HistorialVentasPage> p = new HistorialVentasPage;
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        // The older load carries one sale of $5.00. Before the newer one starts, the list becomes
        // two sales of 7 + 1 = $8.00, so a header of "1 ventas · Total $5.00" would mean that the
        // older reply had won.
        ventas = Json::parse(R"([{"id":1,"total":5}])");
        // The helper is given how to start a load, how to tell that one is running, and the change
        // of data to make between the two. Its result is verified, so a run in which the loads did
        // not overlap as planned fails here.
        QVERIFY(cargasprueba::solapadas(
            server, kHistorial, viejaTerminaDespues, [p] { return p->cargarVentas(); }, [p] { return p->cargando(); },
            [this] { ventas = Json::parse(R"([{"id":2,"total":7},{"id":3,"total":1}])"); }));
        QCOMPARE(p->resumen()->texto(), QStringLiteral("2 ventas · Total $8.00"));
        QCOMPARE(p->tarjetas().size(), 2);
    }

    // Each row pairs a raw reply with the title, the rows in order, the total, and whether the
    // sale can still be cancelled.
    void detalle_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("cancelar");
        // "pendiente" is shown as "activa" and leaves the cancel button in place. The total comes
        // as the text "80", and the date has a space where other replies have a "T"; both are
        // still read. The "Productos" row counts the lines, here one.
        QTest::newRow("pendiente") << R"({"ok":true,"venta":{"id":5,"estado":"pendiente","cancelada":false,)"
                                      R"("total":"80","metodo_pago":"Efectivo","fecha":"2024-05-01 18:30:00",)"
                                      R"("cliente_nombre":"Rosa"},"productos":[{"producto":"A"}]})"
                                   << "Venta #5"
                                   << QStringList{"Cliente=Rosa", "Método de pago=Efectivo", "Fecha=01/05/2024 18:30",
                                                  "Estado=activa", "Productos=1"}
                                   << "$80.00" << true;
        // The state alone, in capitals and with no flag, is enough to add the "Motivo" row and
        // take the cancel button away. The text "null" is not a reason, so the row says "Sin
        // motivo registrado"; the missing total reads as $0.00.
        QTest::newRow("DEVUELTA")
            << R"({"ok":true,"venta":{"id":5,"estado":"DEVUELTA","cancelacion_motivo":"null"}})"
            << "Venta #5" << QStringList{"Cliente=Cliente general", "Método de pago=No registrado", "Fecha=Sin fecha",
                                         "Estado=DEVUELTA",         "Motivo=Sin motivo registrado", "Productos=0"}
            << "$0.00" << false;
        // Here the flag alone, with no state in the record, brings the "Motivo" row and removes
        // the button.
        QTest::newRow("con motivo")
            << R"({"ok":true,"venta":{"id":5,"cancelada":true,"cancelacion_motivo":"Error de cobro"}})"
            << "Venta #5" << QStringList{"Cliente=Cliente general", "Método de pago=No registrado", "Fecha=Sin fecha",
                                         "Estado=activa",           "Motivo=Error de cobro",        "Productos=0"}
            << "$0.00" << false;
        // The number 1 works as a flag just as true does.
        QTest::newRow("cancelada 1") << R"({"ok":true,"venta":{"id":5,"cancelada":1,"estado":"cancelada",)"
                                        R"("cancelacion_motivo":"Cobro duplicado"}})"
                                     << "Venta #5"
                                     << QStringList{"Cliente=Cliente general", "Método de pago=No registrado",
                                                    "Fecha=Sin fecha",         "Estado=cancelada",
                                                    "Motivo=Cobro duplicado",  "Productos=0"}
                                     << "$0.00" << false;
        // With no sale in the reply the title falls back on the id the page was opened with, 77.
        // The other rows show "Venta #5", the id inside the reply, so the record's id goes first
        // when there is one.
        QTest::newRow("sin venta") << R"({"ok":true})"
                                   << "Venta #77"
                                   << QStringList{"Cliente=Cliente general", "Método de pago=No registrado",
                                                  "Fecha=Sin fecha", "Estado=activa", "Productos=0"}
                                   << "$0.00" << true;
    }
    void detalle() {
        QFETCH(QString, respuesta);
        QFETCH(QString, titulo);
        QFETCH(QStringList, filas);
        QFETCH(QString, total);
        QFETCH(bool, cancelar);
        servirDetalle(QStringLiteral("/api/ventas/detalle/77"), Json::parse(respuesta.toStdString()));
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(77);
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        QCOMPARE(PRESENTE(p->findChild<ZQFormalHeader *>())->titulo()->texto(), titulo);
        // Compares the whole list, so a "Motivo" row on an active sale fails just as a missing row
        // does.
        QCOMPARE(filasDe(*p), filas);
        QCOMPARE(texto(p, "totalDetalleVenta"), total);
        // botonCancelar() is null when the sale cannot be cancelled, so its presence is the result
        // being checked. The reprint button is expected in each row, cancelled sales included.
        QCOMPARE(p->botonCancelar() != nullptr, cancelar);
        QVERIFY(p->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")));
    }

    void lineas_data() {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<QString>("importe");
        // With no amount in the line, it is worked out as quantity by price: 3 × 12.5 = $37.50.
        QTest::newRow("sin importe") << R"({"nombre":"Suero","cantidad":3,"precio_venta":12.5})"
                                     << "Suero"
                                     << "Cantidad: 3 · Precio: $12.50"
                                     << "$37.50";
        // A subtotal of 0 is treated as not given, so the amount is again 3 × 12.5 = $37.50 and
        // not $0.00.
        QTest::newRow("subtotal 0") << R"({"cantidad":3,"precio_venta":12.5,"subtotal":0})"
                                    << "Producto"
                                    << "Cantidad: 3 · Precio: $12.50"
                                    << "$37.50";
        // A subtotal other than zero wins over the product: the line shows $30.00 although 3 ×
        // 12.5 is 37.50, as it would be after a discount.
        QTest::newRow("subtotal 30") << R"({"cantidad":3,"precio_venta":12.5,"subtotal":30})"
                                     << "Producto"
                                     << "Cantidad: 3 · Precio: $12.50"
                                     << "$30.00";
        // The quantity must be a whole number even when it comes as text. "2.0" is not read as 2
        // but as 0, so the amount is 0 × 10 = $0.00. The price comes from "precio" because the
        // line has no "precio_venta".
        QTest::newRow("cantidad 2.0") << R"({"cantidad":"2.0","precio":10})"
                                      << "Producto"
                                      << "Cantidad: 0 · Precio: $10.00"
                                      << "$0.00";
        // The name is looked for in "producto", then "nombre", then "nombre_producto", and a null
        // passes the search on to the next.
        QTest::newRow("primer no nulo") << R"({"producto":null,"nombre":null,"nombre_producto":"Jarabe"})"
                                        << "Jarabe"
                                        << "Cantidad: 0 · Precio: $0.00"
                                        << "$0.00";
        // An empty text is not null, so it ends the search at "producto"; the line then shows the
        // general "Producto" and never reaches "Otro".
        QTest::newRow("vacio decide") << R"({"producto":"","nombre":"Otro"})"
                                      << "Producto"
                                      << "Cantidad: 0 · Precio: $0.00"
                                      << "$0.00";
    }
    void lineas() {
        QFETCH(QString, linea);
        QFETCH(QString, nombre);
        QFETCH(QString, cantidad);
        QFETCH(QString, importe);
        // Exactly one line is sent, so the first label texto() finds by each name belongs to the
        // line under test.
        Json respuesta{
            {"ok", true}, {"venta", Json{{"id", 3}}}, {"productos", Json::array({Json::parse(linea.toStdString())})}};
        servirDetalle(QStringLiteral("/api/ventas/detalle/3"), respuesta);
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(3);
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        QCOMPARE(texto(p, "nombreLinea"), nombre);
        QCOMPARE(texto(p, "cantidadLinea"), cantidad);
        QCOMPARE(texto(p, "importeLinea"), importe);
    }

    // "Reimprimir ticket" is the dashboard's reprint of a sale of the day:
    // the sale's detail read again and its ticket printed.
    void reimprimir() {
        const QString ruta = QStringLiteral("/api/ventas/detalle/5");
        servirDetalle(ruta, Json::parse(R"({"ok":true,"venta":{"id":5,"metodo_pago":"Tarjeta","cliente_nombre":"Rosa",
            "total":80,"fecha":"2026-03-05T10:00:00"},
            "productos":[{"nombre":"Suero oral","cantidad":2,"precio_venta":40,"subtotal":80}]})"));
        // The host is built by hand because the detail prints through the dashboard below it: the
        // dashboard goes in first and the detail on top. The capturing dialog is set before
        // anything can print.
        PageHost host;
        auto *tablero = new PcDashboardPage;
        // Shared with the dashboard's printing code, so the test can still read what was captured
        // after the print has ended.
        auto captura = std::make_shared<DialogoCaptura>();
        tablero->impresion().usarDialogo(captura);
        host.push(tablero);
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(5);
        host.push(p);
        // The button is pressed with a real mouse event, which needs a widget that has been laid
        // out and shown.
        host.resize(1280, 800);
        host.show();
        QTRY_VERIFY(!p->cargando());
        QTest::mouseClick(PRESENTE(p->findChild<QPushButton *>(QStringLiteral("reimprimirTicket"))), Qt::LeftButton);
        QTRY_COMPARE(captura->impresos.size(), 1);
        // One request is the page's own load and the other the reprint's: the ticket comes from a
        // fresh reading of the sale, not from what the page already holds.
        QCOMPARE(server.count(ruta), 2);
        const QStringList ticket = captura->impresos.first();
        // This looks for a whole entry of the ticket, while the product is looked for inside the
        // joined text, where it may be part of a longer entry. On failure both print the full
        // ticket.
        QVERIFY2(ticket.contains(QStringLiteral("Pago: Tarjeta")), qPrintable(ticket.join(QLatin1Char('|'))));
        QVERIFY2(ticket.join(QLatin1Char('|')).contains(QStringLiteral("Suero oral")),
                 qPrintable(ticket.join(QLatin1Char('|'))));
        QCOMPARE(host.current(), p.data());
    }

    // A cancelled or returned sale's ticket says so, with the date and reason
    // the record has; a line's amount is the one the detail shows.
    void reimprimirAnulada_data() {
        // Only the fields that differ between rows; they are laid over a common record in the
        // test.
        QTest::addColumn<QString>("venta");
        QTest::addColumn<QStringList>("estado"); // the rows under the header; empty: none
        QTest::newRow("activa") << R"({"estado":"completada"})" << QStringList{};
        // The three rows keep this order: state, date, reason. The date is rewritten from
        // "2026-03-05 12:30:00" to "05/03/2026 12:30".
        QTest::newRow("cancelada con fecha y motivo")
            << R"({"estado":"cancelada","cancelada":true,"cancelacion_motivo":"Cobro duplicado",)"
               R"("fecha_cancelacion":"2026-03-05 12:30:00"})"
            << QStringList{"CANCELADA", "Cancelada: 05/03/2026 12:30", "Motivo: Cobro duplicado"};
        // With the flag alone the ticket says CANCELADA and nothing more, since a date or a reason
        // the record lacks gets no row.
        QTest::newRow("bandera sin estado") << R"({"cancelada":1})" << QStringList{"CANCELADA"};
        // A reason that is the text "null" is left off the ticket, whereas the detail page fills
        // its row with "Sin motivo registrado".
        QTest::newRow("devuelta sin fecha ni motivo")
            << R"({"estado":"DEVUELTA","cancelacion_motivo":"null"})" << QStringList{"DEVUELTA"};
    }
    void reimprimirAnulada() {
        QFETCH(QString, venta);
        QFETCH(QStringList, estado);
        const QString ruta = QStringLiteral("/api/ventas/detalle/5");
        Json registro = Json::parse(R"({"id":5,"metodo_pago":"Tarjeta","cliente_nombre":"Rosa","total":70,
            "fecha":"2026-03-05T10:00:00"})");
        // update() overwrites or adds keys, so the row's fields win over the common record.
        registro.update(Json::parse(venta.toStdString()));
        // The line's own total, 70, differs on purpose from 2 × 40 = 80. An amount worked out
        // again from the price would show on the page or on the ticket as $80.00.
        servirDetalle(ruta, Json{{"ok", true},
                                 {"venta", registro},
                                 {"productos", Json::parse(R"([{"nombre":"Suero oral","cantidad":2,
                                     "precio_venta":40,"total":70}])")}});
        PageHost host;
        auto *tablero = new PcDashboardPage;
        auto captura = std::make_shared<DialogoCaptura>();
        tablero->impresion().usarDialogo(captura);
        host.push(tablero);
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(5);
        host.push(p);
        host.resize(1280, 800);
        host.show();
        QTRY_VERIFY(!p->cargando());
        QCOMPARE(texto(p, "importeLinea"), QStringLiteral("$70.00"));
        auto *reimprimir = p->findChild<QPushButton *>(QStringLiteral("reimprimirTicket"));
        QVERIFY(reimprimir);
        QTest::mouseClick(reimprimir, Qt::LeftButton);
        QTRY_COMPARE(captura->impresos.size(), 1);
        const QStringList ticket = captura->impresos.first();
        const QString todo = ticket.join(QLatin1Char('|'));
        // Right under the header's title.
        const qsizetype titulo = ticket.indexOf(QStringLiteral("Ticket de venta"));
        QVERIFY2(titulo >= 0, qPrintable(todo));
        // Takes as many entries after the title as the row expects; for the active sale that is
        // none, and an empty list equals an empty list. The check after it closes the gap: "Venta
        // #5" must follow at once, at title + 1 for an active sale and title + 4 for three state
        // rows.
        QCOMPARE(ticket.mid(titulo + 1, estado.size()), estado);
        QVERIFY2(ticket.value(titulo + 1 + estado.size()) == QLatin1String("Venta #5"), qPrintable(todo));
        // Looks through the whole ticket, so an active sale carries neither word and a returned
        // one is not also called cancelled.
        for (const char *aviso : {"CANCELADA", "DEVUELTA"})
            QCOMPARE(ticket.contains(QLatin1String(aviso)), estado.contains(QLatin1String(aviso)));
        // The entry after quantity and unit price is the line's amount, compared with the label on
        // the page so that both must agree.
        const qsizetype linea = ticket.indexOf(QStringLiteral("2 x $40.00"));
        QVERIFY2(linea >= 0, qPrintable(todo));
        QCOMPARE(ticket.value(linea + 1), texto(p, "importeLinea"));
        // If "TOTAL" were missing, indexOf would give -1 and this would read the first entry of
        // the ticket, which fails the comparison without going out of range.
        QCOMPARE(ticket.value(ticket.indexOf(QStringLiteral("TOTAL")) + 1), QStringLiteral("$70.00"));
    }

    // A line that carries more than one price shows the same unit price in
    // the detail and on its reprinted ticket: the price it was sold at.
    void precioIgualEnDetalleYTicket_data() {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("precio");
        // The rows fix which price wins: "precio_venta" and "precio_unitario" each go before
        // "precio", "precio_publico" serves when it is the only one, and a null "precio_venta"
        // gives way to "precio".
        QTest::newRow("precio y precio_venta") << R"({"cantidad":2,"precio":10,"precio_venta":12.5})" << "$12.50";
        QTest::newRow("precio y precio_unitario")
            << R"({"cantidad":2,"precio":10,"precio_unitario":11.25})" << "$11.25";
        QTest::newRow("solo precio_publico") << R"({"cantidad":2,"precio_publico":9})" << "$9.00";
        QTest::newRow("precio_venta nulo") << R"({"cantidad":2,"precio_venta":null,"precio":8})" << "$8.00";
    }
    void precioIgualEnDetalleYTicket() {
        QFETCH(QString, linea);
        QFETCH(QString, precio);
        const QString ruta = QStringLiteral("/api/ventas/detalle/5");
        Json renglon = Json::parse(linea.toStdString());
        renglon["nombre"] = "Suero oral";
        servirDetalle(ruta, Json{{"ok", true},
                                 {"venta", Json{{"id", 5}, {"total", 40}, {"fecha", "2026-03-05T10:00:00"}}},
                                 {"productos", Json::array({renglon})}});
        PageHost host;
        auto *tablero = new PcDashboardPage;
        auto captura = std::make_shared<DialogoCaptura>();
        tablero->impresion().usarDialogo(captura);
        host.push(tablero);
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(5);
        host.push(p);
        host.resize(1280, 800);
        host.show();
        QTRY_VERIFY(!p->cargando());
        // The same expected price is looked for here and after "2 x " on the ticket, so the two
        // readings cannot drift apart unnoticed.
        QCOMPARE(texto(p, "cantidadLinea"), QStringLiteral("Cantidad: 2 · Precio: ") + precio);
        QTest::mouseClick(PRESENTE(p->findChild<QPushButton *>(QStringLiteral("reimprimirTicket"))), Qt::LeftButton);
        QTRY_COMPARE(captura->impresos.size(), 1);
        const QStringList ticket = captura->impresos.first();
        QVERIFY2(ticket.contains(QStringLiteral("2 x ") + precio), qPrintable(ticket.join(QLatin1Char('|'))));
    }

    // Without the dashboard below there is nothing to print with: it says so.
    void reimprimirSinTablero() {
        servirDetalle(QStringLiteral("/api/ventas/detalle/6"), Json{{"ok", true}, {"venta", Json{{"id", 6}}}});
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(6);
        // This host holds the detail alone, unlike the one in reimprimir(), so the page finds no
        // dashboard to print through.
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        PRESENTE(p->findChild<QPushButton *>(QStringLiteral("reimprimirTicket")))->click();
        QTRY_COMPARE(cajaprueba::snack(p),
                     QStringLiteral("No se pudo reimprimir: abre la venta desde el panel principal."));
        QCOMPARE(cajaprueba::colorSnack(p), QColor(paleta::rojo));
        cajaprueba::cerrarSnack(p);
    }

    // "Cancelar o devolver" opens the cancellations page; back from it the
    // detail loads again and shows the sale as it now is.
    void cancelarODevolverYVolver() {
        const QString ruta = QStringLiteral("/api/ventas/detalle/8");
        servirDetalle(ruta, Json::parse(R"({"ok":true,"venta":{"id":8,"estado":"activa","total":30}})"));
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(8);
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        QVERIFY(p->botonCancelar());
        QTest::mouseClick(p->botonCancelar(), Qt::LeftButton);
        auto *cancelaciones = qobject_cast<CancelacionesOperacionPage *>(host->current());
        QVERIFY(cancelaciones);
        // Lets the cancellations page finish its own load before it is closed.
        QTRY_VERIFY(!cancelaciones->cargando());
        // No cancellation is really made: the sale changes only in the scripted reply. It has to
        // change before the page closes, because the detail loads again on coming back to the top.
        servirDetalle(ruta, Json::parse(R"({"ok":true,"venta":{"id":8,"estado":"cancelada","cancelada":true,
            "cancelacion_motivo":"Cobro duplicado","total":30}})"));
        QVERIFY(PageHost::closePageOf(cancelaciones));
        QCOMPARE(host->current(), p.data());
        // The second request proves the reload. It reaches the server before its reply is shown,
        // so the test also waits for cargando() before reading the rows.
        QTRY_COMPARE(server.count(ruta), 2);
        QTRY_VERIFY(!p->cargando());
        QVERIFY(filasDe(*p).contains(QStringLiteral("Motivo=Cobro duplicado")));
        QVERIFY(filasDe(*p).contains(QStringLiteral("Estado=cancelada")));
        QVERIFY(!p->botonCancelar());
    }

    // The detail's newest load wins, whichever reply ends last.
    void detalleMasNuevoGana_data() { cargasprueba::ordenes(); }
    void detalleMasNuevoGana() {
        QFETCH(bool, viejaTerminaDespues);
        const QString ruta = QStringLiteral("/api/ventas/detalle/9");
        servirDetalle(ruta, Json::parse(R"({"ok":true,"venta":{"id":9,"total":1}})"));
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(9);
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        // The older load starts while the sale totals 1 and the newer one after it has become 2,
        // so "$1.00" at the end would mean that a late reply had overwritten a newer one.
        QVERIFY(cargasprueba::solapadas(
            server, ruta, viejaTerminaDespues, [p] { return p->cargarDetalle(); }, [p] { return p->cargando(); },
            [&] { servirDetalle(ruta, Json::parse(R"({"ok":true,"venta":{"id":9,"total":2}})")); }));
        QCOMPARE(texto(p, "totalDetalleVenta"), QStringLiteral("$2.00"));
    }

    // A failed load shows the red card; "Reintentar" loads again.
    void detalleFallido() {
        server.on("GET", QStringLiteral("/api/ventas/detalle/4"),
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Venta no encontrada"}}, 404));
        QPointer<DetalleVentaPage> p = new DetalleVentaPage(4);
        auto host = cajaprueba::enHost(p);
        QTRY_VERIFY(!p->cargando());
        QVERIFY(texto(p, "textoErrorDetalle").contains(QStringLiteral("Venta no encontrada")));
        QVERIFY(p->filas().isEmpty());
        // The good reply has to be in place before the click, as the retry sends its request
        // straight away.
        servirDetalle(QStringLiteral("/api/ventas/detalle/4"), Json{{"ok", true}, {"venta", Json{{"id", 4}}}});
        QTest::mouseClick(PRESENTE(p->findChild<QPushButton *>(QStringLiteral("reintentarDetalle"))), Qt::LeftButton);
        // Waits for the rows and not for cargando(), which could still be false just after the
        // click; the rows were empty until now and appear only with the good reply.
        QTRY_VERIFY(!p->filas().isEmpty());
        QCOMPARE(texto(p, "textoErrorDetalle"), QStringLiteral("<none>"));
        QCOMPARE(server.count(QStringLiteral("/api/ventas/detalle/4")), 2);
    }
};

BOTICEL_PRUEBA_MAIN(TestHistorialVentasPage)
#include "test_historial_ventas_page.moc"
