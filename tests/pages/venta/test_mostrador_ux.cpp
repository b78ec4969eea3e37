// The counter as a cashier meets it on a shop's PC, at 1280x800 and 1024x700:
// the search field takes the focus when the section opens and after every
// charge, cart change and closed dialog, so a USB scanner's first code is
// never lost; the total, the payment chips and "Cobrar" stay in sight and
// clear of the assistant's launcher; names break between words; the cart's
// buttons hold their places; and a charge leaves the page where it was.

#include "pages/venta/seccion_ventas.h"

#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/rail.h"
#include "pages/dashboard/state.h"
#include "pages/venta/paneles_dia_venta.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_piezas.h"
#include "pages/venta/venta_prueba.h"
#include "support/gui/capturas.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "venta/sucursal_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/rueda_con_foco.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kRegistrar = QStringLiteral("/api/ventas/registrar");

// The user's branch is 2, the one sucursales() lists and the one whose inventory path init()
// scripts. The three have to agree for a scan to find its product.
Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json sucursales() {
    return Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3}])");
}

// The user is set before the page is built. The branch list and the chosen branch are then written
// straight into the state, so no test depends on a listing from the server to have a branch to
// sell from.
std::unique_ptr<PcDashboardPage> enInicio(int ancho, int alto) {
    ApiService::aplicarUsuarioActual(admin());
    auto pagina = tablero::abrir(ancho, alto);
    pagina->estado().listaSucursales = sucursales();
    pagina->estado().sucursalVentaPc = sucursales()[0];
    tablero::asentar();
    return pagina;
}

// The branch is already in the state when the section opens, as enInicio() has put it there.
std::unique_ptr<PcDashboardPage> enVentas(int ancho, int alto) {
    auto pagina = enInicio(ancho, alto);
    pagina->cambiarSeccion(PcSection::ventas);
    tablero::asentar();
    return pagina;
}

// `lineas` lines at `precio` each; the last line is `ultimo` when given.
void llenar(PcDashboardPage &pagina, int lineas, double precio = 12.5, double ultimo = -1) {
    // The catalogue gets 12 products whatever the cart's size, and the first `lineas` of them go
    // into the cart with quantity 1. For `lineas` of 10 that leaves products 11 and 12 free to be
    // added later.
    Json productos = Json::array();
    Json carrito = Json::array();
    for (int i = 1; i <= 12; ++i) {
        // A negative `ultimo` means no special price, so 0 would count as a real one. With 10
        // lines at 235.05 and a last one at 235.10 the total is 9 x 235.05 + 235.10 = 2350.55.
        const Json p{{"id", i},
                     {"codigo", std::to_string(7500 + i)},
                     {"nombre", "Paracetamol 500 mg 10 tabletas " + std::to_string(i)},
                     {"precio", i == lineas && ultimo >= 0 ? ultimo : precio},
                     {"existencia", 9}};
        productos.push_back(p);
        if (i <= lineas) {
            // A cart line is the product's own data plus a quantity; the copy keeps the quantity
            // out of the catalogue.
            Json linea = p;
            linea["cantidad"] = 1;
            carrito.push_back(linea);
        }
    }
    pagina.estado().productosInventario = productos;
    pagina.estado().carritoPc = carrito;
    // The lists are assigned without any signal, so the page redraws only when told. One call
    // after both assignments shows them together.
    pagina.estado().notificar();
    tablero::asentar();
}

// Searches the whole tree below `padre`, not just its direct children, and gives null when the
// name is absent.
template <typename T> T *hijo(const QObject &padre, const char *nombre) {
    return padre.findChild<T *>(QString::fromLatin1(nombre));
}

