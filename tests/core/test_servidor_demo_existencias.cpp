// The sample pharmacy as the trial meets it: every branch has its products
// (the third too, so the nearest stock finds something there) and the branch
// list says how many; a sale lowers the stock of the branch that sold; and
// the selection screen lists the users saved from the users page.

#include "support/demo_firmado.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QTest>

namespace {

using demoprueba::peticion;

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
        demoprueba::Firmado sesion(server);
        const auto inventario = [&](int sucursal) {
            return sesion.leer("GET", QStringLiteral("/api/sucursales/inventario/%1").arg(sucursal))["inventario"];
        };
        const Json sucursales = sesion.leer("GET", QStringLiteral("/api/sucursales/listar"))["sucursales"];
        QVERIFY(sucursales.size() >= 3);
        for (const Json &s : sucursales) {
            const int id = static_cast<int>(lectores::_entero(s["id"]));
            const Json filas = inventario(id);
            QVERIFY2(!filas.empty(), qPrintable(QString::number(id)));
            QCOMPARE(lectores::_entero(s["total_productos"]), static_cast<qint64>(filas.size()));
        }
    }

    void ventaBajaElStockDeSuSucursal() {
        demoprueba::Firmado sesion(server, ServidorDemo::cajero());
        const auto inventario = [&](int sucursal) {
            return sesion.leer("GET", QStringLiteral("/api/sucursales/inventario/%1").arg(sucursal))["inventario"];
        };
        const qint64 antes = existencia(inventario(1), 1);
        const qint64 otraSucursal = existencia(inventario(2), 1);
        QVERIFY(antes > 3);
        const Json venta{{"items", Json::array({Json{{"medicamento_id", 1}, {"cantidad", 3}, {"precio_venta", 35.5}}})},
                         {"metodo_pago", "Efectivo"},
                         {"sucursal_id", 1},
                         {"uuid_venta_local", "u-stock"},
                         {"total_con_impuesto", 106.5}};
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/ventas/registrar"), venta).status, 200);
        QCOMPARE(existencia(inventario(1), 1), antes - 3);
        QCOMPARE(existencia(inventario(2), 1), otraSucursal);
        // The same sale sent again is not booked, nor taken from the shelf, twice.
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/ventas/registrar"), venta).status, 200);
        QCOMPARE(existencia(inventario(1), 1), antes - 3);
    }

    void seleccionMuestraLosUsuariosGuardados() {
        demoprueba::Firmado sesion(server);
        const Json nuevo{{"nombre", "Rosa Turno Tarde"},
                         {"usuario", "rosa"},
                         {"rol", "cajero"},
                         {"activo", true},
                         {"sucursal_id", 1},
                         {"permisos", Json{{"puede_vender", true}}},
                         {"password", "4321"}};
        QCOMPARE(sesion.pedir("POST", QStringLiteral("/api/usuarios/guardar"), nuevo).status, 200);
        const Json lista = demoprueba::cuerpoDe(
            sesion.demo.responder(peticion("GET", QStringLiteral("/api/usuarios/seleccion"))))["usuarios"];
        QStringList nombres;
        for (const Json &u : lista)
            nombres << lectores::_texto(u["nombre"]);
        QVERIFY2(nombres.contains(QStringLiteral("Rosa Turno Tarde")), qPrintable(nombres.join(", ")));
        QVERIFY(nombres.contains(ServidorDemo::cajero().nombre));
        // An inactive user is not offered.
        QVERIFY(!nombres.contains(QStringLiteral("Marta Encargada")));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoExistencias)
#include "test_servidor_demo_existencias.moc"
