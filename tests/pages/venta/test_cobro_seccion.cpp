// "Cobrar" and the panel "Ventas offline pendientes" on the real dashboard,
// with the stand-in server and the offline store in a throwaway folder: a
// queued sale outlives its dashboard and the next one sends it, a refused
// sale shows its reason until it is retried, two clicks make one sale, and
// the cart and its branch hold still while the server has the sale.

#include "pages/venta/seccion_ventas.h"

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/state.h"
#include "pages/venta/selectores_venta.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_prueba.h"
#include "core/lectores.h"
#include "services/almacenes/ventas_offline_db.h"
#include "support/widgets_prueba.h"
#include "venta/sucursal_venta.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

const QString kRegistrar = QStringLiteral("/api/ventas/registrar");
const QString kInventario = QStringLiteral("/api/sucursales/inventario/2");

Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json sucursales() {
    return Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3}])");
}

void llenarCarrito(PcDashboardPage &pagina) {
    pagina.estado().carritoPc =
        Json::array({Json{{"id", 5}, {"codigo", "7501"}, {"nombre", "Paracetamol"}, {"precio", 12.5}, {"cantidad", 1}}});
    pagina.estado().notificar(PcDashboardPageState::Parte::venta);
}

template <typename T>
T *hijo(const QObject &padre, const char *nombre) {
    return padre.findChild<T *>(QString::fromLatin1(nombre));
}

// The print question once it shows, else null.
QDialog *preguntaImprimir(PcDashboardPage &pagina) {
    QDialog *dialogo = nullptr;
    if (!QTest::qWaitFor([&] {
            dialogo = hijo<QDialog>(pagina, "preguntaImprimirTicket");
            return dialogo && dialogo->isVisible();
        }))
        return nullptr;
    return dialogo;
}

// Answers "No" to the print question once it shows.
bool rechazarPregunta(PcDashboardPage &pagina) {
    QDialog *dialogo = preguntaImprimir(pagina);
    if (!dialogo)
        return false;
    dialogo->reject();
    return true;
}

// "name xquantity" of each line.
QStringList lineas(const Json &carrito) {
    QStringList filas;
    for (const Json &l : carrito)
        filas << lectores::_texto(json::campo(l, "nombre")) + QStringLiteral(" x") +
                     QString::number(lectores::_entero(json::campo(l, "cantidad")));
    return filas;
}

QStringList uuidsEnviados(const StandInServer &server) {
    QStringList uuids;
    for (const RecordedRequest &r : server.requestsTo(kRegistrar))
        uuids << json::texto(json::campo(r.json(), "uuid_venta_local"));
    return uuids;
}

} // namespace

