// Times the dashboard's hot paths with a generated inventory of 50,000
// products and prints each figure next to a baseline measured in the same run:
//
//   tests/support/with_keyring.sh build/tools/bench_inventario/boticel_bench_inventario
//
// (the keyring wrapper gives the sign-in step its throwaway secure store; add
// -platform offscreen or QT_QPA_PLATFORM=offscreen without a display). Each
// figure is the best of a few runs. Started as "--entrada N", it only signs in
// against a stand-in server listing N products and prints the time to an idle
// dashboard and the peak memory; the main run starts itself that way twice.

#include "core/inventario_derivado.h"
#include "core/json.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "venta/busqueda_venta.h"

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

namespace {

constexpr int kProductos = 50000;

const char *const kPalabras[] = {"Paracetamol", "Ibuprofeno", "Amoxicilina", "Omeprazol", "Loratadina",
                                 "Metformina",  "Naproxeno",  "Ácido",       "Fólico",    "Vitamina",
                                 "Niño",        "Jarabe",     "Tabletas",    "Cápsulas",  "Suspensión",
                                 "Pomada",      "Gotas",      "Óptico",      "Ampolleta", "Crema"};
const char *const kLaboratorios[] = {"Laboratorios Norte", "Farmacéutica Sol", "Genéricos Unión",
                                     "Química del Valle", "Bioquímica Río"};
const char *const kCategorias[] = {"Analgésicos", "Antibióticos", "Antiácidos", "Vitaminas", "Dermatología",
                                   "Pediatría"};

Json producto(int i, QRandomGenerator &azar) {
    auto palabra = [&] { return std::string(kPalabras[azar.bounded(int(std::size(kPalabras)))]); };
    const std::string nombre = palabra() + ' ' + palabra() + ' ' + std::to_string(azar.bounded(5, 1000)) + " mg";
    const QDate caducidad = QDate::currentDate().addDays(azar.bounded(-200, 900));
    Json p{
        {"id", 100000 + i},
        {"farmacia_id", 9},
        {"sucursal_id", 3},
        {"codigo", std::to_string(7500000000000LL + i * 7919LL)},
        {"nombre", nombre},
        {"principio_activo", palabra()},
        {"laboratorio", kLaboratorios[azar.bounded(int(std::size(kLaboratorios)))]},
        {"marca", palabra()},
        {"presentacion", "Caja con " + std::to_string(azar.bounded(6, 60)) + " piezas"},
        {"categoria", kCategorias[azar.bounded(int(std::size(kCategorias)))]},
    };
    const double precio = azar.bounded(500, 250000) / 100.0;
    if (i % 4 == 0)
        p["precio_venta"] = QString::number(precio, 'f', 2).toStdString();
    else
        p["precio_venta"] = precio;
    p["precio_compra"] = precio * 0.6;
    p["existencia"] = azar.bounded(0, 200);
    p["stock_minimo"] = azar.bounded(5, 20);
    p["caducidad"] = caducidad.toString(Qt::ISODate).toStdString();
    p["lote"] = QStringLiteral("L%1").arg(azar.bounded(10000, 99999)).toStdString();
    if (i % 2 == 0)
        p["descripcion"] = "Uso según indicación médica.";
    if (i % 3 == 0)
        p["imagen_url"] = "/uploads/productos/" + std::to_string(100000 + i) + ".jpg";
    p["activo"] = true;
    return p;
}

QByteArray respuestaInventario(int cuantos) {
    QRandomGenerator azar(20251216);
    Json filas = Json::array();
    for (int i = 0; i < cuantos; ++i)
        filas.push_back(producto(i, azar));
    return json::aBytes(Json{{"ok", true}, {"medicamentos", std::move(filas)}});
}

Json administrador() {
    return Json{{"id", 1},        {"nombre", "Ana"}, {"usuario", "ana"}, {"correo", "ana@farmacia.mx"},
                {"rol", "admin"}, {"farmacia_id", 9}, {"sucursal_id", 3}};
}

// Best of `veces` runs, in milliseconds.
double mejor(int veces, const std::function<void()> &paso) {
    double minimo = 1e300;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        paso();
        minimo = std::min(minimo, double(reloj.nsecsElapsed()) / 1e6);
    }
    return minimo;
}

void linea(const char *que, double ms, const char *base, double msBase) {
    std::printf("%-44s %9.2f ms   %-30s %9.2f ms   x%.2f\n", que, ms, base, msBase, msBase > 0 ? ms / msBase : 0.0);
    std::fflush(stdout);
}

