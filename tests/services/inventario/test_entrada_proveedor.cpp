// A purchase from a supplier against the stand-in server: the checks before
// the save in their order (nothing sent), the search by code and what it
// fills, the stock of the branch the purchase goes to, the body on the wire,
// the found product forgotten once the code changes, and a purchase whose
// answer did not come.

#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/entrada_proveedor.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using inventario::EntradaProveedorPc;
using sinrespuesta::Desenlace;
using Busqueda = EntradaProveedorPc::Busqueda;

namespace {

Json J(const char *texto) {
    return Json::parse(texto);
}

const QString kRegistrar = QStringLiteral("/api/proveedores/producto/registrar");
const QString kBuscar750 = QStringLiteral("/api/inventario/buscar-codigo/750");
const QString kSucursal2 = QStringLiteral("/api/sucursales/inventario/2");

// Ids come both as a number and as text, and the last entry is not an object, so the list also
// tests how ids are read and that odd entries are tolerated.
const char *kProveedores = R"([{"id":4,"nombre":"Salud"},{"id":"9","nombre":"Valle"},"x"])";
const QString kHistorial4 = QStringLiteral("/api/proveedores/historial/4");

// The supplier's purchases: one of Gasas before, and that one with a second
// equal purchase after it.
const char *kComprasAntes = R"([{"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-01"}])";
// The second purchase differs in capitals and a trailing blank and still has to count as equal to
// Gasas.
const char *kComprasDespues = R"([{"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-01"},
                                  {"nombre_producto":"gasas ","codigo":"","cantidad":3,"fecha":"2026-12-02"}])";

// A null pointer makes the read itself fail with a 500, while "[]" is a history that was read and
// has no purchases. The tests of a lost answer depend on that difference.
ScriptedReply compras(const char *filas) {
    if (!filas)
        return ScriptedReply::json(Json{{"ok", false}, {"error", "Error interno"}}, 500);
    return ScriptedReply::json(Json{{"ok", true}, {"productos", J(filas)}});
}

// The product the tenant has under 750; its own stock is the user's branch.
Json gasas() {
    // The 50 here is different from the 7 that encontrar lists for branch 2, so a test can tell
    // which of the two stocks was shown.
    return J(R"({"id":42,"codigo":"750","nombre":"Gasas 10 cm","existencia":50,"precio_compra":18,"farmacia_id":3})");
}

} // namespace

class TestEntradaProveedor final : public QObject {
    Q_OBJECT
    StandInServer server;

