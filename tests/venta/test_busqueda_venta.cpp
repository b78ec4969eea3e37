// The sale search road against the stand-in server and over the loaded
// inventory: the refusals, the order of the lookups, what a scanned code may
// add and what typed text may, the encoding of the code, and the quick
// catalogue.

#include "venta/busqueda_venta.h"

#include "core/inventario_derivado.h"
#include "services/api/api_service.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QTest>

namespace {

// The 2 at the end is the id of the branch that Mostrador starts with, so the two must change
// together. The searched text travels in the query, which is no part of the path a script is set
// for.
const QString kInventario = QStringLiteral("/api/sucursales/inventario/2");
// Only a prefix: the code itself is the last piece of the path. Scripts and count() take it
// decoded, while codigoCodificado() compares the raw form.
const QString kPorCodigo = QStringLiteral("/api/inventario/buscar-codigo/");

Json cajero(bool puedeVender = true) {
    return Json{{"id", 7}, {"nombre", "Ana"}, {"rol", "cajero"}, {"farmacia_id", 3}, {"puede_vender", puedeVender}};
}

// The default price feeds the expected total in tresEscaneosUnaLinea(), where 3 x 12.50 gives
// 37.50, so changing it breaks that test.
Json producto(int id, const char *codigo, const char *nombre, double precio = 12.5, int stock = 5) {
    return Json{{"id", id},          {"codigo", codigo}, {"nombre", nombre},
                {"precio", precio}, {"stock", stock},   {"farmacia_id", 3}};
}

// The sale screen's state with the real cart and search built over it. Tests change the fields
// after construction and expect the search to see it, so the parts must work on these very fields.
// Do not copy or move one: the message callbacks hold the address of the object they were made in.
struct Mostrador {
    Json sucursalVentaPc = Json{{"id", 2}, {"nombre", "Norte"}};
    bool servidorOnline = true;
    Json productosInventario = Json::array();
    bool buscandoProductoVenta = false;
    Json carritoPc = Json::array();
    QString busquedaVenta;
    QString cantidadVenta = QStringLiteral("1");
    // Members are built in the order they are declared, so the cart must come after the three
    // fields it is given, and the search after the cart and its own four.
    venta::CarritoPc carrito{{carritoPc, busquedaVenta, cantidadVenta}};
    venta::BusquedaVentaPc busqueda{{sucursalVentaPc, servidorOnline, productosInventario, buscandoProductoVenta},
                                    carrito};
    QStringList mensajes; // "error: ..." or "ok: ..."

    Mostrador() {
        // One recorder serves both parts, so the list keeps the messages of cart and search in the
        // order they were given. Any tone other than error is written as "ok: ".
        auto anotar = [this](const QString &texto, venta::Tono tono) {
            mensajes << (tono == venta::Tono::error ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + texto;
        };
        carrito.mensaje = anotar;
        busqueda.mensaje = anotar;
    }

    // Puts the text in the search field first, as a screen would, so a test can see whether a
    // failed search leaves it there. waitFor() runs the event loop until the search ends, which
    // also lets the server in this same thread answer; the caller can check results at once.
    void buscar(const QString &codigo, OrigenCodigo origen) {
        busquedaVenta = codigo;
        QCoro::waitFor(busqueda.buscarProductoVenta(CodigoVenta{codigo, origen}));
    }
};

// "id x quantity" of each line.
QStringList lineas(const Json &carrito) {
    // Keeps the cart's own line order, so a comparison checks order as well as content: product 2
    // scanned three times gives the single entry "2 x3".
    QStringList filas;
    for (const Json &l : carrito)
        filas << venta::claveLineaCarritoPc(l) + QStringLiteral(" x") +
                     QString::number(json::campo(l, "cantidad").get<qint64>());
    return filas;
}

} // namespace

// One server lives through the whole class. QTest runs init() before and cleanup() after every
// test and every data row, so what one row scripts can still be there for the next unless init()
// or the row itself replaces it.
class TestBusquedaVenta final : public QObject {
    Q_OBJECT
    StandInServer server;

