// The discounts and payment methods pages against the stand-in server: the
// fallbacks of missing switches, the discounts' checks and dependent
// switches, and the payment page's offline report.

#include "pages/ajustes/ajustes_prueba.h"
#include "pages/ajustes/descuentos_page.h"
#include "pages/ajustes/metodos_pago_page.h"
#include "services/ajustes/modulo_ajustes.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/paleta.h"

using namespace ajustesprueba;
using ajustes::DescuentosPage;
using ajustes::MetodosPagoPage;

namespace {

const QString kDescuentos = QStringLiteral("descuentos");
const QString kMetodos = QStringLiteral("metodos_pago");
// Found by their visible titles, so a retitled switch must be changed here too. The percentage and
// amount boxes follow the same main switch but are text fields, not tiles, so the tests check them
// apart.
const QStringList kDependientes = {"Por porcentaje", "Por monto", "Requiere autorización", "Pedir motivo",
                                   "Imprimir en ticket"};

} // namespace

class TestDescuentosMetodosPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Declared after the server, so it is destroyed first, while the server it was prepared with
    // still exists.
    Entorno entorno;

private Q_SLOTS:
    // Qt Test runs this once, but init() and cleanup() around every test function and every data
    // row, so each row of discountLimits starts from a fresh reset.
    void initTestCase() { QVERIFY(entorno.preparar(server)); }
    void init() { entorno.reiniciar(server); }
    void cleanup() { entorno.terminar(); }

    void discountsLoadWithEverythingMissingOn() {
        // Only the main switch is stored, so every other value must come from the page's own
        // fallbacks. The unknown key "ajena" is absent from the body expected after saving.
        modulo(server, kDescuentos, Json{{"descuentos_activos", false}, {"ajena", 1}});
        DescuentosPage pagina;
        // Read before the page loads: these are the built-in defaults, with the main switch on
        // although the server holds false. The load below has to turn it off.
        QCOMPARE(pagina.toJson(), Json::parse(R"({"descuentos_activos":true,"descuento_maximo":10,
            "monto_maximo":100.0,"pedir_motivo":true,"requiere_admin":true,"permitir_monto_fijo":true,
            "permitir_porcentaje":true,"imprimir_descuento_ticket":true,"nota_interna":""})"));
        QVERIFY(abierta(pagina));
        QVERIFY(!PRESENTE(tile(&pagina, "Permitir descuentos"))->valor());
        QCOMPARE(PRESENTE(campo(&pagina, "Descuento máximo %"))->texto(), QStringLiteral("10"));
        QCOMPARE(PRESENTE(campo(&pagina, "Monto máximo"))->texto(), QStringLiteral("100"));
        for (const QString &titulo : kDependientes) {
            ajustes::SwitchFormal *t = tile(&pagina, titulo);
            QVERIFY2(t, qPrintable(titulo));
            QVERIFY2(t->valor(), qPrintable(titulo));
            // Off: disabled and grey, values kept.
            QVERIFY(!t->isEnabled());
            QCOMPARE(t->colorIcono(), QColor(paleta::pizarra));
        }
        QVERIFY(!PRESENTE(campo(&pagina, "Descuento máximo %"))->isEnabled());
        QVERIFY(!PRESENTE(campo(&pagina, "Monto máximo"))->isEnabled());
        QVERIFY(PRESENTE(campo(&pagina, "Nota interna"))->isEnabled());

        // Moved away from its fallback of true while disabled, so that turning discounts back on
        // would be caught if it reset the dependent switches instead of keeping their values.
        PRESENTE(tile(&pagina, "Requiere autorización"))->setValor(false);
        alternar(tile(&pagina, "Permitir descuentos"));
        for (const QString &titulo : kDependientes) {
            QVERIFY(PRESENTE(tile(&pagina, titulo))->isEnabled());
            QCOMPARE(PRESENTE(tile(&pagina, titulo))->colorIcono(), QColor(paleta::azul));
        }
        QVERIFY(PRESENTE(campo(&pagina, "Monto máximo"))->isEnabled());
        QVERIFY(!PRESENTE(tile(&pagina, "Requiere autorización"))->valor());
        // The spaces at both ends are dropped on saving: the body below carries "revisar".
        PRESENTE(campo(&pagina, "Nota interna"))->setTexto(QStringLiteral("  revisar  "));
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kDescuentos), Json::parse(R"({"descuentos_activos":true,
            "descuento_maximo":10,"monto_maximo":100.0,"pedir_motivo":true,"requiere_admin":false,
            "permitir_monto_fijo":true,"permitir_porcentaje":true,"imprimir_descuento_ticket":true,
            "nota_interna":"revisar"})"));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
    }

    // The percentage must be a whole number from 0 to 100, both ends included, and the amount must
    // not be negative. An empty text in either field is refused rather than read as 0.
    void discountLimits_data() {
        QTest::addColumn<QString>("maximo");
        QTest::addColumn<QString>("monto");
        QTest::addColumn<bool>("pasa");
        QTest::newRow("0 and 0") << "0"
                                 << "0" << true;
        QTest::newRow("100 and 99.90") << "100"
                                       << "99.90" << true;
        QTest::newRow("101") << "101"
                             << "100" << false;
        QTest::newRow("-5") << "-5"
                            << "100" << false;
        QTest::newRow("12.5") << "12.5"
                              << "100" << false;
        QTest::newRow("empty percentage") << ""
                                          << "100" << false;
        QTest::newRow("empty amount") << "10"
                                      << "" << false;
        QTest::newRow("-1 amount") << "10"
                                   << "-1" << false;
        // Refused for its decimal point like 12.5, although it is the very text the page shows for
        // a stored 10.0.
        QTest::newRow("stored 10.0") << "10.0"
                                     << "100" << false;
    }
    void discountLimits() {
        QFETCH(QString, maximo);
        QFETCH(QString, monto);
        QFETCH(bool, pasa);
        // Checked even while discounts are off.
        modulo(server, kDescuentos,
               Json{{"descuentos_activos", false}, {"descuento_maximo", 10.0}, {"monto_maximo", 100}});
        DescuentosPage pagina;
        QVERIFY(abierta(pagina));
        QCOMPARE(PRESENTE(campo(&pagina, "Descuento máximo %"))->texto(), QStringLiteral("10.0"));
        PRESENTE(campo(&pagina, "Descuento máximo %"))->setTexto(maximo);
        PRESENTE(campo(&pagina, "Monto máximo"))->setTexto(monto);
        guardarYEsperar(pagina);
        if (pasa) {
            QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
            const Json guardado = ultimoGuardado(server, kDescuentos);
            // The typed text is saved as a number, not as a string: "100" becomes 100 here, and
            // "99.90" becomes 99.9 on the next line.
            QCOMPARE(guardado["descuento_maximo"], Json(maximo.toLongLong()));
            QCOMPARE(guardado["monto_maximo"], Json(monto.toDouble()));
        } else {
            QCOMPARE(snack(&pagina), QStringLiteral("Revisa descuento máximo y monto máximo."));
            QCOMPARE(colorSnack(&pagina), QColor(paleta::rojo));
            // The first two rows do save, so this relies on init() clearing the writes recorded by
            // earlier rows.
            QVERIFY(server.writes().isEmpty());
        }
    }

    void paymentMethodsFallbacksAndSave() {
        // Flags stored as words are understood: "no" reads as off and "Sí" as on. Missing ones do
        // not share one fallback: Transferencia starts on, Mercado Pago off.
        modulo(server, kMetodos, Json{{"tarjeta", "no"}, {"efectivo", "Sí"}});
        MetodosPagoPage pagina;
        QVERIFY(abierta(pagina));
        QVERIFY(PRESENTE(tile(&pagina, "Efectivo"))->valor());
        QVERIFY(!PRESENTE(tile(&pagina, "Tarjeta"))->valor());
        QVERIFY(PRESENTE(tile(&pagina, "Transferencia"))->valor());
        QVERIFY(!PRESENTE(tile(&pagina, "Mercado Pago / terminal"))->valor());
        QVERIFY(PRESENTE(tile(&pagina, "Pedir referencia"))->valor());
        // All three are on at this point, so toggling turns them off. With Tarjeta and Mercado
        // Pago already off, the page is left without any method and still saves.
        for (const char *metodo : {"Efectivo", "Transferencia", "Pago mixto"})
            alternar(tile(&pagina, metodo));
        PRESENTE(campo(&pagina, "Nombre de terminal"))->setTexto(QStringLiteral("   "));
        QVERIFY(!pagina.banner()->isVisible());
        guardarYEsperar(pagina);
        QCOMPARE(ultimoGuardado(server, kMetodos), Json::parse(R"({"efectivo":false,"tarjeta":false,
            "transferencia":false,"pago_mixto":false,"mercado_pago":false,"pedir_referencia":true,
            "imprimir_metodo_pago":true,"terminal":"","nota_interna":""})"));
        QCOMPARE(colorSnack(&pagina), QColor(paleta::verde));
    }

    void paymentMethodsSavedWithoutServer() {
        modulo(server, kMetodos, Json::object());
        MetodosPagoPage pagina;
        QVERIFY(abierta(pagina));
        // Switched only after the page has opened, so the load succeeds and just the save finds no
        // server.
        testenv::usarServidorApagado();
        alternar(tile(&pagina, "Mercado Pago / terminal"));
        guardarYEsperar(pagina);
        QCOMPARE(snack(&pagina), ajustes::kGuardadoConExito);
        // The message is the same as for a save that reached the server; only the amber colour, in
        // place of green, and the visible banner tell the two apart.
        QCOMPARE(colorSnack(&pagina), QColor(paleta::ambar));
        QVERIFY(pagina.banner()->isVisible());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the .moc include that follows is needed for
// its meta-object code to be built.
BOTICEL_PRUEBA_MAIN(TestDescuentosMetodosPage)
#include "test_descuentos_metodos_page.moc"
