// The sample pharmacy's global medicines catalogue as the program loads it:
// public, without a token, joined with the shipped base list, its grocery
// item left out, its medicines kept whatever words their names hold, and its
// picture on the sample server.

#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/test_env.h"

#include "core/app_config.h"
#include "services/medicamentos/catalogo_medicamentos_service.h"

#include <QTest>

class TestServidorDemoMedicamentos final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void catalogoGlobal() {
        ServidorDemo demo(server);
        QVERIFY(testenv::usarServidor(server));
        CatalogoMedicamentosService::_vaciarCaches();
        const ListaCatalogo global = QCoro::waitFor(CatalogoMedicamentosService::cargarGlobalAprobado());
        QCOMPARE(global.size(), 6);
        QVERIFY(!server.last().hasHeader("Authorization"));

        const ListaCatalogo catalogo = QCoro::waitFor(CatalogoMedicamentosService::cargarBoticel());
        QStringList globales;
        for (const CatalogoMedicamento &e : catalogo)
            if (e.origen == QLatin1String("global"))
                globales << e.id;
        QCOMPARE(globales, (QStringList{"GLB-0011", "GLB-0012", "GLOBAL-13", "GLB-0015", "GLB-0016"}));
        QCOMPARE(catalogo.first().imagenUrl,
                 AppConfig::baseUrl() + QStringLiteral("/uploads/productos/suero-oral.png"));
        QVERIFY(catalogo.at(1).controlado);
        QVERIFY(catalogo.at(2).requiereReceta);
        QVERIFY(catalogo.size() > 30);
        // Controlled without the prescription flag: it needs one, and its
        // fraction, which the server does not give, is still to validate.
        QVERIFY(catalogo.at(4).controlado && catalogo.at(4).requiereReceta);
        QCOMPARE(catalogo.at(4).fraccionCorta(), CatalogoMedicamento::fraccionPorValidar);
        QVERIFY(!catalogo.at(4).coincideCategoria(QStringLiteral("Venta libre")));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoMedicamentos)
#include "test_servidor_demo_medicamentos.moc"
