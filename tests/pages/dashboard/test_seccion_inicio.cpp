// The home section: which cards, alerts and panels each user sees, the
// recent activity's order and limit, the header's fallbacks and the day's
// profit on its card.

#include "pages/dashboard/seccion_inicio.h"

#include "pages/dashboard/contenido.h"
#include "support/gui/tablero_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"

#include <QPushButton>

using tablero::asentar;

namespace {

// Opens the home section for users with different rights and reads it back as lists of text: card
// labels, alert titles and activity lines. abrirInicio sets the user, lets a function fill the
// page state, notifies it and settles; the tests then find widgets by type or object name. Whole
// lists are compared, so order and absence are checked along with presence. The clock is fixed at
// this moment before each test, which makes sales dated 5 March 2026 today's.
const QDateTime kAhora(QDate(2026, 3, 5), QTime(12, 0));

// The rights come from six flags on an ordinary role, not from being an administrator.
Json todosLosPermisos() {
    return tablero::usuario({{"rol", "encargado"},
                             {"nombre", "Eva"},
                             {"puede_vender", true},
                             {"puede_corte_caja", true},
                             {"puede_ver_reportes", true},
                             {"puede_ver_inventario", true},
                             {"puede_ver_movimientos", true},
                             {"puede_agregar_ia", true}});
}

Json soloVender() {
    return tablero::usuario({{"rol", "cajero"}, {"nombre", "Carlos"}, {"puede_vender", true}});
}

// Dated two hours before the fixed clock, on the same day. It has no cost or profit field, which
// matters to the profit card.
Json ventaDeHoy(const char *producto, double total) {
    return Json{{"fecha", "2026-03-05T10:00:00"}, {"producto", producto}, {"total", total}};
}

// A day with two sales, a product made with the assistant, a low-stock
// product and a prescription.
void llenarDia(PcDashboardPageState &e) {
    // The state the tests of both users share, so what differs on screen comes from their rights.
    // Loratadina, with 1 in stock against a minimum of 5, is the low one; Amoxicilina, with 40,
    // only counts as made with the assistant.
    e.historialVentas = Json::array({ventaDeHoy("Paracetamol", 50), ventaDeHoy("Ibuprofeno", 30)});
    e.productosInventario = Json::parse(R"([
        {"id":1,"nombre":"Amoxicilina","stock":40,"fuente":"ia"},
        {"id":2,"nombre":"Loratadina","stock":1,"stock_minimo":5}])");
    e.listaRecetas = Json::parse(R"([{"folio":"R-17","estado":"pendiente"}])");
}

// Takes a plain function pointer, so a lambda passed here cannot capture. The state is filled
// before notificar(), which is what makes the page show it; without a function it stays as opened.
std::unique_ptr<PcDashboardPage> abrirInicio(const Json &usuario, void (*llenar)(PcDashboardPageState &) = nullptr) {
    ApiService::aplicarUsuarioActual(usuario);
    auto pagina = tablero::abrir();
    if (llenar)
        llenar(pagina->estado());
    pagina->estado().notificar();
    asentar();
    return pagina;
}

// Null when there is no such child, which the tests use to check that a piece is absent.
template <typename T>
T *pieza(const QObject &padre, const char *nombre) {
    return padre.findChild<T *>(QString::fromLatin1(nombre));
}

// In the order findChildren gives them, which the tests take as the order of the cards.
QStringList tarjetas(const PcDashboardPage &pagina) {
    QStringList nombres;
    for (const auto *t : pagina.findChildren<dashboard::InicioMetricCard *>())
        nombres << t->datos().etiqueta;
    return nombres;
}

// Rows give their title alone, tiles give "title: subtitle". A missing panel gives the same empty
// list as a panel without entries, so absence is checked with pieza instead.
QStringList titulosEn(const PcDashboardPage &pagina, const char *panel) {
    QStringList titulos;
    if (auto *p = pieza<QWidget>(pagina, panel)) {
        for (const auto *fila : p->findChildren<dashboard::ActivityRow *>())
            titulos << fila->titulo()->texto();
        for (const auto *tile : p->findChildren<dashboard::InicioActivityCard *>())
            titulos << tile->titulo()->texto() + QStringLiteral(": ") + tile->subtitulo()->texto();
    }
    return titulos;
}

} // namespace

// The tests need no scripted server: each writes its data into the state of the page.
class TestSeccionInicio final : public QObject {
    Q_OBJECT
    std::unique_ptr<RelojFijo> reloj;

private Q_SLOTS:
    // The clock must be fixed before the page is built, since the page reads the day from it.
    void init() { reloj = std::make_unique<RelojFijo>(kAhora); }
    void cleanup() {
        reloj.reset();
        ApiService::aplicarUsuarioActual(nullptr);
    }

