// The inventory rules page against the stand-in server: how the record
// fills it, the summary tiles following the fields, the checks that send
// nothing, the keys a save sends, saving off after a failed load, the
// expired-session text, the fields' hints and units, and the dashboard tiles
// that open it, each testing the right at the tap.

#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/configuracion_inventario_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/inventario/acciones_inventario.h"
#include "support/gui/tablero_prueba.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/aviso_carga_fallida.h"
#include "widgets/config_shortcut.h"
#include "widgets/paleta.h"

#include <QLineEdit>

using namespace ajustesprueba;
using ajustes::ConfiguracionInventarioPage;

namespace {

// This page works on the pharmacy's record and not on a module path, so ruta(), modulo() and
// ultimoGuardado() of the shared header do not fit. The helpers below take their place.
const QString kRuta = QStringLiteral("/api/configuracion/farmacia");

// The keys that reglasEnviadas() lets through. A rule added to the page must be added here as
// well, or its value is dropped before the comparison and the tests never see it.
const QStringList kClaves{"farmacia_id",
                          "alertas_stock_bajo",
                          "stock_minimo_defecto",
                          "alertas_caducidad",
                          "dias_alerta_caducidad",
                          "dias_alerta_critica",
                          "permitir_venta_sin_stock",
                          "permitir_stock_negativo",
                          "registrar_movimientos",
                          "pedir_lote",
                          "pedir_caducidad",
                          "avisar_productos_sin_codigo",
                          "actualizar_precio_compra",
                          "ubicacion_defecto",
                          "nota_interna"};

// The rule keys of the last save, in the order they were sent.
Json reglasEnviadas(const StandInServer &server) {
    const QList<RecordedRequest> escritos = server.requestsTo(kRuta);
    // Goes from the newest request back and skips the GETs, since the reload after a save is
    // recorded on the same path. With load, save and reload recorded, the second step back finds
    // the save. Without any POST the result is a null Json.
    for (auto it = escritos.crbegin(); it != escritos.crend(); ++it) {
        if (it->method != "POST")
            continue;
        // Starts as an object, so that a save without any known key gives {} and stays distinct
        // from the null of no save at all.
        Json reglas = Json::object();
        const Json cuerpo = it->json();
        for (const auto &[clave, valor] : cuerpo.items())
            if (kClaves.contains(QString::fromStdString(clave)))
                reglas[clave] = valor;
        return reglas;
    }
    return Json();
}

// The two replies are independent: a POST does not change what the GET answers. The reload after a
// save therefore puts the scripted record back on the page, not the values just sent. Calling this
// again in a test replaces both replies.
void registro(StandInServer &server, const Json &configuracion) {
    server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", true}, {"configuracion", configuracion}}));
    server.on("POST", kRuta, ScriptedReply::json(Json{{"ok", true}}));
}

void guardar(ConfiguracionInventarioPage &pagina) {
    // A bar left from an earlier step would satisfy the wait below at once, so it is dismissed
    // first.
    if (SnackBar *s = SnackBar::currentOn(&pagina))
        s->dismiss();
    QVERIFY(pagina.botonGuardar()->isEnabled());
    pagina.botonGuardar()->click();
    // Waits for any report, success or refusal, and leaves it to the caller to compare the text. A
    // failed check in this helper marks the test as failed but returns only from the helper, so
    // the caller's next lines still run.
    QTRY_VERIFY_WITH_TIMEOUT(!snack(&pagina).isEmpty(), 10000);
}

} // namespace

// Each test scripts the pharmacy's record with registro(), builds its own page, and waits in
// abierta() for the first load. It then acts on fields and switches found by their titles, saves
// with guardar(), and reads back the last POST through reglasEnviadas(). Scripting belongs in the
// test itself, because init() resets the server before each one.
class TestConfiguracionInventarioPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // A member and not a local of initTestCase(), because preparar() installs a log callback that
    // captures its address and runs for as long as requests are logged.
    Entorno entorno;

