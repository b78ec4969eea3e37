// The same day shows one estimated profit wherever the PC works it out (the
// home view and the sales section's day panel, through the one rule), while
// a figure that comes from the server's summary says so; and the multi-branch
// board reads its branch's stock again after a write that changed it.

#include "core/productos_pc.h"
#include "core/resumen_inicio.h"
#include "pages/caja/corte_caja_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inicio_piezas.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/seccion_inicio.h"
#include "support/gui/tablero_prueba.h"
#include "pages/venta/venta_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "widgets/dashboard_kit.h"
#include "widgets/texto_recortado.h"

#include <QLabel>
#include <QTest>

namespace {

const QDateTime kAhora(QDate(2026, 3, 5), QTime(18, 0));
const QString kInventario2 = QStringLiteral("/api/sucursales/inventario/2");

Json encargado() {
    return tablero::usuario({{"rol", "encargado"},
                             {"nombre", "Eva"},
                             {"puede_vender", true},
                             {"puede_corte_caja", true},
                             {"puede_ver_reportes", true},
                             {"puede_ver_inventario", true},
                             {"puede_ver_movimientos", true}});
}

Json administrador() {
    return tablero::usuario({{"rol", "admin"}, {"nombre", "Ana"}, {"puede_multisucursal", true}});
}

} // namespace

class TestCifrasYTablero final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() { server.reset(); }

    void unaGananciaEnCadaPantalla() {
        const RelojFijo reloj(kAhora);
        ApiService::aplicarUsuarioActual(encargado());
        auto pagina = tablero::abrir();
        // One sale with its cost, one with its own profit, one with neither.
        pagina->estado().historialVentas = Json::parse(R"([
            {"id":1,"fecha":"2026-03-05T10:00:00","total":100,"costo_total":60},
            {"id":2,"fecha":"2026-03-05T11:00:00","total":80,"ganancia":12.5},
            {"id":3,"fecha":"2026-03-05T12:00:00","total":40}])");
        pagina->estado().notificar();
        tablero::asentar();
        const QString esperada = inicio::gananciaEstimadaHoy(pagina->estado().ventasHoyLista()).texto();
        // 40 + 12.50, and the third at 26 % of its 40.
        QCOMPARE(esperada, QStringLiteral("$62.90"));

        QString enInicio;
        for (const auto *t : pagina->findChildren<dashboard::InicioMetricCard *>()) {
            if (t->datos().etiqueta == QLatin1String("Ganancia estimada"))
                enInicio = t->datos().valor;
        }
        QCOMPARE(enInicio, esperada);

        pagina->cambiarSeccion(PcSection::ventas);
        tablero::asentar();
        auto *delDia = pagina->findChild<QLabel *>(QStringLiteral("gananciaEstimadaDia"));
        QVERIFY(delDia);
        QCOMPARE(delDia->text(), esperada);
    }

    // The closing page shows the server's own figure and names it so.
    void gananciaDelServidorSeNombra() {
        CorteCajaPage corte;
        auto *etiqueta = corte.findChild<EtiquetaRecortada *>(QStringLiteral("etiquetaGananciaCorte"));
        QVERIFY(etiqueta);
        QCOMPARE(etiqueta->texto(), QStringLiteral("Ganancia estimada (resumen del servidor)"));
    }

    void stockDelTableroTrasEscribir() {
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.onAny(QStringLiteral("/api/multisucursal/tablero"),
                     ScriptedReply::json(Json{{"ok", true}, {"tablero", Json::object()}}));
        server.onAny(QStringLiteral("/api/multisucursal/solicitudes"),
                     ScriptedReply::json(Json{{"ok", true}, {"solicitudes", Json::array()}}));
        server.onAny(kInventario2,
                     ScriptedReply::json(
                         Json{{"ok", true}, {"inventario", Json::parse(R"([{"id":7,"nombre":"Gasas","existencia":9,
                                                                              "sucursal_id":2}])")}}));
        server.onAny(QStringLiteral("/api/sucursales/listar"),
                     ScriptedReply::json(
                         Json{{"ok", true}, {"sucursales", Json::parse(R"([{"id":1,"nombre":"Matriz","farmacia_id":3},
                                                                              {"id":2,"nombre":"Norte","farmacia_id":3}])")}}));
        ApiService::aplicarUsuarioActual(administrador());
        auto pagina = tablero::abrir(1400, 900);
        PcDashboardPageState &e = pagina->estado();
        e.listaSucursales = Json::parse(R"([{"id":1,"nombre":"Matriz","farmacia_id":3},
                                            {"id":2,"nombre":"Norte","farmacia_id":3}])");
        e.sucursalInventarioConsultaId = 2;
        e.inventarioSucursalConsulta = Json::parse(R"([{"id":7,"nombre":"Gasas","existencia":4,"sucursal_id":2}])");

        // Nothing written: the board keeps the branch stock it read.
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        QCOMPARE(server.count(kInventario2), 0);

        // An entry, a purchase or a sale changed it: the next load reads it.
        pagina->ciclo().inventario().stockCambiado();
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        QCOMPARE(server.count(kInventario2), 1);
        QCOMPARE(productos::_stock(e.inventarioSucursalConsulta[0]), 9);

        // Once read, it is fresh again.
        QCoro::waitFor(pagina->ciclo().inventario().cargarMultisucursalPc(true));
        QCOMPARE(server.count(kInventario2), 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestCifrasYTablero)
#include "test_cifras_y_tablero.moc"
