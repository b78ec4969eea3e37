// The closing history and a closing's detail against the stand-in server.

#include "cargas_prueba.h"
#include "pages/caja/historial_cortes_page.h"
#include "pages/caja/piezas_registros.h"
#include "registros_prueba.h"
#include "services/api/api_ventas.h"
#include "support/widgets_prueba.h"
#include "widgets/zq_formal_ui.h"
#include "support/principal_pruebas.h"

#include <QPointer>

using namespace registrosprueba;

namespace {

// Drives the history and detail pages of cash closings against a scripted HTTP server held by the
// test class, and checks what their labels show. A test scripts a route's reply, opens a page in a
// window, waits for cargando() to turn false, then finds widgets by object name or visible text.
// Replies must be scripted before the page opens or a button is clicked, because those steps send
// the request. Tests of loading states also hold a route, so a reply stays pending until it is
// released.
const QString kListar = QStringLiteral("/api/corte-caja/listar");

// Turns JSON into text so that QCOMPARE can print both sides when they differ.
QString volcado(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Rows of the current pharmacy, as the server marks them.
void listar(StandInServer &server, Json cortes) {
    // The list is taken by value, so stamping the pharmacy leaves the caller's rows as they were.
    // Calling this again in one test changes what the next load receives.
    for (Json &corte : cortes)
        corte["farmacia_id"] = 1;
    server.on("GET", kListar, ScriptedReply::json(Json{{"ok", true}, {"cortes", cortes}}));
}

// Searches all descendants and takes the first match, so with several rows it reads just one of
// them. A missing label gives "<sin tituloCorte>" or the like, which makes a comparison fail with
// the name in its message instead of dereferencing null.
QString textoDe(const QWidget *raiz, const QString &nombre) {
    const QLabel *etiqueta = raiz->findChild<QLabel *>(nombre);
    return etiqueta ? etiqueta->text() : QStringLiteral("<sin %1>").arg(nombre);
}

} // namespace

// One server and one temporary folder serve the whole run, so tests depend on init() to start from
// a reset server.
class TestHistorialCortes final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    // A failure here makes Qt Test skip all the test functions, since none can run without the
    // environment.
    void initTestCase() { QVERIFY(usarEntorno(server, carpeta)); }
    void init() {
        // Qt calls init() before each data row as well as each function, so rows of one table
        // don't build on each other's server state.
        server.reset();
        ApiService::aplicarUsuarioActual(administrador());
    }

