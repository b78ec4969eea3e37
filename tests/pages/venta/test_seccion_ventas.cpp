// The sales section on the real dashboard against the stand-in server: codes
// of the one queue are searched one after another into the cart, also codes
// that arrive while a search runs; the search field holds its focus and text
// while the state changes under it, Enter searches the typed text, and the
// cart panel shows the cart; the section holds still while the lifecycle
// works behind it.

#include "pages/venta/seccion_ventas.h"

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/contenido.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_prueba.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

class TestSeccionVentas final : public QObject {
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
            for (const char *codigo : {"111", "222", "7501"}) {
                if (buscado == QLatin1String(codigo))
                    filas.push_back(Json{{"id", QString(codigo).toInt()}, {"codigo", codigo}, {"precio", 12.5}});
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
        QCOMPARE(pagina->mostrador().carrito.totalCarritoPc(), Dinero::deCentavos(3750));
        // The field showed each code, and the last add emptied it.
        QCOMPARE(pagina->estado().busquedaVenta, QString());
    }

    void escribirMientrasCambiaElEstado() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        QLineEdit *campo = seccion->campoBusqueda();
        campo->activateWindow();
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        const QString codigo = QStringLiteral("7501");
        for (const QChar c : codigo) {
            QTest::keyClicks(campo, QString(c));
            pagina->estado().notificar(); // a heartbeat, a health check, a scan-queue tick
            QCoreApplication::processEvents();
        }
        QCOMPARE(campo->text(), codigo);
        QVERIFY(campo->hasFocus());
        QCOMPARE(pagina->findChild<SeccionVentas *>(), seccion);

        QTest::keyClick(campo, Qt::Key_Return);
        QTRY_COMPARE(pagina->estado().carritoPc.size(), 1u);
        QCOMPARE(campo->text(), QString());
        auto *cobrar = seccion->findChild<QPushButton *>(QStringLiteral("cobrarVenta"));
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  $12.50"));
        QCOMPARE(seccion->findChild<QLabel *>(QStringLiteral("totalCarritoVenta"))->text(),
                 QStringLiteral("Total $12.50"));

        auto *cancelar = seccion->findChild<QPushButton *>(QStringLiteral("cancelarVenta"));
        QVERIFY(cancelar->isEnabled());
        cancelar->click();
        QVERIFY(pagina->estado().carritoPc.empty());
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  $0.00"));
        QVERIFY(!cancelar->isEnabled());
    }

    void quietaBajoElCiclo() {
        server.on("GET", QStringLiteral("/api/health"), [](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}});
        });
        // The heartbeat's reply changes the current user, so it does notify.
        server.on("POST", QStringLiteral("/api/usuarios/actividad"), [](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"usuario", {{"id", 1}, {"en_uso", true}}}});
        });
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        pagina->resize(1280, 500);
        PcDashboardPageState &estado = pagina->estado();
        Json productos = Json::array();
        for (int i = 1; i <= 12; ++i)
            productos.push_back(Json{{"id", 900 + i},
                                     {"codigo", "90" + std::to_string(i)},
                                     {"nombre", "Producto " + std::to_string(i)},
                                     {"precio", 10},
                                     {"stock", 50}});
        estado.productosInventario = productos;
        estado.notificar();
        for (const Json &p : productos)
            pagina->mostrador().carrito.agregarProductoCarritoPc(p);
        tablero::asentar();

        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        QScrollBar *barra = seccion->findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(barra->maximum() > 100);
        barra->setValue(barra->maximum() / 2);
        const int desplazado = barra->value();
        const QPointer<QPushButton> agregarCatalogo =
            seccion->findChild<QWidget *>(QStringLiteral("catalogoVentaRapida"))->findChild<QPushButton *>();
        QPushButton *quitar = nullptr;
        for (QPushButton *b : seccion->findChild<QWidget *>(QStringLiteral("panelCarritoVenta"))->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Quitar"))
                quitar = b;
        const QPointer<QPushButton> lineaCarrito = quitar;
        QVERIFY(agregarCatalogo && lineaCarrito);

        QLineEdit *campo = seccion->campoBusqueda();
        campo->activateWindow();
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        PcDashboardCiclo &ciclo = pagina->ciclo();

        // A heartbeat that changed the user: nothing of the sale is refilled.
        const Json antes = ApiService::usuarioActual();
        QTest::keyClicks(campo, QStringLiteral("9"));
        auto latido = ciclo.latidoEnUso();
        QTRY_VERIFY(latido.isReady());
        QVERIFY(ApiService::usuarioActual() != antes);
        tablero::asentar();
        QVERIFY(agregarCatalogo);
        QVERIFY(lineaCarrito);

        QTest::keyClicks(campo, QStringLiteral("0"));
        auto salud = ciclo.verificarServidor();
        QTRY_VERIFY(salud.isReady());
        QTest::keyClicks(campo, QStringLiteral("1"));
        for (int i = 0; i < 3; ++i) {
            auto tick = ciclo.consumirScannerCuenta();
            QTRY_VERIFY(tick.isReady());
        }
        auto carga = ciclo.cargarTodo();
        QTRY_VERIFY(estado.cargando);
        QTest::keyClicks(campo, QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(carga.isReady(), 10000);
        tablero::asentar();

        QCOMPARE(campo->text(), QStringLiteral("9012"));
        QCOMPARE(estado.busquedaVenta, QStringLiteral("9012"));
        QVERIFY(campo->hasFocus());
        QCOMPARE(pagina->findChild<SeccionVentas *>(), seccion);
        QCOMPARE(pagina->contenido()->actual(), seccion);
        QVERIFY(lineaCarrito);
        QCOMPARE(barra->value(), desplazado);
        QCOMPARE(estado.carritoPc.size(), 12u);
    }
};

QTEST_MAIN(TestSeccionVentas)
#include "test_seccion_ventas.moc"
