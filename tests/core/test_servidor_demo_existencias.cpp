// The sample pharmacy as the trial meets it: every branch has its products
// (the third too, so the nearest stock finds something there) and the branch
// list says how many; a sale lowers the stock of the branch that sold; and
// the selection screen lists the users saved from the users page.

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

QByteArray entrar(ServidorDemo &demo, const ServidorDemo::Usuario &quien) {
    const Json login = cuerpoDe(demo.responder(peticion(
        "POST", QStringLiteral("/api/login"), Json{{"usuario", quien.usuario}, {"password", quien.password}})));
    return QByteArray::fromStdString(login["token"].get<std::string>());
}

qint64 existencia(const Json &filas, qint64 producto) {
    for (const Json &p : filas) {
        if (lectores::_entero(p["id"]) == producto)
            return lectores::_entero(p["existencia"]);
    }
    return -1;
}

} // namespace

class TestServidorDemoExistencias final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void cadaSucursalConSusProductos() {
        ServidorDemo demo(server);
        const QByteArray token = entrar(demo, ServidorDemo::administrador());
        const auto inventario = [&](int sucursal) {
            return cuerpoDe(demo.responder(peticion(
                "GET", QStringLiteral("/api/sucursales/inventario/%1").arg(sucursal), nullptr, token)))["inventario"];
        };
        const Json sucursales = cuerpoDe(
            demo.responder(peticion("GET", QStringLiteral("/api/sucursales/listar"), nullptr, token)))["sucursales"];
        QVERIFY(sucursales.size() >= 3);
        for (const Json &s : sucursales) {
            const int id = static_cast<int>(lectores::_entero(s["id"]));
            const Json filas = inventario(id);
            QVERIFY2(!filas.empty(), qPrintable(QString::number(id)));
            QCOMPARE(lectores::_entero(s["total_productos"]), static_cast<qint64>(filas.size()));
        }
    }

    void ventaBajaElStockDeSuSucursal() {
        ServidorDemo demo(server);
        const QByteArray token = entrar(demo, ServidorDemo::cajero());
        const auto inventario = [&](int sucursal) {
            return cuerpoDe(demo.responder(peticion(
                "GET", QStringLiteral("/api/sucursales/inventario/%1").arg(sucursal), nullptr, token)))["inventario"];
        };
        const qint64 antes = existencia(inventario(1), 1);
        const qint64 otraSucursal = existencia(inventario(2), 1);
        QVERIFY(antes > 3);
        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 3}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"sucursal_id", 1},
                         {"uuid_venta_local", "u-stock"},
                         {"total_con_impuesto", 106.5}};
        QCOMPARE(demo.responder(peticion("POST", QStringLiteral("/api/ventas/registrar"), venta, token)).status, 200);
        QCOMPARE(existencia(inventario(1), 1), antes - 3);
        QCOMPARE(existencia(inventario(2), 1), otraSucursal);
        // The same sale sent again is not booked, nor taken from the shelf, twice.
        QCOMPARE(demo.responder(peticion("POST", QStringLiteral("/api/ventas/registrar"), venta, token)).status, 200);
        QCOMPARE(existencia(inventario(1), 1), antes - 3);
    }

    void seleccionMuestraLosUsuariosGuardados() {
        ServidorDemo demo(server);
        const QByteArray token = entrar(demo, ServidorDemo::administrador());
        const Json nuevo{{"nombre", "Rosa Turno Tarde"},
                         {"usuario", "rosa"},
                         {"rol", "cajero"},
                         {"activo", true},
                         {"sucursal_id", 1},
                         {"permisos", Json{{"puede_vender", true}}},
                         {"password", "4321"}};
        QCOMPARE(demo.responder(peticion("POST", QStringLiteral("/api/usuarios/guardar"), nuevo, token)).status, 200);
        const Json lista =
            cuerpoDe(demo.responder(peticion("GET", QStringLiteral("/api/usuarios/seleccion"))))["usuarios"];
        QStringList nombres;
        for (const Json &u : lista)
            nombres << lectores::_texto(u["nombre"]);
        QVERIFY2(nombres.contains(QStringLiteral("Rosa Turno Tarde")), qPrintable(nombres.join(", ")));
        QVERIFY(nombres.contains(ServidorDemo::cajero().nombre));
        // An inactive user is not offered.
        QVERIFY(!nombres.contains(QStringLiteral("Marta Encargada")));
    }
};

QTEST_GUILESS_MAIN(TestServidorDemoExistencias)
#include "test_servidor_demo_existencias.moc"
