// The pending offline sales page over a fresh offline store, against the
// stand-in server.

#include "cargas_prueba.h"
#include "pages/caja/ventas_pendientes_page.h"
#include "registros_prueba.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "support/widgets_prueba.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include "core/app_config.h"
#include "core/lectores.h"
#include "support/principal_pruebas.h"

#include <QFile>

using namespace registrosprueba;

namespace {

const QString kSalud = QStringLiteral("/api/health");
const QString kRegistrar = QStringLiteral("/api/ventas/registrar");

// Builds a sale row from a fixed base and overwrites whole top-level keys with those in cambios; a
// null is stored as null and does not remove the key. venta({{"total", 20}}) still belongs to
// Luis, pharmacy 1, paid by card. Several tests count on the default total of 50, so changing it
// here changes their expected sums.
Json venta(const Json &cambios = Json::object()) {
    // The ticket has two lines with quantities 1 and 2, while items_json has one entry. The "2
    // producto(s)" expected in tarjetasDeVenta therefore proves that the card counts ticket lines,
    // not units (3) or items (1).
    Json fila = Json::parse(R"({"items_json":[{"medicamento_id":5,"cantidad":1}],
        "productos_ticket_json":[{"nombre":"Paracetamol","cantidad":1},{"nombre":"Omeprazol","cantidad":2}],
        "cliente_nombre":"Luis","farmacia_id":1,"sucursal_id":1,"metodo_pago":"Tarjeta","total":50})");
    for (const auto &[clave, valor] : cambios.items())
        fila[clave] = valor;
    return fila;
}

// Gives one string per card, its texts joined by '|', so a single comparison covers content and
// order. A text added to the card or moved within it changes the string and breaks the exact match
// in tarjetasDeVenta.
QStringList tarjetas(const QWidget *pagina) {
    QStringList todas;
    for (const QWidget *carta : pagina->findChildren<QWidget *>(QStringLiteral("ventaPendiente")))
        todas << textos(carta).join(QLatin1Char('|'));
    return todas;
}

// Returns "<sin nombre>" with the label's name when the label is not there, so a failed QCOMPARE
// names it instead of the test crashing on a null pointer. A label with empty text still gives an
// empty string.
QString textoDe(const QWidget *raiz, const QString &nombre) {
    const QLabel *etiqueta = raiz->findChild<QLabel *>(nombre);
    return etiqueta ? etiqueta->text() : QStringLiteral("<sin %1>").arg(nombre);
}

} // namespace

// Each test stores its rows, and where needed changes the server's replies, before opening the
// page, because the page loads as it opens. It then waits with QTRY_VERIFY until cargando() or
// sincronizando() turns false: these waits run the event loop, and reading labels earlier would
// catch a half-finished load. Results are read through object names and visible texts, so renaming
// a widget in the page breaks the lookups here. The store, the session and the server replies are
// shared state that init() sets up again before every test and data row.
class TestVentasPendientes final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;

