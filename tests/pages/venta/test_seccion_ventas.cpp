// The sales section on the real dashboard against the stand-in server: codes
// of the one queue are searched one after another into the cart, also codes
// that arrive while a search runs; the search field holds its focus and text
// while the state changes under it, Enter searches the typed text, and the
// cart panel shows the cart; the section holds still while the lifecycle
// works behind it.

#include "pages/venta/seccion_ventas.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/contenido.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_piezas.h"
#include "pages/venta/venta_prueba.h"
#include "support/widgets_prueba.h"
#include "venta/busqueda_venta.h"
#include "venta/carrito_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The ids fit together: branch 2 of pharmacy 3 is the one sucursales() lists, and init() scripts
// the product search for /api/sucursales/inventario/2. Another sucursal_id would not match that
// route.
Json admin() {
    return Json{{"id", 1}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", 3}, {"sucursal_id", 2}};
}

Json sucursales() {
    return Json::parse(R"([{"id":2,"nombre":"Norte","farmacia_id":3}])");
}

// Writes a cart as one text per line, such as "111 x2" for two pieces of code 111, so a comparison
// checks codes, quantities and order together and a failure prints them. A code that is not text
// makes get throw instead of passing as blank.
QStringList codigos(const Json &carrito) {
    QStringList lista;
    for (const Json &l : carrito)
        lista << QString::fromStdString(json::campo(l, "codigo").get<std::string>()) + QStringLiteral(" x") +
                     QString::number(json::campo(l, "cantidad").get<qint64>());
    return lista;
}

// Resizes the page until the section is `ancho` wide (the rail keeps a width
// of its own that may change with the page's).
bool anchoDeSeccion(PcDashboardPage &pagina, const QWidget &seccion, int ancho) {
    // Each try adds to the page what the section lacks: with a page of 1280 and a section of 1200,
    // asking for 796 gives a page of 876. If the rail changed its own width on the way, the next
    // try makes up the difference. After four tries the function gives up and returns false, so
    // callers must check the result.
    for (int intento = 0; intento < 4 && seccion.width() != ancho; ++intento) {
        pagina.resize(pagina.width() + ancho - seccion.width(), 3000);
        tablero::asentar();
    }
    return seccion.width() == ancho;
}

bool visibleEn(const QWidget *seccion, const char *nombre) {
    // A widget that does not exist counts as not visible, so a check that something is hidden
    // means little alone; estadosVacios also checks each of its names as visible at some point.
    // isVisibleTo asks whether the widget would show if the section did, so the window's own state
    // plays no part.
    const auto *w = seccion->findChild<QWidget *>(QLatin1String(nombre));
    return w && w->isVisibleTo(seccion);
}

Json producto(int id, const char *nombre, double precio, int existencia) {
    // The code is the id written as text, 31 giving "31", so a test can tell from the id which
    // code to expect in the cart.
    return Json{{"id", id},
                {"codigo", std::to_string(id)},
                {"nombre", nombre},
                {"precio", precio},
                {"existencia", existencia}};
}

// What the catalogue's grid shows, card by card, checked against the quick
// list worked out afresh over the whole inventory.
QString catalogoDifiere(const SeccionVentas &seccion, const PcDashboardPageState &estado) {
    // Returns an empty text when the grid matches, or else the first difference found. Comparing
    // the result with QString() therefore prints what differs when a check fails.
    const Json esperada =
        venta::_productosVentaRapidaPc(estado.productosInventario, estado.busquedaGlobal, estado.busquedaVenta);
    const QWidget *catalogo = seccion.findChild<QWidget *>(QStringLiteral("catalogoVentaRapida"));
    if (!catalogo)
        return QStringLiteral("no catalogoVentaRapida");
    const QLayout *cuadricula = catalogo->layout();
    // The counts are compared first, so in the loop one index is valid for both the grid and the
    // expected list.
    if (cuadricula->count() != static_cast<int>(esperada.size()))
        return QStringLiteral("%1 cards for %2 products").arg(cuadricula->count()).arg(esperada.size());
    for (int i = 0; i < cuadricula->count(); ++i) {
        const auto *tarjeta = qobject_cast<venta::ProductoRapidoCard *>(cuadricula->itemAt(i)->widget());
        const Json &p = esperada[static_cast<std::size_t>(i)];
        const qint64 stock = productos::_stock(p);
        // The null test comes first, since the cast gives null for anything but a product card and
        // the tests after it use the pointer. The button must be enabled exactly when the stock is
        // 1 or more, and the thumbnail must show its empty view exactly when the product has no
        // picture: the last comparison fails when one holds without the other.
        if (!tarjeta || !tarjeta->isVisibleTo(&seccion) || tarjeta->producto() != p ||
            tarjeta->nombre()->texto() != productos::_nombreProducto(p) ||
            tarjeta->precio()->text() != lectores::_dinero(productos::_precioProducto(p)) ||
            tarjeta->stock()->text() != QStringLiteral("Stock: ") + QString::number(stock) ||
            tarjeta->agregar()->isEnabled() != (stock >= 1) ||
            (tarjeta->miniatura()->vista() == dashboard::ProductThumb::Vista::SinImagen) !=
                productos::_imagenProductoUrl(p).isEmpty())
            return QStringLiteral("card %1 is not %2").arg(i).arg(productos::_nombreProducto(p));
    }
    return QString();
}

// The cart panel's rows, one per line of the cart, in its order.
QString carritoDifiere(const SeccionVentas &seccion, const Json &carrito) {
    const QWidget *lineas = seccion.findChild<QWidget *>(QStringLiteral("lineasCarritoVenta"));
    if (!lineas)
        return QStringLiteral("no lineasCarritoVenta");
    const QLayout *columna = lineas->layout();
    if (columna->count() != static_cast<int>(carrito.size()))
        return QStringLiteral("%1 rows for %2 lines").arg(columna->count()).arg(carrito.size());
    for (int i = 0; i < columna->count(); ++i) {
        // A layout item may hold no widget, so fila can be null; the three lookups then give null
        // too and the row is reported as wrong instead of crashing the test.
        const QWidget *fila = columna->itemAt(i)->widget();
        const Json &linea = carrito[static_cast<std::size_t>(i)];
        const auto *nombre = fila ? fila->findChild<EtiquetaRecortada *>() : nullptr;
        const auto *cantidad = fila ? fila->findChild<QLabel *>(QStringLiteral("cantidadLineaCarrito")) : nullptr;
        const auto *importe = fila ? fila->findChild<QLabel *>(QStringLiteral("importeLineaCarrito")) : nullptr;
        if (!nombre || !cantidad || !importe || nombre->texto() != productos::_nombreProducto(linea) ||
            cantidad->text() != QString::number(venta::cantidadLineaCarritoPc(linea)) ||
            importe->text() != venta::importeLineaCarritoPc(linea).texto())
            return QStringLiteral("row %1 is not %2").arg(i).arg(productos::_nombreProducto(linea));
    }
    return QString();
}

} // namespace

