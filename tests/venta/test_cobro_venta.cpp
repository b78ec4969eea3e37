// Checkout and the offline sale queue against the stand-in server, with the
// real offline store in a fresh folder per test: what is queued and when, the
// uuid every attempt carries, refusals, the order of an upload, the seller
// and local time a queued sale keeps.

#include "venta/cobro_venta.h"

#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/api/api_service.h"
#include "services/sesion/auth_session_storage.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/test_env.h"
#include "support/ventas_en_disco.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

const QString kRegistrar = QStringLiteral("/api/ventas/registrar");
const QString kHealth = QStringLiteral("/api/health");

// The defaults are the seller that the expected request bodies and stored rows name: id 7, "Ana",
// pharmacy 3.
Json cajero(qint64 id = 7, const char *nombre = "Ana", bool puedeVender = true) {
    return Json{{"id", id},         {"nombre", nombre}, {"rol", "cajero"},
                {"farmacia_id", 3}, {"sucursal_id", 2}, {"puede_vender", puedeVender}};
}

Json linea(int id, const char *codigo, double precio, int cantidad) {
    return Json{{"id", id},
                {"codigo", codigo},
                {"nombre", "Producto " + std::to_string(id)},
                {"precio", precio},
                {"cantidad", cantidad}};
}

// Comparing the written text is stricter than comparing values: the order of the keys counts, and
// 0.0 differs from 0.
QString volcado(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// The dashboard's fields of the sale, with the checkout over them.
struct Caja {
    // selecciones and cobro work on the fields above them, so tests set a field and read the
    // result back from it. The declaration order matters: the fields come first, then selecciones,
    // then cobro, which uses both. Two Caja objects share the store on disk and the server but no
    // fields, so a second one plays the part of another dashboard.
    Json listaSucursales = Json::array();
    Json listaClientes = Json::array();
    Json sucursalVentaPc = Json{{"id", 2}, {"nombre", "Norte"}};
    Json clienteVentaPc = Json{{"id", 15}, {"nombre", "Luis Perez"}};
    // 2 x 12.50 + 3.10 = 28.10, the total most tests expect on the ticket and in the stored row.
    Json carritoPc = Json::array({linea(1, "7501", 12.5, 2), linea(2, "7502", 3.1, 1)});
    QString busquedaVenta;
    QString cantidadVenta = QStringLiteral("1");
    bool listaSucursalesCargada = true;
    QString metodoPago = QStringLiteral("Tarjeta");
    Json cola = Json::array();
    bool cobrando = false;
    bool sincronizando = false;
    bool servidorOnline = true;
    bool modoOffline = false;
    venta::SeleccionesVentaPc selecciones{{listaSucursales, listaClientes, sucursalVentaPc, clienteVentaPc, carritoPc,
                                           busquedaVenta, cantidadVenta, listaSucursalesCargada}};
    venta::CobroVentaPc cobro{
        {carritoPc, clienteVentaPc, metodoPago, cola, cobrando, sincronizando, servidorOnline, modoOffline},
        selecciones};
    QStringList eventos; // "error: ...", "ok: ...", "imprimir <id> <total> offline|online", "cargar"

    // The hooks write into eventos in the order they are called, so one comparison checks texts
    // and sequence together. They capture this, so the checkout must not call them once its Caja
    // is gone.
    Caja() {
        cobro.mensaje = [this](const QString &texto, venta::Tono tono) {
            eventos << (tono == venta::Tono::error ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + texto;
        };
        // Only the id, the total and the mode are recorded; the first two arguments are ignored
        // here and lineasDelTicket() checks the ticket's lines on their own.
        cobro.preguntarImprimir = [this](Json, Json, qint64 id, Dinero total, bool offline) -> QCoro::Task<> {
            eventos << QStringLiteral("imprimir %1 %2 %3")
                           .arg(id)
                           .arg(total.texto(), offline ? QStringLiteral("offline") : QStringLiteral("online"));
            co_return;
        };
        cobro.cargarTodo = [this]() -> QCoro::Task<> {
            eventos << QStringLiteral("cargar");
            co_return;
        };
    }

    // waitFor runs the event loop until the task ends, which is what lets the reply arrive. Tests
    // that look at a half-done checkout call cobrarVentaPc() themselves and wait later.
    void cobrar() { QCoro::waitFor(cobro.cobrarVentaPc()); }
    void sincronizar(bool silencioso = false) { QCoro::waitFor(cobro.sincronizarVentasOfflinePc(silencioso)); }
};

// One entry per request in the order received, so a resend shows up as the same uuid twice.
QStringList uuidsEnviados(const StandInServer &server) {
    QStringList uuids;
    for (const RecordedRequest &r : server.requestsTo(kRegistrar))
        uuids << json::texto(json::campo(r.json(), "uuid_venta_local"));
    return uuids;
}

QString estadoDe(const Json &fila) {
    return json::texto(json::campo(fila, "estado_sync"));
}

} // namespace

// The server object and the log list are shared by the whole class and put back to a known state
// in init(), while the store gets a new folder each time. What a test changes globally (user, held
// token, busy wait, open connections) is undone in cleanup(), so it also happens after a failed
// check.
class TestCobroVenta final : public QObject {
    Q_OBJECT
    StandInServer server;
    std::unique_ptr<QTemporaryDir> carpeta;
    QStringList lineasLog;

    // The 88 is the sale number that the events of accepted sales print: "imprimir 88 ...".
    void aceptar(const Json &respuesta = Json{{"ok", true}, {"venta_id", 88}}) {
        server.on("POST", kRegistrar, ScriptedReply::json(respuesta));
    }

private Q_SLOTS:
    void initTestCase() {
        // The log output is redirected once for the whole run; init() empties the list, so a test
        // sees only its own lines.
        ApiService::_fijarSalidaLog([this](const QString &linea) { lineasLog << linea; });
    }

    void init() {
        // Assigning the new folder deletes the previous one. By then cleanup() has closed the
        // databases inside it.
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        LocalDb::fijarCarpeta(carpeta->path());
        // Real limits: a loaded machine must not turn a reply on its way into
        // a time-out. The cases about time-outs shorten them themselves.
        QVERIFY(testenv::usarServidor(server));
        server.reset();
        // A healthy server that accepts sales is the starting point. A test that needs another
        // answer scripts the same route again, which replaces this one.
        server.on("GET", kHealth, ScriptedReply::json(Json{{"ok", true}}));
        aceptar();
        ApiService::aplicarUsuarioActual(cajero());
        lineasLog.clear();
    }
    void cleanup() {
        // QCOMPARE and QVERIFY leave the test function when they fail, so a test may not reach its
        // own retenerToken(false); repeated here, the held token cannot leak into the next test.
        AuthSessionStorage::retenerToken(false);
        ApiService::aplicarUsuarioActual(nullptr);
        LocalDb::cerrarTodas();
        LocalDb::fijarEsperaOcupada(LocalDb::kEsperaOcupada);
        // Only the locked-store test makes this connection. The lookup passes false so as not to
        // open it again, and it is closed before its name is removed, which Qt needs to release it
        // without a warning.
        if (QSqlDatabase::contains(QStringLiteral("prueba:bloqueo"))) {
            QSqlDatabase::database(QStringLiteral("prueba:bloqueo"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("prueba:bloqueo"));
        }
    }

    void sinServidorGuardaEnDiscoSinPedir() {
        Caja c;
        c.servidorOnline = false;
        c.cobrar();

        QCOMPARE(server.count(kRegistrar), 0);
        // The ticket carries id 0 because no server has numbered the sale yet.
        QCOMPARE(c.eventos, (QStringList{"ok: Venta guardada en modo offline. Se enviara al volver el servidor.",
                                         "imprimir 0 $28.10 offline"}));
        // Cart and client are cleared just as after an online sale: once the sale is on disk, the
        // counter is ready for the next customer.
        QVERIFY(c.carritoPc.empty());
        QVERIFY(c.clienteVentaPc.is_null());
        QVERIFY(c.modoOffline);
        const Json filas = VentasOfflineDb::listarPendientes(3);
        QCOMPARE(filas.size(), size_t(1));
        // The queue held in memory is the same as the rows read back from disk, down to key order
        // and number types.
        QCOMPARE(volcado(c.cola), volcado(filas));
        const Json &fila = filas[0];
        QVERIFY(!json::texto(fila["uuid_venta_local"]).isEmpty());
        QCOMPARE(volcado(fila["cliente_id"]), volcado(Json(15)));
        QCOMPARE(volcado(fila["total"]), volcado(Json(28.1)));
        QCOMPARE(volcado(fila["usuario_nombre"]), volcado(Json("Ana")));
        // The items to send and the lines of the ticket are stored as two separate encoded fields,
        // and each must hold both cart lines.
        QCOMPARE(VentasOfflineDb::decodificarItems(fila["items_json"]).size(), size_t(2));
        QCOMPARE(VentasOfflineDb::decodificarProductosTicket(fila["productos_ticket_json"]).size(), size_t(2));
    }

    // A turn whose PIN the server has not confirmed still sells: the sale
    // waits on this PC with its uuid, whether the dashboard already knows it
    // is offline or still tries the server, and nothing goes out.
    void turnoSinConfirmarGuardaLaVenta_data() {
        QTest::addColumn<bool>("servidorOnline");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("modo offline") << false
                                      << "ok: Venta guardada en modo offline. Se enviara al volver el servidor.";
        // The stored result is the same in both rows. Only the message differs, because here the
        // checkout tried to send first.
        QTest::newRow("intenta el servidor") << true << "error: No se pudo enviar. Venta guardada offline.";
    }
    void turnoSinConfirmarGuardaLaVenta() {
        QFETCH(bool, servidorOnline);
        QFETCH(QString, mensaje);
        AuthSessionStorage::retenerToken(true);
        Caja c;
        c.servidorOnline = servidorOnline;
        c.cobrar();
        // Released before the checks, since a failing one would leave the function at that point.
        AuthSessionStorage::retenerToken(false);

        // Looks at every route, not just the sale's: with the token held not even a health check
        // goes out.
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(c.eventos, (QStringList{mensaje, "imprimir 0 $28.10 offline"}));
        QVERIFY(c.carritoPc.empty());
        const Json filas = VentasOfflineDb::listarPendientes(3);
        QCOMPARE(filas.size(), size_t(1));
        QVERIFY(!json::texto(filas[0]["uuid_venta_local"]).isEmpty());
    }

    void enLineaRegistraImprimeYRecarga() {
        // The clock is fixed, yet the expected body below has no date: fecha_local is sent with a
        // queued sale, as conservaVendedorYHoraLocal() shows, but not with a direct one.
        RelojFijo reloj(QDateTime(QDate(2026, 3, 5), QTime(23, 50, 1, 7)));
        Caja c;
        c.cobrar();

        QCOMPARE(server.count(kRegistrar), 1);
        const Json cuerpo = server.requestsTo(kRegistrar).first().json();
        const QString uuid = json::texto(cuerpo["uuid_venta_local"]);
        QVERIFY(!QUuid::fromString(uuid).isNull());
        // Both lines are sold by the unit with a factor of 1, so the three quantities of each are
        // equal. Without tax or discount, subtotal and total are both 28.1. The zeros are written
        // 0.0 because the bodies are compared as text.
        Json esperado = Json::parse(R"({"items":[
            {"medicamento_id":1,"cantidad":2,"cantidad_venta":2,"cantidad_stock":2,"modo_venta":"unidad",
             "unidad_venta":"unidad","factor_stock":1,"unidades_por_paquete":1,"unidades_por_caja":1,
             "precio_venta":12.5,"precio_unitario":12.5},
            {"medicamento_id":2,"cantidad":1,"cantidad_venta":1,"cantidad_stock":1,"modo_venta":"unidad",
             "unidad_venta":"unidad","factor_stock":1,"unidades_por_paquete":1,"unidades_por_caja":1,
             "precio_venta":3.1,"precio_unitario":3.1}],
            "metodo_pago":"Tarjeta","proveedor_pago":"","referencia_pago":"","cliente_id":15,
            "cliente_nombre":"Luis Perez","uuid_venta_local":"","farmacia_id":3,"sucursal_id":2,
            "subtotal_sin_impuesto":28.1,"impuesto_total":0.0,"total_con_impuesto":28.1,"descuento_total":0.0,
            "descuento_tipo":"","descuento_valor":0.0,"descuento_motivo":"","usuario_id":7,"usuario_nombre":"Ana",
            "usuario_rol":"cajero"})");
        // The uuid is new in each run, so it is taken from the request once it has been shown to
        // be well formed. Writing to a key that already exists keeps its place, and the text
        // comparison depends on that order.
        esperado["uuid_venta_local"] = uuid.toStdString();
        QCOMPARE(volcado(cuerpo), volcado(esperado));
        // The order is part of the check: message, then ticket with the server's number, then
        // reload.
        QCOMPARE(c.eventos, (QStringList{"ok: Venta registrada.", "imprimir 88 $28.10 online", "cargar"}));
        QVERIFY(c.carritoPc.empty());
        QVERIFY(c.clienteVentaPc.is_null());
        QVERIFY(!c.cobrando);
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
    }

    void clienteGeneralSinId() {
        Caja c;
        c.clienteVentaPc = nullptr;
        c.cobrar();
        const Json cuerpo = server.last().json();
        // The general client goes out as a null id, not as 0, together with its name.
        QVERIFY(cuerpo["cliente_id"].is_null());
        QCOMPARE(volcado(cuerpo["cliente_nombre"]), volcado(Json("Cliente general")));
    }

    // No connection, a time-out and a 5xx queue the sale under the uuid the
    // first attempt carried. A request that may have reached the server says
    // the sale will be checked with it; one refused at the door says it was
    // not sent.
    void sinRespuestaSeEncolaConElMismoUuid_data() {
        QTest::addColumn<int>("forma"); // 0: 500, 1: 503 with ok false, 2: dropped, 3: never answers, 4: refused
        QTest::addColumn<QString>("mensaje");
        const QString sinConfirmar = QStringLiteral("error: El servidor no confirmo la venta. Quedo guardada en este "
                                                    "equipo y se verificara con el servidor al sincronizar.");
        QTest::newRow("500") << 0 << sinConfirmar;
        QTest::newRow("503 ok false") << 1 << sinConfirmar;
        QTest::newRow("connection dropped") << 2 << sinConfirmar;
        QTest::newRow("time-out") << 3 << sinConfirmar;
        QTest::newRow("connection refused") << 4 << QStringLiteral("error: No se pudo enviar. Venta guardada offline.");
    }
    void sinRespuestaSeEncolaConElMismoUuid() {
        QFETCH(int, forma);
        QFETCH(QString, mensaje);
        // Indexed by forma, so the order must follow the rows above. The fifth entry is a filler:
        // in that case the requests no longer go to this server.
        const ScriptedReply respuestas[] = {
            ScriptedReply::raw(500, "boom"),
            ScriptedReply::json(Json{{"ok", false}, {"error", "Mantenimiento"}}, 503),
            ScriptedReply::dropped(),
            ScriptedReply::silent(),
            ScriptedReply::raw(500, "unused"),
        };
        server.on("POST", kRegistrar, respuestas[forma]);
        ApiService::_fijarEscalaLimites(0.05); // the 12 s limit passes in 600 ms
        if (forma == 4)
            testenv::usarServidorApagado();
        Caja c;
        c.cobrar();

        QCOMPARE(c.eventos, (QStringList{mensaje, "imprimir 0 $28.10 offline"}));
        QVERIFY(c.carritoPc.empty());
        // The flag started as false; the failed attempt itself switches the dashboard to offline
        // mode.
        QVERIFY(c.modoOffline);
        QVERIFY(!c.cobrando);
        QCOMPARE(c.cola.size(), size_t(1));
        QCOMPARE(VentasOfflineDb::decodificarItems(c.cola[0]["items_json"]).size(), size_t(2));
        // With the connection refused no request was recorded, so there is no sent uuid to
        // compare. In the other cases a different uuid would keep the server from recognising the
        // resend as the same sale.
        if (forma != 4)
            QCOMPARE(json::texto(c.cola[0]["uuid_venta_local"]), uuidsEnviados(server).first());
    }

    // The sale is on disk with its uuid before the request goes out, kept
    // out of the queue and of uploads while its own request waits, and
    // marked sent once the server takes it.
    void guardadaAntesDeEnviar() {
        // The server keeps the request without answering, which gives the test a moment between
        // sending and reply in which to look at the disk.
        server.hold(kRegistrar);
        Caja c;
        // The task starts at once and runs up to its first wait, so it is kept in a variable and
        // awaited only after the checks.
        auto cobro = c.cobro.cobrarVentaPc();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);

        const QString uuid = uuidsEnviados(server).first();
        // The row is already written as "pendiente", yet the two queue calls below do not return
        // it while its own request is in flight.
        QCOMPARE(pruebas::ventasEnDisco(), (QStringList{uuid + QStringLiteral(" pendiente")}));
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
        QVERIFY(VentasOfflineDb::listarPendientes().empty());
        // Another checkout on the same store tries to upload in the meantime. The count must stay
        // at 1; a second request would send the same sale while the first is still open.
        Caja otra;
        otra.sincronizar(true);
        QCOMPARE(server.count(kRegistrar), 1);

        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCoro::waitFor(std::move(cobro));
        QCOMPARE(c.eventos, (QStringList{"ok: Venta registrada.", "imprimir 88 $28.10 online", "cargar"}));
        // The same row changes state; it is not deleted once the server has the sale.
        QCOMPARE(pruebas::ventasEnDisco(), (QStringList{uuid + QStringLiteral(" sincronizada")}));
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
    }

    // A refusal on the merits: the server's error in red, the cart kept,
    // nothing queued, no ticket.
    void rechazoConservaElCarrito_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("409") << 409 << Json{{"ok", false}, {"error", "Sin stock de Producto 1"}}
                             << "error: Sin stock de Producto 1";
        // The body has no "error", so the checkout falls back to its own text.
        QTest::newRow("400 without error") << 400 << Json{{"detalle", "x"}} << "error: No se pudo registrar la venta";
        // Status 200 is not enough: ok false in the body makes it a refusal like the 4xx ones.
        QTest::newRow("200 ok false") << 200 << Json{{"ok", false}, {"error", "Caja cerrada"}} << "error: Caja cerrada";
    }
    void rechazoConservaElCarrito() {
        QFETCH(int, status);
        QFETCH(Json, respuesta);
        QFETCH(QString, mensaje);
        server.on("POST", kRegistrar, ScriptedReply::json(respuesta, status));
        Caja c;
        const Json carrito = c.carritoPc;
        c.cobrar();

        // A single event: neither the ticket nor the reload follows a refusal.
        QCOMPARE(c.eventos, QStringList{mensaje});
        QCOMPARE(volcado(c.carritoPc), volcado(carrito));
        QVERIFY(!c.clienteVentaPc.is_null());
        QVERIFY(!c.cobrando);
        // A refusal is still an answer, so the server does not count as away.
        QVERIFY(!c.modoOffline);
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
        // The row written before the request is removed again, since the cart is still there to be
        // corrected. Left on disk, the sale could go out a second time after the cashier charges
        // the mended cart.
        QCOMPARE(pruebas::ventasEnDisco(), QStringList());
    }

    // The store cannot keep the sale: the reason in plain words, the cart
    // kept, and SQLite's own text in the log only.
    void almacenRotoConservaElCarrito_data() {
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("textoSqlite");
        QTest::newRow("read-only") << "solo lectura"
                                   << "el archivo de ventas de este equipo es de solo lectura"
                                   << "readonly";
        QTest::newRow("damaged") << "danada"
                                 << "el archivo de ventas de este equipo esta dañado"
                                 << "not a database";
        QTest::newRow("locked") << "bloqueada"
                                << "otro programa tiene ocupado el archivo de ventas de este equipo"
                                << "locked";
    }
    void almacenRotoConservaElCarrito() {
        QFETCH(QString, falla);
        QFETCH(QString, motivo);
        QFETCH(QString, textoSqlite);
        // For "bloqueada" this holds the connection that owns the lock and has to live until the
        // checkout has failed; for the other two it is null.
        const std::unique_ptr<QSqlDatabase> bloqueo = romperAlmacen(falla);
        Caja c;
        // With the server marked as away, the broken store is the only place the sale could go.
        c.servidorOnline = false;
        const Json carrito = c.carritoPc;
        c.cobrar();

        const QString mensaje = QStringLiteral("error: No se pudo guardar la venta en este equipo: ") + motivo +
                                QStringLiteral(". La venta sigue en el carrito.");
        QCOMPARE(c.eventos, QStringList{mensaje});
        QCOMPARE(volcado(c.carritoPc), volcado(carrito));
        QVERIFY(!c.clienteVentaPc.is_null());
        QVERIFY(!c.modoOffline);
        QCOMPARE(server.count(kRegistrar), 0);
        // One line in the log for one failure, with SQLite's words in it; the message compared
        // above is made of fixed Spanish text only.
        QCOMPARE(lineasLog.size(), 1);
        QVERIFY2(lineasLog.first().startsWith(QStringLiteral("ERROR GUARDANDO VENTA OFFLINE: ")) &&
                     lineasLog.first().contains(textoSqlite),
                 qPrintable(lineasLog.first()));
        // Ends the exclusive transaction, so the lock is gone before cleanup() closes the
        // connection.
        if (bloqueo)
            QSqlQuery(*bloqueo).exec(QStringLiteral("ROLLBACK"));
    }

    // With the server there, a broken store does not stop the sale; without
    // an answer the cart stays, and the message says the server may have it.
    void almacenRotoConServidor() {
        romperAlmacen(QStringLiteral("danada"));
        Caja c;
        c.cobrar();
        // The save before sending fails here, but the server's answer settles the sale, so the
        // user sees no error.
        QCOMPARE(c.eventos, (QStringList{"ok: Venta registrada.", "imprimir 88 $28.10 online", "cargar"}));

        // A 502 leaves it open whether the sale was registered, and this time there is no stored
        // row to resend later.
        server.on("POST", kRegistrar, ScriptedReply::raw(502, "bad gateway"));
        c.eventos.clear();
        // The accepted sale emptied the cart, so it is filled again for the second attempt.
        c.carritoPc = Json::array({linea(1, "7501", 12.5, 2)});
        const Json carrito = c.carritoPc;
        c.cobrar();
        QCOMPARE(c.eventos, QStringList{QStringLiteral(
                                "error: No se pudo guardar la venta en este equipo: el archivo de ventas de este "
                                "equipo esta dañado. La venta sigue en el carrito. El servidor no confirmo si la "
                                "recibio: revisa el historial antes de cobrarla otra vez.")});
        QCOMPARE(volcado(c.carritoPc), volcado(carrito));
        QVERIFY(!c.cobrando);
    }

    void rechazosSinPedir_data() {
        QTest::addColumn<bool>("puedeVender");
        QTest::addColumn<Json>("sucursal");
        QTest::addColumn<bool>("carritoVacio");
        QTest::addColumn<QStringList>("eventos");
        const Json norte = {{"id", 2}, {"nombre", "Norte"}};
        // Each row breaks a single condition, so its expected message points to one check.
        QTest::newRow("no right") << false << norte << false
                                  << QStringList{"error: No tienes permiso para cobrar ventas."};
        QTest::newRow("no branch") << true << Json() << false
                                   << QStringList{"error: Selecciona una sucursal para cobrar."};
        // A branch is selected here, but the general inventory is not a place to sell from and
        // gets the same message as no branch.
        QTest::newRow("general inventory") << true << Json{{"id", 0}, {"inventario_general", true}} << false
                                           << QStringList{"error: Selecciona una sucursal para cobrar."};
        // An empty cart is ignored without a message.
        QTest::newRow("empty cart") << true << norte << true << QStringList();
    }
    void rechazosSinPedir() {
        QFETCH(bool, puedeVender);
        QFETCH(Json, sucursal);
        QFETCH(bool, carritoVacio);
        QFETCH(QStringList, eventos);
        ApiService::aplicarUsuarioActual(cajero(7, "Ana", puedeVender));
        Caja c;
        c.sucursalVentaPc = sucursal;
        if (carritoVacio)
            c.carritoPc = Json::array();
        c.cobrar();
        QCOMPARE(c.eventos, eventos);
        // The refusal comes before any contact with the server, a health check included.
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
    }

    void ventaIdDesdeResultado_data() {
        QTest::addColumn<Json>("resultado");
        QTest::addColumn<qint64>("id");
        // Within data the order is venta_id, id, folio, and then the id and folio of a nested
        // venta; this row has the first two and must give 5.
        QTest::newRow("venta_id") << Json::parse(R"({"ok":true,"data":{"venta_id":5,"id":6}})") << qint64(5);
        // Text that holds a whole number counts as an id, and id is preferred to folio.
        QTest::newRow("id") << Json::parse(R"({"ok":true,"data":{"id":"6","folio":7}})") << qint64(6);
        QTest::newRow("folio") << Json::parse(R"({"ok":true,"data":{"folio":7}})") << qint64(7);
        QTest::newRow("venta id") << Json::parse(R"({"ok":true,"data":{"venta":{"id":8,"folio":9}}})") << qint64(8);
        QTest::newRow("venta folio") << Json::parse(R"({"ok":true,"data":{"venta":{"folio":9}}})") << qint64(9);
        // A folio that is present but not a whole number ends the search: the result is 0, not the
        // 4 of the nested venta.
        QTest::newRow("folio not whole") << Json::parse(R"({"ok":true,"data":{"folio":"F-12","venta":{"id":4}}})")
                                         << qint64(0);
        QTest::newRow("none") << Json::parse(R"({"ok":true,"data":{"otro":1}})") << qint64(0);
        QTest::newRow("data not a map") << Json::parse(R"({"ok":true,"data":[1]})") << qint64(0);
    }
    void ventaIdDesdeResultado() {
        QFETCH(Json, resultado);
        QFETCH(qint64, id);
        QCOMPARE(venta::_ventaIdDesdeResultado(resultado), id);
    }

    void lineasDelTicket() {
        // The first line takes the fallbacks: quantity 0 becomes 1, codigo_barras stands in for a
        // missing codigo, and the price is text. That gives 1 x 2.50 = 2.50; the second line gives
        // 3 x 1.25 = 3.75.
        const Json carrito = Json::array(
            {Json{{"id", 4}, {"codigo_barras", "B-1"}, {"nombre", "Gasa"}, {"precio", "2.50"}, {"cantidad", 0}},
             linea(5, "C-5", 1.25, 3)});
        QCOMPARE(volcado(venta::_productosTicketCarritoPc(carrito)), volcado(Json::parse(R"([
                    {"id":4,"codigo":"B-1","nombre":"Gasa","cantidad":1,"precio_venta":2.5,"subtotal":2.5},
                    {"id":5,"codigo":"C-5","nombre":"Producto 5","cantidad":3,"precio_venta":1.25,"subtotal":3.75}])")));
    }

    void ventaPendienteEnSuOrden() {
        Caja c;
        // The time is passed in, with 60 milliseconds, to check that they are padded to three
        // digits: ".060".
        const Json v = venta::_ventaPendientePc(c.carritoPc, c.metodoPago, c.selecciones,
                                                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 60)));
        QStringList claves;
        // Walks the keys in the order they were inserted, so the list compared below fixes the
        // order as well as the names.
        for (const auto &[clave, valor] : v.items())
            claves << QString::fromStdString(clave);
        QCOMPARE(claves, (QStringList{"items", "metodo_pago", "cliente_id", "cliente_nombre", "sucursal_id",
                                      "sucursal_nombre", "subtotal", "total", "fecha_local", "uuid_venta_local"}));
        QCOMPARE(volcado(v["fecha_local"]), volcado(Json("2026-01-02T03:04:05.060")));
        QCOMPARE(volcado(v["sucursal_nombre"]), volcado(Json("Norte")));
        // Each call makes a new uuid, even for the same cart. A resend therefore has to reuse the
        // sale already built; building it again would look like another sale to the server.
        QVERIFY(
            json::texto(v["uuid_venta_local"]) !=
            json::texto(venta::_ventaPendientePc(c.carritoPc, c.metodoPago, c.selecciones, {})["uuid_venta_local"]));
    }

    // The server took the sale but its answer never came: the resend carries
    // the same uuid, so the server can tell it.
    void tiempoAgotadoYReenvioMismoUuid() {
        server.on("POST", kRegistrar, ScriptedReply::silent());
        ApiService::_fijarEscalaLimites(0.05);
        Caja c;
        c.cobrar();
        QCOMPARE(c.cola.size(), size_t(1));

        // Back to full limits, so that the resend cannot time out like the first attempt.
        ApiService::_fijarEscalaLimites(1.0);
        aceptar();
        c.sincronizar();
        const QStringList uuids = uuidsEnviados(server);
        QCOMPARE(uuids.size(), 2);
        QCOMPARE(uuids.at(1), uuids.at(0));
        QVERIFY(c.cola.empty());
        // Skips the message and the ticket of the failed checkout, the first two events.
        QCOMPARE(c.eventos.mid(2), (QStringList{"ok: 1 venta(s) offline sincronizada(s).", "cargar"}));
    }

    // [A, B, C] with B refused: A and C go, B stays with its reason and no
    // later run sends it until it is retried.
    void rechazadaSeApartaYLasDemasSiguen() {
        Caja c;
        c.servidorOnline = false;
        // Three offline sales of 10, 20 and 30. The queue keeps the order in which they were
        // charged, so index 1 is the second one, B.
        for (int i = 1; i <= 3; ++i) {
            c.carritoPc = Json::array({linea(i, "X", 10.0 * i, 1)});
            c.cobrar();
        }
        QCOMPARE(c.cola.size(), size_t(3));
        const QString uuidB = json::texto(c.cola[1]["uuid_venta_local"]);
        // The answer is chosen by uuid rather than by position, so the test does not depend on
        // when B is sent.
        server.on("POST", kRegistrar, [uuidB](const RecordedRequest &r) {
            if (json::texto(json::campo(r.json(), "uuid_venta_local")) == uuidB)
                return ScriptedReply::json(Json{{"ok", false}, {"error", "Producto inexistente"}}, 422);
            return ScriptedReply::json(Json{{"ok", true}, {"venta_id", 1}});
        });
        c.eventos.clear();
        c.sincronizar();

        // All three were sent: a refusal of one sale does not end the run as a missing answer
        // does.
        QCOMPARE(server.count(kRegistrar), 3);
        QCOMPARE(c.cola.size(), size_t(1));
        QCOMPARE(json::texto(c.cola[0]["uuid_venta_local"]), uuidB);
        QCOMPARE(estadoDe(c.cola[0]), VentasOfflineDb::kEstadoRechazada);
        QCOMPARE(json::texto(c.cola[0]["error_sync"]), QStringLiteral("Producto inexistente"));
        // The refused row is still in the queue for the user to see but no longer counts as
        // waiting to be sent.
        QCOMPARE(venta::ventasOfflinePorEnviar(c.cola), 0);
        QCOMPARE(c.eventos,
                 (QStringList{"ok: 2 venta(s) offline sincronizada(s).",
                              "error: 1 venta(s) offline rechazada(s) por el servidor. El motivo esta en Ventas "
                              "offline pendientes.",
                              "cargar"}));
        QVERIFY(!c.modoOffline);

        server.clearRequests();
        c.sincronizar();
        // With nothing left to send, the run does not even ask for the server's health.
        QCOMPARE(server.requests().size(), 0);

        aceptar();
        // A retry goes by the id of the row and sends it in the same call, with no separate upload
        // needed, still under its first uuid.
        QCoro::waitFor(c.cobro.reintentarVentaOfflinePc(_entero(c.cola[0]["id"])));
        QCOMPARE(uuidsEnviados(server), QStringList{uuidB});
        QVERIFY(c.cola.empty());
    }

    // A server that stops answering ends the run: the rest wait, untouched.
    void sinRespuestaDetieneLaSubida() {
        Caja c;
        c.servidorOnline = false;
        c.cobrar();
        c.carritoPc = Json::array({linea(9, "Y", 1.0, 1)});
        c.cobrar();
        server.on("POST", kRegistrar, ScriptedReply::raw(502, "bad gateway"));
        c.eventos.clear();
        c.sincronizar();

        // The first sale gets the 502 and the second is not tried.
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(c.cola.size(), size_t(2));
        // Both still count as waiting: a 5xx is no verdict on the sale, so neither row is marked
        // as refused.
        QCOMPARE(venta::ventasOfflinePorEnviar(c.cola), 2);
        QVERIFY(!c.servidorOnline);
        QVERIFY(c.modoOffline);
        QVERIFY(!c.sincronizando);
        // Nothing is shown although this run was not a silent one.
        QCOMPARE(c.eventos, QStringList());
    }

    void sinServidorNoSube_data() {
        QTest::addColumn<bool>("silencioso");
        QTest::newRow("button") << false;
        QTest::newRow("health check") << true;
    }
    void sinServidorNoSube() {
        QFETCH(bool, silencioso);
        Caja c;
        c.servidorOnline = false;
        c.cobrar();
        c.eventos.clear();
        server.on("GET", kHealth, ScriptedReply::raw(503, "down"));
        // The flags are put back as if the server were there, so the checks below show that the
        // failed health request is what turns them.
        c.servidorOnline = true;
        c.modoOffline = false;
        c.sincronizar(silencioso);

        QCOMPARE(server.count(kRegistrar), 0);
        QVERIFY(!c.servidorOnline);
        QVERIFY(c.modoOffline);
        // silencioso changes only what the user is told; flags and queue end up the same.
        QCOMPARE(c.eventos,
                 silencioso ? QStringList() : QStringList{"error: Servidor desconectado. No se pudo sincronizar."});
        QCOMPARE(c.cola.size(), size_t(1));
    }

    // The server answers but has not taken the user's PIN yet: the queue
    // stays on this PC; once it has, the queue goes out.
    void pinSinConfirmarNoSube() {
        Caja c;
        c.servidorOnline = false;
        c.cobrar();
        c.eventos.clear();
        bool confirmada = false;
        int preguntas = 0;
        // The hook reads the two locals by reference, so setting confirmada later changes what the
        // next run is told, and preguntas counts one question per run.
        c.cobro.confirmarSesion = [&]() -> QCoro::Task<bool> {
            ++preguntas;
            co_return confirmada;
        };
        c.servidorOnline = true;
        c.modoOffline = false;
        c.sincronizar();
        QCOMPARE(preguntas, 1);
        QCOMPARE(server.count(kRegistrar), 0);
        // The health check succeeded, but without a confirmed session the server counts as away.
        QVERIFY(!c.servidorOnline);
        QVERIFY(c.modoOffline);
        QCOMPARE(c.eventos, QStringList{"error: El servidor aun no confirma tu PIN. Las ventas siguen guardadas en este "
                                        "equipo."});
        QCOMPARE(c.cola.size(), size_t(1));

        confirmada = true;
        // servidorOnline is false at this point and the run goes ahead all the same: an upload
        // asks the server afresh and does not rely on the flag.
        c.sincronizar();
        QCOMPARE(preguntas, 2);
        QCOMPARE(server.count(kRegistrar), 1);
        QVERIFY(c.cola.empty());
    }

    // A queued sale goes out as its seller and with its own local time, not
    // as whoever is signed in when it is sent.
    void conservaVendedorYHoraLocal() {
        {
            RelojFijo reloj(QDateTime(QDate(2026, 3, 5), QTime(23, 50, 0)));
            // This object is gone at the end of the block, so the row on disk is all that carries
            // the seller and the time to the upload.
            Caja c;
            c.servidorOnline = false;
            c.cobrar();
        }
        // Another user of the same pharmacy, 3, whose queue therefore includes Ana's sale.
        ApiService::aplicarUsuarioActual(
            Json{{"id", 21}, {"nombre", "Luis"}, {"rol", "admin"}, {"farmacia_id", 3}, {"puede_vender", true}});
        // The queue of this new object was never loaded; the upload reads the rows from disk
        // itself.
        Caja otra;
        otra.sincronizar(true);

        const Json cuerpo = server.last().json();
        QCOMPARE(volcado(cuerpo["usuario_id"]), volcado(Json(7)));
        QCOMPARE(volcado(cuerpo["usuario_nombre"]), volcado(Json("Ana")));
        QCOMPARE(volcado(cuerpo["usuario_rol"]), volcado(Json("cajero")));
        QCOMPARE(volcado(cuerpo["fecha_local"]), volcado(Json("2026-03-05T23:50:00.000")));
        QVERIFY(otra.cola.empty());
    }

    // A sale queued while an upload waits on the server is neither lost nor
    // sent twice: it goes with the next run.
    void encoladaDuranteLaSubida() {
        Caja c;
        c.servidorOnline = false;
        c.cobrar();
        const QString uuidA = json::texto(c.cola[0]["uuid_venta_local"]);
        server.hold(kRegistrar);
        // Started but not awaited: the upload stays suspended on the held request while the test
        // charges another sale.
        auto subida = c.cobro.sincronizarVentasOfflinePc(true);
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);

        c.servidorOnline = false; // the dashboard still believes the server away
        c.carritoPc = Json::array({linea(9, "Y", 1.0, 1)});
        c.cobrar();
        // A is still listed while its request is open, and B is placed after it.
        QCOMPARE(c.cola.size(), size_t(2));
        const QString uuidB = json::texto(c.cola[1]["uuid_venta_local"]);

        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCoro::waitFor(std::move(subida));
        // The run that was under way sends only A, although B reached the queue before it ended.
        QCOMPARE(uuidsEnviados(server), QStringList{uuidA});
        QCOMPARE(c.cola.size(), size_t(1));

        c.sincronizar(true);
        // B goes out once and A is not repeated.
        QCOMPARE(uuidsEnviados(server), (QStringList{uuidA, uuidB}));
        QVERIFY(c.cola.empty());
    }

    // A second click while the first checkout waits does nothing.
    void dosClicsUnaVenta() {
        Caja c;
        server.hold(kRegistrar);
        auto primero = c.cobro.cobrarVentaPc();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        QVERIFY(c.cobrando);
        // This call must return by itself: the server is still holding the first request, so a
        // second checkout that also waited for an answer would hang here.
        QCoro::waitFor(c.cobro.cobrarVentaPc());
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCoro::waitFor(std::move(primero));

        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(c.eventos, (QStringList{"ok: Venta registrada.", "imprimir 88 $28.10 online", "cargar"}));
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
    }

    // The dashboard closes while the server keeps the sale waiting, and then
    // fails it: the sale still reaches the store for the next dashboard.
    void cerradoDuranteElCobroNoPierdeLaVenta() {
        server.hold(kRegistrar);
        // Declared outside the block so that the task outlives the Caja whose checkout it runs.
        QCoro::Task<> cobro;
        {
            // Destroyed at the closing brace while its checkout is suspended. When the answer
            // comes, the rest of the task can no longer use the fields or the hooks of this
            // object.
            auto c = std::make_unique<Caja>();
            cobro = c->cobro.cobrarVentaPc();
            QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        }
        // Nobody is signed in when the answer arrives, so the seller checked at the end must come
        // from what was kept when the sale was charged.
        ApiService::aplicarUsuarioActual(nullptr);
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar, ScriptedReply::raw(503, "down")));
        QCoro::waitFor(std::move(cobro));

        const Json filas = VentasOfflineDb::listarPendientes(3);
        QCOMPARE(filas.size(), size_t(1));
        QCOMPARE(json::texto(filas[0]["uuid_venta_local"]), uuidsEnviados(server).first());
        QCOMPARE(volcado(filas[0]["usuario_nombre"]), volcado(Json("Ana")));
    }

    // The dashboard closes while the server keeps the sale waiting, and then
    // refuses it: the row stays, set apart with the reason, since no cart is
    // left to mend.
    void cerradoDuranteElCobroYRechazada() {
        server.hold(kRegistrar);
        QCoro::Task<> cobro;
        {
            auto c = std::make_unique<Caja>();
            cobro = c->cobro.cobrarVentaPc();
            QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        }
        server.stopHolding(kRegistrar);
        // The same answer removes the row in rechazoConservaElCarrito(), where the cart survives.
        // Here the row is the only copy left, so it must stay.
        QVERIFY(server.release(kRegistrar,
                               ScriptedReply::json(Json{{"ok", false}, {"error", "Sin stock de Producto 1"}}, 409)));
        QCoro::waitFor(std::move(cobro));

        const Json filas = VentasOfflineDb::listarPendientes(3);
        QCOMPARE(filas.size(), size_t(1));
        QCOMPARE(estadoDe(filas[0]), VentasOfflineDb::kEstadoRechazada);
        QCOMPARE(json::texto(filas[0]["error_sync"]), QStringLiteral("Sin stock de Producto 1"));
    }

    // The queue is what is on disk: a new checkout object (a new dashboard)
    // of the same pharmacy finds and sends it.
    void laColaSobreviveAlObjeto() {
        QString uuid;
        {
            Caja c;
            c.servidorOnline = false;
            c.cobrar();
            uuid = json::texto(c.cola[0]["uuid_venta_local"]);
        }
        // Closes the connections too, so the next read has to come from the file and not from
        // anything kept open.
        LocalDb::cerrarTodas();
        Caja nueva;
        // A new object starts with an empty queue; this call fills it from disk.
        nueva.cobro.recargarColaVentasOffline();
        QCOMPARE(nueva.cola.size(), size_t(1));
        nueva.sincronizar(true);
        QCOMPARE(uuidsEnviados(server), QStringList{uuid});
    }

