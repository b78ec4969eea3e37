// The readers of product and branch records: each key is read through its
// aliases, and a key the record lacks reads as missing.

#include "core/productos_pc.h"
#include "core/sucursales_pc.h"

#include "core/app_config.h"
#include "core/lectores.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace productos;

// Most cases are single records written as JSON, because the rules concern how a field is spelled
// or typed: null, empty text, numeric text and a missing key can each lead to a different result.
// The last test instead builds a long list and compares it with a plain reference calculation.
class TestProductosPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // Who is in the low-stock, out-of-stock and expiring lists, with the
    // clock at 2026-03-10 15:00 local time.
    void listasDerivadas_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<bool>("stockBajo");
        QTest::addColumn<bool>("sinExistencia");
        QTest::addColumn<bool>("porCaducar");
        // Without a minimum the limit is 5 and the comparison includes it: stock 5 is low and 6,
        // in the next row, is not.
        QTest::newRow("sin minimo, stock 5") << R"({"existencia":5})" << true << false << false;
        QTest::newRow("sin minimo, stock 6") << R"({"existencia":6})" << false << false << false;
        QTest::newRow("minimo nulo cuenta 5") << R"({"existencia":5,"stock_minimo":null})" << true << false << false;
        // A null `stock_minimo` does not end the search: `stock_min` supplies 2, and 3 is above
        // it. Had the default 5 been used, the product would be low.
        QTest::newRow("minimo nulo, stock_min 2")
            << R"({"existencia":3,"stock_minimo":null,"stock_min":2})" << false << false << false;
        // A minimum of 0 is a real value and is not replaced by 5. Stock 0 reaches it, so the
        // product is in both lists; with stock 1, in the next row, it is in neither.
        QTest::newRow("minimo 0, stock 0") << R"({"existencia":0,"stock_minimo":0})" << true << true << false;
        QTest::newRow("minimo 0, stock 1") << R"({"existencia":1,"stock_minimo":0})" << false << false << false;
        // Text that is no number does not bring back the default: with a limit of 5, stock 1 would
        // be low.
        QTest::newRow("minimo texto no numerico")
            << R"({"existencia":1,"stock_minimo":"x"})" << false << false << false;
        QTest::newRow("stock negativo") << R"({"existencia":-2,"stock_minimo":0})" << true << true << false;
        // The expiry time is already past at 15:00, yet the product still counts, because the
        // window opens at the start of today and not at the current time.
        QTest::newRow("caduca hoy a primera hora")
            << R"({"existencia":9,"caducidad":"2026-03-10T00:30:00"})" << false << false << true;
        QTest::newRow("caduca hoy") << R"({"existencia":9,"caducidad":"2026-03-10"})" << false << false << true;
        // What expired before today is not listed as about to expire.
        QTest::newRow("caduco ayer") << R"({"existencia":9,"fecha_caducidad":"2026-03-09"})" << false << false
                                     << false;
        // Thirty days from the fixed clock is 2026-04-09 15:00, so 14:59 is one minute inside the
        // window. The next row, a day later, is outside.
        QTest::newRow("caduca en 30 dias")
            << R"({"existencia":9,"vencimiento":"2026-04-09T14:59:00"})" << false << false << true;
        QTest::newRow("caduca en 31 dias")
            << R"({"existencia":9,"fecha_vencimiento":"2026-04-10"})" << false << false << false;
        QTest::newRow("fecha ilegible") << R"({"existencia":9,"caducidad":"pronto"})" << false << false << false;
    }
    void listasDerivadas() {
        QFETCH(QString, producto);
        QFETCH(bool, stockBajo);
        QFETCH(bool, sinExistencia);
        QFETCH(bool, porCaducar);
        // The clock must be fixed before the lists are worked out, as the expiry window is
        // measured from the current time. Without it the dated rows would change their result from
        // one day to the next.
        RelojFijo reloj(QDateTime(QDate(2026, 3, 10), QTime(15, 0)));
        // With a single product in the inventory, a list of size 1 means that it belongs and size
        // 0 that it does not.
        const Json inventario = Json::array({Json::parse(producto.toStdString())});
        QCOMPARE(productosStockBajo(inventario).size() == 1, stockBajo);
        QCOMPARE(_productosSinExistenciaPc(inventario).size() == 1, sinExistencia);
        QCOMPARE(productosPorCaducar(inventario).size() == 1, porCaducar);
    }

    void sinExistenciaOrdenado() {
        // "Zinc" comes first on purpose, so the expected order can only come from sorting by name.
        // A stock of -1 counts as out of stock, and "Agua" with 3 is left out.
        const Json inventario = Json::parse(R"([{"nombre":"Zinc","existencia":0},{"nombre":"Agua","existencia":3},)"
                                            R"({"nombre":"Bicarbonato","existencia":-1}])");
        const Json sin = _productosSinExistenciaPc(inventario);
        QCOMPARE(sin.size(), std::size_t(2));
        QCOMPARE(_nombreProducto(sin[0]), QStringLiteral("Bicarbonato"));
        QCOMPARE(_nombreProducto(sin[1]), QStringLiteral("Zinc"));
    }
    void lectores_data() {
        QTest::addColumn<QString>("registro");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("minimo");
        QTest::addColumn<bool>("activa");
        // What an empty record reads as: numbers are 0, the minimum is 5, and a branch with no
        // status counts as active.
        QTest::newRow("vacio") << "{}" << qint64(0) << qint64(0) << 0.0 << 5.0 << true;
        // The values sit under alternative keys and partly as text, and `estatus` 0 switches the
        // branch off.
        QTest::newRow("por alias") << R"({"producto_id":"4","cantidad":"3","precio":"9.5","stock_min":1,"estatus":0})"
                                   << qint64(4) << qint64(3) << 9.5 << 1.0 << false;
        // A field named "" is no alias of anything.
        QTest::newRow("campo sin nombre") << R"({"nombre":"X","":7})" << qint64(0) << qint64(0) << 0.0 << 5.0 << true;
        // The false under "" would make the branch inactive if an empty key were ever looked up as
        // an alias.
        QTest::newRow("campo sin nombre falso") << R"({"nombre":"Centro","":false})" << qint64(0) << qint64(0) << 0.0
                                                << 5.0 << true;
        // Both numbers exceed 32 bits. 4294967305 is 2^32 + 9 and 8589934592 is 2^33, so a
        // narrowing to 32 bits would leave 9 and 0.
        QTest::newRow("64 bits") << R"({"id":4294967305,"existencia":"8589934592"})" << qint64(4294967305)
                                 << qint64(8589934592) << 0.0 << 5.0 << true;
    }
    void lectores() {
        QFETCH(QString, registro);
        const Json r = Json::parse(registro.toStdString());
        QTEST(_productoId(r), "id");
        QTEST(_stock(r), "stock");
        QTEST(_precioProducto(r), "precio");
        QTEST(_stockMinimo(r), "minimo");
        // This reader belongs to branches, but it is run on the same records because it follows
        // the same rules for aliases and missing keys.
        QTEST(sucursales::_sucursalActivaPc(r), "activa");
    }

    // The canonical form: `esperado` lists keys and the values they must
    // hold, `ausentes` keys that must not be written.
    void canonico_data() {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QStringList>("ausentes");
        // `medicamento_id` 42 wins over the row's own id 7 and is copied to the three id keys.
        // Stock is written as 0 when the row has none, while price, code and image are not written
        // at all.
        QTest::newRow("fila plana con id de fila y medicamento_id")
            << R"({"id":7,"medicamento_id":42,"nombre":"Aspirina"})"
            << R"({"id":42,"medicamento_id":42,"producto_id":42,"nombre":"Aspirina","existencia":0,"stock":0,)"
               R"("fuente":"Boticel"})"
            << QStringList{"precio", "precio_venta", "precio_unitario", "codigo", "imagen_url", "producto_catalogo_id"};
        // The nested product supplies what the row lacks. The stock text "4" becomes an integer
        // and the price a decimal, so 35 must come out as 35.0.
        QTest::newRow("producto anidado")
            << R"({"producto":{"id":9,"nombre":"Gasas","precio":35},"existencia":"4"})"
            << R"({"producto_catalogo_id":9,"id":9,"medicamento_id":9,"producto_id":9,"nombre":"Gasas",)"
               R"("precio":35.0,"precio_venta":35.0,"precio_unitario":35.0,"existencia":4,"stock":4})"
            << QStringList{};
        // A `medicamento_id` of 0 identifies nothing, so the ids are neither unified nor spread to
        // `producto_id`.
        QTest::newRow("id 5 y medicamento_id 0 se quedan como estan")
            << R"({"id":5,"medicamento_id":0,"nombre":"X"})" << R"({"id":5,"medicamento_id":0})"
            << QStringList{"producto_id"};
        QTest::newRow("producto como texto") << R"({"producto":"Jarabe"})" << R"({"nombre":"Jarabe"})"
                                             << QStringList{"id"};
        // Without a usable name the product is called "Producto". The catalogue id is written as
        // null to show that there was a nested product without an id, while `id` is left out.
        QTest::newRow("producto anidado sin nombre ni id")
            << R"({"producto":{"codigo":"C1"}})" << R"({"nombre":"Producto","codigo":"C1","producto_catalogo_id":null})"
            << QStringList{"id"};
        // The code and the catalogue id of the row stay, and the nested record only fills the
        // gaps, here the name and the id.
        QTest::newRow("el valor de la fila gana al anidado")
            << R"({"medicamento":{"nombre":"N","codigo":"C1","id":3},"codigo":"C2","producto_catalogo_id":8})"
            << R"({"codigo":"C2","nombre":"N","id":3,"producto_catalogo_id":8})" << QStringList{};
        // The text "null" counts as missing, so the next alias is read, and its number 123 becomes
        // text.
        QTest::newRow("nombre null en texto y nombre numerico")
            << R"({"nombre":"null","nombre_producto":123})" << R"({"nombre":"123"})" << QStringList{};
        QTest::newRow("imagen relativa") << R"({"nombre":"A","imagen_url":" uploads/a.png "})"
                                         << R"({"imagen_url":"{base}/uploads/a.png"})" << QStringList{};
        // Both "-" and the text "null" mean no image, so the search goes on to the third key. An
        // address that is already complete stays as it is.
        QTest::newRow("imagen tras - y null")
            << R"({"nombre":"A","imagen_url":"-","imagenUrl":"null","imagen":"{cdn}/a.png"})"
            << R"({"imagen_url":"{cdn}/a.png"})" << QStringList{};
        QTest::newRow("esquema en mayusculas es ruta relativa") << R"({"nombre":"A","foto":"{CDN}/a.png"})"
                                                                << R"({"imagen_url":"{base}/{CDN}/a.png"})"
                                                                << QStringList{};
        // An empty text is a present value and ends the search with 0, although `stock` holds 8;
        // the result then overwrites `stock`. A null, as in the next row, does pass on to `stock`.
        QTest::newRow("existencia vacia con stock 8") << R"({"nombre":"A","existencia":"","stock":8})"
                                                      << R"({"existencia":0,"stock":0})" << QStringList{};
        QTest::newRow("existencia null pasa a stock") << R"({"nombre":"A","existencia":null,"stock":"8"})"
                                                      << R"({"existencia":8,"stock":8})" << QStringList{};
        QTest::newRow("numeros truncados") << R"({"nombre":"A","existencia":12.9,"id":"7"})"
                                           << R"({"existencia":12,"id":7})" << QStringList{};
        // Numbers with decimals are cut, but text must be a whole number: "12.5" gives 0 and not
        // 12. The id "7.0" is no id either, so it stays as text and `producto_id` is not written.
        QTest::newRow("texto decimal no es entero") << R"({"nombre":"A","existencia":"12.5","id":"7.0"})"
                                                    << R"({"existencia":0,"id":"7.0"})" << QStringList{"producto_id"};
        // Cutting goes towards zero, so -3.7 gives -3; rounding down would give -4.
        QTest::newRow("negativo truncado hacia cero") << R"({"nombre":"A","existencia":-3.7})"
                                                      << R"({"existencia":-3})" << QStringList{};
        QTest::newRow("precio en texto con punto") << R"({"nombre":"A","precio":"9.50"})"
                                                   << R"({"precio":9.5,"precio_venta":9.5,"precio_unitario":9.5})"
                                                   << QStringList{};
        // A price of 0 counts as no price: the row's own key stays untouched and the other two are
        // not created.
        QTest::newRow("precio 0 no se escribe") << R"({"nombre":"A","precio_venta":0})" << R"({"precio_venta":0})"
                                                << QStringList{"precio", "precio_unitario"};
        QTest::newRow("fuente propia") << R"({"nombre":"A","fuente":" Proveedor "})" << R"({"fuente":"Proveedor"})"
                                       << QStringList{};
        QTest::newRow("fuente null en texto") << R"({"nombre":"A","fuente":"null"})" << R"({"fuente":"Boticel"})"
                                              << QStringList{};
        // An empty row stays empty. Even the defaults for name and source are withheld, which lets
        // the list tell it from a product and drop it.
        QTest::newRow("mapa vacio") << "{}"
                                    << "{}" << QStringList{"nombre", "fuente"};
    }
    void canonico() {
        QFETCH(QString, fila);
        QFETCH(QString, esperado);
        QFETCH(QStringList, ausentes);
        // The base address comes from the configuration at run time, so the rows carry
        // placeholders that are filled in here. The replacement distinguishes case, which keeps
        // {cdn} and {CDN} apart.
        auto direcciones = [](QString texto) {
            return texto.replace(QLatin1String("{base}"), AppConfig::baseUrl())
                .replace(QLatin1String("{cdn}"), QLatin1String("https://cdn.mx"))
                .replace(QLatin1String("{CDN}"), QLatin1String("HTTPS://cdn.mx"));
        };
        const Json r = _normalizarProductoInventarioPc(Json::parse(direcciones(fila).toStdString()));
        const Json e = Json::parse(direcciones(esperado).toStdString());
        // Only the expected keys are compared, so a row may state just what it is about; other
        // keys go unnoticed unless they are in `ausentes`.
        for (const auto &[clave, valor] : e.items()) {
            QVERIFY2(r.contains(clave), clave.c_str());
            // The comparison is on the written form because it also shows the type: 35 and 35.0
            // are equal as JSON numbers but differ as text.
            QCOMPARE(QString::fromStdString(r[clave].dump()), QString::fromStdString(valor.dump()));
        }
        for (const QString &clave : ausentes)
            QVERIFY2(!r.contains(clave.toStdString()), qPrintable(clave));
        // With nothing expected the loop above checks nothing, so the empty result needs a check
        // of its own.
        if (e.empty())
            QCOMPARE(r.dump(), std::string("{}"));
    }

    // Empty maps and non-maps are dropped; names differing in accents and
    // case sort together, then by code.
    void lista() {
        // Of the eight entries four remain. "ÁCIDO" and "acido" share a sort name, so codes "b"
        // and "a" decide between them, and the longer "Acido fólico" follows. The output keeps the
        // original spelling.
        const Json filas = Json::parse(R"([{"nombre":"Bálsamo"},{},"x",7,null,{"nombre":"ÁCIDO","codigo":"b"},
                                           {"nombre":"Acido fólico"},{"nombre":"acido","codigo":"a"}])");
        const Json r = _normalizarInventarioPc(filas);
        QStringList nombres;
        for (const Json &p : r)
            nombres << _nombreProducto(p) + QLatin1Char('/') + _codigoProducto(p);
        QCOMPARE(nombres, (QStringList{"acido/a", "ÁCIDO/b", "Acido fólico/", "Bálsamo/"}));
    }

    // A long list, normalised and sorted in pieces on the pool, comes out as
    // each row normalised alone and the whole sorted stably at once: equal
    // names and codes keep the order they came in, across the pieces.
    void listaLargaComoDeUnaVez() {
        // Few names, in several spellings, over 12000 rows give many equal sort keys, which is
        // what makes an unstable or badly joined sort visible.
        const char *const nombres[] = {"Ácido Fólico", "acido folico", "ÁCIDO-FÓLICO", "Niño", "nino", "Bálsamo"};
        Json filas = Json::array();
        for (int i = 0; i < 12000; ++i) {
            // Thirteen rows, from i = 5 in steps of 997, are not products: an empty object when i
            // is odd, a text when it is even. They shift the positions of the rest, so the pieces
            // must allow for dropped rows.
            if (i % 997 == 5) {
                filas.push_back(i % 2 ? Json::object() : Json("x"));
                continue;
            }
            Json fila{{"id", i + 1}, {"nombre", nombres[i % 6]}, {"precio_venta", std::to_string(i % 50) + ".5"}};
            // Every fourth row lacks a code, so the second sort key is also tested when it is
            // empty.
            if (i % 4)
                fila["codigo"] = std::to_string(i % 7);
            // Some rows carry a nested product, so the pieces also go through the merging of row
            // and nested values.
            if (i % 9 == 0)
                fila["producto"] = Json{{"id", 50000 + i}, {"imagen", "/u/" + std::to_string(i) + ".jpg"}};
            filas.push_back(std::move(fila));
        }
        struct Fila {
            Json producto;
            QString nombre;
            QString codigo;
        };
        std::vector<Fila> esperadas;
        for (const Json &fila : filas) {
            if (!fila.is_object() || fila.empty())
                continue;
            Json p = _normalizarProductoInventarioPc(fila);
            // The product is copied and not moved, because the two sort keys beside it are still
            // read from `p`; braces evaluate from left to right, so a move would leave it empty
            // for them.
            esperadas.push_back({p, lectores::_normalizarTextoPc(_nombreProducto(p)),
                                 lectores::_normalizarTextoPc(_codigoProducto(p))});
        }
        // The order must be stable: rows with equal name and code stay as they came, which
        // std::sort does not promise. The code is consulted only when the names are equal.
        std::stable_sort(esperadas.begin(), esperadas.end(), [](const Fila &a, const Fila &b) {
            const int c = a.nombre.compare(b.nombre);
            return c != 0 ? c < 0 : a.codigo.compare(b.codigo) < 0;
        });
        Json esperada = Json::array();
        for (Fila &f : esperadas)
            esperada.push_back(std::move(f.producto));

        const Json r = _normalizarInventarioPc(filas);
        // The size is compared first because it reports both numbers on failure, while the whole
        // comparison below only says that something differs.
        QCOMPARE(r.size(), esperada.size());
        QVERIFY(r == esperada);
        // Sorted already, the normalised list keeps its order.
        std::vector<std::size_t> identidad(r.size());
        // The order function returns positions, so for a sorted list the expected answer is 0, 1,
        // 2 and so on. Any exchange between equal products would show as a number out of place.
        for (std::size_t i = 0; i < identidad.size(); ++i)
            identidad[i] = i;
        QVERIFY(_ordenProductosInventarioPc(r) == identidad);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestProductosPc)
#include "test_productos_pc.moc"
