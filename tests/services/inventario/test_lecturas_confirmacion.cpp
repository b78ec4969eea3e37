// What the reads of a record show of a write whose answer did not come: the
// stock before and after an entry, the products before and after a new one,
// a supplier's purchases before and after a purchase, and which products of
// a list are the one written.

#include "core/productos_pc.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "support/principal_pruebas.h"

#include <QTest>

using sinrespuesta::Desenlace;

namespace {

// The verdicts travel through the data columns as ints, so a failed QCOMPARE prints both numbers.
constexpr int kHecha = int(Desenlace::Hecha);
constexpr int kNoHecha = int(Desenlace::NoHecha);
constexpr int kSinSaber = int(Desenlace::SinSaber);

// Turns a column value into a read that may have failed: any negative gives nullopt, zero and up
// is a figure read. So -1 is "not read" and 0 is a stock of zero; a row cannot express a stock
// below zero.
std::optional<qint64> leido(qint64 valor) {
    return valor < 0 ? std::nullopt : std::optional<qint64>(valor);
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name, and QFETCH looks
// columns up by name, so a column renamed in one place must be renamed in the other. No server is
// needed: each read is handed in as a value.
class TestLecturasConfirmacion final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entradaStock_data() {
        QTest::addColumn<qint64>("antes"); // -1: not read
        QTest::addColumn<qint64>("despues");
        QTest::addColumn<int>("visto");
        QTest::newRow("sigue igual") << qint64(7) << qint64(7) << kNoHecha;
        // The entry is of 3 units in every row, and 7 + 3 = 10 is the one figure that proves it.
        QTest::newRow("sumada") << qint64(7) << qint64(10) << kHecha;
        // A sale beside the entry, or a sale alone: cannot tell.
        QTest::newRow("otra cifra") << qint64(7) << qint64(9) << kSinSaber;
        QTest::newRow("menos") << qint64(7) << qint64(6) << kSinSaber;
        // With one figure missing there is no difference to take: a 7 seen now may be 7 untouched
        // or 4 + 3.
        QTest::newRow("sin la de antes") << qint64(-1) << qint64(7) << kSinSaber;
        QTest::newRow("sin la de despues") << qint64(7) << qint64(-1) << kSinSaber;
    }
    void entradaStock() {
        QFETCH(qint64, antes);
        QFETCH(qint64, despues);
        QFETCH(int, visto);
        QCOMPARE(int(inventario::vistoEntradaStock(leido(antes), leido(despues), 3)), visto);
    }

    void productoNuevo_data() {
        QTest::addColumn<qint64>("antes");
        QTest::addColumn<qint64>("despues"); // -1: not read
        QTest::addColumn<int>("visto");
        QTest::newRow("aparece") << qint64(0) << qint64(1) << kHecha;
        QTest::newRow("no aparece") << qint64(0) << qint64(0) << kNoHecha;
        // An equal product was there already, so finding one now proves nothing; the count has to
        // grow, as from 1 to 2 in the next row.
        QTest::newRow("ya habia uno y sigue uno") << qint64(1) << qint64(1) << kNoHecha;
        QTest::newRow("ya habia uno y hay dos") << qint64(1) << qint64(2) << kHecha;
        // A fall from 2 to 1 means something else changed the list, so the new product may or may
        // not be in it.
        QTest::newRow("hay menos") << qint64(2) << qint64(1) << kSinSaber;
        QTest::newRow("ilegible") << qint64(0) << qint64(-1) << kSinSaber;
    }
    void productoNuevo() {
        QFETCH(qint64, antes);
        QFETCH(qint64, despues);
        QFETCH(int, visto);
        // The count before goes in as a plain number; the one after is optional, and -1 becomes
        // nullopt.
        const std::optional<qsizetype> leidos = despues < 0 ? std::nullopt : std::optional<qsizetype>(despues);
        QCOMPARE(int(inventario::vistoProductoNuevo(antes, leidos)), visto);
    }

    void coincidencias() {
        // The records pass through the normaliser first because the third one is wrapped in
        // "producto".
        const Json lista = productos::_normalizarInventarioPc(Json::parse(R"([
            {"id":5,"codigo":"750","nombre":"Gasas"},
            {"id":6,"codigo":"751","nombre":" GASAS "},
            {"producto":{"id":7,"codigo":"752","nombre":"Venda"}}])"));
        QCOMPARE(inventario::coincidencias(lista, 7, QString(), QString()), 1); // nested under a catalogue record
        QCOMPARE(inventario::coincidencias(lista, 8, QStringLiteral("750"), QString()), 0); // the id decides
        // An id of 0 means no id, and then the code decides alone: " 751 " without its blanks is
        // record 6. Counting the name "Venda" too would add record 7 and give 2.
        QCOMPARE(inventario::coincidencias(lista, 0, QStringLiteral(" 751 "), QStringLiteral("Venda")), 1);
        // With neither id nor code the name is compared without regard to case or outer blanks, so
        // "Gasas" and " GASAS " both count.
        QCOMPARE(inventario::coincidencias(lista, 0, QString(), QStringLiteral("gasas")), 2);
        QCOMPARE(inventario::coincidencias(Json(), 5, QString(), QString()), 0);
    }

    void compra_data() {
        QTest::addColumn<QByteArray>("antes"); // empty: not read
        QTest::addColumn<QByteArray>("despues");
        QTest::addColumn<int>("visto");
        // The list before already holds a purchase equal to the one compra() asks about, so its
        // mere presence afterwards cannot settle the verdict.
        const QByteArray una(R"([{"nombre_producto":"Gasas","codigo":"750","cantidad":3,"fecha":"2026-12-01"}])");
        // The new purchase carries its quantity as the text "3", which has to count as the number
        // 3.
        QTest::newRow("una nueva") << una << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"750","cantidad":3,
            "fecha":"2026-12-01"},{"nombre_producto":"Gasas","codigo":"750","cantidad":"3","fecha":"2026-12-02"}])")
                                   << kHecha;
        // Two equal purchases on the same day are told apart by their count.
        QTest::newRow("igual a una de antes") << una << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"750",
            "cantidad":3,"fecha":"2026-12-01"},{"nombre_producto":"Gasas","codigo":"750","cantidad":3,
            "fecha":"2026-12-01"}])") << kHecha;
        // The server lists the latest ones only: the oldest went as the new one came.
        QTest::newRow("lista recortada") << una << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"750",
            "cantidad":3,"fecha":"2026-12-02"}])")
                                         << kHecha;
        QTest::newRow("sin cambio") << una << una << kNoHecha;
        // The added purchase is of 30, not 3, so the one written is still missing.
        QTest::newRow("otra cantidad") << una << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"750",
            "cantidad":3,"fecha":"2026-12-01"},{"nombre_producto":"Gasas","codigo":"750","cantidad":30}])")
                                       << kNoHecha;
        // Codes are compared whole: "7501" starts with "750" but is another product.
        QTest::newRow("otro codigo") << una << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"750",
            "cantidad":3,"fecha":"2026-12-01"},{"nombre_producto":"Gasas","codigo":"7501","cantidad":3}])")
                                     << kNoHecha;
        QTest::newRow("ilegible despues") << una << QByteArray() << kSinSaber;
        // The equal purchase may be older than the write, and without the earlier list nobody can
        // tell.
        QTest::newRow("sin antes, hay una igual") << QByteArray() << una << kSinSaber;
        // No equal purchase afterwards is enough for a "not done", even with the earlier list
        // unread.
        QTest::newRow("sin antes, ninguna igual") << QByteArray() << QByteArray("[]") << kNoHecha;
    }
    void compra() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QFETCH(int, visto);
        // Empty bytes stand for a list that was not read, while "[]" is a list read and found
        // empty; the two lead to different verdicts.
        auto leer = [](const QByteArray &texto) {
            return texto.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(texto.toStdString()));
        };
        const ApiService::CompraProveedor compra{.proveedorId = 4,
                                                 .codigo = QStringLiteral("750"),
                                                 .nombreProducto = QStringLiteral("Gasas"),
                                                 .cantidad = 3};
        QCOMPARE(int(inventario::vistoCompra(leer(antes), leer(despues), compra)), visto);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestLecturasConfirmacion)
#include "test_lecturas_confirmacion.moc"