// Looks the dialog up again on each round, because it does not exist until the charge has got that
// far. After 10 seconds without a visible one the result is null, even if a hidden dialog was
// found.
QDialog *preguntaAbierta(PcDashboardPage &pagina) {
    QDialog *dialogo = nullptr;
    const bool abierta = QTest::qWaitFor(
        [&] {
            dialogo = hijo<QDialog>(pagina, "preguntaImprimirTicket");
            return dialogo && dialogo->isVisible();
        },
        10000);
    return abierta ? dialogo : nullptr;
}

} // namespace

// The server and the folder last for the whole run; init() wipes the server's scripts and request
// log before each test, so requests can be counted from zero.
class TestMostradorUx final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        // As the program's main puts it on the application.
        rueda::instalarRuedaConFoco(*qApp);
    }

    // The reset has to come first, as it would also remove the replies scripted below it.
    void init() {
        server.reset();
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        tablero::recargaSinCambios(server);
        server.on("POST", kRegistrar, ScriptedReply::json(Json{{"ok", true}, {"venta_id", 61}}));
        // Only the code 7501 finds a product; another search gets an empty list with "ok". That
        // makes one scan equal to one known line in the cart.
        server.on("GET", QStringLiteral("/api/sucursales/inventario/2"), [](const RecordedRequest &r) {
            Json filas = Json::array();
            if (r.queryValue(QStringLiteral("buscar")) == QLatin1String("7501"))
                filas.push_back(Json{{"id", 51}, {"codigo", "7501"}, {"nombre", "Paracetamol"}, {"precio", 12.5}});
            return ScriptedReply::json(Json{{"ok", true}, {"inventario", filas}});
        });
    }

    // Follows one cashier through opening the section, a scan, a quantity change, a charge and a
    // second scan, and asks for the search field's focus after each step. The section is opened by
    // a click on the rail, as a user would, because that click could keep the focus for itself.
    void focoEnLaBusqueda() {
        auto pagina = enInicio(1280, 800);
        pagina->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks need this wait.
        QVERIFY(QTest::qWaitForWindowActive(pagina.get()));
        dashboard::EntradaRail *entrada = pagina->rail()->entrada(PcSection::ventas);
        QVERIFY(entrada);
        QTest::mouseClick(entrada, Qt::LeftButton);
        tablero::asentar();
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        QLineEdit *campo = seccion->campoBusqueda();
        QTRY_COMPARE(QApplication::focusWidget(), campo);

        // The scanner types into whatever holds the focus, and ends with Enter.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7501"));
        // Keys go to whatever has the focus instead of to the field by name; if the focus were
        // elsewhere, the code would be lost and the cart would stay empty.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(pagina->estado().carritoPc.size(), size_t(1));
        QTRY_COMPARE(QApplication::focusWidget(), campo);

        // A quantity button takes the click, the search gets the focus back.
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*seccion, "agregarLineaCarrito")), Qt::LeftButton);
        // The scan left a quantity of 1, so one click makes it 2.
        QTRY_COMPARE(pagina->estado().carritoPc[0]["cantidad"].get<int>(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), campo);

        // The charge and its ticket question: closed, the next scan goes in.
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*seccion, "cobrarVenta")), Qt::LeftButton);
        QDialog *pregunta = preguntaAbierta(*pagina);
        QVERIFY(pregunta);
        // Closes the question without choosing to print; the sale must finish all the same and
        // empty the cart.
        pregunta->reject();
        QTRY_VERIFY(pagina->estado().carritoPc.empty());
        // The window's own focus (the offscreen platform does not give the
        // window back its activation by itself).
        QTRY_COMPARE(pagina->focusWidget(), campo);
        pagina->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pagina.get()));
        QTRY_COMPARE(QApplication::focusWidget(), campo);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7501"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The cart was emptied by the charge, so one line means that this scan, and only this one,
        // went in.
        QTRY_COMPARE(pagina->estado().carritoPc.size(), size_t(1));
    }

    // A field the user is typing in keeps its focus: the top bar's search
    // with a filter is not robbed.
    void otroCampoConservaElFoco() {
        // The counterpart of the test above: the same kinds of change that bring the focus back to
        // the section's search must leave it alone here.
        auto pagina = enVentas(1280, 800);
        pagina->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pagina.get()));
        QLineEdit *global = pagina->busquedaGlobalController();
        global->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), global);
        QTest::keyClicks(global, QStringLiteral("para"));
        llenar(*pagina, 1);
        // Both a redraw of the whole state and a change of quantity through the cart are tried,
        // since either could move the focus.
        pagina->mostrador().carrito.cambiarCantidadCarritoPc(0, +1);
        tablero::asentar();
        QCOMPARE(QApplication::focusWidget(), global);
    }

    // The bar under the page shows the total, the chips and "Cobrar" with
    // its whole amount, clear of the assistant's launcher, at every size of
    // a shop's screen, also for a long amount.
    void cobroALaVista_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<int>("lineas");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("ultimo");
        QTest::addColumn<QString>("total");
        // Three window sizes with two amounts each give six rows.
        for (const auto &[ancho, alto] : {std::pair{1280, 800}, std::pair{1366, 768}, std::pair{1024, 700}}) {
            const QByteArray tamano = QByteArray::number(ancho) + "x" + QByteArray::number(alto);
            // 4 lines at 12.50 make 50.00; the -1 leaves the last line at the common price.
            QTest::newRow(tamano + ", $50.00") << ancho << alto << 4 << 12.5 << -1.0 << "$50.00";
            // 9 lines at 235.05 are 2115.45, and the last at 235.10 brings the total to 2350.55, a
            // longer text for the button.
            QTest::newRow(tamano + ", $2350.55") << ancho << alto << 10 << 235.05 << 235.10 << "$2350.55";
        }
    }

    void cobroALaVista() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(int, lineas);
        QFETCH(double, precio);
        QFETCH(double, ultimo);
        QFETCH(QString, total);
        auto pagina = enVentas(ancho, alto);
        llenar(*pagina, lineas, precio, ultimo);
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        const IaFloatingSurface *ia = pagina->iaFlotante();
        // The launcher has to be on screen, or the checks that nothing overlaps it would prove
        // nothing.
        QVERIFY(ia->isVisible() && ia->lanzador()->isVisible());
        // Widgets sit in different parents, so each rectangle is mapped to the page before any
        // comparison.
        const QRect lanzador = pruebagui::rectEn(ia->lanzador(), pagina.get());
        for (const char *nombre :
             {"totalCarritoVenta", "metodoPagoEfectivo", "metodoPagoTarjeta", "metodoPagoMixto", "cobrarVenta"}) {
            auto *w = hijo<QWidget>(*seccion, nombre);
            QVERIFY2(w && w->isVisible(), nombre);
            const QRect donde = pruebagui::rectEn(w, pagina.get());
            // Being visible is not enough for Qt, as a widget pushed past the window's edge still
            // counts as visible. The whole rectangle must lie inside the page.
            QVERIFY2(pagina->rect().contains(donde), nombre);
            QVERIFY2(!donde.intersects(lanzador), nombre);
            QVERIFY2(!donde.intersects(pruebagui::rectEn(ia, pagina.get())), nombre);
        }
        QCOMPARE(PRESENTE(hijo<QLabel>(*seccion, "totalCarritoVenta"))->text(), total);
        // "Cobrar" is drawn like the program's main buttons, with its icon.
        auto *cobrar = hijo<QPushButton>(*seccion, "cobrarVenta");
        QVERIFY(cobrar->styleSheet().contains(QStringLiteral("#2563EB")));
        QVERIFY(!cobrar->icon().isNull());
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  ") + total);
        // Its text whole: each line of it, the icon and the padding fit.
        const int relleno = 2 * 18 + cobrar->iconSize().width() + 4;
        // The label may break into several lines, so each is measured on its own; the width of the
        // joined text would ask for too much.
        for (const QString &renglon : cobrar->text().split(QLatin1Char('\n')))
            QVERIFY2(cobrar->fontMetrics().horizontalAdvance(renglon) + relleno <= cobrar->width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(renglon).arg(cobrar->width())));
        QVERIFY2(cobrar->width() >= cobrar->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(cobrar->width()).arg(cobrar->sizeHint().width())));

        // In one column the cart comes right under the catalogue, before the
        // day's panels.
        const QWidget *carrito = hijo<QWidget>(*seccion, "panelCarritoVenta");
        const QWidget *inferiores = seccion->panelesInferiores();
        // The layout itself says which arrangement is in use, and each has its own rule: stacked,
        // the cart ends above the lower panels; in columns, it starts to the right of them.
        if (!seccion->disposicion()->enColumnas())
            QVERIFY(pruebagui::rectEn(carrito, seccion).bottom() < pruebagui::rectEn(inferiores, seccion).top());
        else
            QVERIFY(pruebagui::rectEn(carrito, seccion).left() > pruebagui::rectEn(inferiores, seccion).right());
    }

    // The chips and "Cobrar" hold their places whatever the total: a click
    // where "Cobrar" stood with a large total still charges, by the chosen
    // method, after the cart has shrunk (and the other way round).
    void cobroQuietoConElTotal_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<bool>("crece");
        // Each size runs in both directions, because a layout may keep its place when the text
        // shrinks and still move when it grows.
        for (const auto &[ancho, alto] : {std::pair{1024, 700}, std::pair{1280, 800}, std::pair{1366, 768}}) {
            const QByteArray tamano = QByteArray::number(ancho) + "x" + QByteArray::number(alto);
            QTest::newRow(tamano + ", $2350.55 to $57.50") << ancho << alto << false;
            QTest::newRow(tamano + ", $57.50 to $2350.55") << ancho << alto << true;
        }
    }

    // Places are recorded with one total, the total is changed, and the places are recorded again.
    // The click at the end uses the old position, so it also proves that the button still receives
    // it.
    void cobroQuietoConElTotal() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(bool, crece);
        auto pagina = enVentas(ancho, alto);
        // The large cart has 10 lines and comes to $2350.55; the small one has 2, at 25 and 32.50,
        // and comes to $57.50.
        const auto grande = [&] { llenar(*pagina, 10, 235.05, 235.10); };
        const auto chico = [&] { llenar(*pagina, 2, 25, 32.5); };
        crece ? chico() : grande();
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        const char *piezas[] = {"metodoPagoEfectivo", "metodoPagoTarjeta", "metodoPagoMixto", "cobrarVenta"};
        // Checked once here, because the lambda below uses each widget without a test for null.
        for (const char *nombre : piezas)
            QVERIFY2(hijo<QWidget>(*seccion, nombre), nombre);
        // The rectangles keep the order of `piezas`: the index names the widget in the failure
        // text, and the last one is the charge button.
        const auto lugares = [&] {
            QList<QRect> r;
            for (const char *nombre : piezas)
                r << pruebagui::rectEn(hijo<QWidget>(*seccion, nombre), pagina.get());
            return r;
        };
        const QString tamano = QStringLiteral("%1x%2").arg(ancho).arg(alto);
        const QList<QRect> antes = lugares();
        // The pictures are named after size and amount, for example 2_cobro_1024x700_2350.55.
        capturas::guardar(pagina.get(), QStringLiteral("2_cobro_%1_%2").arg(tamano, crece ? "57.50" : "2350.55"));
        crece ? grande() : chico();
        capturas::guardar(pagina.get(), QStringLiteral("2_cobro_%1_%2").arg(tamano, crece ? "2350.55" : "57.50"));
        QCOMPARE(PRESENTE(hijo<QLabel>(*seccion, "totalCarritoVenta"))->text(),
                 crece ? QStringLiteral("$2350.55") : QStringLiteral("$57.50"));
        const QList<QRect> despues = lugares();
        // Whole rectangles are compared, so a change of width or height fails just like a change
        // of position.
        for (int i = 0; i < antes.size(); ++i)
            QVERIFY2(antes[i] == despues[i],
                     qPrintable(QStringLiteral("%1 moved from %2,%3 %4x%5 to %6,%7 %8x%9")
                                    .arg(QLatin1String(piezas[i]))
                                    .arg(antes[i].x()).arg(antes[i].y()).arg(antes[i].width()).arg(antes[i].height())
                                    .arg(despues[i].x()).arg(despues[i].y()).arg(despues[i].width())
                                    .arg(despues[i].height())));

        // The cashier's click where "Cobrar" was a moment earlier.
        auto *cobrar = PRESENTE(hijo<QPushButton>(*seccion, "cobrarVenta"));
        const QPoint donde = antes.last().center();
        // Asks the page which widget lies at the old spot; this would fail if the button had moved
        // away or something else covered it.
        QCOMPARE(pagina->childAt(donde), cobrar);
        // The point is in page coordinates and the click wants the button's own, hence the
        // mapping. Clicking the button's present centre would hide a shift.
        QTest::mouseClick(cobrar, Qt::LeftButton, {}, cobrar->mapFrom(pagina.get(), donde));
        QDialog *pregunta = preguntaAbierta(*pagina);
        QVERIFY(pregunta);
        pregunta->reject();
        QTRY_COMPARE(server.requestsTo(kRegistrar).size(), 1);
        // No payment chip was clicked in this test, so the sale must go out with the method
        // selected from the start.
        QCOMPARE(json::texto(json::campo(server.requestsTo(kRegistrar).first().json(), "metodo_pago")),
                 QStringLiteral("Efectivo"));
    }

    // Wheeling the page with a full cart, over the client and branch
    // drop-downs: the page scrolls, the branch, the client and the cart stay.
    // Given the focus, a drop-down takes the wheel as a choice.
    void ruedaSobreLosDesplegables_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("1024x700") << 1024 << 700;
        QTest::newRow("1280x800") << 1280 << 800;
    }
    // Opens the page itself instead of using enVentas(), because the wheel needs something to
    // change: a second branch and a client to choose. With a single branch a wrongly handled turn
    // would go unnoticed.
    void ruedaSobreLosDesplegables() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        ApiService::aplicarUsuarioActual(admin());
        auto pagina = tablero::abrir(ancho, alto);
        PcDashboardPageState &e = pagina->estado();
        e.listaSucursales = Json::parse(R"([{"id":2,"nombre":"Sucursal Centro","farmacia_id":3},
                                            {"id":5,"nombre":"Sucursal Norte","farmacia_id":3}])");
        e.sucursalVentaPc = e.listaSucursales[0];
        e.listaClientes = Json::parse(R"([{"id":4,"nombre":"Rosa"}])");
        pagina->cambiarSeccion(PcSection::ventas);
        tablero::asentar();
        llenar(*pagina, 10, 235.05, 235.10);
        auto *seccion = PRESENTE(pagina->findChild<SeccionVentas *>());
        QCOMPARE(PRESENTE(hijo<QLabel>(*seccion, "totalCarritoVenta"))->text(), QStringLiteral("$2350.55"));
        auto *area = PRESENTE(seccion->findChild<dashboard::PaginaSeccion *>());
        QScrollBar *barra = area->verticalScrollBar();
        // The page must have room to scroll, otherwise a wheel turn could not be seen to reach it.
        QVERIFY(barra->maximum() > 0);
        const QList<QComboBox *> desplegables = pruebagui::desplegablesVisibles(*seccion);
        auto *sucursal = PRESENTE(hijo<QComboBox>(*seccion, "selectorSucursalVentaCampo"));
        // The helper turns the wheel over the drop-downs in this list, so the two that matter are
        // checked to be in it.
        QVERIFY(desplegables.contains(sucursal));
        QVERIFY(desplegables.contains(PRESENTE(hijo<QComboBox>(*seccion, "selectorClienteVentaCampo"))));
        // Nor the sale's branch, cart or client.
        pruebagui::ruedaDesplazaLaPagina(area, desplegables, [&] {
            QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(2));
            QCOMPARE(e.carritoPc.size(), size_t(10));
            // An id of 0 means that no client is chosen; a turn that reached the drop-down could
            // have picked Rosa, 4.
            QCOMPARE(pagina->selecciones().clienteVentaPcId(), qint64(0));
        });
        // A failed QCOMPARE inside the lambda leaves only the lambda, so the test has to ask for
        // the failure and stop here itself.
        if (QTest::currentTestFailed())
            return;
        // Reached with the keyboard, the branch drop-down takes it.
        area->ensureWidgetVisible(sucursal);
        QApplication::processEvents();
        // Focus is given with the Tab reason, as the keyboard would give it. Without focus the
        // drop-down would again leave the wheel to the page.
        sucursal->setFocus(Qt::TabFocusReason);
        QVERIFY(sucursal->hasFocus());
        pruebagui::girarRueda(sucursal, -1);
        // One turn moves the choice to the next entry, from branch 2 to branch 5.
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(5));
    }

    // Every line of a full cart shows its quantity and its amount whole, at
    // the widths where the cart is a column beside the catalogue; a name
    // gets two lines, and one longer than that shows whole in its tooltip.
    void lineasDelCarritoEnteras_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("1280x800") << 1280 << 800;
        QTest::newRow("1366x768") << 1366 << 768;
        QTest::newRow("1024x700") << 1024 << 700;
    }

    // The cart is built by hand because llenar() gives each line a quantity of 1 and a short name.
    // Here the first line has a quantity of 1000 and the tenth a name too long for two lines, the
    // two cases that press hardest on a row's width.
    void lineasDelCarritoEnteras() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        auto pagina = enVentas(ancho, alto);
        const QString largo = QStringLiteral("Amoxicilina con acido clavulanico suspension pediatrica 250 mg/62.5 mg "
                                             "frasco con polvo para 60 ml");
        Json carrito = Json::array();
        for (int i = 1; i <= 10; ++i)
            carrito.push_back(Json{{"id", i},
                                   {"codigo", std::to_string(7500 + i)},
                                   {"nombre", i == 10 ? largo.toStdString()
                                                      : "Paracetamol 500 mg 10 tabletas " + std::to_string(i)},
                                   {"precio", 35.5},
                                   {"cantidad", i == 1 ? 1000 : 10}});
        pagina->estado().carritoPc = carrito;
        pagina->estado().notificar();
        tablero::asentar();
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        // Pins the width at which the layout changes: two columns at 1280 and 1366, one at 1024.
        QVERIFY(seccion->disposicion()->enColumnas() == (ancho >= 1280));
        const auto *panel = hijo<QWidget>(*seccion, "panelCarritoVenta");
        QVERIFY(panel);
        const auto filas = seccion->findChildren<venta::CarritoFila *>();
        QCOMPARE(filas.size(), 10);
        for (const venta::CarritoFila *fila : filas) {
            for (const QLabel *cifra : {fila->cantidad(), fila->importe()}) {
                const QString t = cifra->text();
                // A plain label cuts its text without any sign, so the text's measured width is
                // compared with the label's.
                QVERIFY2(cifra->width() >= cifra->fontMetrics().horizontalAdvance(t),
                         qPrintable(t + QStringLiteral(" %1 de %2")
                                            .arg(cifra->width())
                                            .arg(cifra->fontMetrics().horizontalAdvance(t))));
                // A figure can be whole in its label and still stick out of the panel, so its
                // place is checked as well.
                QVERIFY2(panel->rect().contains(pruebagui::rectEn(cifra, panel)), qPrintable(t));
            }
            // The unit price too, beside figures of a usual sale.
            if (fila->cantidad()->text() != QLatin1String("1000"))
                QVERIFY2(!fila->precio()->recortado(), qPrintable(fila->precio()->texto()));
            const EtiquetaRecortada *nombre = fila->nombre();
            QVERIFY(nombre);
            QVERIFY(nombre->lineasVisibles().size() <= 2);
            // Short names must show whole at all three sizes. The long one must be cut in the
            // two-column sizes, while at 1024 either result is accepted.
            if (nombre->texto() != largo)
                QVERIFY2(!nombre->recortado(), qPrintable(nombre->lineasVisibles().join(QLatin1Char('|'))));
            else if (ancho >= 1280)
                QVERIFY(nombre->recortado());
            // Wherever a name is cut, the tooltip has to carry it in full, since the row no longer
            // does.
            if (nombre->recortado())
                QVERIFY2(nombre->toolTip().contains(largo), qPrintable(nombre->toolTip()));
        }
        // 1000 x 35.50, the widest amount in this cart; the last line is 10 x 35.50.
        QCOMPARE(filas.first()->importe()->text(), QStringLiteral("$35500.00"));
        QCOMPARE(filas.last()->importe()->text(), QStringLiteral("$355.00"));
    }

    // A scan's message shows above the fixed bar, clear of the total, the
    // payment chips and "Cobrar"; the next scan's takes its place.
    void mensajeSobreLaBarra_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("1280x800") << 1280 << 800;
        QTest::newRow("1366x768") << 1366 << 768;
        QTest::newRow("1024x700") << 1024 << 700;
    }

    // The cart starts with products 1 to 10, and the last two of the catalogue are then added one
    // after the other. The second addition comes while the first message may still be up, which
    // tests the replacement.
    void mensajeSobreLaBarra() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        auto pagina = enVentas(ancho, alto);
        llenar(*pagina, 10);
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        const Json productos = pagina->estado().productosInventario;
        for (std::size_t i : {10u, 11u}) {
            pagina->mostrador().carrito.agregarProductoCarritoPc(productos[i]);
            tablero::asentar();
            const QList<SnackBar *> mostradas = pagina->findChildren<SnackBar *>();
            // Earlier bars may still exist as hidden children, so only the visible ones are
            // counted. Two would mean that the messages pile up.
            QCOMPARE(std::count_if(mostradas.cbegin(), mostradas.cend(), [](const SnackBar *b) { return b->isVisible(); }),
                     1);
            SnackBar *mensaje = SnackBar::currentOn(pagina.get());
            QVERIFY(mensaje && mensaje->isVisible());
            // Positions start at 0 and names at 1: product 10 of the list is called "... 11".
            QCOMPARE(mensaje->texto(), QStringLiteral("Agregado: Paracetamol 500 mg 10 tabletas %1").arg(i + 1));
            const QRect donde = pruebagui::rectEn(mensaje, pagina.get());
            QVERIFY(pagina->rect().contains(donde));
            for (const char *nombre :
                 {"totalCarritoVenta", "metodoPagoEfectivo", "metodoPagoTarjeta", "metodoPagoMixto", "cobrarVenta"}) {
                auto *w = hijo<QWidget>(*seccion, nombre);
                QVERIFY2(w && w->isVisible(), nombre);
                QVERIFY2(!donde.intersects(pruebagui::rectEn(w, pagina.get())), nombre);
            }
            // The message must end above the whole bar, which also covers the gaps between the
            // widgets checked one by one.
            QVERIFY(donde.bottom() < pruebagui::rectEn(seccion->barraCobro(), pagina.get()).top());
        }
        // Ten lines plus two products that were not in the cart yet, each on a line of its own.
        QCOMPARE(pagina->estado().carritoPc.size(), std::size_t(12));
    }

    void nombresEntrePalabras() {
        EtiquetaRecortada nombre(QStringLiteral("Paracetamol 500 mg 10 tabletas"), 2);
        nombre.setEstilo(14, QFont::Bold);
        // The width is chosen to tempt a wrong break: "Paracetamol 50" fits, so wrapping by
        // letters would leave "50" on the first line and "0 mg" on the second.
        const int ancho = QFontMetrics(nombre.font()).horizontalAdvance(QStringLiteral("Paracetamol 50"));
        pruebagui::mostrarConAncho(&nombre, ancho);
        QCOMPARE(nombre.lineasVisibles().value(0), QStringLiteral("Paracetamol"));
        QVERIFY(nombre.lineasVisibles().value(1).startsWith(QStringLiteral("500 mg")));

        // A word wider than its line is cut, never split over two lines.
        EtiquetaRecortada largo(QStringLiteral("Paracetamol"), 2);
        largo.setEstilo(14, QFont::Bold);
        // Room for 8 of the word's 11 letters. A second line is allowed, yet the word must stay on
        // one and end in an ellipsis (U+2026).
        pruebagui::mostrarConAncho(&largo, QFontMetrics(largo.font()).horizontalAdvance(QStringLiteral("Paraceta")));
        QCOMPARE(largo.lineasVisibles().size(), 1);
        QVERIFY(largo.lineasVisibles()[0].endsWith(QChar(0x2026)));
    }

    // Two rows of equal width whose figures differ a lot, 1.00 against 12 x 99.50 = 1194.00. If
    // the amount's column grew with its text, the buttons would sit at different places from row
    // to row.
    void botonesDelCarritoQuietos() {
        venta::CarritoFila chica(Json{{"id", 1}, {"nombre", "Gasas"}, {"precio", 1.0}, {"cantidad", 1}});
        venta::CarritoFila grande(Json{{"id", 2}, {"nombre", "Gasas"}, {"precio", 99.5}, {"cantidad", 12}});
        pruebagui::mostrarConAncho(&chica, 360);
        pruebagui::mostrarConAncho(&grande, 360);
        QCOMPARE(PRESENTE(grande.findChild<QLabel *>(QStringLiteral("importeLineaCarrito")))->text(), QStringLiteral("$1194.00"));
        QCOMPARE(chica.quitar()->x(), grande.quitar()->x());
        QCOMPARE(chica.agregar()->x(), grande.agregar()->x());
    }

    // The page is scrolled down by a known amount, the sale is charged, and the bar is read once
    // everything has come to rest.
    void paginaQuietaTrasCobrar() {
        auto pagina = enVentas(1280, 800);
        llenar(*pagina, 2);
        auto *desplazable = PRESENTE(pagina->findChild<SeccionVentas *>())->findChild<dashboard::PaginaSeccion *>();
        QVERIFY(desplazable);
        QScrollBar *barra = desplazable->verticalScrollBar();
        // A scroll bar clamps values to its range. With a maximum under 150 the bar would never
        // stand at 150, and the last check could not hold.
        QTRY_VERIFY(barra->maximum() > 150);
        barra->setValue(150);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(*pagina, "cobrarVenta")), Qt::LeftButton);
        QDialog *pregunta = preguntaAbierta(*pagina);
        QVERIFY(pregunta);
        pregunta->reject();
        QTRY_VERIFY(pagina->estado().carritoPc.empty());
        // The emptied cart is not the end of it: the reload after the charge redraws the page too,
        // so the position is read only after loading is over and the events have settled.
        QTRY_VERIFY(!pagina->estado().cargando);
        tablero::asentar();
        QCOMPARE(barra->value(), 150);
    }
};

// As the class with Q_OBJECT lives in this source file, the moc output must be included below it.
BOTICEL_PRUEBA_MAIN(TestMostradorUx)
#include "test_mostrador_ux.moc"
