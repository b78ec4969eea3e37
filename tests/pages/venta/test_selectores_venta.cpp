// The client and branch selectors of the sales section on the real
// dashboard against the stand-in server: what they offer and show, what a
// choice changes (the inventory reload goes out on the wire, a cart of the
// former branch is let go with a message), the amber notice, the two-column
// panel, and the branch rules at a real full load.

#include "core/lectores.h"
#include "pages/dashboard/ciclo.h"
#include "pages/venta/selectores_venta.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_piezas.h"
#include "pages/venta/venta_prueba.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "venta/cliente_venta.h"
#include "venta/selecciones_venta.h"
#include "venta/sucursal_venta.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QPushButton>

namespace {

Json sucursales() {
    return Json::parse(R"([{"id":1,"nombre":"Matriz","matriz":true,"farmacia_id":3},
                           {"id":2,"nombre":"Norte","farmacia_id":3},
                           {"id":3,"nombre":"Cerrada","activa":false,"farmacia_id":3}])");
}

QStringList textos(const QComboBox *campo) {
    QStringList t;
    for (int i = 0; i < campo->count(); ++i)
        t.append(campo->itemText(i));
    return t;
}

// Moves the closed drop-down one item down, as the keyboard does.
void bajar(QComboBox *campo) {
    campo->setFocus();
    QTest::keyClick(campo, Qt::Key_Down);
}

void subir(QComboBox *campo) {
    campo->setFocus();
    QTest::keyClick(campo, Qt::Key_Up);
}

// A line added to the cart the way a cashier adds it.
void llenarCarritoDe(PcDashboardPage &pagina, const char *nombre) {
    pagina.mostrador().carrito.agregarProductoCarritoPc(
        Json{{"id", 51}, {"codigo", "7501"}, {"nombre", nombre}, {"precio_venta", 10.0}});
    tablero::asentar();
}

} // namespace

