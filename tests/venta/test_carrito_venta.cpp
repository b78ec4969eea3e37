// The cart of the sale on its own fields: merging by key, the quantity of an
// add, removing the last unit, the two ways to empty it, the rights it needs
// and the total in cents.

#include "venta/carrito_venta.h"

#include "services/api/api_usuario_actual.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

// Only the right to sell varies; id, role and pharmacy stay the same, so a test that swaps
// cajero(true) for cajero(false) changes nothing else about the session.
Json cajero(bool puedeVender) {
    return Json{{"id", 7}, {"nombre", "Ana"}, {"rol", "cajero"}, {"farmacia_id", 3}, {"puede_vender", puedeVender}};
}

// The cart works on the three fields declared before it, not on copies: tests write cantidadVenta
// and read carritoPc directly. Members are initialised in declaration order, so those fields must
// stay above carrito.
struct Mostrador {
    Json carritoPc = Json::array();
    QString busquedaVenta = QStringLiteral("750");
    QString cantidadVenta = QStringLiteral("1");
    venta::CarritoPc carrito{{carritoPc, busquedaVenta, cantidadVenta}};
    QStringList mensajes; // "error: ..." or "ok: ..."
    int rehechos = 0;

    // Both hooks capture this, so a Mostrador has to stay where it was built; a copy would carry
    // hooks that still write to the first object.
    Mostrador() {
        carrito.notificar = [this] { ++rehechos; };
        carrito.mensaje = [this](const QString &texto, venta::Tono tono) {
            mensajes << (tono == venta::Tono::error ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + texto;
        };
    }
};

// "key x quantity" of each line.
QStringList lineas(const Json &carrito) {
    // Rows keep the order of the cart, so comparing the lists checks positions as well as
    // quantities. A product with neither id nor code has an empty key and shows as " x1".
    QStringList filas;
    for (const Json &l : carrito)
        filas << venta::claveLineaCarritoPc(l) + QStringLiteral(" x") +
                     QString::number(json::campo(l, "cantidad").get<qint64>());
    return filas;
}

} // namespace

