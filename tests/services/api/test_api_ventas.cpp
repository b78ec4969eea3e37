// The sale, cash-closing, report, client and scan-queue routines on the wire
// and in their results, against the stand-in server.

#include "core/reloj.h"
#include "services/api/api_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QTest>

#include <functional>
#include <map>

using namespace ApiService;

namespace {

using Llamada = std::function<QCoro::Task<Json>()>;

// Json compared through its text, key order included.
QString volcado(const Json &valor) {
    // Comparing text is stricter than comparing Json values: 30 and 30.0 are equal as numbers but
    // print differently, so a field that changes from double to integer fails the test.
    return QString::fromStdString(valor.dump());
}

// Gives list wrappers the same shape as the others, so one table can hold both kinds. "ok" must
// stay ahead of "filas", because the expected rows are written in that order and compared as text.
// Any other information in a ListaApi is not seen by these tests.
Json deLista(const ListaApi &lista) {
    return Json{{"ok", lista.ok}, {"filas", lista.filas}};
}

// The signed-in user that init() restores before each test. Its id 7, pharmacy 9 and branch 2
// reappear in kT, in the expected bodies and in the rows that filter lists, so changing one here
// means changing those too.
const Json &usuarioBase() {
    static const Json u = Json::parse(R"({"id":7,"nombre":"Ana","usuario":"ana","correo":"ana@f.mx","rol":"cajero",
        "farmacia_id":9,"sucursal_id":2})");
    return u;
}

// Leaves the optional fields unset on purpose, so the request shows their defaults: a null client
// id, empty texts, 0.0 amounts, and pharmacy and branch taken from the signed-in user.
DatosRegistroVenta ventaDeCaja() {
    return {
        .items = Json::parse(R"([{"medicamento_id":5,"cantidad":2}])"),
        .metodoPago = QStringLiteral("Efectivo"),
        .clienteNombre = QStringLiteral("Cliente general"),
        .subtotal = 30,
        .total = 30,
    };
}

// Sets every field that ventaDeCaja() leaves out. Pharmacy 4 and branch 6 differ from the user's 9
// and 2, so the test can tell a value given by the caller from one filled in. The amounts agree:
// 100 + 16 - 9.5 = 106.5.
DatosRegistroVenta ventaCompleta() {
    return {
        .items = Json::parse(R"([{"medicamento_id":5,"cantidad":1}])"),
        .metodoPago = QStringLiteral("Tarjeta"),
        .proveedorPago = QStringLiteral("Terminal"),
        .referenciaPago = QStringLiteral("REF-1"),
        .clienteId = 12,
        .clienteNombre = QStringLiteral("Luis"),
        .uuidVentaLocal = QStringLiteral("0b8f5a52-3c1e-4f7a-9d2b-6a1c2e3f4a5b"),
        .farmaciaId = 4,
        .sucursalId = 6,
        .subtotal = 100,
        .impuestoTotal = 16,
        .total = 106.5,
        .descuentoTotal = 9.5,
        .descuentoTipo = QStringLiteral("porcentaje"),
        .descuentoValor = 10,
        .descuentoMotivo = QStringLiteral("Cliente frecuente"),
    };
}

// Every wrapper by name, its result as one map (lists as "ok" and "filas").
const std::map<QString, Llamada> &llamadas() {
    // The fixed arguments here (limit 100, sale 31, cut 8, 5 March 2024) are repeated in the
    // expected paths, queries and bodies of wire_data(). The lambdas capture nothing and the map
    // is static, so a suspended coroutine never depends on a closure that has gone away.
    static const std::map<QString, Llamada> todas = {
        {"registrarVenta", []() -> QCoro::Task<Json> { co_return co_await registrarVenta(ventaDeCaja()); }},
        {"registrarVentaCompleta", []() -> QCoro::Task<Json> { co_return co_await registrarVenta(ventaCompleta()); }},
        {"obtenerHistorialVentas",
         []() -> QCoro::Task<Json> { co_return deLista(co_await obtenerHistorialVentas(100)); }},
        {"obtenerDetalleVenta", []() -> QCoro::Task<Json> { co_return co_await obtenerDetalleVenta(31); }},
        {"cancelarVenta",
         []() -> QCoro::Task<Json> {
             // The spaces around the reason and the accented letter are deliberate: wire_data()
             // expects the text to reach the server untrimmed and intact.
             co_return co_await cancelarVenta(QStringLiteral(" Se arrepintió "), QStringLiteral("devolucion"), 31);
         }},
        {"consumirCodigosScannerPc",
         []() -> QCoro::Task<Json> { co_return deLista(co_await consumirCodigosScannerPc()); }},
        {"obtenerResumenCorteCajaHoy", []() -> QCoro::Task<Json> { co_return co_await obtenerResumenCorteCajaHoy(); }},
        {"cerrarCaja", []() -> QCoro::Task<Json> { co_return co_await cerrarCaja(QStringLiteral("Sin novedad")); }},
        {"listarCortesCaja", []() -> QCoro::Task<Json> { co_return deLista(co_await listarCortesCaja()); }},
        {"obtenerDetalleCorteCaja", []() -> QCoro::Task<Json> { co_return co_await obtenerDetalleCorteCaja(8); }},
        {"obtenerReporteDiario",
         []() -> QCoro::Task<Json> { co_return co_await obtenerReporteDiario(QDate(2024, 3, 5)); }},
        {"obtenerReporteDiarioPdf",
         []() -> QCoro::Task<Json> { co_return co_await obtenerReporteDiarioPdf(QDate(2024, 3, 5)); }},
        {"obtenerResumenInicioCompleto",
         []() -> QCoro::Task<Json> { co_return co_await obtenerResumenInicioCompleto(); }},
        {"listarClientes", []() -> QCoro::Task<Json> { co_return deLista(co_await listarClientes()); }},
        {"guardarCliente",
         []() -> QCoro::Task<Json> {
             // Named first: GCC 12 destroys an aggregate made inside a co_await expression twice.
             DatosCliente cliente{.nombre = QStringLiteral("Luis"),
                                  .telefono = QStringLiteral("555"),
                                  .email = QStringLiteral("l@x.mx"),
                                  .direccion = QStringLiteral("Centro 1"),
                                  .rfc = QStringLiteral("XAXX010101000")};
             co_return co_await guardarCliente(std::move(cliente));
         }},
    };
    return todas;
}

