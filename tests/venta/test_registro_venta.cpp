// The sales-record pages' readings of a sale: the date as written, the
// payment method's colour and the cancelled test.

#include "venta/registro_venta.h"
#include "venta/ventas_hoy.h"
#include "support/principal_pruebas.h"

#include <QTest>

// Each test function reads its rows from the matching _data function and passes them to free
// functions in venta, with no state kept between rows. Sales and dates are written as JSON text
// and parsed in the test, so a row can hold a value of the wrong type as well as a wrong value.
class TestRegistroVenta final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The column holds JSON, so a text value needs its own quotes inside the C++ string; without
    // them, null is the JSON null.
    void fecha_data() {
        QTest::addColumn<QString>("valor"); // JSON
        QTest::addColumn<QString>("texto");
        QTest::newRow("con T") << "\"2024-03-05T09:07:00\""
                               << "05/03/2024 09:07";
        QTest::newRow("con blanco") << "\"2024-05-01 18:30:00\""
                                    << "01/05/2024 18:30";
        QTest::newRow("milisegundos") << "\"2024-05-01T18:30:00.123\""
                                      << "01/05/2024 18:30";
        // With an offset the time is converted to UTC: 18:30 at -06:00 is 00:30 of the next day.
        // Times without a zone are shown as written.
        QTest::newRow("zona a UTC") << "\"2024-05-01T18:30:00-06:00\""
                                    << "02/05/2024 00:30";
        QTest::newRow("Z") << "\"2024-05-01T18:30:00Z\""
                           << "01/05/2024 18:30";
        // The word null as text is treated like a real JSON null, in the next row.
        QTest::newRow("null texto") << "\"null\""
                                    << "Sin fecha";
        QTest::newRow("null") << "null"
                              << "Sin fecha";
        QTest::newRow("blanco") << "\"   \""
                                << "Sin fecha";
        // Text that is not a date is shown trimmed instead of being replaced by Sin fecha.
        QTest::newRow("ayer") << "\" ayer \""
                              << "ayer";
    }
    void fecha() {
        QFETCH(QString, valor);
        QFETCH(QString, texto);
        QCOMPARE(venta::fechaRegistroVenta(Json::parse(valor.toStdString())), texto);
    }

    void colorMetodo_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<uint>("color");
        QTest::newRow("efectivo") << "Efectivo" << 0xFF059669u;
        // The method is found inside a longer text and without regard to case.
        QTest::newRow("TARJETA") << "Pago con TARJETA" << 0xFF2563EB;
        QTest::newRow("transferencia") << "Transferencia" << 0xFF0F766Eu;
        // SPEI is not treated as a transfer; it gets the same colour as a method that was not
        // registered.
        QTest::newRow("SPEI") << "SPEI" << 0xFF0F172Au;
        QTest::newRow("vacio") << "No registrado" << 0xFF0F172Au;
        // When both words appear, cash decides the colour, although the card is named first.
        QTest::newRow("ambos") << "tarjeta y efectivo" << 0xFF059669u;
    }
    void colorMetodo() {
        QFETCH(QString, metodo);
        QFETCH(uint, color);
        QCOMPARE(uint(venta::colorMetodoPagoRegistro(metodo)), color);
    }

    void cancelada_data() {
        QTest::addColumn<QString>("venta");
        QTest::addColumn<bool>("cancelada");
        QTest::newRow("bandera") << R"({"cancelada":true})" << true;
        // The state is trimmed and compared without regard to case, and a returned sale counts as
        // cancelled.
        QTest::newRow("Devuelta") << R"({"estado":" Devuelta "})" << true;
        QTest::newRow("CANCELADA") << R"({"estado":"CANCELADA"})" << true;
        // The number 1 counts as true, but 2 further down does not, so this is not a plain nonzero
        // test.
        QTest::newRow("1") << R"({"cancelada":1})" << true;
        QTest::newRow("texto true") << R"({"cancelada":" TRUE "})" << true;
        // The accented Spanish yes is accepted, while the English yes is not.
        QTest::newRow("texto si") << R"({"cancelada":"sí"})" << true;
        QTest::newRow("2 no") << R"({"cancelada":2})" << false;
        QTest::newRow("yes no") << R"({"cancelada":"yes"})" << false;
        QTest::newRow("texto 0 no") << R"({"cancelada":"0","estado":"activa"})" << false;
        QTest::newRow("pendiente") << R"({"estado":"pendiente","cancelada":false})" << false;
        // An array holding the word is not a sale record, and has to give false instead of
        // failing.
        QTest::newRow("no es mapa") << R"(["cancelada"])" << false;
    }
    // One reading for the pages and the day's figures.
    void cancelada() {
        QFETCH(QString, venta);
        QFETCH(bool, cancelada);
        const Json registro = Json::parse(venta.toStdString());
        // Both functions get the same parsed record, so a rule changed in one of them alone makes
        // a row fail.
        QCOMPARE(venta::ventaRegistroCancelada(registro), cancelada);
        QCOMPARE(venta::ventaCancelada(registro), cancelada);
    }
};

BOTICEL_PRUEBA_MAIN(TestRegistroVenta)
#include "test_registro_venta.moc"
