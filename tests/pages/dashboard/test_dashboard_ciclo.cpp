// The dashboard's lifecycle driven against the stand-in server with a real
// state object: the start and its timers, the health check, the full load
// and its sixteen requests, overlapping loads, failed requests, pushed pages,
// the logout and the end of the dashboard.

#include "core/app_config.h"
#include "core/espera_unica.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/sesion/permisos_pc.h"
#include "services/sesion/secure_store.h"
#include "support/almacenes_prueba.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "widgets/page_host.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// One row of the request table that the reply script and the load tests walk. Missing names are
// empty strings, not null pointers, so callers test the first character, as in *c.clave or
// *c.campo, before using them.
struct Carga {
    const char *ruta;
    const char *clave; // the list's key in the reply; empty for a map reply
    const char *campo; // the state's field; empty when the reply is not kept
};

// The sixteen requests of a full load for pharmacy 9.
const Carga kCargas[] = {
    {"/api/inicio/resumen-completo/9", "", ""},
    {"/api/inventario/listar", "medicamentos", "productosInventario"},
    {"/api/ventas/historial", "ventas", "historialVentas"},
    {"/api/clientes/listar", "clientes", "listaClientes"},
    {"/api/proveedores/listar", "proveedores", "listaProveedores"},
    {"/api/usuarios/listar", "usuarios", "listaUsuarios"},
    {"/api/soporte/tickets/listar", "tickets", "ticketsSoporte"},
    {"/api/ia/sugerencias-compra", "sugerencias", "sugerenciasIa"},
    {"/api/imagenes-producto/pendientes", "imagenes", "imagenesPendientes"},
    {"/api/sucursales/listar", "sucursales", "listaSucursales"},
    {"/api/configuracion/farmacia", "", "configuracionFarmacia"},
    {"/api/configuracion/modulo/impresoras/9", "", "configuracionImpresion"},
    {"/api/corte-caja/resumen-hoy", "", "resumenCorteHoy"},
    {"/api/recetas/listar", "recetas", "listaRecetas"},
    {"/api/sesiones/activas", "sesiones", "sesionesActivas"},
    {"/api/notificaciones/admin", "notificaciones", "notificacionesAdmin"},
};

const QString kSalud = QStringLiteral("/api/health");
const QString kActividad = QStringLiteral("/api/usuarios/actividad");
// Compared character for character with errorCarga in arranqueSinServidor, so a change of wording
// or accents in the page's message has to be made here as well.
const QString kTextoSinServidor = QStringLiteral(
    "Sin conexion a internet. Modo offline activo; las ventas se sincronizaran cuando vuelva el servidor.");

// Turns a field name from kCargas into a reference to that member of the state, so one loop can
// check many fields. The reference is to the live member, so it shows whatever the state holds at
// the moment it is read.
Json &campo(PcDashboardPageState &e, const QString &nombre) {
    using S = PcDashboardPageState;
    // Static, so the table is built on the first call and shared by later ones. A route that gains
    // a field name in kCargas needs its pair here too.
    static const QHash<QString, Json S::*> campos = {
        {"productosInventario", &S::productosInventario},
        {"historialVentas", &S::historialVentas},
        {"listaClientes", &S::listaClientes},
        {"listaProveedores", &S::listaProveedores},
        {"listaUsuarios", &S::listaUsuarios},
        {"ticketsSoporte", &S::ticketsSoporte},
        {"sugerenciasIa", &S::sugerenciasIa},
        {"imagenesPendientes", &S::imagenesPendientes},
        {"listaSucursales", &S::listaSucursales},
        {"configuracionFarmacia", &S::configuracionFarmacia},
        {"configuracionImpresion", &S::configuracionImpresion},
        {"resumenCorteHoy", &S::resumenCorteHoy},
        {"listaRecetas", &S::listaRecetas},
        {"sesionesActivas", &S::sesionesActivas},
        {"notificacionesAdmin", &S::notificacionesAdmin},
    };
    // The name must be in the table: for an unknown one value() gives a null member pointer, which
    // must not be dereferenced. Callers skip the row whose campo is empty for this reason.
    return e.*campos.value(nombre);
}

// dump() without arguments writes compact text on one line. The exact texts expected in
// cargaCompletaConServidor rely on that and on the keys keeping the order in which they were
// added.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Which scripted generation of data a field holds.
QString generacion(const Json &valor) {
    // Looks for the word anywhere in the dumped text, so it works for lists and maps alike. A null
    // or empty field has neither word and gives "vacia"; if both were present, "vieja" would win
    // because it is tried first.
    const QString texto = d(valor);
    for (const char *g : {"vieja", "nueva"}) {
        if (texto.contains(QLatin1String(g)))
            return QString::fromLatin1(g);
    }
    return QStringLiteral("vacia");
}

// The signed-in user of most tests. Its farmacia_id 9 is the 9 at the end of two routes in
// kCargas, and its sucursal_id 3 is the branch the inventory request must carry. The spaces around
// the photo's path are deliberate: the full load test expects them trimmed.
Json admin() {
    return Json::parse(R"({"id":1,"nombre":"Ana","usuario":"ana","correo":"ana@farmacia.mx","rol":"admin",
                           "farmacia_id":9,"sucursal_id":3,"foto_perfil_url":" /uploads/u1.png "})");
}

// What the stand-in server answers: every load endpoint with rows of the
// current generation, the health check, the activity mark and the board.
struct Guion {
    // Name put into the rows and maps of the replies. Tests switch it between two loads to tell
    // which load's data ended up in a field.
    QString generacion = QStringLiteral("vieja");
    // False makes the health check answer 503, which the dashboard takes as having no server;
    // other routes keep answering normally.
    bool salud = true;
    QSet<QString> fallan;            // answered 500
    // True leaves the activity mark without a reply, so that only a time limit can end a wait for
    // it.
    bool actividadSilenciosa = false;
    Json medicamentos;               // null: one row of the generation

    // Picks the reply by path, from the special cases to the general one. The order matters: the
    // health check and the activity mark are settled before fallan is consulted, so adding either
    // of those paths to fallan has no effect; they have their own switches.
    ScriptedReply responder(const RecordedRequest &r) const {
        const std::string g = generacion.toStdString();
        if (r.path == kSalud)
            return salud ? ScriptedReply::json(Json{{"ok", true}}) : ScriptedReply::raw(503, "caido");
        if (r.path == kActividad)
            return actividadSilenciosa ? ScriptedReply::silent() : ScriptedReply::json(Json{{"ok", true}});
        // Stands before the data routes, so any of them can be made to fail by adding its path.
        // The body is still valid JSON, with ok false beside the 500.
        if (fallan.contains(r.path))
            return ScriptedReply::json(Json{{"ok", false}, {"error", "fallo"}}, 500);
        if (r.path == QLatin1String("/api/multisucursal/tablero"))
            return ScriptedReply::json(Json{{"ok", true}, {"tablero", {{"nota", g}}}});
        if (r.path == QLatin1String("/api/multisucursal/solicitudes"))
            return ScriptedReply::json(Json{{"ok", true}, {"solicitudes", Json::array({{{"id", 1}, {"nota", g}}})}});
        if (r.path == QLatin1String("/api/configuracion/farmacia"))
            return ScriptedReply::json(Json{{"ok", true}, {"configuracion", {{"nombre_farmacia", g}}}});
        // Carries a null "data" next to the real "configuracion", so the load has to pass over the
        // null and keep the second one; cargaCompletaConServidor checks the stored map.
        if (r.path == QLatin1String("/api/configuracion/modulo/impresoras/9"))
            return ScriptedReply::json(
                Json{{"ok", true}, {"data", nullptr}, {"configuracion", {{"tamano_ticket", "80mm"}, {"nota", g}}}});
        if (r.path == QLatin1String("/api/corte-caja/resumen-hoy"))
            return ScriptedReply::json(Json{{"ok", true}, {"resumen", {{"nota", g}}}});
        // Handled apart from the table loop because a test can supply its own rows. The default
        // row has a code and the pharmacy's id besides the generation name.
        if (r.path == QLatin1String("/api/inventario/listar")) {
            Json filas = medicamentos.is_null()
                             ? Json::array({{{"id", 11}, {"nombre", g}, {"codigo", "750"}, {"farmacia_id", 9}}})
                             : medicamentos;
            return ScriptedReply::json(Json{{"ok", true}, {"medicamentos", filas}});
        }
        // The remaining list routes share one shape: a single row under the list's own key. Rows
        // with an empty clave do not match here and drop to the plain reply below, as the home
        // summary does.
        for (const Carga &c : kCargas) {
            if (r.path == QLatin1String(c.ruta) && *c.clave) {
                const Json fila{{"id", 1}, {"nombre", g}, {"farmacia_id", 9}};
                return ScriptedReply::json(Json{{"ok", true}, {c.clave, Json::array({fila})}});
            }
        }
        // Anything not scripted still gets a 200 with ok true, so an unexpected request does not
        // fail by itself. Tests that forbid extra requests check the recorded paths instead.
        return ScriptedReply::json(Json{{"ok", true}});
    }
};