    // The newest script wins, so a test calls this to replace the empty branch that init() leaves.
    void inventarioSucursal(const Json &filas) {
        server.on("GET", kInventario, ScriptedReply::json(Json{{"ok", true}, {"inventario", filas}}));
    }

private Q_SLOTS:
    void initTestCase() {
        // The time limits stay at their real scale, since no test here waits for one to run out.
        QVERIFY(testenv::usarServidor(server));
        ApiService::_fijarSalidaLog([](const QString &) {});
    }
    void init() {
        ApiService::aplicarUsuarioActual(cajero());
        // Forgets the recorded requests, which the tests count from zero, but not the scripts: a
        // lookup by code scripted in an earlier row stays, and only the branch list and the
        // fallback are set anew here.
        server.clearRequests();
        inventarioSucursal(Json::array());
        // A code nobody scripted is answered as not found. This also replaces the server's healthy
        // default answers and its warned 404, so a lookup that is meant to fail leaves no warning
        // in the log.
        server.setFallback([](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", false}, {"error", "no"}}, 404);
        });
    }
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    void tresEscaneosUnaLinea() {
        // The longer code 75010 comes first and begins with 7501, so taking the first row or a
        // partial match would add product 1 instead of 2.
        inventarioSucursal(Json::array({producto(1, "75010", "Otro"), producto(2, "7501", "Paracetamol")}));
        Mostrador m;
        for (int i = 0; i < 3; ++i)
            m.buscar(QStringLiteral("7501"), OrigenCodigo::puenteLocal);
        QCOMPARE(lineas(m.carritoPc), QStringList{"2 x3"});
        // The total is 3 x 12.50 = 37.50, which shows that the repeated scans raised the quantity
        // of one line and kept its price.
        QCOMPARE(venta::etiquetaCobroPc(false, m.carrito.totalCarritoPc()), QStringLiteral("Cobrar  $37.50"));
        QCOMPARE(m.mensajes.last(), QStringLiteral("ok: Agregado: Paracetamol"));
        QVERIFY(!m.buscandoProductoVenta);
        QCOMPARE(server.requestsTo(kInventario).first().queryValue(QStringLiteral("buscar")), QStringLiteral("7501"));
    }

    // Each refusal stops before any request.
    void rechazos_data() {
        QTest::addColumn<bool>("puedeVender");
        QTest::addColumn<Json>("sucursal");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("mensajes");
        const Json norte = {{"id", 2}, {"nombre", "Norte"}};
        // The branch is valid in this row, so the missing permission is the only thing that can
        // stop the sale.
        QTest::newRow("no right to sell") << false << norte << "7501" << QStringList{"error: No tienes permiso para vender."};
        QTest::newRow("general inventory") << true << Json{{"id", 0}, {"inventario_general", true}} << "7501"
                                           << QStringList{"error: Selecciona una sucursal para vender."};
        QTest::newRow("no branch") << true << Json() << "7501"
                                   << QStringList{"error: Selecciona una sucursal para vender."};
        // There is no branch here either, yet no message is expected: blank text has to be dropped
        // before the branch is looked at, or an empty search would complain.
        QTest::newRow("blank text, no branch") << true << Json() << "   " << QStringList();
    }
    void rechazos() {
        QFETCH(bool, puedeVender);
        QFETCH(Json, sucursal);
        QFETCH(QString, texto);
        QFETCH(QStringList, mensajes);
        ApiService::aplicarUsuarioActual(cajero(puedeVender));
        Mostrador m;
        m.sucursalVentaPc = sucursal;
        // The product is already loaded, so a refusal that let the search go on could add it
        // without any request; the empty cart below would then fail.
        m.productosInventario = Json::array({producto(2, "7501", "Paracetamol")});
        m.buscar(texto, OrigenCodigo::teclado);
        QCOMPARE(m.mensajes, mensajes);
        QVERIFY(m.carritoPc.empty());
        QVERIFY(!m.buscandoProductoVenta);
        QCOMPARE(server.requests().size(), 0);
    }

