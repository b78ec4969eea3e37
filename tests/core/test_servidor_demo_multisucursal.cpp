// The sample pharmacy's multi-branch board, asked directly: its chain
// figures are today's sales, those the home view and the closing count, and
// receiving a transfer moves the stock between the branches as the program
// says it did ("Transferencia recibida y agregada al inventario"), never more
// than the sender holds.

#include "support/demo_firmado.h"
#include "support/principal_pruebas.h"

#include "core/dinero.h"
#include "core/lectores.h"
#include "core/tablero_multisucursal.h"

#include <QTest>

#include <algorithm>

namespace {

using demoprueba::Firmado;

qint64 entero(const Json &valor) {
    return lectores::_entero(valor);
}

Json tablero(Firmado &sesion) {
    return sesion.leer("GET", QStringLiteral("/api/multisucursal/tablero"))["tablero"];
}

// The branch's stock of product `id`; -1 when it holds no row of it.
qint64 existencia(Firmado &sesion, qint64 sucursal, qint64 id) {
    const Json filas = sesion.leer("GET", QStringLiteral("/api/sucursales/inventario/%1").arg(sucursal))["inventario"];
    for (const Json &p : filas) {
        if (entero(p["id"]) == id)
            return entero(p["existencia"]);
    }
    return -1;
}

// The board's row of `sucursal` in its branch ranking.
Json filaDe(const Json &ranking, const char *sucursal) {
    for (const Json &fila : ranking) {
        if (fila["sucursal"] == sucursal)
            return fila;
    }
    return Json();
}

// A pending transfer of `producto` from `origen`: request 41 approved for
// `cantidad` units (0: what it asked for), or the balancer's from `origen`
// to `destino`, as `como` says. Its id; 0 when refused.
qint64 nuevaTransferencia(Firmado &sesion, const QString &como, qint64 producto, qint64 origen, qint64 destino,
                          qint64 cantidad) {
    if (como == QLatin1String("solicitud")) {
        Json decision{{"estado", "aprobada"}, {"crear_transferencia", true}, {"sucursal_origen_id", origen}};
        if (cantidad > 0)
            decision["cantidad_aprobada"] = cantidad;
        if (!lectores::_bool(
                sesion.leer("POST", QStringLiteral("/api/multisucursal/solicitudes/41/estado"), decision)["ok"]))
            return 0;
        return entero(multisucursal::transferenciasPendientesMultisucursalPc(tablero(sesion)).back()["id"]);
    }
    return entero(sesion.leer("POST", QStringLiteral("/api/multisucursal/balanceador/transferencia"),
                              Json{{"medicamento_id", producto},
                                   {"sucursal_origen_id", origen},
                                   {"sucursal_destino_id", destino},
                                   {"cantidad", cantidad}})["transferencia"]["id"]);
}

// The board's pending transfer `id`; null when it is no longer pending.
Json pendiente(Firmado &sesion, qint64 id) {
    for (const Json &t : multisucursal::transferenciasPendientesMultisucursalPc(tablero(sesion))) {
        if (entero(t["id"]) == id)
            return t;
    }
    return Json();
}

Json venta(qint64 producto, qint64 cantidad, double precio, qint64 sucursal, const char *uuid) {
    return Json{
        {"items", Json::array({Json{{"medicamento_id", producto}, {"cantidad", cantidad}, {"precio_venta", precio}}})},
        {"metodo_pago", "Efectivo"},
        {"sucursal_id", sucursal},
        {"uuid_venta_local", uuid},
        {"total_con_impuesto", static_cast<double>(cantidad) * precio}};
}

} // namespace

