#include "core/json.h"
#include "support/principal_pruebas.h"

#include <QByteArrayList>
#include <QTest>

#include <string>

namespace {

// An inventory row whose texts hold commas, brackets and escaped quotes,
// which end no item.
QByteArray item(int i) {
    return "{\"id\":" + QByteArray::number(i) + ",\"nombre\":\"\\u00c1cido, [f\\u00f3lico] {\\\"ni\\u00f1o\\\"} \\\\\"," +
           "\"precio\":" + QByteArray::number(i / 4.0) + ",\"etiquetas\":[1,[2,{\"a\":[]}]],\"nota\":\"" +
           QByteArray(500, 'x') + "\"}";
}

} // namespace

// The printed form of a record, which the local copies and request bodies keep.
class TestJson final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBytesComoDump_data() {
        QTest::addColumn<QByteArray>("entrada");
        QTest::addColumn<QByteArray>("esperado");
        QTest::newRow("mapa en su orden")
            << QByteArray(R"({"z":1,"a":[true,null,"x"]})") << QByteArray(R"({"z":1,"a":[true,null,"x"]})");
        QTest::newRow("entero y decimal")
            << QByteArray(R"([7,7.0,-0.5,18446744073709551615])") << QByteArray(R"([7,7.0,-0.5,18446744073709551615])");
        QTest::newRow("acentos sin escapar") << QByteArray("{\"nombre\":\"Ibuprofeno ni\xc3\xb1os\"}")
                                             << QByteArray("{\"nombre\":\"Ibuprofeno ni\xc3\xb1os\"}");
        QTest::newRow("comillas y control")
            << QByteArray("[\"a\\\"b\\\\c\\n\\u0001\"]") << QByteArray("[\"a\\\"b\\\\c\\n\\u0001\"]");
        QTest::newRow("vacios") << QByteArray(R"([{},[],""])") << QByteArray(R"([{},[],""])");
    }
    void aBytesComoDump() {
        QFETCH(QByteArray, entrada);
        QFETCH(QByteArray, esperado);
        const Json valor = json::desdeBytes(entrada);
        QVERIFY(!valor.is_discarded());
        QCOMPARE(json::aBytes(valor), esperado);
        QCOMPARE(json::aBytes(valor).toStdString(), valor.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    // A text the server sent with a broken UTF-8 byte prints with the
    // replacement character instead of throwing.
    void aBytesReemplazaUtf8Roto() {
        const Json valor = Json::array({std::string("a\xff"
                                                    "b")});
        QCOMPARE(json::aBytes(valor), QByteArray("[\"a\xef\xbf\xbd"
                                                 "b\"]"));
    }

    // A long list prints whole (the printer writes it in many pieces).
    void aBytesListaLarga() {
        Json lista = Json::array();
        for (int i = 0; i < 20000; ++i)
            lista.push_back(Json{{"id", i}, {"nombre", "Producto " + std::to_string(i)}});
        const QByteArray bytes = json::aBytes(lista);
        QCOMPARE(bytes.toStdString(), lista.dump());
        QVERIFY(json::desdeBytes(bytes) == lista);
    }

    // Printed in pieces on the pool, a list has the bytes of one print.
    void aBytesEnTramosComoUnaVez_data() {
        QTest::addColumn<int>("cuantos");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("one piece") << 1999;
        QTest::newRow("many pieces") << 30001;
    }
    void aBytesEnTramosComoUnaVez() {
        QFETCH(int, cuantos);
        Json lista = Json::array();
        for (int i = 0; i < cuantos; ++i)
            lista.push_back(Json{{"id", i}, {"nombre", "Ácido " + std::to_string(i)}, {"precio", i / 4.0}});
        if (cuantos > 1)
            lista[std::size_t(cuantos / 2)]["roto"] = std::string("a\xff");
        QCOMPARE(json::aBytesEnTramos(lista), json::aBytes(lista));
    }
    // Records of a list after the first start with room for their
    // sibling's keys and more; the tree is the library's own, key given
    // twice, nesting and all.
    void listaDeRegistrosConSitio() {
        const QByteArray texto = R"({"ok":true,"filas":[
            {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9},
            {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":[{"x":1},{"y":[1,{"z":2}]}]},
            {"a":1,"a":{"k":[{},{"m":1,"n":2,"o":3,"p":4,"q":5,"r":6,"s":7,"t":8}]},"b":2},
            {},
            {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8},
            "x", [1, {"a":1}], {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9}
        ]})";
        const Json leido = json::desdeBytes(texto);
        QVERIFY(leido == Json::parse(texto.toStdString()));
        QCOMPARE(leido.dump(), Json::parse(texto.toStdString()).dump());
        const Json &filas = leido["filas"];
        QVERIFY(filas[1].get_ref<const Json::object_t &>().capacity() >= filas[0].size() + 8);
        QVERIFY(filas[4].get_ref<const Json::object_t &>().capacity() == filas[4].size());
    }
    // A large reply is parsed in pieces on the pool; the tree, and what a
    // text that is not JSON (or too deep) gives, are those of one parse.
    void enPiezasComoUnaVez_data() {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<bool>("profundo");
        auto items = [](int cuantos, int roto = -1, const QByteArray &pieza = {}) {
            QByteArrayList lista;
            for (int i = 0; i < cuantos; ++i) {
                if (i == roto) {
                    lista << pieza;
                    continue;
                }
                lista << item(i);
            }
            return lista.join(",\n ");
        };
        const QByteArray lista = "[" + items(2000) + "]";
        QTest::newRow("map holding the list")
            << "{\"ok\":true,\"medicamentos\":" + lista + ",\"total\":2000}" << true << false;
        QTest::newRow("the list itself") << " \n" + lista + "\n" << true << false;
        QTest::newRow("a smaller list beside it")
            << "{\"a\":[1,2,3],\"b\":" + lista + ",\"c\":{\"d\":[4]}}" << true << false;
        QTest::newRow("the key given twice")
            << "{\"medicamentos\":" + lista + ",\"medicamentos\":[1]}" << true << false;
        QTest::newRow("the list's key given twice, the list last")
            << "{\"medicamentos\":[1],\"ok\":true,\"medicamentos\":" + lista + "}" << true << false;
        QTest::newRow("a blank item") << "{\"m\":[" + items(2000, 1200, " ") + "]}" << false << false;
        QTest::newRow("a comma at the end") << "{\"m\":[" + items(2000) + ",]}" << false << false;
        QTest::newRow("a broken item") << "{\"m\":[" + items(2000, 900, "{\"a\":}") + "]}" << false << false;
        QTest::newRow("broken UTF-8 in an item")
            << "{\"m\":[" + items(2000, 1500, "\"a\xff\"") + "]}" << false << false;
        QTest::newRow("text after the root") << "{\"m\":" + lista + "} x" << false << false;
        QTest::newRow("a bracket missing") << "{\"m\":" + lista << false << false;
        // The list's own closing bracket is checked too, not only counted.
        QTest::newRow("the list itself closed with a brace") << "[" + items(2000) + "}" << false << false;
        QTest::newRow("the map's list closed with a brace")
            << "{\"ok\":true,\"productos\":[" + items(2000) + "},\"total\":2000}" << false << false;
        QTest::newRow("the map's list closed with a brace, the map with a bracket")
            << "{\"productos\":[" + items(2000) + "}]" << false << false;
        QTest::newRow("a smaller list closed with a brace")
            << "{\"a\":[1,2},\"b\":" + lista + "}" << false << false;
        // The root map and the list take two levels.
        const QByteArray hondo = QByteArray(62, '[') + QByteArray(62, ']');
        QTest::newRow("an item as deep as allowed") << "{\"m\":[" + items(2000, 700, hondo) + "]}" << true << false;
        QTest::newRow("an item too deep")
            << "{\"m\":[" + items(2000, 700, "[" + hondo + "]") + "]}" << false << true;
    }
    void enPiezasComoUnaVez() {
        QFETCH(QByteArray, texto);
        QFETCH(bool, valido);
        QFETCH(bool, profundo);
        QVERIFY(texto.size() > 1024 * 1024);
        bool demasiado = !profundo;
        const Json leido = json::desdeBytes(texto, &demasiado);
        QCOMPARE(demasiado, profundo);
        QCOMPARE(!leido.is_discarded(), valido);
        if (!valido)
            return;
        const Json esperado = Json::parse(texto.toStdString());
        QVERIFY(leido == esperado);
        QCOMPARE(leido.dump(), esperado.dump());
    }
    void aBytesEnTramosDeNoLista() {
        const Json mapa{{"a", 1}};
        QCOMPARE(json::aBytesEnTramos(mapa), json::aBytes(mapa));
        QCOMPARE(json::aBytesEnTramos(Json()), QByteArray("null"));
    }
};

BOTICEL_PRUEBA_APPLESS_MAIN(TestJson)
#include "test_json.moc"