    void cajeroSoloVende() {
        auto pagina = abrirInicio(soloVender(), &llenarDia);
        // The home section is the one showing when the dashboard opens.
        QVERIFY(qobject_cast<SeccionInicio *>(pagina->contenido()->actual()));
        QCOMPARE(tarjetas(*pagina), (QStringList{"Ventas de hoy", "Tickets de hoy", "Recetas escaneadas"}));
        QCOMPARE(titulosEn(*pagina, "panelAlertasInicio"), (QStringList{"Recetas pendientes", "Caja abierta"}));
        QVERIFY(!pieza<QWidget>(*pagina, "verTodasAlertas"));
        QVERIFY(!pieza<QWidget>(*pagina, "inicioReportesGraficas"));
        QVERIFY(pieza<QWidget>(*pagina, "panelCajaIa"));
        // One bar here against two for the user with all rights.
        QCOMPARE(PRESENTE(pieza<QWidget>(*pagina, "panelCajaIa"))->findChildren<dashboard::ProgressMetric *>().size(),
                 1);
        QCOMPARE(PRESENTE(pieza<dashboard::InfoRow>(*pagina, "cajeroActivo"))->valor()->texto(), QStringLiteral("Carlos"));
        QVERIFY(!pieza<QWidget>(*pagina, "verMasActividad"));
        // Sales, product and low stock are left out, so there is room for the active user at the
        // end.
        QCOMPARE(titulosEn(*pagina, "panelActividadInicio"),
                 (QStringList{"Receta escaneada: R-17", "Usuario activo: Carlos"}));
    }

    void todosLosDerechos() {
        auto pagina = abrirInicio(todosLosPermisos(), &llenarDia);
        QCOMPARE(tarjetas(*pagina),
                 (QStringList{"Ventas de hoy", "Tickets de hoy", "Ganancia estimada", "Productos en inventario",
                              "Stock bajo", "Caducidades proximas", "Recetas escaneadas"}));
        // Four alerts, and here the button to see them all exists; the cashier has two and no
        // button.
        QCOMPARE(titulosEn(*pagina, "panelAlertasInicio"),
                 (QStringList{"Stock bajo", "Caducidades proximas", "Recetas pendientes", "Caja abierta"}));
        QVERIFY(pieza<QWidget>(*pagina, "verTodasAlertas"));
        QVERIFY(pieza<QWidget>(*pagina, "verMasActividad"));
        QVERIFY(pieza<QWidget>(*pagina, "inicioReportesGraficas"));
        QCOMPARE(PRESENTE(pieza<QWidget>(*pagina, "panelCajaIa"))->findChildren<dashboard::ProgressMetric *>().size(), 2);
        // Two sales, the product, the low stock and the prescription: the user falls off the end.
        QCOMPARE(titulosEn(*pagina, "panelActividadInicio"),
                 (QStringList{"Venta realizada: Paracetamol - $50.00", "Venta realizada: Ibuprofeno - $30.00",
                              "Producto agregado con IA: Amoxicilina", "Stock actualizado: Loratadina",
                              "Receta escaneada: R-17"}));
        // Without notifications the panel is absent, not empty.
        QVERIFY(!pieza<QWidget>(*pagina, "panelNotificacionesAdmin"));

        // The first card is "Ventas de hoy". Its action is called directly, as a click would, and
        // must switch to the sales section.
        PRESENTE(pagina->findChild<dashboard::InicioMetricCard *>())->datos().accion();
        QCOMPARE(pagina->estado().seccionActual, PcSection::ventas);
    }

    void soloTresVentasSeMuestranDos() {
        auto pagina = abrirInicio(todosLosPermisos(), [](PcDashboardPageState &e) {
            // A product named with the word "null" and an empty customer leave nothing to name the
            // sale by, so its line reads "Ticket".
            e.historialVentas = Json::array({ventaDeHoy("null", 12), ventaDeHoy("A", 1), ventaDeHoy("B", 2)});
            e.historialVentas[0]["cliente"] = "";
        });
        // The third sale, B, is dropped although the list still has room: sales stop at two and
        // the user follows.
        QCOMPARE(titulosEn(*pagina, "panelActividadInicio"),
                 (QStringList{"Venta realizada: Ticket - $12.00", "Venta realizada: A - $1.00", "Usuario activo: Eva"}));
    }