    // Which product each source gives, for typed text and for a scanned code.
    void queSeAgrega_data() {
        // Each row fills up to three sources: the branch rows, the lookup by code and the loaded
        // inventory. An expected list that is empty means the product must not be found.
        QTest::addColumn<Json>("filasSucursal");
        QTest::addColumn<Json>("porCodigo"); // null: the lookup finds nothing
        QTest::addColumn<Json>("cargado");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<OrigenCodigo>("origen");
        QTest::addColumn<QStringList>("esperadas");
        const Json vacio = Json::array();
        const Json filas = Json::array({producto(1, "75010", "Otro"), producto(2, "111", "Gasa")});
        // Neither row contains "zz". Typed text still takes the first row of the branch's reply,
        // product 1.
        QTest::newRow("typed: no row matches, first row") << filas << Json() << vacio << true << "zz"
                                                           << OrigenCodigo::teclado << QStringList{"1 x1"};
        // The same rows with a scanned code: 75010 only begins with 7501, and a scan must not add
        // a product whose code is merely similar.
        QTest::newRow("scanned: no exact row, nothing") << filas << Json() << vacio << true << "7501"
                                                         << OrigenCodigo::scannerCuenta << QStringList();
        // The answer of the lookup by code is checked too: it returns 7501-B for 7501, and a scan
        // refuses it.
        QTest::newRow("scanned: lookup by code with another code, nothing")
            << vacio << producto(3, "7501-B", "Jarabe") << vacio << true << "7501" << OrigenCodigo::puenteLocal
            << QStringList();
        // The branch did answer with rows, but none has exactly this code, so the search goes on
        // to the lookup by code and takes product 3.
        QTest::newRow("scanned: lookup by code exact") << filas << producto(3, "7501", "Jarabe") << vacio << true
                                                       << "7501" << OrigenCodigo::puenteLocal << QStringList{"3 x1"};
        // Both server sources come back empty, which leaves the loaded list. Its first product,
        // 7501x, is only a partial match; product 4 matches through its barcode although its code
        // is A.
        QTest::newRow("scanned: loaded by its barcode")
            << vacio << Json() << Json::array({producto(1, "7501x", "Otro"), Json{{"id", 4}, {"codigo", "A"},
                                                                               {"codigo_barras", "7501"}}})
            << true << "7501" << OrigenCodigo::puenteLocal << QStringList{"4 x1"};
        // Product 1 has the text in its name and is listed first, so a single pass that took the
        // first match of any kind would pick it. The exact code has to be sought first.
        QTest::newRow("offline: exact code beats earlier partial")
            << filas << Json() << Json::array({producto(1, "9", "Tabletas 7501"), producto(2, "7501", "Gasa")})
            << false << "7501" << OrigenCodigo::teclado << QStringList{"2 x1"};
        // Nothing has this as its code, so the typed text falls to a partial match, which reads
        // the maker and ignores case: genix finds Genix.
        QTest::newRow("offline: typed partial by maker")
            << filas << Json() << Json::array({Json{{"id", 8}, {"nombre", "X"}, {"marca", "Genix"}}}) << false
            << "genix" << OrigenCodigo::teclado << QStringList{"8 x1"};
        QTest::newRow("offline: scanned partial, nothing")
            << filas << Json() << Json::array({producto(1, "9", "Tabletas 7501")}) << false << "7501"
            << OrigenCodigo::scannerCuenta << QStringList();
        // A code that begins another: the row with exactly that code, wherever the reply puts it.
        const Json prefijo = Json::array({producto(1, "7501", "Paracetamol"), producto(2, "750", "Gasas")});
        // The same trap with the exact match in the barcode: 750 begins product 1's code but is
        // the whole barcode of product 4.
        const Json porBarras = Json::array({producto(1, "7501", "Paracetamol"),
                                            Json{{"id", 4}, {"codigo", "A"}, {"codigo_barras", "750"}}});
        QTest::newRow("typed: branch exact code beats earlier partial")
            << prefijo << Json() << vacio << true << "750" << OrigenCodigo::teclado << QStringList{"2 x1"};
        QTest::newRow("typed: branch exact by its barcode") << porBarras << Json() << vacio << true << "750"
                                                             << OrigenCodigo::teclado << QStringList{"4 x1"};
        QTest::newRow("bridge: branch exact code beats earlier partial")
            << prefijo << Json() << vacio << true << "750" << OrigenCodigo::puenteLocal << QStringList{"2 x1"};
        QTest::newRow("scan queue: branch exact code beats earlier partial")
            << prefijo << Json() << vacio << true << "750" << OrigenCodigo::scannerCuenta << QStringList{"2 x1"};
        QTest::newRow("offline typed: loaded exact by its barcode")
            << filas << Json() << porBarras << false << "750" << OrigenCodigo::teclado << QStringList{"4 x1"};
        QTest::newRow("offline scanned: loaded exact code beats earlier partial")
            << filas << Json() << prefijo << false << "750" << OrigenCodigo::puenteLocal << QStringList{"2 x1"};
        // The search does not refuse a product for having no stock; it goes into the cart like any
        // other.
        QTest::newRow("stock 0 found is added") << Json::array({producto(5, "0001", "Sin stock", 3.0, 0)}) << Json()
                                                << vacio << true << "0001" << OrigenCodigo::puenteLocal
                                                << QStringList{"5 x1"};
    }
    void queSeAgrega() {
        QFETCH(Json, filasSucursal);
        QFETCH(Json, porCodigo);
        QFETCH(Json, cargado);
        QFETCH(bool, online);
        QFETCH(QString, texto);
        QFETCH(OrigenCodigo, origen);
        QFETCH(QStringList, esperadas);
        inventarioSucursal(filasSucursal);
        // Scripted in every row, also when nothing is to be found, because several rows share the
        // code 7501 and an earlier row's answer would otherwise still be given.
        server.on("GET", kPorCodigo + texto,
                  porCodigo.is_null() ? ScriptedReply::json(Json{{"ok", false}}, 404)
                                      : ScriptedReply::json(Json{{"medicamento", porCodigo}}));
        Mostrador m;
        m.servidorOnline = online;
        m.productosInventario = cargado;
        m.buscar(texto, origen);
        QCOMPARE(lineas(m.carritoPc), esperadas);
        // A failed search gives exactly one message and leaves the text in the field.
        if (esperadas.isEmpty()) {
            QCOMPARE(m.mensajes, QStringList{"error: Producto no encontrado: " + texto});
            QCOMPARE(m.busquedaVenta, texto);
        }
        // The server is up and scripted with rows even in the offline rows, so this proves that
        // the flag alone keeps the search from asking it.
        if (!online)
            QCOMPARE(server.requests().size(), 0);
        QVERIFY(!m.buscandoProductoVenta);
    }