class TestServidorDemoMultisucursal final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void cifrasDeCadenaSonLasDeHoy() {
        Firmado sesion(server);
        const auto comparar = [&] {
            const Json hoy = sesion.leer("GET", QStringLiteral("/api/corte-caja/resumen-hoy"))["resumen"];
            const Json t = tablero(sesion);
            QCOMPARE(Dinero::deMonto(multisucursal::ventasHoyTablero(t)), Dinero::leer(hoy["total_vendido"]));
            const Json ranking = multisucursal::rankingSucursalesMultisucursalPc(t);
            qint64 cuenta = 0;
            Dinero total;
            for (const Json &fila : ranking) {
                cuenta += entero(fila["ventas"]);
                total += Dinero::leer(fila["total"]);
            }
            QCOMPARE(cuenta, entero(hoy["numero_ventas"]));
            QCOMPARE(total, Dinero::leer(hoy["total_vendido"]));
            // The home view's summary says the same.
            const Json inicio = sesion.leer("GET", QStringLiteral("/api/inicio/resumen-completo/1"))["resumen"];
            QCOMPARE(Dinero::leer(inicio["ventas_hoy"]), Dinero::leer(hoy["total_vendido"]));
            QCOMPARE(entero(inicio["tickets_hoy"]), entero(hoy["numero_ventas"]));
        };
        comparar();
        // The sample's sales of today are all the head office's.
        const auto fila = [&](const char *sucursal) {
            return filaDe(multisucursal::rankingSucursalesMultisucursalPc(tablero(sesion)), sucursal);
        };
        const auto unidades = [&](const char *producto) {
            for (const Json &p : multisucursal::rankingProductosMultisucursalPc(tablero(sesion))) {
                if (p["producto"] == producto)
                    return entero(p["unidades"]);
            }
            return qint64(0);
        };
        const Json matriz = fila("Matriz Centro");
        QCOMPARE(entero(matriz["ventas"]),
                 entero(sesion.leer("GET", QStringLiteral("/api/corte-caja/resumen-hoy"))["resumen"]["numero_ventas"]));
        QCOMPARE(fila("Sucursal Norte")["ventas"], Json(0));
        const qint64 suero = unidades("Suero oral 500 ml");
        const qint64 ibuprofeno = unidades("Ibuprofeno 400 mg 10 tabletas");

