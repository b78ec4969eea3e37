// The pieces of the sales section on their own: the catalogue card's stock
// colour and "Agregar" by stock and right to sell, and the pictures of the
// card and the cart line, loaded from the server without its credentials.

#include "pages/venta/venta_piezas.h"

#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/imagen_red.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

QByteArray png() {
    QImage imagen(8, 8, QImage::Format_ARGB32);
    imagen.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestVentaPiezas final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // Two tests ask for /uploads/gasas.png, so the picture cache is emptied along with the
    // scripted replies; a picture kept from an earlier test could reach Lista without the request
    // that fotosDelProducto counts.
    void init() {
        server.reset();
        ImagenRed::vaciarCache();
    }

    void stockDeLaTarjeta_data() {
        QTest::addColumn<Json>("producto");
        QTest::addColumn<bool>("puedeVender");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("rojo");
        QTest::addColumn<bool>("agregar");
        // A product without a stock figure counts as 0: red text and no adding, like the explicit
        // zero below.
        QTest::newRow("no stock key") << Json{{"id", 1}} << true << "Stock: 0" << true << false;
        QTest::newRow("negative") << Json{{"id", 1}, {"existencia", -2}} << true << "Stock: -2" << true << false;
        QTest::newRow("zero") << Json{{"id", 1}, {"existencia", 0}} << true << "Stock: 0" << true << false;
        QTest::newRow("one") << Json{{"id", 1}, {"existencia", 1}} << true << "Stock: 1" << false << true;
        // The figure may also come under another key and as text: "12" must act as the number 12.
        QTest::newRow("stock as text") << Json{{"id", 1}, {"stock", "12"}} << true << "Stock: 12" << false << true;
        // The colour follows the stock alone, while adding also needs the right to sell: with 9 in
        // stock the text stays grey but the button is off.
        QTest::newRow("in stock, may not sell")
            << Json{{"id", 1}, {"existencia", 9}} << false << "Stock: 9" << false << false;
    }
    void stockDeLaTarjeta() {
        QFETCH(Json, producto);
        QFETCH(bool, puedeVender);
        QFETCH(QString, texto);
        QFETCH(bool, rojo);
        QFETCH(bool, agregar);
        std::unique_ptr<venta::ProductoRapidoCard> tarjeta(venta::_ventaProductoRapidoCardPc(producto, puedeVender));
        QCOMPARE(tarjeta->stock()->text(), texto);
        QCOMPARE(tarjeta->stock()->palette().color(QPalette::WindowText),
                 QColor(rojo ? paleta::rojo : paleta::textoGris));
        QCOMPARE(tarjeta->agregar()->isEnabled(), agregar);
        QCOMPARE(tarjeta->agregar()->text(), QStringLiteral("Agregar"));
    }

    void fotosDelProducto() {
        server.on("GET", QStringLiteral("/uploads/gasas.png"), ScriptedReply::raw(200, png(), "image/png"));
        // One product feeds both widgets, the catalogue card and the cart line, hence the
        // cantidad.
        const Json conFoto = {{"id", 4}, {"nombre", "Gasas"}, {"imagen", "/uploads/gasas.png"}, {"cantidad", 2}};
        std::unique_ptr<venta::ProductoRapidoCard> tarjeta(venta::_ventaProductoRapidoCardPc(conFoto, true));
        QCOMPARE(tarjeta->miniatura()->vista(), dashboard::ProductThumb::Vista::Imagen);
        QTRY_COMPARE(tarjeta->miniatura()->imagen()->estado(), ImagenRed::Estado::Lista);
        venta::CarritoFila fila(conFoto);
        auto *miniatura = fila.findChild<dashboard::ProductThumb *>();
        QVERIFY(miniatura);
        QTRY_COMPARE(miniatura->imagen()->estado(), ImagenRed::Estado::Lista);
        // At least one request, not exactly two, since the cart line may get its picture from the
        // cache the card has filled.
        QVERIFY(server.count(QStringLiteral("/uploads/gasas.png")) >= 1);
        for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/uploads/gasas.png")))
            QVERIFY(!r.hasHeader("Authorization"));

        // No picture, and a picture that cannot be loaded.
        std::unique_ptr<venta::ProductoRapidoCard> sinFoto(
            venta::_ventaProductoRapidoCardPc(Json{{"id", 5}, {"imagen", "-"}}, true));
        // A "-" in imagen counts as no picture, so the view is settled at once and needs no wait.
        QCOMPARE(sinFoto->miniatura()->vista(), dashboard::ProductThumb::Vista::SinImagen);
        std::unique_ptr<venta::ProductoRapidoCard> rota(
            venta::_ventaProductoRapidoCardPc(Json{{"id", 6}, {"imagen", "/uploads/no-hay.png"}}, true));
        // No reply is scripted for this path, so the card turns to ImagenRota only once the load
        // has failed; hence the retrying comparison.
        QTRY_COMPARE(rota->miniatura()->vista(), dashboard::ProductThumb::Vista::ImagenRota);
    }

    // A shown card given another product shows that product's picture; a
    // picture of the product before, arriving late, does not come back.
    void tarjetaCambiaDeFoto() {
        // The hold is set before the card exists, so its request cannot be answered before the
        // product changes.
        server.hold(QStringLiteral("/uploads/lenta.png"));
        server.on("GET", QStringLiteral("/uploads/lenta.png"), ScriptedReply::raw(200, png(), "image/png"));
        server.on("GET", QStringLiteral("/uploads/gasas.png"), ScriptedReply::raw(200, png(), "image/png"));
        std::unique_ptr<venta::ProductoRapidoCard> tarjeta(
            venta::_ventaProductoRapidoCardPc(Json{{"id", 1}, {"imagen", "/uploads/lenta.png"}}, true));
        tarjeta->show();
        // The request must have reached the server before the product changes, or there would be
        // no late picture to test.
        QTRY_COMPARE(server.heldCount(QStringLiteral("/uploads/lenta.png")), 1);

        tarjeta->mostrar(Json{{"id", 2}, {"nombre", "Sin foto"}}, true);
        QCOMPARE(tarjeta->miniatura()->vista(), dashboard::ProductThumb::Vista::SinImagen);
        QVERIFY(!tarjeta->miniatura()->imagen());
        QVERIFY(server.release(QStringLiteral("/uploads/lenta.png")));
        // Once the reply has been sent, events are run so that a late picture gets its chance to
        // be delivered; only then does an unchanged SinImagen prove anything.
        QTRY_COMPARE(server.sentCount(QStringLiteral("/uploads/lenta.png")), 1);
        QCoreApplication::processEvents();
        QCOMPARE(tarjeta->miniatura()->vista(), dashboard::ProductThumb::Vista::SinImagen);

        tarjeta->mostrar(Json{{"id", 3}, {"imagen", "/uploads/gasas.png"}}, true);
        QCOMPARE(tarjeta->miniatura()->vista(), dashboard::ProductThumb::Vista::Imagen);
        QTRY_COMPARE(tarjeta->miniatura()->imagen()->estado(), ImagenRed::Estado::Lista);
        QVERIFY(tarjeta->miniatura()->imagen()->isVisible());

        tarjeta->mostrar(Json{{"id", 4}, {"imagen", "/uploads/no-hay.png"}}, true);
        // From a loaded picture to a failed one: the image widget still exists but must be hidden,
        // or product 4 would show the picture of product 3.
        QTRY_COMPARE(tarjeta->miniatura()->vista(), dashboard::ProductThumb::Vista::ImagenRota);
        QVERIFY(!tarjeta->miniatura()->imagen()->isVisible());
    }
};

BOTICEL_PRUEBA_MAIN(TestVentaPiezas)
#include "test_venta_piezas.moc"
