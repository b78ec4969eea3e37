// The sample pharmacy, asked directly. At the counter a sale is booked once
// per local uuid and shows in the history and the day's figures, the register
// closes once, and the day's report comes as data and as a PDF. A notification
// marked as read, one by one or all at once, is no longer listed. On the
// multi-branch board an approved request becomes a pending transfer, and a
// received one leaves the list.

#include "support/servidor_demo.h"

#include "core/lectores.h"

#include <QTest>

namespace {

RecordedRequest peticion(const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr,
                         const QByteArray &token = {}) {
    RecordedRequest r;
    r.method = metodo;
    r.path = ruta;
    r.rawPath = ruta.toUtf8();
    if (!token.isEmpty())
        r.headers.append({"Authorization", "Bearer " + token});
    if (!cuerpo.is_null())
        r.body = QByteArray::fromStdString(cuerpo.dump());
    return r;
}

Json cuerpoDe(const ScriptedReply &r) {
    return Json::parse(r.body.toStdString(), nullptr, false);
}

} // namespace

class TestServidorDemo final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void ventaCorteYReporte() {
        ServidorDemo demo(server);
        const Json login = cuerpoDe(demo.responder(
            peticion("POST", QStringLiteral("/api/login"), Json{{"usuario", "cajero"}, {"password", "cajero123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return demo.responder(peticion(metodo, ruta, cuerpo, token));
        };
        const auto ventasHoy = [&] {
            return lectores::_entero(
                cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/resumen-hoy")))["resumen"]["numero_ventas"]);
        };
        const qint64 antes = ventasHoy();

        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 2}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"uuid_venta_local", "u-1"},
                         {"total_con_impuesto", 71.0}};
        const ScriptedReply primera = pedir("POST", QStringLiteral("/api/ventas/registrar"), venta);
        QCOMPARE(primera.status, 200);
        const qint64 id = lectores::_entero(cuerpoDe(primera)["venta_id"]);
        QVERIFY(id > 0);
        const Json otraVez = cuerpoDe(pedir("POST", QStringLiteral("/api/ventas/registrar"), venta));
        QCOMPARE(lectores::_entero(otraVez["venta_id"]), id);
        QCOMPARE(ventasHoy(), antes + 1);
        QCOMPARE(pedir("POST", QStringLiteral("/api/ventas/registrar"), Json{{"items", Json::array()}}).status, 400);
        const Json detalle = cuerpoDe(pedir("GET", QStringLiteral("/api/ventas/detalle/%1").arg(id)));
        QCOMPARE(detalle["productos"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(detalle["venta"]["usuario_nombre"].get<std::string>()),
                 ServidorDemo::cajero().nombre);

        QCOMPARE(pedir("POST", QStringLiteral("/api/corte-caja/cerrar"), Json::object()).status, 200);
        const ScriptedReply segunda = pedir("POST", QStringLiteral("/api/corte-caja/cerrar"), Json::object());
        QCOMPARE(segunda.status, 409);
        QCOMPARE(lectores::_entero(cuerpoDe(segunda)["corte_existente_id"]), 1);
        QCOMPARE(cuerpoDe(pedir("GET", QStringLiteral("/api/corte-caja/listar")))["cortes"].size(), size_t(1));

        QCOMPARE(lectores::_entero(
                     cuerpoDe(pedir("GET", QStringLiteral("/api/reportes/diario")))["reporte"]["numero_ventas"]),
                 antes + 1);
        const ScriptedReply pdf = pedir("GET", QStringLiteral("/api/reportes/diario/pdf"));
        QVERIFY(pdf.body.startsWith("%PDF-1.4"));
        QVERIFY(pdf.body.trimmed().endsWith("%%EOF"));
        QCOMPARE(demo.responder(peticion("POST", QStringLiteral("/api/ventas/registrar"), venta)).status, 401);
    }

    void marcarUnaYTodas() {
        ServidorDemo demo(server);
        const Json login = cuerpoDe(demo.responder(
            peticion("POST", QStringLiteral("/api/login"), Json{{"usuario", "admin"}, {"password", "admin123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());
        const auto ids = [&] {
            QList<qint64> lista;
            const Json cuerpo =
                cuerpoDe(demo.responder(peticion("GET", QStringLiteral("/api/notificaciones/admin"), nullptr, token)));
            for (const Json &n : cuerpo["notificaciones"])
                lista << lectores::_entero(n["id"]);
            return lista;
        };
        QCOMPARE(ids(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(
            demo.responder(peticion("PUT", QStringLiteral("/api/notificaciones/admin/2/leer"), nullptr, token)).status,
            200);
        QCOMPARE(ids(), (QList<qint64>{1, 3}));
        QCOMPARE(
            demo.responder(peticion("PUT", QStringLiteral("/api/notificaciones/admin/9/leer"), nullptr, token)).status,
            404);
        QCOMPARE(demo.responder(peticion("PUT", QStringLiteral("/api/notificaciones/admin/leer-todas"), nullptr, token))
                     .status,
                 200);
        QVERIFY(ids().isEmpty());
    }

    void tableroAprobarYRecibir() {
        ServidorDemo demo(server);
        const Json login = cuerpoDe(demo.responder(
            peticion("POST", QStringLiteral("/api/login"), Json{{"usuario", "admin"}, {"password", "admin123"}})));
        const QByteArray token = QByteArray::fromStdString(login["token"].get<std::string>());
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr) {
            return cuerpoDe(demo.responder(peticion(metodo, ruta, cuerpo, token)));
        };
        const auto pendientes = [&] {
            return pedir("GET",
                         QStringLiteral("/api/multisucursal/tablero"))["tablero"]["transferencias_pendientes_detalle"];
        };
        QCOMPARE(pedir("GET", QStringLiteral("/api/sucursales/listar"))["sucursales"].size(), std::size_t(3));
        const std::size_t antes = pendientes().size();
        QVERIFY(pedir("POST", QStringLiteral("/api/multisucursal/solicitudes/41/estado"),
                      Json{{"estado", "aprobada"}, {"crear_transferencia", true}, {"sucursal_origen_id", 1}})["ok"]
                    .get<bool>());
        const Json transferencias = pendientes();
        QCOMPARE(transferencias.size(), antes + 1);
        const Json nueva = transferencias.back();
        QCOMPARE(lectores::_entero(nueva["sucursal_destino_id"]), qint64(2));
        QCOMPARE(lectores::_entero(nueva["cantidad"]), qint64(6));
        const QString ruta =
            QStringLiteral("/api/sucursales/transferencias/%1/estado").arg(lectores::_entero(nueva["id"]));
        QVERIFY(pedir("POST", ruta, Json{{"estado", "recibido"}})["ok"].get<bool>());
        QCOMPARE(pendientes().size(), antes);
        QVERIFY(!pedir("POST", ruta, Json{{"estado", "recibido"}})["ok"].get<bool>());
    }
};

QTEST_GUILESS_MAIN(TestServidorDemo)
#include "test_servidor_demo.moc"
