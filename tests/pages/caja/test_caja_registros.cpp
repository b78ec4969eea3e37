// The hub's tiles of the record pages and the closing page's way to the
// closing history open those pages above them.

#include "pages/caja/caja_ventas_page.h"
#include "pages/caja/historial_cortes_page.h"
#include "pages/caja/reglas_cancelacion_page.h"
#include "pages/caja/reporte_diario_page.h"
#include "pages/caja/ventas_pendientes_page.h"
#include "registros_prueba.h"

#include <QPointer>

using namespace registrosprueba;

class TestCajaRegistros final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;

private Q_SLOTS:
    void init() {
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(usarEntorno(server, *carpeta));
        ApiService::aplicarUsuarioActual(administrador());
        server.reset();
    }

    void tiles_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("clase");
        QTest::newRow("historial de cortes") << "tileHistorialCortes"
                                             << "HistorialCortesCajaPage";
        QTest::newRow("reportes del dia") << "tileReportesDia"
                                          << "ReportesDiariosPage";
        QTest::newRow("ventas pendientes") << "tileVentasPendientes"
                                           << "VentasPendientesPage";
        QTest::newRow("reglas") << "tileCancelacionesDevoluciones"
                                << "CancelacionesDevolucionesPage";
        QTest::newRow("metodos de pago") << "tileMetodosPago"
                                         << "ajustes::MetodosPagoPage";
        QTest::newRow("descuentos") << "tileDescuentos"
                                    << "ajustes::DescuentosPage";
    }
    void tiles() {
        QFETCH(QString, tile);
        QFETCH(QString, clase);
        Ventana ventana;
        QPointer<CajaVentasPage> hub = ventana.abrir(new CajaVentasPage);
        QWidget *boton = hub->findChild<QWidget *>(tile);
        QVERIFY(boton);
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(ventana.host->count(), 3);
        QCOMPARE(QString::fromLatin1(ventana.host->current()->metaObject()->className()), clase);
        QVERIFY(PageHost::closePageOf(ventana.host->current()));
        QCOMPARE(ventana.host->current(), hub.data());
    }
};

QTEST_MAIN(TestCajaRegistros)
#include "test_caja_registros.moc"
