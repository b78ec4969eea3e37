// Web Mercator arithmetic of the map views, without a window.

#include "core/mercator.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <cmath>

using namespace mapa;

// The tolerances follow the unit: 0.01 pixel for projected points, 1e-9 degrees for a round trip
// and 1e-6 pixel for the camera. They are absolute because several expected values are 0, where a
// relative comparison is of little use.
class TestMercator final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pixelMundo_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The world is 256 pixels wide at zoom 0 and doubles with each level, so latitude 0,
        // longitude 0 falls at 128, 128.
        QTest::newRow("origen en zoom 0") << 0.0 << 0.0 << 0 << 128.0 << 128.0;
        QTest::newRow("borde oeste") << 0.0 << -180.0 << 0 << 0.0 << 128.0;
        // Longitude 180 is the same meridian as -180 and takes the western value: x is 0, not 256.
        QTest::newRow("180 envuelve al oeste") << 0.0 << 180.0 << 0 << 0.0 << 128.0;
        QTest::newRow("limite norte") << 85.0511 << 0.0 << 0 << 128.0 << 0.0;
        // The projection runs to infinity at the pole, so latitude is limited first. At zoom 1 the
        // world measures 512 pixels, hence y 0 for 90 and y 512 for -89 in the next row.
        QTest::newRow("polo limitado") << 90.0 << 0.0 << 1 << 256.0 << 0.0;
        QTest::newRow("sur limitado") << -89.0 << 0.0 << 1 << 256.0 << 512.0;
    }
    void pixelMundo() {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(int, zoom);
        const QPointF p = aPixelMundo({lat, lng}, zoom);
        QFETCH(double, x);
        QFETCH(double, y);
        QVERIFY2(std::abs(p.x() - x) < 0.01, qPrintable(QString::number(p.x())));
        QVERIFY2(std::abs(p.y() - y) < 0.01, qPrintable(QString::number(p.y())));
    }

    void tile_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // Worked for x: (-99.1332 + 180) / 360 is about 0.22463, times 32768 columns at zoom 15
        // gives 7360.7, and the tile is the whole part, 7360.
        QTest::newRow("ciudad de mexico z15") << 19.4326 << -99.1332 << 15 << 7360 << 14580;
        QTest::newRow("mundo entero") << 19.4326 << -99.1332 << 0 << 0 << 0;
        // 540 is one and a half turns and wraps to -180, column 0. The equator lies on the border
        // of rows 0 and 1 at zoom 1 and belongs to the lower row, 1.
        QTest::newRow("longitud 540 envuelve") << 0.0 << 540.0 << 1 << 0 << 1;
    }
    void tile() {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(int, zoom);
        const Tile t = tileDe({lat, lng}, zoom);
        QCOMPARE(t.zoom, zoom);
        QTEST(t.x, "x");
        QTEST(t.y, "y");
    }

    void idaYVuelta_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<int>("zoom");
        QTest::newRow("cdmx") << 19.432608 << -99.133209 << 15;
        QTest::newRow("sur y este") << -33.8688 << 151.2093 << 12;
        // This row sits just inside the latitude limit and the antimeridian. Past either one the
        // value is limited or wrapped, so the input could not come back unchanged.
        QTest::newRow("cerca del limite") << 85.0 << -179.9 << 3;
        QTest::newRow("origen") << 0.0 << 0.0 << 19;
    }
    void idaYVuelta() {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(int, zoom);
        const Coordenada c = desdePixelMundo(aPixelMundo({lat, lng}, zoom), zoom);
        QVERIFY(std::abs(c.latitud - lat) < 1e-9);
        QVERIFY(std::abs(c.longitud - lng) < 1e-9);
    }

    void rangoYEnvoltura() {
        QVERIFY(coordenadaEnRango(19.43, -99.13));
        // The limits themselves are valid here, poles included. Being in range is a wider test
        // than being drawable, since the map limits latitude to `kLatitudMaxima` further down.
        QVERIFY(coordenadaEnRango(-90, 180));
        QVERIFY(!coordenadaEnRango(95, -99.13));
        QVERIFY(!coordenadaEnRango(19.43, 180.5));
        // Comparisons with NaN are false, so a check written as "below the minimum or above the
        // maximum" would let it through; this line guards against that.
        QVERIFY(!coordenadaEnRango(std::nan(""), 0));
        QCOMPARE(envolverLongitud(190.0), -170.0);
        QCOMPARE(envolverLongitud(-190.0), 170.0);
        // Wrapped longitudes include -180 and exclude 180, so the antimeridian has one value only.
        QCOMPARE(envolverLongitud(180.0), -180.0);
        QCOMPARE(limitarLatitud(89.0), kLatitudMaxima);
        QCOMPARE(limitarLatitud(-89.0), -kLatitudMaxima);
    }

    void urlDeTile() {
        // The braces fill a Tile in the order zoom, x, y, the same order as the template's places.
        QCOMPARE(urlTile(QStringLiteral("https://t.example/{z}/{x}/{y}.png"), {15, 7360, 14580}),
                 QUrl(QStringLiteral("https://t.example/15/7360/14580.png")));
    }

    // The camera: the centre under the middle of the view, a drag moving the
    // world with the pointer, the wheel keeping the point under the cursor.
    void camara() {
        const QSizeF vista(400, 300);
        Camara c({19.4326, -99.1332}, 15);
        const Coordenada centro = c.puntoEn({200, 150}, vista);
        QVERIFY(std::abs(centro.latitud - 19.4326) < 1e-9);
        QVERIFY(std::abs(centro.longitud + 99.1332) < 1e-9);
        const QPointF antes = c.posicionDe({19.44, -99.12}, vista);
        // The drag goes 30 to the right and 20 up, so a fixed place must appear at +30, -20 in the
        // view; the centre coordinate moves the opposite way.
        c.desplazar({30, -20});
        const QPointF despues = c.posicionDe({19.44, -99.12}, vista);
        QVERIFY(std::abs(despues.x() - antes.x() - 30) < 1e-6);
        QVERIFY(std::abs(despues.y() - antes.y() + 20) < 1e-6);

        const QPointF cursor(320, 60);
        // The place under the cursor has to be read before the zoom changes, as it is the
        // reference for checking that it stayed there afterwards.
        const Coordenada bajo = c.puntoEn(cursor, vista);
        QVERIFY(c.zoomAlrededor(1, cursor, vista));
        QCOMPARE(c.zoom(), 16);
        const QPointF ahora = c.posicionDe(bajo, vista);
        QVERIFY(std::abs(ahora.x() - cursor.x()) < 1e-6);
        QVERIFY(std::abs(ahora.y() - cursor.y()) < 1e-6);

        Camara tope({0, 0}, kZoomMaximo);
        // At the top level the call reports false and changes nothing, so a caller can tell that
        // there is no new view to draw.
        QVERIFY(!tope.zoomAlrededor(1, cursor, vista));
        QCOMPARE(tope.zoom(), kZoomMaximo);
    }

    // A view across the antimeridian asks for the columns of both ends, and
    // no row outside the world.
    void tilesVisibles() {
        // At zoom 2 the world is 1024 pixels wide, 4 by 4 tiles. The centre is near x 1024, so a
        // view 300 wide spans about 874 to 1174: column 3, then column 0 again. The height of 2000
        // exceeds the world, which tests the row limits.
        const Camara c({0.0, 179.99}, 2);
        const auto tiles = c.tilesVisibles(QSizeF(300, 2000));
        QSet<int> columnas;
        for (const auto &t : tiles) {
            columnas.insert(t.tile.x);
            QVERIFY(t.tile.y >= 0 && t.tile.y < 4);
        }
        QVERIFY(columnas.contains(3));
        QVERIFY(columnas.contains(0));
        // The list starts with the tile under the middle of the view, 150, 150 in view pixels, and
        // not with the top left one, so the centre can be requested first.
        const auto cerca = Camara({10.0, 10.0}, 3).tilesVisibles(QSizeF(300, 300));
        QVERIFY(cerca.first().rect.contains(QPointF(150, 150)));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestMercator)
#include "test_mercator.moc"