class TestSeccionVentas final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }

    void init() {
        server.reset();
        // Each search takes a while, so the later codes arrive while one runs.
        server.on("GET", QStringLiteral("/api/sucursales/inventario/2"), [](const RecordedRequest &r) {
            const QString buscado = r.queryValue(QStringLiteral("buscar"));
            Json filas = Json::array();
            // A product comes back when the text is exactly its code; another text gets an empty
            // list with "ok" true, which is a search without a find and not a failed one.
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
        // The codes come from two sources but share one queue, which keeps their order: 111 makes
        // the first line of the cart and 222 the second.
        QVERIFY(cola.encolar(QStringLiteral("111"), OrigenCodigo::puenteLocal));
        QVERIFY(cola.encolar(QStringLiteral("222"), OrigenCodigo::scannerCuenta));
        // Waits until a search is under way, so the third code really arrives in the middle of the
        // work. It is a repeat of 111 and must raise that line to 2, not add a line or be dropped
        // as already seen.
        QTRY_VERIFY(pagina->estado().buscandoProductoVenta);
        QVERIFY(cola.encolar(QStringLiteral("111"), OrigenCodigo::scannerCuenta));
        QTRY_COMPARE(codigos(pagina->estado().carritoPc), QStringList({"111 x2", "222 x1"}));
        QTRY_VERIFY(!cola.atendiendo());
        QVERIFY(!pagina->estado().buscandoProductoVenta);
        // Three pieces at 12.50 make 37.50, or 3750 cents.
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
        // One key at a time, with a notice of the whole state and a round of events after each.
        // Were the field built anew or its text set from an older state, a character or the focus
        // would be lost by the fourth key.
        for (const QChar c : codigo) {
            QTest::keyClicks(campo, QString(c));
            pagina->estado().notificar(); // a heartbeat, a health check, a scan-queue tick
            QCoreApplication::processEvents();
        }
        QCOMPARE(campo->text(), codigo);
        QVERIFY(campo->hasFocus());
        QCOMPARE(pagina->findChild<SeccionVentas *>(), seccion);

        // Enter searches "7501", which the server answers with a product at 12.50; the add then
        // empties the field.
        QTest::keyClick(campo, Qt::Key_Return);
        QTRY_COMPARE(pagina->estado().carritoPc.size(), 1u);
        QCOMPARE(campo->text(), QString());
        auto *cobrar = seccion->findChild<QPushButton *>(QStringLiteral("cobrarVenta"));
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  $12.50"));
        QCOMPARE(PRESENTE(seccion->findChild<QLabel *>(QStringLiteral("totalCarritoVenta")))->text(), QStringLiteral("$12.50"));

        auto *cancelar = seccion->findChild<QPushButton *>(QStringLiteral("cancelarVenta"));
        QVERIFY(cancelar->isEnabled());
        // Cancelling takes effect within the click, without a question, so the checks need no
        // wait. With the cart empty there is nothing left to cancel and the button is disabled.
        cancelar->click();
        QVERIFY(pagina->estado().carritoPc.empty());
        QCOMPARE(cobrar->text(), QStringLiteral("Cobrar  $0.00"));
        QVERIFY(!cancelar->isEnabled());
    }

    // Columns need a section of at least 780 and a layout (the section less
    // the page's margins) of at least 760; the switch moves the panels and
    // keeps the search field, its text and its focus, and the catalogue.
    void disposicionPorAncho_data() {
        // The margins decide the rows: they take 36 from a section of 780 to 796 and 56 from one
        // of 1000 or 1400. So 780 meets the section's limit but leaves a layout of 744, 795 leaves
        // 759, and 796 is the first width that leaves 760 and gets columns.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("columnas");
        QTest::addColumn<int>("anchoCarrito"); // 0: the full width, under the catalogue
        QTest::newRow("759") << 759 << false << 0;
        QTest::newRow("760") << 760 << false << 0;
        QTest::newRow("779") << 779 << false << 0;
        QTest::newRow("780, layout 744") << 780 << false << 0;
        QTest::newRow("795, layout 759") << 795 << false << 0;
        QTest::newRow("796, layout 760") << 796 << true << 320;
        QTest::newRow("1000, layout 944") << 1000 << true << 321;
        QTest::newRow("1400, layout 1344") << 1400 << true << 390;
    }
    void disposicionPorAncho() {
        QFETCH(int, ancho);
        QFETCH(bool, columnas);
        QFETCH(int, anchoCarrito);
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        pagina->estado().productosInventario = Json::array({producto(31, "Gasas", 4.5, 3)});
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        // Starts in columns with the field focused and a text typed, so a narrow row makes the
        // layout switch under a user who is typing.
        QVERIFY(anchoDeSeccion(*pagina, *seccion, 1200));
        QVERIFY(seccion->disposicion()->enColumnas());
        QLineEdit *campo = seccion->campoBusqueda();
        campo->activateWindow();
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        QTest::keyClicks(campo, QStringLiteral("gas"));
        // QPointer turns null when its widget is deleted. The later checks of it therefore show
        // that the card itself survived the move and was not replaced by one that looks the same.
        const QPointer<QWidget> tarjeta = seccion->findChild<venta::ProductoRapidoCard *>();
        QVERIFY(tarjeta);

        QVERIFY(anchoDeSeccion(*pagina, *seccion, ancho));
        const QWidget *caja = seccion->findChild<QWidget *>(QStringLiteral("ventasCajaPos"));
        QVERIFY(caja);
        const QWidget *catalogo = seccion->findChild<QWidget *>(QStringLiteral("columnaCatalogoVenta"));
        QVERIFY(catalogo);
        const QWidget *carrito = seccion->findChild<QWidget *>(QStringLiteral("panelCarritoVenta"));
        QTRY_COMPARE(seccion->disposicion()->enColumnas(), columnas);
        // The rule is asked again with the widths the widgets really have, so the layout and
        // _columnasCajaPosPc cannot drift apart unnoticed.
        QCOMPARE(venta::_columnasCajaPosPc(seccion->width(), caja->width()), columnas);
        if (columnas) {
            QTRY_COMPARE(carrito->width(), anchoCarrito);
            QCOMPARE(carrito->y(), catalogo->y());
            // right() is x plus width minus 1, so in a box 760 wide a cart of 320 that touches the
            // right edge starts at 440 and ends at 759.
            QCOMPARE(carrito->geometry().right(), caja->width() - 1);
            QVERIFY(catalogo->geometry().right() < carrito->x());
        } else {
            QTRY_COMPARE(carrito->width(), caja->width());
            QVERIFY(carrito->y() > catalogo->geometry().bottom());
        }
        QCOMPARE(seccion->campoBusqueda(), campo);
        QCOMPARE(campo->text(), QStringLiteral("gas"));
        QVERIFY(campo->hasFocus());
        QVERIFY(tarjeta);

        // And back to columns, still the same field.
        QVERIFY(anchoDeSeccion(*pagina, *seccion, 1200));
        QTRY_VERIFY(seccion->disposicion()->enColumnas());
        QCOMPARE(campo->text(), QStringLiteral("gas"));
        QVERIFY(campo->hasFocus());
        QVERIFY(tarjeta);
    }

    void columnasPorAnchos_data() {
        QTest::addColumn<int>("seccion");
        QTest::addColumn<int>("disposicion");
        QTest::addColumn<bool>("columnas");
        // Both limits have to hold. On the page the margins make the layout the tighter one, so
        // the section's own limit is tested here with widths the page does not give: a section of
        // 779 beside a layout of 1000.
        QTest::newRow("both at their limit") << 780 << 760 << true;
        QTest::newRow("section one short") << 779 << 1000 << false;
        QTest::newRow("layout one short") << 2000 << 759 << false;
        QTest::newRow("both short") << 760 << 740 << false;
    }
    void columnasPorAnchos() {
        QFETCH(int, seccion);
        QFETCH(int, disposicion);
        QFETCH(bool, columnas);
        QCOMPARE(venta::_columnasCajaPosPc(seccion, disposicion), columnas);
    }

    void estadosVacios() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        auto piezas = [seccion] { return seccion->findChild<dashboard::StatusPill *>(QStringLiteral("piezasCarritoVenta")); };
        QVERIFY(visibleEn(seccion, "catalogoVentaVacio"));
        QVERIFY(!visibleEn(seccion, "catalogoVentaRapida"));
        auto *vacio = seccion->findChild<dashboard::EmptyState *>(QStringLiteral("catalogoVentaVacio"));
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin productos para vender"));
        QVERIFY(visibleEn(seccion, "carritoVentaVacio"));
        QVERIFY(!visibleEn(seccion, "lineasCarritoVenta"));
        QCOMPARE(PRESENTE(seccion->findChild<dashboard::EmptyState *>(QStringLiteral("carritoVentaVacio")))->tituloTexto(),
                 QStringLiteral("Carrito vacio"));
        QCOMPARE(PRESENTE(piezas())->etiqueta()->texto(), QStringLiteral("0 pieza(s)"));
        QCOMPARE(piezas()->color(), QColor(paleta::pizarra));
        // No sale today: the table's empty state.
        const auto *ventasHoy = seccion->findChild<QWidget *>(QStringLiteral("panelVentasHoy"));
        QVERIFY(ventasHoy->isVisibleTo(seccion));
        QCOMPARE(PRESENTE(ventasHoy->findChild<dashboard::EmptyState *>())->tituloTexto(), QStringLiteral("Sin resultados"));

        pagina->estado().productosInventario = Json::array({producto(31, "Gasas", 4.5, 3)});
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        QVERIFY(visibleEn(seccion, "catalogoVentaRapida"));
        QVERIFY(!visibleEn(seccion, "catalogoVentaVacio"));
        PRESENTE(seccion->findChild<venta::ProductoRapidoCard *>())->agregar()->click();
        QCOMPARE(pagina->estado().carritoPc.size(), 1u);
        QVERIFY(visibleEn(seccion, "lineasCarritoVenta"));
        QVERIFY(!visibleEn(seccion, "carritoVentaVacio"));
        QCOMPARE(PRESENTE(piezas())->etiqueta()->texto(), QStringLiteral("1 pieza(s)"));
        QCOMPARE(piezas()->color(), QColor(paleta::verde));

        // A search text no product matches empties the catalogue.
        QTest::keyClicks(seccion->campoBusqueda(), QStringLiteral("zzz"));
        QVERIFY(visibleEn(seccion, "catalogoVentaVacio"));
        QVERIFY(!visibleEn(seccion, "catalogoVentaRapida"));

        PRESENTE(seccion->findChild<QPushButton *>(QStringLiteral("cancelarVenta")))->click();
        QVERIFY(visibleEn(seccion, "carritoVentaVacio"));
        QVERIFY(!visibleEn(seccion, "lineasCarritoVenta"));
        QCOMPARE(PRESENTE(piezas())->color(), QColor(paleta::pizarra));
    }

    // The summary lines show the cart in cents; tax and discount are always $0.00.
    void lineasDeResumen() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        auto monto = [seccion](const char *nombre) {
            auto *linea = seccion->findChild<venta::ResumenCobroLinea *>(QLatin1String(nombre));
            return linea ? linea->monto() : nullptr;
        };
        QCOMPARE(PRESENTE(monto("subtotalCarritoVenta"))->text(), QStringLiteral("$0.00"));
        venta::CarritoPc &carrito = pagina->mostrador().carrito;
        // The prices test the rounding. Product 6 comes twice and makes one line of 0.20; with
        // 0.20 for product 8 and 2.675 for product 9 the total is 3.075. A double holds 2.675 as
        // slightly less, so rounding it directly would give 2.67 and $3.07; the cart must give
        // 2.68 and $3.08.
        for (const Json &p : {producto(6, "A", 0.1, 1), producto(6, "A", 0.1, 1), producto(8, "B", 0.2, 1),
                              producto(9, "C", 2.675, 1)})
            carrito.agregarProductoCarritoPc(p);
        QCOMPARE(monto("subtotalCarritoVenta")->text(), QStringLiteral("$3.08"));
        QCOMPARE(PRESENTE(monto("impuestoCarritoVenta"))->text(), QStringLiteral("$0.00"));
        QCOMPARE(PRESENTE(monto("descuentoCarritoVenta"))->text(), QStringLiteral("$0.00"));
        QCOMPARE(monto("descuentoCarritoVenta")->palette().color(QPalette::WindowText), QColor(paleta::rojo));
        QCOMPARE(PRESENTE(seccion->findChild<QLabel *>(QStringLiteral("totalCarritoVenta")))->text(), QStringLiteral("$3.08"));
        QCOMPARE(PRESENTE(seccion->findChild<QPushButton *>(QStringLiteral("cobrarVenta")))->text(),
                 QStringLiteral("Cobrar  $3.08"));
        tablero::asentar(); // the lines of earlier refills go
        QStringList importes;
        // findChildren also returns rows that were replaced and not yet deleted, so without the
        // wait above the list could hold extra amounts. The three amounts add up to the $3.08
        // shown as the total.
        for (const QLabel *l : seccion->findChildren<QLabel *>(QStringLiteral("importeLineaCarrito")))
            importes << l->text();
        QCOMPARE(importes, QStringList({"$0.20", "$0.20", "$2.68"}));
    }

    // The chip of the sale's method is the selected one; a tap, also on the
    // selected chip, sets the method; a cancelled sale keeps it.
    void metodosDePago() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        PcDashboardPageState &estado = pagina->estado();
        // Gives all the selected chips and not the first one, so no selection or two at once would
        // fail the comparison too.
        auto elegidos = [seccion] {
            QStringList lista;
            for (const auto *chip : seccion->findChildren<venta::MetodoPagoTile *>())
                if (chip->seleccionado())
                    lista << chip->etiqueta();
            return lista;
        };
        auto chip = [seccion](const char *etiqueta) {
            return seccion->findChild<venta::MetodoPagoTile *>(QStringLiteral("metodoPago") + QLatin1String(etiqueta));
        };
        QCOMPARE(elegidos(), QStringList{"Efectivo"});
        PRESENTE(chip("Tarjeta"))->click();
        QCOMPARE(estado.metodoPagoVentaPc, QStringLiteral("Tarjeta"));
        QCOMPARE(elegidos(), QStringList{"Tarjeta"});
        // A plain checkable button would switch off at a second tap; this chip has to stay
        // selected, so the sale keeps a method.
        chip("Tarjeta")->click();
        QCOMPARE(elegidos(), QStringList{"Tarjeta"});
        // The cancel button is disabled with an empty cart, so a line has to be there before it
        // can be pressed.
        pagina->mostrador().carrito.agregarProductoCarritoPc(producto(31, "Gasas", 4.5, 3));
        PRESENTE(seccion->findChild<QPushButton *>(QStringLiteral("cancelarVenta")))->click();
        QCOMPARE(estado.metodoPagoVentaPc, QStringLiteral("Tarjeta"));
        PRESENTE(chip("Mixto"))->click();
        QCOMPARE(elegidos(), QStringList{"Mixto"});
        // Set from elsewhere, the chips follow.
        estado.metodoPagoVentaPc = QStringLiteral("Efectivo");
        estado.notificar(PcDashboardPageState::Parte::venta);
        QCOMPARE(elegidos(), QStringList{"Efectivo"});
    }

    // "Actualizar" loads the inventory again (not silently): "Cargando..."
    // with a spinner and disabled while it runs, then the new products.
    void actualizarRecargaInventario() {
        const QString ruta = QStringLiteral("/api/inventario/listar");
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.on("GET", ruta, ScriptedReply::json(Json{{"ok", true}, {"medicamentos", Json::array({producto(70, "Vendas", 9, 0)})}}));
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        auto *actualizar = seccion->findChild<QPushButton *>(QStringLiteral("actualizarInventarioVenta"));
        auto *girando = seccion->findChild<IndicadorProgreso *>(QStringLiteral("cargandoInventarioVenta"));
        QCOMPARE(actualizar->text(), QStringLiteral("Actualizar"));
        QVERIFY(actualizar->isEnabled());
        QVERIFY(!girando->isVisible());
        QVERIFY(!seccion->findChild<venta::ProductoRapidoCard *>());

        // Set before the click, so the answer stays back and the loading state lasts as long as
        // the checks need it.
        server.hold(ruta);
        const int antes = server.count(ruta);
        actualizar->click();
        QTRY_COMPARE(server.count(ruta), antes + 1);
        QCOMPARE(server.requestsTo(ruta).last().queryValue(QStringLiteral("sucursal_id")), QStringLiteral("2"));
        QCOMPARE(actualizar->text(), QStringLiteral("Cargando..."));
        QVERIFY(!actualizar->isEnabled());
        QVERIFY(girando->isVisible());
        // stopHolding lets later requests pass; the one already held still waits until release
        // sends its answer.
        server.stopHolding(ruta);
        QVERIFY(server.release(ruta));
        QTRY_COMPARE(actualizar->text(), QStringLiteral("Actualizar"));
        QVERIFY(actualizar->isEnabled());
        QVERIFY(!girando->isVisible());
        auto *tarjeta = seccion->findChild<venta::ProductoRapidoCard *>();
        QVERIFY(tarjeta);
        QCOMPARE(tarjeta->stock()->text(), QStringLiteral("Stock: 0"));
        QVERIFY(!tarjeta->agregar()->isEnabled());
    }

    // The cards are kept while the search changes: each one shows the
    // product now in its place, and its "Agregar" adds that product.
    void tarjetasSiguenLaBusqueda() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        PcDashboardPageState &estado = pagina->estado();
        Json productos = Json::array();
        // Sixteen products, gauzes and bandages in turn, so a search for either takes products
        // from alternate places and the kept cards have to change theirs. Gasa 2 has no stock. The
        // text passed as c_str() lives until the end of the statement, by which time producto has
        // copied it.
        for (int i = 1; i <= 8; ++i) {
            productos.push_back(producto(300 + i, ("Gasa " + std::to_string(i)).c_str(), i, i == 2 ? 0 : i));
            productos.push_back(producto(400 + i, ("Venda " + std::to_string(i)).c_str(), 10 + i, 5));
        }
        productos[0]["imagen_url"] = "/uploads/gasa1.png";
        estado.productosInventario = productos;
        estado.notificar(PcDashboardPageState::Parte::inventario);
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        QLineEdit *campo = seccion->campoBusqueda();
        QCOMPARE(catalogoDifiere(*seccion, estado), QString());

        // The texts go from one kind of product to the other, to no filter, to no match and back,
        // so cards change their product, leave the grid and return to it.
        for (const QString &texto : {QStringLiteral("venda"), QStringLiteral("gasa"), QString(), QStringLiteral("zzz"),
                                     QStringLiteral("3"), QString()}) {
            // clear() is not an edit by the user, and QLineEdit reports textEdited for typed
            // changes only. For an empty text an "a" is typed and removed, so the empty search
            // also comes from the keyboard.
            campo->clear();
            QTest::keyClicks(campo, texto.isEmpty() ? QStringLiteral("a") : texto);
            if (texto.isEmpty())
                QTest::keyClick(campo, Qt::Key_Backspace);
            QCOMPARE(estado.busquedaVenta, texto);
            QCOMPARE(catalogoDifiere(*seccion, estado), QString());
        }

        // A new list of the same products: a stock gone to 0, a picture gone.
        productos[1]["existencia"] = 0;
        // The first product is Gasa 1, the second Venda 1. Their ids and names stay the same, so a
        // card that compared just those would keep showing the old stock and picture.
        productos[0].erase("imagen_url");
        estado.productosInventario = productos;
        estado.notificar(PcDashboardPageState::Parte::inventario);
        QCOMPARE(catalogoDifiere(*seccion, estado), QString());

        QTest::keyClicks(campo, QStringLiteral("venda"));
        const QLayout *cuadricula = PRESENTE(seccion->findChild<QWidget *>(QStringLiteral("catalogoVentaRapida")))->layout();
        auto *segunda = qobject_cast<venta::ProductoRapidoCard *>(cuadricula->itemAt(1)->widget());
        // A copy taken before the click, so the comparison holds even if the click makes the
        // section refill the card.
        const Json elegido = segunda->producto();
        QVERIFY(json::texto(json::campo(elegido, "nombre")).startsWith(QStringLiteral("Venda")));
        segunda->agregar()->click();
        QCOMPARE(estado.carritoPc.size(), 1u);
        QCOMPARE(json::campo(estado.carritoPc[0], "codigo"), json::campo(elegido, "codigo"));
        QCOMPARE(catalogoDifiere(*seccion, estado), QString());
    }

    // Cards coming back into the grid keep the focus where it was: a
    // keyboard user on a card's "Agregar" stays on it.
    void tarjetasVuelvenSinMoverElFoco() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        PcDashboardPageState &estado = pagina->estado();
        Json productos = Json::array({producto(301, "Gasa 1", 1, 5), producto(302, "Venda 1", 2, 5)});
        estado.productosInventario = productos;
        estado.busquedaVenta = QStringLiteral("gasa");
        estado.notificar(PcDashboardPageState::Parte::inventario);
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        // QApplication::focusWidget reports a widget of the active window; without this the wait
        // for the focus could run out.
        QApplication::setActiveWindow(pagina.get());
        const QLayout *cuadricula = PRESENTE(seccion->findChild<QWidget *>(QStringLiteral("catalogoVentaRapida")))->layout();
        QCOMPARE(cuadricula->count(), 1);
        QPushButton *agregar = qobject_cast<venta::ProductoRapidoCard *>(cuadricula->itemAt(0)->widget())->agregar();
        agregar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), agregar);

        // Five more gauzes match the search, so five cards enter beside the first: 1 + 5 gives the
        // 6 checked below. Showing or inserting a card must not pull the focus from the button of
        // the first one.
        for (int i = 2; i <= 6; ++i)
            productos.push_back(producto(300 + i, ("Gasa " + std::to_string(i)).c_str(), i, 5));
        estado.productosInventario = productos;
        estado.notificar(PcDashboardPageState::Parte::inventario);
        QCOMPARE(catalogoDifiere(*seccion, estado), QString());
        QCOMPARE(cuadricula->count(), 6);
        QCOMPARE(QApplication::focusWidget(), agregar);
    }

    // Rows are built again only for the lines that changed: each row still
    // shows its line, and its buttons change that line.
    void filasSiguenAlCarrito() {
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        PcDashboardPageState &estado = pagina->estado();
        auto *seccion = pagina->findChild<SeccionVentas *>();
        QVERIFY(seccion);
        venta::CarritoPc &carrito = pagina->mostrador().carrito;
        const QLayout *columna = PRESENTE(seccion->findChild<QWidget *>(QStringLiteral("lineasCarritoVenta")))->layout();
        // Finds the button by the row's present place, since rows move up when one above them
        // goes; a kept pointer could belong to another line or to a deleted row.
        auto boton = [&](int fila, const char *nombre) {
            return columna->itemAt(fila)->widget()->findChild<QPushButton *>(QLatin1String(nombre));
        };
        for (const Json &p :
             {producto(51, "Gasas", 4.5, 9), producto(52, "Vendas", 9, 9), producto(53, "Suero", 20, 9)})
            carrito.agregarProductoCarritoPc(p);
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());
        carrito.agregarProductoCarritoPc(producto(52, "Vendas", 9, 9));
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());

        PRESENTE(boton(2, "agregarLineaCarrito"))->click();
        QCOMPARE(venta::cantidadLineaCarritoPc(estado.carritoPc[2]), qint64(2));
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());
        // The first line goes: the rows after it move up and act on their own lines.
        PRESENTE(boton(0, "quitarLineaCarrito"))->click();
        // The pressed button belongs to the row that went, so that row may be deleted only after
        // the click has finished; the wait lets this happen before the rows are looked at.
        tablero::asentar();
        QCOMPARE(codigos(estado.carritoPc), QStringList({"52 x2", "53 x2"}));
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());
        // Row 1 was row 2 before. Its line has two pieces, so the same button that removed the
        // first line, which had one, lowers this one from 2 to 1.
        PRESENTE(boton(1, "quitarLineaCarrito"))->click();
        QCOMPARE(codigos(estado.carritoPc), QStringList({"52 x2", "53 x1"}));
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());
        carrito.vaciarCarritoPc();
        tablero::asentar();
        QCOMPARE(carritoDifiere(*seccion, estado.carritoPc), QString());
        QCOMPARE(PRESENTE(seccion->findChild<dashboard::StatusPill *>(QStringLiteral("piezasCarritoVenta")))->color(),
                 QColor(paleta::pizarra));
    }

    void quietaBajoElCiclo() {
        server.on("GET", QStringLiteral("/api/health"), [](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}});
        });
        tablero::recargaSinCambios(server);
        // Every heartbeat's reply changes the current user, so it does notify
        // (also the one the dashboard sends when it opens, whenever it lands).
        auto latidos = std::make_shared<int>(0);
        // The counter is shared with the handler because the server keeps the handler after this
        // test returns. Each reply has a higher latido, 1, 2, 3 and so on, so no two users are
        // equal.
        server.on("POST", QStringLiteral("/api/usuarios/actividad"), [latidos](const RecordedRequest &) {
            return ScriptedReply::json(
                Json{{"ok", true}, {"usuario", {{"id", 1}, {"en_uso", true}, {"latido", ++*latidos}}}});
        });
        auto pagina = ventaprueba::enVentas(admin(), sucursales());
        pagina->resize(1280, 500);
        PcDashboardPageState &estado = pagina->estado();
        Json productos = Json::array();
        // The codes run from 901 to 909 and then 9010, 9011 and 9012, so the text typed below,
        // 9012, is the code of the last product.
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
        QScrollBar *barra = PRESENTE(seccion->findChild<QScrollArea *>())->verticalScrollBar();
        QTRY_VERIFY(barra->maximum() > 100);
        // Halfway, with room above and below, so a jump to either end would change the value.
        barra->setValue(barra->maximum() / 2);
        const int desplazado = barra->value();
        // Both pointers turn null if their button is deleted, which is how the test notices that
        // the catalogue or the cart was rebuilt. The catalogue's is checked just after the first
        // key, as longer texts can leave fewer products in the grid and its card may go.
        const QPointer<QPushButton> agregarCatalogo =
            PRESENTE(seccion->findChild<QWidget *>(QStringLiteral("catalogoVentaRapida")))->findChild<QPushButton *>();
        const QPointer<QPushButton> lineaCarrito =
            PRESENTE(seccion->findChild<QWidget *>(QStringLiteral("panelCarritoVenta")))
                ->findChild<QPushButton *>(QStringLiteral("quitarLineaCarrito"));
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

        // One key goes in before the health check, one after it and one during the full load; a
        // refill that replaced the field or its text would lose a character or the focus, and the
        // text would not end as 9012.
        QTest::keyClicks(campo, QStringLiteral("0"));
        auto salud = ciclo.verificarServidor();
        QTRY_VERIFY(salud.isReady());
        QTest::keyClicks(campo, QStringLiteral("1"));
        for (int i = 0; i < 3; ++i) {
            auto tick = ciclo.consumirScannerCuenta();
            QTRY_VERIFY(tick.isReady());
        }
        auto carga = ciclo.cargarTodo();
        // Waits for the load to be under way, so the last key is typed in the middle of it.
        QTRY_VERIFY(estado.cargando);
        QTest::keyClicks(campo, QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(carga.isReady(), 10000);
        tablero::asentar();

        QCOMPARE(campo->text(), QStringLiteral("9012"));
        QCOMPARE(estado.busquedaVenta, QStringLiteral("9012"));
        QVERIFY(campo->hasFocus());
        QCOMPARE(pagina->findChild<SeccionVentas *>(), seccion);
        // The load must leave the section in place: the page's content still holds the same
        // object, not an equal one built after the load.
        QCOMPARE(pagina->contenido()->actual(), seccion);
        QVERIFY(lineaCarrito);
        QCOMPARE(barra->value(), desplazado);
        // Enter was not pressed, so the typed code is a filter and adds nothing to the twelve
        // lines.
        QCOMPARE(estado.carritoPc.size(), 12u);
    }
};

BOTICEL_PRUEBA_MAIN(TestSeccionVentas)
#include "test_seccion_ventas.moc"