private Q_SLOTS:
    // QtTest runs this before each test function and each data row. The server is reset before the
    // replies are registered, so request counts start from zero and these two replies are the
    // defaults. A test that needs another answer calls server.on() again for the same path.
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        // The session's pharmacy decides which rows the page lists. The rows from venta() carry
        // farmacia_id 1 and are expected on the page, so cajero() has to belong to pharmacy 1.
        ApiService::aplicarUsuarioActual(cajero());
        server.reset();
        server.on("GET", kSalud, ScriptedReply::json(Json{{"ok", true}}));
        // Here venta_id sits at the top level, while rechazadaYReintentar nests it under "data".
        // Rows answered in either shape are expected to count as sent.
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 345}}));
    }

    void almacenVacio() {
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(pagina->servidorOnline());
        QCOMPARE(textoDe(pagina, QStringLiteral("estadoServidor")),
                 QStringLiteral("Servidor activo. Puedes sincronizar ventas offline."));
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("0 venta(s) pendiente(s)"));
        QCOMPARE(textoDe(pagina, QStringLiteral("totalPendientes")), QStringLiteral("$0.00"));
        QVERIFY(muestra(pagina, QStringLiteral("No hay ventas pendientes")));
        // Disabled although the server is up, because there is nothing to send. sinServidor checks
        // the opposite case: one row and no server leave it enabled, so the button depends on the
        // rows and not on the server.
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
    }

    void tarjetasDeVenta() {
        // The blanks around "Clip" and "R-9" are deliberate: the card must show them trimmed, as
        // "Tarjeta - Clip" and "Ref: R-9".
        const qint64 id = VentasOfflineDb::agregarPendiente(venta(
            Json{{"fecha", "2026-03-05T14:07:09.123"}, {"proveedor_pago", " Clip "}, {"referencia_pago", " R-9 "}}));
        // A row with poor data must still be listed. The null customer and payment method become
        // "Cliente general" and "Efectivo", the unreadable product text drops the product count
        // from the card, and the total given as text is still added up.
        const qint64 otra = VentasOfflineDb::agregarPendiente(venta(Json{{"cliente_nombre", nullptr},
                                                                         {"metodo_pago", nullptr},
                                                                         {"productos_ticket_json", "no json"},
                                                                         {"total", "20.5"}}));
        // An error noted this way appears on the card as it is, without the "Motivo: " prefix that
        // a row refused by the server gets in rechazadaYReintentar.
        VentasOfflineDb::marcarError(otra, QStringLiteral("Sin conexion"));
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("2 venta(s) pendiente(s)"));
        // 50 from the first row plus "20.5" read as a number gives 70.50, shown with two decimals.
        QCOMPARE(textoDe(pagina, QStringLiteral("totalPendientes")), QStringLiteral("$70.50"));
        const QStringList cartas = tarjetas(pagina);
        QCOMPARE(cartas.size(), 2);
        QCOMPARE(cartas[0], QStringLiteral("Venta local #%1|05/03/2026 14:07|Luis • Tarjeta - Clip|Ref: R-9|2 "
                                           "producto(s)|$50.00")
                                .arg(id));
        // venta() sets no date for this row, so the card's date text is not known here. The start
        // and the rest are matched separately to step over it.
        QVERIFY2(cartas[1].startsWith(QStringLiteral("Venta local #%1|").arg(otra)), qPrintable(cartas[1]));
        QVERIFY2(cartas[1].contains(QStringLiteral("|Cliente general • Efectivo|Sin conexion|$20.50")),
                 qPrintable(cartas[1]));
        QVERIFY(!cartas[1].contains(QStringLiteral("producto(s)")));
        auto *error = pagina->findChild<EtiquetaRecortada *>(QStringLiteral("errorSync"));
        QVERIFY(error);
        QCOMPARE(error->texto(), QStringLiteral("Sin conexion"));
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
    }

    // valor holds JSON text, not the plain date, which is why the strings carry their own quotes.
    // That lets the same column also pass a real JSON null.
    void fechas_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("iso con fraccion") << "\"2026-03-05T14:07:09.123\""
                                          << "05/03/2026 14:07";
        QTest::newRow("con blanco") << "\"2026-03-05 08:30:00\""
                                    << "05/03/2026 08:30";
        // The hour is shown as written, with no change to local time. Converting 23:30 UTC would
        // show another hour, and possibly another day, on a PC in a different zone.
        QTest::newRow("zona sin cambio") << "\"2026-03-05T23:30:00Z\""
                                         << "05/03/2026 23:30";
        // Text that is not a date is shown unchanged, so the user still sees what was stored. Only
        // null and blank text become "Sin fecha".
        QTest::newRow("no es fecha") << "\"ayer\""
                                     << "ayer";
        QTest::newRow("sin fecha") << "null"
                                   << "Sin fecha";
        QTest::newRow("en blanco") << "\"  \""
                                   << "Sin fecha";
    }
    void fechas() {
        QFETCH(QString, valor);
        QFETCH(QString, esperado);
        QCOMPARE(VentasPendientesPage::fechaTexto(Json::parse(valor.toStdString())), esperado);
    }

    // Sent rows leave the list and the counts of the run show in green.
    void sincronizarEnvia() {
        VentasOfflineDb::agregarPendiente(venta());
        VentasOfflineDb::agregarPendiente(venta());
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        // Held before the click so that the first post stays unanswered. Otherwise the run could
        // end before the "Sincronizando..." state is checked.
        server.hold(kRegistrar);
        PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->click();
        // Checked with no wait in between: the click itself must set the state and disable the
        // button, so a second press cannot start another run.
        QVERIFY(pagina->sincronizando());
        QCOMPARE(PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->text(),
                 QStringLiteral("Sincronizando..."));
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        // Holding stops before the held post is released, so the second row's post goes straight
        // through. In the other order that post could be held as well and the run would not end.
        server.stopHolding(kRegistrar);
        server.release(kRegistrar);
        QTRY_VERIFY(!pagina->sincronizando());
        QCOMPARE(server.count(kRegistrar), 2);
        QVERIFY(tarjetas(pagina).isEmpty());
        QCOMPARE(snack(pagina), QStringLiteral("Sincronizadas: 2 • Errores: 0 • Pendientes: 0"));
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::verde));
    }

    // Without server the status is red, the rows stay with their error and
    // the run's errors are reported in green.
    void sinServidor() {
        VentasOfflineDb::agregarPendiente(venta());
        // Switched off before the page opens, since the status label comes from the check made
        // during the first load.
        testenv::usarServidorApagado();
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("estadoServidor")),
                 QStringLiteral("Servidor no disponible. Las ventas seguirán guardadas en este dispositivo."));
        QVERIFY(PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
        PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->click();
        QTRY_VERIFY(!pagina->sincronizando());
        // The report is waited for as well, as it may appear slightly after sincronizando() turns
        // false. The single row counts both as an error and as still pending.
        QTRY_COMPARE(snack(pagina), QStringLiteral("Sincronizadas: 0 • Errores: 1 • Pendientes: 1"));
        // Nothing could be sent: red.
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::rojo));
        QCOMPARE(tarjetas(pagina).size(), 1);
        QVERIFY(pagina->findChild<EtiquetaRecortada *>(QStringLiteral("errorSync")));
    }

    // A pass run elsewhere (the dashboard's, a sale's) empties the queue: the
    // page follows it without its refresh being pressed.
    void sigueLaPasadaDeOtros() {
        VentasOfflineDb::agregarPendiente(venta());
        testenv::usarServidorApagado();
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("1 venta(s) pendiente(s)"));
        QVERIFY(!pagina->servidorOnline());

        // Only the address changes here and the page is not touched, so whatever it shows next
        // comes from following the pass below.
        AppConfig::usarServidorDePruebas(server.origin());
        const Json resultado = QCoro::waitFor(SincronizadorVentas::sincronizarPendientes());
        QCOMPARE(resultado.value("sincronizadas", 0), 1);
        // The count is waited for first, because cargando() may still be false when the page has
        // not yet begun its own reload. The second wait then lets that reload finish before the
        // status is read.
        QTRY_COMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("0 venta(s) pendiente(s)"));
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(tarjetas(pagina).isEmpty());
        QCOMPARE(textoDe(pagina, QStringLiteral("estadoServidor")),
                 QStringLiteral("Servidor activo. Puedes sincronizar ventas offline."));
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
    }

    // Another run going on is refused in red, and the second press sends nothing.
    void otraSincronizacionEnCurso() {
        VentasOfflineDb::agregarPendiente(venta());
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        // The hold keeps the outside pass running while the button is pressed. Waiting for the
        // held post makes sure that pass has really reached the server.
        server.hold(kRegistrar);
        auto externa = SincronizadorVentas::sincronizarPendientes();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->click();
        // The page's own attempt must end while the other post is still held, which shows that it
        // is refused at once and does not queue behind the running pass.
        QTRY_VERIFY(!pagina->sincronizando());
        QTRY_COMPARE(snack(pagina), QStringLiteral("Ya hay una sincronización en proceso"));
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::rojo));
        server.release(kRegistrar);
        // The task is moved because QCoro tasks cannot be copied, and it is awaited so that it
        // does not outlive the test. Counting after it ends would also catch a late post caused by
        // the second press.
        QCoro::waitFor(std::move(externa));
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // Rows of another pharmacy wait for it: this pharmacy's page neither lists
    // nor counts them.
    void otraFarmaciaNoSeMuestra() {
        // The 999 makes a leak obvious: if this row were included, the total would read $1049.00
        // instead of $50.00.
        VentasOfflineDb::agregarPendiente(venta(Json{{"farmacia_id", 77}, {"total", 999}}));
        VentasOfflineDb::agregarPendiente(venta());
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("1 venta(s) pendiente(s)"));
        QCOMPARE(textoDe(pagina, QStringLiteral("totalPendientes")), QStringLiteral("$50.00"));
        QCOMPARE(tarjetas(pagina).size(), 1);
        // Counted apart, as theirs.
        QCOMPARE(pagina->deOtrasFarmacias(), 1);
        QCOMPARE(textoDe(pagina, QStringLiteral("pendientesOtraFarmacia")),
                 QStringLiteral("1 venta(s) de otra farmacia esperan a su sesión."));
    }

    // Without a pharmacy in the session only the rows stored without one are
    // this PC's to send; the others are counted apart.
    void sinFarmaciaActual() {
        Json sinFarmacia = cajero();
        // The key is removed rather than set to null or 0, so the session truly has no pharmacy.
        // The row of pharmacy 77 is then counted as another's and not as pending here.
        sinFarmacia.erase("farmacia_id");
        VentasOfflineDb::agregarPendiente(venta(Json{{"farmacia_id", 77}}));
        ApiService::aplicarUsuarioActual(sinFarmacia);
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("0 venta(s) pendiente(s)"));
        QCOMPARE(pagina->deOtrasFarmacias(), 1);
    }

    // The report's colour follows the pass: all sent green, some refused or
    // waiting amber, nothing sent red.
    void colorDelResultado_data() {
        QTest::addColumn<Json>("resultado");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("todo enviado") << Json{{"ok", true}, {"sincronizadas", 2}, {"errores", 0}, {"pendientes", 0}}
                                      << paleta::verde;
        // An empty run is a success: with no errors and nothing pending it is green even though
        // nothing was sent.
        QTest::newRow("nada que enviar") << Json{{"ok", true}, {"sincronizadas", 0}, {"errores", 0}, {"pendientes", 0}}
                                         << paleta::verde;
        QTest::newRow("una rechazada") << Json{{"ok", true}, {"sincronizadas", 1}, {"errores", 1}, {"pendientes", 1}}
                                       << paleta::ambar;
        // The counts come as text on purpose: "1" and "2" must be read as numbers, giving one sent
        // and two waiting, hence amber. Errors are 0, so pending rows alone are enough to lose the
        // green.
        QTest::newRow("quedan apartadas")
            << Json{{"ok", true}, {"sincronizadas", "1"}, {"errores", 0}, {"pendientes", "2"}} << paleta::ambar;
        QTest::newRow("ninguna enviada") << Json{{"ok", true}, {"sincronizadas", 0}, {"errores", 3}, {"pendientes", 3}}
                                         << paleta::rojo;
        // Zero errors do not save this case: one row waits and none was sent, so it is red.
        QTest::newRow("solo apartadas") << Json{{"ok", true}, {"sincronizadas", 0}, {"errores", 0}, {"pendientes", 1}}
                                        << paleta::rojo;
        // ok false decides before the counts do, so two sent rows do not turn it amber.
        QTest::newRow("fallo") << Json{{"ok", false}, {"sincronizadas", 2}} << paleta::rojo;
    }
    void colorDelResultado() {
        QFETCH(Json, resultado);
        QFETCH(QRgb, color);
        QCOMPARE(VentasPendientesPage::colorResultado(resultado), color);
    }

    // A row the server refused shows why and stays out of later passes until
    // "Reintentar" sends it again; a pass that sent some and not all is amber.
    void rechazadaYReintentar() {
        VentasOfflineDb::agregarPendiente(venta(Json{{"total", 10}}));
        VentasOfflineDb::agregarPendiente(venta(Json{{"total", 20}}));
        // The reply depends on the amount, so the outcome does not rest on the order in which rows
        // are sent. venta() sets only "total", so this also relies on the pass sending that amount
        // as total_con_impuesto.
        server.on("POST", kRegistrar, [](const RecordedRequest &r) {
            if (lectores::_numero(r.json()["total_con_impuesto"]) == 20.0)
                return ScriptedReply::json(Json{{"ok", false}, {"error", "Producto dado de baja"}}, 400);
            return ScriptedReply::json(Json{{"ok", true}, {"data", {{"venta_id", 400}}}});
        });
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->click();
        QTRY_VERIFY(!pagina->sincronizando());
        // Two posts show that a refusal does not stop the pass. One row sent and one refused give
        // the amber report.
        QCOMPARE(server.count(kRegistrar), 2);
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::ambar));
        QCOMPARE(tarjetas(pagina).size(), 1);
        QCOMPARE(textoDe(pagina, QStringLiteral("ventaRechazada")), QStringLiteral("Venta rechazada por el servidor"));
        QCOMPARE(PRESENTE(pagina->findChild<EtiquetaRecortada *>(QStringLiteral("errorSync")))->texto(),
                 QStringLiteral("Motivo: Producto dado de baja"));
        // A plain pass skips it.
        PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->click();
        QTRY_VERIFY(!pagina->sincronizando());
        QCOMPARE(server.count(kRegistrar), 2);
        // Tried again once the server takes it.
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"data", {{"venta_id", 401}}}}));
        QPushButton *otraVez = boton(pagina, QStringLiteral("reintentarVentaOffline"));
        QVERIFY(otraVez);
        QVERIFY(otraVez->isEnabled());
        // The button is not used after this click: the sent row leaves the list, and its card with
        // it.
        otraVez->click();
        // The third post is waited for first, as proof that the retry has started. Checking
        // sincronizando() alone could pass before it begins.
        QTRY_COMPARE(server.count(kRegistrar), 3);
        QTRY_VERIFY(!pagina->sincronizando());
        QVERIFY(tarjetas(pagina).isEmpty());
        QCOMPARE(snack(pagina), QStringLiteral("Sincronizadas: 1 • Errores: 0 • Pendientes: 0"));
        QCOMPARE(SnackBar::currentOn(pagina)->fondo(), QColor::fromRgba(paleta::verde));
        // The amount identifies the row: 20 is the refused sale, so the retry did not send the 10
        // one again.
        QCOMPARE(lectores::_entero(server.requestsTo(kRegistrar).last().json()["total_con_impuesto"]), 20);
    }

    // The newest listing wins, whichever ends last.
    void listadoMasNuevoGana_data() { cargasprueba::ordenes(); }
    // Starts two overlapping listings held at the health check and lets them end in the order
    // given by viejaTerminaDespues. The last callback changes the store and the server between
    // them: the older listing belongs to an empty store with the server up, the newer one to one
    // row and a 503. If the older result won, the page would show 0 sales and an active server.
    void listadoMasNuevoGana() {
        QFETCH(bool, viejaTerminaDespues);
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        QVERIFY(cargasprueba::solapadas(
            server, kSalud, viejaTerminaDespues, [pagina] { return pagina->cargarPendientes(); },
            [pagina] { return pagina->cargando(); },
            [this] {
                // The newer listing sees a row stored since, and no server.
                VentasOfflineDb::agregarPendiente(venta());
                server.on("GET", kSalud, ScriptedReply::json(Json{{"ok", false}}, 503));
            }));
        QVERIFY(!pagina->servidorOnline());
        QCOMPARE(textoDe(pagina, QStringLiteral("estadoServidor")),
                 QStringLiteral("Servidor no disponible. Las ventas seguirán guardadas en este dispositivo."));
        QCOMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("1 venta(s) pendiente(s)"));
    }

    // A store that cannot be read stops the spinner and says so in red, never
    // as an empty store.
    void almacenIlegible() {
        // Creates an ordinary file and then gives its path as the store's folder, so no database
        // can be opened inside it. The temporary QFile closes at the end of the statement and
        // leaves the file on disk.
        QVERIFY(QFile(carpeta->filePath(QStringLiteral("bloqueo"))).open(QIODevice::WriteOnly));
        LocalDb::fijarCarpeta(carpeta->filePath(QStringLiteral("bloqueo")));
        Ventana ventana;
        auto *pagina = ventana.abrir(new VentasPendientesPage);
        QTRY_VERIFY(!pagina->cargando());
        const QString causa = QStringLiteral("No se pudieron leer las ventas guardadas en este equipo: ");
        // Only the beginning is compared, because the text after the colon is the detail of the
        // failure and may vary.
        QVERIFY2(snack(pagina).startsWith(causa), qPrintable(snack(pagina)));
        const QWidget *aviso = pagina->findChild<QWidget *>(QStringLiteral("almacenIlegible"));
        QVERIFY(aviso);
        const QLabel *error = aviso->findChild<QLabel *>(QStringLiteral("errorAlmacen"));
        QVERIFY(error);
        QVERIFY2(error->text().startsWith(causa), qPrintable(error->text()));
        QCOMPARE(error->palette().color(QPalette::WindowText), QColor::fromRgba(paleta::rojo));
        // Neither the counter nor the empty-list text may appear: "0 venta(s)" would tell the
        // cashier that no sales are waiting when in fact they could not be read.
        QVERIFY(!pagina->findChild<QLabel *>(QStringLiteral("cuentaPendientes")));
        QVERIFY(!muestra(pagina, QStringLiteral("No hay ventas pendientes")));
        QVERIFY(!PRESENTE(boton(pagina, QStringLiteral("botonSincronizar")))->isEnabled());
        // Readable again, the page lists it as before.
        LocalDb::cerrarTodas();
        LocalDb::fijarCarpeta(carpeta->path());
        QPushButton *actualizar = boton(pagina, QStringLiteral("accionActualizar"));
        QVERIFY(actualizar);
        actualizar->click();
        QTRY_COMPARE(textoDe(pagina, QStringLiteral("cuentaPendientes")), QStringLiteral("0 venta(s) pendiente(s)"));
        QVERIFY(!pagina->findChild<QWidget *>(QStringLiteral("almacenIlegible")));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp;
// without it the class's meta-object code would not be built in and linking would fail.
BOTICEL_PRUEBA_MAIN(TestVentasPendientes)
#include "test_ventas_pendientes.moc"