    // Not in the branch: the lookup by code, then the loaded inventory.
    void ordenDeLaBusqueda() {
        // The branch is empty and the lookup by code gets a 404, so product 9 can only come from
        // the loaded list. The blanks around 123 must be trimmed before the request, or the count
        // for the bare code would be 0. The total of 2 rules out any further request.
        Mostrador m;
        m.productosInventario = Json::array({producto(9, "123", "Cargado", 1.0)});
        m.buscar(QStringLiteral(" 123 "), OrigenCodigo::teclado);
        QCOMPARE(lineas(m.carritoPc), QStringList{"9 x1"});
        QCOMPARE(server.count(kInventario), 1);
        QCOMPARE(server.count(kPorCodigo + QStringLiteral("123")), 1);
        QCOMPARE(server.requests().size(), 2);
    }

    void codigoCodificado_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QByteArray>("query");
        // Path and query encode a blank differently: %20 in the path, + in the query. A real plus
        // must therefore be %2B in the query, or it would be read back as a blank.
        QTest::newRow("slash, blank and plus") << "A/B 1+" << QByteArray("/api/inventario/buscar-codigo/A%2FB%201%2B")
                                               << QByteArray("buscar=A%2FB+1%2B");
        // Left as they are, ? and # would cut the path short, and & would start a second query
        // parameter.
        QTest::newRow("query and fragment") << "x?y#z&w=1" << QByteArray("/api/inventario/buscar-codigo/x%3Fy%23z%26w%3D1")
                                            << QByteArray("buscar=x%3Fy%23z%26w%3D1");
        // An empty path means that no lookup by code may be sent. As a path segment, two dots mean
        // the parent folder, and they are not characters that percent-encoding protects, so the
        // text goes only in the branch query.
        QTest::newRow("dot dot never in the path") << ".." << QByteArray() << QByteArray("buscar=..");
    }
    void codigoCodificado() {
        QFETCH(QString, texto);
        QFETCH(QByteArray, ruta);
        QFETCH(QByteArray, query);
        Mostrador m;
        m.buscar(texto, OrigenCodigo::teclado);
        // value(0) gives an empty request when none arrived, so the checks below fail with a
        // message where first() would crash.
        const RecordedRequest sucursal = server.requestsTo(kInventario).value(0);
        // Only a part is looked for, so the request may carry other parameters. The next check
        // decodes the value and compares it whole.
        QVERIFY2(sucursal.rawQuery.contains(query), sucursal.rawQuery.constData());
        QCOMPARE(sucursal.queryValue(QStringLiteral("buscar")), texto);
        QList<QByteArray> rutas;
        for (const RecordedRequest &r : server.requests()) {
            if (r.path != kInventario)
                rutas << r.rawPath;
        }
        // Comparing the whole list also proves that at most one request went anywhere but to the
        // branch inventory.
        QCOMPARE(rutas, ruta.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{ruta});
        QCOMPARE(m.mensajes, QStringList{"error: Producto no encontrado: " + texto});
    }

