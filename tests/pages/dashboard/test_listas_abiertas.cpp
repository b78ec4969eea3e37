// A branch drop-down the user has opened stays open under the dashboard's
// periodic work: a health check, a heartbeat or a scan-queue tick that finds
// things as they were rebuilds nothing, and a change that does arrive while
// the list is open is shown once the user has closed it.

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_prueba.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QTest>

namespace {

Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json sucursales() {
    return Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3,"activa":true},
                           {"id":4,"nombre":"Centro","farmacia_id":3,"activa":true}])");
}

QStringList opciones(const QComboBox *lista) {
    QStringList textos;
    for (int i = 0; i < lista->count(); ++i)
        textos << lista->itemText(i);
    return textos;
}

// The drop-down named `nombre` on screen (a rebuilt view's old one may
// still wait for deletion).
QComboBox *visible(const QWidget &raiz, const QString &nombre) {
    for (QComboBox *lista : raiz.findChildren<QComboBox *>(nombre))
        if (lista->isVisible())
            return lista;
    return nullptr;
}

} // namespace

class TestListasAbiertas final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void init() {
        server.reset();
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        tablero::recargaSinCambios(server);
        // The heartbeat's reply gives the user back as it was.
        server.on("POST", QStringLiteral("/api/usuarios/actividad"), ScriptedReply::json(Json{{"ok", true}}));
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
    }

    void cleanup() { QVERIFY(tablero::marcasFinalesEnviadas()); }

    void abiertaHastaQueSeCierre_data() {
        QTest::addColumn<int>("seccion");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("inventario") << int(PcSection::inventario) << QStringLiteral("selectorInventarioSucursal");
        QTest::newRow("multisucursal") << int(PcSection::multisucursal) << QStringLiteral("inventarioSucursalCombo");
    }

    void abiertaHastaQueSeCierre() {
        QFETCH(int, seccion);
        QFETCH(QString, nombre);
        auto pagina = tablero::enSeccion(static_cast<PcSection>(seccion), admin(), [](PcDashboardPage &p) {
            p.estado().listaSucursales = sucursales();
            p.estado().sucursalVentaPc = sucursales()[0];
        });
        PcDashboardPageState &estado = pagina->estado();
        QTRY_VERIFY(!estado.cargandoMultisucursal && !estado.cargandoInventario);
        tablero::asentar();
        const QPointer<QComboBox> lista = PRESENTE(visible(*pagina, nombre));
        QVERIFY(lista->isVisible());
        lista->showPopup();
        QTRY_VERIFY(lista->view()->isVisible());

        PcDashboardCiclo &ciclo = pagina->ciclo();
        for (int i = 0; i < 3; ++i) {
            QCoro::waitFor(ciclo.verificarServidor());
            QCoro::waitFor(ciclo.latidoEnUso());
            QCoro::waitFor(ciclo.consumirScannerCuenta());
            tablero::asentar();
            QVERIFY2(lista, "the drop-down was rebuilt");
            QVERIFY2(lista->view()->isVisible(), "the drop-down closed");
        }
        QVERIFY(server.requestsTo(QStringLiteral("/api/health")).size() >= 3);

        // A real change waits for the list to close.
        Json mas = sucursales();
        mas.push_back(Json{{"id", 6}, {"nombre", "Sur"}, {"farmacia_id", 3}, {"activa", true}});
        estado.listaSucursales = mas;
        estado.notificar(PcDashboardPageState::Parte::inventario | PcDashboardPageState::Parte::listas);
        tablero::asentar();
        QVERIFY(lista && lista->view()->isVisible());
        QVERIFY(!opciones(lista).contains(QStringLiteral("Sur")));
        lista->hidePopup();
        QTRY_VERIFY(visible(*pagina, nombre) && opciones(visible(*pagina, nombre)).contains(QStringLiteral("Sur")));
    }
};

BOTICEL_PRUEBA_MAIN(TestListasAbiertas)
#include "test_listas_abiertas.moc"