class TestCarritoVenta final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a test that takes the
    // right away does not affect the next.
    void init() { ApiService::aplicarUsuarioActual(cajero(true)); }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void agregarFusionaPorClave_data() {
        QTest::addColumn<Json>("productos");
        QTest::addColumn<QStringList>("esperadas");
        QTest::addColumn<QString>("cobrar");
        // Three adds of 12.50 make one line of quantity 3: 37.50.
        const Json p7501 = {{"id", 1}, {"codigo", "7501"}, {"nombre", "Paracetamol"}, {"precio_venta", 12.5}};
        QTest::newRow("same product three times") << Json::array({p7501, p7501, p7501}) << QStringList{"1 x3"}
                                                  << "Cobrar  $37.50";
        // The price comes as text, and p7501 is added between the two equal products. The third
        // add must still find the first line: 2 x 2.10 + 12.50 = 16.70.
        const Json sinId = {{"codigo", "A1"}, {"precio", "2.10"}};
        QTest::newRow("no id merges by code") << Json::array({sinId, p7501, sinId}) << QStringList{"A1 x2", "1 x1"}
                                              << "Cobrar  $16.70";
        // Nothing tells them apart: merging would charge one's price for the other.
        const Json anonimo1 = {{"nombre", "Uno"}, {"precio", 1}};
        const Json anonimo2 = {{"nombre", "Dos"}, {"precio", 2}};
        QTest::newRow("no id nor code never merges") << Json::array({anonimo1, anonimo2})
                                                     << QStringList{" x1", " x1"} << "Cobrar  $3.00";
        // Neither "" nor "abc" is a usable precio_venta, so precio is read instead, as a number or
        // as text: 9.99 + 0.01 = 10.00.
        QTest::newRow("blank first price falls through")
            << Json::array({Json{{"id", 4}, {"precio_venta", ""}, {"precio", 9.99}},
                            Json{{"id", 5}, {"precio_venta", "abc"}, {"precio", "0.01"}}})
            << QStringList{"4 x1", "5 x1"} << "Cobrar  $10.00";
        // Cents, not a binary sum: 0.1 three times is 0.30.
        QTest::newRow("cents summed per line") << Json::array({Json{{"id", 6}, {"precio", 0.1}},
                                                               Json{{"id", 6}, {"precio", 0.1}},
                                                               Json{{"id", 8}, {"precio", 0.2}}})
                                               << QStringList{"6 x2", "8 x1"} << "Cobrar  $0.40";
    }
    void agregarFusionaPorClave() {
        QFETCH(Json, productos);
        QFETCH(QStringList, esperadas);
        QFETCH(QString, cobrar);
        Mostrador m;
        // Each product is a separate add with the quantity field at "1", so the expected
        // quantities count how often a key came up.
        for (const Json &p : productos)
            m.carrito.agregarProductoCarritoPc(p);
        QCOMPARE(lineas(m.carritoPc), esperadas);
        QCOMPARE(venta::etiquetaCobroPc(false, m.carrito.totalCarritoPc()), cobrar);
        // The search text starts as "750", so an empty one here shows that adding cleared it.
        QCOMPARE(m.busquedaVenta, QString());
        // One message for each add, including those merged into an existing line.
        QCOMPARE(m.mensajes.size(), productos.size());
        QVERIFY(m.mensajes.first().startsWith(QStringLiteral("ok: Agregado: ")));
    }

    void textoDeResumen_data() {
        QTest::addColumn<qint64>("centavos");
        QTest::addColumn<bool>("negativo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("subtotal") << qint64(3750) << false << "$37.50";
        QTest::newRow("zero tax") << qint64(0) << false << "$0.00";
        // The minus needs both the flag and an amount above zero; without the second condition a
        // sale with no discount would show "-$0.00".
        QTest::newRow("zero discount carries no sign") << qint64(0) << true << "$0.00";
        QTest::newRow("discount above zero") << qint64(505) << true << "-$5.05";
        QTest::newRow("one cent of discount") << qint64(1) << true << "-$0.01";
    }
    void textoDeResumen() {
        QFETCH(qint64, centavos);
        QFETCH(bool, negativo);
        QFETCH(QString, texto);
        QCOMPARE(venta::textoResumenCobroPc(Dinero::deCentavos(centavos), negativo), texto);
    }

    void cantidadDelCampo_data() {
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<qint64>("agregada");
        QTest::newRow("four") << "4" << qint64(4);
        QTest::newRow("zero counts as one") << "0" << qint64(1);
        QTest::newRow("negative counts as one") << "-3" << qint64(1);
        QTest::newRow("not a number counts as one") << "dos" << qint64(1);
    }
    void cantidadDelCampo() {
        QFETCH(QString, cantidad);
        QFETCH(qint64, agregada);
        Mostrador m;
        m.cantidadVenta = cantidad;
        // The product has existencia 0 and is still added: the cart does not turn away a product
        // for lack of stock.
        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}, {"nombre", "Gasa"}, {"existencia", 0}});
        QCOMPARE(m.carrito.piezasCarritoPc(), agregada);
        // The field goes back to "1" whatever it held, so a quantity typed for one product does
        // not carry over to the next.
        QCOMPARE(m.cantidadVenta, QStringLiteral("1"));
        QCOMPARE(m.mensajes, QStringList{"ok: Agregado: Gasa"});
    }

    void quitarYAgregar() {
        Mostrador m;
        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}, {"precio", 5}});
        m.carrito.agregarProductoCarritoPc(Json{{"id", 2}, {"precio", 3}});
        m.carrito.agregarProductoCarritoPc(Json{{"id", 2}, {"precio", 3}});
        // Product 1 has quantity 1, so -1 takes it to 0 and its line goes. Product 2 moves up to
        // index 0, which the next calls rely on.
        m.carrito.cambiarCantidadCarritoPc(0, -1); // the last unit of the line
        QCOMPARE(lineas(m.carritoPc), QStringList{"2 x2"});
        QCOMPARE(m.carrito.piezasCarritoPc(), qint64(2));
        m.carrito.cambiarCantidadCarritoPc(0, +1);
        // Indexes 5 and -1 are outside the one-line cart and must be ignored. Only the +1 before
        // them counts, so the quantity goes from 2 to 3.
        m.carrito.cambiarCantidadCarritoPc(5, -1);
        m.carrito.cambiarCantidadCarritoPc(-1, -1);
        QCOMPARE(lineas(m.carritoPc), QStringList{"2 x3"});
        // Three units at 3.00 are 900 cents.
        QCOMPARE(m.carrito.totalCarritoPc(), Dinero::deCentavos(900));
    }

    void vaciarYCancelar() {
        Mostrador m;
        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}});
        // Drops the "Agregado" message, so the list then holds only what the emptying says.
        m.mensajes.clear();
        m.carrito.vaciarCarritoPc();
        QVERIFY(m.carrito.vacio());
        QCOMPARE(m.mensajes, QStringList());

        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}});
        m.mensajes.clear();
        // Empties the cart as vaciarCarritoPc does, but also tells the user.
        m.carrito.cancelarVentaPc();
        QVERIFY(m.carrito.vacio());
        QCOMPARE(m.mensajes, QStringList{"ok: Venta actual cancelada."});
        QCOMPARE(m.carrito.totalCarritoPc(), Dinero());
        QCOMPARE(venta::etiquetaCobroPc(true, m.carrito.totalCarritoPc()), QStringLiteral("Guardar offline  $0.00"));
    }

    void sinPermisoNadaCambia() {
        Mostrador m;
        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}});
        m.mensajes.clear();
        // The right is taken away after the first add, which shows that it is checked at each call
        // and not once when the cart is built.
        ApiService::aplicarUsuarioActual(cajero(false));
        m.carrito.agregarProductoCarritoPc(Json{{"id", 1}});
        m.carrito.cambiarCantidadCarritoPc(0, +1);
        QCOMPARE(lineas(m.carritoPc), QStringList{"1 x1"});
        QCOMPARE(m.mensajes, QStringList({"error: No tienes permiso para vender.",
                                          "error: No tienes permiso para modificar ventas."}));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestCarritoVenta)
#include "test_carrito_venta.moc"