    // How a row reads: title, date and the counts line.
    void filas_data() {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("resumen");
        QTest::addColumn<QString>("total");
        // A null id falls through to corte_id, giving "Corte #5". The text total "120.5" is read
        // as a number and shown with two decimals, and the date loses its T and everything from
        // the fraction on, including the Z.
        QTest::newRow("corte_id cuando id es nulo")
            << R"({"id":null,"corte_id":5,"fecha":"2024-05-01T18:30:00.000Z","ventas_count":4,"usuario_nombre":"Ana","estado":"cerrado","total":"120.5"})"
            << "Corte #5"
            << "2024-05-01 18:30:00"
            << "Ventas: 4 • Ana • cerrado"
            << "$120.50";
        // A text id yields the title without a number. With no fraction to cut, the date keeps its
        // Z. Missing count, state and total become 0, "cerrado" and $0.00.
        QTest::newRow("id de texto") << R"({"id":"abc","fecha":"2024-05-01T18:30:00Z"})"
                                     << "Corte de caja"
                                     << "2024-05-01 18:30:00Z"
                                     << "Ventas: 0 • cerrado"
                                     << "$0.00";
        // The count is printed as it arrived, 3.0 and not 3. A blank user is dropped together with
        // its separator, and monto_total supplies the amount when total is absent.
        QTest::newRow("cuenta decimal tal como llega")
            << R"({"id":3,"total_ventas":3.0,"usuario":"  ","monto_total":7})"
            << "Corte #3"
            << "Sin fecha"
            << "Ventas: 3.0 • cerrado"
            << "$7.00";
        // A fecha that is present but blank counts as no date: fecha_corte is not tried, so its
        // "x" must not appear.
        QTest::newRow("fecha en blanco") << R"({"id":4,"fecha":"  ","fecha_corte":"x","estado":"abierto"})"
                                         << "Corte #4"
                                         << "Sin fecha"
                                         << "Ventas: 0 • abierto"
                                         << "$0.00";
    }
    void filas() {
        QFETCH(QString, fila);
        QFETCH(QString, titulo);
        QFETCH(QString, fecha);
        QFETCH(QString, resumen);
        QFETCH(QString, total);
        // A single row is served, so the first tituloCorte and totalCorte found belong to it.
        listar(server, Json::array({Json::parse(fila.toStdString())}));
        Ventana ventana;
        auto *pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("tituloCorte")), titulo);
        // Date and summary are looked for among all the page's texts, so a failure prints every
        // text joined by bars to show what was there instead.
        QVERIFY2(muestra(pagina, fecha), qPrintable(textos(pagina).join(QLatin1Char('|'))));
        QVERIFY2(muestra(pagina, resumen), qPrintable(textos(pagina).join(QLatin1Char('|'))));
        QCOMPARE(textoDe(pagina, QStringLiteral("totalCorte")), total);
    }

    // An empty history shows its card; a failed load says so in red, and its
    // "Actualizar" loads again.
    void historialVacioOFallido_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("vacio") << 200;
        QTest::newRow("rechazo") << 500;
    }
    void historialVacioOFallido() {
        QFETCH(int, status);
        // The status picks both the HTTP code and the body: 200 carries an empty list, 500 an
        // error message.
        server.on("GET", kListar,
                  ScriptedReply::json(status == 200 ? Json{{"ok", true}, {"cortes", Json::array()}}
                                                    : Json{{"ok", false}, {"error", "Base de datos caida"}},
                                      status));
        Ventana ventana;
        auto *pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(muestra(pagina, QStringLiteral("Todavía no hay cortes de caja guardados.")), status == 200);
        QWidget *fallo = pagina->findChild<QWidget *>(QStringLiteral("falloCarga"));
        // The red box exists exactly when the load failed; the empty row has nothing more to check
        // and returns below.
        QCOMPARE(fallo != nullptr, status != 200);
        if (!fallo)
            return;
        QVERIFY(muestra(fallo, QStringLiteral("No se pudieron cargar los cortes de caja.")));
        QVERIFY(muestra(fallo, QStringLiteral("Base de datos caida")));
        // The good reply replaces the failing one before the click, so the retry is the request
        // that gets it.
        listar(server, Json::parse(R"([{"id":9}])"));
        QPushButton *otraVez = boton(fallo, QStringLiteral("actualizarTrasFallo"));
        QCOMPARE(otraVez->text(), QStringLiteral("Actualizar"));
        QTest::mouseClick(otraVez, Qt::LeftButton);
        QTRY_COMPARE(textoDe(pagina, QStringLiteral("tituloCorte")), QStringLiteral("Corte #9"));
        // Looked up again from the page, because the earlier pointers refer to the box that the
        // reload takes away.
        QVERIFY(!pagina->findChild<QWidget *>(QStringLiteral("falloCarga")));
    }

    // The newest load wins on both pages, whichever reply ends last.
    void cargaMasNuevaGana_data() {
        QTest::addColumn<bool>("detalle");
        QTest::addColumn<bool>("viejaTerminaDespues");
        // Two pages times two finishing orders, so a page that just kept the last reply to arrive
        // would fail the "despues" rows.
        QTest::newRow("historial, la vieja despues") << false << true;
        QTest::newRow("historial, la vieja antes") << false << false;
        QTest::newRow("detalle, la vieja despues") << true << true;
        QTest::newRow("detalle, la vieja antes") << true << false;
    }
    void cargaMasNuevaGana() {
        QFETCH(bool, detalle);
        QFETCH(bool, viejaTerminaDespues);
        const QString ruta = detalle ? QStringLiteral("/api/corte-caja/detalle/4") : kListar;
        // The total marks which load a reply belongs to: 1 for the older, 2 for the newer.
        const auto servir = [&](double total) {
            if (detalle)
                server.on("GET", ruta, ScriptedReply::json(Json{{"ok", true}, {"corte", Json{{"total", total}}}}));
            else
                listar(server, Json::array({Json{{"id", 4}, {"total", total}}}));
        };
        servir(1);
        Ventana ventana;
        // The cast gives both branches a common QWidget pointer, since the two page classes don't
        // convert to each other.
        QWidget *pagina = detalle ? static_cast<QWidget *>(ventana.abrir(new DetalleCorteCajaPage(4)))
                                  : ventana.abrir(new HistorialCortesCajaPage);
        // Just one of these casts is non-null, and the two lambdas below choose the page by
        // testing historial.
        auto *historial = qobject_cast<HistorialCortesCajaPage *>(pagina);
        auto *corte = qobject_cast<DetalleCorteCajaPage *>(pagina);
        const std::function<bool()> cargando = [&] { return historial ? historial->cargando() : corte->cargando(); };
        const std::function<QCoro::Task<>()> cargar = [&] {
            return historial ? historial->cargarCortes() : corte->cargarDetalle();
        };
        // The load started by opening must end first, or it would be a third one mixed into the
        // overlap.
        QTRY_VERIFY(!cargando());
        // The last argument switches the reply to total 2 for the newer load. Whichever order the
        // helper imposes, the page must end on $2.00.
        QVERIFY(cargasprueba::solapadas(server, ruta, viejaTerminaDespues, cargar, cargando, [&] { servir(2); }));
        QCOMPARE(textoDe(pagina, detalle ? QStringLiteral("totalVendido") : QStringLiteral("totalCorte")),
                 QStringLiteral("$2.00"));
    }

    // A reply longer than the route asks for shows the latest asked for.
    void respuestaMasLargaQueLoPedido() {
        Json cortes = Json::array();
        // Ids run from 1 in reply order, ten past the limit, so an id also tells a row's position.
        for (int i = 1; i <= ApiService::kLimiteCortesCaja + 10; ++i)
            cortes.push_back(Json{{"id", i}, {"total", 10}});
        listar(server, cortes);
        Ventana ventana;
        auto *pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(server.requestsTo(kListar).first().queryValue(QStringLiteral("limite")),
                 QString::number(ApiService::kLimiteCortesCaja));
        QCOMPARE(pagina->findChildren<QLabel *>(QStringLiteral("tituloCorte")).size(), ApiService::kLimiteCortesCaja);
        // The rows kept are the first ones of the reply: the id equal to the limit is there, the
        // next one is not.
        QVERIFY(pagina->findChild<QWidget *>(QStringLiteral("corte_%1").arg(ApiService::kLimiteCortesCaja)));
        QVERIFY(!pagina->findChild<QWidget *>(QStringLiteral("corte_%1").arg(ApiService::kLimiteCortesCaja + 1)));
    }

    // A tap opens the detail of that closing; a row without a valid id opens nothing.
    void tocarAbreElDetalle() {
        // The first row is reachable through corte_id 5; the second has no usable id, and its
        // widget is named corte_0.
        listar(server, Json::parse(R"([{"id":null,"corte_id":5},{"id":"abc"}])"));
        server.on("GET", QStringLiteral("/api/corte-caja/detalle/5"),
                  ScriptedReply::json(Json::parse(R"({"ok":true,"corte":{"total":10}})")));
        Ventana ventana;
        auto *pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_VERIFY(!pagina->cargando());
        // Tapped first, while the history is still the current page, so an unwanted detail page
        // would show up as a change of current().
        QTest::mouseClick(PRESENTE(pagina->findChild<QWidget *>(QStringLiteral("corte_0"))), Qt::LeftButton);
        QCOMPARE(ventana.host->current(), pagina);
        QTest::mouseClick(PRESENTE(pagina->findChild<QWidget *>(QStringLiteral("corte_5"))), Qt::LeftButton);
        auto *detalle = qobject_cast<DetalleCorteCajaPage *>(ventana.host->current());
        QVERIFY(detalle);
        QCOMPARE(detalle->corteId(), 5);
        QTRY_VERIFY(!detalle->cargando());
        // Opening the detail asks the server for it once, not once for the tap and again for the
        // page.
        QCOMPARE(server.count(QStringLiteral("/api/corte-caja/detalle/5")), 1);
        QVERIFY(muestra(detalle, QStringLiteral("Detalle del corte #5")));
        // Back on the history, nothing reloads.
        const int listados = server.count(kListar);
        QVERIFY(PageHost::closePageOf(detalle));
        QCOMPARE(ventana.host->current(), pagina);
        QCOMPARE(server.count(kListar), listados);
    }

    // Starts from an empty history so that "Corte #9" can come only from the reload. The reply is
    // held to keep the loading state in view long enough to check it.
    void actualizarRecarga() {
        listar(server, Json::array());
        Ventana ventana;
        auto *pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_VERIFY(!pagina->cargando());
        listar(server, Json::parse(R"([{"id":9}])"));
        server.hold(kListar);
        PRESENTE(boton(pagina, QStringLiteral("accionActualizar")))->click();
        // Checked with no wait: the click itself must raise the loading state, before any event is
        // processed.
        QVERIFY(pagina->cargando());
        QVERIFY(pagina->findChild<QWidget *>(QStringLiteral("cargando")));
        // The request has to reach the server before release() is called, so that there is a held
        // reply to let go.
        QTRY_COMPARE(server.heldCount(kListar), 1);
        server.release(kListar);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("tituloCorte")), QStringLiteral("Corte #9"));
    }

    // A page closed while its list is on the wire touches nothing when the reply comes.
    void cerradaDuranteLaCarga() {
        listar(server, Json::parse(R"([{"id":9}])"));
        // Held before the page is created, because opening it sends the request.
        server.hold(kListar);
        Ventana ventana;
        // QPointer turns null when the page is destroyed, which lets the test wait for the real
        // deletion and not just for the close.
        QPointer<HistorialCortesCajaPage> pagina = ventana.abrir(new HistorialCortesCajaPage);
        QTRY_COMPARE(server.heldCount(kListar), 1);
        QVERIFY(PageHost::closePageOf(pagina));
        QTRY_VERIFY(!pagina);
        // Counting before the release and waiting for one more proves that the reply went out
        // after the page was gone; a callback still using the page would run in that wait.
        const int enviadas = server.sentCount(kListar);
        server.release(kListar);
        QTRY_COMPARE(server.sentCount(kListar), enviadas + 1);
    }

    // Feeds the detail mixed field names, numbers as text and gaps. Estado and the mixed total are
    // left out to get "cerrado" and $0.00, and with no count given, the 4 comes from the length of
    // ventas.
    void detalle() {
        server.on("GET", QStringLiteral("/api/corte-caja/detalle/7"), ScriptedReply::json(Json::parse(R"({"ok":true,
            "corte":{"total_vendido":250,"efectivo":"100.5","total_tarjeta":149.5,"usuario":"Luis","fecha_corte":"2024-05-01T20:00:00.5",
            "observaciones":"  Todo en orden ","ventas":[
              {"id":11,"fecha":"2024-05-01T10:00:00","metodo_pago":"Tarjeta","proveedor_pago":"  ","total":100,
               "productos":[{"producto":"Paracetamol","cantidad":2,"subtotal":60},{"cantidad":1,"subtotal":null,"importe":45}]},
              {"id":12,"metodo_pago":"Tarjeta","proveedor_pago":"Clip","referencia_pago":"R-1","total":50},
              {"id":13},{"id":14}]}})")));
        Ventana ventana;
        auto *pagina = ventana.abrir(new DetalleCorteCajaPage(7));
        // Checked before the load ends: the title comes from the id passed to the constructor, not
        // from the reply.
        QCOMPARE(pagina->marco()->encabezado()->titulo()->texto(), QStringLiteral("Corte #7"));
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("usuario")), QStringLiteral("Luis"));
        QCOMPARE(textoDe(pagina, QStringLiteral("estado")), QStringLiteral("cerrado"));
        QCOMPARE(textoDe(pagina, QStringLiteral("ventas")), QStringLiteral("4"));
        QCOMPARE(textoDe(pagina, QStringLiteral("efectivo")), QStringLiteral("$100.50"));
        QCOMPARE(textoDe(pagina, QStringLiteral("tarjeta")), QStringLiteral("$149.50"));
        QCOMPARE(textoDe(pagina, QStringLiteral("mixto")), QStringLiteral("$0.00"));
        QCOMPARE(textoDe(pagina, QStringLiteral("totalVendido")), QStringLiteral("$250.00"));
        QVERIFY(muestra(pagina, QStringLiteral("2024-05-01 20:00:00")));
        QVERIFY(muestra(pagina, QStringLiteral("Todo en orden")));
        QVERIFY(muestra(pagina, QStringLiteral("Ref: R-1")));
        QStringList metodos;
        for (const QLabel *l : pagina->findChildren<QLabel *>(QStringLiteral("metodoVenta")))
            metodos << l->text();
        // A blank provider adds no suffix, a given one follows a dash. Sales 13 and 14 have no
        // method but still produce an empty label each, hence four entries.
        QCOMPARE(metodos, (QStringList{"Tarjeta", "Tarjeta - Clip", "", ""}));
        QStringList productos;
        for (const QLabel *l : pagina->findChildren<QLabel *>(QStringLiteral("productoLinea")))
            productos << l->text();
        // A product without a name reads "Producto". Sales without a product list add no lines.
        QCOMPARE(productos, (QStringList{"Paracetamol x2", "Producto x1"}));
        QStringList importes;
        for (const QLabel *l : pagina->findChildren<QLabel *>(QStringLiteral("importeLinea")))
            importes << l->text();
        // The second product has a null subtotal, so its importe of 45 is used.
        QCOMPARE(importes, (QStringList{"$60.00", "$45.00"}));
    }

    // A ventas that is text and not an array is treated as no sales, and with no observations
    // their section is left out.
    void detalleSinVentas() {
        server.on("GET", QStringLiteral("/api/corte-caja/detalle/8"),
                  ScriptedReply::json(Json::parse(R"({"ok":true,"corte":{"ventas":"ninguna"}})")));
        Ventana ventana;
        auto *pagina = ventana.abrir(new DetalleCorteCajaPage(8));
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("ventas")), QStringLiteral("0"));
        QVERIFY(muestra(pagina, QStringLiteral("No hay ventas en este corte.")));
        QVERIFY(!muestra(pagina, QStringLiteral("Observaciones")));
    }

    // A failed load shows only the red box; "Actualizar" retries.
    void detalleFallidoYReintento() {
        const QString ruta = QStringLiteral("/api/corte-caja/detalle/9");
        server.on("GET", ruta, ScriptedReply::json(Json{{"ok", false}, {"error", "Corte no encontrado"}}, 404));
        Ventana ventana;
        auto *pagina = ventana.abrir(new DetalleCorteCajaPage(9));
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(pagina->findChild<QWidget *>(QStringLiteral("errorDetalle")));
        QVERIFY(!muestra(pagina, QStringLiteral("Ventas incluidas")));
        // After a failed load corte() is still an empty object, so no partial closing is exposed.
        QCOMPARE(volcado(pagina->corte()), volcado(Json::object()));
        server.on("GET", ruta, ScriptedReply::json(Json::parse(R"({"ok":true,"corte":{"total":5}})")));
        // This retry uses the page's own action button, unlike the history test above, which
        // clicks the one inside the red box.
        PRESENTE(boton(pagina, QStringLiteral("accionActualizar")))->click();
        // This wait relies on the click raising cargando() before returning; otherwise it would
        // pass at once on the state left by the failure.
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(!pagina->findChild<QWidget *>(QStringLiteral("errorDetalle")));
        QCOMPARE(textoDe(pagina, QStringLiteral("totalVendido")), QStringLiteral("$5.00"));
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this .cpp; it
// supplies the meta-object through which Qt Test finds the slots, and must come after the class.
BOTICEL_PRUEBA_MAIN(TestHistorialCortes)
#include "test_historial_cortes.moc"