        // A sale at the head office, one in the north branch, and one
        // cancelled, which counts nowhere.
        const auto registrar = [&](const Json &cuerpo) {
            return entero(sesion.leer("POST", QStringLiteral("/api/ventas/registrar"), cuerpo)["venta_id"]);
        };
        QVERIFY(registrar(venta(1, 2, 35.5, 1, "u-c1")) > 0);
        QVERIFY(registrar(venta(4, 3, 22.0, 2, "u-c2")) > 0);
        const qint64 anulada = registrar(venta(2, 1, 48.0, 1, "u-c3"));
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/ventas/%1/cancelar").arg(anulada),
                            Json{{"tipo", "cancelacion"}, {"motivo", "Prueba"}})
                     .status,
                 200);
        comparar();
        QCOMPARE(entero(fila("Matriz Centro")["ventas"]), entero(matriz["ventas"]) + 1);
        QCOMPARE(Dinero::leer(fila("Matriz Centro")["total"]),
                 Dinero::leer(matriz["total"]) + Dinero::deCentavos(7100));
        QCOMPARE(entero(fila("Sucursal Norte")["ventas"]), 1);
        QCOMPARE(Dinero::leer(fila("Sucursal Norte")["total"]), Dinero::deCentavos(6600));
        QCOMPARE(entero(fila("Sucursal Sur")["ventas"]), 0);
        QCOMPARE(unidades("Suero oral 500 ml"), suero + 3);
        QCOMPARE(unidades("Ibuprofeno 400 mg 10 tabletas"), ibuprofeno);
        // Best first: branches by amount, products by units.
        const Json ranking = multisucursal::rankingSucursalesMultisucursalPc(tablero(sesion));
        for (std::size_t i = 1; i < ranking.size(); ++i)
            QVERIFY(Dinero::leer(ranking[i - 1]["total"]) >= Dinero::leer(ranking[i]["total"]));
        const Json productos = multisucursal::rankingProductosMultisucursalPc(tablero(sesion));
        for (std::size_t i = 1; i < productos.size(); ++i)
            QVERIFY(entero(productos[i - 1]["unidades"]) >= entero(productos[i]["unidades"]));

        // Switched off after selling today, the north branch keeps its row,
        // so the rows still add up; the south one, without sales, leaves.
        for (const char *ruta : {"/api/sucursales/desactivar/2", "/api/sucursales/desactivar/3"})
            QCOMPARE(sesion.pedir("POST", QString::fromLatin1(ruta)).status, 200);
        comparar();
        QCOMPARE(Dinero::leer(fila("Sucursal Norte")["total"]), Dinero::deCentavos(6600));
        QVERIFY(fila("Sucursal Sur").is_null());
    }

    // Which transfer is received, how many units each branch then holds of
    // its product (-1: no row), before and after.
    void recibirMueveExistencias_data() {
        QTest::addColumn<QString>("como");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<qint64>("producto");
        QTest::addColumn<qint64>("origen");
        QTest::addColumn<qint64>("destino");
        QTest::addColumn<qint64>("origenAntes");
        QTest::addColumn<qint64>("origenDespues");
        QTest::addColumn<qint64>("destinoAntes");
        QTest::addColumn<qint64>("destinoDespues");
        // Request 41: 6 Loratadina for the north branch, sent from the south one.
        QTest::newRow("solicitud aprobada")
            << QStringLiteral("solicitud") << QStringLiteral("recibido") << qint64(3) << qint64(3) << qint64(2)
            << qint64(14) << qint64(8) << qint64(-1) << qint64(6);
        // The balancer's 10 Paracetamol from the head office to the south branch.
        QTest::newRow("balanceador") << QStringLiteral("balanceador") << QStringLiteral("recibido") << qint64(1)
                                     << qint64(1) << qint64(3) << qint64(42) << qint64(32) << qint64(-1) << qint64(10);
        // Transfer 301, 5 Ibuprofeno on its way to the north branch: it left the
        // head office when it was dispatched.
        QTest::newRow("en transito") << QStringLiteral("301") << QStringLiteral("recibido") << qint64(2) << qint64(1)
                                     << qint64(2) << qint64(6) << qint64(6) << qint64(-1) << qint64(5);
        QTest::newRow("cancelada") << QStringLiteral("301") << QStringLiteral("cancelada") << qint64(2) << qint64(1)
                                   << qint64(2) << qint64(6) << qint64(6) << qint64(-1) << qint64(-1);
    }
    void recibirMueveExistencias() {
        QFETCH(QString, como);
        QFETCH(QString, estado);
        QFETCH(qint64, producto);
        QFETCH(qint64, origen);
        QFETCH(qint64, destino);
        Firmado sesion(server);
        const bool nueva = como == QLatin1String("solicitud") || como == QLatin1String("balanceador");
        const qint64 id = nueva ? nuevaTransferencia(sesion, como, producto, origen, destino,
                                                     como == QLatin1String("balanceador") ? 10 : 0)
                                : como.toLongLong();
        QVERIFY(id > 0);
        QTEST(existencia(sesion, origen, producto), "origenAntes");
        QTEST(existencia(sesion, destino, producto), "destinoAntes");
        const Json transferencia = pendiente(sesion, id);
        QVERIFY(!transferencia.is_null());
        // As the board sends a receipt: the whole quantity.
        const QString ruta = QStringLiteral("/api/sucursales/transferencias/%1/estado").arg(id);
        const Json cuerpo{{"estado", estado.toStdString()},
                          {"notas_recepcion", "Recibido desde Boticel PC"},
                          {"cantidad_recibida", transferencia["cantidad"]}};
        QCOMPARE(sesion.pedir("POST", ruta, cuerpo).status, 200);
        QTEST(existencia(sesion, origen, producto), "origenDespues");
        QTEST(existencia(sesion, destino, producto), "destinoDespues");
        // Received once: a second receipt is refused and moves nothing.
        QCOMPARE(sesion.pedir("POST", ruta, cuerpo).status, 409);
        QTEST(existencia(sesion, origen, producto), "origenDespues");
        QTEST(existencia(sesion, destino, producto), "destinoDespues");
    }

    // A receipt of more than the sender holds, for units that had not left
    // it yet, is refused and moves nothing; the chain keeps its units.
    void recibirMasDeLoQueHay_data() {
        QTest::addColumn<QString>("como");
        QTest::addColumn<qint64>("producto");
        QTest::addColumn<qint64>("origen");
        QTest::addColumn<qint64>("destino");
        QTest::addColumn<qint64>("cantidad");
        QTest::addColumn<qint64>("origenAntes");
        QTest::addColumn<int>("status");
        // Ibuprofeno: 6 at the head office.
        QTest::newRow("balanceador, 20 de 6") << QStringLiteral("balanceador") << qint64(2) << qint64(1) << qint64(2)
                                              << qint64(20) << qint64(6) << 409;
        QTest::newRow("balanceador, 7 de 6") << QStringLiteral("balanceador") << qint64(2) << qint64(1) << qint64(2)
                                             << qint64(7) << qint64(6) << 409;
        QTest::newRow("balanceador, 6 de 6") << QStringLiteral("balanceador") << qint64(2) << qint64(1) << qint64(2)
                                             << qint64(6) << qint64(6) << 200;
        // Request 41's Loratadina approved for 20 from the south branch, which holds 14.
        QTest::newRow("solicitud, 20 de 14") << QStringLiteral("solicitud") << qint64(3) << qint64(3) << qint64(2)
                                             << qint64(20) << qint64(14) << 409;
    }
    void recibirMasDeLoQueHay() {
        QFETCH(QString, como);
        QFETCH(qint64, producto);
        QFETCH(qint64, origen);
        QFETCH(qint64, destino);
        QFETCH(qint64, cantidad);
        QFETCH(int, status);
        Firmado sesion(server);
        const auto enCadena = [&] {
            qint64 total = 0;
            for (qint64 sucursal = 1; sucursal <= 3; ++sucursal)
                total += std::max<qint64>(0, existencia(sesion, sucursal, producto));
            return total;
        };
        const qint64 id = nuevaTransferencia(sesion, como, producto, origen, destino, cantidad);
        QVERIFY(id > 0);
        QTEST(existencia(sesion, origen, producto), "origenAntes");
        const qint64 destinoAntes = existencia(sesion, destino, producto);
        const qint64 cadenaAntes = enCadena();

        const ScriptedReply r =
            sesion.pedir("POST", QStringLiteral("/api/sucursales/transferencias/%1/estado").arg(id),
                         Json{{"estado", "recibido"}, {"cantidad_recibida", cantidad}});
        QCOMPARE(r.status, status);
        QCOMPARE(enCadena(), cadenaAntes);
        const bool sigue = !pendiente(sesion, id).is_null();
        if (status == 200) {
            QVERIFY(!sigue);
            QCOMPARE(existencia(sesion, origen, producto), 0);
            QCOMPARE(existencia(sesion, destino, producto), std::max<qint64>(0, destinoAntes) + cantidad);
            return;
        }
        QCOMPARE(lectores::_texto(demoprueba::cuerpoDe(r)["error"]),
                 QStringLiteral("Existencia insuficiente en la sucursal de origen"));
        // Still pending, nothing moved.
        QVERIFY(sigue);
        QTEST(existencia(sesion, origen, producto), "origenAntes");
        QCOMPARE(existencia(sesion, destino, producto), destinoAntes);
    }

    // Units already in the branch are added to, not replaced.
    void recibirSumaALoQueHay() {
        Firmado sesion(server);
        // Suero oral: 60 at the head office, 25 in the north branch.
        const qint64 id = entero(sesion.leer("POST", QStringLiteral("/api/multisucursal/balanceador/transferencia"),
                                             Json{{"medicamento_id", 4},
                                                  {"sucursal_origen_id", 1},
                                                  {"sucursal_destino_id", 2},
                                                  {"cantidad", 12}})["transferencia"]["id"]);
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/sucursales/transferencias/%1/estado").arg(id),
                            Json{{"estado", "recibido"}, {"cantidad_recibida", 12}})
                     .status,
                 200);
        QCOMPARE(existencia(sesion, 1, 4), 48);
        QCOMPARE(existencia(sesion, 2, 4), 37);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoMultisucursal)
#include "test_servidor_demo_multisucursal.moc"
