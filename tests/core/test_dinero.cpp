// The money type: how a record value becomes cents, how cents read and how
// they go out on the wire.

#include "core/dinero.h"
#include "core/lectores.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <limits>

namespace {
// JSON text cannot carry these two, but a Json value built in memory can, so the reader has to
// withstand them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinito = std::numeric_limits<double>::infinity();
} // namespace

class TestDinero final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One table pins the rounding: half away from zero on the amount as it
    // is written, never on its binary approximation.
    void redondeo_data() {
        // Each row follows one value through the whole path: the cents it becomes, the text shown
        // and the bytes sent.
        QTest::addColumn<Json>("valor");
        QTest::addColumn<qint64>("centavos");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QByteArray>("enviado");
        QTest::newRow("texto 2.675") << Json("2.675") << qint64(268) << "$2.68" << QByteArray("2.68");
        // The nearest double to 2.675 lies slightly below it, so rounding the binary value would
        // give 267. Reading the amount as written gives 268, the same as the text row.
        QTest::newRow("numero 2.675") << Json(2.675) << qint64(268) << "$2.68" << QByteArray("2.68");
        QTest::newRow("texto 12.345") << Json("12.345") << qint64(1235) << "$12.35" << QByteArray("12.35");
        // 0.125 is exact in binary, a true tie: rounding to even would give 12 cents, away from
        // zero gives 13.
        QTest::newRow("0.125 sube") << Json(0.125) << qint64(13) << "$0.13" << QByteArray("0.13");
        QTest::newRow("-2.675 se aleja del cero") << Json(-2.675) << qint64(-268) << "$-2.68" << QByteArray("-2.68");
        // Rounds to zero cents, and the minus sign must not survive in the text or on the wire.
        QTest::newRow("-0.001 sin signo") << Json(-0.001) << qint64(0) << "$0.00" << QByteArray("0.0");
        QTest::newRow("-0.005 se aleja del cero") << Json("-0.005") << qint64(-1) << "$-0.01" << QByteArray("-0.01");
        QTest::newRow("negativo entero") << Json(-5) << qint64(-500) << "$-5.00" << QByteArray("-5.0");
        QTest::newRow("sin separador de miles") << Json(1234.5) << qint64(123450) << "$1234.50" << QByteArray("1234.5");
        QTest::newRow("texto con blancos") << Json(" 7.5 ") << qint64(750) << "$7.50" << QByteArray("7.5");
        QTest::newRow("NaN en texto") << Json("NaN") << qint64(0) << "$0.00" << QByteArray("0.0");
        QTest::newRow("NaN") << Json(kNaN) << qint64(0) << "$0.00" << QByteArray("0.0");
        QTest::newRow("infinito") << Json(-kInfinito) << qint64(0) << "$0.00" << QByteArray("0.0");
        // Far more cents than qint64 can hold. A value read like this becomes zero, unlike sums,
        // which stop at the limit.
        QTest::newRow("demasiado grande") << Json(1e300) << qint64(0) << "$0.00" << QByteArray("0.0");
        // A decimal comma is not accepted, and the value is not cut to 12 either: the whole text
        // counts as no number.
        QTest::newRow("no es numero") << Json("12,50") << qint64(0) << "$0.00" << QByteArray("0.0");
        QTest::newRow("sin valor") << Json() << qint64(0) << "$0.00" << QByteArray("0.0");
    }
    void redondeo() {
        QFETCH(Json, valor);
        QFETCH(qint64, centavos);
        QFETCH(QString, texto);
        QFETCH(QByteArray, enviado);
        const Dinero d = Dinero::leer(valor);
        QCOMPARE(d.centavos(), centavos);
        QCOMPARE(d.texto(), texto);
        // The amount goes out as a JSON double, so whole amounts keep ".0" and trailing zeros go:
        // 750 cents are sent as 7.5.
        QCOMPARE(json::aBytes(Json(d.monto())), enviado);
        // The dashboard's money text is the same text.
        QCOMPARE(lectores::_dinero(lectores::_numero(valor)), texto);
    }

    // Lines are rounded to cents before they are added: three lines of $0.10
    // go out as 0.3 (not 0.30000000000000004), two of 0.125 make $0.26.
    void sumasEnCentavos() {
        const Dinero diez = Dinero::leer(Json(0.1));
        const Dinero tres = diez + diez + diez;
        QCOMPARE(tres.centavos(), qint64(30));
        QCOMPARE(json::aBytes(Json(tres.monto())), QByteArray("0.3"));
        QCOMPARE((diez * 3), tres);
        // 0.125 becomes 13 cents first and then doubles to 26; multiplying before rounding would
        // give 25.
        QCOMPARE((Dinero::leer(Json(0.125)) * 2).texto(), QStringLiteral("$0.26"));
        QCOMPARE((Dinero::deCentavos(500) - Dinero::deCentavos(725)).texto(), QStringLiteral("$-2.25"));
    }

    void promedioYFraccion_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("partes");
        QTest::addColumn<qint64>("promedio");
        QTest::newRow("exacto") << qint64(20000) << qint64(2) << qint64(10000);
        // 1001 / 2 is 500.5, and the half goes up to 501. The negative row mirrors it to -501.
        QTest::newRow("medio centavo sube") << qint64(1001) << qint64(2) << qint64(501);
        QTest::newRow("menos de medio baja") << qint64(1000) << qint64(3) << qint64(333);
        QTest::newRow("negativo se aleja del cero") << qint64(-1001) << qint64(2) << qint64(-501);
        // Dividing among zero parts gives zero instead of an integer division by zero.
        QTest::newRow("sin partes") << qint64(1000) << qint64(0) << qint64(0);
    }
    void promedioYFraccion() {
        QFETCH(qint64, total);
        QFETCH(qint64, partes);
        QFETCH(qint64, promedio);
        QCOMPARE(Dinero::deCentavos(total).dividido(partes).centavos(), promedio);
        QCOMPARE(Dinero::deCentavos(5000).fraccionDe(Dinero::deCentavos(20000)), 0.25);
        // A fraction of a zero total is 0.0, not the NaN or infinity of a floating division.
        QCOMPARE(Dinero::deCentavos(5000).fraccionDe(Dinero()), 0.0);
    }

    // Sums of server amounts saturate instead of wrapping to the other sign.
    void sinDesborde() {
        const Dinero tope = Dinero::deCentavos(std::numeric_limits<qint64>::max());
        QCOMPARE((tope + Dinero::deCentavos(1)).centavos(), std::numeric_limits<qint64>::max());
        // The first subtraction reaches -max and the second stays there. The floor is -max, not
        // min, so both limits have the same size.
        QCOMPARE((Dinero() - tope - tope).centavos(), -std::numeric_limits<qint64>::max());
        QCOMPARE((tope * 3).centavos(), std::numeric_limits<qint64>::max());
        // The lowest qint64 has no positive counterpart, so negating it would overflow. It reads
        // as -max, which is why the text ends in .07 and not .08.
        QCOMPARE(Dinero::deCentavos(std::numeric_limits<qint64>::min()).texto(),
                 QStringLiteral("$-92233720368547758.07"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestDinero)
#include "test_dinero.moc"
