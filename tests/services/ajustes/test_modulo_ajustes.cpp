// The readers of stored settings values and how a load and a save of a
// settings module are read, without a window.

#include "services/ajustes/modulo_ajustes.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace ajustes;

namespace {

// Checks, row by row, how loosely typed JSON settings values turn into flags, numbers, field texts
// and save reports. Each data function fills the columns that the test of the same name fetches,
// so names and types must match on both sides and the values of a row must follow the column
// order. The flag and number rows hand one value to two readers, a common one and one for taxes,
// which shows where they agree and where they part. The last two tests take whole responses, first
// those of a load and then those of a save.
Json parse(const char *texto) {
    return Json::parse(texto);
}

} // namespace

class TestModuloAjustes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flags_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<bool>("respaldo");
        QTest::addColumn<bool>("comun");
        QTest::addColumn<bool>("impuestos");
        QTest::newRow("missing, fallback on") << Json() << true << true << true;
        QTest::newRow("missing, fallback off") << Json() << false << false << false;
        // The fallback stands in for a missing value only. From this row on it is the opposite of
        // the expected tax reading, so a reader that merely returned its fallback would fail.
        QTest::newRow("false stays against fallback") << Json(false) << true << false << false;
        QTest::newRow("1") << Json(1) << false << true << true;
        QTest::newRow("1.0") << Json(1.0) << false << true << true;
        // A number is on only when it equals 1; other nonzero numbers are off.
        QTest::newRow("2") << Json(2) << true << false << false;
        QTest::newRow("0") << Json(0) << true << false << false;
        QTest::newRow("si") << Json("si") << false << true << true;
        // The accented capital lies outside ASCII, so lowering only A to Z would not match this
        // text.
        QTest::newRow("SÍ") << Json("SÍ") << false << true << true;
        QTest::newRow("Sí") << Json("Sí") << false << true << true;
        QTest::newRow("TRUE") << Json("TRUE") << false << true << true;
        QTest::newRow("text 1") << Json("1") << false << true << true;
        QTest::newRow("yes only on taxes") << Json("yes") << false << false << true;
        QTest::newRow("blanks only trimmed on taxes") << Json(" si ") << false << false << true;
        QTest::newRow("no") << Json("no") << true << false << false;
        QTest::newRow("text 0") << Json("0") << true << false << false;
        QTest::newRow("empty text") << Json("") << true << false << false;
        // A value of the wrong kind reads as off and does not bring the fallback back.
        QTest::newRow("a list") << parse("[1]") << true << false << false;
    }
    void flags() {
        QFETCH(Json, valor);
        QFETCH(bool, respaldo);
        QFETCH(bool, comun);
        QFETCH(bool, impuestos);
        QCOMPARE(bandera(valor, respaldo), comun);
        QCOMPARE(banderaImpuestos(valor, respaldo), impuestos);
    }

    void numbers_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<qint64>("entero");
        QTest::addColumn<double>("decimal");
        QTest::addColumn<double>("impuestos");
        // Fallbacks 7 and 16.
        QTest::newRow("missing") << Json() << qint64(7) << 16.0 << 16.0;
        QTest::newRow("20") << Json(20) << qint64(20) << 20.0 << 20.0;
        QTest::newRow("text 20") << Json("20") << qint64(20) << 20.0 << 20.0;
        // The stored type decides, not the amount: 20.0 is a floating number, so the integer
        // reader gives its fallback 7 while both decimal readers give 20.0.
        QTest::newRow("20.0 is not whole") << Json(20.0) << qint64(7) << 20.0 << 20.0;
        QTest::newRow("text 12.5") << Json("12.5") << qint64(7) << 12.5 << 12.5;
        // The comma is no decimal separator, and the text is not cut at it either: the integer
        // reader gives 7, not 16.
        QTest::newRow("comma") << Json("16,5") << qint64(7) << 16.0 << 16.0;
        QTest::newRow("veinte") << Json("veinte") << qint64(7) << 16.0 << 16.0;
        // Number parsers often accept this word, so it has to be turned away explicitly or a NaN
        // would reach the settings.
        QTest::newRow("nan text") << Json("nan") << qint64(7) << 16.0 << 16.0;
        QTest::newRow("a flag") << Json(true) << qint64(7) << 16.0 << 16.0;
        QTest::newRow("negative") << Json(-5) << qint64(-5) << -5.0 << -5.0;
    }
    void numbers() {
        QFETCH(Json, valor);
        QFETCH(qint64, entero);
        QFETCH(double, decimal);
        QFETCH(double, impuestos);
        // The qualifier is needed because QFETCH declares a local variable entero that hides the
        // function; the same goes for decimal below.
        QCOMPARE(ajustes::entero(valor, 7), entero);
        QCOMPARE(ajustes::decimal(valor, 16), decimal);
        QCOMPARE(decimalImpuestos(valor, 16), impuestos);
    }

    void fieldTexts_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esEntero");
        QTest::addColumn<bool>("esDecimal");
        QTest::newRow("0") << "0" << true << true;
        QTest::newRow("100 with blanks") << " 100 " << true << true;
        QTest::newRow("12.5") << "12.5" << false << true;
        // An empty field yields no value at all, which callers can tell apart from a typed 0.
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("16,5") << "16,5" << false << false;
        QTest::newRow("inf") << "inf" << false << false;
        QTest::newRow("nan") << "nan" << false << false;
    }
    void fieldTexts() {
        QFETCH(QString, texto);
        QFETCH(bool, esEntero);
        QFETCH(bool, esDecimal);
        QCOMPARE(enteroDeTexto(texto).has_value(), esEntero);
        QCOMPARE(decimalDeTexto(texto).has_value(), esDecimal);
    }

    void fieldTextOfStoredValue() {
        QCOMPARE(textoCampo(Json(10.0), "x"), QStringLiteral("10.0"));
        QCOMPARE(textoCampo(Json(10), "x"), QStringLiteral("10"));
        // Blanks inside a stored text survive; only a missing value gives way to the second
        // argument.
        QCOMPARE(textoCampo(Json(" Caja 1 ")), QStringLiteral(" Caja 1 "));
        QCOMPARE(textoCampo(Json(), "100"), QStringLiteral("100"));
    }

    void loadedData() {
        QCOMPARE(datosCargados(parse(R"({"ok":true,"data":{"a":1}})")), parse(R"({"a":1})"));
        // A refused load reads as an empty object, while an accepted one whose data is a list
        // throws.
        QCOMPARE(datosCargados(parse(R"({"ok":false})")), Json::object());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, datosCargados(parse(R"({"ok":true,"data":[1]})")));
        QVERIFY(esOffline(parse(R"({"offline":true})")));
        QVERIFY(!esOffline(parse(R"({"offline":"true"})")));
    }

    void saveReport_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tono");
        QTest::newRow("server took it") << parse(R"({"ok":true,"offline":false})") << kGuardadoConExito
                                        << int(Tono::guardado);
        // A save kept locally is reported with the same success text; only the tone differs, and
        // the mensaje of the response is not shown.
        QTest::newRow("kept locally") << parse(R"({"ok":true,"offline":true,"mensaje":"Sin conexion"})")
                                      << kGuardadoConExito << int(Tono::guardadoLocal);
        QTest::newRow("refused with text") << parse(R"({"ok":false,"error":"Modulo bloqueado"})")
                                           << QStringLiteral("Modulo bloqueado") << int(Tono::error);
        QTest::newRow("refused without text") << parse(R"({"ok":false})") << kNoSePudoGuardar << int(Tono::error);
        // ok has to be a real boolean, as offline does in esOffline.
        QTest::newRow("ok as text is not ok") << parse(R"({"ok":"true"})") << kNoSePudoGuardar << int(Tono::error);
    }
    void saveReport() {
        QFETCH(Json, respuesta);
        QFETCH(QString, texto);
        QFETCH(int, tono);
        const Reporte r = reporteGuardado(respuesta);
        QCOMPARE(r.texto, texto);
        QCOMPARE(int(r.tono), tono);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestModuloAjustes)
#include "test_modulo_ajustes.moc"
