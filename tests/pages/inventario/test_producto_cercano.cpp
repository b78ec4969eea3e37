// The "Producto cercano" and "Mapa de sucursales" panels on the real
// dashboard against the stand-in server: the search's refusals shown as the
// panel's notice, the results in the server's order with their distances
// and stock, the map of the origin and the nearest located branch, and the
// chain map with its state pills.

#include "pages/dashboard/ciclo.h"
#include "pages/inventario/cadena_prueba.h"
#include "pages/inventario/mapa_sucursales.h"
#include "pages/inventario/producto_cercano.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"
#include "support/principal_pruebas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using cadenaprueba::abrir;

namespace {

const QString kCercano = QStringLiteral("/api/multisucursal/producto-cercano");

// The notice's text (its icon aside).
QString avisoDe(const ProductoCercanoPanel &panel) {
    const QWidget *aviso = panel.aviso();
    if (!aviso)
        return QString();
    // A label of one character is taken for the icon and skipped, so a notice whose whole text
    // were one character would not be found here.
    for (auto *l : aviso->findChildren<QLabel *>()) {
        if (l->text().size() > 1)
            return l->text();
    }
    // The text may sit in a cropped label instead of a QLabel, so both kinds are searched.
    for (auto *l : aviso->findChildren<EtiquetaRecortada *>()) {
        if (!l->texto().isEmpty())
            return l->texto();
    }
    // A missing notice and one without text both give an empty string. The tests wait for a notice
    // by waiting for a non-empty text, and compare with QString() when none should be shown.
    return QString();
}

// Reads a cell whichever widget it holds, a pill or a cropped label. Another kind of widget, or
// none, gives an empty string, because qobject_cast of a null pointer is null; a wrong cell then
// shows up as a failed comparison instead of a crash.
QString textoCelda(const dashboard::TablaDatos *tabla, int fila, int columna) {
    QWidget *celda = tabla->celda(fila, columna);
    if (auto *pill = qobject_cast<dashboard::StatusPill *>(celda))
        return pill->etiqueta()->texto();
    if (auto *texto = qobject_cast<EtiquetaRecortada *>(celda))
        return texto->texto();
    return QString();
}

} // namespace

