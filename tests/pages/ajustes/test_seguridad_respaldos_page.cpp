// The security page against the stand-in server: the critical PIN carried
// through without being shown, the readers of stored flags and numbers, the
// sliders' steps and a number kept outside them; and who sees the backups
// page's information.

#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/respaldos_page.h"
#include "pages/ajustes/seguridad_page.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/sesion/intentos_pin.h"
#include "services/sesion/secure_store.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/paleta.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

using namespace ajustesprueba;
using ajustes::RespaldosPage;
using ajustes::SeguridadPage;

namespace {

// Key of the module these tests store with modulo() and read back with ultimoGuardado(); both have
// to name the same module, or a save would be compared with something else.
const QString kSeguridad = QStringLiteral("seguridad");

// Every text the page shows or offers to assistive technology.
QStringList textosVisibles(const QWidget &pagina) {
    // Hidden widgets count as well, since findChildren does not look at visibility. That makes the
    // absence of a text a strong check, while its presence alone does not prove that a user sees
    // it.
    QStringList textos;
    for (const QLabel *l : pagina.findChildren<QLabel *>())
        textos << l->text();
    for (const QLineEdit *e : pagina.findChildren<QLineEdit *>())
        textos << e->text();
    // Accessible names and tooltips are gathered from each child widget, labels and fields
    // included, because a PIN could show up there without being in any label. Widgets without them
    // just add empty strings.
    for (const QWidget *w : pagina.findChildren<QWidget *>())
        textos << w->accessibleName() << w->toolTip();
    return textos;
}

} // namespace

class TestSeguridadRespaldosPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    Entorno entorno;