// Default timing for the tests. The wait for the final mark stays at two seconds, since cleanup()
// waits for those marks after each test and a silent server would otherwise hold up the run.
PcDashboardPeriodos periodosLentos() {
    // Long enough that no tick interferes with a test that does not want one.
    return PcDashboardPeriodos{.verificarServidor = 1h, .scannerCuenta = 1h, .usuarioEnUso = 1h,
                               .esperaMarcaFinal = 2s};
}

// Stands in for a hook that returns a task. QCoro tasks start running when called, and this one
// never suspends, so the counter has already gone up when the call returns and the pointer is not
// used later.
QCoro::Task<> contar(int *veces) {
    ++*veces;
    co_return;
}

// A task that is already finished, for hooks that have nothing to do. It also gives both arms of a
// conditional the same type when the other arm is fallarCon or esperarCompuerta.
QCoro::Task<> nada() {
    co_return;
}

// The co_return after the throw is never reached but has to stay: it makes the function a
// coroutine, so the exception is kept in the task and comes out where the load awaits it. Without
// it the exception would leave from the call itself.
QCoro::Task<> fallarCon(QString texto) {
    throw std::runtime_error(texto.toStdString());
    co_return;
}

// A step of the load that waits until the test opens the gate.
QCoro::Task<> esperarCompuerta(EsperaUnica<bool> compuerta) {
    // The gate is taken by value, while the test completes its own object; the two have to refer
    // to one shared wait for this to resume.
    co_await compuerta;
}

const QString kHistorial = QStringLiteral("/api/ventas/historial");
const QString kInventario = QStringLiteral("/api/inventario/listar");
const QString kTablero = QStringLiteral("/api/multisucursal/tablero");

} // namespace

// init() gives each test a fresh script, folder and state, but not a cycle: the test makes that
// itself with nuevoCiclo(), after choosing the periods it needs. The cycle is built on *estado, so
// it must be destroyed before the state.
class TestDashboardCiclo final : public QObject {
    Q_OBJECT
    // Lives for the whole run: a silent reply still holds its connection.
    StandInServer server;
    // Read by the server's fallback when it answers, so a change made in the middle of a test
    // applies to later requests without registering anything again.
    Guion guion;
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<PcDashboardPageState> estado;
    std::unique_ptr<PcDashboardCiclo> ciclo;

    // One dashboard per test: an ended one marks its user as no longer in use.
    void nuevoCiclo(PcDashboardPeriodos periodos = periodosLentos()) {
        // A failed QVERIFY in a helper returns from the helper only: the test is marked as failed
        // but goes on with the cycle it already had.
        QVERIFY(!ciclo);
        ciclo = std::make_unique<PcDashboardCiclo>(*estado, periodos);
    }

    // Paths in the order in which the server recorded them, repeats included. Requests sent
    // together may arrive in any order, so callers sort before comparing a batch.
    QStringList rutas() const {
        QStringList lista;
        for (const RecordedRequest &r : server.requests())
            lista << r.path;
        return lista;
    }

    // Counts activity requests by the flag in their body: true is the heartbeat of a running
    // dashboard, false the mark sent at its end. A request is counted once it is recorded, even
    // while its reply is held.
    int marcas(bool enUso) const {
        int n = 0;
        for (const RecordedRequest &r : server.requestsTo(kActividad))
            n += json::campo(r.json(), "en_uso") == Json(enUso) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        // Replaces the log output with a function that drops the lines, since many of these tests
        // provoke failed requests on purpose.
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        // Repeated before each test because the PIN tests point the service at a stopped server,
        // and one that fails halfway would leave it so for the next test.
        testenv::usarServidor(server);
        server.reset();
        // The lambda looks up guion at each request instead of copying it, so the assignment of a
        // new Guion further down is enough to restore the default answers.
        server.setFallback([this](const RecordedRequest &r) { return guion.responder(r); });
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        // Preferences and local databases go to the test's own folder, so settings queued by one
        // test, such as the pending save in arranqueSinServidor, are not found by the next.
        Preferencias::_usarArchivoDePruebas(carpeta->filePath(QStringLiteral("boticel.ini")));
        LocalDb::fijarCarpeta(carpeta->path());
        guion = Guion{};
        // The token and the user are both put in place before the state is created, so a test
        // starts as an already signed-in administrator.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        ApiService::aplicarUsuarioActual(admin());
        estado = std::make_unique<PcDashboardPageState>();
        // Whatever the preparation sent is forgotten, so a test's counts begin at zero.
        server.clearRequests();
    }

    void cleanup() {
        // The cycle goes first because it works on *estado. Its destruction may send the final
        // in-use mark, which is why the wait for marks comes after it and not before.
        ciclo.reset();
        estado.reset();
        // Let the end-of-dashboard marks settle before the next test counts requests.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
        // The next init() replaces carpeta, and that deletes the old folder; the databases inside
        // it have to be closed by then.
        LocalDb::cerrarTodas();
    }

    void cargaCompletaConServidor() {
        nuevoCiclo();
        QVector<Json> aplicadas;
        ciclo->enganches.aplicarConfigImpresionPc = [&](const Json &c) { aplicadas << c; };
        int preparaciones = 0;
        ciclo->enganches.prepararSeleccionesVentaPc = [&] { return contar(&preparaciones); };
        // Four entries of which two are products. The first uses the alternative key names and
        // numbers written as text, the second the usual names and real numbers; the string and the
        // empty object must be dropped.
        guion.medicamentos = Json::parse(R"([
            {"id":12,"nombre_producto":"Amoxicilina","codigo_barras":"A1","precio":"30.5","stock":"7","farmacia_id":9},
            {"id":11,"nombre":"Paracetamol","codigo":"750","precio_venta":12,"existencia":4,"farmacia_id":9},
            "no es un producto", {}])");

        QCoro::waitFor(ciclo->cargarTodo());

        // The health check, the sixteen requests at once, then the inventory
        // load (its own health check; the products the full load has just
        // fetched for the same branch serve it) and the multi-branch board
        // (its own health check too, then the inventory of its base branch).
        const QStringList enviadas = rutas();
        QCOMPARE(enviadas.first(), kSalud);
        // The second health check marks the end of the batch. With the first one at index 0 and
        // sixteen requests after it, it is found at 17, and mid(1, 16) then takes exactly the
        // batch.
        const qsizetype segunda = enviadas.indexOf(kSalud, 1);
        QVERIFY(segunda > 0);
        // Sorted before comparing, because the sixteen go out together and their order of arrival
        // is not fixed. Comparing whole lists also catches a route that is missing, repeated or
        // extra.
        QStringList lote = enviadas.mid(1, segunda - 1);
        QStringList esperadas;
        for (const Carga &c : kCargas)
            esperadas << QString::fromLatin1(c.ruta);
        lote.sort();
        esperadas.sort();
        QCOMPARE(lote, esperadas);
        // What follows the inventory load's health check: the board's own check and its requests.
        // Branch 1 is the id of the single branch that the script lists, and not the user's branch
        // 3.
        QStringList despues = enviadas.mid(segunda + 1);
        despues.sort();
        QCOMPARE(despues, QStringList({"/api/health", "/api/multisucursal/solicitudes", "/api/multisucursal/tablero",
                                       "/api/sucursales/inventario/1", "/api/sucursales/listar"}));
        // One request although two loads need the products: the inventory load reuses the list
        // that the full load has just stored for the same branch.
        QCOMPARE(server.count(kInventario), 1);
        QCOMPARE(server.requestsTo("/api/ventas/historial").first().queryValue("limite"), QStringLiteral("100"));
        QCOMPARE(server.requestsTo("/api/inventario/listar").first().queryValue("sucursal_id"), QStringLiteral("3"));

