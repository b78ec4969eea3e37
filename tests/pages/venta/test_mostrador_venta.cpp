// The counter of the sale on the real dashboard: codes of the one queue are
// searched one after another against the stand-in server and every found
// product reaches the cart, also codes that arrive while a search runs.

#include "pages/dashboard/ciclo.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_prueba.h"

#include <QTest>

namespace {

Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json sucursales() {
    return Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3}])");
}

QStringList codigos(const Json &carrito) {
    QStringList lista;
    for (const Json &l : carrito)
        lista << QString::fromStdString(json::campo(l, "codigo").get<std::string>()) + QStringLiteral(" x") +
                     QString::number(json::campo(l, "cantidad").get<qint64>());
    return lista;
}

} // namespace

class TestMostradorVenta final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        // Each search takes a while, so the later codes arrive while one runs.
        server.on("GET", QStringLiteral("/api/sucursales/inventario/2"), [](const RecordedRequest &r) {
            const QString buscado = r.queryValue(QStringLiteral("buscar"));
            Json filas = Json::array();
            for (const char *codigo : {"111", "222"}) {
                if (buscado == QLatin1String(codigo))
                    filas.push_back(Json{{"id", QString(codigo).toInt()}, {"codigo", codigo}, {"precio", 2.5}});
            }
            ScriptedReply reply = ScriptedReply::json(Json{{"ok", true}, {"inventario", filas}});
            reply.delayMs = 150;
            return reply;
        });
    }

    void codigosSeguidosLleganTodos() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        ColaCodigos &cola = pagina->ciclo().colaCodigos();
        QVERIFY(cola.encolar(QStringLiteral("111"), OrigenCodigo::puenteLocal));
        QVERIFY(cola.encolar(QStringLiteral("222"), OrigenCodigo::scannerCuenta));
        QTRY_VERIFY(pagina->estado().buscandoProductoVenta);
        QVERIFY(cola.encolar(QStringLiteral("111"), OrigenCodigo::scannerCuenta));
        QTRY_COMPARE(codigos(pagina->estado().carritoPc), QStringList({"111 x2", "222 x1"}));
        QTRY_VERIFY(!cola.atendiendo());
        QVERIFY(!pagina->estado().buscandoProductoVenta);
        QCOMPARE(pagina->mostrador().carrito.totalCarritoPc(), Dinero::deCentavos(750));
        // The field showed each code, and the last add emptied it.
        QCOMPARE(pagina->estado().busquedaVenta, QString());
    }
};

QTEST_MAIN(TestMostradorVenta)
#include "test_mostrador_venta.moc"
