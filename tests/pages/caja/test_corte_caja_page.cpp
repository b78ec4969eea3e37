// The cash-closing page against the stand-in server: how it reads the
// summary, a failed load, and the closing from its questions to the reply.

#include "caja_prueba.h"
#include "cargas_prueba.h"
#include "pages/caja/corte_caja_page.h"
#include "services/almacenes/ventas_offline_db.h"
#include "venta/corte_caja.h"
#include "widgets/confirmacion.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// The tests use these paths to script replies, to hold requests and to count them, so each must
// equal the path the page really calls. With a wrong one the counts stay at 0 and the checks that
// expect 0 would pass for the wrong reason.
const QString kResumen = QStringLiteral("/api/corte-caja/resumen-hoy");
const QString kCerrar = QStringLiteral("/api/corte-caja/cerrar");
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");

// Keeps the order in which the page hands out its value labels. The tests compare by position, so
// the first entry must be the number of sales and the last the mixed payments.
QStringList valores(const CorteCajaPage &p) {
    QStringList textos;
    for (const EtiquetaRecortada *v : p.valores())
        textos << v->texto();
    return textos;
}

// Each figure card as its title and its value, read from the card itself.
QStringList tarjetas(const CorteCajaPage &p) {
    QStringList cartas;
    // The search goes through all descendants by object name, so the cards may sit at any depth of
    // the layout, but their order in the widget tree must match the order of the titles in
    // lectura().
    for (const QWidget *carta : p.findChildren<QWidget *>(QStringLiteral("tarjetaCifra"))) {
        const QList<EtiquetaRecortada *> textos = carta->findChildren<EtiquetaRecortada *>();
        // A card with some other number of labels ends the reading with a single entry that tells
        // how many it had. The comparison then fails with a readable text, and the indexes 0 and 1
        // below stay within range.
        if (textos.size() != 2)
            return {QStringLiteral("<tarjeta con %1 textos>").arg(textos.size())};
        // The value label comes first among the card's children and the title second, hence the
        // swapped indexes: a card with 4 sales gives "Ventas=4".
        cartas << textos[1]->texto() + QLatin1Char('=') + textos[0]->texto();
    }
    return cartas;
}

// One complete sale with a single item, enough to leave exactly one entry in the offline store.
// The "1 venta(s)" in the expected questions depends on that.
Json pendiente() {
    return Json::parse(R"({"items_json":[{"medicamento_id":5,"cantidad":1}],"cliente_nombre":"Luis",
        "farmacia_id":3,"sucursal_id":1,"metodo_pago":"Efectivo","total":50})");
}

} // namespace