        for (const Carga &c : kCargas) {
            // The products are left out because this test scripted its own rows, which carry no
            // generation word; their exact text is compared below.
            if (*c.campo && QLatin1String(c.campo) != QLatin1String("productosInventario"))
                QVERIFY2(generacion(campo(*estado, c.campo)) == "vieja", c.campo);
        }
        // Each product ends up with both sets of names. In the first, the text "30.5" becomes the
        // number 30.5 under the three price keys, "7" becomes 7 as stock and existencia, and A1 is
        // copied to codigo. In the second, 12 becomes 12.0 and its existencia 4 is copied to
        // stock. The id is repeated as medicamento_id and producto_id, and the order of the rows
        // is kept.
        QCOMPARE(d(estado->productosInventario),
                 QStringLiteral(R"([{"id":12,"nombre_producto":"Amoxicilina","codigo_barras":"A1","precio":30.5,)"
                                R"("stock":7,"farmacia_id":9,"medicamento_id":12,"producto_id":12,"codigo":"A1",)"
                                R"("nombre":"Amoxicilina","precio_venta":30.5,"precio_unitario":30.5,"existencia":7,)"
                                R"("fuente":"Boticel"},)"
                                R"({"id":11,"nombre":"Paracetamol","codigo":"750","precio_venta":12.0,"existencia":4,)"
                                R"("farmacia_id":9,"medicamento_id":11,"producto_id":11,"precio":12.0,)"
                                R"("precio_unitario":12.0,"stock":4,"fuente":"Boticel"}])"));
        QCOMPARE(d(estado->configuracionImpresion), QStringLiteral(R"({"tamano_ticket":"80mm","nota":"vieja"})"));
        // The print settings are handed to the hook once per load, and they are the same map that
        // was stored in the state.
        QCOMPARE(aplicadas.size(), 1);
        QCOMPARE(d(aplicadas.first()), d(estado->configuracionImpresion));
        QCOMPARE(d(estado->configuracionFarmacia), QStringLiteral(R"({"nombre_farmacia":"vieja"})"));
        QCOMPARE(d(estado->resumenCorteHoy), QStringLiteral(R"({"nota":"vieja"})"));
        QCOMPARE(d(estado->tableroMultisucursal), QStringLiteral(R"({"nota":"vieja"})"));
        QCOMPARE(generacion(estado->solicitudesMultisucursal), QStringLiteral("vieja"));
        QCOMPARE(preparaciones, 1);
        QCOMPARE(estado->fotoPerfil, QStringLiteral("/uploads/u1.png"));
        QVERIFY(!estado->cargando);
        QVERIFY(estado->errorCarga.isEmpty());
        QVERIFY(estado->servidorOnline);
        QVERIFY(!estado->modoOffline);
    }

    // The inventory load after a full load asks again when the working
    // branch changed in between, or when the full load's request failed.
    void inventarioTrasCargaCompleta_data() {
        // sucursalesPedidas lists the sucursal_id of each inventory request in order, so its
        // length is also the number of requests: one when the list is reused, two when it is asked
        // for again.
        QTest::addColumn<qint64>("sucursalNueva");
        QTest::addColumn<bool>("fallaLaPrimera");
        QTest::addColumn<QStringList>("sucursalesPedidas");
        QTest::addColumn<QString>("generacionFinal");
        // Worked through: with branch 3 unchanged the first list serves both loads and stays
        // "vieja". Moving to branch 5 asks again and gets "nueva". After a failed first request
        // branch 3 is asked twice, since there is no fresh list to reuse.
        QTest::newRow("misma sucursal") << qint64(3) << false << QStringList({"3"}) << "vieja";
        QTest::newRow("otra sucursal") << qint64(5) << false << QStringList({"3", "5"}) << "nueva";
        QTest::newRow("la primera fallo") << qint64(3) << true << QStringList({"3", "3"}) << "nueva";
    }
    void inventarioTrasCargaCompleta() {
        QFETCH(qint64, sucursalNueva);
        QFETCH(bool, fallaLaPrimera);
        QFETCH(QStringList, sucursalesPedidas);
        QFETCH(QString, generacionFinal);
        nuevoCiclo();
        if (fallaLaPrimera)
            guion.fallan.insert(kInventario);
        // Choosing the working branch comes between the two loads; the
        // server's rows change meanwhile, so a reused list shows.
        ciclo->enganches.prepararSeleccionesVentaPc = [&, sucursalNueva]() -> QCoro::Task<> {
            // The chosen sales branch takes precedence over the user's own sucursal_id 3 when the
            // inventory is asked for.
            estado->sucursalVentaPc = Json{{"id", sucursalNueva}};
            guion.generacion = QStringLiteral("nueva");
            guion.fallan.clear();
            return nada();
        };
        QCoro::waitFor(ciclo->cargarTodo());

        QStringList pedidas;
        for (const RecordedRequest &r : server.requestsTo(kInventario))
            pedidas << r.queryValue(QStringLiteral("sucursal_id"));
        QCOMPARE(pedidas, sucursalesPedidas);
        QCOMPARE(generacion(estado->productosInventario), generacionFinal);
        // The second list replaces the first; two rows here would mean that the loads were added
        // together.
        QCOMPARE(estado->productosInventario.size(), std::size_t(1));
    }

    // Every request of a full load, the health check and the heartbeat are at
    // the server at the same time: none waits for a connection another holds.
    void dieciseisALaVez() {
        nuevoCiclo();
        // The paths are held before the load starts, so no reply can come back and free a
        // connection while the others are still on their way.
        for (const Carga &c : kCargas)
            server.hold(QString::fromLatin1(c.ruta));
        auto carga = ciclo->cargarTodo();
        int retenidas = 0;
        // Recounts from zero at each call, because QTRY_COMPARE evaluates it repeatedly until the
        // sum reaches sixteen or the time runs out.
        auto contarRetenidas = [&] {
            retenidas = 0;
            for (const Carga &c : kCargas)
                retenidas += server.heldCount(QString::fromLatin1(c.ruta));
            return retenidas;
        };
        QTRY_COMPARE(contarRetenidas(), 16);
        // Held only now: the load waits for its own health check before sending the batch, so
        // holding this path from the start would keep the sixteen from ever going out.
        server.hold(kSalud);
        server.hold(kActividad);
        // Both are started without waiting for them, so that they reach the server while the
        // sixteen are still unanswered.
        auto salud = ApiService::servidorActivo();
        auto latido = ciclo->latidoEnUso();
        QTRY_COMPARE(server.heldCount(kSalud), 1);
        QTRY_COMPARE(server.heldCount(kActividad), 1);
        // Holding stops before the replies are released, because the load goes on to ask again for
        // some of these paths and for the health check. Those later requests would otherwise be
        // held with nobody left to release them.
        for (const Carga &c : kCargas)
            server.stopHolding(QString::fromLatin1(c.ruta));
        server.stopHolding(kSalud);
        server.stopHolding(kActividad);
        server.releaseAll();
        QVERIFY(QCoro::waitFor(std::move(salud)));
        QCoro::waitFor(std::move(latido));
        QCoro::waitFor(std::move(carga));
        QVERIFY(estado->errorCarga.isEmpty());
        QCOMPARE(generacion(estado->listaClientes), QStringLiteral("vieja"));
    }

    // Just after a sign-in the token is not yet remembered: the store, which
    // runs one job at a time, is read for it once, and every request of the
    // load waits for that one read and goes out with it, rather than one
    // store round trip after another.
    void dieciseisTrasGuardarElToken() {
        int lecturasToken = 0;
        // Used here as a counter and not to cause failures: returning false lets the store's
        // operation go ahead. Only reads of the token's own key are counted.
        pruebas::FalloAlmacenSeguro contar([&](SecureStore::Operacion op, const QString &key) {
            lecturasToken += op == SecureStore::Operacion::Leer && key == AuthSessionStorage::_tokenKey();
            return false;
        });
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-nuevo")));
        // Reset after the save, so that reads made while saving do not count towards those of the
        // load.
        lecturasToken = 0;
        nuevoCiclo();
        for (const Carga &c : kCargas)
            server.hold(QString::fromLatin1(c.ruta));
        QElapsedTimer reloj;
        reloj.start();
        qint64 primera = -1;
        qint64 ultima = -1;
        // Besides counting, it notes when the first request and the sixteenth were seen. The value
        // -1 means not seen yet, so each time is taken once and later calls leave it alone.
        auto contarRetenidas = [&] {
            int retenidas = 0;
            for (const Carga &c : kCargas)
                retenidas += server.heldCount(QString::fromLatin1(c.ruta));
            if (retenidas > 0 && primera < 0)
                primera = reloj.elapsed();
            if (retenidas == 16 && ultima < 0)
                ultima = reloj.elapsed();
            return retenidas;
        };
        // Polls each millisecond because the printed time would otherwise be as coarse as
        // QTRY_COMPARE's own polling. The time is only printed; what the test requires is the
        // single read and the sixteen requests.
        QTimer sondeo;
        sondeo.setInterval(1);
        QObject::connect(&sondeo, &QTimer::timeout, &sondeo, contarRetenidas);
        sondeo.start();
        auto carga = ciclo->cargarTodo();
        QTRY_COMPARE(contarRetenidas(), 16);
        std::printf("de la primera peticion a la ultima: %lld ms\n", static_cast<long long>(ultima - primera));
        std::fflush(stdout);
        sondeo.stop();
        QCOMPARE(lecturasToken, 1);
        // The headers are checked while the requests are still held, so only those of the batch
        // are looked at. The same loop stops the holding, which must come before releaseAll() so
        // that the load's later requests are answered.
        for (const Carga &c : kCargas) {
            const QString ruta = QString::fromLatin1(c.ruta);
            for (const RecordedRequest &r : server.requestsTo(ruta))
                QVERIFY2(r.header("Authorization") == "Bearer tok-nuevo", qPrintable(ruta));
            server.stopHolding(ruta);
        }
        server.releaseAll();
        QCoro::waitFor(std::move(carga));
        QVERIFY(estado->errorCarga.isEmpty());
    }

    // One failing request leaves its own field as it was; the load stays online.
    void unaPeticionFallida_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("nombre");
        // One case per stored field, fifteen in all, since the home summary has no field to check.
        // The field's name is also the name of the case.
        for (const Carga &c : kCargas) {
            if (*c.campo)
                QTest::newRow(c.campo) << QString::fromLatin1(c.ruta) << QString::fromLatin1(c.campo);
        }
    }
    void unaPeticionFallida() {
        QFETCH(QString, ruta);
        QFETCH(QString, nombre);
        nuevoCiclo();
        QCoro::waitFor(ciclo->cargarTodo());
        // The first load fills the fields with "vieja". The second offers "nueva" except on the
        // failing path, so a field still at "vieja" was kept and one at "vacia" was wiped.
        guion.generacion = QStringLiteral("nueva");
        guion.fallan.insert(ruta);
        QCoro::waitFor(ciclo->cargarTodo());

        for (const Carga &c : kCargas) {
            if (!*c.campo)
                continue;
            // For the products this also covers the later inventory load: it asks again after the
            // failure, gets the same 500, and the earlier list must survive both.
            const QString esperada = nombre == QLatin1String(c.campo) ? "vieja" : "nueva";
            QVERIFY2(generacion(campo(*estado, c.campo)) == esperada, c.campo);
        }
        QVERIFY(estado->servidorOnline);
        QVERIFY(estado->errorCarga.isEmpty());
        QVERIFY(!estado->cargando);
    }

    // What the assistant's reports are told of the sales history and the
    // inventory: a list that never came is not an empty one, and a failed
    // reload keeps a list that came before.
    void estadoDeLasListasDeLosInformes() {
        using asistente::EstadoCarga;
        nuevoCiclo();
        // A new state says that it is loading before any load has started, so a report made this
        // early does not take the missing lists for empty ones.
        QCOMPARE(estado->estadoCargaVentas, EstadoCarga::cargando);
        QCOMPARE(estado->estadoCargaInventario, EstadoCarga::cargando);

        // First way to fail: the health check says no, so the two lists are not even asked for.
        guion.salud = false;
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(estado->estadoCargaVentas, EstadoCarga::fallida);
        QCOMPARE(estado->estadoCargaInventario, EstadoCarga::fallida);

        guion.salud = true;
        // Second way to fail: the server is there but the two requests get a 500. The dashboard
        // counts as online, yet the lists remain failed because they have never arrived.
        guion.fallan = {kHistorial, kInventario};
        QCoro::waitFor(ciclo->cargarTodo());
        QVERIFY(estado->servidorOnline);
        QCOMPARE(estado->estadoCargaVentas, EstadoCarga::fallida);
        QCOMPARE(estado->estadoCargaInventario, EstadoCarga::fallida);

        guion.fallan.clear();
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(estado->estadoCargaVentas, EstadoCarga::cargada);
        QCOMPARE(estado->estadoCargaInventario, EstadoCarga::cargada);

        // After one good load, a failing reload keeps the rows and also the loaded status: the
        // status says whether there is a list to work with, not how the last request went.
        guion.generacion = QStringLiteral("nueva");
        guion.fallan = {kHistorial, kInventario};
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("vieja"));
        QCOMPARE(estado->estadoCargaVentas, EstadoCarga::cargada);
        QCOMPARE(estado->estadoCargaInventario, EstadoCarga::cargada);
    }

    void cargasQueSeSolapan() {
        nuevoCiclo();
        // The first load waits for its sales history; a second one starts and ends meanwhile.
        server.hold(kHistorial);
        auto vieja = ciclo->cargarTodo();
        QTRY_COMPARE(server.heldCount(kHistorial), 1);
        // The request for the table's last route must have arrived too, so that it is answered
        // with "vieja" before the script changes.
        QTRY_COMPARE(server.count("/api/notificaciones/admin"), 1);
        // This affects only new requests. The one already held stays held until release(), so the
        // second load's history request goes straight through.
        server.stopHolding(kHistorial);
        guion.generacion = QStringLiteral("nueva");
        QCoro::waitFor(ciclo->cargarTodo());
        QVERIFY(estado->cargando == false);
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("nueva"));
        // Taken before the old load is let go, so that any inventory request it sent afterwards
        // would show as a difference.
        const int inventariosAntes = server.count("/api/inventario/listar");

        QVERIFY(server.release(kHistorial));
        QCoro::waitFor(std::move(vieja));
        // The old reply arrives last and must not win: the newer load has already stored its
        // result, so the older one is dropped as a whole, not just the list that was late.
        for (const Carga &c : kCargas) {
            if (*c.campo)
                QVERIFY2(generacion(campo(*estado, c.campo)) == "nueva", c.campo);
        }
        QCOMPARE(generacion(estado->tableroMultisucursal), QStringLiteral("nueva"));
        // Nor does it go on to load the inventory again.
        QCOMPARE(server.count("/api/inventario/listar"), inventariosAntes);
        QVERIFY(!estado->cargando);
    }

    // A load started earlier whose health check says "no server" only after
    // a newer load found the server and stored its lists changes nothing.
    void cargaViejaSinServidorTrasUnaNueva() {
        nuevoCiclo();
        // Stops the first load at its very first step, before it has decided whether there is a
        // server.
        server.hold(kSalud);
        auto vieja = ciclo->cargarTodo();
        QTRY_COMPARE(server.heldCount(kSalud), 1);
        server.stopHolding(kSalud);
        guion.generacion = QStringLiteral("nueva");
        QCoro::waitFor(ciclo->cargarTodo());
        QVERIFY(estado->servidorOnline);

        // The held check is answered with a 503 in place of the scripted yes. Acting on it would
        // switch to offline mode although the newer load has just found the server.
        QVERIFY(server.release(kSalud, ScriptedReply::raw(503, "caido")));
        QCoro::waitFor(std::move(vieja));
        QVERIFY(estado->servidorOnline);
        QVERIFY(!estado->modoOffline);
        QVERIFY(!estado->cargando);
        QCOMPARE(estado->errorCarga, QString());
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("nueva"));
    }

    // The older of two loads ends first, in each of its three ways: the
    // spinner stays up and no error shows while the newer one runs, whose
    // result then lands.
    void cargaViejaTerminaPrimero_data() {
        QTest::addColumn<QString>("final"); // how the older load ends
        QTest::newRow("con servidor") << "servidor";
        QTest::newRow("sin servidor") << "sin servidor";
        QTest::newRow("con error") << "error";
    }
    void cargaViejaTerminaPrimero() {
        QFETCH(QString, final);
        nuevoCiclo();
        int preparaciones = 0;
        // The first call belongs to the older load, because the newer one is still held at its
        // sales history and cannot reach this hook. The failure therefore hits only the older
        // load, and only in the "error" case.
        ciclo->enganches.prepararSeleccionesVentaPc = [&] {
            return ++preparaciones == 1 && final == QLatin1String("error") ? fallarCon(QStringLiteral("vieja")) : nada();
        };
        // Each load is stopped at a different point: the older at its health check, the newer at
        // its history. Holding of each path stops as soon as the wanted request is caught, so the
        // older load can later run through its own history request.
        server.hold(kSalud);
        auto vieja = ciclo->cargarTodo();
        QTRY_COMPARE(server.heldCount(kSalud), 1);
        server.stopHolding(kSalud);
        server.hold(kHistorial);
        auto nueva = ciclo->cargarTodo();
        QTRY_COMPARE(server.heldCount(kHistorial), 1);
        server.stopHolding(kHistorial);

        if (final == QLatin1String("sin servidor"))
            QVERIFY(server.release(kSalud, ScriptedReply::raw(503, "caido")));
        else
            QVERIFY(server.release(kSalud));
        QCoro::waitFor(std::move(vieja));
        // The older load has ended, but the spinner belongs to the newest one, which is still
        // waiting.
        QVERIFY(estado->cargando);
        QCOMPARE(estado->errorCarga, QString());

        guion.generacion = QStringLiteral("nueva");
        QVERIFY(server.release(kHistorial));
        QCoro::waitFor(std::move(nueva));
        QVERIFY(!estado->cargando);
        QCOMPARE(estado->errorCarga, QString());
        QVERIFY(estado->servidorOnline);
        QVERIFY(!estado->modoOffline);
    }

    // An older load that landed and is still on its later steps when a newer
    // one lands stops there: it neither prepares the sale again nor loads the
    // inventory or the board over the newer result.
    void cargaViejaNoSigueTrasLaNueva() {
        nuevoCiclo();
        EsperaUnica<bool> compuerta;
        int preparaciones = 0;
        ciclo->enganches.prepararSeleccionesVentaPc = [&] {
            // Only the first call waits at the gate. The second load passes straight through, so
            // it can land while the first is stopped after having stored its lists.
            return ++preparaciones == 1 ? esperarCompuerta(compuerta) : nada();
        };
        auto vieja = ciclo->cargarTodo();
        QTRY_COMPARE(preparaciones, 1);
        // The older load has really landed at this point, unlike in cargaViejaTerminaPrimero; what
        // is left of it is the later steps, after the hook.
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("vieja"));
        QCOMPARE(server.count(kInventario), 1);

        guion.generacion = QStringLiteral("nueva");
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(preparaciones, 2);
        // Counts taken with the newer load complete. The single board request is its own, since
        // the older load was stopped before reaching that step.
        const int inventarios = server.count(kInventario);
        const int tableros = server.count(kTablero);
        QCOMPARE(tableros, 1);

        // The older load wakes up after the hook and must notice that it is no longer the latest
        // before sending anything more.
        compuerta.completar(true);
        QCoro::waitFor(std::move(vieja));
        QCOMPARE(preparaciones, 2);
        QCOMPARE(server.count(kInventario), inventarios);
        QCOMPARE(server.count(kTablero), tableros);
        QCOMPARE(generacion(estado->productosInventario), QStringLiteral("nueva"));
        QVERIFY(!estado->cargando);
    }

    void sinServidorNoPideNadaMas() {
        nuevoCiclo();
        QCoro::waitFor(ciclo->cargarTodo());
        // Forgets the first load's requests, so that the exact list below holds only what the
        // offline load sent.
        server.clearRequests();
        guion.salud = false;
        guion.generacion = QStringLiteral("nueva");
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(rutas(), QStringList{kSalud});
        QVERIFY(estado->modoOffline);
        QVERIFY(!estado->servidorOnline);
        QVERIFY(!estado->cargando);
        // Products are loaded, so the sections stay on screen.
        QCOMPARE(estado->errorCarga, QString());
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("vieja"));
    }

    void errorDuranteLaCarga() {
        nuevoCiclo();
        // The hook runs after the batch has been stored and before the board is loaded, which is
        // why the history is kept and the board is never requested. The exception's text is
        // appended to the page's own message.
        ciclo->enganches.prepararSeleccionesVentaPc = [] { return fallarCon(QStringLiteral("sin sucursales")); };
        QCoro::waitFor(ciclo->cargarTodo());
        QCOMPARE(estado->errorCarga, QStringLiteral("No se pudo cargar la informacion: sin sucursales"));
        QVERIFY(!estado->cargando);
        // What was stored before the error stays.
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("vieja"));
        QCOMPARE(server.count("/api/multisucursal/tablero"), 0);
    }

    void arranqueSinServidor() {
        guion.salud = false;
        int abiertos = 0, cerrados = 0, consultas = 0, revisiones = 0;
        QList<bool> lecturasVersion;
        // Short periods so that the timers tick during the test. The server check is the slowest:
        // by its second tick, at about 1200 ms, the heartbeat has had time for at least two turns
        // and the scanner for at least three.
        nuevoCiclo(PcDashboardPeriodos{.verificarServidor = 600ms, .scannerCuenta = 100ms, .usuarioEnUso = 250ms});
        ciclo->enganches.iniciarPuenteScanner = [&] { ++abiertos; };
        ciclo->enganches.cerrarPuenteScanner = [&] { ++cerrados; };
        ciclo->enganches.consumirScannerCuenta = [&] { return contar(&consultas); };
        ciclo->enganches.revisarActualizacionEnInicio = [&] { return contar(&revisiones); };
        // Shares the counter with the update check, so a total of 2 means that both ran. The
        // recorded argument tells that the published version was read without asking for a
        // message.
        ciclo->enganches.cargarVersionPcPublicada = [&](bool mensaje) {
            lecturasVersion << mensaje;
            return contar(&revisiones);
        };
        // A settings save kept while the server was away.
        ConfiguracionOfflineDb::guardarPendiente(Json{{"copias", 2}}, 9, QStringLiteral("impresoras"));

        ciclo->iniciar();
        // The scanner bridge opens and the loading flag goes up inside iniciar() itself, before
        // control returns to the event loop; the rest follows in the background.
        QCOMPARE(abiertos, 1);
        QVERIFY(estado->cargando);
        // The offline text is shown because no products are loaded. With products in the state the
        // error stays empty, as sinServidorNoPideNadaMas checks.
        QTRY_COMPARE(estado->errorCarga, kTextoSinServidor);
        QVERIFY(!estado->cargando);
        QVERIFY(estado->modoOffline);
        QTRY_COMPARE(revisiones, 2);
        QCOMPARE(lecturasVersion, QList<bool>{false});

        // Two health-check ticks and several heartbeats later, still nothing else went out.
        QTRY_VERIFY_WITH_TIMEOUT(server.count(kSalud) >= 3, 20000);
        QVERIFY(marcas(true) >= 2);
        QVERIFY(consultas >= 3);
        // The version hooks and the scanner are replaced by counters, so any other path here would
        // be a real request made in offline mode.
        for (const QString &ruta : rutas())
            QVERIFY2(ruta == kSalud || ruta == kActividad, qPrintable(ruta));

        // The server is back: the next tick sends the kept settings and loads everything.
        guion.salud = true;
        QTRY_VERIFY_WITH_TIMEOUT(!estado->productosInventario.empty() && !estado->cargando, 20000);
        QCOMPARE(estado->errorCarga, QString());
        QVERIFY(estado->servidorOnline);
        // The first request on this path has to be the POST. The full load reads the same path,
        // and reading before sending the kept settings would bring back the server's old values.
        QCOMPARE(server.requestsTo("/api/configuracion/modulo/impresoras/9").first().method, QByteArray("POST"));
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 0);

        QCoro::waitFor(ciclo->terminar());
        QCOMPARE(cerrados, 1);
        // The getters must give null as well, so that code asking for a timer after the end does
        // not reach a deleted one.
        QVERIFY(!ciclo->timerVerificarServidor() && !ciclo->timerScannerCuenta() && !ciclo->timerUsuarioEnUso());
        QCOMPARE(marcas(false), 1);
        // No timer is left to tick.
        QVERIFY(ciclo->findChildren<QTimer *>().isEmpty());
        // Destroying a cycle that has already ended must not close the bridge a second time.
        ciclo.reset();
        QCOMPARE(cerrados, 1);
    }

    void verificarServidor_data() {
        QTest::addColumn<bool>("estabaOnline");
        QTest::addColumn<bool>("conCola");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("recarga");
        // With the server already online, no queue and no error, the check does nothing more. Any
        // one of the other conditions is enough to reload: coming back from offline, a queued
        // sale, or an error left by the last load.
        QTest::newRow("todo al dia") << true << false << "" << false;
        QTest::newRow("vuelve el servidor") << false << false << "" << true;
        QTest::newRow("ventas en cola") << true << true << "" << true;
        QTest::newRow("la carga habia fallado") << true << false << "No se pudo cargar la informacion: x" << true;
    }
    void verificarServidor() {
        QFETCH(bool, estabaOnline);
        QFETCH(bool, conCola);
        QFETCH(QString, error);
        QFETCH(bool, recarga);
        nuevoCiclo();
        QList<bool> envios;
        int veces = 0;
        // Records how it was called and sends nothing. The expected single true is the silent
        // form, used because the check runs by itself and not at the user's request.
        ciclo->enganches.sincronizarVentasOfflinePc = [&](bool silencioso) {
            envios << silencioso;
            return contar(&veces);
        };
        estado->servidorOnline = estabaOnline;
        estado->modoOffline = !estabaOnline;
        estado->errorCarga = error;
        // One queued sale with only a uuid is enough, since the check looks at whether the queue
        // is empty and the hook above replaces the real sending.
        if (conCola)
            estado->colaVentasOffline.push_back(Json{{"uuid", "v-1"}});

        QCoro::waitFor(ciclo->verificarServidor());
        QVERIFY(estado->servidorOnline);
        QVERIFY(!estado->modoOffline);
        QCOMPARE(envios, recarga ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(server.count("/api/ventas/historial"), recarga ? 1 : 0);
        if (recarga)
            QCOMPARE(estado->errorCarga, QString());
    }

    void verificarServidorSinRespuesta() {
        nuevoCiclo();
        guion.salud = false;
        QCoro::waitFor(ciclo->verificarServidor());
        QVERIFY(!estado->servidorOnline);
        QVERIFY(estado->modoOffline);
        QCOMPARE(rutas(), QStringList{kSalud});
    }

    void paginaEmpujadaRecargaAlCerrarse() {
        nuevoCiclo();
        PageHost host;
        // The host needs a page of its own underneath, so that closing the opened one leaves
        // something to return to.
        host.push(new QWidget);
        ciclo->usarPageHost(&host);
        auto *pagina = new QWidget;
        // A load clears the error first thing: while it stays, none has started.
        estado->errorCarga = QStringLiteral("previo");
        // The task stays pending while the page is open. Its end covers both the closing and the
        // reload that follows, which is why the history can be counted right after waiting for it.
        auto apertura = ciclo->abrirPaginaPc(pagina, {});
        QTRY_COMPARE(host.count(), 2);
        QCOMPARE(host.current(), pagina);
        QCOMPARE(estado->errorCarga, QStringLiteral("previo"));
        QCOMPARE(server.count(kSalud), 0);
        QVERIFY(host.pop());
        QCoro::waitFor(std::move(apertura));
        QCOMPARE(server.count("/api/ventas/historial"), 1);
        QVERIFY(!estado->cargando);
    }

    void cerrarSesionVuelveAlInicio() {
        // Only the heartbeat is fast, so at least two marks go out before the sign-out and a timer
        // left running would soon show.
        nuevoCiclo(PcDashboardPeriodos{.verificarServidor = 1h, .scannerCuenta = 1h, .usuarioEnUso = 150ms});
        QList<bool> vueltas;
        ciclo->setVolverAlInicio([&](bool directo) { vueltas << directo; });
        ciclo->iniciar();
        QTRY_VERIFY(!estado->cargando);
        QTRY_VERIFY(marcas(true) >= 2);

        QCoro::waitFor(ciclo->cerrarSesion());
        QCOMPARE(vueltas, QList<bool>{false});
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
        QVERIFY(ciclo->terminado());
        // The heartbeat's timer went with the turn.
        QVERIFY(!ciclo->timerUsuarioEnUso());
        QVERIFY(ciclo->findChildren<QTimer *>().isEmpty());
        // Destroying the cycle and waiting for its marks gives a second mark the chance to appear
        // before the count.
        ciclo.reset();
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
        // Marked as no longer in use once; the end of the dashboard found nobody to mark.
        QCOMPARE(marcas(false), 1);
    }

    // A PIN only this PC's digest accepted is put to the server before the
    // first load once it answers: a refusal ends the turn and loads nothing,
    // a yes lets the load go on.
    void pinLocalSeConfirmaAlVolverElServidor_data() {
        QTest::addColumn<bool>("acepta");
        QTest::newRow("el servidor lo rechaza") << false;
        QTest::newRow("el servidor lo acepta") << true;
    }
    void pinLocalSeConfirmaAlVolverElServidor() {
        QFETCH(bool, acepta);
        const QString verificar = QStringLiteral("/api/usuarios/pin/verificar");
        // With the server off, the PIN can only be compared with the digest kept on this PC, and
        // an acceptance of that kind leaves it pending confirmation.
        testenv::usarServidorApagado();
        QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(QStringLiteral("4821"), admin()));
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        const Json aceptado = QCoro::waitFor(FarmaciaSesionService::validarAccesoUsuario(admin(), "4821"));
        QVERIFY(aceptado.is_object());
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());
        ApiService::aplicarUsuarioActual(aceptado);
        // The server returns only after the local acceptance; had it been reachable before, the
        // PIN would not be left pending.
        testenv::usarServidor(server);
        server.on("POST", verificar,
                  acepta ? ScriptedReply::json(Json::parse(R"({"ok":true,"token":"tok-nuevo","usuario":{"id":1}})"))
                         : ScriptedReply::json(Json::parse(R"({"ok":false,"codigo":"PIN_INCORRECTO"})"), 401));
        server.clearRequests();

        nuevoCiclo();
        QList<bool> vueltas;
        QStringList avisos;
        ciclo->setVolverAlInicio([&](bool directo) { vueltas << directo; });
        ciclo->enganches.snack = [&](const QString &texto, bool) { avisos << texto; };
        // Puts the dashboard in the state of a PC that has been working offline, so the check sees
        // the server come back.
        estado->servidorOnline = false;
        estado->modoOffline = true;
        QCoro::waitFor(ciclo->verificarServidor());
        QCOMPARE(server.count(verificar), 1);
        QVERIFY(!FarmaciaSesionService::hayPinPorConfirmar());
        if (acepta) {
            // After a yes the load goes on in the same check, and the stored token is the one that
            // came with the confirmation, not the earlier one.
            QCOMPARE(server.count(kHistorial), 1);
            QVERIFY(vueltas.isEmpty());
            QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QStringLiteral("tok-nuevo"));
            return;
        }
        // After a refusal the user is told why and sent back to the start, and both the user and
        // the token are gone before any list is asked for.
        QCOMPARE(vueltas, QList<bool>{false});
        QCOMPARE(avisos,
                 QStringList{QStringLiteral("PIN incorrecto. El servidor no acepto el PIN; la sesion se cerro.")});
        QCOMPARE(server.count(kHistorial), 0);
        QVERIFY(ciclo->terminado());
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
    }

    // The server turns down the PIN only this PC's digest took (a wrong PIN,
    // too many attempts, or a yes that names nobody): the turn ends without
    // a single request under its token, its in-use mark and the end of the
    // dashboard included.
    void turnoRechazadoNoEnviaNadaConSuToken_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("401 pin incorrecto") << 401 << QByteArray(R"({"ok":false,"codigo":"PIN_INCORRECTO"})");
        QTest::newRow("429") << 429 << QByteArray(R"({"ok":false,"error":"Demasiados intentos"})");
        QTest::newRow("200 sin usuario") << 200 << QByteArray(R"({"ok":true})");
    }
    void turnoRechazadoNoEnviaNadaConSuToken() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        const QString verificar = QStringLiteral("/api/usuarios/pin/verificar");
        testenv::usarServidorApagado();
        QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(QStringLiteral("4821"), admin()));
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        // Records whose token is stored. Without this the test could pass merely because the token
        // was not taken as this user's.
        QCoro::waitFor(AuthSessionStorage::marcarUsuarioDelToken(QStringLiteral("id:1")));
        const Json aceptado = QCoro::waitFor(FarmaciaSesionService::validarAccesoUsuario(admin(), "4821"));
        QVERIFY(aceptado.is_object());
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(aceptado));
        testenv::usarServidor(server);
        server.on("POST", verificar, ScriptedReply::json(Json::parse(cuerpo.constData()), status));
        server.clearRequests();

        nuevoCiclo();
        QList<bool> vueltas;
        ciclo->setVolverAlInicio([&](bool directo) { vueltas << directo; });
        estado->servidorOnline = false;
        estado->modoOffline = true;
        QCoro::waitFor(ciclo->verificarServidor());
        QCOMPARE(vueltas, QList<bool>{false});
        QVERIFY(ciclo->terminado());
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
        QVERIFY(!FarmaciaSesionService::turnoSinConfirmar());
        // The end of the dashboard normally sends an in-use mark. Waiting for it here makes sure
        // that a late one would be recorded before the counts.
        ciclo.reset();
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());

        QCOMPARE(server.count(verificar), 1);
        QCOMPARE(server.count(kActividad), 0);
        for (const RecordedRequest &r : server.requests()) {
            // The health check and the PIN check are the only two paths allowed, and neither may
            // carry the token of a session that the server has not accepted.
            QVERIFY2(r.path == kSalud || r.path == verificar, qPrintable(r.path));
            QVERIFY2(!r.hasHeader("Authorization"), qPrintable(r.path));
        }
    }

    // A cashier's row in this PC's selection list was edited to "admin" with
    // the owner's flags, and the cashier's own PIN took the digest offline,
    // with the configuration open. Once the server confirms the PIN the
    // session is the server's cashier: the configuration and the page opened
    // from it close, and no administrator's request goes out.
    void pinConfirmadoTomaLosDerechosDelServidor_data() {
        QTest::addColumn<QByteArray>("respuesta");
        // True when the reply names the user but not the role; the rights then have to come from
        // one extra read of /api/me.
        QTest::addColumn<bool>("leerUsuario");
        QTest::newRow("la respuesta trae el rol")
            << QByteArray(R"({"ok":true,"token":"tok-luis","usuario":{"id":2,"usuario":"luis","rol":"cajero",
                             "puede_vender":true,"es_propietario_farmacia":false}})")
            << false;
        QTest::newRow("sin rol: lectura del usuario")
            << QByteArray(R"({"ok":true,"token":"tok-luis","usuario":{"id":2}})") << true;
    }
    void pinConfirmadoTomaLosDerechosDelServidor() {
        QFETCH(QByteArray, respuesta);
        QFETCH(bool, leerUsuario);
        const QString verificar = QStringLiteral("/api/usuarios/pin/verificar");
        const QString me = QStringLiteral("/api/me");
        const QString sesiones = QStringLiteral("/api/sesiones/activas");
        const Json editado = Json::parse(R"({"id":2,"nombre":"Luis","usuario":"luis","rol":"admin",
            "es_propietario_farmacia":true,"puede_configuracion":true,"puede_gestionar_usuarios":true,
            "es_super_admin":true,"farmacia_id":9,"sucursal_id":3})");
        testenv::usarServidorApagado();
        // Without an older token, the only one that can appear in later requests is the one from
        // the confirmation.
        QCoro::waitFor(AuthSessionStorage::clearToken());
        QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(QStringLiteral("4821"), editado));
        const Json aceptado = QCoro::waitFor(FarmaciaSesionService::validarAccesoUsuario(editado, "4821"));
        QVERIFY(aceptado.is_object());
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(aceptado));
        // Confirms the starting point: offline, the edited row does open the configuration.
        // Without this, the later check that it is closed would prove nothing.
        QVERIFY(permisos::_puedeAbrirSeccionPc(PcSection::configuracion));

        nuevoCiclo();
        PageHost host;
        host.push(new QWidget);
        ciclo->usarPageHost(&host);
        estado->seccionActual = PcSection::configuracion;
        estado->servidorOnline = false;
        estado->modoOffline = true;
        // A QPointer turns null when its widget is deleted, which lets the test see that the page
        // is really gone and not just hidden.
        QPointer<QWidget> pagina = new QWidget;
        auto apertura = ciclo->abrirPaginaPc(pagina, {});
        QTRY_COMPARE(host.count(), 2);
        // A second page placed directly on the host, without going through the cycle. Closing only
        // the page that the cycle opened would leave this one on screen.
        QPointer<QWidget> encima = new QWidget;
        host.push(encima);

        testenv::usarServidor(server);
        server.on("POST", verificar, ScriptedReply::json(Json::parse(respuesta.constData())));
        server.on("GET", me,
                  ScriptedReply::json(Json::parse(R"({"ok":true,"usuario":{"id":2,"usuario":"luis","rol":"cajero",
                                                       "puede_vender":true}})")));
        server.clearRequests();
        QList<PcDashboardPageState::Partes> avisos;
        // Context of the connection below. It is declared after avisos and so destroyed before it,
        // which disconnects the lambda before the list it writes to goes away.
        QObject escucha;
        connect(estado.get(), &PcDashboardPageState::cambio, &escucha,
                [&avisos](PcDashboardPageState::Partes partes) { avisos << partes; });
        QCoro::waitFor(ciclo->verificarServidor());

        const Json &usuario = ApiService::usuarioActual();
        QCOMPARE(json::texto(json::campo(usuario, "rol")), QStringLiteral("cajero"));
        // The flags must be missing, not just false: the server's user replaces the edited row
        // instead of being merged into it. The owner flag is not in this list because one of the
        // replies carries it as false.
        for (const char *bandera : {"es_super_admin", "puede_configuracion", "puede_gestionar_usuarios"})
            QVERIFY2(json::campo(usuario, bandera).is_null(), bandera);
        QVERIFY(!ApiService::esAdmin());
        QVERIFY(!permisos::_puedeAbrirSeccionPc(PcSection::configuracion));
        QCOMPARE(estado->seccionActual, PcSection::inicio);
        // Views that depend on the rights are redrawn from this notification, so changing the user
        // without announcing it would leave the old sections visible.
        QVERIFY(std::any_of(avisos.begin(), avisos.end(), [](PcDashboardPageState::Partes p) {
            return p.testFlag(PcDashboardPageState::Parte::usuario);
        }));
        // Waited for rather than checked at once, since a widget may be deleted only when the
        // event loop next runs.
        QTRY_VERIFY(!pagina);
        QTRY_VERIFY(!encima);
        QCOMPARE(host.count(), 1);
        // Its return reloads, as every closed page does.
        QCoro::waitFor(std::move(apertura));

        QCOMPARE(server.count(me), leerUsuario ? 1 : 0);
        // At least one and not exactly one: the check loads, and the closed page's return asks for
        // a reload too.
        QVERIFY(server.count(kHistorial) >= 1);
        // The active sessions are part of an administrator's load. For a cashier the request must
        // not be sent at all, whatever the server would have answered.
        QCOMPARE(server.count(sesiones), 0);
        for (const RecordedRequest &r : server.requests()) {
            if (r.path != kSalud && r.path != verificar)
                QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-luis"));
        }
    }

    // The server answers the health check but cannot check a PIN only this
    // PC's digest took: nothing goes out under the user's session (the
    // dashboard works as without a server), the PIN is asked again at every
    // check, and the full load runs once the server takes it.
    void pinSinConfirmarNoCargaNada() {
        const QString verificar = QStringLiteral("/api/usuarios/pin/verificar");
        testenv::usarServidorApagado();
        QCoro::waitFor(FarmaciaSesionService::guardarPinUsuarioActualizado(QStringLiteral("4821"), admin()));
        // The administrator's own token from an earlier sign-in.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-ana")));
        QCoro::waitFor(AuthSessionStorage::marcarUsuarioDelToken(QStringLiteral("id:1")));
        const Json aceptado = QCoro::waitFor(FarmaciaSesionService::validarAccesoUsuario(admin(), "4821"));
        QVERIFY(aceptado.is_object());
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());
        ApiService::aplicarUsuarioActual(aceptado);
        testenv::usarServidor(server);
        // A 503 is not a refusal: the server could not decide, so the PIN stays pending and the
        // turn goes on, in contrast to the 401 and 429 of the tests above.
        server.on("POST", verificar, ScriptedReply::json(Json::parse(R"({"ok":false,"error":"mantenimiento"})"), 503));
        server.clearRequests();

        nuevoCiclo();
        ciclo->iniciar();
        QTRY_COMPARE(server.count(verificar), 1);
        QTRY_VERIFY(!estado->cargando);
        // Starts at 2 because iniciar() has already asked once. With periods of one hour no timer
        // adds a request, so each explicit check raises the count by exactly one.
        for (int vez = 2; vez <= 3; ++vez) {
            QCoro::waitFor(ciclo->verificarServidor());
            QCOMPARE(server.count(verificar), vez);
            QVERIFY(!estado->servidorOnline);
            QVERIFY(estado->modoOffline);
        }
        for (const RecordedRequest &r : server.requests()) {
            QVERIFY2(r.path == kSalud || r.path == verificar, qPrintable(r.path));
            QVERIFY(!r.hasHeader("Authorization"));
        }
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());
        QVERIFY(!ciclo->terminado());
        // The earlier token is still stored and belongs to the same user, yet it was not sent:
        // what holds the requests back is the pending PIN, not a missing token.
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QStringLiteral("tok-ana"));

        // Replaces the 503 for the same route, so the next check is the first to receive an answer
        // that settles the PIN.
        server.on("POST", verificar,
                  ScriptedReply::json(Json::parse(R"({"ok":true,"token":"tok-nuevo","usuario":{"id":1}})")));
        QCoro::waitFor(ciclo->verificarServidor());
        QVERIFY(!FarmaciaSesionService::hayPinPorConfirmar());
        // One history request in the whole test, under the new token: none of the earlier checks
        // had started a load.
        QCOMPARE(server.count(kHistorial), 1);
        QCOMPARE(server.requestsTo(kHistorial).first().header("Authorization"), QByteArray("Bearer tok-nuevo"));
        QVERIFY(estado->servidorOnline);
    }

    // The secure store cannot delete the token: the turn ends and the gate
    // comes back all the same.
    void cerrarSesionConAlmacenQueFalla() {
        nuevoCiclo();
        QList<bool> vueltas;
        ciclo->setVolverAlInicio([&](bool directo) { vueltas << directo; });
        // Fails only the deletion of the token's key. Reads and writes still work, so everything
        // else in the sign-out runs as usual.
        pruebas::FalloAlmacenSeguro falla(
            pruebas::FalloAlmacenSeguro::al(SecureStore::Operacion::Borrar, AuthSessionStorage::_tokenKey()));
        QCoro::waitFor(ciclo->cerrarSesion());
        QCOMPARE(vueltas, QList<bool>{false});
        QVERIFY(ApiService::usuarioActual().is_null());
        QVERIFY(ciclo->terminado());
        // The in-use mark still goes out once, although the token could not be deleted.
        QCOMPARE(marcas(false), 1);
    }

    void terminarEsperaLaMarcaConLimite_data() {
        QTest::addColumn<bool>("silenciosa");
        QTest::newRow("el servidor contesta") << false;
        QTest::newRow("el servidor calla") << true;
    }
    void terminarEsperaLaMarcaConLimite() {
        QFETCH(bool, silenciosa);
        // A server that answers is given a limit no busy machine reaches, so
        // only its reply can end the waits.
        const std::chrono::milliseconds limite = silenciosa ? 1500ms : 30s;
        nuevoCiclo(PcDashboardPeriodos{
            .verificarServidor = 1h, .scannerCuenta = 1h, .usuarioEnUso = 1h, .esperaMarcaFinal = limite});
        guion.actividadSilenciosa = silenciosa;
        // Keeps the reply back even when the server is willing to answer, so the test chooses the
        // moment at which the wait ends.
        server.hold(kActividad);
        QElapsedTimer reloj;
        reloj.start();
        auto fin = ciclo->terminar();
        ciclo.reset(); // the window goes; the wait does not depend on it
        // The value -1 stands for "not finished". Two waits are followed: the one returned by
        // terminar() and the general one for final marks, which must still work after the cycle is
        // destroyed.
        qint64 listo = -1, todas = -1;
        QCoro::connect(std::move(fin), this, [&] { listo = reloj.elapsed(); });
        QCoro::connect(PcDashboardCiclo::esperarMarcasFinales(), this, [&] { todas = reloj.elapsed(); });
        QTRY_COMPARE(server.heldCount(kActividad), 1);
        QCOMPARE(marcas(false), 1);
        if (!silenciosa) {
            // Both waits end with the reply, long before the limit.
            QVERIFY2(listo < 0 && todas < 0, qPrintable(QString::number(reloj.elapsed())));
            QVERIFY(server.release(kActividad));
            QTRY_VERIFY_WITH_TIMEOUT(listo >= 0 && todas >= 0, 20000);
            // Well under the 30 second limit, so an end within this time can only come from the
            // reply.
            QVERIFY2(todas < 25000, qPrintable(QString::number(todas)));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(listo >= 0 && todas >= 0, 10000);
        // The lower bound sits slightly below the 1500 ms limit to allow for the timer's accuracy.
        // The upper one is generous for a busy machine but still shows that the wait does end.
        QVERIFY2(todas >= 1450 && todas < 8000, qPrintable(QString::number(todas)));
        QVERIFY(listo >= 1450);
    }

    void terminadoAMitadDeCargaNoCambiaNada() {
        nuevoCiclo();
        server.hold(kHistorial);
        auto carga = ciclo->cargarTodo();
        QTRY_COMPARE(server.heldCount(kHistorial), 1);
        (void)ciclo->terminar();
        // QCoro tasks start when called, so the discarded terminar() has already ended the
        // dashboard; the held reply arrives at a load whose cycle is over.
        QVERIFY(server.release(kHistorial));
        QCoro::waitFor(std::move(carga));
        // The inventory had no need to wait for the held history, yet it is not stored either:
        // nothing of this load reaches the state once the dashboard has ended.
        QCOMPARE(generacion(estado->historialVentas), QStringLiteral("vacia"));
        QCOMPARE(generacion(estado->productosInventario), QStringLiteral("vacia"));
        // Still true because the ended load does not touch the state at all, not even to lower its
        // own loading flag.
        QVERIFY(estado->cargando);
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardCiclo)
#include "test_dashboard_ciclo.moc"