// Runs one wrapper to its end. waitFor keeps the event loop turning meanwhile, so the network
// replies can be handled while the test waits.
Json llamar(const QString &nombre) {
    const auto it = llamadas().find(nombre);
    // A misspelled name in a data row stops the whole run here with its text, instead of
    // dereferencing end() below.
    if (it == llamadas().end())
        qFatal("llamada desconocida: %s", qPrintable(nombre));
    return QCoro::waitFor(it->second());
}

// Joins the parameters in the order r.query() gives them, so the comparison also covers their
// order. Nothing is escaped here, which is why the expected texts can hold a plain "@".
QString queryTexto(const RecordedRequest &r) {
    QStringList partes;
    for (const auto &[k, v] : r.query())
        partes << k + QLatin1Char('=') + v;
    return partes.join(QLatin1Char('&'));
}

// The pharmacy, branch and mail of usuarioBase(), as the wrappers that identify the user in the
// query send them. Extra parameters such as limite or fecha come after these three, so rows append
// them to this text.
const QString kT = QStringLiteral("farmacia_id=9&sucursal_id=2&correo=ana@f.mx");

} // namespace

// Qt Test runs each slot once per row of its matching _data slot, and calls init() before every
// row. The tests share the server and the captured log lines, and several of them change the
// reply, the user, the limits or the server itself; init() puts these back, so no row depends on
// the one before it. Most tests name a wrapper, run it through llamar(), then look at the recorded
// request or at the result.
class TestApiVentas final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Filled by the log callback set in initTestCase() and emptied by init(), so a test sees just
    // the lines its own row produced.
    QStringList lineasLog;

    // The reply is captured by value because callers pass temporaries, which are gone by the time
    // a request arrives.
    void responderSiempre(const ScriptedReply &reply) {
        server.setFallback([reply](const RecordedRequest &) { return reply; });
    }