    // Scripts the two reads that a successful search makes: the product by its code, and then the
    // rows of branch 2, where its stock is looked up.
    void encontrar(const Json &producto, const char *filasSucursal = R"([{"id":42,"codigo":"750","existencia":7}])") {
        server.on("GET", kBuscar750, ScriptedReply::json(Json{{"ok", true}, {"medicamento", producto}}));
        server.on("GET", kSucursal2, ScriptedReply::json(Json{{"ok", true}, {"inventario", J(filasSucursal)}}));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }
    void init() {
        server.reset();
        // The user belongs to branch 1 while the purchases in these tests are made for branch 2,
        // so a mix-up of the two would show in the stock or in the body sent. The pharmacy, 3, is
        // the one gasas() carries.
        ApiService::aplicarUsuarioActual(J(R"({"id":7,"rol":"admin","nombre":"Ana","farmacia_id":3,"sucursal_id":1})"));
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"id", 1}}));
        // A save reads the supplier's history before it posts, so both suppliers need a readable
        // one even in tests that are not about it.
        server.on("GET", kHistorial4, compras("[]"));
        server.on("GET", QStringLiteral("/api/proveedores/historial/9"), compras("[]"));
        // Requests with no script get a 404 with ok false, so a test has to script the reads it
        // relies on.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", false}}, 404); });
    }

    // Without an initial supplier the first of the list is chosen, and an initial one is matched
    // even though its id is text.
    void proveedorElegido() {
        EntradaProveedorPc sinInicial(J(kProveedores), Json(), 2);
        QCOMPARE(sinInicial.proveedorId(), qint64(4));
        EntradaProveedorPc conInicial(J(kProveedores), J(R"({"id":"9","nombre":"Valle"})"), 2);
        QCOMPARE(conInicial.proveedorId(), qint64(9));
        conInicial.elegirProveedor(4);
        QCOMPARE(conInicial.proveedor()["nombre"], Json("Salud"));
        // Id 0 leaves no supplier chosen, yet proveedor() still returns the first of the list.
        // Whether one is chosen has to be asked of proveedorId().
        conInicial.elegirProveedor(0);
        QCOMPARE(conInicial.proveedorId(), qint64(0));
        QCOMPARE(conInicial.proveedor()["nombre"], Json("Salud")); // the first of the list
    }

    void rechazos_data() {
        QTest::addColumn<qint64>("proveedor");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<QString>("error");
        const QString sinProveedor = QStringLiteral("Selecciona un proveedor.");
        const QString sinNombre = QStringLiteral("Escribe el producto surtido.");
        const QString sinCantidad = QStringLiteral("La cantidad debe ser mayor a 0.");
        const QString sinProducto = QStringLiteral("Para sumar inventario busca un producto existente por codigo.");
        // The first rows lack several things at once, which fixes the order of the checks:
        // supplier, then name, then quantity, then the product to add stock to.
        QTest::newRow("todo falta") << qint64(0) << ""
                                    << "0" << sinProveedor;
        QTest::newRow("sin nombre") << qint64(4) << "  "
                                    << "0" << sinNombre;
        QTest::newRow("cantidad 0") << qint64(4) << "Gasas"
                                    << "0" << sinCantidad;
        QTest::newRow("cantidad 2.5") << qint64(4) << "Gasas"
                                      << "2.5" << sinCantidad;
        QTest::newRow("cantidad -1") << qint64(4) << "Gasas"
                                     << "-1" << sinCantidad;
        QTest::newRow("cantidad vacia") << qint64(4) << "Gasas"
                                        << " " << sinCantidad;
        // Would wrap to 1 (and 2147483648 to a negative entry) on the wire.
        QTest::newRow("cantidad 4294967297") << qint64(4) << "Gasas"
                                             << "4294967297" << QStringLiteral("La cantidad es demasiado grande.");
        // The blanks around 3 are accepted, so the quantity passes and the check reached is the
        // one for the product. It applies because sumarInventario is on unless it is switched off.
        QTest::newRow("sumar sin producto") << qint64(4) << "Gasas"
                                            << " 3 " << sinProducto;
    }
    // The same text must come from rechazo(), which can be asked beforehand, and from registrar(),
    // which checks again by itself and answers ok false without posting.
    void rechazos() {
        QFETCH(qint64, proveedor);
        QFETCH(QString, nombre);
        QFETCH(QString, cantidad);
        QFETCH(QString, error);
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.elegirProveedor(proveedor);
        entrada.nombreProducto = nombre;
        entrada.cantidad = cantidad;
        // With no refusal this gives an empty text, which matches none of the expected messages.
        QCOMPARE(entrada.rechazo().value_or(QString()), error);
        const Json r = QCoro::waitFor(entrada.registrar()).respuesta;
        QCOMPARE(r["ok"], Json(false));
        QCOMPARE(QString::fromStdString(r["error"].get<std::string>()), error);
        QCOMPARE(server.count(kRegistrar), 0);
    }

    // Found: the name and the empty price filled, and the stock is the one
    // the write branch lists, not the product's own.
    void encontradoLlenaYMuestraStockDeLaSucursal() {
        encontrar(gasas());
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.setCodigo(QStringLiteral(" 750 "));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::Encontrado);
        QCOMPARE(entrada.nombreProducto, QStringLiteral("Gasas 10 cm"));
        // The purchase price 18 is written into the text field with two decimals.
        QCOMPARE(entrada.precioCompra, QStringLiteral("18.00"));
        QCOMPARE(entrada.stockActual().value_or(-1), qint64(7));
        // The branch is asked with the trimmed code as its filter, not with " 750 " as typed.
        QCOMPARE(server.requestsTo(kSucursal2).last().queryValue(QStringLiteral("buscar")), QStringLiteral("750"));
        QVERIFY(!entrada.buscando());

        // A price already typed stays as typed.
        EntradaProveedorPc tecleado(J(kProveedores), Json(), 2);
        tecleado.setCodigo(QStringLiteral("750"));
        tecleado.precioCompra = QStringLiteral("16.5");
        QCOMPARE(QCoro::waitFor(tecleado.buscar()), Busqueda::Encontrado);
        QCOMPARE(tecleado.precioCompra, QStringLiteral("16.5"));
    }

    void stockDeLaSucursal_data() {
        QTest::addColumn<QByteArray>("filas");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("stock"); // -1: unknown
        // The id goes before the code: row 41 has the code 750 and comes first, but row 42 gives
        // the stock, 9, without having a code.
        QTest::newRow("por id") << QByteArray(R"([{"id":41,"codigo":"750","existencia":3},{"id":42,"existencia":9}])")
                                << 200 << qint64(9);
        // With no row of the same id the code decides, and the stock may come under stock instead
        // of existencia.
        QTest::newRow("por codigo") << QByteArray(
                                           R"([{"id":5,"codigo":"751","existencia":3},{"codigo":"750","stock":4}])")
                                    << 200 << qint64(4);
        // A branch that was read and does not list the product has 0, which is a known stock. In
        // the next row the read fails and the stock stays unknown.
        QTest::newRow("no la tiene") << QByteArray(R"([{"id":5,"codigo":"751","existencia":3}])") << 200 << qint64(0);
        QTest::newRow("falla") << QByteArray("[]") << 500 << qint64(-1);
    }
    void stockDeLaSucursal() {
        QFETCH(QByteArray, filas);
        QFETCH(int, status);
        QFETCH(qint64, stock);
        encontrar(gasas());
        // Replaces the branch reply that encontrar has just set, while the reply for the product
        // stays.
        server.on(
            "GET", kSucursal2,
            ScriptedReply::json(Json{{"ok", status == 200}, {"inventario", Json::parse(filas.toStdString())}}, status));
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.setCodigo(QStringLiteral("750"));
        // The search counts as found in all four rows, also when the branch read fails: what is
        // lost then is the stock, not the product.
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::Encontrado);
        QCOMPARE(entrada.stockActual().value_or(-1), stock);
    }

    // Not found: the product box goes, the name stays.
    void noEncontradoOlvidaElProductoYConservaElNombre() {
        encontrar(gasas());
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        // An empty code ends the search before any request.
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::SinCodigo);
        QCOMPARE(server.requests().size(), 0);
        entrada.setCodigo(QStringLiteral("750"));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::Encontrado);
        // The server answers ok true with a null product, so not found is told by the product and
        // not by a failed reply.
        server.on("GET", kBuscar750, ScriptedReply::json(Json{{"ok", true}, {"medicamento", nullptr}}));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::NoEncontrado);
        QVERIFY(entrada.productoEncontrado().is_null());
        QVERIFY(!entrada.stockActual());
        QCOMPARE(entrada.nombreProducto, QStringLiteral("Gasas 10 cm"));
        // Another pharmacy's product is none too.
        server.on("GET", kBuscar750,
                  ScriptedReply::json(Json{{"ok", true}, {"medicamento", J(R"({"id":42,"farmacia_id":8})")}}));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::NoEncontrado);
    }

    // The product comes from a search and the other fields are typed with blanks around them, so
    // this covers the trimming, the types and the key names of what is sent.
    void cuerpo() {
        encontrar(gasas());
        EntradaProveedorPc entrada(J(kProveedores), J(R"({"id":"9"})"), 2);
        entrada.setCodigo(QStringLiteral("750 "));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::Encontrado);
        entrada.cantidad = QStringLiteral(" 3 ");
        entrada.lote = QStringLiteral(" L-7 ");
        entrada.notas = QStringLiteral(" caja 2 ");
        entrada.actualizarCosto = true;
        const Json r = QCoro::waitFor(entrada.registrar()).respuesta;
        QCOMPARE(r["ok"], Json(true));
        const Json enviado = server.requestsTo(kRegistrar).last().json();
        QStringList claves;
        for (const auto &[clave, valor] : enviado.items())
            claves << QString::fromStdString(clave);
        // The first twelve keys are compared in the order they were sent. Keys added after them
        // would not break this check, but one put between them would.
        QCOMPARE(claves.mid(0, 12), (QStringList{"proveedor_id", "medicamento_id", "codigo", "nombre_producto",
                                                 "cantidad", "precio_compra", "lote", "caducidad", "notas",
                                                 "sumar_inventario", "actualizar_precio_compra", "sucursal_id"}));
        // The supplier's id was the text "9" and goes out as a number.
        QCOMPARE(enviado["proveedor_id"], Json(9));
        QCOMPARE(enviado["medicamento_id"], Json(42));
        QCOMPARE(enviado["codigo"], Json("750"));
        QCOMPARE(enviado["nombre_producto"], Json("Gasas 10 cm"));
        QCOMPARE(enviado["cantidad"], Json(3));
        // The price was not typed here: it is the "18.00" that the search filled in, turned back
        // into a number.
        QCOMPARE(enviado["precio_compra"], Json(18.0));
        QCOMPARE(enviado["lote"], Json("L-7"));
        // A date left empty is sent as null, not as an empty text.
        QCOMPARE(enviado["caducidad"], Json());
        QCOMPARE(enviado["notas"], Json("caja 2"));
        QCOMPARE(enviado["sumar_inventario"], Json(true));
        QCOMPARE(enviado["actualizar_precio_compra"], Json(true));
        // The branch given to the constructor is sent, 2, and not the user's own, 1.
        QCOMPARE(enviado["sucursal_id"], Json(2));
    }

    // A product not in the inventory is only kept in the supplier's history.
    void productoNuevoSinSumar() {
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.setCodigo(QStringLiteral("999"));
        entrada.nombreProducto = QStringLiteral(" Jeringa 5 ml ");
        entrada.sumarInventario = false;
        // A price that is not a number does not refuse the purchase; it is sent as 0.
        entrada.precioCompra = QStringLiteral("abc");
        entrada.caducidad = QStringLiteral("2027-12-16");
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["ok"], Json(true));
        const Json enviado = server.requestsTo(kRegistrar).last().json();
        QCOMPARE(enviado["medicamento_id"], Json());
        QCOMPARE(enviado["codigo"], Json("999"));
        QCOMPARE(enviado["nombre_producto"], Json("Jeringa 5 ml"));
        QCOMPARE(enviado["precio_compra"], Json(0.0));
        QCOMPARE(enviado["caducidad"], Json("2027-12-16"));
    }

    // The found product goes with its code: another code forgets it, so the
    // stock is never added to the product shown for an earlier code.
    void otroCodigoOlvidaElProducto() {
        encontrar(gasas());
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        QSignalSpy cambios(&entrada, &EntradaProveedorPc::cambio);
        entrada.setCodigo(QStringLiteral("750"));
        QCOMPARE(QCoro::waitFor(entrada.buscar()), Busqueda::Encontrado);
        entrada.setCodigo(QStringLiteral(" 750")); // the same code, blanks aside
        QCOMPARE(entrada.productoEncontrado()["id"], Json(42));
        // Clears the signals of the search, so that the count below is for the change of code
        // alone.
        cambios.clear();
        entrada.setCodigo(QStringLiteral("7501"));
        QVERIFY(entrada.productoEncontrado().is_null());
        QVERIFY(!entrada.stockActual());
        // Forgetting the product and its stock is told in a single signal, and the name that the
        // search filled in stays.
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(entrada.nombreProducto, QStringLiteral("Gasas 10 cm"));
        entrada.cantidad = QStringLiteral("2");
        // This is why the product must be forgotten: a purchase that adds stock is refused until
        // the new code has been searched.
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["error"],
                 Json("Para sumar inventario busca un producto existente por codigo."));
        QCOMPARE(server.count(kRegistrar), 0);
        // Typing the first code again does not bring the product back.
        entrada.setCodigo(QStringLiteral("750"));
        QVERIFY(entrada.productoEncontrado().is_null());
        entrada.sumarInventario = false;
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["ok"], Json(true));
        const Json enviado = server.requestsTo(kRegistrar).last().json();
        QCOMPARE(enviado["medicamento_id"], Json());
        QCOMPARE(enviado["codigo"], Json("750"));
    }

    // An answer that comes after the code changed, or after a newer search
    // was started, does not attach its product to the code now typed.
    void respuestaTardiaSeDescarta() {
        encontrar(gasas());
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.setCodigo(QStringLiteral("750"));
        server.hold(kBuscar750);
        // A QCoro task runs from the call to its first wait, so the request is already on its way
        // before anyone waits for the task.
        auto busqueda = entrada.buscar();
        // The code must change while the answer is pending, so the test first waits until the
        // server has the request.
        QTRY_COMPARE(server.heldCount(kBuscar750), 1);
        QVERIFY(entrada.buscando());
        entrada.setCodigo(QStringLiteral("751"));
        // Requests already held stay held after this and are answered by release, while later ones
        // are no longer stopped.
        server.stopHolding(kBuscar750);
        QVERIFY(server.release(kBuscar750));
        QCOMPARE(QCoro::waitFor(std::move(busqueda)), Busqueda::Descartada);
        QVERIFY(entrada.productoEncontrado().is_null());
        QVERIFY(entrada.nombreProducto.isEmpty());
        QVERIFY(!entrada.buscando());

        entrada.setCodigo(QStringLiteral("750"));
        server.hold(kBuscar750);
        // Now the code stays the same and two searches overlap, so the code alone cannot tell
        // which answer is the current one.
        auto primera = entrada.buscar();
        QTRY_COMPARE(server.heldCount(kBuscar750), 1);
        auto segunda = entrada.buscar();
        QTRY_COMPARE(server.heldCount(kBuscar750), 2);
        server.stopHolding(kBuscar750);
        // The older search gets a null product. It must end as Descartada and not as NoEncontrado,
        // because a newer one has taken its place.
        QVERIFY(server.release(kBuscar750, ScriptedReply::json(Json{{"ok", true}, {"medicamento", nullptr}})));
        QCOMPARE(QCoro::waitFor(std::move(primera)), Busqueda::Descartada);
        // The end of the replaced search must not switch off the busy state, since the second is
        // still waiting for its answer.
        QVERIFY(entrada.buscando());
        QVERIFY(server.release(kBuscar750));
        QCOMPARE(QCoro::waitFor(std::move(segunda)), Busqueda::Encontrado);
        QCOMPARE(entrada.productoEncontrado()["id"], Json(42));
    }

    void unGuardadoALaVez() {
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.nombreProducto = QStringLiteral("Gasas");
        entrada.sumarInventario = false;
        server.hold(kRegistrar);
        auto primero = entrada.registrar();
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        QVERIFY(entrada.guardando());
        // The second call returns at once with ok false while the first is still held, and the
        // count at the end shows that it posted nothing.
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["ok"], Json(false));
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QCOMPARE(QCoro::waitFor(std::move(primero)).respuesta["ok"], Json(true));
        QVERIFY(!entrada.guardando());
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // The connection closes after the request and before an answer: the
    // purchase goes once, and the supplier's purchases, read before and
    // after, tell whether it is among them; nothing else offers it again.
    void sinRespuesta_data() {
        QTest::addColumn<QByteArray>("antes");   // empty: the read fails
        QTest::addColumn<QByteArray>("despues"); // empty: the read fails
        QTest::addColumn<int>("desenlace");
        QTest::addColumn<bool>("leida");
        const QByteArray antes(kComprasAntes), despues(kComprasDespues);
        const int hecha = int(Desenlace::Hecha), noHecha = int(Desenlace::NoHecha), sinSaber = int(Desenlace::SinSaber);
        // Equal purchases are counted before and after: one and then two means it was saved, one
        // and one means it was not.
        QTest::newRow("aparece") << antes << despues << hecha << true;
        QTest::newRow("no aparece") << antes << antes << noHecha << true;
        // A new purchase did appear, but with quantity 5 instead of 3, so it is not the one that
        // was sent.
        QTest::newRow("otra compra nueva")
            << antes << QByteArray(R"([{"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-01"},
                                       {"nombre_producto":"Gasas","codigo":"","cantidad":5,"fecha":"2026-12-02"}])")
            << noHecha << true;
        // Without the later history nothing can be told, and leida is false.
        QTest::newRow("compras ilegibles") << antes << QByteArray() << sinSaber << false;
        // The later history was read, so leida is true, but with no earlier one to compare, the
        // equal purchase may be an old one. With none equal, as in the next row, the first read is
        // not needed to know it was not saved.
        QTest::newRow("sin las de antes, hay una igual") << QByteArray() << antes << sinSaber << true;
        QTest::newRow("sin las de antes, ninguna igual") << QByteArray() << QByteArray("[]") << noHecha << true;
    }
    void sinRespuesta() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QFETCH(int, desenlace);
        QFETCH(bool, leida);
        // The counters are shared pointers because the handlers capture by value, and a lambda
        // that is not mutable can change what a pointer leads to but not its own copy.
        auto copias = std::make_shared<int>(0);
        server.on("POST", kRegistrar, [copias](const RecordedRequest &) {
            // The first post loses its connection and a second would succeed, so a repeated send
            // would show in the count at the end.
            return (*copias)++ == 0 ? ScriptedReply::dropped() : ScriptedReply::json(Json{{"ok", true}});
        });
        auto lecturas = std::make_shared<int>(0);
        server.on("GET", kHistorial4, [=](const RecordedRequest &) {
            // The first read of the history gets the rows from before and later reads get those
            // from after. An empty array becomes the null pointer that makes compras fail.
            const QByteArray &filas = (*lecturas)++ == 0 ? antes : despues;
            return compras(filas.isEmpty() ? nullptr : filas.constData());
        });
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        entrada.nombreProducto = QStringLiteral("Gasas");
        entrada.cantidad = QStringLiteral("3");
        entrada.sumarInventario = false;
        QSignalSpy consultas(&entrada, &EntradaProveedorPc::consultando);
        // Both reads of the history stop here, one before the post and one after it, so the state
        // can be looked at in between.
        server.hold(kHistorial4);
        auto tarea = entrada.registrar();
        QTRY_COMPARE(server.heldCount(kHistorial4), 1);
        QCOMPARE(server.count(kRegistrar), 0); // read before it is sent
        QVERIFY(server.release(kHistorial4));
        // The hold is still on, so this is the second read. By now the post has gone out and lost
        // its answer, and consultando has been emitted once.
        QTRY_COMPARE(server.heldCount(kHistorial4), 1);
        QCOMPARE(consultas.size(), 1);
        QVERIFY(entrada.guardando());
        // The save is not over while the history is being checked, so another one is refused and
        // cannot post the purchase twice.
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["ok"], Json(false));
        server.stopHolding(kHistorial4);
        QVERIFY(server.release(kHistorial4));
        const EntradaProveedorPc::Registro registro = QCoro::waitFor(std::move(tarea));
        QVERIFY(registro.sinRespuesta);
        QCOMPARE(int(registro.desenlace), desenlace);
        QCOMPARE(registro.leida, leida);
        QVERIFY(!entrada.guardando());
        // One post in all: neither the lost answer nor the call refused above sent another.
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // While the dashboard holds the purchase as not known, it is refused
    // before anything is read or sent; another product of that supplier goes.
    void pendienteNoSeEnvia() {
        EntradaProveedorPc entrada(J(kProveedores), Json(), 2);
        // The hook gets the purchase that would be sent and returns the text to refuse it with, or
        // nullopt to let it go.
        entrada.pendiente = [](const ApiService::CompraProveedor &c) -> std::optional<QString> {
            if (c.nombreProducto != QLatin1String("Gasas"))
                return std::nullopt;
            return QStringLiteral("Aun no se sabe.");
        };
        // The hook compares with "Gasas" without blanks, so the name must reach it already trimmed
        // for the refusal to work.
        entrada.nombreProducto = QStringLiteral(" Gasas ");
        entrada.sumarInventario = false;
        QCOMPARE(entrada.rechazo().value_or(QString()), QStringLiteral("Aun no se sabe."));
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["error"], Json("Aun no se sabe."));
        // Zero requests of any kind: the refusal comes even before the read of the supplier's
        // history.
        QCOMPARE(server.requests().size(), 0);
        entrada.nombreProducto = QStringLiteral("Jeringa");
        QCOMPARE(QCoro::waitFor(entrada.registrar()).respuesta["ok"], Json(true));
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // The server's own text is shown trimmed. When it is blank, null or not there, the caller's
    // general message takes its place, so the user does not see an empty error.
    void errorMostrado_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("texto");
        QTest::newRow("del servidor") << J(R"({"ok":false,"error":" Proveedor inactivo "})") << "Proveedor inactivo";
        QTest::newRow("vacio") << J(R"({"ok":false,"error":"  "})") << "No se pudo registrar la entrada.";
        QTest::newRow("null") << J(R"({"ok":false,"error":null})") << "No se pudo registrar la entrada.";
        QTest::newRow("sin error") << J(R"({"ok":false})") << "No se pudo registrar la entrada.";
    }
    void errorMostrado() {
        QFETCH(Json, respuesta);
        QFETCH(QString, texto);
        QCOMPARE(inventario::_errorDeRespuesta(respuesta, QStringLiteral("No se pudo registrar la entrada.")), texto);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestEntradaProveedor)
#include "test_entrada_proveedor.moc"
