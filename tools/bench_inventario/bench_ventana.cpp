// The real window: a scanned code to its cart line (in the sales section and
// from the home view), the controlled-medicines screen after an inventory
// change and a full load landing, each with 50,000 products beside a small
// or empty inventory.

#include "bench_comun.h"

#include "core/aparte.h"
#include "core/inventario_derivado.h"
#include "pages/asistente/medicamentos_controlados_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace bench {

namespace {

const Json kSucursal = Json{{"id", 3}, {"nombre", "Centro"}, {"farmacia_id", 9}};

std::unique_ptr<PcDashboardPage> dashboard(const Json &lista, PcSection seccion) {
    auto pagina = std::make_unique<PcDashboardPage>();
    PcDashboardPageState &e = pagina->estado();
    e.cargando = false;
    e.productosInventario = lista;
    e.listaSucursales = Json::array({kSucursal});
    e.sucursalVentaPc = kSucursal;
    e.servidorOnline = true;
    e.notificar();
    pagina->resize(1280, 800);
    pagina->show();
    pagina->cambiarSeccion(seccion);
    bench::asentar();
    return pagina;
}

// The list an earlier change replaced, freed. The program prepares a list on
// the pool while its window's thread goes on, so that free runs meanwhile;
// here the preparation holds the thread, and the free would fall within the
// next timed change instead.
void soltado() {
    esperar([] { return aparte::sinSoltar() == 0; });
    aparte::piscina().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

// Median of a few scans, each from the code queued to its cart line painted
// (the way back to the home view before a scan is not what the user waits for).
double escanear(PcDashboardPage &pagina, int &siguiente, bool desdeInicio) {
    std::vector<double> tiempos;
    for (int vez = 0; vez < 5; ++vez) {
        if (desdeInicio) {
            pagina.cambiarSeccion(PcSection::inicio);
            bench::asentar();
        }
        const std::size_t antes = pagina.mostrador().carrito.lineas().size();
        QElapsedTimer reloj;
        reloj.start();
        pagina.ciclo().colaCodigos().encolar(codigo(siguiente++), OrigenCodigo::puenteLocal);
        esperar([&] {
            return pagina.mostrador().carrito.lineas().size() > antes && !pagina.estado().buscandoProductoVenta;
        });
        pagina.repaint();
        bench::asentar();
        tiempos.push_back(double(reloj.nsecsElapsed()) / 1e6);
    }
    return mediana(std::move(tiempos));
}

} // namespace

int ventana() {
    QTemporaryDir carpeta;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    StandInServer server;
    if (!testenv::usarServidor(server))
        return 1;
    ApiService::_fijarSalidaLog([](const QString &) {});
    QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-bench")));
    ApiService::aplicarUsuarioActual(administrador());

    const Json muchos = productos(kProductos);
    const Json pocos = productos(5);
    QHash<QString, Json> porCodigo;
    for (const Json &p : muchos)
        porCodigo.insert(json::texto(json::campo(p, "codigo")), p);
    // The branch lookup by code, as the server answers it: the one product.
    server.setFallback([&](const RecordedRequest &r) {
        if (r.path.startsWith(QLatin1String("/api/sucursales/inventario/"))) {
            const Json p = porCodigo.value(r.queryValue(QStringLiteral("buscar")));
            return ScriptedReply::json(
                Json{{"ok", true}, {"inventario", p.is_null() ? Json::array() : Json::array({p})}});
        }
        return ScriptedReply::json(Json{{"ok", true}});
    });

    // A scan in the sales section, and one arriving on the home view.
    {
        double enVentas[2], desdeInicio[2];
        for (int k = 0; k < 2; ++k) {
            auto pagina = dashboard(k ? muchos : pocos, PcSection::ventas);
            int siguiente = 0;
            enVentas[k] = escanear(*pagina, siguiente, false);
            desdeInicio[k] = escanear(*pagina, siguiente, true);
        }
        linea("scanned code to its cart line", enVentas[1], "the same with 5 products", enVentas[0]);
        linea("scan on the home view to its cart line", desdeInicio[1], "the same with 5 products", desdeInicio[0]);
    }

    // The first scan after a full load, which every accepted sale runs and
    // which replaces the list with the same products: each reload untimed,
    // then its first scan, from the code queued to its cart line painted.
    {
        const QByteArray respuestas[2] = {respuestaInventario(5), respuestaInventario(kProductos)};
        const QByteArray *servida = &respuestas[0];
        server.setFallback([&](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/inventario/listar"))
                return ScriptedReply::raw(200, *servida, "application/json");
            if (r.path.startsWith(QLatin1String("/api/sucursales/inventario/"))) {
                const Json p = porCodigo.value(r.queryValue(QStringLiteral("buscar")));
                return ScriptedReply::json(
                    Json{{"ok", true}, {"inventario", p.is_null() ? Json::array() : Json::array({p})}});
            }
            return ScriptedReply::json(Json{{"ok", true}});
        });
        std::vector<double> primeros[2];
        for (int k = 0; k < 2; ++k) {
            servida = &respuestas[k];
            auto pagina = dashboard(k ? muchos : pocos, PcSection::ventas);
            for (int vez = 0; vez < 5; ++vez) {
                QCoro::waitFor(pagina->ciclo().cargarTodo());
                esperar([&] {
                    const PcDashboardPageState &e = pagina->estado();
                    return !e.cargandoInventario && !e.cargandoMultisucursal && !e.cargandoInventarioSucursal;
                });
                pagina->repaint();
                bench::asentar();
                soltado();
                const std::size_t antes = pagina->mostrador().carrito.lineas().size();
                QElapsedTimer reloj;
                reloj.start();
                pagina->ciclo().colaCodigos().encolar(codigo(vez), OrigenCodigo::puenteLocal);
                esperar([&] {
                    return pagina->mostrador().carrito.lineas().size() > antes &&
                           !pagina->estado().buscandoProductoVenta;
                });
                pagina->repaint();
                bench::asentar();
                primeros[k].push_back(double(reloj.nsecsElapsed()) / 1e6);
            }
            std::sort(primeros[k].begin(), primeros[k].end());
        }
        linea("first scan after a full load (median of 5)", primeros[1][2], "the same with 5 products",
              primeros[0][2]);
        linea("  the slowest of the 5", primeros[1].back(), "the same with 5 products", primeros[0].back());
    }

    // The controlled-medicines screen handed another inventory.
    {
        double ms[2];
        for (int k = 0; k < 2; ++k) {
            const Json &lista = k ? muchos : pocos;
            auto pagina = dashboard(lista, PcSection::controlados);
            auto *controlados = pagina->findChild<MedicamentosControladosPage *>();
            esperar([&] { return controlados && !controlados->cargando(); });
            std::vector<double> tiempos;
            for (int vez = 0; vez < 5; ++vez) {
                // Made away from the window's thread in the program (with what
                // is derived from it), so not timed.
                Json otra = lista;
                InventarioDerivado::Preparado derivado = InventarioDerivado::preparar(otra);
                soltado();
                QElapsedTimer reloj;
                reloj.start();
                PcDashboardPageState &e = pagina->estado();
                aparte::soltar(std::exchange(e.productosInventario, std::move(otra)));
                e.usarInventarioPreparado(std::move(derivado));
                e.notificar(PcDashboardPageState::Parte::inventario);
                pagina->repaint();
                bench::asentar();
                tiempos.push_back(double(reloj.nsecsElapsed()) / 1e6);
            }
            ms[k] = mediana(std::move(tiempos));
        }
        linea("controlled medicines after an inventory change", ms[1], "the same with 5 products", ms[0]);
    }

    // A full load's list landing in the state, with the repaint of the home view.
    {
        double ms[2];
        for (int k = 0; k < 2; ++k) {
            const Json lista = k ? muchos : Json::array();
            auto pagina = dashboard(Json::array(), PcSection::inicio);
            std::vector<double> tiempos;
            for (int vez = 0; vez < 5; ++vez) {
                // Made ready away from the window's thread in the program, so not timed.
                Json copia = lista;
                InventarioDerivado::Preparado derivado = InventarioDerivado::preparar(copia);
                soltado();
                QElapsedTimer reloj;
                reloj.start();
                pagina->ciclo().inventario()._reemplazarInventario(std::move(copia), 3, false, std::move(derivado));
                pagina->estado().notificar();
                pagina->repaint();
                bench::asentar();
                tiempos.push_back(double(reloj.nsecsElapsed()) / 1e6);
            }
            ms[k] = mediana(std::move(tiempos));
        }
        linea("full load landing, with the repaint", ms[1], "the same, empty inventory", ms[0]);
    }
    return 0;
}

} // namespace bench
