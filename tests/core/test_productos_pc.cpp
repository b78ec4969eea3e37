// The readers of product and branch records: each key is read through its
// aliases, and a key the record lacks reads as missing.

#include "core/productos_pc.h"

#include <QTest>

using namespace productos;

class TestProductosPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lectores_data() {
        QTest::addColumn<QString>("registro");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("minimo");
        QTest::addColumn<bool>("activa");
        QTest::newRow("vacio") << "{}" << qint64(0) << qint64(0) << 0.0 << 5.0 << true;
        QTest::newRow("por alias") << R"({"producto_id":"4","cantidad":"3","precio":"9.5","stock_min":1,"estatus":0})"
                                   << qint64(4) << qint64(3) << 9.5 << 1.0 << false;
        // A field named "" is no alias of anything.
        QTest::newRow("campo sin nombre") << R"({"nombre":"X","":7})" << qint64(0) << qint64(0) << 0.0 << 5.0 << true;
        QTest::newRow("campo sin nombre falso") << R"({"nombre":"Centro","":false})" << qint64(0) << qint64(0) << 0.0
                                                << 5.0 << true;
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
        QTEST(_sucursalActiva(r), "activa");
    }
};

QTEST_GUILESS_MAIN(TestProductosPc)
#include "test_productos_pc.moc"