private Q_SLOTS:
    void initTestCase() { QVERIFY(entorno.preparar(server)); }
    void init() { entorno.reiniciar(server); }
    void cleanup() { entorno.terminar(); }

    // A record that loads but lacks the rules turns every switch off and gives the numbers and the
    // location their defaults. This differs from a failed load, where the initial values stay and
    // "Alertas de stock bajo" remains on.
    void recordWithoutRules() {
        registro(server, Json{{"nombre_farmacia", "Sol"}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        for (auto *t : pagina.findChildren<ajustes::SwitchFormal *>())
            QVERIFY2(!t->valor(), qPrintable(t->titulo()));
        QCOMPARE(PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->texto(), QStringLiteral("5"));
        QCOMPARE(PRESENTE(campo(&pagina, "Días antes de alertar"))->texto(), QStringLiteral("30"));
        QCOMPARE(PRESENTE(campo(&pagina, "Alerta crítica"))->texto(), QStringLiteral("7"));
        QCOMPARE(PRESENTE(campo(&pagina, "Ubicación por defecto"))->texto(), QStringLiteral("Mostrador"));
        QCOMPARE(PRESENTE(campo(&pagina, "Nota"))->texto(), QString());
        // The tile follows the switch before the number: it reads "Off" although the days field
        // holds 30.
        QCOMPARE(pagina.resumenCaducidad()->valor(), QStringLiteral("Off"));
        QCOMPARE(pagina.resumenSinStock()->valor(), QStringLiteral("Bloquea"));
        QCOMPARE(pagina.resumenSinStock()->color(), QColor(paleta::verde));
        QCOMPARE(pagina.resumenMovimientos()->valor(), QStringLiteral("Off"));
    }

    // Text counts as on when it spells "true" in any case, while "si" and "yes" read as off; the
    // number 1 also counts as on. The last row stores a contradictory pair, and the dependent
    // switch loses.
    void storedReadings_data() {
        QTest::addColumn<Json>("configuracion");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("valor");
        QTest::newRow("TRUE") << Json{{"alertas_caducidad", "TRUE"}} << "Alertas de caducidad" << true;
        QTest::newRow("si") << Json{{"alertas_caducidad", "si"}} << "Alertas de caducidad" << false;
        QTest::newRow("yes") << Json{{"alertas_caducidad", "yes"}} << "Alertas de caducidad" << false;
        QTest::newRow("1") << Json{{"registrar_movimientos", 1}} << "Registrar movimientos" << true;
        QTest::newRow("negative stock without sales without stock")
            << Json{{"permitir_stock_negativo", true}, {"permitir_venta_sin_stock", false}} << "Permitir stock negativo"
            << false;
    }
    void storedReadings() {
        QFETCH(Json, configuracion);
        QFETCH(QString, tile);
        QFETCH(bool, valor);
        registro(server, configuracion);
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        // Qualified because the local QString named tile hides the helper of the same name.
        QCOMPARE(PRESENTE(ajustesprueba::tile(&pagina, tile))->valor(), valor);
        // The negative-stock switch is greyed while sales without stock are off.
        auto *negativo = ajustesprueba::tile(&pagina, "Permitir stock negativo");
        QVERIFY(negativo);
        // None of the rows turns sales without stock on, so the negative-stock switch is expected
        // to be disabled in all of them, whatever the record says about it.
        QCOMPARE(negativo->isEnabled(), PRESENTE(ajustesprueba::tile(&pagina, "Permitir venta sin stock"))->valor());
        // Comparing two booleans checks both directions: a disabled switch must have the slate
        // icon, and an enabled one must not.
        QCOMPARE(negativo->colorIcono() == QColor(paleta::pizarra), !negativo->isEnabled());
    }

    // 5.0 is not a whole number; the old location key is read and saved
    // under the new one; a blank location is saved as "Mostrador".
    void numbersAndLocation() {
        registro(server, Json{{"stock_minimo_defecto", 5.0},
                              {"dias_alerta_caducidad", "12"},
                              {"ubicacion_default", "Bodega"},
                              {"nota_interna", "Revisar"}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->texto(), QStringLiteral("5"));
        QCOMPARE(PRESENTE(campo(&pagina, "Ubicación por defecto"))->texto(), QStringLiteral("Bodega"));
        guardar(pagina);
        Json enviado = reglasEnviadas(server);
        QCOMPARE(enviado["ubicacion_defecto"], Json("Bodega"));
        // The record held the text "12"; the save sends it back as a number.
        QCOMPARE(enviado["dias_alerta_caducidad"], Json(12));

        PRESENTE(campo(&pagina, "Ubicación por defecto"))->setTexto(QStringLiteral("   "));
        // An emptied field counts as 0, unlike a key missing from the record, which gives 5.
        PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->setTexto(QString());
        // Read before saving, because the reload after the save fills the fields from the scripted
        // record again.
        QCOMPARE(pagina.resumenStock()->valor(), QStringLiteral("0"));
        guardar(pagina);
        enviado = reglasEnviadas(server);
        QCOMPARE(enviado["ubicacion_defecto"], Json("Mostrador"));
        QCOMPARE(enviado["stock_minimo_defecto"], Json(0));
    }

    // The keys in their order, with the acting user the wrapper adds; after
    // the save the page loads again and says so in green.
    void savedKeysAndReload() {
        // Both stock permissions are stored as true, since negative stock is accepted only
        // together with sales without stock. The spaces around the note are there to be trimmed on
        // saving.
        registro(server, Json{{"alertas_stock_bajo", true},
                              {"permitir_venta_sin_stock", true},
                              {"permitir_stock_negativo", true},
                              {"nota_interna", " Nota "}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        guardar(pagina);
        QCOMPARE(snack(&pagina), QStringLiteral("Configuración guardada en PostgreSQL."));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        const Json esperado = Json::parse(
            R"({"farmacia_id":7,"alertas_stock_bajo":true,"stock_minimo_defecto":5,"alertas_caducidad":false,)"
            R"("dias_alerta_caducidad":30,"dias_alerta_critica":7,"permitir_venta_sin_stock":true,)"
            R"("permitir_stock_negativo":true,"registrar_movimientos":false,"pedir_lote":false,)"
            R"("pedir_caducidad":false,"avisar_productos_sin_codigo":false,"actualizar_precio_compra":false,)"
            R"("ubicacion_defecto":"Mostrador","nota_interna":"Nota"})");
        // A save sends the full set of rules, not just those that were stored: keys absent from
        // the record go out as false or as their defaults. The pharmacy id 7 comes from the
        // signed-in administrator.
        QCOMPARE(reglasEnviadas(server), esperado);
        // Requests on this path run load (0), save (1), reload (2), so index 1 is the save. The
        // raw body is read because reglasEnviadas() filters out the user keys.
        const Json cuerpo = server.requestsTo(kRuta).at(1).json();
        QCOMPARE(cuerpo["usuario_id"], Json(5));
        // Compared without waiting: by the time guardar() returns, the reload has already reached
        // the server.
        QCOMPARE(server.count(kRuta), 3); // load, save, load again

        // Turning sales without stock off turns negative stock off as well.
        alternar(tile(&pagina, "Permitir venta sin stock"));
        // The reload brought the scripted record back, so both switches were on before this tap.
        QVERIFY(!PRESENTE(tile(&pagina, "Permitir stock negativo"))->valor());
        QVERIFY(!PRESENTE(tile(&pagina, "Permitir stock negativo"))->isEnabled());
        QCOMPARE(pagina.resumenSinStock()->valor(), QStringLiteral("Bloquea"));
        guardar(pagina);
        QCOMPARE(reglasEnviadas(server)["permitir_stock_negativo"], Json(false));
    }

    // Each refusal is red and sends nothing; the expiry check applies only
    // while expiry alerts are on.
    void checksSendNothing_data() {
        QTest::addColumn<QString>("minimo");
        QTest::addColumn<QString>("dias");
        QTest::addColumn<QString>("criticos");
        QTest::addColumn<bool>("alertas");
        // An empty message means that the save is expected to go through.
        QTest::addColumn<QString>("mensaje");
        // Minimum and days are both negative here, which fixes the order of the checks: the
        // minimum is reported first.
        QTest::newRow("negative minimum") << "-1"
                                          << "-2"
                                          << "7" << true << "El stock mínimo no puede ser negativo.";
        // Expiry alerts are off and the negative days are still refused; only the comparison of
        // critical days with general days depends on the switch.
        QTest::newRow("negative days") << "5"
                                       << "-2"
                                       << "7" << false << "Los días de caducidad no pueden ser negativos.";
        // Critical days 7 exceed the general 5, so this is refused. The next row has the same
        // numbers with alerts off and is saved.
        QTest::newRow("5 and 7, alerts on")
            << "5"
            << "5"
            << "7" << true << "Los días críticos no deben ser mayores que la alerta general.";
        QTest::newRow("5 and 7, alerts off") << "5"
                                             << "5"
                                             << "7" << false << "";
    }
    void checksSendNothing() {
        QFETCH(QString, minimo);
        QFETCH(QString, dias);
        QFETCH(QString, criticos);
        QFETCH(bool, alertas);
        QFETCH(QString, mensaje);
        registro(server, Json{{"alertas_caducidad", alertas}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->setTexto(minimo);
        PRESENTE(campo(&pagina, "Días antes de alertar"))->setTexto(dias);
        PRESENTE(campo(&pagina, "Alerta crítica"))->setTexto(criticos);
        guardar(pagina);
        if (mensaje.isEmpty()) {
            QCOMPARE(snack(&pagina), QStringLiteral("Configuración guardada en PostgreSQL."));
            QCOMPARE(reglasEnviadas(server)["dias_alerta_critica"], Json(7));
        } else {
            QCOMPARE(snack(&pagina), mensaje);
            QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
            // This covers the whole test, since init() reset the server and loading the page only
            // reads.
            QVERIFY(server.writes().isEmpty());
        }
    }

    void summaryFollowsTheFields() {
        registro(server, Json{{"alertas_caducidad", true}, {"registrar_movimientos", true}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(pagina.resumenCaducidad()->valor(), QStringLiteral("30 días"));
        QCOMPARE(pagina.resumenMovimientos()->valor(), QStringLiteral("Activos"));
        QLineEdit *minimo = PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->linea();
        minimo->clear();
        // Typed key by key instead of set with setTexto(), so the tile is shown to follow a user's
        // editing before anything is saved.
        QTest::keyClicks(minimo, QStringLiteral("12"));
        QCOMPARE(pagina.resumenStock()->valor(), QStringLiteral("12"));
        // The cursor stands at the end of the loaded "30", so typing 0 makes it 300.
        QTest::keyClicks(PRESENTE(campo(&pagina, "Días antes de alertar"))->linea(), QStringLiteral("0"));
        QCOMPARE(pagina.resumenCaducidad()->valor(), QStringLiteral("300 días"));
        alternar(tile(&pagina, "Alertas de caducidad"));
        QCOMPARE(pagina.resumenCaducidad()->valor(), QStringLiteral("Off"));
        // The record has no such key, so the switch starts off and this tap turns it on. That also
        // unlocks the negative-stock switch.
        alternar(tile(&pagina, "Permitir venta sin stock"));
        QCOMPARE(pagina.resumenSinStock()->valor(), QStringLiteral("Permite"));
        QCOMPARE(pagina.resumenSinStock()->color(), QColor(paleta::rojo));
        QVERIFY(PRESENTE(tile(&pagina, "Permitir stock negativo"))->isEnabled());
    }

    // A failed load leaves the initial values on screen but saving off, says
    // why and offers to load again.
    void savingOffAfterAFailedLoad() {
        server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "Base de datos caida"}}, 400));
        ConfiguracionInventarioPage pagina;
        // abierta() waits only for the loading to end, so it returns true after a failed load as
        // well.
        QVERIFY(abierta(pagina));
        QCOMPARE(snack(&pagina), QStringLiteral("Base de datos caida"));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QVERIFY(!pagina.cargaValida());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
        QVERIFY(PRESENTE(tile(&pagina, "Alertas de stock bajo"))->valor());
        // Calls the save directly, past the disabled button. The page must refuse by itself: the
        // single write counted at the end of the test belongs to the later, valid save.
        QCoro::waitFor(pagina.guardarConfiguracion());

        registro(server, Json{{"stock_minimo_defecto", 9}});
        pagina.avisoCarga()->botonReintentar()->click();
        // Waits for both conditions, so the checks that follow see a finished load and not one
        // still under way.
        QTRY_VERIFY_WITH_TIMEOUT(pagina.cargaValida() && !pagina.cargando(), 10000);
        QVERIFY(!pagina.avisoCarga()->isVisible());
        QCOMPARE(PRESENTE(campo(&pagina, "Stock mínimo por defecto"))->texto(), QStringLiteral("9"));
        guardar(pagina);
        // Exactly one write in the whole test proves that the direct call after the failed load
        // sent nothing.
        QCOMPARE(server.writes().size(), 1);
        QCOMPARE(reglasEnviadas(server)["stock_minimo_defecto"], Json(9));
    }

    // A save that went through but whose reload failed: reported as saved,
    // and saving is off again until a load succeeds.
    void saveWhoseReloadFails() {
        registro(server, Json{{"pedir_lote", true}});
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        // The GET is switched to failing from inside the POST's handler. The first load thus
        // succeeds, and the reload, which comes after the save is answered, is certain to meet the
        // failure.
        server.on("POST", kRuta, [this](const RecordedRequest &) {
            server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin lectura"}}, 400));
            return ScriptedReply::json(Json{{"ok", true}});
        });
        guardar(pagina);
        // guardar() returns at the first report, which need not be the final one, so this waits
        // for the text about the save.
        QTRY_COMPARE_WITH_TIMEOUT(snack(&pagina), QStringLiteral("Configuración guardada en PostgreSQL."), 10000);
        QVERIFY(!pagina.cargaValida());
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
        // The failed reload does not reset the page: the value read by the first load is still on
        // screen.
        QVERIFY(PRESENTE(tile(&pagina, "Pedir lote"))->valor());
    }

    void expiredSession() {
        server.on("GET", kRuta, ScriptedReply::json(Json{{"ok", false}, {"error", "Token invalido"}}, 401));
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        // For a 401 the page shows its own text in place of the server's "Token invalido".
        QCOMPARE(snack(&pagina), QStringLiteral("Tu sesion vencio. Cierra sesion y vuelve a entrar."));
    }

    // The inventory's "Configurar" and the suppliers' "Reglas de compras",
    // built for an administrator: each tests the right at the tap, against
    // the current user of that moment.
    void openedFromTheDashboard_data() {
        QTest::addColumn<int>("seccion");
        QTest::addColumn<QString>("tarjeta");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("inventory") << int(PcSection::inventario) << "tileConfigurar" << true;
        QTest::newRow("suppliers") << int(PcSection::proveedores) << "accionReglasCompras" << true;
        QTest::newRow("inventory, now a cashier") << int(PcSection::inventario) << "tileConfigurar" << false;
        QTest::newRow("suppliers, now a cashier") << int(PcSection::proveedores) << "accionReglasCompras" << false;
    }
    void openedFromTheDashboard() {
        QFETCH(int, seccion);
        QFETCH(QString, tarjeta);
        QFETCH(bool, permitido);
        registro(server, Json::object());
        // The dashboard sends requests of its own; the fallback answers those that no test script
        // covers.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        // Set before the dashboard is built, so its tiles are those of an administrator even in
        // the rows that later switch to a cashier.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = tablero::abrir(1400, 900);
        pagina->estado().listaSucursales = Json::parse(R"([{"id":1,"nombre":"Centro","farmacia_id":7}])");
        pagina->estado().sucursalVentaPc = pagina->estado().listaSucursales[0];
        QStringList abiertas;
        // Stands in for the real opening of a page: it notes the class name, deletes the page,
        // since nobody else will show or own it, and finishes at once with an empty result.
        pagina->ciclo().setEmpujarPagina([&abiertas](QWidget *p) -> QCoro::Task<QVariant> {
            abiertas << QString::fromLatin1(p->metaObject()->className());
            delete p;
            co_return QVariant();
        });
        pagina->cambiarSeccion(static_cast<PcSection>(seccion));
        tablero::asentar();
        // The user changes only after the tile exists. A right checked while building the section
        // would still let the cashier in, so the refusal has to come from the tap.
        if (!permitido)
            ApiService::aplicarUsuarioActual(tablero::cajero());
        auto *tile = pagina->findChild<dashboard::ConfigShortcut *>(tarjeta);
        QVERIFY(tile);
        tile->activar();
        if (permitido) {
            // className() includes the namespace. Opening may take a turn of the event loop, hence
            // the wait; the refusal below is compared at once.
            QTRY_COMPARE(abiertas, QStringList{"ajustes::ConfiguracionInventarioPage"});
        } else {
            QCOMPARE(snack(pagina.get()), kSinPermisoReglasInventario);
            QCOMPARE(colorSnack(pagina.get()), QColor(paleta::rojo));
            QCOMPARE(abiertas, QStringList());
            if (SnackBar *s = SnackBar::currentOn(pagina.get()))
                s->dismiss();
        }
        // Destroyed explicitly, while abiertas still exists: the callback holds a reference to
        // that list, which is declared later and would otherwise go first. The wait that follows
        // needs no page object and keeps final work from running into the next test.
        pagina.reset();
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void hintsAndUnits() {
        registro(server, Json::object());
        ConfiguracionInventarioPage pagina;
        QVERIFY(abierta(pagina));
        // A null unit means that the field must have no suffix label at all, not merely an empty
        // one.
        const struct {
            const char *etiqueta, *pista, *unidad;
        } campos[] = {{"Stock mínimo por defecto", "Ej. 5", nullptr},
                      {"Días antes de alertar", "Ej. 30", "días"},
                      {"Alerta crítica", "Ej. 7", "días"},
                      {"Ubicación por defecto", "Ej. Mostrador, bodega, vitrina", nullptr},
                      {"Nota", "Ej. Revisar mínimos cada semana.", nullptr}};
        for (const auto &c : campos) {
            ajustes::CampoFormal *f = campo(&pagina, QString::fromUtf8(c.etiqueta));
            QVERIFY2(f, c.etiqueta);
            QCOMPARE(f->pista(), QString::fromUtf8(c.pista));
            if (!c.unidad) {
                QVERIFY2(!f->sufijo(), c.etiqueta);
                continue;
            }
            QVERIFY2(f->sufijo() && f->sufijo()->isVisible(), c.etiqueta);
            QCOMPARE(f->sufijo()->text(), QString::fromUtf8(c.unidad));
            // After the field, on its line.
            const QPoint campoEn = f->linea()->mapTo(&pagina, QPoint());
            // Both corners are mapped to the page, as the two widgets' own positions may be
            // relative to different parents.
            const QPoint unidadEn = f->sufijo()->mapTo(&pagina, QPoint());
            QVERIFY(unidadEn.x() >= campoEn.x() + f->linea()->width());
            // The unit's top edge must lie above the field's bottom edge, so a label wrapped onto
            // the line below fails.
            QVERIFY(unidadEn.y() < campoEn.y() + f->linea()->height());
        }
    }
};

BOTICEL_PRUEBA_MAIN(TestConfiguracionInventarioPage)
#include "test_configuracion_inventario_page.moc"