private:
    // Gives 0 for anything that is not a whole number, so a missing id makes the retry fail its
    // checks rather than throw inside the test.
    static qint64 _entero(const Json &v) { return v.is_number_integer() ? v.get<qint64>() : 0; }

    // Makes the sales store fail as `falla` says; for a lock, the other
    // connection that holds it (rolled back by the caller).
    std::unique_ptr<QSqlDatabase> romperAlmacen(const QString &falla) {
        // Must be the very file the store opens in this folder; with another name the damage and
        // the lock would miss it.
        const QString ruta = carpeta->filePath(QStringLiteral("boticel_offline.db"));
        if (falla == QLatin1String("danada")) {
            // Done before the store is opened for the first time. The file is filled with bytes
            // that are not a SQLite header, so the first use fails with "not a database".
            QFile archivo(ruta);
            if (archivo.open(QIODevice::WriteOnly))
                archivo.write(QByteArray(4096, 'x'));
            return nullptr;
        }
        // Opens the store normally so that its file exists before it is made read-only or locked.
        VentasOfflineDb::database();
        if (falla == QLatin1String("solo lectura")) {
            // query_only belongs to the connection, not to the file, so the store's connection has
            // to stay open for the failure to last.
            LocalDb::ejecutar(VentasOfflineDb::database(), QStringLiteral("PRAGMA query_only = ON"));
            return nullptr;
        }
        // The store's own connection is closed first, so that it does not stand in the way of the
        // exclusive lock.
        LocalDb::cerrarTodas();
        // The checkout would otherwise wait the full busy time before giving up; cleanup()
        // restores the normal value.
        LocalDb::fijarEsperaOcupada(std::chrono::milliseconds(50));
        auto otra = std::make_unique<QSqlDatabase>(
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba:bloqueo")));
        otra->setDatabaseName(ruta);
        // The exclusive transaction stays open on purpose: it is what makes the store's access
        // fail as "locked" until the test rolls it back.
        if (!otra->open() || !QSqlQuery(*otra).exec(QStringLiteral("BEGIN EXCLUSIVE")))
            return nullptr;
        return otra;
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestCobroVenta)
#include "test_cobro_venta.moc"