class TestCobroSeccion final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void init() {
        server.reset();
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 61}}));
        for (const Json &fila : VentasOfflineDb::listarPendientes())
            VentasOfflineDb::marcarSincronizada(lectores::_entero(fila["id"]), 0);
    }

    // The sale queued on one dashboard is on disk: the next dashboard shows
    // it in the panel and sends it with the same uuid.
    void laColaSobreviveAlTablero() {
        QString uuid;
        {
            auto pagina = ventaprueba::enVentas(admin(), sucursales());
            auto *panel = hijo<QWidget>(*pagina, "panelVentasOffline");
            QVERIFY(panel && !panel->isVisible());
            pagina->estado().servidorOnline = false;
            llenarCarrito(*pagina);
            auto *cobrar = hijo<QPushButton>(*pagina, "cobrarVenta");
            QVERIFY(cobrar->isEnabled());
            QTest::mouseClick(cobrar, Qt::LeftButton);
            QVERIFY(rechazarPregunta(*pagina));

            QCOMPARE(server.count(kRegistrar), 0);
            QVERIFY(pagina->estado().carritoPc.empty());
            QTRY_VERIFY(panel->isVisible());
            QCOMPARE(panel->findChildren<QWidget *>(QStringLiteral("filaVentaOffline")).size(), 1);
            const Json filas = VentasOfflineDb::listarPendientes(3);
            QCOMPARE(filas.size(), size_t(1));
            uuid = json::texto(filas[0]["uuid_venta_local"]);
        }
        tablero::asentar();

        auto nueva = ventaprueba::enVentas(admin(), sucursales());
        auto *panel = hijo<QWidget>(*nueva, "panelVentasOffline");
        QTRY_VERIFY(panel->isVisible());
        const auto filas = panel->findChildren<dashboard::ActivityRow *>(QStringLiteral("filaVentaOffline"));
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0]->titulo()->texto(), QStringLiteral("Venta pendiente"));
        QVERIFY(filas[0]->subtitulo()->texto().startsWith(QStringLiteral("$12.50 - ")));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*panel, "sincronizarVentasOffline")), Qt::LeftButton);
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(uuidsEnviados(server), QStringList{uuid});
        QCOMPARE(VentasOfflineDb::contarPendientes(3), 0);
    }

    // A refused row keeps its reason in the panel; "Reintentar" sends it again.
    void rechazadaSeReintentaDesdeElPanel() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        pagina->estado().servidorOnline = false;
        llenarCarrito(*pagina);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*pagina, "cobrarVenta")), Qt::LeftButton);
        QVERIFY(rechazarPregunta(*pagina));

        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", false}, {"error", "Sin stock"}}, 409));
        auto *panel = hijo<QWidget>(*pagina, "panelVentasOffline");
        QTRY_VERIFY(panel->isVisible());
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*panel, "sincronizarVentasOffline")), Qt::LeftButton);
        QLabel *motivo = nullptr;
        QTRY_VERIFY((motivo = hijo<QLabel>(*panel, "motivoVentaOffline")) != nullptr);
        QCOMPARE(motivo->text(), QStringLiteral("Motivo: Sin stock"));
        QCOMPARE(motivo->textFormat(), Qt::PlainText);

        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 62}}));
        QPushButton *reintentar = nullptr;
        QTRY_VERIFY((reintentar = hijo<QPushButton>(*panel, "reintentarVentaOffline")) && reintentar->isEnabled());
        QTest::mouseClick(reintentar, Qt::LeftButton);
        QTRY_VERIFY(!panel->isVisible());
        const QStringList uuids = uuidsEnviados(server);
        QCOMPARE(uuids.size(), 2);
        QCOMPARE(uuids.at(1), uuids.at(0));
    }

    // The total shown, the total sent and the total printed are the sum of
    // the items sent, to the cent, whatever the prices' decimals.
    void totalIgualALosItems_data() {
        QTest::addColumn<QString>("lineas"); // [precio_venta, cantidad] per line
        QTest::addColumn<qint64>("centavos");
        QTest::newRow("10.4583 x 12") << R"([[10.4583, 12]])" << qint64(12552);
        QTest::newRow("0.333 x 3") << R"([[0.333, 3]])" << qint64(99);
        QTest::newRow("2.675 x 7") << R"([[2.675, 7]])" << qint64(1876);
        QTest::newRow("1.005 x 100") << R"([[1.005, 100]])" << qint64(10100);
        QTest::newRow("whole cents") << R"([[12.5, 2]])" << qint64(2500);
        QTest::newRow("several lines") << R"([[10.4583, 12], [0.125, 3], [19.999, 1]])" << qint64(14591);
    }
    void totalIgualALosItems() {
        QFETCH(QString, lineas);
        QFETCH(qint64, centavos);
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto captura = std::make_shared<ventaprueba::DialogoCaptura>();
        pagina->impresion().usarDialogo(captura);
        Json carrito = Json::array();
        int id = 0;
        for (const Json &l : Json::parse(lineas.toStdString())) {
            ++id;
            carrito.push_back(Json{
                {"id", id}, {"nombre", "Producto " + std::to_string(id)}, {"precio_venta", l[0]}, {"cantidad", l[1]}});
        }
        pagina->estado().carritoPc = carrito;
        pagina->estado().notificar(PcDashboardPageState::Parte::venta);
        const QString total = Dinero::deCentavos(centavos).texto();
        QTRY_COMPARE(PRESENTE(hijo<QLabel>(*pagina, "totalCarritoVenta"))->text(), total);

        auto *cobrar = hijo<QPushButton>(*pagina, "cobrarVenta");
        QVERIFY(cobrar);
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  ") + total);
        QTest::mouseClick(cobrar, Qt::LeftButton);
        QDialog *pregunta = preguntaImprimir(*pagina);
        QVERIFY(pregunta);
        PRESENTE(pregunta->findChild<QPushButton *>(QStringLiteral("imprimir")))->click();
        QTRY_COMPARE(captura->impresos.size(), 1);

        const QList<RecordedRequest> envios = server.requestsTo(kRegistrar);
        QCOMPARE(envios.size(), 1);
        const Json cuerpo = envios[0].json();
        double suma = 0;
        for (const Json &item : lectores::_lista(json::campo(cuerpo, "items"))) {
            const double precio = lectores::_numero(json::campo(item, "precio_venta"));
            QCOMPARE(lectores::_numero(json::campo(item, "precio_unitario")), precio);
            suma += precio * static_cast<double>(lectores::_entero(json::campo(item, "cantidad")));
        }
        QCOMPARE(std::llround(suma * 100), centavos);
        QCOMPARE(Dinero::leer(json::campo(cuerpo, "total_con_impuesto")).centavos(), centavos);
        QCOMPARE(Dinero::leer(json::campo(cuerpo, "subtotal_sin_impuesto")).centavos(), centavos);

        const QStringList ticket = captura->impresos[0];
        const qsizetype enTotal = ticket.indexOf(QStringLiteral("TOTAL"));
        QVERIFY(enTotal >= 0 && enTotal + 1 < ticket.size());
        QCOMPARE(ticket.at(enTotal + 1), total);
    }

    // While the first checkout waits on the server the button is off, and a
    // second checkout asked for anyway does nothing.
    void dosClicsUnaVenta() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        llenarCarrito(*pagina);
        server.hold(kRegistrar);
        auto *cobrar = hijo<QPushButton>(*pagina, "cobrarVenta");
        QVERIFY(cobrar);
        QTest::mouseClick(cobrar, Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        QVERIFY(pagina->estado().cobrandoVenta);
        QVERIFY(!cobrar->isEnabled());
        QTest::mouseClick(cobrar, Qt::LeftButton);
        QCoro::waitFor(pagina->mostrador().cobro.cobrarVentaPc());
        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar));
        QVERIFY(rechazarPregunta(*pagina));

        QCOMPARE(server.count(kRegistrar), 1);
        QVERIFY(pagina->estado().carritoPc.empty());
        QVERIFY(!pagina->estado().cobrandoVenta);
        QCOMPARE(VentasOfflineDb::contarPendientes(), 0);
    }

    // While the server has the sale, the cart is what was sent: its buttons
    // are off and a scanned code waits in the queue (a search already in
    // hand gives its code back). Once the reply is in, the code's product
    // goes to the next cart, or to the cart a refusal keeps; nothing the
    // cashier saw added is left out of a sale.
    void carritoQuietoDuranteElCobro_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<bool>("pregunta"); // the print question follows
        QTest::addColumn<bool>("enMano");   // the code's search runs when "Cobrar" is clicked
        QTest::addColumn<QStringList>("despues");
        const Json registrada{{"ok", true}, {"venta_id", 61}};
        const Json rechazada{{"ok", false}, {"error", "Sin stock"}};
        QTest::newRow("registered") << 200 << registrada << true << false << QStringList{"Gasas x1"};
        QTest::newRow("server away, kept offline") << 503 << Json{{"ok", false}, {"error", "Mantenimiento"}} << true
                                                   << false << QStringList{"Gasas x1"};
        QTest::newRow("refused, cart kept") << 409 << rechazada << false << false
                                            << QStringList{"Paracetamol x1", "Gasas x1"};
        QTest::newRow("registered, search in hand") << 200 << registrada << true << true << QStringList{"Gasas x1"};
        QTest::newRow("refused, search in hand")
            << 409 << rechazada << false << true << QStringList{"Paracetamol x1", "Gasas x1"};
    }
    void carritoQuietoDuranteElCobro() {
        QFETCH(int, status);
        QFETCH(Json, respuesta);
        QFETCH(bool, pregunta);
        QFETCH(bool, enMano);
        QFETCH(QStringList, despues);
        const Json gasas{{"id", 52}, {"codigo", "7502"}, {"nombre", "Gasas"}, {"precio", 3.0}, {"existencia", 4}};
        server.on("GET", kInventario, [gasas](const RecordedRequest &r) {
            const bool pedida = r.queryValue(QStringLiteral("buscar")) == QLatin1String("7502");
            return ScriptedReply::json(Json{{"ok", true}, {"inventario", pedida ? Json::array({gasas}) : Json::array()}});
        });
        // How many registration replies had gone out at each lookup of the code.
        QList<int> respuestasAlBuscar;
        QObject contexto;
        connect(&server, &StandInServer::requestReceived, &contexto, [&](const RecordedRequest &r) {
            if (r.path == kInventario)
                respuestasAlBuscar << server.sentCount(kRegistrar);
        });

        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        PcDashboardPageState &e = pagina->estado();
        e.productosInventario = Json::array({gasas});
        e.notificar(PcDashboardPageState::Parte::inventario);
        llenarCarrito(*pagina);
        tablero::asentar();
        ColaCodigos &cola = pagina->ciclo().colaCodigos();
        if (enMano) {
            server.hold(kInventario);
            QVERIFY(cola.encolar(QStringLiteral("7502"), OrigenCodigo::scannerCuenta));
            QTRY_COMPARE(server.heldCount(kInventario), 1);
        }
        server.hold(kRegistrar);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*pagina, "cobrarVenta")), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);

        for (const char *nombre :
             {"agregarLineaCarrito", "quitarLineaCarrito", "vaciarCarritoVenta", "cancelarVenta", "agregarProductoVenta"}) {
            auto *boton = hijo<QPushButton>(*pagina, nombre);
            QVERIFY2(boton, nombre);
            QVERIFY2(!boton->isEnabled(), nombre);
        }
        QTest::mouseClick(hijo<QPushButton>(*pagina, "agregarLineaCarrito"), Qt::LeftButton);
        if (enMano) {
            server.stopHolding(kInventario);
            QVERIFY(server.release(kInventario));
            QTRY_VERIFY(!e.buscandoProductoVenta);
        } else {
            QVERIFY(cola.encolar(QStringLiteral("7502"), OrigenCodigo::scannerCuenta));
            // The queue hands a code over from the event loop: once an event
            // posted after it has run, a code not held would be in hand.
            bool paso = false;
            QMetaObject::invokeMethod(&contexto, [&paso] { paso = true; }, Qt::QueuedConnection);
            QTRY_VERIFY(paso);
        }
        QCOMPARE(cola.pendientes(), qsizetype(1));
        QCOMPARE(lineas(e.carritoPc), QStringList{"Paracetamol x1"});
        QCOMPARE(PRESENTE(hijo<QLabel>(*pagina, "cantidadLineaCarrito"))->text(), QStringLiteral("1"));
        // The sale's bar says the code waits.
        auto *enEspera = PRESENTE(hijo<dashboard::StatusPill>(*pagina, "codigosEnEsperaVenta"));
        QTRY_VERIFY(enEspera->isVisible());
        QCOMPARE(enEspera->etiqueta()->texto(), QStringLiteral("1 codigo en espera"));
        QVERIFY(pagina->findChild<SeccionVentas *>()->barraCobro()->isAncestorOf(enEspera));

        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar, ScriptedReply::json(respuesta, status)));
        if (pregunta)
            QVERIFY(rechazarPregunta(*pagina));
        QTRY_COMPARE(lineas(e.carritoPc), despues);
        // Until the codes are searched it still says so; then nothing.
        QTRY_VERIFY(!enEspera->isVisible());
        QCOMPARE(cola.pendientes(), qsizetype(0));
        QCOMPARE(respuestasAlBuscar, enMano ? (QList<int>{0, 1}) : QList<int>{1});
        QVERIFY(PRESENTE(hijo<QPushButton>(*pagina, "agregarLineaCarrito"))->isEnabled());

        // The sale sent is the cart the cashier saw when charging.
        QCOMPARE(server.count(kRegistrar), 1);
        const Json enviada = server.requestsTo(kRegistrar).first().json();
        const Json &items = json::campo(enviada, "items");
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(lectores::_entero(json::campo(items[0], "medicamento_id")), qint64(5));
        QCOMPARE(lectores::_entero(json::campo(items[0], "cantidad")), qint64(1));
        QCOMPARE(lectores::_numero(json::campo(enviada, "total_con_impuesto")), 12.5);
    }

    // While the server has the sale, its branch is the working branch: the
    // branch selectors are off as the cart's buttons are, a change asked for
    // anyway (the keyboard, the inventory section's road) changes nothing,
    // and a refusal gives back the cart that was charged. A full load that
    // puts another branch in place meanwhile leaves the cart to the outcome,
    // which then lets the other branch's lines go and says so.
    void sucursalQuietaDuranteElCobro_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<bool>("cargaCambia"); // a full load drops branch 2 while the charge waits
        QTest::addColumn<QStringList>("despues");
        QTest::addColumn<qint64>("sucursal");
        const Json rechazada{{"ok", false}, {"error", "Sin stock"}};
        QTest::newRow("refused: the cart given back")
            << 409 << rechazada << false << QStringList{"Paracetamol x1"} << qint64(2);
        QTest::newRow("registered") << 200 << Json{{"ok", true}, {"venta_id", 61}} << false << QStringList{} << qint64(2);
        QTest::newRow("refused after a load moved the branch")
            << 409 << rechazada << true << QStringList{} << qint64(9);
    }
    void sucursalQuietaDuranteElCobro() {
        QFETCH(int, status);
        QFETCH(Json, respuesta);
        QFETCH(bool, cargaCambia);
        QFETCH(QStringList, despues);
        QFETCH(qint64, sucursal);
        const Json dos = Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3},
                                         {"id":5,"nombre":"Sucursal Sur","farmacia_id":3}])");
        // An administrator whose own branch is 9.
        Json quien = admin();
        quien["sucursal_id"] = 9;
        auto pagina = ventaprueba::enVentas(quien, dos);
        PcDashboardPageState &e = pagina->estado();
        llenarCarrito(*pagina);
        tablero::asentar();
        auto *selector = PRESENTE(hijo<venta::SelectorSucursalVentaPc>(*pagina, "selectorSucursalVenta"));
        QComboBox *campo = PRESENTE(selector->campo());
        QVERIFY(campo->isEnabled() && selector->accion()->isEnabled());

        server.hold(kRegistrar);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*pagina, "cobrarVenta")), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kRegistrar), 1);
        QVERIFY(!campo->isEnabled());
        QVERIFY(!selector->accion()->isEnabled());
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_Down);
        QCoro::waitFor(pagina->selecciones()._seleccionarSucursalVentaPc(dos[1]));
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(2));
        QCOMPARE(campo->currentText(), QStringLiteral("Norte"));
        QCOMPARE(lineas(e.carritoPc), QStringList{"Paracetamol x1"});
        // The inventory section's selector is off as well.
        pagina->cambiarSeccion(PcSection::inventario);
        tablero::asentar();
        QVERIFY(!PRESENTE(hijo<QComboBox>(*pagina, "selectorInventarioSucursal"))->isEnabled());
        pagina->cambiarSeccion(PcSection::ventas);
        tablero::asentar();
        selector = PRESENTE(hijo<venta::SelectorSucursalVentaPc>(*pagina, "selectorSucursalVenta"));
        QVERIFY(!PRESENTE(selector->campo())->isEnabled());
        if (cargaCambia) {
            server.on("GET", QStringLiteral("/api/sucursales/listar"),
                      ScriptedReply::json(Json{{"ok", true},
                                               {"sucursales", Json::parse(R"([{"id":9,"nombre":"Centro","farmacia_id":3}])")}}));
            QCoro::waitFor(pagina->ciclo().cargarTodo());
            QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(9));
            // The cart is still the sale the server has.
            QCOMPARE(lineas(e.carritoPc), QStringList{"Paracetamol x1"});
        }

        server.stopHolding(kRegistrar);
        QVERIFY(server.release(kRegistrar, ScriptedReply::json(respuesta, status)));
        if (status == 200)
            QVERIFY(rechazarPregunta(*pagina));
        QTRY_VERIFY(!e.cobrandoVenta);
        QTRY_COMPARE(lineas(e.carritoPc), despues);
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), sucursal);
        QTRY_VERIFY(PRESENTE(selector->campo())->isEnabled());
        if (cargaCambia)
            QCOMPARE(PRESENTE(SnackBar::currentOn(pagina.get()))->texto(),
                     QStringLiteral("Sin stock ") + venta::mensajeCarritoDeOtraSucursal(QStringLiteral("Centro")));
        // The sale sent named the branch it was charged on.
        QCOMPARE(server.count(kRegistrar), 1);
        const Json enviada = server.requestsTo(kRegistrar).first().json();
        QCOMPARE(lectores::_entero(json::campo(enviada, "sucursal_id")), qint64(2));
    }
};

BOTICEL_PRUEBA_MAIN(TestCobroSeccion)
#include "test_cobro_seccion.moc"