private Q_SLOTS:
    // The test class shares one server and one environment. They are prepared once here, then
    // reset before each data row and wound up after it, so a test that switches to the server that
    // is off does not affect the next.
    void initTestCase() { QVERIFY(entorno.preparar(server)); }
    void init() { entorno.reiniciar(server); }
    void cleanup() { entorno.terminar(); }

    // A null Json stands for "no PIN": in the first column the key is left out of the stored
    // module, in the second it is expected to be missing from what is saved. A PIN of blanks
    // counts as none, and blanks around one are trimmed.
    void criticalPinCarriedThrough_data() {
        QTest::addColumn<Json>("pin");
        QTest::addColumn<Json>("enviado");
        QTest::newRow("none") << Json() << Json();
        QTest::newRow("blank") << Json("   ") << Json();
        QTest::newRow("blanks around") << Json(" 739182 ") << Json("739182");
    }
    void criticalPinCarriedThrough() {
        QFETCH(Json, pin);
        QFETCH(Json, enviado);
        Json data{{"usar_pin_critico", false}, {"minutos_inactividad", 30}};
        // The key is added for a real value and never stored as null, so the "none" row tests a
        // module that has no such key at all.
        if (!pin.is_null())
            data["pin_critico"] = pin;
        modulo(server, kSeguridad, data);
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        // Checked after loading and before saving. The row with blanks around the PIN is the one
        // that can fail here: contains() finds the digits even if the page shows them untrimmed.
        for (const QString &texto : textosVisibles(pagina))
            QVERIFY2(!texto.contains(QStringLiteral("739182")), qPrintable(texto));
        guardarYEsperar(pagina);
        // Sent in the page's order.
        Json ordenado{{"usar_pin_critico", false}};
        if (!enviado.is_null())
            ordenado["pin_critico"] = enviado;
        // The flag follows the PIN that is sent, not the one stored: the "blank" row stores three
        // spaces and still expects false.
        ordenado["pin_critico_configurado"] = !enviado.is_null();
        // From here to registrar_bitacora no key is in the stored module, so these are the values
        // the page fills in when a rule was never saved. Changing a default in the page means
        // changing it here.
        ordenado["bloqueo_inactividad"] = true;
        ordenado["cerrar_sesion_automatico"] = false;
        ordenado["confirmar_eliminaciones"] = true;
        ordenado["confirmar_edicion_precios"] = true;
        ordenado["bloquear_tras_intentos"] = true;
        ordenado["registrar_bitacora"] = true;
        ordenado["minutos_inactividad"] = 30;
        // Unset, the number the PIN lock uses.
        ordenado["intentos_permitidos"] = IntentosPin::kLimitePredeterminado;
        // The whole object is compared, so a key too many or one missing fails as much as a wrong
        // value.
        QCOMPARE(ultimoGuardado(server, kSeguridad), ordenado);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
    }

    // The minutes are read from whole numbers and from text holding one, so "20" gives 20. The
    // decimal 20.0 and the word "veinte" both fall back to 15, the value also shown when nothing
    // was loaded.
    void storedValues_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<qint64>("minutos");
        QTest::addColumn<bool>("cerrarSesion");
        QTest::newRow("text 20, flag 1") << Json{{"minutos_inactividad", "20"}, {"cerrar_sesion_automatico", 1}}
                                         << qint64(20) << true;
        QTest::newRow("20.0, text 0") << Json{{"minutos_inactividad", 20.0}, {"cerrar_sesion_automatico", "0"}}
                                      << qint64(15) << false;
        // The flag is read apart from the minutes: "SÍ", in capitals and with its accent, turns it
        // on although the number beside it cannot be read.
        QTest::newRow("veinte, SÍ") << Json{{"minutos_inactividad", "veinte"}, {"cerrar_sesion_automatico", "SÍ"}}
                                    << qint64(15) << true;
    }
    void storedValues() {
        QFETCH(Json, data);
        QFETCH(qint64, minutos);
        QFETCH(bool, cerrarSesion);
        modulo(server, kSeguridad, data);
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(pagina.minutosInactividad(), minutos);
        QCOMPARE(PRESENTE(tile(&pagina, "Cerrar sesión automático"))->valor(), cerrarSesion);
        // A flag stored as a number or as text must leave the tile usable, not just show the right
        // state.
        QVERIFY(PRESENTE(tile(&pagina, "Cerrar sesión automático"))->isEnabled());
    }

    // The page shows the number of failed PINs the lock goes by.
    void attemptsShownAreTheLocks_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<qint64>("intentos");
        // The 5 is written out here, while the PIN test uses IntentosPin::kLimitePredeterminado,
        // so a change of that constant makes this row fail.
        QTest::newRow("none") << Json{{"minutos_inactividad", 20}} << qint64(5);
        QTest::newRow("unreadable") << Json{{"intentos_permitidos", "muchos"}} << qint64(5);
        QTest::newRow("text 7") << Json{{"intentos_permitidos", "7"}} << qint64(7);
    }
    void attemptsShownAreTheLocks() {
        QFETCH(Json, data);
        QFETCH(qint64, intentos);
        modulo(server, kSeguridad, data);
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        // The lock's own reader gets the same data the page loaded. Checking both against one
        // expected number is what keeps the page from showing a limit the lock does not use.
        QCOMPARE(IntentosPin::limiteDeModulo(data), int(intentos));
        QCOMPARE(pagina.intentosPermitidos(), intentos);
        // The value, the slider and the number label are checked one by one, since any of them
        // could lag behind the others after a load.
        QCOMPARE(pagina.deslizadorIntentos()->value(), int(intentos));
        QCOMPARE(PRESENTE(pagina.findChild<QLabel *>(QStringLiteral("valorIntentos")))->text(), QString::number(intentos));
    }

    void slidersMoveInTheirSteps() {
        // 17 lies between two steps of five, and 25 lies above the 10 that the attempts slider
        // ends at, so each number is out of reach for its slider in a different way.
        modulo(server, kSeguridad, Json{{"minutos_inactividad", 17}, {"intentos_permitidos", 25}});
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        // Outside the steps: kept and sent back while the slider is not moved.
        QCOMPARE(pagina.minutosInactividad(), qint64(17));
        QCOMPARE(pagina.intentosPermitidos(), qint64(25));
        QVERIFY(textosVisibles(pagina).contains(QStringLiteral("17 min")));
        // This first save comes before any slider is touched; once one moves, the stored 17 or 25
        // is gone and can no longer be checked.
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kSeguridad)["minutos_inactividad"], Json(17));
        QCOMPARE(ultimoGuardado(server, kSeguridad)["intentos_permitidos"], Json(25));

        QSlider *minutos = pagina.deslizadorMinutos();
        QSlider *intentos = pagina.deslizadorIntentos();
        QList<qint64> vistos;
        minutos->setFocus();
        // Slider actions take the same path as the keyboard and need no pixel positions, so the
        // result does not depend on the size or style of the page.
        minutos->triggerAction(QAbstractSlider::SliderToMinimum);
        vistos << pagina.minutosInactividad();
        // From 5, eleven steps of five reach 60. The twelfth must stay there, which is why the
        // expected list has thirteen values and ends in 60 twice.
        for (int i = 0; i < 12; ++i) {
            minutos->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            vistos << pagina.minutosInactividad();
        }
        QCOMPARE(vistos, (QList<qint64>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 60}));
        QVERIFY(textosVisibles(pagina).contains(QStringLiteral("60 min")));
        // The attempts slider runs from 1 to 10: the minimum is 1, so the page cannot set a limit
        // of zero attempts.
        intentos->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(pagina.intentosPermitidos(), qint64(1));
        intentos->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(pagina.intentosPermitidos(), qint64(10));
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kSeguridad)["minutos_inactividad"], Json(60));
        QCOMPARE(ultimoGuardado(server, kSeguridad)["intentos_permitidos"], Json(10));
    }

    void savedWithoutServerInAmber() {
        // The module is loaded while the server still answers, and the server goes off just before
        // the save. With the server off from the start the load itself would be put to the test.
        modulo(server, kSeguridad, Json{{"pin_critico", "4321"}});
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        testenv::usarServidorApagado();
        guardarYEsperar(pagina);
        // The message is the usual one for a successful save; the amber colour in place of green
        // is what tells the two outcomes apart.
        QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::ambar));
        // The PIN travels through the save without the server, so each line gathered by the
        // environment is searched for it. The line is printed on failure to show where it got out.
        for (const QString &linea : entorno.lineas)
            QVERIFY2(!linea.contains(QStringLiteral("4321")), qPrintable(linea));
    }

    // A save needs a load that gave the module whole: one without server nor
    // copy, or from a copy whose PIN this PC no longer holds, would send the
    // module without its PIN and clear it on the server.
    void saveNeedsALoadThatSucceeded_data() {
        QTest::addColumn<bool>("copia");
        QTest::newRow("no server, no copy") << false;
        QTest::newRow("copy without its secure-store PIN") << true;
    }
    void saveNeedsALoadThatSucceeded() {
        QFETCH(bool, copia);
        modulo(server, kSeguridad, Json{{"pin_critico", "739182"}, {"minutos_inactividad", 30}});
        // The first page loads with the server on and so leaves a copy on this PC. Removing the
        // PIN from the secure store then makes that copy incomplete. The inner block destroys this
        // page before the second one opens.
        if (copia) {
            SeguridadPage primera;
            QVERIFY(abierta(primera));
            QVERIFY(primera.cargaValida());
            // Waits for the removal to finish; otherwise the second page could still find the PIN
            // and its load would count as valid.
            QCoro::waitFor(SecureStore::borrar(ConfigSyncService::_clavePinSeguro(kFarmacia)));
        }
        testenv::usarServidorApagado();
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        QVERIFY(!pagina.cargaValida());
        // The copy still gives its 30 minutes although the load is not valid; without a copy the
        // page shows its default of 15.
        QCOMPARE(pagina.minutosInactividad(), copia ? qint64(30) : qint64(15));
        // Saving is off and the band says why; a save asked for anyway sends nothing.
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
        if (copia)
            QCOMPARE(detalleAvisoCarga(pagina), SeguridadPage::kPinNoConservado);
        // Called directly because the button is disabled: guardar() has to refuse by itself. It
        // must also leave nothing queued, since a pending save would reach the server later
        // without the PIN.
        QCoro::waitFor(pagina.guardar());
        QVERIFY(!pagina.guardando());
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);

        // With the server back, a refresh makes saving possible, PIN and all.
        AppConfig::usarServidorDePruebas(server.origin());
        pagina.botonActualizar()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!pagina.cargando(), 10000);
        QVERIFY(pagina.cargaValida());
        guardarYEsperar(pagina);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
        // The PIN can come from nowhere but the refresh here, as the page held none before it.
        QCOMPARE(ultimoGuardado(server, kSeguridad)["pin_critico"], Json("739182"));
        QCOMPARE(ultimoGuardado(server, kSeguridad)["pin_critico_configurado"], Json(true));
    }

    // Nothing in this program acts on these rules, and the page says so.
    void rulesSayWhoAppliesThem() {
        modulo(server, kSeguridad, Json::object());
        SeguridadPage pagina;
        QVERIFY(abierta(pagina));
        auto *aviso = pagina.findChild<QLabel *>(QStringLiteral("avisoReglasSeguridad"));
        // The pointer is tested first, so a missing label fails the check instead of crashing in
        // isVisible().
        QVERIFY(aviso && aviso->isVisible());
        QCOMPARE(aviso->text(), SeguridadPage::kAvisoReglas);
        // The comparison with kAvisoReglas would pass whatever that constant said, so the part
        // that matters is also checked word for word.
        QVERIFY(aviso->text().contains(QStringLiteral("este programa de PC solo aplica el bloqueo tras intentos")));
    }

    void backupsRight_data() {
        QTest::addColumn<Json>("usuario");
        QTest::addColumn<bool>("informacion");
        // A role without the right of its own; the rows below add puede_configuracion to copies of
        // it, so that key alone decides the result.
        const Json cajero{{"id", 9}, {"rol", "cajero"}, {"farmacia_id", kFarmacia}};
        Json texto = cajero;
        texto["puede_configuracion"] = "TRUE";
        Json si = cajero;
        si["puede_configuracion"] = "si";
        QTest::newRow("administrator") << administrador() << true;
        QTest::newRow("configuracion TRUE") << texto << true;
        // "TRUE" grants the right in any row built like this one, but "si" does not: this flag is
        // read more strictly than cerrar_sesion_automatico, where "SÍ" counts as on.
        QTest::newRow("configuracion si is not true") << si << false;
        QTest::newRow("configuracion missing") << cajero << false;
        QTest::newRow("nobody signed in") << Json() << false;
    }
    void backupsRight() {
        QFETCH(Json, usuario);
        QFETCH(bool, informacion);
        // The user has to be set before the page is built and shown, because the page takes its
        // screen from whoever is signed in then.
        ApiService::aplicarUsuarioActual(usuario);
        RespaldosPage pagina;
        pagina.resize(800, 600);
        pagina.show();
        // Both screens are built: what counts is which one a user sees.
        const auto visible = [&pagina](const QString &texto) {
            for (const QLabel *l : pagina.findChildren<QLabel *>())
                if (l->text() == texto && l->isVisible())
                    return true;
            return false;
        };
        // Checks the page's own answer, both containers and one text of each screen, so that
        // exactly one of the two is seen. It is used before and after the change of user.
        const auto comprobar = [&](bool conInformacion) {
            QCOMPARE(pagina.muestraInformacion(), conInformacion);
            QCOMPARE(PRESENTE(pagina.findChild<QWidget *>(QStringLiteral("informacionRespaldos")))->isVisible(), conInformacion);
            QCOMPARE(PRESENTE(pagina.findChild<QWidget *>(QStringLiteral("sinPermisoRespaldos")))->isVisible(), !conInformacion);
            QCOMPARE(visible(QStringLiteral("Sin permiso para respaldos")), !conInformacion);
            QCOMPARE(visible(QStringLiteral("Protegido en el servidor")), conInformacion);
        };
        comprobar(informacion);
        // The right is checked again each time the page shows.
        pagina.hide();
        // Swaps the user for one with the opposite right: a row that saw the information goes on
        // with nobody signed in, the others with the administrator. Each row thus covers a change
        // as well as a first state.
        ApiService::aplicarUsuarioActual(informacion ? Json() : administrador());
        pagina.show();
        comprobar(!informacion);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the .moc include after this line is
// needed for its meta-object code to be built in.
BOTICEL_PRUEBA_MAIN(TestSeguridadRespaldosPage)
#include "test_seguridad_respaldos_page.moc"
