// The product save: how a product is normalised and classified before it
// goes to the server, and the texts of its answer.

#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace ApiService;

namespace {

// Malformed text makes parse throw, so a typing slip in a row shows up as an error and not as a
// wrong comparison.
Json j(const char *texto) {
    return Json::parse(texto);
}

// Comparing dumps is stricter than comparing Json values: 0 and 0.0 are equal as Json numbers but
// dump differently, so the rows also fix which fields go out as integers and which as decimals.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

const Json kEscrituraOk = j(R"({"ok":true,"id":77,"message":"Guardado"})");

} // namespace

// Both tests call guardarMedicamentoResultado against a scripted answer. The normalisation rows
// keep the answer fixed and look at the body the server received; the text rows keep the product
// fixed and look at the result handed back. responder must come before the call, because the
// fallback set in init answers with whatever guion holds at that moment.
class TestGuardarProducto final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Not cleared between rows, so a test that sends something sets it first.
    ScriptedReply guion;

    void responder(ScriptedReply r) { guion = std::move(r); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        _fijarSalidaLog([](const QString &) {});
    }

    void init() {
        // Applied before each row because the bodies depend on it: farmacia_id 9 and, where the
        // product names no valid branch, sucursal_id 2 come from this user.
        aplicarUsuarioActual(j(R"({"id":5,"nombre":"Ana","rol":"encargado","farmacia_id":9,"sucursal_id":2})"));
        server.reset();
        // The lambda captures this and copies guion at each request, so a later call to responder
        // takes effect without setting the fallback again.
        server.setFallback([this](const RecordedRequest &) { return guion; });
    }

    // The body the product save sends, for the current user of pharmacy 9
    // and branch 2.
    void normalizacionDelProducto_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<QString>("cuerpo");
        // The usual end of the body, closing brace included, so a row has to finish its own part
        // with a comma. Rows with other prices, another branch or no branch write their ending out
        // in full.
        const QString resto = R"("precio_venta":0.0,"precio":0.0,"precio_compra":0.0,"farmacia_id":9,"sucursal_id":2})";
        QTest::newRow("existencia entera") << R"({"nombre":"Gasa","existencia":12})"
                                           << R"({"nombre":"Gasa","existencia":12,"stock":12,)" + resto;
        // Blanks around the digits are ignored and the text goes out as a number, in both
        // existencia and stock.
        QTest::newRow("existencia como texto") << R"({"existencia":" 12 "})"
                                               << R"({"existencia":12,"stock":12,)" + resto;
        // Decimals are cut and not rounded: "7.5" gives 7, the same as the number 7.5 in the next
        // row.
        QTest::newRow("decimal como texto") << R"({"existencia":"7.5"})"
                                            << R"({"existencia":7,"stock":7,)" + resto;
        QTest::newRow("decimal") << R"({"existencia":7.5})"
                                 << R"({"existencia":7,"stock":7,)" + resto;
        QTest::newRow("decimal exacto") << R"({"existencia":"12.0"})"
                                        << R"({"existencia":12,"stock":12,)" + resto;
        // Cutting goes towards zero, so -2.5 gives -2; rounding down would give -3. A negative
        // stock is passed on, not raised to 0.
        QTest::newRow("decimal negativo") << R"({"existencia":-2.5})"
                                          << R"({"existencia":-2,"stock":-2,)" + resto;
        // Text that isn't a number counts as 0 and the product is still sent.
        QTest::newRow("existencia ilegible") << R"({"existencia":"siete"})"
                                             << R"({"existencia":0,"stock":0,)" + resto;
        // The copy works in both directions: here existencia is filled from stock.
        QTest::newRow("solo stock") << R"({"nombre":"Gasa","stock":3})"
                                    << R"({"nombre":"Gasa","stock":3,"existencia":3,)" + resto;
        // A null existencia counts as absent, so the "4" in stock is used, and stock itself is
        // rewritten as a number.
        QTest::newRow("existencia nula usa stock") << R"({"existencia":null,"stock":"4"})"
                                                   << R"({"existencia":4,"stock":4,)" + resto;
        QTest::newRow("sin existencia") << "{}"
                                        << R"({"existencia":0,"stock":0,)" + resto;
        // A missing precio takes the value of precio_venta, here "15.50" read as 15.5. The
        // purchase price is converted on its own, "8" to 8.0.
        QTest::newRow("precios decimales")
            << R"({"precio_venta":"15.50","precio_compra":"8"})"
            << R"({"precio_venta":15.5,"precio_compra":8.0,"existencia":0,"stock":0,"precio":15.5,"farmacia_id":9,)"
               R"("sucursal_id":2})";
        // The other way round, precio 20 fills precio_venta. It doesn't fill precio_compra, which
        // stays at 0.0.
        QTest::newRow("precio sin precio de venta")
            << R"({"precio":20})"
            << R"({"precio":20.0,"existencia":0,"stock":0,"precio_venta":20.0,"precio_compra":0.0,"farmacia_id":9,)"
               R"("sucursal_id":2})";
        QTest::newRow("precio ilegible") << R"({"precio_venta":"caro"})"
                                         << R"({"precio_venta":0.0,"existencia":0,"stock":0,"precio":0.0,)"
                                            R"("precio_compra":0.0,"farmacia_id":9,"sucursal_id":2})";
        // Blank, null and empty optional texts are left out of the body. A text with content keeps
        // its outer blanks, as " Lab " does, and a value that isn't text, like categoria 5, passes
        // unchanged.
        QTest::newRow("textos opcionales en blanco")
            << R"({"marca":"   ","lote":null,"caducidad":"","laboratorio":" Lab ","unidad":"pieza","categoria":5})"
            << R"({"laboratorio":" Lab ","unidad":"pieza","categoria":5,"existencia":0,"stock":0,)" + resto;
        // General inventory belongs to no branch: both branch keys are removed, and the user's
        // branch 2 isn't put in their place. The flag also adds destino_inventario.
        QTest::newRow("inventario general")
            << R"({"nombre":"Gasa","sucursal_id":4,"inventario_general":true,"sucursalId":4})"
            << R"({"nombre":"Gasa","inventario_general":true,"destino_inventario":"general","existencia":0,"stock":0,)"
               R"("precio_venta":0.0,"precio":0.0,"precio_compra":0.0,"farmacia_id":9})";
        // The destination alone is enough to set the flag. It is compared without blanks or case
        // and sent as "general", and the branch 3 given with it is dropped.
        QTest::newRow("destino general con blancos")
            << R"({"destino_inventario":" General ","sucursal_id":3})"
            << R"({"destino_inventario":"general","inventario_general":true,"existencia":0,"stock":0,)"
               R"("precio_venta":0.0,"precio":0.0,"precio_compra":0.0,"farmacia_id":9})";
        // The text "1" counts as true and goes out as a real boolean.
        QTest::newRow("inventario general como texto 1")
            << R"({"inventario_general":"1"})"
            << R"({"inventario_general":true,"destino_inventario":"general","existencia":0,"stock":0,)"
               R"("precio_venta":0.0,"precio":0.0,"precio_compra":0.0,"farmacia_id":9})";
        // A valid branch in the product wins over the user's: 4 is sent, not 2.
        QTest::newRow("sucursal propia") << R"({"sucursal_id":4})"
                                         << R"({"sucursal_id":4,"existencia":0,"stock":0,"precio_venta":0.0,)"
                                            R"("precio":0.0,"precio_compra":0.0,"farmacia_id":9})";
        // Zero is no branch, so the key is replaced by the user's branch 2.
        QTest::newRow("sucursal cero usa la del usuario") << R"({"sucursal_id":0})"
                                                          << R"({"existencia":0,"stock":0,)" + resto;
        // sucursalId is second choice after sucursal_id. It stays in the body and its value is
        // added as sucursal_id.
        QTest::newRow("sucursal solo como sucursalId")
            << R"({"sucursalId":3})"
            << R"({"sucursalId":3,"existencia":0,"stock":0,"precio_venta":0.0,"precio":0.0,"precio_compra":0.0,)"
               R"("farmacia_id":9,"sucursal_id":3})";
        // An unreadable sucursal_id doesn't stop the search: the "3" in sucursalId is used. The
        // new sucursal_id is a number, while sucursalId keeps its text form.
        QTest::newRow("sucursal_id ilegible y sucursalId")
            << R"({"sucursal_id":"x","sucursalId":"3"})"
            << R"({"sucursalId":"3","existencia":0,"stock":0,"precio_venta":0.0,"precio":0.0,"precio_compra":0.0,)"
               R"("farmacia_id":9,"sucursal_id":3})";
        // With neither key valid, both are removed before the user's branch is added, so no
        // leftover zero is sent.
        QTest::newRow("ninguna sucursal valida") << R"({"sucursal_id":"0","sucursalId":0})"
                                                 << R"({"existencia":0,"stock":0,)" + resto;
        // The match on the name overrides the false given by the caller. It also marks the
        // prescription as required and records the matched word.
        QTest::newRow("controlado")
            << R"({"nombre":"Tramadol 50 mg","es_controlado":false})"
            << R"({"nombre":"Tramadol 50 mg","es_controlado":true,"existencia":0,"stock":0,"precio_venta":0.0,)"
               R"("precio":0.0,"precio_compra":0.0,"requiere_receta":true,"controlado_coincidencia":"tramadol",)"
               R"("farmacia_id":9,"sucursal_id":2})";
        // Without a match the caller's marks stay as they came, even a controlled product with no
        // prescription required: classification adds marks and doesn't clear them.
        QTest::newRow("no controlado conserva sus marcas")
            << R"({"nombre":"Paracetamol","es_controlado":true,"requiere_receta":false})"
            << R"({"nombre":"Paracetamol","es_controlado":true,"requiere_receta":false,"existencia":0,"stock":0,)" +
                   resto;
        QTest::newRow("descripcion en blanco no clasifica")
            << R"({"nombre":"Jarabe","descripcion":"  "})"
            << R"({"nombre":"Jarabe","existencia":0,"stock":0,)" + resto;
    }
    void normalizacionDelProducto() {
        QFETCH(QString, producto);
        QFETCH(QString, cuerpo);
        responder(ScriptedReply::json(kEscrituraOk));
        QCoro::waitFor(guardarMedicamentoResultado(Json::parse(producto.toStdString())));
        // Checked before last() is read, so the body compared below is the one and only request of
        // the save.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(d(server.last().json()), d(Json::parse(cuerpo.toStdString())));
    }

    void textosDelGuardado_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("esperado");
        // A blank error is treated as missing, so message is used. The HTTP status is 200, yet ok
        // false makes it a failure, with the status reported beside the text.
        QTest::newRow("mensaje sin error") << 200 << R"({"ok":false,"error":"  ","message":"Codigo repetido"})"
                                           << R"({"ok":false,"error":"Codigo repetido","status_code":200})";
        // This row and the next two fix the order in which texts are tried after error: message,
        // detalle, details. A null is passed over like a missing key.
        QTest::newRow("mensaje antes que detalle") << 400 << R"({"ok":false,"message":"m","detalle":"d"})"
                                                   << R"({"ok":false,"error":"m","status_code":400})";
        QTest::newRow("details si detalle es nulo") << 400 << R"({"ok":false,"detalle":null,"details":"dd"})"
                                                    << R"({"ok":false,"error":"dd","status_code":400})";
        QTest::newRow("detalle antes que details") << 400 << R"({"ok":false,"detalle":"d","details":"dd"})"
                                                   << R"({"ok":false,"error":"d","status_code":400})";
        QTest::newRow("error recortado") << 422 << R"({"ok":false,"error":" Falta nombre "})"
                                         << R"({"ok":false,"error":"Falta nombre","status_code":422})";
        // With no usable text the result still carries one that can be shown, and the real status
        // stays in status_code.
        QTest::newRow("sin textos") << 500 << R"({"ok":false})"
                                    << R"({"ok":false,"error":"No se pudo guardar el producto","status_code":500})";
        // Only the boolean true is success. The text "true" gives a failure even with status 200.
        QTest::newRow("ok como texto no basta") << 200 << R"({"ok":"true"})"
                                                << R"({"ok":false,"error":"No se pudo guardar el producto",)"
                                                   R"("status_code":200})";
        // On success the whole answer of the server goes under data, and a message is supplied
        // when the server sent none.
        QTest::newRow("exito sin mensaje") << 200 << R"({"ok":true})"
                                           << R"({"ok":true,"message":"Producto guardado correctamente",)"
                                              R"("data":{"ok":true}})";
    }
    void textosDelGuardado() {
        QFETCH(int, status);
        QFETCH(QString, respuesta);
        QFETCH(QString, esperado);
        responder(ScriptedReply::json(Json::parse(respuesta.toStdString()), status));
        // The product is the same in each row, so differences in the result come from the scripted
        // answer alone.
        const Json r = QCoro::waitFor(guardarMedicamentoResultado(j(R"({"nombre":"Gasa"})")));
        QCOMPARE(d(r), d(Json::parse(esperado.toStdString())));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestGuardarProducto)
#include "test_guardar_producto.moc"
