// Times the dashboard's hot paths with a generated inventory of 50,000
// products and prints each figure next to a baseline measured in the same run:
//
//   tests/support/with_keyring.sh build/tools/bench_inventario/boticel_bench_inventario
//
// (the keyring wrapper gives the sign-in step its throwaway secure store; add
// -platform offscreen or QT_QPA_PLATFORM=offscreen without a display). Each
// figure is the best of a few runs. Started as "--entrada ORIGIN", it only
// signs in against the stand-in server there and prints the time to an idle
// dashboard and its peak memory; the main run starts itself that way twice,
// serving 5 and then 50,000 products from its own process and counting the
// inventory downloads. The other parts run on their own:
//
//   --registros 100,1000,5000   the record list pages with that many rows
//   --subida 1000               one upload pass of that many offline sales
//   --ventana                   the scan road, the controlled medicines and
//                               a full load landing, on the real window
//   --arranque 9                cold start to the first frame, that many
//                               times, beside a bare QMainWindow's
//   --logo                      the window's thread held by a large ticket
//                               logo, beside its decode there
//   --sesion                    the two sign-ins alone
//   --productos 100000          with --sesion: that many products in the
//                               larger sign-in
//
// Every part takes "--forma real" for products of the server's shape in the
// field (15 keys, about 390 bytes each) instead of this benchmark's own.
//
// With BENCH_ENVOLTURA set (say "heaptrack -o /tmp/ht"), the 50,000-product
// sign-in runs under that command; with BENCH_DETALLE set, it also tells
// where in each full load the window's longest hold ended.

#include "core/app_config.h"
#include "core/inventario_derivado.h"
#include "core/json.h"
#include "core/lectores.h"
#include "core/memoria.h"
#include "core/productos_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "venta/busqueda_venta.h"

#include "bench_comun.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <sched.h>