class TestProductoCercano final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    Json sucursales;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        // Tile requests get a 404, so the maps are judged by their points and camera and not by
        // images. Other paths without a script get a plain ok.
        server.setFallback([](const RecordedRequest &r) {
            if (r.path.startsWith(QLatin1String("/tiles/")))
                return ScriptedReply::raw(404, "no");
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }
    void init() {
        // sinServidor() points the program at a server that is switched off, so the working one
        // has to be set again before every test.
        QVERIFY(testenv::usarServidor(server));
        server.clearRequests();
        // One branch for each case: Matriz is active and located, Norte has no coordinates, and
        // Cerrada is located but inactive. A branch without the "activa" key counts as active,
        // which is why the origin list in resultados() has two entries.
        sucursales = Json::parse(R"([
            {"id":1,"nombre":"Matriz","farmacia_id":3,"latitud":19.43,"longitud":-99.13},
            {"id":2,"nombre":"Norte","farmacia_id":3},
            {"id":3,"nombre":"Cerrada","farmacia_id":3,"activa":false,"latitud":19.5,"longitud":-99.2}])");
    }
    // The test's page is a local and is already destroyed here, so the wait is a static call. The
    // current user is shared by the whole program and would otherwise carry over into the next
    // test.
    void cleanup() {
        cadenaprueba::cerrarDialogos();
        ApiService::aplicarUsuarioActual(nullptr);
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void consultaVacia() {
        auto pagina = abrir(tablero::administrador(), sucursales);
        ProductoCercanoPanel panel(*pagina);
        panel.show();
        // A leftover result is planted first, so that finding the list empty afterwards proves the
        // refusal cleared it.
        pagina->estado().resultadosProductoCercano = Json::parse(R"([{"id":1}])");
        QTest::keyClicks(panel.consulta(), QStringLiteral("   "));
        QTest::keyClick(panel.consulta(), Qt::Key_Return);
        QCOMPARE(avisoDe(panel), QStringLiteral("Escribe nombre o codigo del producto."));
        QVERIFY(pagina->estado().resultadosProductoCercano.empty());
        QCOMPARE(server.count(kCercano), 0);
    }

    // "Buscar desde" lists the active branches; the chosen one goes with
    // the search, and the map shows it as the origin next to the first
    // located result.
    void resultados() {
        // Each row carries a rule. Norte has stock 0, distance 0 and no address; Sur uses the
        // other spellings of the keys ("sucursal", "stock", "distancia"); Ajena belongs to
        // pharmacy 99 and must be dropped; Lejos sends its numbers as text.
        server.on("GET", kCercano, ScriptedReply::json(Json::parse(R"({"ok":true,"sucursales":[
            {"id":2,"nombre":"Norte","farmacia_id":3,"existencia":0,"distancia_km":0},
            {"id":5,"sucursal":"Sur","farmacia_id":3,"stock":4,"distancia":2.345,"latitud":19.3,"longitud":-99.2,
             "direccion":"Av. Sur 9"},
            {"id":6,"nombre":"Ajena","farmacia_id":99,"stock":9},
            {"id":7,"nombre":"Lejos","farmacia_id":3,"stock":"3","distancia_km":"12.4","latitud":20,"longitud":-98}
        ]})")));
        auto pagina = abrir(tablero::administrador(), sucursales);
        ProductoCercanoPanel panel(*pagina);
        panel.show();
        QComboBox *origen = panel.origen();
        QCOMPARE(origen->count(), 2);
        QCOMPARE(origen->itemText(1), QStringLiteral("Norte"));
        QCOMPARE(origen->currentIndex(), -1);
        origen->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        Q_EMIT origen->activated(0);
        QCOMPARE(pagina->estado().sucursalBusquedaCercanaId, 1);

        // Holding the reply keeps the search running long enough to check the disabled button and
        // the progress indicator.
        server.hold(kCercano);
        QTest::keyClicks(panel.consulta(), QStringLiteral(" paracetamol "));
        QTest::mouseClick(panel.buscar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kCercano), 1);
        QVERIFY(!panel.buscar()->isEnabled());
        QVERIFY(PRESENTE(panel.findChild<IndicadorProgreso *>(QStringLiteral("buscandoProductoCercano")))->isVisible());
        // A second search while it runs (Enter in the field) ends at once,
        // sending nothing.
        auto otra = buscarProductoCercanoPc(*pagina, QStringLiteral("ibuprofeno"));
        QVERIFY(otra.isReady());
        // The spaces typed around the word are gone from the query, and the branch sent is the one
        // chosen as origin.
        const RecordedRequest pedido = server.requestsTo(kCercano).first();
        QCOMPARE(pedido.queryValue(QStringLiteral("buscar")), QStringLiteral("paracetamol"));
        QCOMPARE(pedido.queryValue(QStringLiteral("sucursal_id")), QStringLiteral("1"));
        QVERIFY(server.release(kCercano));
        server.stopHolding(kCercano);
        // The button is enabled again when the search ends; the table is read after that.
        QTRY_VERIFY(panel.buscar()->isEnabled());

        auto *tabla = qobject_cast<dashboard::TablaDatos *>(panel.tabla());
        QVERIFY(tabla);
        QCOMPARE(tabla->titulos(), (QStringList{"Sucursal", "Existencia", "Distancia", "Direccion"}));
        // Four rows came in the reply and three are listed, since Ajena is of another pharmacy.
        QCOMPARE(tabla->filas(), 3);
        QCOMPARE(textoCelda(tabla, 0, 0), QStringLiteral("Norte"));
        QCOMPARE(textoCelda(tabla, 0, 1), QStringLiteral("0 pza(s)"));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(0, 1))->color(), QColor(paleta::rojo));
        QCOMPARE(textoCelda(tabla, 0, 2), QStringLiteral("Misma zona"));
        QCOMPARE(textoCelda(tabla, 0, 3), QStringLiteral("Sin direccion"));
        QCOMPARE(textoCelda(tabla, 1, 0), QStringLiteral("Sur"));
        QCOMPARE(textoCelda(tabla, 1, 1), QStringLiteral("4 pza(s)"));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(1, 1))->color(), QColor(paleta::verde));
        // 2.345 km is shown with one decimal and the 12.4 km of Lejos with none. Where the change
        // falls between those two values is not fixed by this test.
        QCOMPARE(textoCelda(tabla, 1, 2), QStringLiteral("2.3 km"));
        QCOMPARE(textoCelda(tabla, 1, 3), QStringLiteral("Av. Sur 9"));
        QCOMPARE(textoCelda(tabla, 2, 1), QStringLiteral("3 pza(s)"));
        QCOMPARE(textoCelda(tabla, 2, 2), QStringLiteral("12 km"));
        QCOMPARE(avisoDe(panel), QString());

        auto *mapa = qobject_cast<MapaTiles *>(panel.mapa());
        QVERIFY(mapa);
        QCOMPARE(mapa->height(), 220);
        // The two points are Matriz, the chosen origin, and Sur. Norte comes first in the reply
        // but has no coordinates, and Lejos is located but comes after Sur.
        QCOMPARE(mapa->puntos().size(), 2);
        QCOMPARE(mapa->puntos().at(0).etiqueta, QStringLiteral("Origen"));
        QCOMPARE(mapa->puntos().at(1).etiqueta, QStringLiteral("Sur"));
        QCOMPARE(mapa->camara().zoom(), 12);

        // An origin without coordinates: the target alone at zoom 15.
        origen->setCurrentIndex(1);
        Q_EMIT origen->activated(1);
        // The map follows the new origin using the results already held, without another search by
        // the test. It is fetched again because the panel may have put another widget in its
        // place.
        mapa = qobject_cast<MapaTiles *>(panel.mapa());
        QVERIFY(mapa);
        QCOMPARE(mapa->puntos().size(), 1);
        QCOMPARE(mapa->puntos().at(0).etiqueta, QStringLiteral("Sur"));
        QCOMPARE(mapa->camara().zoom(), 15);
    }

    void sinUbicacion() {
        // Neither branch can be placed: Norte has no coordinates and Polo's latitude of 95 is
        // beyond the limit of 90. No origin is chosen either, so the map gives way to the empty
        // card while the table still lists both rows.
        server.on("GET", kCercano, ScriptedReply::json(Json::parse(R"({"ok":true,"sucursales":[
            {"id":2,"nombre":"Norte","farmacia_id":3,"stock":2},
            {"id":8,"nombre":"Polo","farmacia_id":3,"stock":2,"latitud":95,"longitud":-99}]})")));
        auto pagina = abrir(tablero::administrador(), sucursales);
        ProductoCercanoPanel panel(*pagina);
        panel.show();
        QTest::keyClicks(panel.consulta(), QStringLiteral("gasas"));
        QTest::keyClick(panel.consulta(), Qt::Key_Return);
        QTRY_VERIFY(panel.tabla());
        auto *vacio = qobject_cast<dashboard::EmptyState *>(panel.mapa());
        QVERIFY(vacio);
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin ubicacion"));
        QCOMPARE(qobject_cast<dashboard::TablaDatos *>(panel.tabla())->filas(), 2);
    }

    void rechazos_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("aviso");
        // Three ways to end without results: the server's own text is shown as it came, an
        // accepted search with an empty list gets a notice of its own, and an empty error text
        // falls back to a general one.
        QTest::newRow("error del servidor")
            << 404 << QByteArray(R"({"ok":false,"error":"Producto no encontrado"})") << "Producto no encontrado";
        QTest::newRow("ok sin sucursales")
            << 200 << QByteArray(R"({"ok":true,"sucursales":[]})") << "No hay sucursales con existencia.";
        QTest::newRow("error vacio") << 500 << QByteArray(R"({"ok":false,"error":""})")
                                     << "No se pudo buscar el producto.";
    }
    void rechazos() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        server.on("GET", kCercano, ScriptedReply::raw(estado, cuerpo, "application/json"));
        auto pagina = abrir(cadenaprueba::encargado(), sucursales);
        ProductoCercanoPanel panel(*pagina);
        panel.show();
        // The planted result is announced so that the panel can show it; the refused search must
        // then leave neither a table nor a stored list.
        pagina->estado().resultadosProductoCercano = Json::parse(R"([{"id":1}])");
        pagina->estado().notificar();
        QTest::keyClicks(panel.consulta(), QStringLiteral("x"));
        QTest::mouseClick(panel.buscar(), Qt::LeftButton);
        QTRY_VERIFY(!avisoDe(panel).isEmpty());
        QTEST(avisoDe(panel), "aviso");
        QVERIFY(!panel.tabla());
        QVERIFY(pagina->estado().resultadosProductoCercano.empty());
        QVERIFY(!SnackBar::currentOn(pagina.get()));
    }

    void sinServidor() {
        auto pagina = abrir(tablero::administrador(), sucursales);
        ProductoCercanoPanel panel(*pagina);
        panel.show();
        QCOMPARE(panel.estadoServidor()->etiqueta()->texto(), QStringLiteral("En linea"));
        QCOMPARE(panel.estadoServidor()->color(), QColor(paleta::verde));
        pagina->estado().servidorOnline = false;
        // The panel reacts to the notification and not to the write of the field, and this one
        // names the connection part alone, so the pill has to listen to that part.
        pagina->estado().notificar(PcDashboardPageState::Parte::conexion);
        QCOMPARE(panel.estadoServidor()->etiqueta()->texto(), QStringLiteral("Sin conexion"));
        QCOMPARE(panel.estadoServidor()->color(), QColor(paleta::ambar));

        testenv::usarServidorApagado();
        QTest::keyClicks(panel.consulta(), QStringLiteral("x"));
        QTest::keyClick(panel.consulta(), Qt::Key_Return);
        QTRY_VERIFY(!avisoDe(panel).isEmpty());
        // Just the start is compared, because the rest is the text of the network failure itself.
        QVERIFY2(avisoDe(panel).startsWith(QStringLiteral("Error buscando producto cercano: ")),
                 qPrintable(avisoDe(panel)));
    }

    // The chain map: located branches on the map in list order (an inactive
    // one too), pills from the board's states, and the fallbacks.
    void mapaDeLaCadena() {
        auto pagina = abrir(tablero::administrador(), sucursales);
        // Matriz takes its colour from the state text. Norte is named through "sucursal" and
        // carries both a colour and a state, and its pill shows the colour. Cerrada gets a pill
        // although the branch is inactive.
        pagina->estado().tableroMultisucursal = Json::parse(R"({"estado_sucursales":[
            {"nombre":"Matriz","estado":"Stock bajo"},{"sucursal":"Norte","estado_color":"azul","estado":"Agotado"},
            {"nombre":"Cerrada","estado":"Conteo"}]})");
        MapaSucursalesPanel panel(*pagina);
        panel.show();
        auto *mapa = qobject_cast<MapaTiles *>(panel.area());
        QVERIFY(mapa);
        QCOMPARE(mapa->height(), 280);
        QCOMPARE(mapa->puntos().size(), 2);
        QCOMPARE(mapa->puntos().at(0).etiqueta, QStringLiteral("Matriz"));
        QCOMPARE(mapa->puntos().at(1).etiqueta, QStringLiteral("Cerrada"));
        QCOMPARE(mapa->camara().zoom(), 12);
        QList<QColor> colores;
        QStringList nombres;
        // The pills are collected in child order, so the comparison below also fixes the order in
        // which they are shown.
        for (auto *p : panel.pastillas()->findChildren<dashboard::StatusPill *>()) {
            nombres.append(p->etiqueta()->texto());
            colores.append(p->color());
        }
        QCOMPARE(nombres, (QStringList{"Matriz", "Norte", "Cerrada"}));
        QCOMPARE(colores, (QList<QColor>{QColor(paleta::ambar), QColor(paleta::azul), QColor(0xFF7C3AED)}));

        // The map keeps where the user moved it while its points stay, also
        // when the board builds the panel again.
        mapa->setCamara(mapa::Camara({10, 10}, 5));
        {
            // The second panel finds the moved camera, so the position is kept outside the first
            // panel. The block destroys it again before the state is notified below.
            MapaSucursalesPanel otro(*pagina);
            auto *otroMapa = qobject_cast<MapaTiles *>(otro.area());
            QVERIFY(otroMapa);
            QCOMPARE(otroMapa->camara().zoom(), 5);
            QCOMPARE(otroMapa->camara().centro().latitud, 10.0);
        }
        pagina->estado().cargandoMultisucursal = true;
        pagina->estado().notificar();
        QCOMPARE(panel.area(), mapa);
        QVERIFY(!panel.actualizar()->isEnabled());
        QVERIFY(PRESENTE(panel.findChild<IndicadorProgreso *>(QStringLiteral("cargandoMapaSucursales")))->isVisible());
        // The flag is lowered without a notification; the panel learns of it from the next one,
        // and the button is checked after that.
        pagina->estado().cargandoMultisucursal = false;

        // No located branch: the card, and one green pill per loaded branch.
        pagina->estado().listaSucursales = Json::parse(R"([{"id":1,"nombre":"A"},{"id":2,"nombre":"B"}])");
        pagina->estado().tableroMultisucursal = Json::object();
        pagina->estado().notificar();
        auto *vacio = qobject_cast<dashboard::EmptyState *>(panel.area());
        QVERIFY(vacio);
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("Sin ubicaciones"));
        const auto pastillas = panel.pastillas()->findChildren<dashboard::StatusPill *>();
        QCOMPARE(pastillas.size(), 2);
        QCOMPARE(pastillas.first()->color(), QColor(paleta::verde));
        QVERIFY(panel.actualizar()->isEnabled());

        // A "estado_sucursales" that is not a list leaves no pills at all. That differs from a
        // board without the key, which above fell back to one pill per loaded branch.
        pagina->estado().tableroMultisucursal = Json::parse(R"({"estado_sucursales":"todas"})");
        pagina->estado().notificar();
        QVERIFY(panel.pastillas()->findChildren<dashboard::StatusPill *>().isEmpty());

        QTest::mouseClick(panel.actualizar(), Qt::LeftButton);
        QTRY_VERIFY(server.count(QStringLiteral("/api/multisucursal/tablero")) >= 1);
    }
};

// The .moc include has to stay below the class: a class with Q_OBJECT declared in a .cpp file gets
// its meta-object code from there.
BOTICEL_PRUEBA_MAIN(TestProductoCercano)
#include "test_producto_cercano.moc"
