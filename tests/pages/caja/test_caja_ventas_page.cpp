// The cash hub: its tiles in their order with their accents, and what a tap
// pushes above it.

#include "caja_prueba.h"
#include "pages/caja/caja_ventas_page.h"
#include "pages/caja/corte_caja_page.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QPointer>
#include <QTest>

class TestCajaVentasPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // A member, so the folder lives as long as the test object; QTemporaryDir deletes it on
    // destruction.
    QTemporaryDir carpeta;

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test methods.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() { server.reset(); }
    // Pages left closing by the last row go before the next one counts.
    void cleanup() { tablero::asentar(); }

    void tilesEnOrden() {
        CajaVentasPage hub;
        pruebagui::mostrarConAncho(&hub, 900, 1400);
        const QList<_CajaVentasTile *> tiles = hub.tiles();
        QStringList titulos;
        QList<QRgb> colores;
        for (const _CajaVentasTile *t : tiles) {
            titulos << t->titulo()->texto();
            colores << t->color().rgba();
        }
        // This comparison also settles the number of tiles. QCOMPARE leaves the method on a
        // mismatch, so tiles[4] and tiles[5] below are read only when eight titles were found.
        QCOMPARE(titulos,
                 (QStringList{"Historial de ventas", "Corte de caja", "Historial de cortes", "Reportes del dia",
                              "Ventas pendientes", "Métodos de pago", "Descuentos", "Cancelaciones y devoluciones"}));
        // The values are 0xAARRGGBB and rgba() keeps the alpha, so a translucent accent would fail
        // too.
        QCOMPARE(colores, (QList<QRgb>{0xFF2563EB, 0xFF059669, 0xFF7C3AED, 0xFF0F766E, 0xFF2563EB, 0xFF0F766E,
                                       0xFFF59E0B, 0xFFDC2626}));
        // The daily-operation title above the first tile, the settings title
        // between the fifth and the sixth.
        const QList<ZQSectionTitle *> secciones = hub.findChildren<ZQSectionTitle *>();
        // Checked before indexing, since secciones[1] needs two entries.
        QCOMPARE(secciones.size(), 2);
        QCOMPARE(secciones[0]->titulo()->texto(), QStringLiteral("Operación diaria"));
        QCOMPARE(secciones[1]->titulo()->texto(), QStringLiteral("Configuración"));
        QVERIFY(pruebagui::rectEn(secciones[0], &hub).bottom() < pruebagui::rectEn(tiles[0], &hub).top());
        QVERIFY(pruebagui::rectEn(tiles[4], &hub).bottom() < pruebagui::rectEn(secciones[1], &hub).top());
        QVERIFY(pruebagui::rectEn(secciones[1], &hub).bottom() < pruebagui::rectEn(tiles[5], &hub).top());
        auto *encabezado = hub.findChild<ZQFormalHeader *>();
        QVERIFY(encabezado);
        QCOMPARE(encabezado->titulo()->texto(), QStringLiteral("Caja y ventas"));
        QVERIFY(encabezado->acciones().isEmpty());
    }

    // Each of the eight tiles pushes its page above the hub at once, with no
    // question; its return leaves the hub as it was.
    void tilesAbren_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("clase");
        QTest::newRow("historial de ventas") << "tileHistorialVentas"
                                             << "HistorialVentasPage";
        QTest::newRow("corte de caja") << "tileCorteCaja"
                                       << "CorteCajaPage";
        QTest::newRow("historial de cortes") << "tileHistorialCortes"
                                             << "HistorialCortesCajaPage";
        QTest::newRow("reportes del dia") << "tileReportesDia"
                                          << "ReportesDiariosPage";
        QTest::newRow("ventas pendientes") << "tileVentasPendientes"
                                           << "VentasPendientesPage";
        QTest::newRow("metodos de pago") << "tileMetodosPago"
                                         << "ajustes::MetodosPagoPage";
        QTest::newRow("descuentos") << "tileDescuentos"
                                    << "ajustes::DescuentosPage";
        QTest::newRow("reglas de cancelacion") << "tileCancelacionesDevoluciones"
                                               << "CancelacionesDevolucionesPage";
    }
    void tilesAbren() {
        QFETCH(QString, tile);
        QFETCH(QString, clase);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        QPointer<CajaVentasPage> hub = new CajaVentasPage;
        auto host = cajaprueba::enHost(hub);
        const QList<_CajaVentasTile *> tiles = hub->tiles();
        auto *elegido = hub->findChild<_CajaVentasTile *>(tile);
        QVERIFY(elegido);
        QTest::mouseClick(elegido, Qt::LeftButton);
        QCOMPARE(host->count(), 3);
        // className() gives the name with its namespace, which is why two rows of the data spell
        // out "ajustes::".
        QCOMPARE(QString::fromLatin1(host->current()->metaObject()->className()), clase);
        auto *volver = PRESENTE(host->current()->findChild<ZQFormalHeader *>())->botonVolver();
        QVERIFY(volver);
        volver->click();
        // The return may need the event loop to finish, so this waits instead of comparing at
        // once.
        QTRY_COMPARE(host->current(), hub.data());
        // The lists hold pointers: equal means the very same tile objects, not tiles built again
        // with the same titles.
        QCOMPARE(hub->tiles(), tiles);
        ApiService::aplicarUsuarioActual(nullptr);
    }
};

BOTICEL_PRUEBA_MAIN(TestCajaVentasPage)
#include "test_caja_ventas_page.moc"