namespace {

using bench::kProductos;
using bench::linea;
using bench::mediana;
using bench::mejor;

long picoKb() {
    return bench::estadoKb("VmHWM");
}
long residenteKb() {
    return bench::estadoKb("VmRSS");
}

ApiService::LlamadaLista llamadaInventario() {
    return {.exito = ApiService::Exito::Status200Solo,
            .clave = "medicamentos",
            .filtrarTenant = true,
            .permitirSinTenant = true};
}

Json normalizada(const QByteArray &bytes) {
    ApiService::RespuestaHttp reply;
    reply.status = 200;
    reply.encabezados.insert("content-type", "application/json");
    reply.cuerpo = bytes;
    ApiService::ListaApi lista = ApiService::_listaDeRespuesta(reply, llamadaInventario());
    return PcDashboardInventarioCarga::_normalizarInventarioPc(std::move(lista.filas));
}

// The reply after the k-th sale: three products' stock changed from the one before.
QByteArray respuestaTrasVentas(Json lista, int ventas) {
    for (int k = 1; k <= ventas; ++k) {
        for (int j = 0; j < 3; ++j) {
            Json &p = lista[std::size_t((k * 7919 + j * 12347) % int(lista.size()))];
            p["existencia"] = (p["existencia"].get<int>() + 1 + k) % 200;
        }
    }
    return json::aBytes(Json{{"ok", true}, {"medicamentos", std::move(lista)}});
}
constexpr int kVentas = 5;

// What the stand-in server answers for `cuantos` products: the first
// inventory download, then one after each sale. It runs in the parent
// process: its replies, generated and held, are no part of the signed-in
// program's memory, nor is its work the window's.
void servirInventario(StandInServer &server, int cuantos) {
    const Json lista = bench::productos(cuantos);
    auto respuestas = std::make_shared<std::vector<QByteArray>>();
    for (int k = 0; k <= (cuantos > 5 ? kVentas : 0); ++k)
        respuestas->push_back(respuestaTrasVentas(lista, k));
    auto descargas = std::make_shared<std::size_t>(0);
    // The branch's own inventory route answers the same products, as the server does.
    auto deSucursal = std::make_shared<QByteArray>(json::aBytes(Json{{"ok", true}, {"inventario", lista}}));
    auto porCodigo = std::make_shared<QHash<QString, QByteArray>>();
    for (const Json &p : lista)
        porCodigo->insert(json::texto(json::campo(p, "codigo")), json::aBytes(Json{{"ok", true}, {"inventario", Json::array({p})}}));
    auto sucursales = std::make_shared<QByteArray>(json::aBytes(
        Json{{"ok", true}, {"sucursales", Json::array({Json{{"id", 3}, {"nombre", "Centro"}, {"farmacia_id", 9}}})}}));
    server.setFallback([=](const RecordedRequest &r) {
        if (r.path == QLatin1String("/api/inventario/listar")) {
            const std::size_t k = std::min(*descargas, respuestas->size() - 1);
            ++*descargas;
            return ScriptedReply::raw(200, (*respuestas)[k], "application/json");
        }
        if (r.path == QLatin1String("/api/sucursales/listar"))
            return ScriptedReply::raw(200, *sucursales, "application/json");
        if (r.path.startsWith(QLatin1String("/api/sucursales/inventario/"))) {
            const QString buscado = r.queryValue(QStringLiteral("buscar"));
            if (buscado.isEmpty())
                return ScriptedReply::raw(200, *deSucursal, "application/json");
            return ScriptedReply::raw(200, porCodigo->value(buscado, R"({"ok":true,"inventario":[]})"),
                                      "application/json");
        }
        return ScriptedReply::json(Json{{"ok", true}});
    });
}

bool ocioso(const PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    return !e.cargando && !e.cargandoInventario && !e.cargandoMultisucursal && !e.cargandoInventarioSucursal;
}

// The longest the window's thread went without handling events: a timer
// due every millisecond, and the gaps between its calls.
class Latido {
public:
    Latido() {
        _reloj.start();
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
            const qint64 ahora = _reloj.nsecsElapsed();
            if (ahora - _ultimo > _maximo)
                _finMaximo = ahora;
            _maximo = std::max(_maximo, ahora - _ultimo);
            _ultimo = ahora;
            if (alLatir)
                alLatir();
        });
        _timer.start(1);
    }
    void reiniciar() {
        _ultimo = _reloj.nsecsElapsed();
        _maximo = 0;
    }
    void parar() { _timer.stop(); }
    double maximoMs() const { return double(_maximo) / 1e6; }
    double finMaximoMs() const { return double(_finMaximo) / 1e6; }
    double ahoraMs() const { return double(_reloj.nsecsElapsed()) / 1e6; }
    std::function<void()> alLatir;

private:
    QElapsedTimer _reloj;
    QTimer _timer;
    qint64 _ultimo = 0;
    qint64 _maximo = 0;
    qint64 _finMaximo = 0;
};

