// The sample pharmacy's counter as the trial meets it: after sales charged
// from the program the home figure, the closing's summary and the daily
// report show one profit; each payment method fills its own card, a mixed
// payment too; a cancelled or returned sale puts its goods back on the shelf
// unless the rules say not to; the report's top seller is the product with
// the most units; and a closing is recorded with its count, its author and
// the next number.

#include "support/demo_firmado.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"
#include "core/resumen_inicio.h"
#include "venta/ventas_hoy.h"

#include <QTest>

namespace {

using demoprueba::Firmado;

// A sale of one line at branch 1, as the checkout sends it.
Json cuerpoVenta(qint64 producto, qint64 cantidad, double precio, const char *metodo, const char *uuid) {
    return Json{
        {"items", Json::array({Json{{"medicamento_id", producto}, {"cantidad", cantidad}, {"precio_venta", precio}}})},
        {"metodo_pago", metodo},
        {"sucursal_id", 1},
        {"uuid_venta_local", uuid},
        {"total_con_impuesto", static_cast<double>(cantidad) * precio}};
}

qint64 registrar(Firmado &sesion, const Json &cuerpo) {
    return lectores::_entero(sesion.leer("POST", QStringLiteral("/api/ventas/registrar"), cuerpo)["venta_id"]);
}

Json resumenHoy(Firmado &sesion) {
    return sesion.leer("GET", QStringLiteral("/api/corte-caja/resumen-hoy"))["resumen"];
}

Json reporteHoy(Firmado &sesion) {
    return sesion.leer("GET", QStringLiteral("/api/reportes/diario"))["reporte"];
}

// The three screens' readings: the home card's rule over today's sales of
// the history, the closing page's "ganancia" and the report's "ganancia_estimada".
struct Ganancias {
    Dinero enInicio;
    Dinero corte;
    Dinero reporte;
};

Ganancias ganancias(Firmado &sesion) {
    const Json historial = sesion.leer("GET", QStringLiteral("/api/ventas/historial"))["ventas"];
    return {inicio::gananciaEstimadaHoy(venta::VentasHoy().ventasHoyLista(historial)),
            Dinero::leer(resumenHoy(sesion)["ganancia"]),
            Dinero::leer(reporteHoy(sesion)["resumen"]["ganancia_estimada"])};
}

qint64 existencia(Firmado &sesion, qint64 producto) {
    const Json inventario = sesion.leer("GET", QStringLiteral("/api/sucursales/inventario/1"))["inventario"];
    for (const Json &p : inventario) {
        if (lectores::_entero(p["id"]) == producto)
            return lectores::_entero(p["existencia"]);
    }
    return -1;
}

} // namespace

class TestServidorDemoCaja final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void unaGananciaEnLasTresPantallas() {
        Firmado sesion(server);
        const Ganancias antes = ganancias(sesion);
        QCOMPARE(antes.corte, antes.enInicio);
        QCOMPARE(antes.reporte, antes.enInicio);

        // Two sales charged in the trial: 2 Paracetamol and 3 Suero oral,
        // bought at 60 % of their price.
        QVERIFY(registrar(sesion, cuerpoVenta(1, 2, 35.5, "Efectivo", "u-ganancia-1")) > 0);
        QVERIFY(registrar(sesion, cuerpoVenta(4, 3, 22.0, "Mixto", "u-ganancia-2")) > 0);
        const Ganancias despues = ganancias(sesion);
        QCOMPARE(despues.enInicio, antes.enInicio + Dinero::deCentavos(2840 + 2640));
        QCOMPARE(despues.corte, despues.enInicio);
        QCOMPARE(despues.reporte, despues.enInicio);
        // The history carries the cost the summaries used.
        const Json historial = sesion.leer("GET", QStringLiteral("/api/ventas/historial"))["ventas"];
        QCOMPARE(Dinero::leer(historial[0]["costo_total"]), Dinero::deCentavos(3960));

