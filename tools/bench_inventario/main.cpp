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
// sign-in runs under that command.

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
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using bench::kProductos;
using bench::linea;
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

// What the stand-in server answers for `cuantos` products. It runs in the
// parent process: its replies, generated and held, are no part of the
// signed-in program's memory.
void servirInventario(StandInServer &server, int cuantos) {
    auto inventario = std::make_shared<QByteArray>(bench::respuestaInventario(cuantos));
    // The branch's own inventory route answers the same products, as the server does.
    auto deSucursal = std::make_shared<QByteArray>(
        json::aBytes(Json{{"ok", true}, {"inventario", json::campo(json::desdeBytes(*inventario), "medicamentos")}}));
    auto sucursales = std::make_shared<QByteArray>(json::aBytes(
        Json{{"ok", true}, {"sucursales", Json::array({Json{{"id", 3}, {"nombre", "Centro"}, {"farmacia_id", 9}}})}}));
    server.setFallback([=](const RecordedRequest &r) {
        if (r.path == QLatin1String("/api/inventario/listar"))
            return ScriptedReply::raw(200, *inventario, "application/json");
        if (r.path == QLatin1String("/api/sucursales/listar"))
            return ScriptedReply::raw(200, *sucursales, "application/json");
        if (r.path.startsWith(QLatin1String("/api/sucursales/inventario/")))
            return ScriptedReply::raw(200, *deSucursal, "application/json");
        return ScriptedReply::json(Json{{"ok", true}});
    });
}

// Signs in against the stand-in server at `origen` and waits for the
// dashboard's full load (and the inventory load after it) to end.
int entrada(const QString &origen) {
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
    auto pagina = std::make_unique<PcDashboardPage>();
    pagina->resize(1280, 800);
    pagina->show();
    bench::asentar();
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
    // The local copy is written on the pool after the dashboard is idle: its
    // memory is the sign-in's too.
    InventarioOfflineDb::esperarCopias();
    std::printf("entrada %lld %ld %ld %ld %zu\n", static_cast<long long>(ms), picoKb(), residenteKb(), antes,
                pagina->estado().productosInventario.size());
    std::fflush(stdout);
    return 0;
}

struct Entrada {
    double ms = -1;
    double picoMb = -1;
    double residenteMb = -1;
    qsizetype productos = -1;
    qsizetype descargas = -1; // inventory downloads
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
        orden = QProcess::splitCommand(qEnvironmentVariable("BENCH_ENVOLTURA")) + orden;
    hijo.start(orden.takeFirst(), orden);
    bench::esperar([&] { return hijo.state() == QProcess::NotRunning; }, 300000);
    for (const QByteArray &l : hijo.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> c = l.split(' ');
        if (c.size() == 6 && c[0] == "entrada") {
            e.ms = c[1].toDouble();
            e.picoMb = c[2].toDouble() / 1024.0;
            e.residenteMb = c[3].toDouble() / 1024.0;
            e.productos = c[5].toLongLong();
        }
    }
    e.descargas = 0;
    for (const RecordedRequest &r : server.requests()) {
        e.descargas += r.path == QLatin1String("/api/inventario/listar") ||
                       r.path.startsWith(QLatin1String("/api/sucursales/inventario/"));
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
    std::printf("    products loaded: %lld and %lld\n", static_cast<long long>(muchos.productos),
                static_cast<long long>(pocos.productos));
    std::printf("    inventory downloads: %lld and %lld (5)\n", static_cast<long long>(muchos.descargas),
                static_cast<long long>(pocos.descargas));
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "peak memory, the larger inventory", muchos.picoMb,
                "the same with 5 products", pocos.picoMb);
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "resident after the load", muchos.residenteMb,
                "the same with 5 products", pocos.residenteMb);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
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
        return entrada(*origen);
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