// After the sign-in: full loads after sales that changed three products each,
// a code scanned as each reply comes (so it meets the load landing), then
// the first keys typed in the sale search. Beside: the same scan and the
// same timer with no load running.
void trasVentas(PcDashboardPage &pagina) {
    pagina.cambiarSeccion(PcSection::ventas);
    bench::asentar();
    Latido latido;
    int siguiente = 0;
    double finEscaneo = -1;
    std::size_t lineasAntes = 0;
    latido.alLatir = [&] {
        if (finEscaneo < 0 && pagina.mostrador().carrito.lineas().size() > lineasAntes &&
            !pagina.estado().buscandoProductoVenta)
            finEscaneo = latido.ahoraMs();
    };
    auto escanear = [&](bool esperarFin) {
        lineasAntes = pagina.mostrador().carrito.lineas().size();
        finEscaneo = -1;
        const double inicio = latido.ahoraMs();
        pagina.ciclo().colaCodigos().encolar(bench::codigo(siguiente++), OrigenCodigo::puenteLocal);
        if (esperarFin) {
            bench::esperar([&] { return finEscaneo >= 0; });
            pagina.repaint();
            bench::asentar();
        }
        return inicio;
    };
    // With no load running.
    std::vector<double> quietos;
    for (int vez = 0; vez < 3; ++vez) {
        const double inicio = escanear(true);
        quietos.push_back(finEscaneo - inicio);
    }
    latido.reiniciar();
    bench::esperar([] { return false; }, 300);
    const double sostenQuieto = latido.maximoMs();

    for (int vez = 0; vez < kVentas; ++vez) {
        const void *antes = &pagina.estado().productosInventario.get_ref<const Json::array_t &>();
        double llegada = -1, enLugar = -1, inicioEscaneo = -1;
        pagina.ciclo().inventario().alRecibirProductos = [&] {
            llegada = latido.ahoraMs();
            inicioEscaneo = escanear(false);
        };
        QMetaObject::Connection cambio = QObject::connect(
            &pagina.estado(), &PcDashboardPageState::cambio, &pagina, [&](PcDashboardPageState::Partes) {
                if (enLugar < 0 && &pagina.estado().productosInventario.get_ref<const Json::array_t &>() != antes)
                    enLugar = latido.ahoraMs();
            });
        latido.reiniciar();
        auto carga = pagina.ciclo().cargarTodo();
        QCoro::waitFor(std::move(carga));
        bench::esperar([&] { return ocioso(pagina) && finEscaneo >= 0; });
        const double sosten = latido.maximoMs();
        QObject::disconnect(cambio);
        pagina.ciclo().inventario().alRecibirProductos = nullptr;
        std::printf("tras_venta %.2f %.2f %.2f\n", enLugar - llegada, sosten, finEscaneo - inicioEscaneo);
        if (qEnvironmentVariableIsSet("BENCH_DETALLE"))
            std::fprintf(stderr, "hold ends %.1f ms after the reply came (list in place at %.1f)\n",
                         latido.finMaximoMs() - llegada, enLugar - llegada);
        bench::asentar();
        InventarioOfflineDb::esperarCopias();
    }
    std::printf("quieto %.2f %.2f\n", bench::mediana(quietos), sostenQuieto);

    // The first key in the sale search, one most products match, then the next ones.
    auto *campo = pagina.findChild<QLineEdit *>(QStringLiteral("busquedaVenta"));
    std::vector<double> teclas;
    for (const QChar letra : QStringLiteral("a\b" "a\b" "a\b" "a")) {
        const bool borrar = letra == QLatin1Char('\b');
        QKeyEvent evento(QEvent::KeyPress, borrar ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                         borrar ? QString() : QString(letra));
        QElapsedTimer reloj;
        reloj.start();
        QApplication::sendEvent(campo, &evento);
        pagina.repaint();
        bench::asentar();
        teclas.push_back(double(reloj.nsecsElapsed()) / 1e6);
    }
    const double primera = teclas.front();
    teclas.erase(teclas.begin());
    std::printf("teclas %.2f %.2f\n", primera, bench::mediana(teclas));
    std::fflush(stdout);
}

