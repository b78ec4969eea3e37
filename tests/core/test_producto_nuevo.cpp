// The quick product record (number and minimum-stock rules) and the
// internal barcode with its EAN-13 check digit.

#include "core/producto_nuevo.h"
#include "support/principal_pruebas.h"
#include <QSet>

#include <QRegularExpression>
#include <QTest>

using namespace productos;

// The record is built from the texts of a form, so these tests feed strings and check the typed
// values that come out. Text that is no valid number never stops the build; it turns into a
// default, and which default depends on the field.
class TestProductoNuevo final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registroCompleto() {
        // The padded code and name check trimming, and the empty laboratory checks that its key is
        // still written. The 4 is the branch, passed apart from the form fields.
        const Json p = _productoNuevoPc({.codigo = QStringLiteral(" 750 "),
                                         .nombre = QStringLiteral("  Tramadol 50 mg "),
                                         .marca = QStringLiteral("Genérico"),
                                         .principioActivo = QStringLiteral("tramadol"),
                                         .laboratorio = QStringLiteral(""),
                                         .presentacion = QStringLiteral("Caja 10"),
                                         .categoria = QStringLiteral("Analgésico"),
                                         .precioVenta = QStringLiteral("12.50"),
                                         .stockInicial = QStringLiteral("3"),
                                         .stockMinimo = QStringLiteral("8")},
                                        4);
        // The keys are collected by iteration because their order counts too: QStringList compares
        // position by position, so a key added, lost or moved in the record fails here.
        QStringList claves;
        for (auto it = p.begin(); it != p.end(); ++it)
            claves << QString::fromStdString(it.key());
        QCOMPARE(claves, (QStringList{"codigo", "nombre", "marca", "principio_activo", "laboratorio", "presentacion",
                                      "categoria", "unidad", "precio_venta", "precio_unitario", "existencia",
                                      "existencia_minima", "stock_minimo", "confianza", "sucursal_id"}));
        QCOMPARE(p["codigo"].get<std::string>(), std::string("750"));
        QCOMPARE(p["nombre"].get<std::string>(), std::string("Tramadol 50 mg"));
        // The unit is not among the fields given above; the record supplies "pieza" by itself.
        QCOMPARE(p["unidad"].get<std::string>(), std::string("pieza"));
        QCOMPARE(p["precio_venta"].get<double>(), 12.5);
        // One price text fills both price keys, and one minimum fills both `existencia_minima` and
        // `stock_minimo`. Readers use one or the other, so the pairs must stay equal.
        QCOMPARE(p["precio_unitario"].get<double>(), 12.5);
        QCOMPARE(p["existencia"].get<qint64>(), qint64(3));
        QCOMPARE(p["existencia_minima"].get<qint64>(), qint64(8));
        QCOMPARE(p["stock_minimo"].get<qint64>(), qint64(8));
        QCOMPARE(p["confianza"].get<int>(), 0);
        QCOMPARE(p["sucursal_id"].get<qint64>(), qint64(4));
    }

    void numeros_data() {
        QTest::addColumn<QString>("precio");
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QString>("minimo");
        QTest::addColumn<double>("precioEsperado");
        QTest::addColumn<qint64>("existencia");
        QTest::addColumn<qint64>("minimoEsperado");
        // Empty price and initial stock become 0, but an empty minimum becomes 5.
        QTest::newRow("vacios") << ""
                                << ""
                                << "" << 0.0 << qint64(0) << qint64(5);
        // A decimal comma is not understood: "12,5" gives 0, neither 12.5 nor a partial 12.
        QTest::newRow("coma decimal") << "12,5"
                                      << "0"
                                      << "5" << 0.0 << qint64(0) << qint64(5);
        // Zero is not accepted as a minimum and gives the default 5, like the negative and the
        // decimal in the next rows. The decimal is not cut to 2 either.
        QTest::newRow("minimo 0") << "9"
                                  << "1"
                                  << "0" << 9.0 << qint64(1) << qint64(5);
        QTest::newRow("minimo negativo") << "9"
                                         << "1"
                                         << "-3" << 9.0 << qint64(1) << qint64(5);
        QTest::newRow("minimo decimal") << "9"
                                        << "1"
                                        << "2.5" << 9.0 << qint64(1) << qint64(5);
        // 1 is the smallest minimum kept as typed, and the blanks around it do no harm.
        QTest::newRow("minimo 1") << "9"
                                  << "1"
                                  << " 1 " << 9.0 << qint64(1) << qint64(1);
        // Unlike the minimum, the initial stock may be negative and is stored as -4.
        QTest::newRow("inicial negativo") << "1.25"
                                          << "-4"
                                          << "7" << 1.25 << qint64(-4) << qint64(7);
        // The initial stock must be a whole number: "2.5" gives 0, not 2, and a price of "x" gives
        // 0 as well.
        QTest::newRow("inicial decimal") << "x"
                                         << "2.5"
                                         << "7" << 0.0 << qint64(0) << qint64(7);
    }
    void numeros() {
        QFETCH(QString, precio);
        QFETCH(QString, inicial);
        QFETCH(QString, minimo);
        const Json p = _productoNuevoPc(
            {.nombre = QStringLiteral("X"), .precioVenta = precio, .stockInicial = inicial, .stockMinimo = minimo}, 1);
        QTEST(p["precio_venta"].get<double>(), "precioEsperado");
        QTEST(p["precio_unitario"].get<double>(), "precioEsperado");
        QTEST(p["existencia"].get<qint64>(), "existencia");
        QTEST(p["existencia_minima"].get<qint64>(), "minimoEsperado");
        QTEST(p["stock_minimo"].get<qint64>(), "minimoEsperado");
    }

    void digitoDeControl_data() {
        QTest::addColumn<QString>("doce");
        QTest::addColumn<int>("digito");
        // Digits weigh 1 and 3 in turn from the left. Here the odd places add up to 20 and the
        // even ones to 23, so 20 + 3 * 23 = 89, and 1 is missing to reach 90.
        QTest::newRow("400638133393") << "400638133393" << 1;
        QTest::newRow("750123456789") << "750123456789" << 3;
        // A sum that is already a multiple of ten must give 0; a plain 10 minus the remainder
        // would give 10, which is no digit.
        QTest::newRow("ceros") << "000000000000" << 0;
        // Anything but twelve digits gives -1, a value no real check digit can have.
        QTest::newRow("once digitos") << "75012345678" << -1;
        QTest::newRow("con letra") << "75012345678a" << -1;
    }
    void digitoDeControl() {
        QFETCH(QString, doce);
        QTEST(_digitoControlEan13(doce), "digito");
    }

    void codigoInternoConDigitosDados() {
        int i = 0;
        // The digit source is passed in to make the result predictable. It yields 1 to 9, so the
        // code is 750, then 123456789 in the order asked for, then the check digit 3 worked out
        // from those twelve.
        const QString codigo = _generarCodigoInternoPc([&i] { return (i++ % 9) + 1; });
        QCOMPARE(codigo, QStringLiteral("7501234567893"));
    }

    void codigoInternoAlAzar() {
        const QRegularExpression forma(QStringLiteral("^750\\d{10}$"));
        // The set keeps a repeated code once, so its size is the number of different codes. The
        // limit of 190 out of 200 leaves room for chance repeats while a constant or short cycle
        // still fails.
        QSet<QString> vistos;
        for (int n = 0; n < 200; ++n) {
            const QString codigo = _generarCodigoInternoPc();
            QVERIFY2(forma.match(codigo).hasMatch(), qPrintable(codigo));
            // The check digit is recomputed from the first twelve characters and compared as text
            // with the last one, so the generator and the checker must agree on random input too.
            QCOMPARE(QString::number(_digitoControlEan13(codigo.left(12))), codigo.right(1));
            vistos.insert(codigo);
        }
        // Not a fixed seed: the codes differ.
        QVERIFY(vistos.size() > 190);
    }
};

BOTICEL_PRUEBA_MAIN(TestProductoNuevo)
#include "test_producto_nuevo.moc"
