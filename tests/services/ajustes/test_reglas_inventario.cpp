// The inventory rules without a window: how a stored record reads, the
// checks before a save in their order, the map a save sends and the text a
// failure shows.

#include "services/ajustes/reglas_inventario.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace ajustes;

// Follows inventory rules from a stored JSON record to the texts and switches of ReglasInventario,
// through the checks, and back to the map that a save sends. The numbers stay QStrings in between,
// so what was typed is only turned into a number by the checks and by the map. The readings test
// chains reader and map builder, while the checks and the saved map start from a struct filled by
// hand. The error texts are tested apart, as they need no record.
class TestReglasInventario final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A record without any rule key: every switch off, 5, 30 and 7,
    // "Mostrador" and no note.
    void emptyRecord() {
        const ReglasInventario r = leerReglasInventario(Json::object());
        // These switches are off because the reader sets them from the record. A freshly built
        // ReglasInventario has several of them on, as savedMap relies on, so the struct's own
        // defaults must not show through here.
        for (bool flag :
             {r.alertasStockBajo, r.alertasCaducidad, r.ventaSinStock, r.stockNegativo, r.registrarMovimientos,
              r.pedirLote, r.pedirCaducidad, r.avisarSinCodigo, r.actualizarPrecioCompra})
            QVERIFY(!flag);
        QCOMPARE(r.stockMinimo, QStringLiteral("5"));
        QCOMPARE(r.diasCaducidad, QStringLiteral("30"));
        QCOMPARE(r.diasCriticos, QStringLiteral("7"));
        QCOMPARE(r.ubicacion, QStringLiteral("Mostrador"));
        QCOMPARE(r.nota, QString());
    }

    void flags_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<bool>("leido");
        QTest::newRow("true") << Json(true) << true;
        QTest::newRow("TRUE") << Json("TRUE") << true;
        QTest::newRow("True") << Json("True") << true;
        QTest::newRow("1") << Json(1) << true;
        QTest::newRow("\"1\"") << Json("1") << true;
        // This reader is stricter than bandera, which takes si as on; here neither si nor yes
        // counts.
        QTest::newRow("si") << Json("si") << false;
        QTest::newRow("yes") << Json("yes") << false;
        QTest::newRow("2") << Json(2) << false;
        QTest::newRow("false") << Json(false) << false;
        QTest::newRow("missing") << Json() << false;
    }
    void flags() {
        QFETCH(Json, valor);
        QFETCH(bool, leido);
        QCOMPARE(valorBoolInventario(valor), leido);
        Json registro = Json::object();
        // The missing row leaves the key out of the record, so it covers an absent key and not a
        // stored null.
        if (!valor.is_null())
            registro["alertas_caducidad"] = valor;
        QCOMPARE(leerReglasInventario(registro).alertasCaducidad, leido);
    }

    void readings_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<QString>("minimo");
        QTest::addColumn<QString>("ubicacion");
        QTest::addColumn<bool>("negativo");
        // The field shows 5 and not 5.0, which is what textoCampo would make of a number stored as
        // floating.
        QTest::newRow("5.0 gives the default") << Json{{"stock_minimo_defecto", 5.0}} << "5"
                                               << "Mostrador" << false;
        QTest::newRow("12 as text") << Json{{"stock_minimo_defecto", "12"}} << "12"
                                    << "Mostrador" << false;
        QTest::newRow("only ubicacion_default") << Json{{"ubicacion_default", "Bodega"}} << "5"
                                                << "Bodega" << false;
        // The older key ubicacion_default counts only while ubicacion_defecto is absent; with both
        // present, Vitrina beats Bodega.
        QTest::newRow("ubicacion_defecto wins")
            << Json{{"ubicacion_defecto", "Vitrina"}, {"ubicacion_default", "Bodega"}} << "5"
            << "Vitrina" << false;
        // Negative stock depends on sales without stock: the stored true is read as false while
        // the other switch is off.
        QTest::newRow("negative stock without sales without stock")
            << Json{{"permitir_stock_negativo", true}, {"permitir_venta_sin_stock", false}} << "5"
            << "Mostrador" << false;
        QTest::newRow("negative stock with sales without stock")
            << Json{{"permitir_stock_negativo", true}, {"permitir_venta_sin_stock", true}} << "5"
            << "Mostrador" << true;
    }
    void readings() {
        QFETCH(Json, registro);
        QFETCH(QString, minimo);
        QFETCH(QString, ubicacion);
        QFETCH(bool, negativo);
        const ReglasInventario r = leerReglasInventario(registro);
        QCOMPARE(r.stockMinimo, minimo);
        QCOMPARE(r.ubicacion, ubicacion);
        QCOMPARE(r.stockNegativo, negativo);
        // A location read from the old key is saved under the new one.
        const Json datos = datosReglasInventario(r, 3);
        QCOMPARE(datos["ubicacion_defecto"], Json(ubicacion));
        QVERIFY(!datos.contains("ubicacion_default"));
    }

    // The checks in their order; the first that fails is the message.
    void checks_data() {
        QTest::addColumn<QString>("minimo");
        QTest::addColumn<QString>("dias");
        QTest::addColumn<QString>("criticos");
        QTest::addColumn<bool>("alertas");
        QTest::addColumn<QString>("fallo");
        const QString minimo = QStringLiteral("El stock mínimo no puede ser negativo.");
        const QString dias = QStringLiteral("Los días de caducidad no pueden ser negativos.");
        const QString criticos = QStringLiteral("Los días críticos no deben ser mayores que la alerta general.");
        // All three rules are broken here: -1 and -3 are negative, and 7 is greater than -3. The
        // message for the minimum shows that it is checked first.
        QTest::newRow("negative minimum first") << "-1"
                                                << "-3"
                                                << "7" << true << minimo;
        // The critical 7 is also greater than -3, so this row fixes the sign check of the days
        // ahead of the comparison.
        QTest::newRow("negative days") << "5"
                                       << "-3"
                                       << "7" << true << dias;
        // The sign is checked even with the alerts off, and the critical days share the message of
        // the general ones.
        QTest::newRow("negative critical days") << "5"
                                                << "30"
                                                << "-1" << false << dias;
        QTest::newRow("5 and 7, alerts on") << "5"
                                            << "5"
                                            << "7" << true << criticos;
        // The same 5 and 7 pass here, because the two day counts are compared only while expiry
        // alerts are on.
        QTest::newRow("5 and 7, alerts off") << "5"
                                             << "5"
                                             << "7" << false << "";
        // The limit is inclusive: 7 critical days against 7 general ones is accepted.
        QTest::newRow("equal days") << "5"
                                    << "7"
                                    << "7" << true << "";
        // All three texts become 0, which is not negative, and 0 is not greater than 0, so nothing
        // fails.
        QTest::newRow("unparsable counts as 0") << "abc"
                                                << "x"
                                                << "" << true << "";
    }
    void checks() {
        QFETCH(QString, minimo);
        QFETCH(QString, dias);
        QFETCH(QString, criticos);
        QFETCH(bool, alertas);
        QFETCH(QString, fallo);
        ReglasInventario r;
        r.stockMinimo = minimo;
        r.diasCaducidad = dias;
        r.diasCriticos = criticos;
        r.alertasCaducidad = alertas;
        // An empty string is the result for rules that may be saved.
        QCOMPARE(revisarReglasInventario(r), fallo);
    }

    void savedMap() {
        ReglasInventario r;
        // An empty minimum is sent as 0; the 5 of the reader belongs to a missing key, not to a
        // cleared field.
        r.stockMinimo = QString();
        r.diasCaducidad = QStringLiteral(" 15 ");
        // The map builder applies the stock rule again on its own: with this switch off,
        // permitir_stock_negativo goes out as false although stockNegativo is set to true below.
        r.ventaSinStock = false;
        r.stockNegativo = true;
        // A location of blanks only is replaced by Mostrador, while the note is trimmed and keeps
        // its text.
        r.ubicacion = QStringLiteral("   ");
        r.nota = QStringLiteral("  Revisar mínimos cada semana. ");
        // The whole map is compared, so a key added to the save or dropped from it fails here.
        // Fields not set above, such as the critical 7, come from the struct's defaults.
        const Json esperado = Json::parse(
            R"({"farmacia_id":4,"alertas_stock_bajo":true,"stock_minimo_defecto":0,"alertas_caducidad":true,)"
            R"("dias_alerta_caducidad":15,"dias_alerta_critica":7,"permitir_venta_sin_stock":false,)"
            R"("permitir_stock_negativo":false,"registrar_movimientos":true,"pedir_lote":true,)"
            R"("pedir_caducidad":true,"avisar_productos_sin_codigo":true,"actualizar_precio_compra":true,)"
            R"("ubicacion_defecto":"Mostrador","nota_interna":"Revisar mínimos cada semana."})");
        QCOMPARE(datosReglasInventario(r, 4), esperado);
    }

    void messages_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("texto");
        const QString sesion = QStringLiteral("Tu sesion vencio. Cierra sesion y vuelve a entrar.");
        QTest::newRow("prefix removed") << "Exception:   Sin permiso  "
                                        << "Sin permiso";
        QTest::newRow("empty gives fallback") << "  "
                                              << "Respaldo";
        // The fallback is chosen after the prefix and the blanks are gone, so a bare prefix counts
        // as an empty error.
        QTest::newRow("only the prefix") << "Exception:"
                                         << "Respaldo";
        QTest::newRow("token invalido") << "Token invalido" << sesion;
        // The prefix, the capitals and the accented Í must all be handled before the phrase is
        // recognised.
        QTest::newRow("token inválido") << "Exception: TOKEN INVÁLIDO" << sesion;
        QTest::newRow("expirado") << "El token ha expirado" << sesion;
        // A session phrase is found inside a longer text, and the fixed message then replaces all
        // of it, including the part about the other device.
        QTest::newRow("sesión cerrada") << "Sesión cerrada por otro equipo" << sesion;
        QTest::newRow("sesion cerrada") << "sesion cerrada" << sesion;
    }
    void messages() {
        QFETCH(QString, error);
        QFETCH(QString, texto);
        QCOMPARE(mensajeConfiguracion(error, QStringLiteral("Respaldo")), texto);
        QVERIFY(!mensajeConfiguracion(error, QStringLiteral("Respaldo")).contains(QStringLiteral("Google")));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestReglasInventario)
#include "test_reglas_inventario.moc"
