// The record list pages opened with many rows, and one upload pass of the
// offline sales beside the same POSTs sent from a plain Qt loop.

#include "bench_comun.h"

#include "pages/caja/cancelaciones_page.h"
#include "pages/caja/historial_cortes_page.h"
#include "pages/caja/historial_ventas_page.h"
#include "pages/caja/ventas_pendientes_page.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/page_host.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace bench {

namespace {

Json venta(int i) {
    // The fields vary with i so the rows differ: i = 17 gives id 5017, total 117 and "cancelada",
    // since 17 % 17 is 0. "Tarjeta" comes up when i is a multiple of 3.
    return Json{{"id", 5000 + i},
                {"folio", "V-" + std::to_string(5000 + i)},
                {"fecha", "2026-11-" + std::to_string(1 + i % 28) + "T10:15:00"},
                {"total", 100 + i % 900},
                {"metodo_pago", i % 3 ? "Efectivo" : "Tarjeta"},
                {"estado", i % 17 ? "completada" : "cancelada"},
                {"cliente_nombre", "Cliente " + std::to_string(i % 40)},
                {"usuario_nombre", "Ana"},
                {"farmacia_id", 9},
                {"sucursal_id", 3}};
}

Json corte(int i) {
    return Json{{"id", 900 + i},      {"fecha", "2026-11-01T21:00:00"}, {"total", 15000 + i},
                {"ventas_count", 40}, {"usuario_nombre", "Ana"},        {"estado", "cerrado"},
                {"farmacia_id", 9}};
}

// The page shown in a host until it has loaded and laid out its rows.
template <typename Pagina> double abrir() {
    // Started before the host exists, so building the page counts as well as loading and painting
    // it.
    QElapsedTimer reloj;
    reloj.start();
    auto host = std::make_unique<PageHost>();
    host->push(new QWidget);
    auto *pagina = new Pagina;
    host->push(pagina);
    host->resize(900, 900);
    host->show();
    esperar([&] { return !pagina->cargando(); });
    host->repaint();
    bench::asentar();
    // Read before the host is torn down, so freeing the page and its rows is left out of the
    // figure.
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    host.reset();
    // Runs the deletions still queued by deleteLater, which would otherwise fall within the next
    // page's time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// The uuid is distinct for each i within a batch, while the product repeats every 50: i = 53 gives
// "bench-53", medicamento_id 100003 and cantidad 3. The same items go under both keys.
Json pendiente(int i) {
    const Json items = Json::array({Json{{"medicamento_id", 100000 + i % 50},
                                         {"cantidad", 1 + i % 3},
                                         {"precio_venta", 35.5},
                                         {"nombre", "Paracetamol 500 mg"}}});
    return Json{{"uuid_venta_local", "bench-" + std::to_string(i)},
                {"items_json", items},
                {"productos_ticket_json", items},
                {"cliente_nombre", "Cliente general"},
                {"farmacia_id", 9},
                {"sucursal_id", 3},
                {"metodo_pago", "Efectivo"},
                {"subtotal_sin_impuesto", 35.5},
                {"impuesto_total", 0},
                {"total_con_impuesto", 35.5},
                {"total", 35.5},
                {"usuario_id", 1},
                {"usuario_nombre", "Ana"},
                {"usuario_rol", "admin"}};
}

// Queued quickly: the figures are about reading and marking them.
void guardarPendientes(int cuantas) {
    const QSqlDatabase db = VentasOfflineDb::database();
    QSqlQuery antes = LocalDb::ejecutar(db, QStringLiteral("PRAGMA synchronous"));
    const int sincronia = antes.next() ? antes.value(0).toInt() : 2;
    // Ends the read before the same connection's setting is changed.
    antes.finish();
    // With OFF, SQLite does not wait for the disk to sync, which makes many single inserts quick.
    LocalDb::ejecutar(db, QStringLiteral("PRAGMA synchronous = OFF"));
    for (int i = 0; i < cuantas; ++i)
        VentasOfflineDb::agregarPendiente(pendiente(i));
    // Puts the earlier level back, so the timed work that follows writes with the connection's
    // usual durability.
    LocalDb::ejecutar(db, QStringLiteral("PRAGMA synchronous = ") + QString::number(sincronia));
}

// Must outlive all use of the server and the local files. Members go in reverse order, so the
// server is destroyed before the folder is removed.
struct Entorno {
    QTemporaryDir carpeta;
    StandInServer server;
    bool listo = false;

    Entorno() {
        Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
        LocalDb::fijarCarpeta(carpeta.path());
        // The constructor carries on whatever the result, so callers have to check listo before
        // using the server.
        listo = testenv::usarServidor(server);
        ApiService::_fijarSalidaLog([](const QString &) {});
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-bench")));
        ApiService::aplicarUsuarioActual(administrador());
    }
};

} // namespace

// The first entry of cuantas is the baseline for the rest. An empty list prints only the heading
// and returns 0.
int registros(const QList<int> &cuantas) {
    Entorno entorno;
    if (!entorno.listo)
        return 1;
    StandInServer &server = entorno.server;
    std::printf("record list pages: from the page shown to its rows laid out and painted\n");
    // Kept outside the loop so that later sizes can be compared with the first one's times.
    std::optional<double> primeraHistorial, primeraCancel, primeraCortes, primeraPendientes;
    for (const int n : cuantas) {
        Json ventas = Json::array(), cortes = Json::array();
        for (int i = 0; i < n; ++i) {
            ventas.push_back(venta(i));
            cortes.push_back(corte(i));
        }
        // Serialised here, before any page opens, so the server sends ready bytes while the clock
        // runs.
        const QByteArray historial = json::aBytes(Json{{"ok", true}, {"ventas", ventas}});
        const QByteArray listaCortes = json::aBytes(Json{{"ok", true}, {"cortes", cortes}});
        server.reset();
        // The handler holds references to this iteration's byte arrays, so it has to be replaced
        // before a page is opened in the next one.
        server.setFallback([&](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/ventas/historial"))
                return ScriptedReply::raw(200, historial, "application/json");
            if (r.path == QLatin1String("/api/corte-caja/listar"))
                return ScriptedReply::raw(200, listaCortes, "application/json");
            return ScriptedReply::json(Json{{"ok", true}});
        });
        // Without this the sizes would add up: after 100 and then 1000 the table would be filled
        // from both batches, with bench-0 to bench-99 queued twice.
        LocalDb::ejecutar(VentasOfflineDb::database(), QStringLiteral("DELETE FROM ventas_offline"));
        guardarPendientes(n);

        auto medir = [&](const char *nombre, double ms, std::optional<double> &primera) {
            // The first size sets its own baseline, so its two figures are equal.
            if (!primera)
                primera = ms;
            const QByteArray que = QStringLiteral("%1, %2 rows").arg(QLatin1String(nombre)).arg(n).toUtf8();
            const QByteArray base = QStringLiteral("the same, %1 rows").arg(cuantas.first()).toUtf8();
            linea(que.constData(), ms, base.constData(), *primera);
        };
        // The first page opened in the process pays what every later one
        // finds ready (styles, fonts, the pages' own first use): each is
        // opened once before any is timed, so every size is timed warm.
        if (n == cuantas.first()) {
            abrir<HistorialVentasPage>();
            abrir<CancelacionesOperacionPage>();
            abrir<HistorialCortesCajaPage>();
            abrir<VentasPendientesPage>();
        }
        medir("sales history", abrir<HistorialVentasPage>(), primeraHistorial);
        medir("cancellations", abrir<CancelacionesOperacionPage>(), primeraCancel);
        medir("closing history", abrir<HistorialCortesCajaPage>(), primeraCortes);
        medir("pending sales", abrir<VentasPendientesPage>(), primeraPendientes);
    }
    return 0;
}

int subida(int cuantas) {
    Entorno entorno;
    if (!entorno.listo)
        return 1;
    StandInServer &server = entorno.server;
    // Numbers the registered sales from 1 across the whole run, so the pass goes on from where the
    // plain loop stopped: after 1000 POSTs the next venta_id is 1001.
    qint64 siguiente = 0;
    server.setFallback([&](const RecordedRequest &r) {
        if (r.path == QLatin1String("/api/ventas/registrar"))
            return ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"venta_id", ++siguiente}}}});
        return ScriptedReply::json(Json{{"ok", true}});
    });

    // The same POSTs, one after another, from a plain loop that waits for
    // each reply in an event loop, as the program does: spinning on
    // processEvents answered sooner than any loop that sleeps until its
    // socket is ready.
    QNetworkAccessManager red;
    // Built once outside the clock. Every POST of the loop carries this same sale, and the
    // server's handler does not look at the body.
    const QByteArray cuerpo = json::aBytes(pendiente(0));
    const double plano = mejor(1, [&] {
        for (int i = 0; i < cuantas; ++i) {
            QNetworkRequest peticion(QUrl(server.origin() + QStringLiteral("/api/ventas/registrar")));
            peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            peticion.setRawHeader("Authorization", "Bearer tok-bench");
            QNetworkReply *respuesta = red.post(peticion, cuerpo);
            // A reply already finished will not emit finished again, and the loop below would then
            // wait forever.
            if (!respuesta->isFinished()) {
                QEventLoop bucle;
                QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
                bucle.exec();
            }
            respuesta->readAll();
            respuesta->deleteLater();
        }
    });

    // Queued between the two measurements, so neither includes the inserts.
    guardarPendientes(cuantas);
    // Drops the plain loop's requests, so the count printed at the end covers the pass alone.
    server.clearRequests();
    Json resultado;
    // A single run, because the queue is filled once and not refilled between runs.
    const double pase = mejor(1, [&] { resultado = QCoro::waitFor(SincronizadorVentas::sincronizarPendientes()); });
    const QByteArray que = QStringLiteral("upload pass, %1 offline sales").arg(cuantas).toUtf8();
    linea(que.constData(), pase, "the same POSTs from a plain loop", plano);
    std::printf("    %s; %lld requests\n", json::aBytes(resultado).constData(),
                static_cast<long long>(server.requests().size()));
    return 0;
}

} // namespace bench