// A line of /proc/self/status in kB ("VmHWM": the peak resident size of
// this process image; getrusage would count the parent's from before exec).
long estadoKb(const char *clave) {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : estado.readAll().split('\n')) {
        if (l.startsWith(clave))
            return l.mid(qstrlen(clave) + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long picoKb() { return estadoKb("VmHWM"); }
long residenteKb() { return estadoKb("VmRSS"); }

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

// Signs in against a stand-in server listing `cuantos` products and waits for
// the dashboard's full load (and the inventory load after it) to end.
int entrada(int cuantos) {
    QTemporaryDir carpeta;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    const QByteArray inventario = respuestaInventario(cuantos);
    StandInServer server;
    if (!testenv::usarServidor(server))
        return 1;
    ApiService::_fijarSalidaLog([](const QString &) {});
    server.setFallback([&](const RecordedRequest &r) {
        if (r.path == QLatin1String("/api/inventario/listar"))
            return ScriptedReply::raw(200, inventario, "application/json");
        return ScriptedReply::json(Json{{"ok", true}});
    });
    auto token = AuthSessionStorage::saveToken(QStringLiteral("tok-bench"));
    QCoro::waitFor(std::move(token));
    ApiService::aplicarUsuarioActual(administrador());
    const long antes = residenteKb();

    QElapsedTimer reloj;
    reloj.start();
    auto pagina = std::make_unique<PcDashboardPage>();
    pagina->resize(1280, 800);
    pagina->show();
    QApplication::processEvents();
    auto carga = pagina->ciclo().cargarTodo();
    QCoro::waitFor(std::move(carga));
    QApplication::processEvents();
    const qint64 ms = reloj.elapsed();
    std::printf("entrada %d %lld %ld %ld %ld %zu\n", cuantos, static_cast<long long>(ms), picoKb(), residenteKb(),
                antes, pagina->estado().productosInventario.size());
    return 0;
}

struct Entrada {
    double ms = -1;
    double picoMb = -1;
    double residenteMb = -1;
    qsizetype productos = -1;
};

Entrada medirEntrada(int cuantos) {
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--entrada"), QString::number(cuantos), QStringLiteral("-platform"),
                QStringLiteral("offscreen")});
    hijo.waitForFinished(300000);
    Entrada e;
    for (const QByteArray &l : hijo.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> c = l.split(' ');
        if (c.size() == 7 && c[0] == "entrada") {
            e.ms = c[2].toDouble();
            e.picoMb = c[3].toDouble() / 1024.0;
            e.residenteMb = c[4].toDouble() / 1024.0;
            e.productos = c[6].toLongLong();
        }
    }
    return e;
}

Json ventaRapida(const PcDashboardPageState &estado, const QString &texto) {
    return estado.catalogoRapido().productos(estado.busquedaGlobal, texto);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--entrada")); i >= 0 && i + 1 < args.size())
        return entrada(args[i + 1].toInt());

    ApiService::_fijarSalidaLog([](const QString &) {});
    ApiService::aplicarUsuarioActual(administrador());
    const QByteArray bytes = respuestaInventario(kProductos);
    std::printf("%d products, %.1f MiB of JSON\n\n", kProductos, double(bytes.size()) / (1024.0 * 1024.0));

    // Reply bytes to the normalised list.
    const double parse = mejor(3, [&] { (void)json::desdeBytes(bytes); });
    const double qjson = mejor(3, [&] { (void)QJsonDocument::fromJson(bytes); });
    Json lista;
    const double decodificar = mejor(3, [&] { lista = normalizada(bytes); });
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
    comparar("productosStockBajo", [&] { return productos::productosStockBajo(lista); }, [&] {
        Json r = Json::array();
        for (const Json &p : lista)
            if (p["existencia"].get<qint64>() <= p["stock_minimo"].get<double>())
                r.push_back(p);
        return r;
    });
    comparar("productosPorCaducar", [&] { return productos::productosPorCaducar(lista); }, [&] {
        Json r = Json::array();
        const QDate limite = hoy.addDays(30);
        for (const Json &p : lista) {
            const QDate f = QDate::fromString(QString::fromStdString(p["caducidad"].get<std::string>()), Qt::ISODate);
            if (f >= hoy && f <= limite)
                r.push_back(p);
        }
        return r;
    });
    comparar("productosConImagen", [&] { return productos::productosConImagen(lista); }, [&] {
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
        QApplication::processEvents();
        QLineEdit *campo = pagina->busquedaGlobalController();
        int n = 0;
        const double tecla = mejor(10, [&] {
            campo->setText(++n % 2 ? QStringLiteral("amox") : QStringLiteral("amo"));
            pagina->repaint();
            QApplication::processEvents();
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
        QApplication::processEvents();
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
            QApplication::processEvents();
        });
        linea("keystroke in the sale search", tecla, "plain contains over names", plano);
    }
    lista = Json();

    // Sign-in to an idle dashboard, each in a process of its own.
    const Entrada pocos = medirEntrada(5);
    const Entrada muchos = medirEntrada(kProductos);
    linea("sign-in to idle dashboard, 50,000 products", muchos.ms, "the same with 5 products", pocos.ms);
    std::printf("    products loaded: %lld and %lld\n", static_cast<long long>(muchos.productos),
                static_cast<long long>(pocos.productos));
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "peak memory, 50,000 products", muchos.picoMb,
                "the same with 5 products", pocos.picoMb);
    std::printf("%-44s %9.1f MB   %-30s %9.1f MB\n", "resident after the load", muchos.residenteMb,
                "the same with 5 products", pocos.residenteMb);
    return 0;
}
