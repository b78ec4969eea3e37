// The sample pharmacy's chain, asked directly: tiles without a token, a
// branch edit that keeps what it does not send, activation, and the nearest
// stock of a product from a branch.

#include "support/demo_firmado.h"
#include "support/principal_pruebas.h"

#include "core/lectores.h"

#include <QImage>
#include <QTest>

using demoprueba::cuerpoDe;
using demoprueba::peticion;

class TestServidorDemoCadena final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void tiles() {
        ServidorDemo demo(server);
        // At zoom 15 each axis has 32768 tiles, numbered 0 to 32767, so 7360 and 14580 are both in
        // range. The request carries no token.
        const ScriptedReply tile = demo.responder(peticion("GET", QStringLiteral("/tiles/15/7360/14580.png")));
        QCOMPARE(tile.status, 200);
        QImage imagen;
        // Decoding the body shows that it is a real PNG, which the status alone would not.
        QVERIFY(imagen.loadFromData(tile.body, "PNG"));
        QCOMPARE(imagen.size(), QSize(256, 256));
        // Zoom 2 has four columns, 0 to 3, so column 4 lies just outside the map.
        QCOMPARE(demo.responder(peticion("GET", QStringLiteral("/tiles/2/4/0.png"))).status, 404);
        // A path that climbs out of the tiles folder is not served as a tile: without a token it
        // gets 401, so the exemption does not spread to other routes.
        QCOMPARE(demo.responder(peticion("GET", QStringLiteral("/tiles/../api/me"))).status, 401);
    }

    void sucursales() {
        demoprueba::Firmado sesion(server);
        const auto pedir = [&](const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr,
                               const QByteArray &query = {}) { return sesion.pedir(metodo, ruta, cuerpo, query); };
        // Fetches the list anew on each call and returns a copy of branch 2, so each check reads
        // what the server holds at that moment. If the branch is not listed the result is null.
        const auto norte = [&] {
            const Json lista = cuerpoDe(pedir("GET", QStringLiteral("/api/sucursales/listar")));
            for (const Json &s : lista["sucursales"]) {
                if (s["id"] == 2)
                    return s;
            }
            return Json();
        };
        QVERIFY(lectores::_numero(norte()["latitud"]) != 0.0);

        // Leaves out direccion on purpose and includes usuario_nombre, which describes the acting
        // user and not the branch. The checks below expect the old address to survive and the
        // user's name not to be stored.
        const Json edicion{{"id", 2},
                           {"farmacia_id", 1},
                           {"nombre", "Norte Nuevo"},
                           {"encargado", "Luis"},
                           {"horario_apertura", "09:00"},
                           {"usuario_nombre", "Ana"}};
        QCOMPARE(pedir("POST", QStringLiteral("/api/sucursales/guardar"), edicion).status, 200);
        QVERIFY(norte()["nombre"] == "Norte Nuevo");
        QVERIFY(norte()["horario_apertura"] == "09:00");
        QVERIFY(norte()["direccion"] == "Calle Norte 45");
        QVERIFY(!norte().contains("usuario_nombre"));

        QCOMPARE(pedir("POST", QStringLiteral("/api/sucursales/desactivar/2")).status, 200);
        QVERIFY(norte()["activa"] == false);
        // Branch 9 does not exist. The request falls between switching branch 2 off and on again,
        // and the branch is left active for the stock search below.
        QCOMPARE(pedir("POST", QStringLiteral("/api/sucursales/activar/9")).status, 404);
        QCOMPARE(pedir("POST", QStringLiteral("/api/sucursales/activar/2")).status, 200);
        QVERIFY(norte()["activa"] == true);

        // Paracetamol is in both branches: from the head office, itself first at 0 km.
        const Json cercano = cuerpoDe(pedir("GET", QStringLiteral("/api/multisucursal/producto-cercano"), nullptr,
                                            "buscar=paracetamol&sucursal_id=1"));
        QVERIFY(cercano["ok"] == true);
        QCOMPARE(cercano["sucursales"].size(), std::size_t(2));
        QVERIFY(cercano["sucursales"][0]["id"] == 1);
        QCOMPARE(cercano["sucursales"][0]["distancia_km"].get<double>(), 0.0);
        const double km = cercano["sucursales"][1]["distancia_km"].get<double>();
        // A range is used because the distance is a computed fraction; on failure the message
        // prints the value obtained.
        QVERIFY2(km > 6 && km < 8, qPrintable(QString::number(km)));
        // A search that matches nothing still answers with a sucursales list, only empty. This
        // query also leaves out sucursal_id.
        const Json ninguna =
            cuerpoDe(pedir("GET", QStringLiteral("/api/multisucursal/producto-cercano"), nullptr, "buscar=insulina"));
        QCOMPARE(ninguna["sucursales"].size(), std::size_t(0));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestServidorDemoCadena)
#include "test_servidor_demo_cadena.moc"