    // The found row goes in its sale form: a blank first price falls through.
    void formaDeVenta() {
        // The row uses other key names and gives its numbers as text. The blank precio_venta must
        // count as missing, not as 0, so that the price comes from precio_unitario.
        inventarioSucursal(Json::array({Json{{"medicamento_id", "14"}, {"codigo_barras", "55"},
                                             {"nombre_producto", "Suero"}, {"precio_venta", ""},
                                             {"precio_unitario", "18.40"}, {"stock", "3"}}}));
        Mostrador m;
        m.buscar(QStringLiteral("55"), OrigenCodigo::scannerCuenta);
        QCOMPARE(m.carritoPc.size(), 1u);
        const Json &l = m.carritoPc[0];
        // The comparisons are with JSON numbers, so the text "14" must have become 14, "18.40"
        // become 18.4 and the stock "3" become 3.
        QCOMPARE(json::campo(l, "id"), Json(14));
        QCOMPARE(json::campo(l, "codigo"), Json("55"));
        QCOMPARE(json::campo(l, "nombre"), Json("Suero"));
        QCOMPARE(json::campo(l, "precio_venta"), Json(18.4));
        QCOMPARE(json::campo(l, "existencia"), Json(3));
        // One unit at 18.40 is 1840 cents, so the price taken from text reaches the total exactly.
        QCOMPARE(m.carrito.totalCarritoPc(), Dinero::deCentavos(1840));
    }

