// Times one top-bar keystroke over 50,000 products in the inventory
// section's catalogue: the table model refilled from the search, and the
// whole keystroke with the section's repaint.
//
//   QT_QPA_PLATFORM=offscreen build-rel/tools/bench_catalogo_inventario/boticel_bench_catalogo_inventario
//
// Each figure is the best of ten runs.

#include "core/inventario_derivado.h"
#include "core/json.h"
#include "core/productos_pc.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/seccion_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/tabla_limitada.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr int kProductos = 50000;

const char *const kPalabras[] = {"Paracetamol", "Ibuprofeno", "Amoxicilina", "Omeprazol", "Loratadina",
                                 "Metformina",  "Naproxeno",  "Ácido",       "Fólico",    "Vitamina",
                                 "Jarabe",      "Tabletas",   "Cápsulas",    "Pomada",    "Gotas"};

// The fixed seed gives the same rows on every run, so figures can be compared between builds. The
// rows go through the inventory normalisation before the page's state gets them.
Json inventario() {
    QRandomGenerator azar(26);
    Json filas = Json::array();
    for (int i = 0; i < kProductos; ++i) {
        // bounded() excludes its upper end, so the 15 words give indexes 0 to 14 and the array can
        // grow without touching this line.
        auto palabra = [&] { return std::string(kPalabras[azar.bounded(int(std::size(kPalabras)))]); };
        filas.push_back({{"id", i + 1},
                         {"codigo", std::to_string(7500000000000LL + i)},
                         {"nombre", palabra() + ' ' + palabra() + ' ' + std::to_string(azar.bounded(5, 1000)) + " mg"},
                         {"existencia", azar.bounded(0, 80)},
                         {"precio_venta", azar.bounded(10, 900) + 0.5},
                         {"laboratorio", "Laboratorios Norte"},
                         {"farmacia_id", 1},
                         {"sucursal_id", 1}});
    }
    return productos::_normalizarInventarioPc(std::move(filas));
}

// Keeps the fastest run, the one least disturbed by the rest of the machine. Nanoseconds over 1e6
// give milliseconds: 2,500,000 ns is 2.5. With `veces` at 0 the step never runs and the largest
// double comes back.
double mejor(int veces, const std::function<void()> &paso) {
    double minimo = std::numeric_limits<double>::max();
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        paso();
        minimo = std::min(minimo, reloj.nsecsElapsed() / 1e6);
    }
    return minimo;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ApiService::aplicarUsuarioActual(Json{{"id", 1}, {"rol", "admin"}, {"farmacia_id", 1}, {"sucursal_id", 1}});

    PcDashboardPage pagina;
    PcDashboardPageState &estado = pagina.estado();
    // The state is filled by hand in place of a load; notificar() comes after the last field, so
    // listeners find the branch and the products together.
    estado.cargando = false;
    estado.listaSucursales = Json::array({Json{{"id", 1}, {"nombre", "Centro"}, {"activa", true}}});
    estado.sucursalVentaPc = estado.listaSucursales[0];
    estado.productosInventario = inventario();
    estado.notificar();
    pagina.resize(1400, 900);
    pagina.show();
    pagina.cambiarSeccion(PcSection::inventario);
    // Lets the section change and the first paint finish, so that neither falls inside a timed
    // run.
    QApplication::processEvents();
    auto *seccion = pagina.findChild<SeccionInventario *>();
    if (!seccion || !seccion->tabla()) {
        std::fprintf(stderr, "the inventory section did not open\n");
        return 1;
    }
    // The search texts are worked out once per inventory, before any keystroke.
    (void)estado.inventarioDerivado().contar(QStringLiteral("x"));

    // Shared by the two keystroke measures so the text differs on every run: odd counts search
    // "amox", even ones "amo". The first measure ends at 10, so the second starts with "amox".
    // Setting a QLineEdit to the text it already holds emits no textChanged, and such a run would
    // time nothing but the repaint.
    int n = 0;
    const double modelo = mejor(10, [&] {
        const QString busqueda = ++n % 2 ? QStringLiteral("amox") : QStringLiteral("amo");
        seccion->tabla()->mostrar(estado.productosInventario, estado.inventarioDerivado().posiciones(busqueda));
    });
    QLineEdit *campo = pagina.busquedaGlobalController();
    const double tecla = mejor(10, [&] {
        campo->setText(++n % 2 ? QStringLiteral("amox") : QStringLiteral("amo"));
        // repaint() paints before it returns; processEvents() then runs whatever the keystroke
        // left queued, so that work is timed too.
        pagina.repaint();
        QApplication::processEvents();
    });
    // The share of the figure above that is plain painting; the difference between the two is
    // roughly the cost of the search and the refill.
    const double pintado = mejor(10, [&] {
        pagina.repaint();
        QApplication::processEvents();
    });
    // The row count belongs to the last text typed, "amo", since `n` ends at 20.
    std::printf("%d products, %d rows shown\n", kProductos, seccion->tabla()->filas());
    std::printf("table model refilled for one keystroke: %.2f ms\n", modelo);
    std::printf("keystroke in the inventory section with its repaint: %.2f ms\n", tecla);
    std::printf("repaint of the dashboard alone (no keystroke): %.2f ms\n", pintado);
    return 0;
}
