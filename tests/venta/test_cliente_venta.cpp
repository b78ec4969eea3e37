// The client of the sale: which loaded clients are offered, how one is
// found, and what a save reply says about the new record.

#include "venta/alta_servidor.h"
#include "venta/cliente_venta.h"

#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

// The loaded list of the tests: every kind of row the server may send.
Json mezcla() {
    // Ids come as text, real, boolean, zero, negative or not at all, and one row is not a map. The
    // names include an empty one, the word "null" and the general client in other case with spaces
    // around it. Changing a row shifts the expectations of both ofrecidos() and buscar().
    return Json::parse(R"([
        {"id": "12", "nombre": "Ana Perez"},
        {"id": 0, "nombre": "Cero"},
        {"id": -3, "nombre": "Negativo"},
        {"id": "abc", "nombre": "Sin numero"},
        {"id": true, "nombre": "Bandera"},
        {"id": 5, "nombre": "  CLIENTE General "},
        "no es un mapa",
        {"id": 7, "nombre": ""},
        {"id": 8.9, "nombre": "Luis"},
        {"id": 9, "nombre": "null"},
        {"nombre": "Sin id"}
    ])");
}

} // namespace

class TestClienteVenta final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ofrecidos() {
        // The virtual general client goes first. Dropped are ids that are not positive numbers (0,
        // -3, "abc", true, absent), the row that is not a map, and id 5, whose trimmed name
        // matches the general client whatever its case. An empty name or "null" does not drop a
        // row.
        const Json ofrecidos = venta::_clientesVentaPcDisponibles(mezcla());
        // Rows that stay are passed on as they came: "12" is still text and 8.9 still a real, so
        // code that reads an id has to convert it.
        const Json esperado = Json::parse(R"([
            {"id": 0, "nombre": "Cliente general", "cliente_general": true},
            {"id": "12", "nombre": "Ana Perez"},
            {"id": 7, "nombre": ""},
            {"id": 8.9, "nombre": "Luis"},
            {"id": 9, "nombre": "null"}
        ])");
        QCOMPARE(ofrecidos, esperado);
        // Nothing loaded: the general client alone.
        QCOMPARE(venta::_clientesVentaPcDisponibles(Json::array()), Json::array({esperado[0]}));
        // An object in place of the list counts as nothing loaded.
        QCOMPARE(venta::_clientesVentaPcDisponibles(Json::object()), Json::array({esperado[0]}));
    }

    void buscar_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<Json>("esperado"); // null: none
        const Json general = venta::_clienteGeneralVentaPcVirtual();
        // Luis is in the list, yet id 0 settles the search before the name is looked at.
        QTest::newRow("id 0 es el general, sea cual sea el nombre") << qint64(0) << "Luis" << general;
        QTest::newRow("id en texto") << qint64(12) << "" << Json::parse(R"({"id": "12", "nombre": "Ana Perez"})");
        // 8.9 is cut to 8, not rounded to 9; rounding would make it clash with the row of id 9.
        QTest::newRow("id real truncado") << qint64(8) << "" << Json::parse(R"({"id": 8.9, "nombre": "Luis"})");
        // No row has id 99, so the search falls back to the name, trimmed and without regard to
        // case.
        QTest::newRow("id ausente, nombre sin importar caso")
            << qint64(99) << "  LUIS " << Json::parse(R"({"id": 8.9, "nombre": "Luis"})");
        QTest::newRow("negativo solo por nombre")
            << qint64(-1) << "ana perez" << Json::parse(R"({"id": "12", "nombre": "Ana Perez"})");
        // Id 5 is in the loaded list but was filtered out of the offered one, and the empty name
        // gives nothing to fall back on.
        QTest::newRow("el general del servidor no se ofrece") << qint64(5) << "" << Json();
        // The row with id 9 really is named "null", but as a search text the word counts as no
        // name, so that row is not found.
        QTest::newRow("null no es un nombre") << qint64(-1) << "null" << Json();
        QTest::newRow("sin coincidencia") << qint64(99) << "" << Json();
    }
    void buscar() {
        QFETCH(qint64, id);
        QFETCH(QString, nombre);
        QFETCH(Json, esperado);
        // The search runs on the offered list, not the loaded one, so the rows dropped there
        // cannot be found here.
        const Json ofrecidos = venta::_clientesVentaPcDisponibles(mezcla());
        QCOMPARE(venta::_buscarClienteVentaPc(id, ofrecidos, nombre), esperado);
    }

    void clienteDeLaVenta() {
        // No client selected is a valid state: it reads as id 0 and the general client's name.
        QCOMPARE(venta::clienteVentaPcId(nullptr), qint64(0));
        QCOMPARE(venta::clienteVentaPcNombre(nullptr), QStringLiteral("Cliente general"));
        QCOMPARE(venta::clienteVentaPcId(Json::parse(R"({"id": "31", "nombre": " Eva "})")), qint64(31));
        QCOMPARE(venta::clienteVentaPcNombre(Json::parse(R"({"id": "31", "nombre": " Eva "})")), QStringLiteral("Eva"));
        QCOMPARE(venta::clienteVentaPcNombre(Json::parse(R"({"id": 3, "nombre": ""})")),
                 QStringLiteral("Cliente general"));
        // A fresh map every time: changing one never changes the next.
        Json uno = venta::_clienteGeneralVentaPcVirtual();
        uno["nombre"] = "otro";
        QCOMPARE(venta::_clienteGeneralVentaPcVirtual()["nombre"], Json("Cliente general"));
    }

    void respuestaDeAlta_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("error");
        // The reply may carry several ids. The field named by the caller wins, so 41 is taken and
        // 2 ignored.
        QTest::newRow("cliente_id primero")
            << Json::parse(R"({"ok":true,"cliente_id":"41","id":2})") << true << qint64(41) << "";
        // A null cliente_id counts as absent and the search moves on to id.
        QTest::newRow("id de la respuesta")
            << Json::parse(R"({"ok":true,"cliente_id":null,"id":42})") << true << qint64(42) << "";
        QTest::newRow("id del cliente") << Json::parse(R"({"ok":true,"cliente":{"id":43},"data":{"id":9}})") << true
                                        << qint64(43) << "";
        QTest::newRow("id de data sin cliente")
            << Json::parse(R"({"ok":true,"data":{"id":44}})") << true << qint64(44) << "";
        // Once the reply has a cliente map, data is not consulted: id 9 there could belong to
        // something else, so the result is 0.
        QTest::newRow("cliente sin id no mira data")
            << Json::parse(R"({"ok":true,"cliente":{"nombre":"x"},"data":{"id":9}})") << true << qint64(0) << "";
        // The save succeeded although its id is unknown. Test alta.ok for success; an id of 0 does
        // not mean failure.
        QTest::newRow("sin id") << Json::parse(R"({"ok":true})") << true << qint64(0) << "";
        // Only the boolean true counts as success. On failure the id stays 0 even though the reply
        // carries a 5.
        QTest::newRow("ok en texto no es ok")
            << Json::parse(R"({"ok":"true","id":5})") << false << qint64(0) << "No se pudo guardar cliente.";
        QTest::newRow("error del servidor")
            << Json::parse(R"({"ok":false,"error":" Duplicado "})") << false << qint64(0) << "Duplicado";
        QTest::newRow("error vacio") << Json::parse(R"({"ok":false,"error":""})") << false << qint64(0)
                                     << "No se pudo guardar cliente.";
    }
    void respuestaDeAlta() {
        QFETCH(Json, respuesta);
        QFETCH(bool, ok);
        QFETCH(qint64, id);
        QFETCH(QString, error);
        // The two keys name the id field and the nested record to look for; the last argument is
        // the error shown when the reply has none or an empty one.
        const venta::AltaEnServidor alta = venta::altaDesdeRespuesta(respuesta, "cliente_id", "cliente",
                                                                     QStringLiteral("No se pudo guardar cliente."));
        QCOMPARE(alta.ok, ok);
        QCOMPARE(alta.id, id);
        QCOMPARE(alta.error, error);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestClienteVenta)
#include "test_cliente_venta.moc"
