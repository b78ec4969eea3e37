// The supplier readers: which records read as active, where the e-mail is
// read from, the first 90 of a long list, the editor's save values and the
// rows of a purchase history.

#include "core/proveedores_pc.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace proveedores;

namespace {
// Json::parse throws on malformed text by default, so a typo in one of the raw literals below
// stops the test instead of passing as a null record.
Json J(const char *texto) {
    return Json::parse(texto);
}
} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row where a twin with the
// suffix _data exists. No state is held between slots, so each one can run alone.
class TestProveedoresPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void activo_data() {
        QTest::addColumn<Json>("proveedor");
        QTest::addColumn<bool>("activo");
        // A missing key, a null and a blank text are no answer, and no answer reads as active.
        // Only an explicit negative such as false, 0, "no" or "0" switches a supplier off.
        QTest::newRow("sin clave") << J(R"({"id":1})") << true;
        QTest::newRow("null") << J(R"({"activo":null})") << true;
        QTest::newRow("texto vacio") << J(R"({"activo":"  "})") << true;
        QTest::newRow("true") << J(R"({"activo":true})") << true;
        QTest::newRow("1") << J(R"({"activo":1})") << true;
        QTest::newRow("texto activo") << J(R"({"activo":" Activo "})") << true;
        QTest::newRow("si") << J(R"({"activo":"si"})") << true;
        QTest::newRow("false") << J(R"({"activo":false})") << false;
        QTest::newRow("0") << J(R"({"activo":0})") << false;
        QTest::newRow("texto no") << J(R"({"activo":"no"})") << false;
        QTest::newRow("texto 0") << J(R"({"activo":"0"})") << false;
        QTest::newRow("no es mapa") << J(R"("x")") << true;
    }
    void activo() {
        QFETCH(Json, proveedor);
        QFETCH(bool, activo);
        QCOMPARE(_proveedorActivoPc(proveedor), activo);
    }

    void activosDeLaLista() {
        // The count is 3 because {"id":1}, {"activo":1} and {} read as active, while false and
        // "no" drop out.
        QCOMPARE(_proveedoresActivosPc(J(R"([{"id":1},{"activo":false},{"activo":"no"},{"activo":1},{}])")),
                 qsizetype(3));
        // Walking this object would visit the bare value 1, and a value that is not a map reads as
        // active, so the count would be 1. Expecting 0 makes the reader insist on an array.
        QCOMPARE(_proveedoresActivosPc(J(R"({"id":1})")), qsizetype(0));
    }

    void correo_data() {
        QTest::addColumn<Json>("proveedor");
        QTest::addColumn<QString>("correo");
        QTest::newRow("solo correo") << J(R"({"correo":"ventas@salud.mx"})") << "ventas@salud.mx";
        // With both keys filled in, email is the one used. The key correo counts only when email
        // is absent, blank or null.
        QTest::newRow("email gana") << J(R"({"email":"a@b.mx","correo":"c@d.mx"})") << "a@b.mx";
        // A blank e-mail must not hide the other key (the editor would save it away).
        QTest::newRow("email vacio") << J(R"({"email":" ","correo":"c@d.mx"})") << "c@d.mx";
        QTest::newRow("email null") << J(R"({"email":null,"correo":"c@d.mx"})") << "c@d.mx";
        QTest::newRow("ninguno") << J(R"({"nombre":"X"})") << "";
    }
    void correo() {
        QFETCH(Json, proveedor);
        QFETCH(QString, correo);
        QCOMPARE(_correoProveedorPc(proveedor), correo);
        // The editor's fields must give the same address as the direct reader, so a change to the
        // order of the keys has to reach both.
        QCOMPARE(_camposProveedorPc(proveedor).email, correo);
    }

    // The first 90 that the search lets through, in the server's order.
    void visibles() {
        Json lista = Json::array();
        // Odd ids are named "Impar" and even ones "Par", which gives 75 of each.
        for (int i = 1; i <= 150; ++i)
            lista.push_back(Json{{"id", i}, {"nombre", i % 2 ? "Impar" : "Par"}});
        // This text is the last element, so the unfiltered call fills its 90 places before
        // reaching it. The search finds only 75 matches and has to walk past it without adding it.
        lista.push_back("no es mapa");
        const Json todos = _proveedoresVisiblesPc(lista, QString());
        QCOMPARE(todos.size(), std::size_t(90));
        QCOMPARE(todos.front()["id"], Json(1));
        QCOMPARE(todos.back()["id"], Json(90));
        const Json impares = _proveedoresVisiblesPc(lista, QStringLiteral("IMPAR"));
        // The limit applies after the search. Cutting to the first 90 records beforehand would
        // leave only 45 odd ones, ending at id 89. The upper-case search text also shows that case
        // is ignored.
        QCOMPARE(impares.size(), std::size_t(75));
        QCOMPARE(impares.back()["id"], Json(149));
    }

    void guardar() {
        // The id is text here and must still come out as the number 12, and the address sits only
        // under correo.
        const Json editado = J(R"({"id":"12","nombre":" Salud ","correo":"c@d.mx","activo":false})");
        CamposProveedor campos = _camposProveedorPc(editado);
        QCOMPARE(campos.nombre, QStringLiteral("Salud"));
        // The blanks are put in after the fields were loaded, so only the save step can remove
        // them. The space inside the number stays.
        campos.telefono = QStringLiteral(" 55 12 ");
        // The record being edited is passed along because the fields carry the form's values and
        // the id is taken from the original. A null pointer stands for a new supplier, which gets
        // no id.
        const ProveedorAGuardar edicion = _proveedorAGuardarPc(campos, &editado);
        QCOMPARE(edicion.id.value_or(-1), qint64(12));
        QCOMPARE(edicion.campos.telefono, QStringLiteral("55 12"));
        QCOMPARE(edicion.campos.email, QStringLiteral("c@d.mx"));
        QVERIFY(!_proveedorAGuardarPc(campos, nullptr).id.has_value());
    }

    void compra_data() {
        QTest::addColumn<Json>("fila");
        QTest::addColumn<QString>("producto");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<qint64>("cantidad");
        QTest::addColumn<QString>("compra");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<bool>("sumada");
        QTest::addColumn<qint64>("nueva");
        // The purchase amount is quantity times unit price, 3 x 12.5 = 37.50. The new stock
        // arrives as text and is read as the number 15.
        QTest::newRow("completa") << J(R"({"nombre_producto":"Gasas","codigo":"750","cantidad":3,"precio_compra":12.5,
                                           "fecha":"2026-12-01","sumar_inventario":true,"existencia_nueva":"15"})")
                                  << "Gasas"
                                  << "750" << qint64(3) << "$37.50"
                                  << "2026-12-01" << true << qint64(15);
        QTest::newRow("vacia") << J(R"({})") << "Producto"
                               << "-" << qint64(0) << "$0.00"
                               << "-" << false << qint64(0);
        // Numbers sent as text are multiplied too, 2 x 7.25 = 14.50. Without fecha the date comes
        // from created_at, kept whole with its time.
        QTest::newRow("created_at y textos")
            << J(R"({"cantidad":"2","precio_compra":"7.25","created_at":"2026-11-30T10:00:00","sumar_inventario":0})")
            << "Producto"
            << "-" << qint64(2) << "$14.50"
            << "2026-11-30T10:00:00" << false << qint64(0);
    }
    void compra() {
        QFETCH(Json, fila);
        const CompraHistorial c = _compraHistorialPc(fila);
        // QTEST takes the expected value from the column named in its second argument, so only the
        // input row needs fetching. These names must match those given to addColumn.
        QTEST(c.producto, "producto");
        QTEST(c.codigo, "codigo");
        QTEST(c.cantidad, "cantidad");
        QTEST(c.compra.texto(), "compra");
        QTEST(c.fecha, "fecha");
        QTEST(c.sumada, "sumada");
        QTEST(c.existenciaNueva, "nueva");
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestProveedoresPc)
#include "test_proveedores_pc.moc"