// Server, folder and summary are shared by all the tests, and init() puts them back to a known
// state before each data row. A typical test sets the summary, scripts the replies, opens the
// page, waits for the first load and only then acts, because that load already counts as one
// request to the summary.
class TestCorteCajaPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // One folder serves the whole run. What separates the tests is that init() removes the
    // database file in it, so a sale queued by one row is not found by the next.
    QTemporaryDir carpeta;
    // What the scripted summary reply carries. The handler reads it when a request is answered,
    // not when it is registered, so a test can change it between two loads to act out a change on
    // the server.
    Json resumen;

    // Hands back two things: the host, which the caller keeps in a local so that the page stays
    // open for the whole test, and the page through a QPointer, which turns null by itself once
    // the page is destroyed. cerradaDuranteElCierre() relies on the latter.
    std::unique_ptr<PageHost> abrir(QPointer<CorteCajaPage> &pagina) {
        pagina = new CorteCajaPage;
        auto host = cajaprueba::enHost(pagina);
        return host;
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip every test function, so none runs without its environment.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        // Connections are closed before the file is removed: an open one could go on using the
        // deleted database, or block the removal on platforms that lock open files. The folder is
        // set again each time because almacenOfflineIlegible() points it elsewhere.
        LocalDb::cerrarTodas();
        LocalDb::fijarCarpeta(carpeta.path());
        QFile::remove(carpeta.filePath(QStringLiteral("boticel_offline.db")));
        // The tests check absolute counts, such as one closing or two summary reads, so the server
        // has to start fresh for each row, and before the handler below is registered.
        server.reset();
        resumen = Json::object();
        // The default handler for the summary. Tests that need a failed or changing read register
        // another one for the same path, which takes its place.
        server.on("GET", kResumen, [this](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"resumen", resumen}});
        });
        // An administrator may close the register, so only preguntas(), which is about
        // permissions, has to choose another user.
        ApiService::aplicarUsuarioActual(tablero::administrador());
    }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void lectura_data() {
        // The summary travels as JSON text and is parsed in the test, which lets a row tell the
        // number 3 from the text "3" exactly as a server would send them.
        QTest::addColumn<QString>("sumario");
        QTest::addColumn<QStringList>("cifras");
        QTest::addColumn<QString>("ganancia");
        QTest::addColumn<QString>("aviso"); // empty: not shown
        // What the six cards show when nothing usable arrives: a plain 0 for the count and $0.00
        // for each amount.
        const QStringList ceros = {"0", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00"};
        QTest::newRow("vacio") << "{}" << ceros << "$0.00"
                               << "";
        // Amounts may come as text or as numbers and are shown with two decimals: "250.5" becomes
        // $250.50 and 100 becomes $100.00.
        QTest::newRow("todo") << R"({"ventas":4,"total_vendido":"250.5","efectivo":100,"tarjeta":50.25,)"
                                 R"("transferencia":60,"mixto":40.25,"ganancia":80})"
                              << QStringList{"4", "$250.50", "$100.00", "$50.25", "$60.00", "$40.25"} << "$80.00"
                              << "";
        QTest::newRow("texto 3") << R"({"ventas":"3"})" << QStringList{"3", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00"}
                                 << "$0.00"
                                 << "";
        // A numeric count loses its fraction and is not rounded: 2.9 shows as 2, not 3.
        QTest::newRow("2.9") << R"({"ventas":2.9})" << QStringList{"2", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00"}
                             << "$0.00"
                             << "";
        // Text is stricter than a number. "2.5" is not a whole number, so the count falls to 0,
        // where the number 2.9 above still gave 2.
        QTest::newRow("texto 2.5") << R"({"ventas":"2.5"})" << ceros << "$0.00"
                                   << "";
        // A null counts as absent and the next name is tried: total_vendido is null, so the 150 of
        // ventas_hoy becomes the total sold. That same field does not feed the count, which stays
        // 0.
        QTest::newRow("null pasa") << R"({"total_vendido":null,"ventas_hoy":150,"total_efectivo":20,"utilidad":9})"
                                   << QStringList{"0", "$150.00", "$20.00", "$0.00", "$0.00", "$0.00"} << "$9.00"
                                   << "";
        // Despite its name, total_ventas is read as the number of sales: 7 goes to the first card
        // and the amount sold stays at $0.00.
        QTest::newRow("total_ventas cuenta")
            << R"({"total_ventas":7})" << QStringList{"7", "$0.00", "$0.00", "$0.00", "$0.00", "$0.00"} << "$0.00"
            << "";
        // When both numbers are present corte_id wins over id, so the notice says #15 and not #9.
        QTest::newRow("cerrado con corte_id") << R"({"cerrado":true,"corte_id":15,"id":9})" << ceros << "$0.00"
                                              << "La caja de hoy ya fue cerrada. Corte #15";
        QTest::newRow("cerrado con id") << R"({"cerrado":true,"id":9})" << ceros << "$0.00"
                                        << "La caja de hoy ya fue cerrada. Corte #9";
        // Without any number the sentence ends at the full stop, with no "Corte #" after it. The
        // accented "Sí" counts as true.
        QTest::newRow("cerrado sin id") << R"({"caja_cerrada":"Sí"})" << ceros << "$0.00"
                                        << "La caja de hoy ya fue cerrada.";
        // Closed as the dashboard's panel reads it.
        QTest::newRow("estado cerrado") << R"({"estado":"cerrado"})" << ceros << "$0.00"
                                        << "La caja de hoy ya fue cerrada.";
        // A closing number is enough by itself: no flag or state is needed for the day to count as
        // closed.
        QTest::newRow("solo corte_id") << R"({"corte_id":5})" << ceros << "$0.00"
                                       << "La caja de hoy ya fue cerrada. Corte #5";
        // A false flag does not end the search, because the closing may be told by another field:
        // caja_cerrada is false here, yet ya_cerrada still closes the day.
        QTest::newRow("una bandera falsa no tapa otra")
            << R"({"caja_cerrada":false,"ya_cerrada":"si"})" << ceros << "$0.00"
            << "La caja de hoy ya fue cerrada.";
    }
    void lectura() {
        QFETCH(QString, sumario);
        QFETCH(QStringList, cifras);
        QFETCH(QString, ganancia);
        QFETCH(QString, aviso);
        resumen = Json::parse(sumario.toStdString());
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        // The load has to be running as soon as the page is open. Otherwise the wait on the next
        // line could pass before any load began, and the figures would be compared too early.
        QVERIFY(p->cargando());
        QTRY_VERIFY(!p->cargando());
        QVERIFY(p->cuerpo()->isVisible());
        QCOMPARE(valores(*p), cifras);
        // The titles are checked together with their values: valores() alone would still match if
        // two cards had their titles exchanged.
        const QStringList titulos = {"Ventas", "Total vendido", "Efectivo", "Tarjeta", "Transferencia", "Mixto"};
        QStringList esperadas;
        for (int i = 0; i < titulos.size(); ++i)
            esperadas << titulos[i] + QLatin1Char('=') + cifras[i];
        QCOMPARE(tarjetas(*p), esperadas);
        QCOMPARE(p->ganancia()->texto(), ganancia);
        // The notice, the button's text and its enabled state all follow from the same reading, so
        // the expected notice alone decides the three: empty means an open register and a usable
        // button.
        QCOMPARE(p->avisoCerrada()->isVisible(), !aviso.isEmpty());
        if (!aviso.isEmpty())
            QCOMPARE(p->avisoCerrada()->text(), aviso);
        QCOMPARE(p->botonCerrar()->text(),
                 aviso.isEmpty() ? QStringLiteral("Cerrar caja") : QStringLiteral("Caja cerrada"));
        QCOMPARE(p->botonCerrar()->isEnabled(), aviso.isEmpty());
    }

    void banderaCerrada_data() {
        // The values are JSON text, hence the quotes inside the quotes: "1" is the number 1, while
        // "\"0\"" is a text.
        QTest::addColumn<QString>("valor");
        QTest::addColumn<bool>("cerrada");
        QTest::newRow("Sí") << "\"Sí\"" << true;
        QTest::newRow("SI") << "\"SI\"" << true;
        // Spaces around the word are dropped before comparing, so " true " still counts.
        QTest::newRow("true texto") << "\" true \"" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("yes") << "\"yes\"" << false;
        // Among numbers, 1 is accepted and 2 is not: the rule is not "anything but zero". An
        // unexpected value leaves the register open.
        QTest::newRow("2") << "2" << false;
        QTest::newRow("0 texto") << "\"0\"" << false;
        QTest::newRow("activo") << "\"activo\"" << false;
    }
    void banderaCerrada() {
        QFETCH(QString, valor);
        QFETCH(bool, cerrada);
        // The same value goes through the bare conversion and then through the reading of a whole
        // summary, so a flag that leer() stopped converting this way would be noticed.
        QCOMPARE(CorteCajaPage::_toBool(Json::parse(valor.toStdString())), cerrada);
        QCOMPARE(CorteCajaPage::leer(Json{{"caja_cerrada", Json::parse(valor.toStdString())}}).cerrada, cerrada);
    }

    // The page and the dashboard's closing panel read "closed" the same way.
    void cerradaComoElPanel_data() {
        QTest::addColumn<Json>("sumario");
        QTest::addColumn<bool>("cerrada");
        QTest::newRow("vacio") << Json::object() << false;
        QTest::newRow("estado Cerrada") << Json{{"estado", "Cerrada"}} << true;
        QTest::newRow("estatus cerrado") << Json{{"estatus", "cerrado"}} << true;
        QTest::newRow("corte_id") << Json{{"corte_id", 15}} << true;
        QTest::newRow("id de texto") << Json{{"id", "12"}} << true;
        // The id 12 does not close the day when it comes beside cerrado false and corte_id 0,
        // although an id alone does so in the row above.
        QTest::newRow("corte 0 y cerrado false") << Json{{"cerrado", false}, {"corte_id", 0}, {"id", 12}} << false;
        QTest::newRow("caja_cerrada si") << Json{{"caja_cerrada", "si"}} << true;
        QTest::newRow("ya_cerrada tras cerrado false") << Json{{"cerrado", false}, {"ya_cerrada", 1}} << true;
        QTest::newRow("yes") << Json{{"caja_cerrada", "yes"}} << false;
        QTest::newRow("2") << Json{{"existe_corte", 2}} << false;
        QTest::newRow("abierta") << Json{{"estado", "abierta"}} << false;
    }
    void cerradaComoElPanel() {
        QFETCH(Json, sumario);
        QFETCH(bool, cerrada);
        // Each reader is compared with the expected value and not with the other one, so the test
        // also fails if both change in the same wrong way.
        QCOMPARE(CorteCajaPage::leer(sumario).cerrada, cerrada);
        QCOMPARE(venta::cajaCerradaHoyPc(sumario), cerrada);
    }

    // The newest summary stays, whichever reply ends last: a closed register
    // never comes back as open.
    void resumenMasNuevoGana_data() { cargasprueba::ordenes(); }
    // Two loads overlap here, and the flag of the row tells whether the older one ends last. In
    // both orders the page must end up with corte 8 and the button off.
    void resumenMasNuevoGana() {
        QFETCH(bool, viejaTerminaDespues);
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        // The load that opening starts has to finish first, so that only the two overlapping ones
        // are in play.
        QTRY_VERIFY(!p->cargando());
        // This is what the older of the two loads should find: an open register. The last function
        // passed to solapadas() changes it to closed for the newer one.
        resumen = Json{{"ventas", 2}};
        QVERIFY(cargasprueba::solapadas(
            server, kResumen, viejaTerminaDespues, [p] { return p->cargarResumen(); }, [p] { return p->cargando(); },
            [this] {
                resumen = Json{{"ventas", 2}, {"caja_cerrada", true}, {"corte_id", 8}};
            }));
        QCOMPARE(p->avisoCerrada()->text(), QStringLiteral("La caja de hoy ya fue cerrada. Corte #8"));
        QCOMPARE(p->botonCerrar()->text(), QStringLiteral("Caja cerrada"));
        QVERIFY(!p->botonCerrar()->isEnabled());
    }

    // Offline sales on this PC go first; the question names those that could not.
    void ventasOfflineAntesDelCierre_data() {
        QTest::addColumn<int>("status"); // of the server's reply to the sale
        QTest::addColumn<QString>("pregunta");
        const QString base =
            QStringLiteral("¿Seguro que quieres cerrar la caja de hoy? Esta acción guardará el corte del día.");
        // A sale the server took leaves nothing to warn about, so the question keeps its plain
        // text. A rejection and a lost connection both leave the sale on this PC and give the same
        // warning.
        QTest::newRow("enviada") << 200 << base;
        QTest::newRow("rechazada") << 400
                                   << base + QStringLiteral("\n\nHay 1 venta(s) offline sin enviar al servidor; el "
                                                            "corte no las incluira.");
        QTest::newRow("sin conexion") << 503
                                      << base + QStringLiteral("\n\nHay 1 venta(s) offline sin enviar al servidor; "
                                                               "el corte no las incluira.");
    }
    void ventasOfflineAntesDelCierre() {
        QFETCH(int, status);
        QFETCH(QString, pregunta);
        VentasOfflineDb::agregarPendiente(pendiente());
        server.on("POST", kRegistrar,
                  ScriptedReply::json(status == 200 ? Json{{"ok", true}, {"data", {{"venta_id", 90}}}}
                                                    : Json{{"ok", false}, {"error", "Producto inexistente"}},
                                      status));
        // With sales in the summary the "Sin ventas" question is skipped, so exactly one question
        // is expected below.
        resumen = Json{{"ventas", 3}};
        QStringList preguntas;
        // Starts at -1 so that a question never asked cannot be mistaken for one asked before
        // anything was sent, which would leave 0.
        int enviadasAlPreguntar = -1;
        // Answers in place of the dialog. Taking the request count at this moment is what proves
        // the order: the sale went out before the question appeared. The "no" then ends the
        // closing with nothing sent to kCerrar.
        RespuestaConfirmaciones guardia([&](const PreguntaConfirmacion &q) {
            preguntas << q.texto;
            enviadasAlPreguntar = server.count(kRegistrar);
            return false;
        });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        QCoro::waitFor(p->confirmarCerrarCaja());
        QCOMPARE(preguntas, QStringList{pregunta});
        // One attempt in every row, also when it fails: the sale is not tried again before asking.
        QCOMPARE(enviadasAlPreguntar, 1);
        QVERIFY(!p->cerrando());
        QCOMPARE(server.count(kCerrar), 0);
        // Sales sent now count in the figures: the summary is read again.
        QCOMPARE(server.count(kResumen), status == 200 ? 2 : 1);
    }

    // A summary read again after the offline sales went and failed is not
    // "no sales": nothing is asked and nothing is closed.
    void resumenReleidoFallido() {
        VentasOfflineDb::agregarPendiente(pendiente());
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"data", {{"venta_id", 90}}}}));
        // Scripted although no closing is expected: if one were sent by mistake it would succeed
        // like a real one, and the count at the end would show it.
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}}));
        int lecturas = 0;
        // The first read opens the page normally; the second, made once the offline sale is sent,
        // fails with a 500. Failing from the start would test cargaFallida() instead.
        server.on("GET", kResumen, [&lecturas](const RecordedRequest &) {
            return ++lecturas == 1 ? ScriptedReply::json(Json{{"ok", true}, {"resumen", Json{{"ventas", 2}}}})
                                   : ScriptedReply::json(Json{{"ok", false}, {"error", "Error interno"}}, 500);
        });
        QStringList preguntas;
        // Says yes to everything, so nothing but the page's own check stands between the failed
        // read and a closing.
        RespuestaConfirmaciones guardia([&](const PreguntaConfirmacion &q) {
            preguntas << q.titulo;
            return true;
        });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        QVERIFY(p->cuerpo()->isVisible());
        QCoro::waitFor(p->confirmarCerrarCaja());
        // The sale did reach the server and the summary was read twice, which shows that the page
        // stopped because of the failed second read and not at an earlier step.
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(server.count(kResumen), 2);
        QVERIFY(p->cajaError()->isVisible());
        QCOMPARE(preguntas, QStringList{});
        QCOMPARE(cajaprueba::snack(p), QStringLiteral("No se pudo leer el resumen de hoy: actualiza antes de cerrar caja."));
        QCOMPARE(cajaprueba::colorSnack(p), QColor(paleta::rojo));
        QCOMPARE(server.count(kCerrar), 0);
        cajaprueba::cerrarSnack(p);
    }

    // An offline store that cannot be read is said in red, and the closing
    // question says it too.
    void almacenOfflineIlegible() {
        // Leaves an ordinary file at that path and then uses it as the store's folder. No database
        // can be created beneath a file, so opening the store fails on any platform and without
        // touching permissions.
        QVERIFY(QFile(carpeta.filePath(QStringLiteral("bloqueo"))).open(QIODevice::WriteOnly));
        LocalDb::fijarCarpeta(carpeta.filePath(QStringLiteral("bloqueo")));
        resumen = Json{{"ventas", 3}};
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}}));
        QStringList preguntas;
        RespuestaConfirmaciones guardia([&](const PreguntaConfirmacion &q) {
            preguntas << q.texto;
            return false;
        });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        const QLabel *enRojo = p->findChild<QLabel *>(QStringLiteral("avisoAlmacenOffline"));
        QVERIFY(enRojo);
        QVERIFY(enRojo->isVisible());
        const QString aviso = QStringLiteral("No se pudieron leer las ventas offline guardadas en este equipo: puede "
                                             "haber ventas sin enviar que este corte no incluirá.");
        QCOMPARE(enRojo->text(), aviso);
        // The style sheet holds the colour as text, so it is searched for the palette's red in the
        // "#rrggbb" form that name() gives.
        QVERIFY(enRojo->styleSheet().contains(QColor(paleta::rojo).name()));
        QCoro::waitFor(p->confirmarCerrarCaja());
        // The question repeats word for word the notice shown on the page, after a blank line, in
        // the place where the count of unsent sales would go.
        QCOMPARE(preguntas, QStringList{QStringLiteral("¿Seguro que quieres cerrar la caja de hoy? Esta acción "
                                                       "guardará el corte del día.\n\n") +
                                        aviso});
        QCOMPARE(server.count(kCerrar), 0);
        // Readable again, a reload takes the notice away.
        LocalDb::cerrarTodas();
        LocalDb::fijarCarpeta(carpeta.path());
        QCoro::waitFor(p->cargarResumen());
        // The pointer taken before the reload is still used here: the page keeps the label and
        // only hides it. If a reload rebuilt the label, this line would read a deleted widget.
        QVERIFY(!enRojo->isVisible());
    }

    // A failed load shows only the red box; "Actualizar" retries.
    void cargaFallida() {
        // Takes the place of the handler from init() before the page opens, so the very first load
        // is the one that fails.
        server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin sesion de caja"}}, 400));
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        QVERIFY(p->cajaError()->isVisible());
        QVERIFY(p->cajaError()->text().contains(QStringLiteral("Sin sesion de caja")));
        QVERIFY(!p->cuerpo()->isVisible());
        resumen = Json{{"ventas", 2}};
        // The retry needs a server that works again. The summary now has 2 sales, so the figure
        // checked at the end can only come from the new read.
        server.on("GET", kResumen, [this](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"resumen", resumen}});
        });
        auto *actualizar = p->findChild<QPushButton *>(QStringLiteral("actualizarCorte"));
        QVERIFY(actualizar);
        actualizar->click();
        QTRY_VERIFY(p->cuerpo()->isVisible());
        QVERIFY(!p->cajaError()->isVisible());
        QCOMPARE(valores(*p).first(), QStringLiteral("2"));
    }

    // Who may close, and the questions before the request.
    void preguntas_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<int>("ventas");
        // The number of answers in a row is the number of questions it expects, so an empty list
        // means that nothing may be asked at all.
        QTest::addColumn<QStringList>("respuestas"); // "si"/"no", in the order asked
        QTest::addColumn<QStringList>("titulos");    // the questions asked
        QTest::addColumn<bool>("envia");
        QTest::addColumn<QString>("snack");
        // The permission is checked before any question, so the user gets only the red message.
        QTest::newRow("sin permiso") << tablero::cajero() << 3 << QStringList{} << QStringList{} << false
                                     << "No tienes permiso para cerrar caja.";
        // Here and in the next row the role is still cashier: a single flag, either the permission
        // itself or being the owner, is enough to close.
        QTest::newRow("cajero con permiso")
            << tablero::usuario({{"rol", "cajero"}, {"puede_corte_caja", true}}) << 3 << QStringList{"si"}
            << QStringList{"Cerrar caja"} << true << "Corte de caja guardado correctamente.";
        QTest::newRow("propietario") << tablero::usuario({{"rol", "cajero"}, {"es_propietario_farmacia", true}}) << 1
                                     << QStringList{"si"} << QStringList{"Cerrar caja"} << true
                                     << "Corte de caja guardado correctamente.";
        // An empty message means that the test does not look at the snack, as declining is not an
        // error.
        QTest::newRow("no en cerrar") << tablero::administrador() << 3 << QStringList{"no"}
                                      << QStringList{"Cerrar caja"} << false << "";
        // A day with no sales asks twice, first about the missing sales and then for the closing
        // itself. Both need a "si"; the two rows below stop at the first and at the second.
        QTest::newRow("sin ventas si") << tablero::administrador() << 0 << QStringList{"si", "si"}
                                       << QStringList{"Sin ventas", "Cerrar caja"} << true
                                       << "Corte de caja guardado correctamente.";
        QTest::newRow("sin ventas no") << tablero::administrador() << 0 << QStringList{"no"}
                                       << QStringList{"Sin ventas"} << false << "";
        QTest::newRow("sin ventas, luego no") << tablero::administrador() << 0 << QStringList{"si", "no"}
                                              << QStringList{"Sin ventas", "Cerrar caja"} << false << "";
    }
    void preguntas() {
        QFETCH(Json, usuario);
        QFETCH(int, ventas);
        QFETCH(QStringList, respuestas);
        QFETCH(QStringList, titulos);
        QFETCH(bool, envia);
        QFETCH(QString, snack);
        ApiService::aplicarUsuarioActual(usuario);
        // The total is 120 even in the rows with 0 sales, so "Sin ventas" has to depend on the
        // count and not on the amount.
        resumen = Json{{"ventas", ventas}, {"total_vendido", 120}};
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}}));
        QStringList preguntadas;
        RespuestaConfirmaciones guardia([&](const PreguntaConfirmacion &p) {
            preguntadas << p.titulo;
            // The question just noted gives the index: the first makes the list 1 long and takes
            // answer 0. Past the end, value() returns an empty text, which counts as "no", so an
            // unforeseen question is declined and then shows up in the list of titles.
            return respuestas.value(preguntadas.size() - 1) == QLatin1String("si");
        });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        // The spaces around the note tell two things apart: the request must carry the text
        // trimmed, while a closing that was not sent must leave the box exactly as typed.
        QTest::keyClicks(p->observaciones(), QStringLiteral("  Caja correcta  "));
        p->botonCerrar()->click();
        if (envia) {
            QTRY_COMPARE(server.count(kCerrar), 1);
            QCOMPARE(json::texto(server.requestsTo(kCerrar).first().json()["observaciones"]),
                     QStringLiteral("Caja correcta"));
            // The second read is the reload after the closing; the first was the opening. Waiting
            // for it to end matters because the note is checked right after.
            QTRY_COMPARE(server.count(kResumen), 2);
            QTRY_VERIFY(!p->cargando());
            QVERIFY(p->observaciones()->toPlainText().isEmpty());
        }
        if (!snack.isEmpty()) {
            QTRY_COMPARE(cajaprueba::snack(p), snack);
            QCOMPARE(cajaprueba::colorSnack(p), QColor(envia ? paleta::verde : paleta::rojo));
        }
        QCOMPARE(preguntadas, titulos);
        if (!envia) {
            // Looks at writes to any path, so a declined closing may not have sent something else
            // either.
            QVERIFY(server.writes().isEmpty());
            QCOMPARE(p->observaciones()->toPlainText(), QStringLiteral("  Caja correcta  "));
        }
        cajaprueba::cerrarSnack(p);
    }

    // While the request runs the button is disabled; the reply decides the rest.
    void respuestaDelCierre_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("verde");
        QTest::addColumn<bool>("recarga");
        QTest::newRow("ok") << Json{{"ok", true}} << "Corte de caja guardado correctamente." << true << true;
        // The reply says ok false, yet a closing that already exists is what the user wanted: it
        // is told in green and the page reloads, as after a success.
        QTest::newRow("corte existente") << Json{{"ok", false}, {"corte_existente_id", 12}}
                                         << "La caja de hoy ya fue cerrada." << true << true;
        // Without an id, the text of the error decides, and its case does not matter: "Ya EXISTE"
        // is recognised too.
        QTest::newRow("YA EXISTE") << Json{{"ok", false}, {"error", "Ya EXISTE un corte hoy"}}
                                   << "La caja de hoy ya fue cerrada." << true << true;
        // A rejection with no text gets the page's own message; the next row shows that the
        // server's words go first when there are any.
        QTest::newRow("rechazo") << Json{{"ok", false}} << "No se pudo cerrar caja" << false << false;
        QTest::newRow("rechazo con texto") << Json{{"ok", false}, {"error", "Turno abierto en otra PC"}}
                                           << "Turno abierto en otra PC" << false << false;
    }
    void respuestaDelCierre() {
        QFETCH(Json, respuesta);
        QFETCH(QString, snack);
        QFETCH(bool, verde);
        QFETCH(bool, recarga);
        resumen = Json{{"ventas", 2}};
        server.on("POST", kCerrar, ScriptedReply::json(respuesta));
        // Holding the reply keeps the closing half done for as long as the checks need. Without it
        // the "Cerrando..." state could be over before it was looked at.
        server.hold(kCerrar);
        RespuestaConfirmaciones guardia([](const PreguntaConfirmacion &) { return true; });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        QTest::keyClicks(p->observaciones(), QStringLiteral("Nota"));
        p->botonCerrar()->click();
        // From here the request has reached the server but has no answer, so the checks below see
        // the page in mid-closing.
        QTRY_COMPARE(server.heldCount(kCerrar), 1);
        QVERIFY(p->cerrando());
        QCOMPARE(p->botonCerrar()->text(), QStringLiteral("Cerrando..."));
        QVERIFY(!p->botonCerrar()->isEnabled());
        // The summary now says closed: a reload shows it.
        resumen = Json{{"ventas", 2}, {"caja_cerrada", true}, {"corte_id", 12}};
        QVERIFY(server.release(kCerrar));
        QTRY_COMPARE(cajaprueba::snack(p), snack);
        QCOMPARE(cajaprueba::colorSnack(p), QColor(verde ? paleta::verde : paleta::rojo));
        QVERIFY(!p->cerrando());
        if (recarga) {
            QTRY_COMPARE(server.count(kResumen), 2);
            QTRY_COMPARE(p->botonCerrar()->text(), QStringLiteral("Caja cerrada"));
            QVERIFY(!p->botonCerrar()->isEnabled());
            QCOMPARE(p->avisoCerrada()->text(), QStringLiteral("La caja de hoy ya fue cerrada. Corte #12"));
        } else {
            // A plain rejection does not read the summary again, so the count stays at the
            // opening's 1 and the page still offers the closing, although the scripted summary now
            // says closed. The note remains for the next attempt.
            QCOMPARE(server.count(kResumen), 1);
            QVERIFY(p->botonCerrar()->isEnabled());
            QCOMPARE(p->botonCerrar()->text(), QStringLiteral("Cerrar caja"));
            QCOMPARE(p->observaciones()->toPlainText(), QStringLiteral("Nota"));
        }
        cajaprueba::cerrarSnack(p);
    }

    // A closing whose answer never comes (the connection closed before an
    // answer, a gateway's 504) is sent once: the page says it is not known
    // yet, reads today's summary again and offers the closing again only
    // when the summary shows today still open; a summary that cannot be read
    // keeps it off until one is.
    void sinRespuesta_data() {
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("lectura"); // "abierta", "cerrada" or "fallida"
        // Two kinds of failure by three readings give six rows, with names such as "504, cerrada".
        for (const char *falla : {"caida", "504"}) {
            for (const char *lectura : {"abierta", "cerrada", "fallida"})
                QTest::addRow("%s, %s", falla, lectura) << falla << lectura;
        }
    }
    void sinRespuesta() {
        QFETCH(QString, falla);
        QFETCH(QString, lectura);
        resumen = Json{{"ventas", 2}};
        // Shared between the test and the handler, which is copied into the server: both need to
        // see the same number.
        auto llegadas = std::make_shared<int>(0);
        server.on("POST", kCerrar, [this, llegadas, falla, lectura](const RecordedRequest &) {
            // A second closing would get a normal success, so a repeated send does not hide behind
            // another failure: it shows in the counts checked below.
            if (++*llegadas > 1)
                return ScriptedReply::json(Json{{"ok", true}});
            // The summary changes while the closing is being handled, before its answer is lost.
            // That is the case of a server that did the work but could not say so.
            if (lectura == QLatin1String("cerrada"))
                resumen = Json{{"ventas", 2}, {"caja_cerrada", true}, {"corte_id", 12}};
            // Replaces the summary's handler from inside the closing's, so the opening read worked
            // and the one that follows the failure does not.
            if (lectura == QLatin1String("fallida"))
                server.on("GET", kResumen, ScriptedReply::json(Json{{"ok", false}, {"error", "Error interno"}}, 500));
            // The gateway's answer is an HTML page and not JSON, while the other failure has no
            // answer at all. The page must treat both as an unknown result, not as a rejection.
            return falla == QLatin1String("504") ? ScriptedReply::raw(504, "<html>Gateway Timeout</html>", "text/html")
                                                 : ScriptedReply::dropped();
        });
        RespuestaConfirmaciones guardia([](const PreguntaConfirmacion &) { return true; });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        QTest::keyClicks(p->observaciones(), QStringLiteral("Nota"));
        // Set after the first load, so that only the read after the failure is held. This keeps
        // the amber message on screen long enough to check it.
        server.hold(kResumen);
        p->botonCerrar()->click();
        QTRY_COMPARE(server.heldCount(kResumen), 1);
        QTRY_COMPARE(cajaprueba::snack(p),
                     QStringLiteral("Sin respuesta del servidor: aun no se sabe si el corte de caja de "
                                    "hoy quedo registrado. Consultando el resumen de hoy..."));
        QCOMPARE(cajaprueba::colorSnack(p), QColor(paleta::ambar));
        QVERIFY(p->sinConfirmar());
        QVERIFY(!p->botonCerrar()->isEnabled());
        // The call finishes at once, without waiting for anything: while the result is unknown a
        // direct call is refused too, not only the button.
        QVERIFY(p->cerrarCaja().isReady());
        // Holding stops before the held reply is let go, so the later read in the "fallida" case
        // is not caught as well.
        server.stopHolding(kResumen);
        QVERIFY(server.release(kResumen));
        QTRY_VERIFY(!p->cargando());
        QCOMPARE(*llegadas, 1);

        // Shared by two cases: the summary that answers at once and the one that can only be read
        // later must end in the same message.
        const QString abierta =
            QStringLiteral("El corte de hoy no aparece en el servidor: no se registro. Puedes intentarlo de nuevo.");
        if (lectura == QLatin1String("abierta")) {
            QTRY_COMPARE(cajaprueba::snack(p), abierta);
            QVERIFY(p->botonCerrar()->isEnabled());
            QCOMPARE(p->observaciones()->toPlainText(), QStringLiteral("Nota"));
        } else if (lectura == QLatin1String("cerrada")) {
            QTRY_COMPARE(
                cajaprueba::snack(p),
                QStringLiteral("La caja de hoy ya aparece cerrada en el servidor: el corte quedo registrado."));
            QCOMPARE(cajaprueba::colorSnack(p), QColor(paleta::verde));
            QCOMPARE(p->botonCerrar()->text(), QStringLiteral("Caja cerrada"));
            QVERIFY(!p->botonCerrar()->isEnabled());
            // The closing turned out to be registered, so the note went with it and is cleared. In
            // the open case it was kept, since it is needed for another attempt.
            QVERIFY(p->observaciones()->toPlainText().isEmpty());
        } else {
            QTRY_COMPARE(
                cajaprueba::snack(p),
                QStringLiteral("Sin respuesta del servidor y no se pudo consultar el resumen de hoy: aun no se sabe "
                               "si el corte de caja de hoy quedo registrado. Actualiza antes de intentarlo de "
                               "nuevo."));
            QCOMPARE(cajaprueba::colorSnack(p), QColor(paleta::rojo));
            // A failed read proves nothing about the closing, so the doubt stays and a new attempt
            // is still refused.
            QVERIFY(p->sinConfirmar());
            QVERIFY(p->cerrarCaja().isReady());
            // The summary read later tells.
            server.on("GET", kResumen, [this](const RecordedRequest &) {
                return ScriptedReply::json(Json{{"ok", true}, {"resumen", resumen}});
            });
            // The summary was never changed in this case and still has 2 sales and no closing. The
            // reload therefore settles the doubt as "not registered" and gives the closing back.
            QCoro::waitFor(p->cargarResumen());
            QCOMPARE(cajaprueba::snack(p), abierta);
            QVERIFY(!p->sinConfirmar());
            QVERIFY(p->botonCerrar()->isEnabled());
        }
        // Counts over the whole test, including the direct calls made while the result was
        // unknown: none of them sent a second closing.
        QCOMPARE(server.count(kCerrar), 1);
        cajaprueba::cerrarSnack(p);
    }

    // The page closed while the request runs touches nothing afterwards.
    void cerradaDuranteElCierre() {
        resumen = Json{{"ventas", 2}};
        server.on("POST", kCerrar, ScriptedReply::json(Json{{"ok", true}}));
        // The answer must not arrive before the page is gone, so it is held until after the pop.
        server.hold(kCerrar);
        RespuestaConfirmaciones guardia([](const PreguntaConfirmacion &) { return true; });
        QPointer<CorteCajaPage> p;
        auto host = abrir(p);
        QTRY_VERIFY(!p->cargando());
        p->botonCerrar()->click();
        QTRY_COMPARE(server.heldCount(kCerrar), 1);
        QVERIFY(host->pop());
        // The QPointer turns null when the page is really destroyed, which may take a turn of the
        // event loop. Only then is the reply released, so it finds no page.
        QTRY_VERIFY(!p);
        QVERIFY(server.release(kCerrar));
        // Waits until the reply has left the server. Ending the test earlier would not give a late
        // reply the chance to reach code that still used the page.
        QTRY_COMPARE(server.sentCount(kCerrar), 1);
    }
};

// The .moc file comes after this because the class with Q_OBJECT lives in a .cpp: its generated
// code needs the full class definition above it.
BOTICEL_PRUEBA_MAIN(TestCorteCajaPage)
#include "test_corte_caja_page.moc"