// Signs in against the stand-in server at `origen` and waits for the
// dashboard's full load (and the inventory load after it) to end.
int entrada(const QString &origen, bool conVentas) {
    QTemporaryDir carpeta;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    AppConfig::usarServidorDePruebas(origen);
    ApiService::_fijarSalidaLog([](const QString &) {});
    auto token = AuthSessionStorage::saveToken(QStringLiteral("tok-bench"));
    QCoro::waitFor(std::move(token));
    ApiService::aplicarUsuarioActual(bench::administrador());
    const long antes = residenteKb();

    QElapsedTimer reloj;
    reloj.start();
    Latido latido;
    auto pagina = std::make_unique<PcDashboardPage>();
    pagina->resize(1280, 800);
    pagina->show();
    bench::asentar();
    // From here: building and first showing the window is not the load.
    latido.reiniciar();
    auto carga = pagina->ciclo().cargarTodo();
    QCoro::waitFor(std::move(carga));
    bench::asentar();
    // The board's own loads run on after the full load: idle is when none is left.
    bench::esperar([&] {
        const PcDashboardPageState &e = pagina->estado();
        return !e.cargandoInventario && !e.cargandoMultisucursal && !e.cargandoInventarioSucursal;
    });
    bench::asentar();
    const qint64 ms = reloj.elapsed();
    const double sosten = latido.maximoMs();
    latido.parar();
    // The local copy is written on the pool after the dashboard is idle: its
    // memory is the sign-in's too.
    InventarioOfflineDb::esperarCopias();
    std::printf("entrada %lld %ld %ld %ld %zu\n", static_cast<long long>(ms), picoKb(), residenteKb(), antes,
                pagina->estado().productosInventario.size());
    std::printf("sosten_entrada %.2f\n", sosten);
    std::fflush(stdout);
    if (conVentas)
        trasVentas(*pagina);
    return 0;
}

struct Entrada {
    double ms = -1;
    double picoMb = -1;
    double residenteMb = -1;
    qsizetype productos = -1;
    qsizetype descargas = -1; // inventory downloads
    // After each sale: reply to list in place, the window's longest hold, the scan.
    std::vector<double> aLista, sostenes, escaneos;
    double escaneoQuieto = -1, sostenQuieto = -1;
    double primeraTecla = -1, otrasTeclas = -1;
    double sostenEntrada = -1; // the window's longest hold in the sign-in's loads
};

// The sign-in in a process of its own, served from this one.
Entrada medirEntrada(int cuantos) {
    StandInServer server;
    Entrada e;
    if (!server.listen())
        return e;
    servirInventario(server, cuantos);
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList orden = {QCoreApplication::applicationFilePath(), QStringLiteral("--entrada"), server.origin(),
                         QStringLiteral("-platform"), QStringLiteral("offscreen")};
    if (cuantos > 5)
        orden = QProcess::splitCommand(qEnvironmentVariable("BENCH_ENVOLTURA")) + orden << QStringLiteral("--ventas");
    hijo.start(orden.takeFirst(), orden);
    bench::esperar([&] { return hijo.state() == QProcess::NotRunning; }, 300000);
    for (const QByteArray &l : hijo.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> c = l.split(' ');
        if (c.size() == 6 && c[0] == "entrada") {
            e.ms = c[1].toDouble();
            e.picoMb = c[2].toDouble() / 1024.0;
            e.residenteMb = c[3].toDouble() / 1024.0;
            e.productos = c[5].toLongLong();
        } else if (c.size() == 2 && c[0] == "sosten_entrada") {
            e.sostenEntrada = c[1].toDouble();
        } else if (c.size() == 4 && c[0] == "tras_venta") {
            e.aLista.push_back(c[1].toDouble());
            e.sostenes.push_back(c[2].toDouble());
            e.escaneos.push_back(c[3].toDouble());
        } else if (c.size() == 3 && c[0] == "quieto") {
            e.escaneoQuieto = c[1].toDouble();
            e.sostenQuieto = c[2].toDouble();
        } else if (c.size() == 3 && c[0] == "teclas") {
            e.primeraTecla = c[1].toDouble();
            e.otrasTeclas = c[2].toDouble();
        }
    }
    // At the sign-in: not the full loads after it, nor a scan's lookup.
    e.descargas = -qsizetype(e.aLista.size());
    for (const RecordedRequest &r : server.requests()) {
        e.descargas += r.path == QLatin1String("/api/inventario/listar") ||
                       (r.path.startsWith(QLatin1String("/api/sucursales/inventario/")) &&
                        r.queryValue(QStringLiteral("buscar")).isEmpty());
    }
    return e;
}

Json ventaRapida(const PcDashboardPageState &estado, const QString &texto) {
    return estado.catalogoRapido().productos(estado.busquedaGlobal, texto);
}

