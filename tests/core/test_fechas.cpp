// Reading record dates in every accepted form, in a fixed zone (Mexico City,
// UTC-6 all year), and the short, time and long date texts.

#include "core/fechas.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"

#include <QTest>

#include <ctime>

using namespace fechas;

namespace {
// The fields are read as wall-clock time in the process's zone, so a value is right only once
// initTestCase() has set TZ.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
} // namespace

// Each test reads its rows from the `_data` function of the same name, and the expected dates in
// them are written as Mexico City wall-clock time through local(). Qt Test runs initTestCase()
// before building any row, so the zone is fixed before the first expected value is made.
class TestFechas final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
#ifdef Q_OS_WIN
        // Qt reads local time through the C runtime, which knows only this form.
        qputenv("TZ", "CST6");
#else
        qputenv("TZ", "America/Mexico_City");
#endif
        // Makes the C runtime take up the TZ just written; without it a zone read earlier could
        // stay in use.
        tzset();
        // Proves that the zone took effect: noon must be 21600 seconds behind UTC. A failure here
        // stops the run at once, instead of showing up as shifted hours in many rows.
        QCOMPARE(local(2024, 1, 15, 12).offsetFromUtc(), -6 * 3600);
    }

    void leer_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperado"); // invalid: none

        // A default QDateTime is invalid, which leer() takes to mean that the text must give no
        // date.
        const QDateTime ninguna;
        // ISO 8601
        QTest::newRow("iso fecha") << "2024-01-15" << local(2024, 1, 15);
        QTest::newRow("iso local con blanco") << " 2024-01-15 10:30 " << local(2024, 1, 15, 10, 30);
        QTest::newRow("iso local con T") << "2024-01-15T10:30:45" << local(2024, 1, 15, 10, 30, 45);
        // With a zone in the text the result is converted to local time: 10:30 UTC less 6 hours is
        // 04:30.
        QTest::newRow("iso Z") << "2024-01-15T10:30:00Z" << local(2024, 1, 15, 4, 30);
        // 10:30 at +05:30 is 05:00 UTC, which is 23:00 of the day before here; the 250 ms are
        // kept.
        QTest::newRow("iso desfase y fraccion") << "2024-01-15T10:30:00.250+05:30" << local(2024, 1, 14, 23, 0, 0, 250);
        QTest::newRow("iso desfase corto") << "2024-01-15 10:30:00+00" << local(2024, 1, 15, 4, 30);
        QTest::newRow("iso UTC") << "2024-01-15T10:30:00 UTC" << local(2024, 1, 15, 4, 30);
        QTest::newRow("iso GMT") << "2024-01-15 10:30:00 GMT" << local(2024, 1, 15, 4, 30);
        // A day past the month's end rolls over instead of being refused: February 2024 has 29
        // days, so the 30th is 1 March.
        QTest::newRow("iso dia fuera de rango") << "2024-02-30" << local(2024, 3, 1);
        // An impossible offset voids the whole text; it does not fall back to local time.
        QTest::newRow("iso zona invalida") << "2024-01-15T10:30:00+25:00" << ninguna;
        // HTTP dates, always GMT
        QTest::newRow("http imf") << "Mon, 15 Jan 2024 10:30:00 GMT" << local(2024, 1, 15, 4, 30);
        QTest::newRow("http rfc850") << "Monday, 15-Jan-24 10:30:00 GMT" << local(2024, 1, 15, 4, 30);
        // This form names no zone, yet it is read as GMT, unlike the other texts without a zone,
        // which are local.
        QTest::newRow("http asctime") << "Fri Jan  5 10:30:00 2024" << local(2024, 1, 5, 4, 30);
        // Day, month name and year
        QTest::newRow("dia mes anio") << "15 ene 2024" << local(2024, 1, 15);
        QTest::newRow("con dia de semana y hora") << "Lun, 15 enero 2024 10:30" << local(2024, 1, 15, 10, 30);
        QTest::newRow("dia de semana acentuado") << QStringLiteral("Mié,17 ene 2024") << local(2024, 1, 17);
        QTest::newRow("mes ingles completo") << "15 JANUARY 2024 8:05:09" << local(2024, 1, 15, 8, 5, 9);
        QTest::newRow("mes espanol abril") << "3 abril 2024" << local(2024, 4, 3);
        QTest::newRow("agosto") << "3 Ago 2024" << local(2024, 8, 3);
        QTest::newRow("diciembre") << "3 dic 2024" << local(2024, 12, 3);
        QTest::newRow("GMT en ese form se respeta") << "15 Jan 2024 10:30:00 GMT" << local(2024, 1, 15, 4, 30);
        QTest::newRow("gmt en minusculas") << "15 Jan 2024 10:30:00 gmt" << local(2024, 1, 15, 4, 30);
        QTest::newRow("UTC") << "15 Jan 2024 10:30:00 UTC" << local(2024, 1, 15, 4, 30);
        QTest::newRow("desfase") << "15 Jan 2024 10:30:00 +0100" << local(2024, 1, 15, 3, 30);
        QTest::newRow("desfase con dos puntos") << "15 Jan 2024 10:30 -06:00" << local(2024, 1, 15, 10, 30);
        // The sign counts hours ahead of GMT: 10:30 at +2 is 08:30 UTC, so 02:30 here.
        QTest::newRow("GMT con desfase") << "15 ene 2024 10:30 GMT+2" << local(2024, 1, 15, 2, 30);
        QTest::newRow("dia 32") << "32 ene 2024" << local(2024, 2, 1);
        // Day 0 is the day before the 1st, here 29 February because 2024 is a leap year.
        QTest::newRow("dia 0") << "0 mar 2024" << local(2024, 2, 29);
        QTest::newRow("hora 24") << "31 dic 2024 24:00" << local(2025, 1, 1);
        // Extra minutes carry into the hour: 75 minutes after 10:00 is 11:15.
        QTest::newRow("minutos 75") << "15 ene 2024 10:75" << local(2024, 1, 15, 11, 15);
        QTest::newRow("solo hora") << "15 enero 2024 10" << local(2024, 1, 15, 10);
        // An unreadable minute counts as 0 and the seconds after it still apply.
        QTest::newRow("parte no numerica") << "15 enero 2024 10:xx:05" << local(2024, 1, 15, 10, 0, 5);
        QTest::newRow("piezas de mas") << "15 enero 2024 10:30 hrs" << local(2024, 1, 15, 10, 30);
        // Unreadable
        QTest::newRow("vacio") << "   " << ninguna;
        QTest::newRow("barras") << "15/01/2024" << ninguna;
        QTest::newRow("con de") << "15 de enero de 2024" << ninguna;
        QTest::newRow("mes desconocido") << "15 foo 2024" << ninguna;
        QTest::newRow("dia decimal") << "15.5 ene 2024" << ninguna;
        QTest::newRow("anio con letras") << "15 ene 2024a" << ninguna;
        QTest::newRow("dos piezas") << "15 ene" << ninguna;
        QTest::newRow("palabra") << "hola" << ninguna;
        QTest::newRow("anio cero") << "15 ene 0" << ninguna;
        QTest::newRow("numero suelto") << "1705312200" << ninguna;
        // Parts past the range guard, the ends of qint64 included, give no
        // date rather than wrapping around.
        QTest::newRow("hora minima de 64 bits") << "1 ene 2024 -9223372036854775808" << ninguna;
        QTest::newRow("hora maxima de 64 bits") << "1 ene 2024 9223372036854775807" << ninguna;
        // Unlike the "xx" above, a number too large for 64 bits does not count as 0: there is no
        // date at all.
        QTest::newRow("hora que no cabe en 64 bits") << "1 ene 2024 99999999999999999999" << ninguna;
        // This value fits in 64 bits with ease and is still refused, so the guard is much narrower
        // than the type.
        QTest::newRow("minutos pasado el limite") << "1 ene 2024 0:-100000001" << ninguna;
        QTest::newRow("segundos minimos de 64 bits") << "1 ene 2024 0:0:-9223372036854775808" << ninguna;
        QTest::newRow("dia minimo de 64 bits") << "-9223372036854775808 ene 2024" << ninguna;
        QTest::newRow("anio minimo de 64 bits") << "1 ene -9223372036854775808" << ninguna;
    }
    void leer() {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperado);
        const std::optional<QDateTime> fecha = _parseFechaFlexible(texto);
        if (!esperado.isValid()) {
            // The conditional keeps an empty optional from being dereferenced, since the message
            // may be built even when the check passes.
            QVERIFY2(!fecha, qPrintable(fecha ? fecha->toString(Qt::ISODateWithMs) : QString()));
            return;
        }
        QVERIFY(fecha);
        // QDateTime's equality compares instants, so a right instant left in UTC would pass it;
        // the spec and the wall-clock text are checked apart for that reason.
        QCOMPARE(fecha->timeSpec(), Qt::LocalTime);
        QCOMPARE(fecha->toString(Qt::ISODateWithMs), esperado.toString(Qt::ISODateWithMs));
    }

    void fechaItem_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<QStringList>("claves"); // empty: the default keys
        QTest::addColumn<QDateTime>("esperado");
        // The null, the blank text and the unreadable text are passed over in turn, and the first
        // key that reads wins, though updated_at holds a later date.
        QTest::newRow("primera legible") << Json::parse(
                                                R"({"fecha": null, "created_at": "  ", "fecha_creacion": "no es fecha",
                              "fecha_registro": "2024-01-15", "updated_at": "2024-02-01"})")
                                         << QStringList{} << local(2024, 1, 15);
        QTest::newRow("null como texto") << Json::parse(R"({"fecha": "null", "updated_at": "2 feb 2024"})")
                                         << QStringList{} << local(2024, 2, 2);
        // The order of the default keys decides, not the order in the record, where updated_at is
        // written first.
        QTest::newRow("orden de las claves") << Json::parse(R"({"updated_at": "2024-02-01", "fecha": "2024-01-01"})")
                                             << QStringList{} << local(2024, 1, 1);
        // Keys given by the caller replace the default ones, so the readable `fecha` is not used.
        QTest::newRow("claves propias") << Json::parse(R"({"fecha": "2024-01-01", "caducidad": "2025-06-30"})")
                                        << QStringList{"caducidad"} << local(2025, 6, 30);
        // A number is not read as a date, even when its digits look like one.
        QTest::newRow("ninguna") << Json::parse(R"({"fecha": 20240115})") << QStringList{} << QDateTime();
        QTest::newRow("no es mapa") << Json::parse(R"(["2024-01-15"])") << QStringList{} << QDateTime();
    }
    void fechaItem() {
        QFETCH(Json, registro);
        QFETCH(QStringList, claves);
        QFETCH(QDateTime, esperado);
        // An empty list stands for the call without keys, so those rows exercise the defaults and
        // not an empty search.
        const auto fecha = claves.isEmpty() ? _fechaItem(registro) : _fechaItem(registro, claves);
        // No date becomes an invalid QDateTime, which equals the invalid one in the rows.
        QCOMPARE(fecha.value_or(QDateTime()), esperado);
    }

    void esHoy_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("hoy");
        QTest::newRow("mismo dia") << "2024-01-15T00:00:00" << true;
        QTest::newRow("al final del dia") << "2024-01-15 23:59" << true;
        // 03:00 UTC on the 16th is 21:00 on the 15th here.
        QTest::newRow("en UTC ya es manana, aqui es hoy") << "2024-01-16T03:00:00Z" << true;
        // 05:00 UTC on the 15th is 23:00 on the 14th here.
        QTest::newRow("en UTC es hoy, aqui fue ayer") << "2024-01-15T05:00:00Z" << false;
        QTest::newRow("manana") << "2024-01-16" << false;
        QTest::newRow("otro anio") << "2023-01-15" << false;
        QTest::newRow("ninguna") << "no es fecha" << false;
    }
    void esHoy() {
        QFETCH(QString, texto);
        QFETCH(bool, hoy);
        // 22:00 here is already 04:00 UTC on the 16th, so comparing days in UTC would fail these
        // rows.
        RelojFijo reloj(local(2024, 1, 15, 22, 0));
        QCOMPARE(_esHoy(_parseFechaFlexible(texto)), hoy);
    }

    void formatos_data() {
        QTest::addColumn<QDateTime>("fecha");
        QTest::addColumn<QString>("corta");
        QTest::addColumn<QString>("hora");
        QTest::addColumn<QString>("larga");
        // Hour 0 is written as 12 AM, and the minutes keep two digits.
        QTest::newRow("medianoche") << local(2024, 3, 5, 0, 5) << "2024-03-05"
                                    << "12:05 AM"
                                    << "5 de marzo, 2024";
        QTest::newRow("mediodia") << local(2026, 3, 5, 12, 0) << "2026-03-05"
                                  << "12:00 PM"
                                  << "5 de marzo, 2026";
        QTest::newRow("tarde") << local(2024, 12, 31, 13, 7) << "2024-12-31"
                               << "1:07 PM"
                               << "31 de diciembre, 2024";
        QTest::newRow("antes del mediodia") << local(2024, 1, 1, 11, 59) << "2024-01-01"
                                            << "11:59 AM"
                                            << "1 de enero, 2024";
        QTest::newRow("noche") << local(2024, 9, 9, 23, 0) << "2024-09-09"
                               << "11:00 PM"
                               << "9 de septiembre, 2024";
        // The short date pads the year to four digits, while the long one writes it as it is.
        QTest::newRow("anio corto") << local(987, 6, 1, 9, 3) << "0987-06-01"
                                    << "9:03 AM"
                                    << "1 de junio, 987";
    }
    void formatos() {
        QFETCH(QDateTime, fecha);
        QFETCH(QString, corta);
        QFETCH(QString, hora);
        QFETCH(QString, larga);
        QCOMPARE(_fechaCorta(fecha), corta);
        QCOMPARE(_horaCorta(fecha), hora);
        QCOMPARE(_fechaLarga(fecha), larga);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestFechas)
#include "test_fechas.moc"