    void catalogoRapido_data() {
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("venta");
        QTest::addColumn<QStringList>("nombres");
        QTest::newRow("accents folded") << "" << "nino" << QStringList{"Jarabe Niño"};
        // The two texts narrow each other: "tab" alone fits both Tabletas products, and only the
        // first is also by Genix.
        QTest::newRow("both searches") << "genix" << "tab" << QStringList{"Tabletas"};
        QTest::newRow("sorted, at most 12") << "" << "" << QStringList{"A00", "A01", "A02", "A03", "A04", "A05",
                                                                       "A06", "A07", "A08", "A09", "A10", "A11"};
    }
    void catalogoRapido() {
        QFETCH(QString, global);
        QFETCH(QString, venta);
        QFETCH(QStringList, nombres);
        Json inventario = Json::array({Json{{"id", 50}, {"nombre", "Tabletas"}, {"marca", "Genix"}},
                                       Json{{"id", 51}, {"nombre", "Tabletas B"}, {"marca", "Otra"}},
                                       Json{{"id", 52}, {"nombre", "Jarabe Niño"}}});
        // Fourteen products, A13 down to A00, are added in reverse, so the sorted result cannot
        // come from the order of the list. The limit of 12 then leaves out A12 and A13, and the
        // names with other initials sort after them.
        for (int i = 13; i >= 0; --i)
            inventario.push_back(Json{{"id", 100 + i}, {"nombre", QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
        QStringList vistos;
        for (const Json &p : venta::_productosVentaRapidaPc(inventario, global, venta))
            vistos << QString::fromStdString(json::campo(p, "nombre").get<std::string>());
        QCOMPARE(vistos, nombres);
    }

    // The catalogue over the derived inventory gives what the whole-inventory
    // walk gives, whether its texts are fresh or left by an earlier search.
    void catalogoRapidoDerivado_data() {
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("venta");
        QTest::addColumn<int>("cuantos");
        QTest::newRow("nothing typed: rows that are not maps too") << "" << "" << 12;
        QTest::newRow("accent and case in the sale search") << "" << "ÁCIDO fólico" << 3;
        QTest::newRow("punctuation folded") << "" << "acido-folico" << 3;
        QTest::newRow("code by its other key") << "" << "7501" << 2;
        QTest::newRow("barcode beside the code") << "" << "9900" << 1;
        QTest::newRow("equal names by code, then as listed") << "" << "gemelo" << 4;
        QTest::newRow("maker by its other key") << "" << "norte" << 2;
        // Three products have 99 as their farmacia_id, a field the sale search is not expected to
        // read. Product 8 also has it in its barcode and still counts once.
        QTest::newRow("top bar on any value") << "99" << "" << 3;
        // Product 9 has the accent and matches whatever the case; "acido folico gotas" does not.
        // The same word in the sale search finds all three.
        QTest::newRow("top bar folds case, not accents") << "ÁCIDO" << "" << 1;
        QTest::newRow("both searches") << "laboratorio" << "gemelo" << 2;
        QTest::newRow("more than 12 under the top bar") << "serie" << "" << 12;
        // Half of a surrogate pair is not valid text and has no UTF-8 form, so the search must end
        // with no result instead of failing.
        QTest::newRow("a lone surrogate in the top bar") << QString(QChar(0xD800)) << "" << 0;
        QTest::newRow("none") << "" << "zzz" << 0;
        // Serie 20 is followed by Serie 19 in the list. If the products' texts were searched as
        // one run, the end of one and the start of the next would read "0 serie" and match.
        QTest::newRow("never across two products") << "" << "0 serie" << 0;
        // More products contain a 1 than the limit lets through. Serie 11 contains it twice, and
        // counting it twice would push another product out of the 12.
        QTest::newRow("a product matching twice counts once") << "" << "1" << 12;
    }
    void catalogoRapidoDerivado() {
        QFETCH(QString, global);
        QFETCH(QString, venta);
        QFETCH(int, cuantos);
        // Two entries are not objects, so a place in the list is not the same as a count of
        // products. Ids 5 and 6 have codes that differ only in case, A1 and a1, which puts the
        // order of ties to the test.
        Json inventario = Json::array({
            Json{{"id", 9}, {"nombre", "Ácido Fólico 5 mg"}, {"codigo", "7501"}, {"farmacia_id", 99}},
            Json{{"id", 3}, {"nombre_producto", "acido folico gotas"}, {"codigo_barras", "7501-B"}},
            Json{{"id", 4}, {"nombre", "Gemelo"}, {"codigo", "B2"}, {"laboratorio", "Laboratorio Uno"}},
            "not a product",
            Json{{"id", 5}, {"nombre", "GEMELO"}, {"codigo", "A1"}, {"marca", "Norte"}, {"farmacia_id", 99}},
            Json{{"id", 6}, {"nombre", "gemelo"}, {"codigo", "a1"}, {"laboratorio", "Laboratorio Dos"}},
            Json{{"id", 7}, {"nombre", "Gémelo"}, {"codigo", "C3"}, {"descripcion_ia", "Norte"}},
            Json{{"id", 8}, {"nombre", "Acido-Folico Jarabe"}, {"codigo", "X9"}, {"codigo_barras", "9900"},
                 {"precio_publico", "12.50"}, {"farmacia_id", 99}},
            42,
        });
        for (int i = 20; i >= 0; --i)
            inventario.push_back(Json{{"id", 200 + i}, {"nombre", QStringLiteral("Serie %1").arg(i).toStdString()}});
        const Json esperado = venta::_productosVentaRapidaPc(inventario, global, venta);
        // The whole-inventory walk is the reference for the rest, so its size is pinned first;
        // otherwise two equally wrong or empty answers would agree.
        QCOMPARE(static_cast<int>(esperado.size()), cuantos);

        const InventarioDerivado derivado(inventario);
        const venta::CatalogoRapidoPc nuevo(inventario, derivado);
        QCOMPARE(nuevo.productos(global, venta), esperado);
        // This catalogue has already answered a search that finds nothing and one that narrows by
        // both texts. The third answer must not be limited by what either left behind.
        const venta::CatalogoRapidoPc usado(inventario, derivado);
        (void)usado.productos(QString(), QStringLiteral("zzz"));
        (void)usado.productos(QStringLiteral("serie"), QStringLiteral("1"));
        QCOMPARE(usado.productos(global, venta), esperado);
        const venta::CatalogoRapidoPc preparado(inventario, derivado, venta::CatalogoRapidoPc::preparar(inventario));
        QCOMPARE(preparado.productos(global, venta), esperado);
    }

    // Prepared in pieces on the pool, a long list's catalogue finds what the
    // whole-inventory function finds, in its order.
    void catalogoRapidoPreparadoEnTramos() {
        // Names repeat every 185 rows (5 names x 37 numbers), so many products tie on the name and
        // the order among them is tested too. 7919 shares no factor with 9000, so every code is
        // different and they do not run in list order: the first three are 7500000, 7507919 and
        // 7506838.
        Json inventario = Json::array();
        const char *const nombres[] = {"Ácido Fólico", "acido folico", "GEMELO", "Gémelo", "Niño Jarabe"};
        for (int i = 0; i < 9000; ++i) {
            Json p{{"id", i + 1},
                   {"nombre", std::string(nombres[i % 5]) + ' ' + std::to_string(i % 37)},
                   {"codigo", std::to_string(7500000 + (i * 7919) % 9000)}};
            if (i % 3 == 0)
                p["laboratorio"] = "Laboratorio " + std::to_string(i % 11);
            // Rows 7, 1007 and so on up to 8007 become plain text, so entries that are not
            // products are spread along the whole list.
            if (i % 1000 == 7)
                p = "not a product";
            inventario.push_back(std::move(p));
        }
        const InventarioDerivado derivado(inventario);
        const venta::CatalogoRapidoPc preparado(inventario, derivado, venta::CatalogoRapidoPc::preparar(inventario));
        // The texts go from matching everything to matching nothing. "7500123" is the code of a
        // single product, and "nino jarabe 36" needs the accent folded and first fits at i = 184,
        // where 184 % 5 is 4 and 184 % 37 is 36.
        for (const char *texto : {"", "acido 3", "gemelo", "7500123", "laboratorio 10", "zzz", "nino jarabe 36"}) {
            for (const char *global : {"", "gemelo"}) {
                const Json esperado =
                    venta::_productosVentaRapidaPc(inventario, QString::fromUtf8(global), QString::fromUtf8(texto));
                // Compares the whole result, so a different order fails as much as a missing
                // product; the message names the sale text but not the top bar's.
                QVERIFY2(preparado.productos(QString::fromUtf8(global), QString::fromUtf8(texto)) == esperado,
                         texto);
            }
        }
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestBusquedaVenta)
#include "test_busqueda_venta.moc"