// Sign-in to an idle dashboard, each in a process of its own.
int sesion(int cuantos = kProductos) {
    const Entrada pocos = medirEntrada(5);
    const Entrada muchos = medirEntrada(cuantos);
    const QByteArray que = QStringLiteral("sign-in to idle dashboard, %L1 products").arg(cuantos).toUtf8();
    linea(que.constData(), muchos.ms, "the same with 5 products", pocos.ms);
    linea("  window's longest hold in it", muchos.sostenEntrada, "the same with 5 products", pocos.sostenEntrada);
    std::printf("    products loaded: %lld and %lld\n", static_cast<long long>(muchos.productos),
                static_cast<long long>(pocos.productos));
    std::printf("    inventory downloads: %lld and %lld (5)\n", static_cast<long long>(muchos.descargas),
                static_cast<long long>(pocos.descargas));
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "peak memory, the larger inventory", muchos.picoMb,
                "the same with 5 products", pocos.picoMb);
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "resident after the load", muchos.residenteMb,
                "the same with 5 products", pocos.residenteMb);
    if (muchos.aLista.empty())
        return 0;
    // The baseline: one serial parse of the same bytes, on one thread.
    const QByteArray tras = respuestaTrasVentas(bench::productos(cuantos), 1);
    const double parse = mejor(3, [&] {
        const Json arbol = Json::parse(tras.constBegin(), tras.constEnd());
        (void)arbol;
    });
    const auto peor = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("after a sale that changed 3 products (%zu full loads):\n", muchos.aLista.size());
    linea("  reply to list in place, median", mediana(muchos.aLista), "one serial parse, one thread", parse);
    linea("  the slowest", peor(muchos.aLista), "one serial parse, one thread", parse);
    linea("  window's longest hold in a full load", peor(muchos.sostenes), "the same, no load running",
          muchos.sostenQuieto);
    linea("  scan as the reply comes, to its cart line", mediana(muchos.escaneos), "the same scan, no load",
          muchos.escaneoQuieto);
    linea("  the slowest such scan", peor(muchos.escaneos), "the same scan, no load", muchos.escaneoQuieto);
    linea("first key in the sale search, painted", muchos.primeraTecla, "the keys after it (median)",
          muchos.otrasTeclas);
    return 0;
}

} // namespace

// "--nucleos N": the process and the sign-ins it starts run on the first N
// cores alone, as on a shop's PC (the pool sizes itself from them).
void fijarNucleos(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--nucleos") != 0)
            continue;
        const int nucleos = std::atoi(argv[i + 1]);
        cpu_set_t conjunto;
        CPU_ZERO(&conjunto);
        for (int c = 0; c < nucleos; ++c)
            CPU_SET(c, &conjunto);
        if (nucleos < 1 || sched_setaffinity(0, sizeof conjunto, &conjunto) != 0)
            std::fprintf(stderr, "cannot run on %d cores\n", nucleos);
    }
    cpu_set_t propio;
    CPU_ZERO(&propio);
    sched_getaffinity(0, sizeof propio, &propio);
    double carga[3] = {0, 0, 0};
    getloadavg(carga, 3);
    std::printf("on %d cores; load average %.2f %.2f %.2f\n", CPU_COUNT(&propio), carga[0], carga[1], carga[2]);
}

