// The inventory section on the real dashboard against the stand-in server:
// the catalogue cut to 80 rows from a model, the badge counting every
// product, the filter and "Limpiar", the general inventory's read-only rows
// and missing write tiles, and which row buttons each right gives.

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "pages/dashboard/topbar.h"
#include "pages/inventario/acciones_inventario.h"
#include "pages/inventario/inventario_prueba.h"
#include "pages/inventario/seccion_inventario.h"
#include "support/widgets_prueba.h"
#include "venta/sucursal_venta.h"
#include "widgets/config_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"
#include "support/principal_pruebas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using tablero::asentar;

using namespace inventarioprueba;

namespace {

// Titles come in child order, so the tests compare the order of the tiles too. Without a section
// the list holds one marker text, which makes the comparison fail with a readable message where a
// null pointer would crash.
QStringList titulosDeTiles(const PcDashboardPage &pagina) {
    QStringList titulos;
    const SeccionInventario *vista = seccion(pagina);
    if (!vista)
        return {QStringLiteral("<sin SeccionInventario>")};
    for (auto *t : vista->findChildren<dashboard::ConfigShortcut *>())
        titulos << t->datos().titulo;
    return titulos;
}

} // namespace

// The tests open a page for a given user, catalogue and, if wanted, branch, and then read the
// section through its table model, its texts and its selector. The server is reset before each
// test, so scripts and requests do not pass from one to the next.
class TestSeccionInventario final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() { server.reset(); }

    void ochentaFilasDeCientoVeinte() {
        auto pagina = abrir(tablero::administrador(), catalogo(120));
        SeccionInventario *s = seccion(*pagina);
        QVERIFY(s);
        QCOMPARE(s->textoBadge(), QStringLiteral("120 producto(s)"));
        auto *badge = s->findChild<dashboard::BigBadge *>();
        QVERIFY(badge);
        QCOMPARE(badge->etiqueta()->texto(), QStringLiteral("120 producto(s)"));
        dashboard::TablaLimitada *tabla = s->tabla();
        // Rows 0 to 79 are kept, so the last one is "Producto 079", while the badge above still
        // counts all 120.
        QCOMPARE(tabla->filas(), 80);
        QCOMPARE(tabla->modelo()->texto(0, 1), QStringLiteral("Producto 000"));
        QCOMPARE(tabla->modelo()->texto(79, 1), QStringLiteral("Producto 079"));
        QCOMPARE(tabla->modelo()->texto(0, 2), QStringLiteral("751000"));
        QCOMPARE(tabla->modelo()->texto(0, 3), QStringLiteral("0"));
        QCOMPARE(tabla->modelo()->texto(1, 3), QStringLiteral("1"));
        QCOMPARE(tabla->modelo()->texto(0, 4), QStringLiteral("$10.50"));
        QCOMPARE(tabla->modelo()->texto(0, 5), QStringLiteral("Boticel"));
    }

    // A keystroke refills the same table; "Limpiar" brings every row back.
    void filtroYLimpiar() {
        auto pagina = abrir(tablero::administrador(), catalogo(120));
        SeccionInventario *s = seccion(*pagina);
        QVERIFY(s);
        // The QPointer turns null if the table is destroyed, so comparing it with the section's
        // table further down proves that the filter kept the same widget.
        const QPointer<dashboard::TablaLimitada> tabla = s->tabla();
        QLineEdit *busqueda = pagina->busquedaGlobalController();
        QTest::keyClicks(busqueda, QStringLiteral("producto 11"));
        // The matches are "Producto 110" to "Producto 119", whatever the case of the letters;
        // "Producto 011" does not contain "producto 11". All ten lie beyond the first 80 rows, so
        // the filter has to run on the whole catalogue before the cut.
        QTRY_COMPARE(tabla->filas(), 10);
        QCOMPARE(seccion(*pagina), s);
        QCOMPARE(s->tabla(), tabla.data());
        QCOMPARE(tabla->modelo()->texto(0, 1), QStringLiteral("Producto 110"));
        QCOMPARE(s->textoFiltro(), QStringLiteral("Filtro activo: \"producto 11\""));
        QCOMPARE(s->textoBadge(), QStringLiteral("120 producto(s)"));
        auto *limpiar = s->findChild<QPushButton *>(QStringLiteral("limpiarFiltroInventario"));
        QVERIFY(limpiar && limpiar->isVisible());
        QTest::mouseClick(limpiar, Qt::LeftButton);
        QTRY_COMPARE(tabla->filas(), 80);
        // Both copies of the search have to be emptied, the text in the top bar and the one in the
        // page's state.
        QCOMPARE(busqueda->text(), QString());
        QVERIFY(pagina->estado().busquedaGlobal.isEmpty());
        QVERIFY(s->textoFiltro().startsWith(QStringLiteral("Usa la barra superior")));
        QVERIFY(!limpiar->isVisible());
    }

    void inventarioGeneralSoloConsulta() {
        Json general = venta::_inventarioGeneralPcVirtual();
        auto pagina = abrir(tablero::administrador(), catalogo(3), general);
        SeccionInventario *s = seccion(*pagina);
        // Column 6 holds the row's actions. Its text stands in for the buttons when there are
        // none, so both the text and the empty list are checked.
        for (int f = 0; f < 3; ++f) {
            QCOMPARE(s->tabla()->modelo()->texto(f, 6), QStringLiteral("Solo consulta"));
            QVERIFY(s->tabla()->modelo()->acciones(f, 6).isEmpty());
        }
        // Compared with tilesDeSucursal(), the three tiles that would write to a branch are
        // missing: "Nuevo producto", "Agregar stock" and "Codigo interno".
        QCOMPARE(titulosDeTiles(*pagina),
                 (QStringList{"Buscar / escanear", "Configurar", "Solicitar producto", "Sincronizar"}));
        QVERIFY(s->selectorSucursal());
        QCOMPARE(s->selectorSucursal()->currentIndex(), 0);
        QCOMPARE(s->selectorSucursal()->currentText(), lectores::_texto(general["nombre"]));
    }

    void tilesDeSucursal() {
        auto pagina = abrir(tablero::administrador(), catalogo(3));
        QCOMPARE(titulosDeTiles(*pagina),
                 (QStringList{"Buscar / escanear", "Nuevo producto", "Agregar stock", "Codigo interno", "Configurar",
                              "Solicitar producto", "Sincronizar"}));
        QCOMPARE(PRESENTE(seccion(*pagina))->selectorSucursal()->currentText(), QStringLiteral("Centro"));
    }

    void botonesPorPermiso_data() {
        QTest::addColumn<bool>("agregar");
        QTest::addColumn<bool>("borrar");
        QTest::addColumn<QStringList>("botones");
        QTest::addColumn<QString>("texto");
        // Each right gives its own button and neither depends on the other; the replacement text
        // appears when both are missing. An empty text in a row means that the text is not
        // checked.
        QTest::newRow("ambos") << true << true << QStringList{"agregar_stock", "eliminar"} << QString();
        QTest::newRow("solo borrar") << false << true << QStringList{"eliminar"} << QString();
        QTest::newRow("solo agregar") << true << false << QStringList{"agregar_stock"} << QString();
        QTest::newRow("ninguno") << false << false << QStringList{} << QStringLiteral("Sin acciones");
    }
    void botonesPorPermiso() {
        QFETCH(bool, agregar);
        QFETCH(bool, borrar);
        QFETCH(QStringList, botones);
        QFETCH(QString, texto);
        // The right to see the inventory stays on in every row, so the two rights under test are
        // all that changes.
        Json quien = tablero::usuario({{"rol", "cajero"},
                                       {"puede_ver_inventario", true},
                                       {"puede_agregar_stock", agregar},
                                       {"puede_borrar_productos", borrar}});
        auto pagina = abrir(quien, catalogo(2));
        const dashboard::ModeloTablaLimitada *modelo = PRESENTE(seccion(*pagina))->tabla()->modelo();
        QStringList ids;
        for (const dashboard::AccionFila &a : modelo->acciones(0, 6))
            ids << a.id;
        QCOMPARE(ids, botones);
        if (!texto.isEmpty())
            QCOMPARE(modelo->texto(0, 6), texto);
    }

    // Choosing another branch makes it the working branch and loads its inventory.
    void elegirSucursal() {
        auto pagina = abrir(tablero::administrador(), catalogo(3));
        QComboBox *selector = PRESENTE(seccion(*pagina))->selectorSucursal();
        QVERIFY(selector);
        // The general entry first, for an administrator.
        QCOMPARE(selector->count(), 3);
        QCOMPARE(selector->itemText(2), QStringLiteral("Norte"));
        // The selector's own index is not changed by the test. That it reads "Norte" after the
        // wait therefore comes from the page's state and not from the signal.
        Q_EMIT selector->activated(2);
        // The working branch is already changed when the signal returns; the wait that follows is
        // for the view.
        QCOMPARE(venta::sucursalVentaPcId(pagina->estado().sucursalVentaPc), qint64(2));
        asentar();
        QCOMPARE(PRESENTE(seccion(*pagina))->selectorSucursal()->currentText(), QStringLiteral("Norte"));
        auto *aviso =
            PRESENTE(seccion(*pagina))->findChild<EtiquetaRecortada *>(QStringLiteral("textoAvisoInventario"));
        QVERIFY(aviso);
        QCOMPARE(aviso->texto(),
                 QStringLiteral("Mostrando productos de Norte. Los cajeros solo ven su sucursal asignada."));
    }

    void enfocarBusqueda() {
        auto pagina = abrir(tablero::administrador(), catalogo(2));
        // Starting from another section makes the call prove that it also switches to the
        // inventory, besides moving the focus and showing the hint.
        pagina->cambiarSeccion(PcSection::inicio);
        asentar();
        enfocarBusquedaInventario(*pagina);
        asentar();
        QCOMPARE(pagina->estado().seccionActual, PcSection::inventario);
        QTRY_VERIFY(pagina->busquedaGlobalController()->hasFocus());
        QCOMPARE(SnackBar::currentOn(pagina.get())->texto(),
                 QStringLiteral("Escanea o escribe codigo, nombre o principio activo arriba."));
    }
};

// The .moc include below must come after the class, whose Q_OBJECT code it supplies.
BOTICEL_PRUEBA_MAIN(TestSeccionInventario)
#include "test_seccion_inventario.moc"