class TestSelectoresVenta final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    Json listaDelServidor;
    int estadoListaSucursales = 200;

    venta::SelectorSucursalVentaPc *selectorSucursal(PcDashboardPage &p) {
        return p.findChild<venta::SelectorSucursalVentaPc *>(QStringLiteral("selectorSucursalVenta"));
    }
    venta::SelectorClienteVentaPc *selectorCliente(PcDashboardPage &p) {
        return p.findChild<venta::SelectorClienteVentaPc *>(QStringLiteral("selectorClienteVenta"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        server.setFallback([this](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/inventario/listar")) {
                const QString sucursal = r.queryValue(QStringLiteral("sucursal_id"));
                Json fila{{"id", 50 + sucursal.toInt()},
                          {"nombre", "De " + sucursal.toStdString()},
                          {"existencia", 3},
                          {"farmacia_id", 3}};
                return ScriptedReply::json(Json{{"ok", true}, {"medicamentos", Json::array({fila})}});
            }
            if (r.path == QLatin1String("/api/sucursales/listar"))
                return ScriptedReply::json(Json{{"ok", estadoListaSucursales == 200}, {"sucursales", listaDelServidor}},
                                           estadoListaSucursales);
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }
    void init() {
        server.clearRequests();
        listaDelServidor = sucursales();
        estadoListaSucursales = 200;
        Preferencias::abrir()->remove(venta::_keySucursalVentasPc());
    }
    void cleanup() {
        ApiService::aplicarUsuarioActual(nullptr);
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void selectorDeSucursal() {
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursales());
        PcDashboardPageState &e = pagina->estado();
        auto *selector = selectorSucursal(*pagina);
        QVERIFY(selector);
        QCOMPARE(selector->bloque()->titulo()->texto(), QStringLiteral("Sucursal de venta"));
        QCOMPARE(selector->bloque()->subtitulo()->texto(), QStringLiteral("El inventario se descuenta aqui."));
        QVERIFY(selector->accion()->isVisible());
        QComboBox *campo = selector->campo();
        QVERIFY(campo);
        // Only active branches, never the general inventory.
        QCOMPARE(textos(campo), (QStringList{"Matriz", "Norte"}));
        QCOMPARE(campo->currentText(), QStringLiteral("Matriz"));

        e.clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        e.carritoPc = Json::array({Json{{"id", 1}}});
        e.busquedaVenta = QStringLiteral("750");
        e.cantidadVenta = QStringLiteral("3");
        bajar(campo);
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(2));
        QCOMPARE(e.clienteVentaPc, venta::_clienteGeneralVentaPcVirtual());
        QCOMPARE(e.carritoPc, Json::array());
        QCOMPARE(e.busquedaVenta, QString());
        QCOMPARE(e.cantidadVenta, QStringLiteral("1"));
        QCOMPARE(venta::_obtenerSucursalPcGuardada().value_or(-1), qint64(2));
        // The cart held the former branch's line: the cashier is told.
        QCOMPARE(PRESENTE(SnackBar::currentOn(pagina.get()))->texto(),
                 venta::mensajeCarritoDeOtraSucursal(QStringLiteral("Norte")));
        QCOMPARE(venta::mensajeCarritoDeOtraSucursal(QStringLiteral("Norte")),
                 QStringLiteral("Sucursal de venta: Norte. Se vacio el carrito: tenia productos de otra sucursal."));
        // In the sales section too, the chosen branch's inventory replaces the old one.
        QTRY_VERIFY(!server.requestsTo(QStringLiteral("/api/inventario/listar")).isEmpty());
        QCOMPARE(server.requestsTo(QStringLiteral("/api/inventario/listar"))
                     .last()
                     .queryValue(QStringLiteral("sucursal_id")),
                 QStringLiteral("2"));
        QTRY_COMPARE(json::campo(e.productosInventario[0], "nombre"), Json("De 2"));
        QCOMPARE(campo->currentText(), QStringLiteral("Norte"));

        // The working branch chosen again from the list changes nothing.
        llenarCarritoDe(*pagina, "De 2");
        const int inventarios = server.count(QStringLiteral("/api/inventario/listar"));
        Q_EMIT campo->activated(campo->currentIndex());
        QCOMPARE(campo->currentText(), QStringLiteral("Norte"));
        QCOMPARE(e.carritoPc.size(), size_t(1));
        QCOMPARE(server.count(QStringLiteral("/api/inventario/listar")), inventarios);

        // A working branch that is not offered shows no choice.
        e.sucursalVentaPc = Json{{"id", 7}, {"nombre", "Suplente"}};
        e.notificar();
        QCOMPARE(campo->currentIndex(), -1);
    }

    // A search that began in one branch adds nothing once a branch was
    // chosen, also when the choice came back to the first one: the cart
    // started over and the row may be another branch's.
    void busquedaDeOtraSucursal_data() {
        QTest::addColumn<bool>("volver");
        QTest::newRow("to another branch") << false;
        QTest::newRow("away and back") << true;
    }
    void busquedaDeOtraSucursal() {
        QFETCH(bool, volver);
        const QString enMatriz = QStringLiteral("/api/sucursales/inventario/1");
        server.on("GET", enMatriz,
                  ScriptedReply::json(Json{{"ok", true},
                                           {"inventario", Json::array({Json{{"id", 51},
                                                                            {"codigo", "7501"},
                                                                            {"nombre", "Paracetamol"},
                                                                            {"precio", 12.5}}})}}));
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursales());
        PcDashboardPageState &e = pagina->estado();
        auto *selector = selectorSucursal(*pagina);
        QVERIFY(selector);
        QComboBox *campo = selector->campo();
        QVERIFY(campo);
        server.hold(enMatriz);
        QVERIFY(pagina->ciclo().colaCodigos().encolar(QStringLiteral("7501"), OrigenCodigo::teclado));
        QTRY_COMPARE(server.heldCount(enMatriz), 1);
        QVERIFY(e.buscandoProductoVenta);

        bajar(campo);
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(2));
        if (volver) {
            subir(campo);
            QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(1));
        }
        server.stopHolding(enMatriz);
        QVERIFY(server.release(enMatriz));
        QTRY_VERIFY(!e.buscandoProductoVenta);
        QCOMPARE(e.carritoPc, Json::array());
        QCOMPARE(server.count(QStringLiteral("/api/inventario/buscar-codigo/7501")), 0);
    }

    void sinSucursalesActivas() {
        auto pagina = ventaprueba::enVentas(tablero::cajero(), sucursales());
        PcDashboardPageState &e = pagina->estado();
        e.listaSucursales = Json::parse(R"([{"id":1,"nombre":"Cerrada","activa":false}])");
        e.notificar();
        auto *selector = selectorSucursal(*pagina);
        QVERIFY(!selector->accion()->isVisible());
        QVERIFY(!selector->campo());
        QVERIFY(selector->aviso());
        QCOMPARE(selector->aviso()->texto(), QStringLiteral("No hay sucursales activas. Registra una para vender."));
        QCOMPARE(selector->aviso()->color(), QColor(paleta::ambar));
        // A branch that becomes available brings the field back.
        e.listaSucursales = sucursales();
        e.notificar();
        QVERIFY(selector->campo());
        QCOMPARE(textos(selector->campo()), (QStringList{"Matriz", "Norte"}));
    }

    void selectorDeCliente() {
        auto pagina = ventaprueba::enVentas(tablero::cajero(), sucursales());
        PcDashboardPageState &e = pagina->estado();
        auto *selector = selectorCliente(*pagina);
        QVERIFY(selector);
        QCOMPARE(selector->bloque()->titulo()->texto(), QStringLiteral("Cliente"));
        QCOMPARE(selector->bloque()->subtitulo()->texto(), QStringLiteral("Cliente de esta venta."));
        // "Nuevo" needs "puede_configuracion".
        QVERIFY(!selector->accion()->isVisible());
        QComboBox *campo = selector->campo();
        QCOMPARE(textos(campo), QStringList{"Cliente general"});
        QCOMPARE(campo->currentIndex(), 0);

        e.listaClientes = Json::parse(R"([{"id":"12","nombre":"Ana"},{"id":0,"nombre":"Cero"},
                                          {"id":4,"nombre":" cliente GENERAL "},{"id":5,"nombre":""}])");
        e.notificar();
        QCOMPARE(textos(campo), (QStringList{"Cliente general", "Ana", "Cliente"}));
        QCOMPARE(campo->currentText(), QStringLiteral("Cliente general"));
        bajar(campo);
        QCOMPARE(venta::clienteVentaPcId(e.clienteVentaPc), qint64(12));
        QCOMPARE(json::campo(e.clienteVentaPc, "nombre"), Json("Ana"));
        QCOMPARE(campo->currentText(), QStringLiteral("Ana"));

        // Back to the general client: a fresh map with id 0.
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_Up);
        QCOMPARE(e.clienteVentaPc, venta::_clienteGeneralVentaPcVirtual());

        // A client of the sale that is not offered leaves the field empty
        // while the sale keeps reading it.
        e.clienteVentaPc = Json::parse(R"({"id":40,"nombre":"Lejana"})");
        e.notificar();
        QCOMPARE(campo->currentIndex(), -1);
        QCOMPARE(pagina->selecciones().clienteVentaPcNombre(), QStringLiteral("Lejana"));

        ApiService::aplicarUsuarioActual(tablero::administrador());
        e.notificar();
        QVERIFY(selector->accion()->isVisible());
    }

    void panelEnDosColumnas_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("alLado");
        QTest::newRow("719 una sobre otra") << 719 << false;
        QTest::newRow("720 lado a lado") << 720 << true;
    }
    void panelEnDosColumnas() {
        QFETCH(int, ancho);
        QFETCH(bool, alLado);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        PcDashboardPage pagina;
        std::unique_ptr<QWidget> panel(venta::_clienteSucursalVentaPcPanel(pagina));
        pruebagui::mostrarConAncho(panel.get(), ancho);
        auto *cliente = panel->findChild<venta::SelectorClienteVentaPc *>();
        auto *sucursal = panel->findChild<venta::SelectorSucursalVentaPc *>();
        const QRect c = pruebagui::rectEn(cliente, panel.get());
        const QRect s = pruebagui::rectEn(sucursal, panel.get());
        if (alLado) {
            QCOMPARE(c.top(), s.top());
            QCOMPARE(s.left() - c.right() - 1, 12);
            QVERIFY(qAbs(c.width() - s.width()) <= 1);
        } else {
            QCOMPARE(c.left(), s.left());
            QCOMPARE(s.top() - c.bottom() - 1, 12);
        }
    }

    // A full load that puts another branch in place under a cart empties
    // the cart and says why, as a chosen change does: its lines would be
    // sold, and their stock taken, at a branch they are not from. A branch
    // that stays keeps its cart.
    void cargaQueCambiaLaSucursal_data() {
        QTest::addColumn<Json>("lista");
        QTest::addColumn<qint64>("elegida");
        QTest::addColumn<bool>("vaciado");
        QTest::newRow("working branch gone") << Json::parse(R"([{"id":9,"nombre":"Centro","farmacia_id":3},
                                                               {"id":5,"nombre":"Sur","farmacia_id":3}])")
                                             << qint64(9) << true;
        QTest::newRow("working branch stays") << Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3},
                                                                {"id":9,"nombre":"Centro","farmacia_id":3}])")
                                              << qint64(2) << false;
    }
    void cargaQueCambiaLaSucursal() {
        QFETCH(Json, lista);
        QFETCH(qint64, elegida);
        QFETCH(bool, vaciado);
        // An administrator whose own branch is 9, working at branch 2.
        const Json quien = tablero::usuario({{"rol", "admin"}, {"nombre", "Ana"}, {"sucursal_id", 9}});
        auto pagina = ventaprueba::enVentas(quien, Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3},
                                                                   {"id":9,"nombre":"Centro","farmacia_id":3}])"));
        PcDashboardPageState &e = pagina->estado();
        llenarCarritoDe(*pagina, "De 2");
        QCOMPARE(e.carritoPc.size(), size_t(1));
        SnackBar::showOn(pagina.get(), QStringLiteral("antes"));

        listaDelServidor = lista;
        QCoro::waitFor(pagina->ciclo().cargarTodo());
        QVERIFY2(e.errorCarga.isEmpty(), qPrintable(e.errorCarga));
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), elegida);
        tablero::asentar();
        auto *cobrar = PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("cobrarVenta")));
        if (vaciado) {
            QCOMPARE(e.carritoPc, Json::array());
            QVERIFY(!cobrar->isEnabled());
            QCOMPARE(PRESENTE(SnackBar::currentOn(pagina.get()))->texto(),
                     venta::mensajeCarritoDeOtraSucursal(QStringLiteral("Centro")));
            QCOMPARE(SnackBar::currentOn(pagina.get())->fondo(), QColor(paleta::ambar));
        } else {
            QCOMPARE(e.carritoPc.size(), size_t(1));
            QVERIFY(cobrar->isEnabled());
            QCOMPARE(PRESENTE(SnackBar::currentOn(pagina.get()))->texto(), QStringLiteral("antes"));
        }
        // What "Cobrar" would send: the working branch with its own lines only.
        const Json venta = pagina->mostrador().cobro._ventaPendientePc();
        QCOMPARE(lectores::_entero(json::campo(venta, "sucursal_id")), elegida);
        QCOMPARE(json::campo(venta, "items").size(), vaciado ? size_t(0) : size_t(1));
    }

    // The rules at a real full load: a saved branch the server no longer
    // lists is dropped while the list came in, and stands in while it did not.
    void preparacionEnLaCarga_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<qint64>("elegida");
        QTest::newRow("lista cargada") << 200 << qint64(1);
        QTest::newRow("lista sin cargar") << 500 << qint64(7);
    }
    void preparacionEnLaCarga() {
        QFETCH(int, estado);
        QFETCH(qint64, elegida);
        estadoListaSucursales = estado;
        venta::_guardarSucursalPcSeleccionada(7);
        ApiService::aplicarUsuarioActual(
            Json::parse(R"({"id":5,"rol":"encargado","puede_configuracion":true,"farmacia_id":3})"));
        PcDashboardPage pagina;
        pagina.estado().listaSucursales = sucursales();
        pagina.estado().clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        QCoro::waitFor(pagina.ciclo().cargarTodo());
        QVERIFY2(pagina.estado().errorCarga.isEmpty(), qPrintable(pagina.estado().errorCarga));
        QCOMPARE(venta::sucursalVentaPcId(pagina.estado().sucursalVentaPc), elegida);
        QCOMPARE(pagina.estado().clienteVentaPc, venta::_clienteGeneralVentaPcVirtual());
        // The inventory that follows is the chosen branch's.
        QCOMPARE(server.requestsTo(QStringLiteral("/api/inventario/listar"))
                     .last()
                     .queryValue(QStringLiteral("sucursal_id")),
                 QString::number(elegida));
    }
};

BOTICEL_PRUEBA_MAIN(TestSelectoresVenta)
#include "test_selectores_venta.moc"
