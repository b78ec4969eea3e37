// The tolerant readers, the search normaliser, money and the record filter.

#include "core/lectores.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <limits>

using namespace lectores;

namespace {
// Needed for lists and maps: Json("[1]") would be a text holding those three characters, not a
// list. Broken text throws, so a slip in a row stops the test.
Json desdeTexto(const char *crudo) {
    return Json::parse(crudo);
}
// This is a JSON null, not the text "null", which the rows below build as Json("null") and which
// some readers treat differently.
const Json ninguno; // no value at all
} // namespace

// Each reader has a slot that runs once per row of its _data table, and the functions under test
// take their whole input as arguments, so rows do not depend on each other. Together the tables
// fix what a caller gets for a value of the wrong type: a fallback, a zero or an empty container,
// but no exception.
class TestLectores final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texto_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sin valor") << ninguno << ""
                                   << "";
        QTest::newRow("sin valor con fallback") << ninguno << "-"
                                                << "-";
        // After trimming, the text "null" counts as no value and gives the fallback. Only lower
        // case does, as the next row shows.
        QTest::newRow("null como texto") << Json("  null ") << "x"
                                         << "x";
        QTest::newRow("NULL no es null") << Json("NULL") << "x"
                                         << "NULL";
        QTest::newRow("recorta") << Json(" abc ") << ""
                                 << "abc";
        QTest::newRow("blancos") << Json(" \t\n") << "f"
                                 << "f";
        QTest::newRow("entero") << Json(12) << ""
                                << "12";
        QTest::newRow("negativo") << Json(-3) << ""
                                  << "-3";
        // A decimal keeps its point even when whole, so 5.0 reads "5.0" while the integer 12 reads
        // "12". The record filter's search for "5.0" further down rests on the same form.
        QTest::newRow("decimal entero") << Json(5.0) << ""
                                        << "5.0";
        QTest::newRow("decimal") << Json(12.5) << ""
                                 << "12.5";
        QTest::newRow("bandera") << Json(true) << ""
                                 << "true";
        QTest::newRow("texto acentuado") << Json("  Niño ") << ""
                                         << "Niño";
    }
    void texto() {
        QFETCH(Json, valor);
        QFETCH(QString, fallback);
        QFETCH(QString, esperado);
        QCOMPARE(_texto(valor, fallback), esperado);
    }

    // Text is read whole or not at all: "12abc" gives 0 and not 12, and a comma is no decimal
    // point. A flag is not a number either, so true gives 0 and not 1.
    void numero_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<double>("esperado");
        QTest::newRow("decimal") << Json(12.5) << 12.5;
        QTest::newRow("entero") << Json(7) << 7.0;
        QTest::newRow("texto decimal") << Json("12.5") << 12.5;
        QTest::newRow("texto con blancos") << Json(" -3.25 ") << -3.25;
        QTest::newRow("exponente") << Json("1.5e3") << 1500.0;
        QTest::newRow("sin parte entera") << Json(".5") << 0.5;
        QTest::newRow("signo mas") << Json("+4") << 4.0;
        QTest::newRow("letras") << Json("abc") << 0.0;
        QTest::newRow("cifra con letras") << Json("12abc") << 0.0;
        QTest::newRow("coma decimal") << Json("12,5") << 0.0;
        QTest::newRow("bandera") << Json(true) << 0.0;
        QTest::newRow("sin valor") << ninguno << 0.0;
        QTest::newRow("texto vacio") << Json("") << 0.0;
        // Names of special values are refused as text, and the double forms further down also give
        // 0, so sums made with the result stay finite.
        QTest::newRow("NaN") << Json("NaN") << 0.0;
        QTest::newRow("Infinity") << Json("Infinity") << 0.0;
        QTest::newRow("-Infinity") << Json("-Infinity") << 0.0;
        QTest::newRow("inf") << Json("inf") << 0.0;
        // Larger than the greatest double, about 1.8e308, so it would become infinite. It gives 0
        // instead.
        QTest::newRow("desborde") << Json("1e400") << 0.0;
        QTest::newRow("double NaN") << Json(std::numeric_limits<double>::quiet_NaN()) << 0.0;
        QTest::newRow("double infinito") << Json(std::numeric_limits<double>::infinity()) << 0.0;
        QTest::newRow("lista") << desdeTexto("[1]") << 0.0;
    }
    void numero() {
        QFETCH(Json, valor);
        QFETCH(double, esperado);
        QCOMPARE(_numero(valor), esperado);
    }

    void entero_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<qint64>("esperado");
        QTest::newRow("entero") << Json(42) << qint64(42);
        QTest::newRow("texto entero") << Json("42") << qint64(42);
        QTest::newRow("texto con blancos y signo") << Json(" -7 ") << qint64(-7);
        // Text must be a plain integer, so "12.5" and even "3.0" give 0, while the number 12.9 is
        // cut to 12.
        QTest::newRow("texto decimal") << Json("12.5") << qint64(0);
        QTest::newRow("texto 3.0") << Json("3.0") << qint64(0);
        QTest::newRow("trunca") << Json(12.9) << qint64(12);
        QTest::newRow("trunca hacia cero") << Json(-12.9) << qint64(-12);
        // This is 2^53 + 1, the first positive integer a double cannot hold. Read by way of a
        // double it would come back one lower.
        QTest::newRow("grande") << Json(9007199254740993LL) << qint64(9007199254740993LL);
        QTest::newRow("letras") << Json("abc") << qint64(0);
        QTest::newRow("hexadecimal") << Json("0x1A") << qint64(0);
        QTest::newRow("bandera") << Json(true) << qint64(0);
        QTest::newRow("sin valor") << ninguno << qint64(0);
        // Too large a text gives 0, whereas too large a double, in the last row, stops at the
        // greatest qint64.
        QTest::newRow("desborde en texto") << Json("99999999999999999999") << qint64(0);
        QTest::newRow("double NaN") << Json(std::numeric_limits<double>::quiet_NaN()) << qint64(0);
        QTest::newRow("double enorme") << Json(1e30) << std::numeric_limits<qint64>::max();
    }
    void entero() {
        QFETCH(Json, valor);
        QFETCH(qint64, esperado);
        QCOMPARE(_entero(valor), esperado);
    }

    // The fallback serves only for a missing or blank value. Any other text is either one of the
    // accepted words or false, which the rows with a true fallback show: "no" and "0" still give
    // false.
    void bandera_data() {
        QTest::addColumn<Json>("valor");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("SI") << Json("SI") << false << true;
        QTest::newRow("Activo con blancos") << Json(" Activo ") << false << true;
        QTest::newRow("true") << Json("TRUE") << false << true;
        QTest::newRow("yes") << Json("yes") << false << true;
        QTest::newRow("texto 1") << Json("1") << false << true;
        QTest::newRow("si con acento") << Json("sí") << false << false;
        QTest::newRow("no") << Json("no") << true << false;
        // As text only "1" is true among the digits, but as a number everything other than zero
        // is, so 2 gives true and "2" gives false.
        QTest::newRow("texto 2") << Json("2") << false << false;
        QTest::newRow("texto 0 con fallback") << Json("0") << true << false;
        QTest::newRow("numero 2") << Json(2) << false << true;
        QTest::newRow("numero -1") << Json(-1) << false << true;
        QTest::newRow("decimal 0.0") << Json(0.0) << true << false;
        QTest::newRow("decimal 0.5") << Json(0.5) << false << true;
        QTest::newRow("flag false") << Json(false) << true << false;
        QTest::newRow("flag true") << Json(true) << false << true;
        QTest::newRow("vacio da fallback") << Json("  ") << true << true;
        QTest::newRow("sin valor da fallback") << ninguno << true << true;
        QTest::newRow("sin valor sin fallback") << ninguno << false << false;
        // Unlike in the text reader, the word "null" is ordinary text here: it gives false and not
        // the fallback.
        QTest::newRow("null como texto") << Json("null") << true << false;
    }
    void bandera() {
        QFETCH(Json, valor);
        QFETCH(bool, fallback);
        QFETCH(bool, esperado);
        QCOMPARE(_bool(valor, fallback), esperado);
    }

    void mapasYListas() {
        const Json registro = {{"id", 1}, {"nombre", "Ana"}};
        // Equal addresses mean that a reference is returned, so the result is valid only as long
        // as the map passed in.
        QCOMPARE(&_map(registro), &registro); // the very map, not a copy
        // A value of another kind gives an empty map, not null, so callers can look up keys
        // without checking first.
        QVERIFY(_map(desdeTexto("[1,2]")).is_object());
        QVERIFY(_map(desdeTexto("[1,2]")).empty());
        QVERIFY(_map(ninguno).empty());
        QVERIFY(_map(Json("texto")).empty());

        const Json lista = desdeTexto(R"([1, {"a": 2}])");
        QVERIFY(_lista(lista) == lista);
        QVERIFY(_lista(registro).is_array());
        QVERIFY(_lista(registro).empty());
        QVERIFY(_lista(ninguno).empty());
    }

    void normalizar_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("acentos y enie") << QStringLiteral("ÁÉÍÓÚ ñandú") << "aeiou nandu";
        QTest::newRow("Niño") << QStringLiteral("Niño") << "nino";
        QTest::newRow("todas las vocales") << QStringLiteral("àäâã èëê ìïî òöôõ ùüû") << "aaaa eee iii oooo uuu";
        // Signs become blanks instead of vanishing, which keeps the words on both sides apart.
        QTest::newRow("signos") << "a-b_c"
                                << "a b c";
        // The double blank and the blank left by each bracket shrink to one between words, and
        // none remains at the ends.
        QTest::newRow("caja") << "Ibuprofeno  400MG (Caja)"
                              << "ibuprofeno 400mg caja";
        QTest::newRow("solo blancos") << "   "
                                      << "";
        // Only accented vowels and ñ are folded. Other letters outside plain a to z turn into
        // blanks, and here nothing is left after trimming.
        QTest::newRow("otras letras") << QStringLiteral("çß ø") << "";
        // The symbol takes two QChars but leaves a single blank.
        QTest::newRow("fuera del plano basico") << QStringLiteral("a\U0001F48Ab") << "a b";
        QTest::newRow("mayusculas acentuadas") << QStringLiteral("ÑÜ") << "nu";
        QTest::newRow("minuscula de dos caracteres") << QStringLiteral("İlaç") << "i la";
        QTest::newRow("sustituto suelto") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << "a b";
    }
    void normalizar() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(_normalizarTextoPc(texto), esperado);
    }

    void dinero_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("con decimales") << 1234.5 << "$1234.50";
        QTest::newRow("cero") << 0.0 << "$0.00";
        QTest::newRow("negativo") << -5.0 << "$-5.00";
        QTest::newRow("negativo con decimales") << -1234.567 << "$-1234.57";
        // Rounds to zero, and the minus sign must go with it: "$-0.00" would be wrong.
        QTest::newRow("negativo casi cero") << -0.001 << "$0.00";
        QTest::newRow("redondeo") << 2.675 << "$2.68"; // rounded as written, not as the double 2.67499...
        QTest::newRow("millones sin separador") << 1234567.0 << "$1234567.00";
        // Amounts that are not finite print as zero, so no "nan" or "inf" reaches a price.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "$0.00";
        QTest::newRow("infinito") << std::numeric_limits<double>::infinity() << "$0.00";
    }
    void dinero() {
        QFETCH(double, monto);
        QFETCH(QString, esperado);
        QCOMPARE(_dinero(monto), esperado);
    }

    void filtrar_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("nombres");
        // For a blank search the names are not compared: the slot checks the whole result against
        // the input instead.
        QTest::newRow("vacia") << "" << QStringList{"Mariana", "José", "Luis", "sin nombre"};
        QTest::newRow("blancos") << "  " << QStringList{"Mariana", "José", "Luis", "sin nombre"};
        QTest::newRow("parte del nombre") << "ana" << QStringList{"Mariana"};
        // The filter lowers case but keeps accents, unlike the normaliser above, so "jose" finds
        // nothing while the accented capitals in the next row do.
        QTest::newRow("sin plegar acentos") << "jose" << QStringList{};
        QTest::newRow("con acento") << QStringLiteral("JOSÉ") << QStringList{"José"};
        QTest::newRow("otro valor") << " 5512 " << QStringList{"Luis"};
        // The word occurs in the records only as a key, and keys of the record itself are not
        // searched.
        QTest::newRow("no busca claves") << "telefono" << QStringList{};
        // A null value takes part in the search as the word "null".
        QTest::newRow("null del valor") << "null" << QStringList{"sin nombre"};
        QTest::newRow("decimal") << "5.0" << QStringList{"Mariana"};
    }
    void filtrar() {
        QFETCH(QString, busqueda);
        QFETCH(QStringList, nombres);
        // The third entry is a bare string with a name that also occurs in a record. A search by
        // text must return only records, so it may not show up there.
        const Json registros = desdeTexto(R"([
            {"nombre": "Mariana", "saldo": 5.0},
            {"nombre": "José"},
            "Luis no es un registro",
            {"nombre": "Luis", "telefono": "5512"},
            {"nombre": "sin nombre", "correo": null}
        ])");
        const Json resultado = _filtrar(registros, busqueda);
        // A blank search returns the list unchanged, bare string included. That entry has no name
        // to collect, so this case ends before the loop.
        if (busqueda.trimmed().isEmpty()) {
            QVERIFY(resultado == registros);
            return;
        }
        QStringList obtenidos;
        for (const Json &r : resultado)
            obtenidos << _texto(json::campo(r, "nombre"));
        QCOMPARE(obtenidos, nombres);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// the class, as the next line does.
BOTICEL_PRUEBA_GUILESS_MAIN(TestLectores)
#include "test_lectores.moc"