        // A cancelled sale leaves all three alike.
        const qint64 id = registrar(sesion, cuerpoVenta(2, 1, 48.0, "Tarjeta", "u-ganancia-3"));
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/ventas/%1/cancelar").arg(id),
                            Json{{"tipo", "cancelacion"}, {"motivo", "Error"}})
                     .status,
                 200);
        const Ganancias cancelada = ganancias(sesion);
        QCOMPARE(cancelada.enInicio, despues.enInicio);
        QCOMPARE(cancelada.corte, despues.enInicio);
        QCOMPARE(cancelada.reporte, despues.enInicio);
    }

    void cadaMetodoEnSuTarjeta_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("tarjeta");
        QTest::newRow("efectivo") << QStringLiteral("Efectivo") << QStringLiteral("efectivo");
        QTest::newRow("tarjeta") << QStringLiteral("Tarjeta") << QStringLiteral("tarjeta");
        QTest::newRow("transferencia") << QStringLiteral("Transferencia") << QStringLiteral("transferencia");
        // The program sends a mixed payment as "Mixto" alone, without its split.
        QTest::newRow("mixto") << QStringLiteral("Mixto") << QStringLiteral("mixto");
    }
    void cadaMetodoEnSuTarjeta() {
        QFETCH(QString, metodo);
        QFETCH(QString, tarjeta);
        Firmado sesion(server);
        const Json antes = resumenHoy(sesion);
        Json cuerpo = cuerpoVenta(1, 2, 35.5, "", "u-metodo");
        cuerpo["metodo_pago"] = metodo;
        QVERIFY(registrar(sesion, cuerpo) > 0);
        const Json despues = resumenHoy(sesion);
        for (const char *clave : {"efectivo", "tarjeta", "transferencia", "mixto"}) {
            const Dinero subio = Dinero::leer(despues[clave]) - Dinero::leer(antes[clave]);
            QCOMPARE(subio, Dinero::deCentavos(tarjeta == QLatin1String(clave) ? 7100 : 0));
        }
        // The closing keeps the figures it was made from.
        const Json corte = sesion.leer("POST", QStringLiteral("/api/corte-caja/cerrar"), Json::object())["corte"];
        QCOMPARE(Dinero::leer(corte[tarjeta.toStdString()]), Dinero::leer(despues[tarjeta.toStdString()]));
    }

    void anularReponeExistencias_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("regresarStock");
        QTest::addColumn<qint64>("repuesto");
        QTest::newRow("cancelacion") << QStringLiteral("cancelacion") << true << qint64(3);
        QTest::newRow("devolucion") << QStringLiteral("devolucion") << true << qint64(3);
        QTest::newRow("reglas sin regresar stock") << QStringLiteral("devolucion") << false << qint64(0);
    }
    void anularReponeExistencias() {
        QFETCH(QString, tipo);
        QFETCH(bool, regresarStock);
        QFETCH(qint64, repuesto);
        Firmado sesion(server);
        if (!regresarStock)
            QCOMPARE(sesion
                         .pedir("POST", QStringLiteral("/api/configuracion/modulo/cancelaciones_devoluciones"),
                                Json{{"regresar_stock", false}})
                         .status,
                     200);
        const qint64 inicial = existencia(sesion, 1);
        const qint64 id = registrar(sesion, cuerpoVenta(1, 3, 35.5, "Efectivo", "u-anular"));
        QCOMPARE(existencia(sesion, 1), inicial - 3);
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/ventas/%1/cancelar").arg(id),
                            Json{{"tipo", tipo.toStdString()}, {"motivo", "Cliente"}})
                     .status,
                 200);
        QCOMPARE(existencia(sesion, 1), inicial - 3 + repuesto);
        // Refused a second time, and nothing moves again.
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/ventas/%1/cancelar").arg(id),
                            Json{{"tipo", tipo.toStdString()}, {"motivo", "Cliente"}})
                     .status,
                 409);
        QCOMPARE(existencia(sesion, 1), inicial - 3 + repuesto);
    }

    // The sample's own sales name their products without an id.
    void anularVentaDeMuestraPorNombre() {
        Firmado sesion(server);
        const qint64 suero = existencia(sesion, 4);
        const qint64 paracetamol = existencia(sesion, 1);
        // Sale 103: 2 Suero oral 500 ml.
        QCOMPARE(sesion
                     .pedir("POST", QStringLiteral("/api/ventas/103/cancelar"),
                            Json{{"tipo", "cancelacion"}, {"motivo", "Prueba"}})
                     .status,
                 200);
        QCOMPARE(existencia(sesion, 4), suero + 2);
        QCOMPARE(existencia(sesion, 1), paracetamol);
    }

    // A closing made in the trial reads as the sample's past ones do: the
    // count where the detail looks for it, who closed it, and a number
    // after theirs.
    void corteComoLosAnteriores() {
        Firmado sesion(server); // the administrator
        QVERIFY(registrar(sesion, cuerpoVenta(1, 2, 35.5, "Efectivo", "u-corte-1")) > 0);
        QVERIFY(registrar(sesion, cuerpoVenta(4, 1, 22.0, "Tarjeta", "u-corte-2")) > 0);
        const Json hoy = resumenHoy(sesion);
        QCOMPARE(lectores::_texto(hoy["cajero"]), ServidorDemo::administrador().nombre);
        const Json cerrado = sesion.leer("POST", QStringLiteral("/api/corte-caja/cerrar"),
                                         Json{{"observaciones", "Sin diferencias"}})["corte"];
        const qint64 id = lectores::_entero(cerrado["id"]);
        QCOMPARE(id, 903);
        const Json cortes = sesion.leer("GET", QStringLiteral("/api/corte-caja/listar"))["cortes"];
        QCOMPARE(lectores::_entero(cortes[0]["id"]), id);
        QCOMPARE(lectores::_entero(cortes[1]["id"]), 902);

        const Json detalle = sesion.leer("GET", QStringLiteral("/api/corte-caja/detalle/903"))["corte"];
        // The detail shows as "Ventas" the first of these keys it finds.
        Json cuenta;
        for (const char *clave : {"ventas_count", "ventas_total", "total_ventas"}) {
            if (cuenta.is_null() && detalle.contains(clave))
                cuenta = detalle[clave];
        }
        QCOMPARE(cuenta, hoy["numero_ventas"]);
        QCOMPARE(detalle["ventas"].size(), std::size_t(lectores::_entero(hoy["numero_ventas"])));
        QCOMPARE(Dinero::leer(detalle["total"]), Dinero::leer(hoy["total_vendido"]));
        QCOMPARE(lectores::_texto(detalle["usuario_nombre"]), ServidorDemo::administrador().nombre);
        QCOMPARE(lectores::_texto(detalle["cajero"]), ServidorDemo::administrador().nombre);
        QCOMPARE(lectores::_texto(detalle["estado"]), QStringLiteral("cerrado"));
        QCOMPARE(lectores::_texto(detalle["observaciones"]), QStringLiteral("Sin diferencias"));
        // The past closings keep their own figures.
        const Json anterior = sesion.leer("GET", QStringLiteral("/api/corte-caja/detalle/902"))["corte"];
        QCOMPARE(anterior["ventas_count"], Json(2));

        // Whoever asks next, the closed register names who closed it.
        const QByteArray caja = demoprueba::entrar(sesion.demo, ServidorDemo::cajero());
        const Json visto = demoprueba::cuerpoDe(sesion.demo.responder(
            demoprueba::peticion("GET", QStringLiteral("/api/corte-caja/resumen-hoy"), nullptr, caja)))["resumen"];
        QCOMPARE(lectores::_texto(visto["cajero"]), ServidorDemo::administrador().nombre);
        QCOMPARE(lectores::_entero(visto["corte_id"]), 903);
    }

    void masVendidoPorUnidades() {
        Firmado sesion(server);
        // Suero oral reaches 2 + 3 units, against at most 2 of any other
        // (Ibuprofeno, alphabetically first, sold 1).
        QVERIFY(registrar(sesion, cuerpoVenta(4, 3, 22.0, "Efectivo", "u-mas-vendido")) > 0);
        const Json reporte = reporteHoy(sesion);
        const Json productos = reporte["productos"];
        QVERIFY(productos.size() >= 2);
        QCOMPARE(lectores::_texto(productos[0]["producto_nombre"]), QStringLiteral("Suero oral 500 ml"));
        for (const Json &p : productos)
            QVERIFY(lectores::_entero(p["unidades"]) <= lectores::_entero(productos[0]["unidades"]));
        QVERIFY2(lectores::_texto(reporte["resumen_ia"]).endsWith(QStringLiteral("fue Suero oral 500 ml.")),
                 qPrintable(lectores::_texto(reporte["resumen_ia"])));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoCaja)
#include "test_servidor_demo_caja.moc"
