// The sample pharmacy, asked directly. At the counter a sale is booked once
// per local uuid and shows in the history and the day's figures, the register
// closes once, and the day's report comes as data and as a PDF. A notification
// marked as read, one by one or all at once, is no longer listed. On the
// multi-branch board an approved request becomes a pending transfer, and a
// received one leaves the list.

#include "support/demo_firmado.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QTest>

using demoprueba::cuerpoDe;
using demoprueba::peticion;

// Each slot opens its own Firmado session over the shared server member and sends requests through
// it. Most checks follow one pattern: read a figure, write something, then request the figure
// again and compare. The sample's ids and closing numbers are fixed expectations here, so changing
// the sample data means changing these tests.
class TestServidorDemo final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void ventaCorteYReporte() {
        // The session belongs to the cashier because the sale detail is later expected to show
        // that user's name, which the sale's body does not contain.
        demoprueba::Firmado sesion(server, ServidorDemo::cajero());
        // The default body is a JSON null, so reads can leave it out.
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.pedir(metodo, ruta, cuerpo);
        };
        // Sends a new request on each call, so the value reflects whatever was written just
        // before.
        const auto ventasHoy = [&] {
            return lectores::_entero(
                cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/resumen-hoy")))["resumen"]["numero_ventas"]);
        };
        // Taken before anything is sold, so the later checks hold whatever number of sales the
        // sample starts with.
        const qint64 antes = ventasHoy();

        // The total agrees with the line, 2 x 35.5 = 71. The local uuid is what marks a second
        // sending as the same sale.
        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 2}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"uuid_venta_local", "u-1"},
                         {"total_con_impuesto", 71.0}};
        const ScriptedReply primera = pedir("POST", QStringLiteral("/api/ventas/registrar"), venta);
        QCOMPARE(primera.status, 200);
        const qint64 id = lectores::_entero(cuerpoDe(primera)["venta_id"]);
        QVERIFY(id > 0);
        // The same body is sent again, as a till would after losing a reply. It must return the
        // first sale's id, and the day's count must rise by one and not by two.
        const Json otraVez = cuerpoDe(pedir("POST", QStringLiteral("/api/ventas/registrar"), venta));
        QCOMPARE(lectores::_entero(otraVez["venta_id"]), id);
        QCOMPARE(ventasHoy(), antes + 1);
        // A sale without items is refused. The later counts of antes + 1 also show that it left
        // nothing booked.
        QCOMPARE(pedir("POST", QStringLiteral("/api/ventas/registrar"), Json{{"items", Json::array()}}).status, 400);
        const Json detalle = cuerpoDe(pedir("GET", QStringLiteral("/api/ventas/detalle/%1").arg(id)));
        QCOMPARE(detalle["productos"].size(), size_t(1));
        // The sale detail names the product sold.
        QVERIFY(!lectores::_texto(detalle["productos"][0]["nombre"]).isEmpty());
        // "Producto" would pass the check for empty text while being only a generic label, so it
        // is ruled out separately.
        QVERIFY(lectores::_texto(detalle["productos"][0]["nombre"]) != QLatin1String("Producto"));
        QCOMPARE(QString::fromStdString(detalle["venta"]["usuario_nombre"].get<std::string>()),
                 ServidorDemo::cajero().nombre);

        // Counted before closing, because the list already holds the sample's past closings.
        const size_t cortesAntes = cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/listar")))["cortes"].size();
        QCOMPARE(pedir("POST", QStringLiteral("/api/corte-caja/cerrar"), Json::object()).status, 200);
        // The second closing is refused with 409, and the reply carries the id of the one that
        // exists, so the caller can find it.
        const ScriptedReply segunda = pedir("POST", QStringLiteral("/api/corte-caja/cerrar"), Json::object());
        QCOMPARE(segunda.status, 409);
        // Numbered after the sample's past closings (902 and 901).
        QCOMPARE(lectores::_entero(cuerpoDe(segunda)["corte_existente_id"]), 903);
        // The closing page reads the count under "ventas" and the closed flag with its id.
        const Json resumen = cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/resumen-hoy")))["resumen"];
        // Closing the register must not reset the day's figures, so the count is still antes + 1
        // afterwards.
        QCOMPARE(lectores::_entero(resumen["ventas"]), antes + 1);
        QCOMPARE(resumen["caja_cerrada"], Json(true));
        QCOMPARE(lectores::_entero(resumen["corte_id"]), 903);
        // Today's closing joins the sample's past ones.
        QCOMPARE(cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/listar")))["cortes"].size(), cortesAntes + 1);

        // The daily report has to agree with the closing summary on the number of sales.
        QCOMPARE(lectores::_entero(
                     cuerpoDe(pedir("GET", QStringLiteral("/api/reportes/diario")))["reporte"]["numero_ventas"]),
                 antes + 1);
        const ScriptedReply pdf = pedir("GET", QStringLiteral("/api/reportes/diario/pdf"));
        // Only the two ends of the document are checked, its header and its end marker. Trimming
        // lets a line break follow the marker.
        QVERIFY(pdf.body.startsWith("%PDF-1.4"));
        QVERIFY(pdf.body.trimmed().endsWith("%%EOF"));
        // This request goes straight to the demo server instead of through the session's pedir,
        // and must get 401. The sale it carries is already booked, so a known uuid does not stand
        // in for a session.
        QCOMPARE(sesion.demo.responder(peticion("POST", QStringLiteral("/api/ventas/registrar"), venta)).status, 401);
    }

    // A cancelled sale's detail carries its reason under the key the sale
    // detail reads.
    void cancelacionGuardaSuMotivo() {
        demoprueba::Firmado sesion(server);
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.pedir(metodo, ruta, cuerpo);
        };
        // The uuid differs from the one in the counter test, so this sale cannot be taken for a
        // repeat of that one.
        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 1}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"uuid_venta_local", "u-motivo"},
                         {"total_con_impuesto", 35.5}};
        const qint64 id =
            lectores::_entero(cuerpoDe(pedir("POST", QStringLiteral("/api/ventas/registrar"), venta))["venta_id"]);
        // QVERIFY leaves the slot when it fails, so no cancellation is sent with an id of 0 in its
        // path.
        QVERIFY(id > 0);
        QCOMPARE(pedir("POST", QStringLiteral("/api/ventas/%1/cancelar").arg(id),
                       Json{{"motivo", "Cobro duplicado"}, {"tipo", "cancelacion"}})
                     .status,
                 200);
        // The detail is read again after cancelling. The sale stays available under its id with
        // its state changed, and is not removed.
        const Json detalle = cuerpoDe(pedir("GET", QStringLiteral("/api/ventas/detalle/%1").arg(id)));
        QCOMPARE(lectores::_texto(detalle["venta"]["cancelacion_motivo"]), QStringLiteral("Cobro duplicado"));
        QCOMPARE(lectores::_texto(detalle["venta"]["estado"]), QStringLiteral("cancelada"));
    }

    // Stock added, a product saved and one deleted show in later lists.
    void inventarioEscrito() {
        demoprueba::Firmado sesion(server);
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            // The same branch text goes with each request, so the stock read back belongs to the
            // branch that the bodies write to.
            return sesion.pedir(metodo, ruta, cuerpo, "sucursal_id=1");
        };
        // The lambda returns the array by value, so it outlives the temporary reply and can be
        // used directly in a range-for.
        const auto listar = [&] {
            return cuerpoDe(pedir("GET", QStringLiteral("/api/inventario/listar")))["medicamentos"];
        };
        // Looks a product up by code in a fresh list. A result of -1 means it is not listed, which
        // keeps it apart from a stock of 0. The qint64 on that value is needed because both
        // returns of the lambda must deduce the same type.
        const auto existencia = [&](const char *codigo) {
            for (const Json &p : listar())
                if (p["codigo"] == codigo)
                    return lectores::_entero(p["existencia"]);
            return qint64(-1);
        };
        const qint64 antes = existencia("7501000000017");
        const Json buscado = cuerpoDe(pedir("GET", QStringLiteral("/api/inventario/buscar-codigo/7501000000017")));
        QCOMPARE(lectores::_entero(buscado["medicamento"]["id"]), 1);
        // An unknown code gives 404, not an empty product.
        QCOMPARE(pedir("GET", QStringLiteral("/api/inventario/buscar-codigo/000")).status, 404);

        const Json entrada{
            {"codigo", "7501000000017"}, {"cantidad", 5}, {"caducidad", "2030-01-31"}, {"sucursal_id", 1}};
        const Json sumado = cuerpoDe(pedir("POST", QStringLiteral("/api/inventario/agregar-stock"), entrada));
        // The new stock is checked in the reply and again in the list, so an answer that reports
        // the sum without storing it would fail.
        QCOMPARE(lectores::_entero(sumado["stock_nuevo"]), antes + 5);
        QCOMPARE(existencia("7501000000017"), antes + 5);
        // Adding stock to an unknown code is refused and does not create the product.
        QCOMPARE(pedir("POST", QStringLiteral("/api/inventario/agregar-stock"),
                       Json{{"codigo", "nada"}, {"cantidad", 1}, {"sucursal_id", 1}})
                     .status,
                 404);

        const Json nuevo{
            {"codigo", "7509999999999"}, {"nombre", "Gasas 10 x 10"}, {"existencia", 3}, {"sucursal_id", 1}};
        QCOMPARE(pedir("POST", QStringLiteral("/api/inventario/guardar"), nuevo).status, 200);
        QCOMPARE(existencia("7509999999999"), 3);
        // The body has no id, so the second save is another new product with a code already taken,
        // and it gets 409. The stock of 3 is not added again.
        QCOMPARE(pedir("POST", QStringLiteral("/api/inventario/guardar"), nuevo).status, 409);

        // Deletion goes by id and the check after it by code, so product 2 and code 7501000000024
        // must stay the same product in the sample. Deleting it again gives 404.
        QCOMPARE(pedir("DELETE", QStringLiteral("/api/inventario/eliminar/2")).status, 200);
        QCOMPARE(existencia("7501000000024"), -1);
        QCOMPARE(pedir("DELETE", QStringLiteral("/api/inventario/eliminar/2")).status, 404);
    }

    // A supplier saved and a purchase entered: the list and the history show
    // them, and a purchase added to the inventory raises that branch's stock.
    void proveedoresYCompras() {
        demoprueba::Firmado sesion(server);
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.pedir(metodo, ruta, cuerpo, "sucursal_id=1");
        };
        // Filled in by existencia as it finds the product. That lambda has to run before the
        // purchase is built, or medicamento_id would be sent as 0.
        qint64 id = 0;
        const auto existencia = [&] {
            const Json lista = cuerpoDe(pedir("GET", QStringLiteral("/api/inventario/listar")))["medicamentos"];
            for (const Json &p : lista) {
                if (p["codigo"] == "7501000000017") {
                    id = lectores::_entero(p["id"]);
                    return lectores::_entero(p["existencia"]);
                }
            }
            return qint64(-1);
        };
        const Json nuevo{{"nombre", "Farma Nueva"}, {"email", "f@n.demo"}};
        QCOMPARE(pedir("POST", QStringLiteral("/api/proveedores/guardar"), nuevo).status, 200);
        const Json lista = cuerpoDe(pedir("GET", QStringLiteral("/api/proveedores/listar")))["proveedores"];
        // One supplier was just added, so the expected 4 rests on the sample having three. The new
        // one goes to the end of the list.
        QCOMPARE(lista.size(), std::size_t(4));
        QCOMPARE(lista.back()["nombre"], Json("Farma Nueva"));
        // An id in the body makes this an edit. The supplier is looked for at index 1 afterwards,
        // so it must keep its place in the list.
        const Json editado{{"id", 2}, {"nombre", "Valle"}, {"email", "v@valle.demo"}};
        QCOMPARE(pedir("POST", QStringLiteral("/api/proveedores/guardar"), editado).status, 200);
        QCOMPARE(cuerpoDe(pedir("GET", QStringLiteral("/api/proveedores/listar")))["proveedores"][1]["email"],
                 Json("v@valle.demo"));

        const qint64 antes = existencia();
        // A negative value would mean the product was not found, leaving id at 0 and the purchase
        // without a product.
        QVERIFY(antes >= 0);
        Json compra{{"proveedor_id", 2},
                    {"medicamento_id", id},
                    {"codigo", "7501000000017"},
                    {"nombre_producto", "Paracetamol"},
                    {"cantidad", 5},
                    {"precio_compra", 20.0},
                    {"sumar_inventario", true},
                    {"sucursal_id", 1}};
        QCOMPARE(pedir("POST", QStringLiteral("/api/proveedores/producto/registrar"), compra).status, 200);
        QCOMPARE(existencia(), antes + 5);
        // The same purchase is sent again, now kept out of the inventory and with no product id.
        // It is still accepted and recorded, but the stock stays at antes + 5.
        compra["sumar_inventario"] = false;
        compra["medicamento_id"] = nullptr;
        QCOMPARE(pedir("POST", QStringLiteral("/api/proveedores/producto/registrar"), compra).status, 200);
        QCOMPARE(existencia(), antes + 5);
        const Json historial = cuerpoDe(pedir("GET", QStringLiteral("/api/proveedores/historial/2")))["productos"];
        // Two purchases were entered, so the third row comes from the sample. The newest is first:
        // index 0 is the one kept out of the inventory, and index 1 is the earlier one with the
        // stock it left behind.
        QCOMPARE(historial.size(), std::size_t(3));
        QCOMPARE(historial[1]["existencia_nueva"], Json(antes + 5));
        QCOMPARE(historial[0]["sumar_inventario"], Json(false));
    }

    void marcarUnaYTodas() {
        demoprueba::Firmado sesion(server);
        const auto ids = [&] {
            QList<qint64> lista;
            // The reply is kept in a named variable because the loop walks a reference into it.
            // Indexing the temporary directly in the range-for could leave that reference
            // dangling.
            const Json cuerpo = sesion.leer("GET", QStringLiteral("/api/notificaciones/admin"));
            for (const Json &n : cuerpo["notificaciones"])
                lista << lectores::_entero(n["id"]);
            return lista;
        };
        // The whole list is compared, order included, so marking number 2 must remove that one and
        // leave 1 and 3 as they were.
        QCOMPARE(ids(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(sesion.pedir("PUT", QStringLiteral("/api/notificaciones/admin/2/leer")).status, 200);
        QCOMPARE(ids(), (QList<qint64>{1, 3}));
        // An id that does not exist gives 404 and is not quietly accepted.
        QCOMPARE(sesion.pedir("PUT", QStringLiteral("/api/notificaciones/admin/9/leer")).status, 404);
        QCOMPARE(sesion.pedir("PUT", QStringLiteral("/api/notificaciones/admin/leer-todas")).status, 200);
        QVERIFY(ids().isEmpty());
    }

    void tableroAprobarYRecibir() {
        demoprueba::Firmado sesion(server);
        // Uses leer, which gives the reply's body and not its status, so success is judged in this
        // slot by the "ok" flag.
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return sesion.leer(metodo, ruta, cuerpo);
        };
        const auto pendientes = [&] {
            return pedir("GET",
                         QStringLiteral("/api/multisucursal/tablero"))["tablero"]["transferencias_pendientes_detalle"];
        };
        QCOMPARE(pedir("GET", QStringLiteral("/api/sucursales/listar"))["sucursales"].size(), std::size_t(3));
        // Only the size is kept, as the starting point for one more after the approval and the
        // same again after the reception.
        const std::size_t antes = pendientes().size();
        // Approving alone is not what is checked here: crear_transferencia asks for the transfer,
        // and branch 3 is named as its origin.
        QVERIFY(pedir("POST", QStringLiteral("/api/multisucursal/solicitudes/41/estado"),
                      Json{{"estado", "aprobada"}, {"crear_transferencia", true}, {"sucursal_origen_id", 3}})["ok"]
                    .get<bool>());
        const Json transferencias = pendientes();
        QCOMPARE(transferencias.size(), antes + 1);
        // The new transfer is expected at the end of the list. Its destination and quantity were
        // not sent in the approval, so they have to come from request 41 itself.
        const Json nueva = transferencias.back();
        QCOMPARE(lectores::_entero(nueva["sucursal_destino_id"]), qint64(2));
        QCOMPARE(lectores::_entero(nueva["cantidad"]), qint64(6));
        // The path uses the id the board returned, so the test does not depend on how transfers
        // are numbered.
        const QString ruta =
            QStringLiteral("/api/sucursales/transferencias/%1/estado").arg(lectores::_entero(nueva["id"]));
        QVERIFY(pedir("POST", ruta, Json{{"estado", "recibido"}})["ok"].get<bool>());
        QCOMPARE(pendientes().size(), antes);
        // A transfer can be received only once. The repeat has to answer with "ok" false.
        QVERIFY(!pedir("POST", ruta, Json{{"estado", "recibido"}})["ok"].get<bool>());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemo)
#include "test_servidor_demo.moc"