int main(int argc, char **argv) {
    fijarNucleos(argc, argv);
    // As the program's own main does.
    memoria::ajustarAsignador();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto valor = [&](const char *opcion) {
        const qsizetype i = args.indexOf(QLatin1String(opcion));
        return i >= 0 && i + 1 < args.size() ? std::optional<QString>(args[i + 1]) : std::nullopt;
    };
    if (valor("--forma") == QStringLiteral("real"))
        bench::usarForma(bench::Forma::real);
    if (const auto origen = valor("--entrada"))
        return entrada(*origen, args.contains(QStringLiteral("--ventas")));
    if (const auto lista = valor("--registros")) {
        QList<int> cuantas;
        for (const QString &n : lista->split(QLatin1Char(',')))
            cuantas << n.toInt();
        return bench::registros(cuantas);
    }
    if (const auto n = valor("--subida"))
        return bench::subida(n->toInt());
    if (args.contains(QStringLiteral("--ventana")))
        return bench::ventana();
    if (const auto n = valor("--arranque"))
        return bench::arranque(n->toInt());
    if (args.contains(QStringLiteral("--logo")))
        return bench::logo();
    if (args.contains(QStringLiteral("--sesion")))
        return sesion(valor("--productos").value_or(QString::number(kProductos)).toInt());

    ApiService::_fijarSalidaLog([](const QString &) {});
    ApiService::aplicarUsuarioActual(bench::administrador());
    const QByteArray bytes = bench::respuestaInventario(kProductos);
    std::printf("%d products of the %s shape, %.1f MB of JSON (%lld bytes a product)\n\n", kProductos,
                bench::forma() == bench::Forma::real ? "field's" : "benchmark's own", double(bytes.size()) / 1e6,
                static_cast<long long>(bytes.size() / kProductos));

    // Reply bytes to the normalised list. Each run frees what it built, as
    // the parses beside it do, so no run keeps its tree for after the clock.
    // The library's own parse, on one thread: the program's parses a large
    // reply in pieces on the pool.
    const double parse = mejor(3, [&] {
        const Json arbol = Json::parse(bytes.constBegin(), bytes.constEnd());
        (void)arbol;
    });
    const double qjson = mejor(3, [&] { (void)QJsonDocument::fromJson(bytes); });
    const double decodificar = mejor(3, [&] { (void)normalizada(bytes); });
    Json lista = normalizada(bytes);
    linea("reply bytes -> normalised list", decodificar, "one ordered_json parse", parse);
    linea("", decodificar, "one QJsonDocument parse", qjson);

    // A filter keystroke.
    const QString consulta = QStringLiteral("amox");
    qsizetype cuentaPlana = 0;
    const double plano = mejor(10, [&] {
        cuentaPlana = 0;
        for (const Json &p : lista)
            cuentaPlana += lectores::_texto(json::campo(p, "nombre")).contains(consulta, Qt::CaseInsensitive);
    });
    qsizetype cuenta = 0;
    const double textos = mejor(1, [&] { (void)InventarioDerivado(lista).contar(consulta); });
    const InventarioDerivado derivado(lista);
    (void)derivado.contar(consulta);
    const double filtro = mejor(10, [&] { cuenta = derivado.contar(consulta); });
    linea("filter keystroke (count of matches)", filtro, "plain contains over names", plano);
    linea("search texts, once per inventory", textos, "plain contains over names", plano);
    if (cuenta != static_cast<qsizetype>(lectores::_filtrar(lista, consulta).size()))
        std::printf("    MISMATCH with the record filter\n");
    std::printf("    %lld matches (%lld by name alone)\n", static_cast<long long>(cuenta),
                static_cast<long long>(cuentaPlana));

    // Derived lists.
    const QDate hoy = QDate::currentDate();
    auto comparar = [&](const char *que, const std::function<Json()> &derivada, const std::function<Json()> &llana) {
        Json a, b;
        const double d = mejor(3, [&] { a = derivada(); });
        const double l = mejor(3, [&] { b = llana(); });
        linea(que, d, "plain loop", l);
        if (a != b)
            std::printf("    MISMATCH: %zu vs %zu\n", a.size(), b.size());
    };
    comparar(
        "productosStockBajo", [&] { return productos::productosStockBajo(lista); },
        [&] {
            Json r = Json::array();
            for (const Json &p : lista)
                if (p["existencia"].get<qint64>() <= p["stock_minimo"].get<double>())
                    r.push_back(p);
            return r;
        });
    comparar(
        "productosPorCaducar", [&] { return productos::productosPorCaducar(lista); },
        [&] {
            Json r = Json::array();
            const QDate limite = hoy.addDays(30);
            for (const Json &p : lista) {
                const QDate f =
                    QDate::fromString(QString::fromStdString(p["caducidad"].get<std::string>()), Qt::ISODate);
                if (f >= hoy && f <= limite)
                    r.push_back(p);
            }
            return r;
        });
    comparar(
        "productosConImagen", [&] { return productos::productosConImagen(lista); },
        [&] {
            Json r = Json::array();
            for (const Json &p : lista)
                if (p.contains("imagen_url"))
                    r.push_back(p);
            return r;
        });

    // A keystroke in the inventory section, with its repaint.
    {
        auto pagina = std::make_unique<PcDashboardPage>();
        pagina->estado().cargando = false;
        pagina->estado().productosInventario = lista;
        pagina->estado().notificar();
        pagina->resize(1280, 800);
        pagina->show();
        pagina->cambiarSeccion(PcSection::inventario);
        bench::asentar();
        QLineEdit *campo = pagina->busquedaGlobalController();
        int n = 0;
        const double tecla = mejor(10, [&] {
            campo->setText(++n % 2 ? QStringLiteral("amox") : QStringLiteral("amo"));
            pagina->repaint();
            bench::asentar();
        });
        linea("keystroke in the inventory section", tecla, "plain contains over names", plano);
    }
    // A keystroke in the sale search: the quick list, then with the section's repaint.
    {
        auto pagina = std::make_unique<PcDashboardPage>();
        pagina->estado().cargando = false;
        pagina->estado().productosInventario = lista;
        pagina->estado().notificar();
        const double unaVez = mejor(1, [&] {
            const InventarioDerivado nuevo(lista);
            (void)venta::CatalogoRapidoPc(lista, nuevo).productos(QString(), QStringLiteral("zzz"));
        });
        linea("quick list's order and texts, once", unaVez, "plain contains over names", plano);
        const double orden = mejor(1, [&] { (void)productos::_ordenProductosInventarioPc(lista); });
        linea("  of which the order", orden, "plain contains over names", plano);
        for (const QString &texto : {QStringLiteral("amox"), QStringLiteral("750000039595"), QStringLiteral("zzz")}) {
            qsizetype planos = 0;
            const double base = mejor(10, [&] {
                planos = 0;
                for (const Json &p : lista)
                    planos += lectores::_texto(json::campo(p, "nombre")).contains(texto, Qt::CaseInsensitive);
            });
            Json rapida;
            const double ms = mejor(10, [&] { rapida = ventaRapida(pagina->estado(), texto); });
            const QByteArray que = QStringLiteral("sale quick list \"%1\"").arg(texto).toUtf8();
            linea(que.constData(), ms, "plain contains over names", base);
            Json entera;
            const double antes = mejor(3, [&] { entera = venta::_productosVentaRapidaPc(lista, QString(), texto); });
            linea("  the same, over the whole inventory", antes, "plain contains over names", base);
            if (rapida != entera)
                std::printf("    MISMATCH with the whole-inventory quick list\n");
            std::printf("    %zu shown\n", rapida.size());
        }
        pagina->resize(1280, 800);
        pagina->show();
        pagina->cambiarSeccion(PcSection::ventas);
        bench::asentar();
        auto *campo = pagina->findChild<QLineEdit *>(QStringLiteral("busquedaVenta"));
        campo->setText(QStringLiteral("amo"));
        int n = 0;
        const double tecla = mejor(10, [&] {
            // Typed, so the field tells the section as a user's key does.
            const bool borrar = n++ % 2;
            QKeyEvent evento(QEvent::KeyPress, borrar ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier,
                             borrar ? QString() : QStringLiteral("x"));
            QApplication::sendEvent(campo, &evento);
            pagina->repaint();
            bench::asentar();
        });
        linea("keystroke in the sale search", tecla, "plain contains over names", plano);
        const double repintar = mejor(10, [&] {
            pagina->repaint();
            bench::asentar();
        });
        linea("", tecla, "the section's repaint alone", repintar);
    }
    lista = Json();

    return sesion();
}
