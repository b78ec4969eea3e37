// The taxes page against the stand-in server and a real local copy: the
// rate shown with two decimals and saved as a number, its checks, the
// category list read from what is stored, a load that fails on a category,
// the banner of a module that came without server, whose defaults are not
// saved, and a save refused while the server has not confirmed the PIN.

#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/impuestos_page.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/sesion/auth_session_storage.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/paleta.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace ajustesprueba;
using ajustes::ImpuestosPage;

namespace {

const QString kImpuestos = QStringLiteral("impuestos");

// Looks only inside the "categoriasImpuestos" container, so a switch of the same object name
// elsewhere on the page is not counted. A missing container gives an empty list, which makes the
// size checks fail instead of dereferencing null.
QList<QCheckBox *> switchesCategorias(const ImpuestosPage &pagina) {
    const QWidget *categorias = pagina.findChild<QWidget *>(QStringLiteral("categoriasImpuestos"));
    return categorias ? categorias->findChildren<QCheckBox *>(QStringLiteral("interruptor")) : QList<QCheckBox *>();
}

} // namespace

class TestImpuestosPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Declared after the server, so it is destroyed first, while the server it was prepared with
    // still exists.
    Entorno entorno;

private Q_SLOTS:
    void initTestCase() { QVERIFY(entorno.preparar(server)); }
    void init() { entorno.reiniciar(server); }
    void cleanup() {
        // Qt Test runs cleanup even when a check returned early, so a token held back by one test
        // cannot leak into the next.
        AuthSessionStorage::retenerToken(false);
        entorno.terminar();
    }

    void rateShownWithTwoDecimalsAndSavedAsNumber() {
        // The switch arrives as the text "no" and must read as off. No rate or categories are
        // sent, so 16.00 and the 18 categories below are the page's own fallbacks.
        modulo(server, kImpuestos, Json{{"aplicar_impuestos", "no"}, {"nombre_impuesto", "ISR"}});
        ImpuestosPage pagina;
        QCOMPARE(pagina.botonActualizar()->toolTip(), QStringLiteral("Actualizar"));
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Porcentaje general"))->texto(), QStringLiteral("16.00"));
        QCOMPARE(PRESENTE(campo(&pagina, "Nombre del impuesto"))->texto(), QStringLiteral("ISR"));
        QVERIFY(!PRESENTE(tile(&pagina, "Aplicar impuestos"))->valor());
        QVERIFY(!PRESENTE(campo(&pagina, "Porcentaje general"))->isEnabled());
        // The sales rules stay enabled.
        QVERIFY(PRESENTE(tile(&pagina, "Mostrar impuesto en ticket"))->isEnabled());
        QCOMPARE(switchesCategorias(pagina).size(), 18);
        // Turning the tax on must enable the rate field at once, without a save or a new load.
        alternar(tile(&pagina, "Aplicar impuestos"));
        QVERIFY(PRESENTE(campo(&pagina, "Porcentaje general"))->isEnabled());
        // The first category is exempt by default; tax it.
        switchesCategorias(pagina).first()->click();
        guardarYEsperar(pagina);
        const Json guardado = ultimoGuardado(server, kImpuestos);
        QCOMPARE(guardado["porcentaje_general"], Json(16.0));
        // In nlohmann::json the integer 16 equals 16.0, so equality alone does not prove that the
        // rate was sent as a floating-point number.
        QVERIFY(guardado["porcentaje_general"].is_number_float());
        QCOMPARE(guardado["categorias"][0], Json::parse(R"({"categoria":"Productos farmacéuticos",
            "descripcion":"Productos generales de farmacia.","gravado":true,"activo":true})"));
        QStringList claves;
        for (const auto &[clave, valor] : guardado.items())
            claves << QString::fromStdString(clave);
        // The lists are compared in order, so an added, missing or moved key fails. The expected
        // order is not alphabetical: it relies on Json keeping insertion order.
        QCOMPARE(claves, (QStringList{"aplicar_impuestos", "nombre_impuesto", "porcentaje_general",
                                      "precios_incluyen_impuesto", "medicamentos_exentos_por_defecto",
                                      "mostrar_impuesto_ticket", "nota_interna", "categorias"}));
        QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
    }

    void checks_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("porcentaje");
        QTest::addColumn<QString>("mensaje");
        // Both limits are allowed: 0 and 100 save, while 100.5 and -1 get this message. Empty text
        // and a decimal comma get it too, rather than being read as 0 or 16.5.
        const QString rango = QStringLiteral("El porcentaje debe estar entre 0 y 100.");
        QTest::newRow("0") << "IVA"
                           << "0" << QString();
        QTest::newRow("100") << "IVA"
                             << "100" << QString();
        QTest::newRow("100.5") << "IVA"
                               << "100.5" << rango;
        QTest::newRow("-1") << "IVA"
                            << "-1" << rango;
        QTest::newRow("empty") << "IVA"
                               << "" << rango;
        QTest::newRow("comma") << "IVA"
                               << "16,5" << rango;
        // Both fields are wrong here, so the expected message shows that the name is checked
        // before the rate and that spaces alone count as blank.
        QTest::newRow("blank name first")
            << "   "
            << "500" << QStringLiteral("Escribe el nombre del impuesto, por ejemplo IVA.");
    }
    void checks() {
        QFETCH(QString, nombre);
        QFETCH(QString, porcentaje);
        QFETCH(QString, mensaje);
        // With the tax off, its fields disabled: still checked.
        modulo(server, kImpuestos, Json{{"aplicar_impuestos", false}});
        ImpuestosPage pagina;
        QVERIFY(abierta(pagina));
        PRESENTE(campo(&pagina, "Nombre del impuesto"))->setTexto(nombre);
        PRESENTE(campo(&pagina, "Porcentaje general"))->setTexto(porcentaje);
        guardarYEsperar(pagina);
        // An empty message in the row means the save must succeed; otherwise the text must appear
        // in red and nothing may be written.
        if (mensaje.isEmpty()) {
            QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
            QCOMPARE(ultimoGuardado(server, kImpuestos)["porcentaje_general"], Json(porcentaje.toDouble()));
        } else {
            QCOMPARE(snack(&pagina), mensaje);
            QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
            QVERIFY(server.writes().isEmpty());
        }
    }

    void storedCategories_data() {
        QTest::addColumn<Json>("categorias");
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<QList<bool>>("gravados");
        // The empty lists in this row are placeholders: the test returns after counting the 18
        // defaults and never compares them.
        QTest::newRow("not a list keeps the defaults") << Json("x") << QStringList() << QList<bool>();
        // Unlike a value of the wrong type, an empty array is a valid stored choice: it leaves no
        // categories instead of bringing the defaults back.
        QTest::newRow("empty list") << Json::array() << QStringList() << QList<bool>();
        // Six entries give five switches. "sí", "yes" and the number 1 read as taxed, "no" and a
        // missing "gravado" as not taxed, and the blank name is dropped although it was marked
        // taxed.
        QTest::newRow("truthy texts, blank name dropped")
            << Json::parse(R"([{"categoria":"A","gravado":"sí"},{"categoria":"  ","gravado":true},
                {"categoria":"B","gravado":"yes"},{"categoria":"C","gravado":1},{"categoria":"D","gravado":"no"},
                {"categoria":"E"}])")
            << QStringList{"A", "B", "C", "D", "E"} << QList<bool>{true, true, true, false, false};
    }
    void storedCategories() {
        QFETCH(Json, categorias);
        QFETCH(QStringList, nombres);
        QFETCH(QList<bool>, gravados);
        modulo(server, kImpuestos, Json{{"categorias", categorias}});
        ImpuestosPage pagina;
        QVERIFY(abierta(pagina));
        const bool porDefecto = !categorias.is_array();
        QCOMPARE(switchesCategorias(pagina).size(), porDefecto ? 18 : nombres.size());
        if (porDefecto)
            return;
        QStringList vistos;
        QList<bool> encendidos;
        // Names and states are gathered in the same pass, so position i of both lists describes
        // the same switch.
        for (QCheckBox *c : switchesCategorias(pagina)) {
            vistos << c->accessibleName();
            encendidos << c->isChecked();
        }
        QCOMPARE(vistos, nombres);
        QCOMPARE(encendidos, gravados);
        guardarYEsperar(pagina);
        const Json guardadas = ultimoGuardado(server, kImpuestos)["categorias"];
        // The dropped blank entry must not return in the save: five categories are sent for the
        // six stored, and none for the empty list.
        QCOMPARE(qsizetype(guardadas.size()), nombres.size());
        // No stored entry carried "activo", so the page has to fill it in as true.
        for (const Json &c : guardadas)
            QVERIFY(c["activo"].get<bool>());
    }

    void badCategoryStopsTheLoadAfterTheOtherKeys() {
        // The 5 is not an object and makes the category list fail, but the name and the rate, sent
        // as the text "8", are still applied.
        modulo(server, kImpuestos,
               Json{{"nombre_impuesto", "IEPS"},
                    {"porcentaje_general", "8"},
                    {"categorias", Json::array({Json{{"categoria", "A"}}, 5})}});
        ImpuestosPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Nombre del impuesto"))->texto(), QStringLiteral("IEPS"));
        QCOMPARE(PRESENTE(campo(&pagina, "Porcentaje general"))->texto(), QStringLiteral("8.00"));
        // The valid "A" ahead of the bad entry is not kept by itself: the list stays at the 18
        // defaults instead of being half replaced.
        QCOMPARE(switchesCategorias(pagina).size(), 18);
        // The server did answer, yet a load that fails while being applied also puts the page in
        // offline mode.
        QVERIFY(pagina.modoOffline());
        QVERIFY(pagina.banner()->isVisible());
        QCOMPARE(entorno.lineas.filter(QStringLiteral("No se pudo cargar impuestos: ")).size(), 1);
    }

    // Kept only locally is amber here too, as on every settings page.
    // Without server and without a copy on this PC the page shows its
    // defaults under the banner but does not save them: kept for later
    // sending, they would replace the server's module.
    void withoutServerShowsDefaultsAndDoesNotSaveThem() {
        testenv::usarServidorApagado();
        ImpuestosPage pagina;
        QVERIFY(abierta(pagina));
        QVERIFY(pagina.banner()->isVisible());
        QCOMPARE(switchesCategorias(pagina).size(), 18);
        QCOMPARE(PRESENTE(campo(&pagina, "Porcentaje general"))->texto(), QStringLiteral("16.00"));
        QVERIFY(!pagina.botonGuardar()->isEnabled());
        QVERIFY(pagina.avisoCarga()->isVisible());
        // Calls the save directly, since the button is disabled: the page itself must refuse,
        // showing no message and queueing nothing.
        QCoro::waitFor(pagina.guardar());
        QVERIFY(snack(&pagina).isEmpty());
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);
    }

    // A turn whose PIN only this PC's digest took: the page loads this PC's
    // copy, and "Guardar" with a changed name says the PIN must be confirmed
    // first, sends nothing and keeps nothing for a later session.
    void unconfirmedTurnRefusesTheSave() {
        // The local copy says "IVA" and the server "ISR", so the name shown tells which of the two
        // the page loaded.
        ConfiguracionOfflineDb::guardarCache(Json{{"aplicar_impuestos", true}, {"nombre_impuesto", "IVA"}}, kFarmacia,
                                             kImpuestos);
        modulo(server, kImpuestos, Json{{"nombre_impuesto", "ISR"}});
        AuthSessionStorage::retenerToken(true);
        ImpuestosPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Nombre del impuesto"))->texto(), QStringLiteral("IVA"));
        // Types through the line edit as a user would, so the save is refused with a real edit
        // pending.
        campo(&pagina, "Nombre del impuesto")->linea()->clear();
        QTest::keyClicks(campo(&pagina, "Nombre del impuesto")->linea(), QStringLiteral("IVA tienda"));
        guardarYEsperar(pagina);
        AuthSessionStorage::retenerToken(false);

        QCOMPARE(snack(&pagina), ApiService::kTextoPinSinConfirmar);
        QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);
        // Counts reads as well as writes, so the load must not have contacted the server either.
        QCOMPARE(server.requests().size(), qsizetype(0));
    }
};

BOTICEL_PRUEBA_MAIN(TestImpuestosPage)
#include "test_impuestos_page.moc"