private Q_SLOTS:
    // Runs once, before the first init(). The log callback stays in place for all tests, which is
    // why init() has no need to set it again and just clears the list.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        _fijarSalidaLog([this](const QString &linea) { lineasLog << linea; });
    }

    // Runs before every data row. sinConexion() leaves the wrappers pointing at a stopped server
    // and limites() leaves shortened limits, so both must be undone before the next row.
    void init() {
        // Real limits, so a loaded machine never turns a reply into a time-out.
        QVERIFY(testenv::usarServidor(server));
        // Needed for each row, since usuarioOperacion() and ventaTomaFarmaciaYSucursalDelUsuario()
        // sign in other users, or nobody.
        aplicarUsuarioActual(usuarioBase());
        // wire() expects exactly one recorded request, so those of earlier rows must go.
        server.clearRequests();
        lineasLog.clear();
        // A bare success is enough for the tests that look at the request alone. Those that study
        // results replace it with responderSiempre() in their own body.
        responderSiempre(ScriptedReply::json(Json{{"ok", true}}));
    }

    // One row per entry of llamadas(). The bodies are written over several lines for reading;
    // wire() parses and prints them again, so the line breaks do not count, but key order and
    // number form do.
    void wire_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("cuerpo"); // expected JSON; empty: no body

        // The sale gives 30 as its subtotal and total, and the body must carry 30.0. The fields
        // ventaDeCaja() leaves out are still sent, as null, "" or 0.0, rather than dropped.
        QTest::newRow("venta de caja") << "registrarVenta" << QByteArray("POST") << "/api/ventas/registrar"
                                       << "" << QByteArray(R"({"items":[{"medicamento_id":5,"cantidad":2}],
            "metodo_pago":"Efectivo","proveedor_pago":"","referencia_pago":"","cliente_id":null,
            "cliente_nombre":"Cliente general","uuid_venta_local":"","farmacia_id":9,"sucursal_id":2,
            "subtotal_sin_impuesto":30.0,"impuesto_total":0.0,"total_con_impuesto":30.0,"descuento_total":0.0,
            "descuento_tipo":"","descuento_valor":0.0,"descuento_motivo":"","usuario_id":7,"usuario_nombre":"Ana",
            "usuario_rol":"cajero"})");
        // Pharmacy 4 and branch 6 from the sale win over the user's 9 and 2, while usuario_id,
        // usuario_nombre and usuario_rol still come from the signed-in user. The local uuid goes
        // through unchanged.
        QTest::newRow("venta con todo y su uuid")
            << "registrarVentaCompleta" << QByteArray("POST") << "/api/ventas/registrar"
            << "" << QByteArray(R"({"items":[{"medicamento_id":5,"cantidad":1}],
            "metodo_pago":"Tarjeta","proveedor_pago":"Terminal","referencia_pago":"REF-1","cliente_id":12,
            "cliente_nombre":"Luis","uuid_venta_local":"0b8f5a52-3c1e-4f7a-9d2b-6a1c2e3f4a5b","farmacia_id":4,
            "sucursal_id":6,"subtotal_sin_impuesto":100.0,"impuesto_total":16.0,"total_con_impuesto":106.5,
            "descuento_total":9.5,"descuento_tipo":"porcentaje","descuento_valor":10.0,
            "descuento_motivo":"Cliente frecuente","usuario_id":7,"usuario_nombre":"Ana","usuario_rol":"cajero"})");
        QTest::newRow("historial") << "obtenerHistorialVentas" << QByteArray("GET") << "/api/ventas/historial"
                                   << kT + "&limite=100" << QByteArray();
        QTest::newRow("detalle venta") << "obtenerDetalleVenta" << QByteArray("GET") << "/api/ventas/detalle/31" << kT
                                       << QByteArray();
        // This body carries farmacia_id and sucursal_id as the strings "9" and "2", unlike the
        // sale, scanner, cash-closing and client bodies, where they are numbers; usuario_id stays
        // a number. The user's pharmacy data goes in the body here and not in the query.
        QTest::newRow("cancelar") << "cancelarVenta" << QByteArray("POST") << "/api/ventas/31/cancelar"
                                  << "" << QByteArray(R"({"farmacia_id":"9","sucursal_id":"2","correo":"ana@f.mx",
            "tipo":"devolucion","motivo":" Se arrepintió ","usuario_id":7,"usuario_nombre":"Ana",
            "usuario_rol":"cajero"})");
        // Reading the queue is a POST with the user in its body. It sends the login name under
        // "usuario" and carries no role.
        QTest::newRow("cola del scanner")
            << "consumirCodigosScannerPc" << QByteArray("POST") << "/api/pc-scanner/pendientes"
            << ""
            << QByteArray(R"({"usuario_id":7,"usuario_nombre":"Ana","usuario":"ana","farmacia_id":9,"sucursal_id":2})");
        QTest::newRow("resumen de caja") << "obtenerResumenCorteCajaHoy" << QByteArray("GET")
                                         << "/api/corte-caja/resumen-hoy" << kT << QByteArray();
        // The one row with both a user query and a body, so pharmacy and branch travel twice.
        QTest::newRow("cerrar caja") << "cerrarCaja" << QByteArray("POST") << "/api/corte-caja/cerrar" << kT
                                     << QByteArray(R"({"usuario_id":7,"usuario_nombre":"Ana","usuario_rol":"cajero",
            "observaciones":"Sin novedad","farmacia_id":9,"sucursal_id":2})");
        // listarCortesCaja() is called without arguments, so the limit of 80 comes from the
        // wrapper itself.
        QTest::newRow("cortes") << "listarCortesCaja" << QByteArray("GET") << "/api/corte-caja/listar"
                                << kT + "&limite=80" << QByteArray();
        QTest::newRow("detalle corte") << "obtenerDetalleCorteCaja" << QByteArray("GET") << "/api/corte-caja/detalle/8"
                                       << kT << QByteArray();
        // The date goes as year-month-day with zeros, so 5 March 2024 becomes 2024-03-05.
        QTest::newRow("reporte diario") << "obtenerReporteDiario" << QByteArray("GET") << "/api/reportes/diario"
                                        << kT + "&fecha=2024-03-05" << QByteArray();
        QTest::newRow("reporte pdf") << "obtenerReporteDiarioPdf" << QByteArray("GET") << "/api/reportes/diario/pdf"
                                     << kT + "&fecha=2024-03-05" << QByteArray();
        // The pharmacy id is the last part of the path here, and no query is sent.
        QTest::newRow("inicio") << "obtenerResumenInicioCompleto" << QByteArray("GET")
                                << "/api/inicio/resumen-completo/9"
                                << "" << QByteArray();
        QTest::newRow("clientes") << "listarClientes" << QByteArray("GET") << "/api/clientes/listar" << kT
                                  << QByteArray();
        // The credit fields are not set in llamadas(), so this row fixes their defaults: false,
        // 0.0 and 0.0. The user's name and role are sent, but no usuario_id.
        QTest::newRow("guardar cliente") << "guardarCliente" << QByteArray("POST") << "/api/clientes/guardar"
                                         << "" << QByteArray(R"({"nombre":"Luis","telefono":"555","email":"l@x.mx",
            "direccion":"Centro 1","rfc":"XAXX010101000","credito_activo":false,"limite_credito":0.0,
            "saldo_credito":0.0,"usuario_nombre":"Ana","usuario_rol":"cajero","farmacia_id":9,"sucursal_id":2})");
    }
    void wire() {
        QFETCH(QString, llamada);
        QFETCH(QByteArray, metodo);
        QFETCH(QString, ruta);
        QFETCH(QString, query);
        QFETCH(QByteArray, cuerpo);

        llamar(llamada);
        // A second request, such as a retry, would register a sale or close the cash twice, so the
        // count is checked as well as the content. It also makes sure that last() has something to
        // return.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, metodo);
        QCOMPARE(r.path, ruta);
        QCOMPARE(queryTexto(r), query);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        // An empty expected body means more than no bytes: the request must not announce a content
        // type either.
        if (cuerpo.isEmpty()) {
            QVERIFY(r.body.isEmpty());
            QVERIFY(!r.hasHeader("Content-Type"));
        } else {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
            // Both sides are parsed and printed again, which removes differences in white space
            // but keeps key order and the difference between 9 and "9" or 30 and 30.0.
            QCOMPARE(volcado(r.json()), volcado(Json::parse(cuerpo)));
        }
    }

    // A server that never answers: each wrapper gives up at its own limit
    // (scaled by a quarter, so a busy machine's delays stay small beside
    // them), never much later. All start at once.
    void limites() {
        // The limit is written in real seconds, before scaling; the loop below turns it into
        // milliseconds.
        struct Fila {
            const char *caso;
            const char *llamada;
            int segundos;
        };
        const Fila filas[] = {
            {"venta", "registrarVenta", 12},
            {"historial ya no espera para siempre", "obtenerHistorialVentas", 60},
            {"detalle venta", "obtenerDetalleVenta", 12},
            {"cancelar", "cancelarVenta", 12},
            {"scanner", "consumirCodigosScannerPc", 4},
            {"resumen caja", "obtenerResumenCorteCajaHoy", 12},
            {"cerrar caja", "cerrarCaja", 12},
            {"cortes", "listarCortesCaja", 12},
            {"detalle corte", "obtenerDetalleCorteCaja", 12},
            {"reporte", "obtenerReporteDiario", 20},
            {"reporte pdf", "obtenerReporteDiarioPdf", 30},
            {"inicio", "obtenerResumenInicioCompleto", 12},
            {"clientes", "listarClientes", 12},
            {"guardar cliente", "guardarCliente", 12},
        };
        // Replaces the success set by init(), so every call has to end by its own time-out.
        responderSiempre(ScriptedReply::silent());
        // A 12 second limit becomes 3 seconds, and the longest, 60, becomes 15. The next init()
        // goes back to real limits.
        _fijarEscalaLimites(0.25);
        // Filled in the order of filas, since the results are matched to the rows by index. A name
        // that is not in the map makes at() throw.
        std::vector<testenv::Llamada> aLlamar;
        for (const Fila &f : filas)
            aLlamar.push_back(llamadas().at(QString::fromLatin1(f.llamada)));
        // Run together, the calls take about as long as the slowest, 15 seconds. One after another
        // the scaled limits would add up to 234 / 4 = 58.5 seconds.
        const auto medidas = testenv::medirALaVez(aLlamar);

        for (std::size_t i = 0; i < std::size(filas); ++i) {
            const auto &[r, tardo] = medidas.at(i);
            // Multiplied before dividing, so no fraction is lost. The accepted window runs from
            // 90% of this value to one and a half times it plus a second: the scanner's 4 seconds
            // give 1000 ms and a range of 900 to 2499 ms, and a 12 second limit gives 3000 ms and
            // a range of 2700 to 5499 ms.
            const qint64 esperado = filas[i].segundos * 1000 / 4;
            const QString que = QStringLiteral("%1: tardo %2 ms").arg(QLatin1String(filas[i].caso)).arg(tardo);
            QVERIFY2(volcado(json::campo(r, "ok")) == volcado(Json(false)), qPrintable(que));
            QVERIFY2(tardo >= esperado * 9 / 10, qPrintable(que));
            QVERIFY2(tardo < esperado * 3 / 2 + 1000, qPrintable(que));
        }
    }

    // Each row gives a canned status, body and content type, and the full result expected from the
    // wrapper. The signed-in user is usuarioBase(), which matters for the lists filtered by
    // pharmacy 9.
    void resultados_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<QByteArray>("esperado");
        const QByteArray json = "application/json";
        const QByteArray html = "text/html";
        // The result expected when a server error comes without a usable JSON body. It must not
        // show the raw page to the user.
        const QByteArray servidorCaido =
            R"({"ok":false,"error":"El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos."})";

        // The sale wrapper puts the server's whole reply, its own "ok" included, under "data". The
        // other wrappers in this table hand their fields back at the top level.
        QTest::newRow("venta registrada") << "registrarVenta" << 200 << QByteArray(R"({"ok":true,"venta_id":345})")
                                          << json << QByteArray(R"({"ok":true,"data":{"ok":true,"venta_id":345}})");
        // A JSON body is read even with an error status, so the server's own reason reaches the
        // caller instead of a general text.
        QTest::newRow("venta rechazada") << "registrarVenta" << 409 << QByteArray(R"({"ok":false,"error":"Sin stock"})")
                                         << json << QByteArray(R"({"ok":false,"error":"Sin stock"})");
        // The default text steps in when the server refuses without giving a reason, even with
        // status 200.
        QTest::newRow("venta ok false sin error")
            << "registrarVenta" << 200 << QByteArray(R"({"ok":false})") << json
            << QByteArray(R"({"ok":false,"error":"No se pudo registrar la venta"})");
        // Success needs a boolean true. The string "true" counts as a refusal, so a sale is not
        // taken as registered on a loosely typed reply.
        QTest::newRow("venta ok de texto no cuenta")
            << "registrarVenta" << 200 << QByteArray(R"({"ok":"true"})") << json
            << QByteArray(R"({"ok":false,"error":"No se pudo registrar la venta"})");
        QTest::newRow("venta html") << "registrarVenta" << 500 << QByteArray("<html>boom</html>") << html
                                    << servidorCaido;

        // With pharmacy 9 signed in, sale 2 belongs to pharmacy 3 and is dropped, and sale 3 names
        // no pharmacy and is dropped too.
        QTest::newRow("historial filtrado")
            << "obtenerHistorialVentas" << 200
            << QByteArray(R"({"ok":true,"ventas":[{"id":1,"farmacia_id":9},{"id":2,"farmacia_id":3},{"id":3}]})")
            << json << QByteArray(R"({"ok":true,"filas":[{"id":1,"farmacia_id":9}]})");
        // A missing list on success counts as an empty one. Compare the row further down where
        // "ventas" is present but is a map: that one is a failure.
        QTest::newRow("historial sin lista") << "obtenerHistorialVentas" << 200 << QByteArray(R"({"ok":true})") << json
                                             << QByteArray(R"({"ok":true,"filas":[]})");
        // The server's reason does not appear because deLista() keeps just the flag and the rows.
        QTest::newRow("historial rechazado")
            << "obtenerHistorialVentas" << 403 << QByteArray(R"({"ok":false,"error":"No"})") << json
            << QByteArray(R"({"ok":false,"filas":[]})");
        QTest::newRow("historial html") << "obtenerHistorialVentas" << 200 << QByteArray("<p>hola</p>") << html
                                        << QByteArray(R"({"ok":false,"filas":[]})");
        QTest::newRow("historial lista que no es lista")
            << "obtenerHistorialVentas" << 200 << QByteArray(R"({"ok":true,"ventas":{"id":1}})") << json
            << QByteArray(R"({"ok":false,"filas":[]})");

        // "productos" is not in the reply: the wrapper adds it from the items inside the sale, and
        // leaves the sale as it was. detalleVentaBuscaLosProductos() covers the order of the
        // search.
        QTest::newRow("detalle") << "obtenerDetalleVenta" << 200
                                 << QByteArray(R"({"ok":true,"venta":{"id":31,"items":[{"a":1}]}})") << json
                                 << QByteArray(
                                        R"({"ok":true,"venta":{"id":31,"items":[{"a":1}]},"productos":[{"a":1}]})");
        QTest::newRow("detalle rechazado")
            << "obtenerDetalleVenta" << 404 << QByteArray(R"({"ok":false,"error":"Venta no encontrada"})") << json
            << QByteArray(R"({"ok":false,"error":"Venta no encontrada"})");
        // The JSON content type is not enough; an empty body with status 200 is still an invalid
        // reply.
        QTest::newRow("detalle cuerpo vacio")
            << "obtenerDetalleVenta" << 200 << QByteArray() << json
            << QByteArray(R"({"ok":false,"error":"Respuesta invalida del servidor."})");

        QTest::newRow("cancelada") << "cancelarVenta" << 200 << QByteArray(R"({"ok":true,"message":"Venta cancelada"})")
                                   << json << QByteArray(R"({"ok":true,"message":"Venta cancelada"})");
        QTest::newRow("cancelacion sin error")
            << "cancelarVenta" << 200 << QByteArray(R"({"ok":false})") << json
            << QByteArray(R"({"ok":false,"error":"No se pudo procesar la cancelacion"})");
        QTest::newRow("cancelacion gateway")
            << "cancelarVenta" << 502 << QByteArray("Bad gateway") << QByteArray("text/plain") << servidorCaido;

        // A 201 is as good as a 200 for the queue, but the 302 row below fails although its body
        // says ok.
        QTest::newRow("scanner 201") << "consumirCodigosScannerPc" << 201
                                     << QByteArray(R"({"ok":true,"eventos":[{"codigo":"750"}]})") << json
                                     << QByteArray(R"({"ok":true,"filas":[{"codigo":"750"}]})");
        QTest::newRow("scanner sin eventos") << "consumirCodigosScannerPc" << 200 << QByteArray(R"({"ok":true})")
                                             << json << QByteArray(R"({"ok":true,"filas":[]})");
        QTest::newRow("scanner 302") << "consumirCodigosScannerPc" << 302 << QByteArray(R"({"ok":true,"eventos":[1]})")
                                     << json << QByteArray(R"({"ok":false,"filas":[]})");
        QTest::newRow("scanner html") << "consumirCodigosScannerPc" << 200 << QByteArray("<b>x</b>") << html
                                      << QByteArray(R"({"ok":false,"filas":[]})");

        QTest::newRow("resumen") << "obtenerResumenCorteCajaHoy" << 200
                                 << QByteArray(R"({"ok":true,"resumen":{"total":10}})") << json
                                 << QByteArray(R"({"ok":true,"resumen":{"total":10}})");
        // A null summary becomes an empty map, so a caller can read fields from it without a
        // separate check.
        QTest::newRow("resumen nulo") << "obtenerResumenCorteCajaHoy" << 200
                                      << QByteArray(R"({"ok":true,"resumen":null})") << json
                                      << QByteArray(R"({"ok":true,"resumen":{}})");
        // A null error is treated as a missing one and gets the default text. An empty string is
        // another matter: see the last client row.
        QTest::newRow("resumen error nulo")
            << "obtenerResumenCorteCajaHoy" << 200 << QByteArray(R"({"ok":false,"error":null})") << json
            << QByteArray(R"({"ok":false,"error":"No se pudo obtener el resumen de caja"})");
        // A 401 has its own message asking for a new sign-in, even when the body is plain text,
        // instead of the general server error.
        QTest::newRow("resumen 401 de texto")
            << "obtenerResumenCorteCajaHoy" << 401 << QByteArray("Unauthorized") << QByteArray("text/plain")
            << QByteArray(R"({"ok":false,"error":"No autorizado. Vuelve a iniciar sesion."})");

        QTest::newRow("caja cerrada") << "cerrarCaja" << 200 << QByteArray(R"({"ok":true,"corte_id":5})") << json
                                      << QByteArray(R"({"ok":true,"corte_id":5})");
        // The whole reply is kept on refusal, because corte_existente_id tells the caller which
        // cut already exists.
        QTest::newRow("caja ya cerrada conserva el corte")
            << "cerrarCaja" << 409 << QByteArray(R"({"ok":false,"error":"Ya se cerro","corte_existente_id":4})") << json
            << QByteArray(R"({"ok":false,"error":"Ya se cerro","corte_existente_id":4})");
        // The default error is added to the reply rather than replacing it. It goes after the
        // existing keys, which the text comparison checks.
        QTest::newRow("caja rechazo sin error")
            << "cerrarCaja" << 200 << QByteArray(R"({"ok":false,"corte_existente_id":4})") << json
            << QByteArray(R"({"ok":false,"corte_existente_id":4,"error":"No se pudo cerrar caja"})");
        // Unlike the sale, this wrapper also reports the status code when the reply is not JSON,
        // so servidorCaido cannot be used here.
        QTest::newRow("caja html") << "cerrarCaja" << 500 << QByteArray("<html>boom</html>") << html
                                   << QByteArray(R"({"ok":false,"status_code":500,
            "error":"El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos."})");

        QTest::newRow("cortes filtrados")
            << "listarCortesCaja" << 200
            << QByteArray(R"({"ok":true,"cortes":[{"id":1,"farmacia_id":9},{"id":2,"farmacia_id":1}]})") << json
            << QByteArray(R"({"ok":true,"filas":[{"id":1,"farmacia_id":9}]})");
        QTest::newRow("cortes rechazados") << "listarCortesCaja" << 500 << QByteArray(R"({"ok":false})") << json
                                           << QByteArray(R"({"ok":false,"filas":[]})");

        QTest::newRow("corte") << "obtenerDetalleCorteCaja" << 200 << QByteArray(R"({"ok":true,"corte":{"id":8}})")
                               << json << QByteArray(R"({"ok":true,"corte":{"id":8}})");
        QTest::newRow("corte ausente") << "obtenerDetalleCorteCaja" << 200 << QByteArray(R"({"ok":true})") << json
                                       << QByteArray(R"({"ok":true,"corte":{}})");
        QTest::newRow("corte rechazado") << "obtenerDetalleCorteCaja" << 200 << QByteArray(R"({"ok":false})") << json
                                         << QByteArray(
                                                R"({"ok":false,"error":"No se pudo obtener el detalle del corte"})");

        QTest::newRow("reporte") << "obtenerReporteDiario" << 200 << QByteArray(R"({"ok":true,"reporte":{"ventas":3}})")
                                 << json << QByteArray(R"({"ok":true,"reporte":{"ventas":3}})");
        QTest::newRow("reporte ausente") << "obtenerReporteDiario" << 200 << QByteArray(R"({"ok":true})") << json
                                         << QByteArray(R"({"ok":true,"reporte":{}})");
        // A value of the wrong type is reported as a failure with the wrapper's own prefix, the
        // same "Error obteniendo reporte: " that sinConexion_data() expects for a lost connection.
        QTest::newRow("reporte que no es mapa")
            << "obtenerReporteDiario" << 200 << QByteArray(R"({"ok":true,"reporte":"hoy"})") << json
            << QByteArray(R"({"ok":false,"error":"Error obteniendo reporte: type 'string' is not a map"})");
        QTest::newRow("reporte rechazado") << "obtenerReporteDiario" << 400 << QByteArray(R"({"ok":false})") << json
                                           << QByteArray(R"({"ok":false,"error":"No se pudo obtener el reporte"})");

        // The PDF route answers with JSON when it has no file to give. That is a failure in every
        // case, and the next row shows it holds even when the JSON says ok true.
        QTest::newRow("pdf que es json") << "obtenerReporteDiarioPdf" << 200
                                         << QByteArray(R"({"ok":false,"error":"Sin ventas"})") << json
                                         << QByteArray(R"({"ok":false,"error":"Sin ventas"})");
        QTest::newRow("pdf json sin error") << "obtenerReporteDiarioPdf" << 200 << QByteArray(R"({"ok":true})") << json
                                            << QByteArray(R"({"ok":false,"error":"No se pudo generar el PDF"})");
        // The status is decisive: a body that begins like a PDF and has the PDF type is still
        // refused with a 500.
        QTest::newRow("pdf con status de error") << "obtenerReporteDiarioPdf" << 500 << QByteArray("%PDF-1.4 roto")
                                                 << QByteArray("application/pdf") << servidorCaido;

        QTest::newRow("inicio") << "obtenerResumenInicioCompleto" << 200 << QByteArray(R"({"ok":true,"ventas_hoy":4})")
                                << json << QByteArray(R"({"ok":true,"ventas_hoy":4})");
        QTest::newRow("inicio rechazado") << "obtenerResumenInicioCompleto" << 200 << QByteArray(R"({"ok":false})")
                                          << json << QByteArray(R"({"ok":false,"error":"No se pudo cargar inicio"})");

        // Client 1 belongs to pharmacy 8 and is dropped. Client 2 has no farmacia_id but carries
        // usuario_id 7, the signed-in user's id, and stays.
        QTest::newRow("clientes filtrados")
            << "listarClientes" << 200
            << QByteArray(R"({"ok":true,"clientes":[{"id":1,"farmacia_id":8},{"id":2,"usuario_id":7}]})") << json
            << QByteArray(R"({"ok":true,"filas":[{"id":2,"usuario_id":7}]})");
        QTest::newRow("clientes rechazados") << "listarClientes" << 200 << QByteArray(R"({"ok":false})") << json
                                             << QByteArray(R"({"ok":false,"filas":[]})");

        QTest::newRow("cliente guardado") << "guardarCliente" << 200 << QByteArray(R"({"ok":true,"id":3})") << json
                                          << QByteArray(R"({"ok":true,"id":3})");
        QTest::newRow("cliente rechazado")
            << "guardarCliente" << 400 << QByteArray(R"({"ok":false,"error":"RFC invalido"})") << json
            << QByteArray(R"({"ok":false,"error":"RFC invalido"})");
        // An error that is present but empty is passed on as it is; the wrapper does not put a
        // default text in its place.
        QTest::newRow("cliente error vacio se conserva")
            << "guardarCliente" << 200 << QByteArray(R"({"ok":false,"error":""})") << json
            << QByteArray(R"({"ok":false,"error":""})");
    }
    void resultados() {
        QFETCH(QString, llamada);
        QFETCH(int, status);
        QFETCH(QByteArray, respuesta);
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, esperado);
        // Takes the place of the reply set in init(), so it must come before the call.
        responderSiempre(ScriptedReply::raw(status, respuesta, tipo));

        const Json r = llamar(llamada);
        QCOMPARE(volcado(r), volcado(Json::parse(esperado)));
        // A refusal or an odd reply is reported through the result alone. In these tests a console
        // line belongs to a lost connection, as sinConexion() checks.
        QVERIFY2(lineasLog.isEmpty(), qPrintable(lineasLog.join(QLatin1Char('\n'))));
    }

    // The list wrappers have an empty error column, since their results carry no error text after
    // deLista(). Two of them, cortes and clientes, write a console line instead; historial and
    // scanner stay silent.
    void sinConexion_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QString>("error"); // exact, or a prefix followed by the socket error
        QTest::addColumn<QString>("log");   // console prefix; empty: nothing written
        const QString conexion = kTextoSinConexion;
        QTest::newRow("venta") << "registrarVenta" << conexion << "";
        QTest::newRow("historial") << "obtenerHistorialVentas"
                                   << ""
                                   << "";
        QTest::newRow("detalle venta") << "obtenerDetalleVenta" << conexion << "";
        QTest::newRow("cancelar") << "cancelarVenta" << conexion << "";
        QTest::newRow("scanner") << "consumirCodigosScannerPc"
                                 << ""
                                 << "";
        QTest::newRow("resumen caja") << "obtenerResumenCorteCajaHoy"
                                      << "Error obteniendo resumen de caja: "
                                      << "";
        QTest::newRow("cerrar caja") << "cerrarCaja"
                                     << "Error cerrando caja: "
                                     << "";
        QTest::newRow("cortes") << "listarCortesCaja"
                                << ""
                                << "ERROR LISTANDO CORTES DE CAJA: ";
        QTest::newRow("detalle corte") << "obtenerDetalleCorteCaja"
                                       << "Error obteniendo detalle del corte: "
                                       << "";
        QTest::newRow("reporte") << "obtenerReporteDiario"
                                 << "Error obteniendo reporte: "
                                 << "";
        QTest::newRow("reporte pdf") << "obtenerReporteDiarioPdf"
                                     << "Error generando PDF: "
                                     << "";
        QTest::newRow("inicio") << "obtenerResumenInicioCompleto" << conexion << "";
        QTest::newRow("clientes") << "listarClientes"
                                  << ""
                                  << "ERROR LISTANDO CLIENTES: ";
        QTest::newRow("guardar cliente") << "guardarCliente"
                                         << "Error guardando cliente: "
                                         << "";
    }
    void sinConexion() {
        QFETCH(QString, llamada);
        QFETCH(QString, error);
        QFETCH(QString, log);
        // Overrides the server chosen by init(), so the call meets a refused connection rather
        // than a bad reply.
        testenv::usarServidorApagado();

        const Json r = llamar(llamada);
        QCOMPARE(volcado(json::campo(r, "ok")), volcado(Json(false)));
        // Tells a list result from a map by its shape, so rows need no extra column. For a list
        // the error column is not looked at.
        if (json::campo(r, "filas").is_array()) {
            QCOMPARE(volcado(json::campo(r, "filas")), volcado(Json::array()));
        } else {
            // Just "ok" and "error": without a reply there is no status_code or other field to
            // pass on.
            QCOMPARE(r.size(), size_t(2));
            const QString texto = json::texto(json::campo(r, "error"));
            // Rows with the shared connection text must match it exactly. The others are checked
            // up to the exception name, as in "Error cerrando caja: SocketException", because the
            // rest depends on the system.
            if (error == kTextoSinConexion)
                QCOMPARE(texto, error);
            else
                QVERIFY2(texto.startsWith(error + QStringLiteral("SocketException")), qPrintable(texto));
        }
        if (log.isEmpty()) {
            QVERIFY2(lineasLog.isEmpty(), qPrintable(lineasLog.join(QLatin1Char('\n'))));
        } else {
            // One line and no more, so a failure is not logged at two levels.
            QCOMPARE(lineasLog.size(), 1);
            QVERIFY2(lineasLog.first().startsWith(log + QStringLiteral("SocketException")),
                     qPrintable(lineasLog.first()));
        }
    }

    // Which acting-user values each body carries, and their defaults.
    void usuarioOperacion_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<QByteArray>("esperado");
        // The two extreme users: one with nothing but a pharmacy, and one whose fields are present
        // but empty, with its id as a string and a mail address to fall back on. Together they
        // separate "missing" from "empty".
        const QByteArray minimo = R"({"farmacia_id":9})";
        const QByteArray vacios = R"({"id":"7","nombre":"","rol":"","usuario":"","correo":"c@x.mx","farmacia_id":9})";

        // Missing values get the sale's own defaults, "Caja" and "caja", and the id goes as null.
        QTest::newRow("venta sin datos") << "registrarVenta" << minimo
                                         << QByteArray(
                                                R"({"usuario_id":null,"usuario_nombre":"Caja","usuario_rol":"caja"})");
        // Empty texts are kept rather than replaced by the defaults, and the id stays the string
        // "7".
        QTest::newRow("venta nombre vacio")
            << "registrarVenta" << vacios << QByteArray(R"({"usuario_id":"7","usuario_nombre":"","usuario_rol":""})");
        // Null counts as missing here, so the defaults return.
        QTest::newRow("venta nombre nulo")
            << "registrarVenta" << QByteArray(R"({"id":3,"nombre":null,"rol":null})")
            << QByteArray(R"({"usuario_id":3,"usuario_nombre":"Caja","usuario_rol":"caja"})");
        // Cash closing treats missing and empty values as the sale does, but its defaults are
        // "Administrador" and "admin".
        QTest::newRow("caja sin datos")
            << "cerrarCaja" << minimo
            << QByteArray(R"({"usuario_id":null,"usuario_nombre":"Administrador","usuario_rol":"admin"})");
        QTest::newRow("caja nombre vacio")
            << "cerrarCaja" << vacios << QByteArray(R"({"usuario_id":"7","usuario_nombre":"","usuario_rol":""})");
        // Cancelling follows other rules: a missing id is sent as 0, not null, and the default
        // role is "usuario".
        QTest::newRow("cancelar sin datos")
            << "cancelarVenta" << minimo
            << QByteArray(R"({"usuario_id":0,"usuario_nombre":"","usuario_rol":"usuario"})");
        // Here the string "7" becomes the number 7 and an empty name is replaced by the mail,
        // while an empty role is left empty.
        QTest::newRow("cancelar nombre vacio")
            << "cancelarVenta" << vacios
            << QByteArray(R"({"usuario_id":7,"usuario_nombre":"c@x.mx","usuario_rol":""})");
        // The expected map has no usuario_id, so the test also fails if the client body starts to
        // send one.
        QTest::newRow("cliente sin datos")
            << "guardarCliente" << minimo << QByteArray(R"({"usuario_nombre":"Administrador","usuario_rol":"admin"})");
        QTest::newRow("cliente nombre vacio")
            << "guardarCliente" << vacios << QByteArray(R"({"usuario_nombre":"","usuario_rol":""})");
        // The scanner converts the id and falls back to the mail as cancelling does, and it sends
        // the login name where the others send a role.
        QTest::newRow("scanner sin datos") << "consumirCodigosScannerPc" << minimo
                                           << QByteArray(R"({"usuario_id":0,"usuario_nombre":"","usuario":""})");
        QTest::newRow("scanner nombre vacio")
            << "consumirCodigosScannerPc" << vacios
            << QByteArray(R"({"usuario_id":7,"usuario_nombre":"c@x.mx","usuario":""})");
    }
    void usuarioOperacion() {
        QFETCH(QString, llamada);
        QFETCH(QByteArray, usuario);
        QFETCH(QByteArray, esperado);
        aplicarUsuarioActual(Json::parse(usuario));

        llamar(llamada);
        const Json cuerpo = server.last().json();
        Json actuante = Json::object();
        // Copies the keys in this fixed order, whatever their order in the body, so the expected
        // maps must be written in it. A key missing from the body is not added, which lets a row
        // prove that a field is not sent.
        for (const char *clave : {"usuario_id", "usuario_nombre", "usuario_rol", "usuario"}) {
            if (cuerpo.contains(clave))
                actuante[clave] = json::campo(cuerpo, clave);
        }
        QCOMPARE(volcado(actuante), volcado(Json::parse(esperado)));
    }

    // Uses the sale that names neither pharmacy nor branch, so both must come from the user. What
    // is not known is sent as 0, not as null.
    void ventaTomaFarmaciaYSucursalDelUsuario_data() {
        QTest::addColumn<QByteArray>("usuario"); // empty: nobody signed in, no pharmacy seen
        QTest::addColumn<int>("farmacia");
        QTest::addColumn<int>("sucursal");
        QTest::newRow("con sucursal") << QByteArray(R"({"id":1,"farmacia_id":9,"sucursal_id":2})") << 9 << 2;
        QTest::newRow("sin sucursal") << QByteArray(R"({"id":1,"farmacia_id":5})") << 5 << 0;
        QTest::newRow("nadie") << QByteArray() << 0 << 0;
    }
    void ventaTomaFarmaciaYSucursalDelUsuario() {
        QFETCH(QByteArray, usuario);
        QFETCH(int, farmacia);
        QFETCH(int, sucursal);
        aplicarUsuarioActual(usuario.isEmpty() ? Json() : Json::parse(usuario));
        // init() has just signed in a user of pharmacy 9. Without forgetting that pharmacy, the
        // remembered 9 could stand in for the expected 0.
        if (usuario.isEmpty())
            _olvidarFarmaciaIdCache();

        QCoro::waitFor(registrarVenta(ventaDeCaja()));
        const Json cuerpo = server.last().json();
        // Compared as text, so the ids must be numbers: "9" in quotes would fail.
        QCOMPARE(volcado(json::campo(cuerpo, "farmacia_id")), volcado(Json(farmacia)));
        QCOMPARE(volcado(json::campo(cuerpo, "sucursal_id")), volcado(Json(sucursal)));
    }

    // The rows fix the order of the search: "productos", "detalle" and "items" of the reply come
    // first, then the sale inside it, where "detalle" goes before "items". A null is skipped like
    // a missing key, and finding nothing gives an empty list.
    void detalleVentaBuscaLosProductos_data() {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QByteArray>("productos");
        QTest::newRow("del reply primero")
            << QByteArray(R"({"ok":true,"productos":[1],"detalle":[2],"venta":{"items":[3]}})") << QByteArray("[1]");
        QTest::newRow("productos nulo pasa a detalle")
            << QByteArray(R"({"ok":true,"productos":null,"detalle":[2]})") << QByteArray("[2]");
        QTest::newRow("items del reply") << QByteArray(R"({"ok":true,"items":[3]})") << QByteArray("[3]");
        QTest::newRow("de la venta") << QByteArray(R"({"ok":true,"venta":{"detalle":[4],"items":[5]}})")
                                     << QByteArray("[4]");
        QTest::newRow("ninguno") << QByteArray(R"({"ok":true,"venta":{"id":1}})") << QByteArray("[]");
        QTest::newRow("sin venta") << QByteArray(R"({"ok":true})") << QByteArray("[]");
    }
    void detalleVentaBuscaLosProductos() {
        QFETCH(QByteArray, respuesta);
        QFETCH(QByteArray, productos);
        responderSiempre(ScriptedReply::json(Json::parse(respuesta)));
        const Json r = QCoro::waitFor(obtenerDetalleVenta(1));
        QCOMPARE(volcado(json::campo(r, "ok")), volcado(Json(true)));
        // The expected column is compared as written, without parsing, so it must have the compact
        // form that dump() produces.
        QCOMPARE(volcado(json::campo(r, "productos")), QString::fromLatin1(productos));
        // Looking for the products must leave the sale untouched. Reading both sides through
        // campo() lets the same line serve the rows without a sale.
        QCOMPARE(volcado(json::campo(r, "venta")), volcado(json::campo(Json::parse(respuesta), "venta")));
    }

    void pdfDevuelveSusBytes() {
        // Holds a NUL byte, where an array built without a length would end, and a 0xff, which is
        // not valid UTF-8. A body passed through text on its way would not come back the same.
        const QByteArray pdf("%PDF-1.7\n\x00\xff\x10 binario\n%%EOF", 25);
        // The extra parameter after the content type must not keep the reply from being recognised
        // as a PDF.
        responderSiempre(ScriptedReply::raw(200, pdf, "application/pdf; charset=binary"));

        const Json r = QCoro::waitFor(obtenerReporteDiarioPdf(QDate(2024, 3, 5)));
        QCOMPARE(volcado(json::campo(r, "ok")), volcado(Json(true)));
        QCOMPARE(bytesReportePdf(r), pdf);
        // The file name is built from the date asked for, not from anything the server sends.
        QCOMPARE(volcado(json::campo(r, "filename")), volcado(Json("boticel_reporte_2024-03-05.pdf")));
    }

    void pdfSinFechaPideHoy() {
        responderSiempre(ScriptedReply::raw(200, "%PDF-1.4", "application/pdf"));
        // Taken from the program's own clock and date format, so the test follows the same idea of
        // today as the wrapper.
        const QString hoy = _fechaIso(reloj::ahora().date());

        const Json r = QCoro::waitFor(obtenerReporteDiarioPdf());
        // Both the request and the file name must carry today's date, or the file would be
        // labelled with a day other than the one reported.
        QCOMPARE(server.last().queryValue(QStringLiteral("fecha")), hoy);
        QCOMPARE(json::texto(json::campo(r, "filename")),
                 QStringLiteral("boticel_reporte_") + hoy + QStringLiteral(".pdf"));
        // A failed result holds no document, and the helper must return empty bytes for it.
        QCOMPARE(bytesReportePdf(Json{{"ok", false}}), QByteArray());
    }

    // The year is filled up to four digits, so 987 becomes "0987"; the month and day get two
    // digits each.
    void fechaIso_data() {
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("texto");
        QTest::newRow("anio de tres cifras") << QDate(987, 3, 5) << "0987-03-05";
        QTest::newRow("fin de anio") << QDate(2024, 12, 31) << "2024-12-31";
    }
    void fechaIso() {
        QFETCH(QDate, fecha);
        QFETCH(QString, texto);
        QCOMPARE(_fechaIso(fecha), texto);
    }
};

// The include that follows brings in the code moc writes for this class. It is needed because a
// Q_OBJECT class is declared in a .cpp file, and it must come after the class definition.
BOTICEL_PRUEBA_GUILESS_MAIN(TestApiVentas)
#include "test_api_ventas.moc"
