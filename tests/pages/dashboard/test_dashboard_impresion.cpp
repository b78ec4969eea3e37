/*
 * Checks how the dashboard turns stored printing settings into ticket fields and back into a JSON
 * map. Each data row supplies printing settings, pharmacy data, one field name and its expected
 * text; the test loads both documents into a fresh page state, applies the settings and compares
 * that one field. A separate case compares the whole map as serialised text. No window or server
 * is used, so the results depend only on the JSON put into the state.
 */
#include "pages/dashboard/state.h"
#include "support/principal_pruebas.h"

#include <QtTest>

class TestDashboardImpresion final : public QObject {
    Q_OBJECT

private slots:
    void aplicarConfig_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("farmacia");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("no size") << "{}" << "{}" << "tamano" << "58mm";
        QTest::newRow("80mm") << R"({"tamano_ticket":"80mm"})" << "{}" << "tamano" << "80mm";
        // Sizes are matched exactly: "80MM" and "80 mm" are not "80mm", so both are expected to
        // end as the default 58mm.
        QTest::newRow("80MM in capitals") << R"({"tamano_ticket":"80MM"})" << "{}" << "tamano" << "58mm";
        QTest::newRow("80 mm with a space") << R"({"tamano_ticket":"80 mm"})" << "{}" << "tamano" << "58mm";
        QTest::newRow("copies 0") << R"({"copias":0})" << "{}" << "copias" << "1";
        QTest::newRow("copies negative") << R"({"copias":-3})" << "{}" << "copias" << "1";
        QTest::newRow("copies not a number") << R"({"copias":"dos"})" << "{}" << "copias" << "1";
        // Numeric text counts as a number, so "3" stays 3, while "dos", 0 and -3 all end as 1
        // copy.
        QTest::newRow("copies 3 as text") << R"({"copias":"3"})" << "{}" << "copias" << "3";
        QTest::newRow("connection red") << R"({"tipo_conexion":"red"})" << "{}" << "conexion" << "USB";
        QTest::newRow("connection Red") << R"({"tipo_conexion":"Red"})" << "{}" << "conexion" << "Red";
        QTest::newRow("connection Bluetooth") << R"({"tipo_conexion":"Bluetooth"})" << "{}" << "conexion" << "Bluetooth";
        // A header of spaces only counts as blank. The order expected is own header, then
        // nombre_farmacia, then "Boticel".
        QTest::newRow("blank header, pharmacy name")
            << R"({"encabezado_ticket":"  "})" << R"({"nombre_farmacia":"Farmacia Sol"})" << "encabezado" << "Farmacia Sol";
        QTest::newRow("no header, no pharmacy") << R"({"encabezado_ticket":""})" << "{}" << "encabezado" << "Boticel";
        QTest::newRow("own header") << R"({"encabezado_ticket":"Mi Botica"})" << R"({"nombre_farmacia":"Sol"})"
                                    << "encabezado" << "Mi Botica";
        QTest::newRow("footer from pharmacy") << "{}" << R"({"mensaje_ticket":"Vuelva"})" << "pie" << "Vuelva";
        QTest::newRow("footer default") << "{}" << "{}" << "pie" << "Gracias por su compra";
        QTest::newRow("printer name") << R"({"nombre_impresora":" Termica "})" << "{}" << "impresora" << "Termica";
    }
    void aplicarConfig() {
        QFETCH(QString, config);
        QFETCH(QString, farmacia);
        QFETCH(QString, campo);
        QFETCH(QString, esperado);
        PcDashboardPageState estado;
        estado.configuracionFarmacia = Json::parse(farmacia.toStdString());
        estado.configuracionImpresion = Json::parse(config.toStdString());
        estado._aplicarConfigImpresionPc(estado.configuracionImpresion);
        const Json mapa = estado._configImpresionPcJson();
        // All six values are read for every row, whichever one is tested, so the map must hold the
        // header, footer and printer name as strings each time. A field name missing from this
        // table gives an empty string, which no row expects.
        const QMap<QString, QString> leidos{
            {QStringLiteral("tamano"), estado.impresionTamanoTicket},
            {QStringLiteral("copias"), estado.impresionCopiasController},
            {QStringLiteral("conexion"), estado.impresionTipoConexion},
            {QStringLiteral("encabezado"), QString::fromStdString(mapa["encabezado_ticket"].get<std::string>())},
            {QStringLiteral("pie"), QString::fromStdString(mapa["pie_ticket"].get<std::string>())},
            {QStringLiteral("impresora"), QString::fromStdString(mapa["nombre_impresora"].get<std::string>())}};
        QCOMPARE(leidos.value(campo), esperado);
        // The state keeps the copies as text, but the map must carry an integer, so this field is
        // checked in both forms.
        if (campo == QLatin1String("copias"))
            QCOMPARE(mapa["copias"].get<int>(), esperado.toInt());
    }

    // The 14 keys in their order; the logo travels unchanged from the loaded module.
    void mapaCompleto() {
        PcDashboardPageState estado;
        // Loosely typed flags are given on purpose: "si" and 1 must both come out as true, while
        // an explicit false for imprimir_logo must survive. The two flags left out,
        // imprimir_codigo_barras and cortar_papel, are expected to be true.
        estado.configuracionImpresion = Json{{"logo_base64", "abc="}, {"logo_sin_fondo", "si"},
                                             {"imprimir_logo", false}, {"abrir_cajon", 1}};
        estado._aplicarConfigImpresionPc(estado.configuracionImpresion);
        const Json esperado = Json::parse(R"({"nombre_impresora":"","encabezado_ticket":"Boticel",)"
                                          R"("pie_ticket":"Gracias por su compra","tamano_ticket":"58mm",)"
                                          R"("tipo_conexion":"USB","copias":1,"imprimir_logo":false,)"
                                          R"("logo_base64":"abc=","logo_url":"","logo_nombre":"",)"
                                          R"("logo_sin_fondo":true,"imprimir_codigo_barras":true,)"
                                          R"("abrir_cajon":true,"cortar_papel":true})");
        // Comparing the dumps also catches a change of type, such as 1 in place of true.
        QCOMPARE(QString::fromStdString(estado._configImpresionPcJson().dump()),
                 QString::fromStdString(esperado.dump()));
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardImpresion)
#include "test_dashboard_impresion.moc"