    void gananciaEnSuTarjeta_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("caption");
        // Without profit data the card estimates 26% of the sales: 1000 x 0.26 = 260.
        QTest::newRow("sin datos de ganancia") << 1000.0 << "$260.00" << "26% margen";
        // With no sales the margin shown is 0%, not the estimated 26%.
        QTest::newRow("sin ventas") << 0.0 << "$0.00" << "0% margen";
    }
    void gananciaEnSuTarjeta() {
        QFETCH(double, total);
        QFETCH(QString, valor);
        QFETCH(QString, caption);
        ApiService::aplicarUsuarioActual(todosLosPermisos());
        auto pagina = tablero::abrir();
        // A total of zero leaves the history without a sale, rather than adding one worth nothing.
        if (total > 0)
            pagina->estado().historialVentas = Json::array({ventaDeHoy("X", total)});
        pagina->estado().notificar();
        asentar();
        for (const auto *t : pagina->findChildren<dashboard::InicioMetricCard *>()) {
            if (t->datos().etiqueta == QLatin1String("Ganancia estimada")) {
                QCOMPARE(t->datos().valor, valor);
                QCOMPARE(t->datos().caption, caption);
                // Finding the card ends the test, so reaching the end of the loop means that it
                // was missing.
                return;
            }
        }
        QFAIL("no profit card");
    }

    void cabeceraSinNombreDeFarmacia() {
        auto pagina = abrirInicio(soloVender());
        auto *hero = pieza<dashboard::HeroPanel>(*pagina, "cabeceraInicio");
        // Without a configured name the title falls back to the application's, while the line
        // below uses a placeholder.
        QCOMPARE(hero->titulo()->texto(), QStringLiteral("Boticel"));
        QVERIFY2(hero->subtitulo()->texto().startsWith(QStringLiteral("Farmacia: Nombre de la farmacia  |  Sucursal: ")),
                 qPrintable(hero->subtitulo()->texto()));
        // The user part shows the role, "cajero", and not the name Carlos; the date is that of the
        // fixed clock.
        QVERIFY(hero->subtitulo()->texto().endsWith(QStringLiteral("  |  Usuario: cajero  |  Fecha: 5 de marzo, 2026")));

        pagina->estado().configuracionFarmacia = Json{{"nombre_farmacia", "Farmacia Sol"}};
        // Only the configuration part is notified, which must be enough to refresh the header.
        pagina->estado().notificar(PcDashboardPageState::Parte::configuracion);
        asentar();
        // Looked up again, because the refresh may have replaced the old header.
        hero = pieza<dashboard::HeroPanel>(*pagina, "cabeceraInicio");
        QCOMPARE(hero->titulo()->texto(), QStringLiteral("Farmacia Sol"));
        QVERIFY(hero->subtitulo()->texto().startsWith(QStringLiteral("Farmacia: Farmacia Sol  |  ")));
    }

    // An open register: the opening time (the closing's readers convert a
    // zoned one), the signed-in user when the summary names no cashier.
    void cajaAbiertaDesde() {
        auto pagina = abrirInicio(soloVender(), [](PcDashboardPageState &e) {
            // The time has no zone, so 20:30 is shown as written, 8:30 PM. The empty cashier makes
            // the signed-in Carlos appear.
            e.resumenCorteHoy = Json{{"hora_apertura", "2026-03-05T20:30:00"}, {"cajero", ""}};
        });
        auto *alertas = pieza<QWidget>(*pagina, "panelAlertasInicio");
        QVERIFY(alertas);
        const auto filas = alertas->findChildren<dashboard::ActivityRow *>();
        QVERIFY(!filas.isEmpty());
        // The register's alert comes last in the panel, after any others.
        QCOMPARE(filas.last()->titulo()->texto(), QStringLiteral("Caja abierta"));
        QCOMPARE(filas.last()->subtitulo()->texto(), QStringLiteral("Abierta desde 8:30 PM - Carlos"));
        const auto progreso = PRESENTE(pieza<QWidget>(*pagina, "panelCajaIa"))->findChildren<dashboard::ProgressMetric *>();
        QVERIFY(!progreso.isEmpty());
        // A known opening time fills the bar completely.
        QCOMPARE(progreso[0]->datos().fraccion, 1.0);
        QCOMPARE(progreso[0]->datos().valor, QStringLiteral("8:30 PM"));
    }

    // A closed register: its alert, the red row without an opening and the cash of the summary.
    void cajaCerrada() {
        auto pagina = abrirInicio(todosLosPermisos(), [](PcDashboardPageState &e) {
            e.historialVentas = Json::array({ventaDeHoy("A", 200)});
            // Names the state, the cash and a cashier, but no opening time.
            e.resumenCorteHoy = Json{{"estado", "Cerrada"}, {"efectivo", 50}, {"cajero", "Luis"}};
        });
        QVERIFY(titulosEn(*pagina, "panelAlertasInicio").contains(QStringLiteral("Caja cerrada")));
        const auto filas = PRESENTE(pieza<QWidget>(*pagina, "panelCajaIa"))->findChildren<dashboard::ProgressMetric *>();
        // Both bars are read by index below, so there must be at least two.
        QVERIFY(filas.size() >= 2);
        QCOMPARE(filas[0]->datos().valor, QStringLiteral("Sin apertura"));
        QCOMPARE(filas[0]->datos().fraccion, 0.0);
        QCOMPARE(filas[1]->datos().valor, QStringLiteral("$50.00"));
        // The cash as a share of the day's sales: 50 of 200 is 0.25.
        QCOMPARE(filas[1]->datos().fraccion, 0.25);
        // A cashier named in the summary wins over the signed-in Eva.
        QCOMPARE(PRESENTE(pieza<dashboard::InfoRow>(*pagina, "cajeroActivo"))->valor()->texto(), QStringLiteral("Luis"));
    }
};

// Supplies main for the class; the moc output is included last because the class is defined in
// this .cpp.
BOTICEL_PRUEBA_MAIN(TestSeccionInicio)
#include "test_seccion_inicio.moc"
