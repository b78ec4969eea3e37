// The dashboard frame driven offscreen: which rail entries each user gets,
// the switch between sections with its refusals, the content area's order
// of precedence, the badges, the global search and the rail's scroll button.

#include "support/gui/tablero_prueba.h"
#include "pages/asistente/medicamentos_controlados_page.h"
#include "pages/dashboard/contenido.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/seccion.h"
#include "pages/dashboard/seccion_inicio.h"
#include "pages/inventario/seccion_inventario.h"
#include "pages/inventario/seccion_proveedores.h"
#include "pages/dashboard/topbar.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using tablero::abrir;
using tablero::asentar;

namespace {

// Products 1 and 2 carry no stock_minimo, 3 sits exactly on its minimum and 4 is above a minimum
// of 0, so the badge test meets each case. The other tests rely on there being four rows and on
// exactly one name containing "para".
Json inventarioDePrueba() {
    return Json::array({
        {{"id", 1}, {"nombre", "Paracetamol 500"}, {"codigo", "750100"}, {"existencia", 2}},
        {{"id", 2}, {"nombre", "Ibuprofeno 400"}, {"codigo", "750200"}, {"existencia", 40}},
        {{"id", 3}, {"nombre", "Amoxicilina"}, {"codigo", "750300"}, {"existencia", 5}, {"stock_minimo", 5}},
        {{"id", 4}, {"nombre", "Loratadina"}, {"codigo", "750400"}, {"existencia", 1}, {"stock_minimo", 0}},
    });
}

// The suppliers' table narrows with the search; its badge counts them all.
int filasProveedores(const PcDashboardPage &pagina) {
    // The cast fails when another view is in place. The -1 keeps that apart from a table that is
    // there but has 0 rows, so a wrong section cannot pass for an empty result.
    const auto *seccion = qobject_cast<SeccionProveedores *>(pagina.contenido()->actual());
    return seccion && seccion->tabla() ? seccion->tabla()->filas() : -1;
}

// The catalogue rows of the inventory section, which the search filters
// (its badge counts every product).
int filasInventario(const PcDashboardPage &pagina) {
    // Gives -1 for a different section or a missing table, as above, so the expected counts of 4
    // and 1 also prove that the inventory view is the one showing.
    const auto *seccion = qobject_cast<SeccionInventario *>(pagina.contenido()->actual());
    return seccion && seccion->tabla() ? seccion->tabla()->filas() : -1;
}

} // namespace

class TestDashboardFrame final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    // QtTest runs this once before the tests. If the server cannot be put in place the check fails
    // here and none of the tests run.
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    void init() { server.reset(); }
    // Runs after a failed test too, so a user left by one row cannot grant rights to the next.
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    // Each row pairs a user record with the object names the rail must show, from top to bottom.
    // The lists are compared as a whole, so a changed order fails just as a missing entry does.
    void entradasDelRail_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<QStringList>("entradas");
        // The ten entries of a user with full rights. The users section is not among them: it can
        // be opened, but has no place on the rail.
        const QStringList todas = {"nav_inicio",        "nav_ventas",       "nav_inventario", "nav_compras",
                                   "nav_clientes",      "nav_proveedores",  "nav_reportes",   "nav_controlados",
                                   "nav_multisucursal", "nav_configuracion"};
        // A null record stands for nobody signed in, and the home entry must still be there.
        QTest::newRow("sin usuario") << Json() << QStringList{"nav_inicio"};
        QTest::newRow("administrador") << tablero::administrador() << todas;
        // The flag alone gives the full list, although the same role without it, further down,
        // gets two entries.
        QTest::newRow("puede_configuracion es administrador")
            << tablero::usuario({{"rol", "encargado"}, {"puede_configuracion", true}}) << todas;
        // Ownership outweighs the cashier role, and the flag arrives as the text "si" instead of a
        // boolean.
        QTest::newRow("propietaria con si")
            << tablero::usuario({{"rol", "cajero"}, {"es_propietario_farmacia", "si"}}) << todas;
        // The right to sell brings two entries for a cashier: sales and the catalogue.
        QTest::newRow("cajero que vende")
            << tablero::cajero() << QStringList{"nav_inicio", "nav_ventas", "nav_controlados"};
        // "caja" is treated like "cajero", and the number 1 counts as yes.
        QTest::newRow("cajero que vende con 1") << tablero::usuario({{"rol", "caja"}, {"puede_vender", 1}})
                                                << QStringList{"nav_inicio", "nav_ventas", "nav_controlados"};
        QTest::newRow("cajero sin venta") << tablero::cajero(false) << QStringList{"nav_inicio"};
        // The text "no" must be read as a refusal. A test for a non-empty string would wrongly let
        // this cashier sell.
        QTest::newRow("cajero con no") << tablero::usuario({{"rol", "cajero"}, {"puede_vender", "no"}})
                                       << QStringList{"nav_inicio"};
        // "activo" is one more accepted form of yes. The branches entry is added to what the
        // cashier already has and comes last.
        QTest::newRow("cajero multisucursal")
            << tablero::usuario({{"rol", "caja"}, {"puede_vender", "activo"}, {"puede_multisucursal", true}})
            << QStringList{"nav_inicio", "nav_ventas", "nav_controlados", "nav_multisucursal"};
        QTest::newRow("encargado multisucursal")
            << tablero::usuario({{"rol", "encargado"}, {"puede_multisucursal", "si"}})
            << QStringList{"nav_inicio", "nav_multisucursal"};
        // The branches flag needs a fitting role as well: the same flag that works for "caja" and
        // "encargado" gives an "auxiliar" nothing.
        QTest::newRow("multisucursal sin rol de caja")
            << tablero::usuario({{"rol", "auxiliar"}, {"puede_multisucursal", true}}) << QStringList{"nav_inicio"};
        // Purchases open with any of three rights, in this row and the next two. Adding stock is
        // the one of them that does not also open the suppliers.
        QTest::newRow("solo agregar stock") << tablero::usuario({{"rol", "auxiliar"}, {"puede_agregar_stock", true}})
                                            << QStringList{"nav_inicio", "nav_compras"};
        QTest::newRow("solo ver proveedores") << tablero::usuario({{"rol", "auxiliar"}, {"puede_ver_proveedores", "1"}})
                                              << QStringList{"nav_inicio", "nav_compras", "nav_proveedores"};
        QTest::newRow("solo entrada de proveedor")
            << tablero::usuario({{"rol", "auxiliar"}, {"puede_entrada_proveedor", true}})
            << QStringList{"nav_inicio", "nav_compras", "nav_proveedores"};
        // The second way to the catalogue: seeing the inventory is enough, without the right to
        // sell.
        QTest::newRow("solo inventario") << tablero::usuario({{"rol", "auxiliar"}, {"puede_ver_inventario", true}})
                                         << QStringList{"nav_inicio", "nav_inventario", "nav_controlados"};
        QTest::newRow("solo clientes") << tablero::usuario({{"rol", "auxiliar"}, {"puede_ver_clientes", true}})
                                       << QStringList{"nav_inicio", "nav_clientes"};
        QTest::newRow("solo reportes") << tablero::usuario({{"rol", "auxiliar"}, {"puede_ver_reportes", true}})
                                       << QStringList{"nav_inicio", "nav_reportes"};
        // Managing users counts as full administration, so this single flag gives all ten entries
        // in spite of the role.
        QTest::newRow("solo gestionar usuarios es administrador")
            << tablero::usuario({{"rol", "auxiliar"}, {"puede_gestionar_usuarios", true}}) << todas;
    }
    // Runs each user through both forms of the rail. The width may change how an entry looks, but
    // not which entries there are.
    void entradasDelRail() {
        QFETCH(Json, registro);
        QFETCH(QStringList, entradas);
        // The user has to be in place before the page is opened, because the entries depend on
        // that user's rights.
        ApiService::aplicarUsuarioActual(registro);
        // 800 wide gives the compact rail and 1280 the full one; the first check in the loop
        // confirms that the width really had this effect.
        for (const bool compacto : {false, true}) {
            auto pagina = abrir(compacto ? 800 : 1280);
            QCOMPARE(pagina->rail()->compacto(), compacto);
            QCOMPARE(tablero::entradasDelRail(*pagina), entradas);
            for (const auto *entrada : pagina->rail()->entradas()) {
                QCOMPARE(entrada->etiqueta(), tituloSeccion(entrada->seccion()));
                // A page that was just opened stands on the home section, so exactly that entry is
                // marked.
                QCOMPARE(entrada->actual(), entrada->seccion() == PcSection::inicio);
                // Compact entries have no visible label widget, yet etiqueta() still returns the
                // title.
                QCOMPARE(entrada->etiquetaVisible() != nullptr, !compacto);
            }
        }
    }

    // cambiarSeccion() checks the right before it touches the state. A refusal shows a red snack
    // bar with the section's title and leaves the current section as it was.
    void seccionRechazada() {
        ApiService::aplicarUsuarioActual(tablero::cajero(false));
        auto pagina = abrir();
        pagina->cambiarSeccion(PcSection::ventas);
        const SnackBar *snack = SnackBar::currentOn(pagina.get());
        QVERIFY(snack);
        QCOMPARE(snack->texto(), QStringLiteral("No tienes permiso para abrir Ventas."));
        QCOMPARE(snack->fondo(), QColor(paleta::rojo));
        QCOMPARE(pagina->estado().seccionActual, PcSection::inicio);
        // Checked once more after pending work has run, so a refused change cannot arrive late
        // either.
        asentar();
        QVERIFY(qobject_cast<SeccionInicio *>(pagina->contenido()->actual()));

        // A second refusal while the first bar is still up must show its own text, not keep the
        // earlier one.
        pagina->cambiarSeccion(PcSection::usuarios);
        QCOMPARE(SnackBar::currentOn(pagina.get())->texto(), QStringLiteral("No tienes permiso para abrir Usuarios."));
        // The section called controlados in the code bears the title "Catalogo" for the user, and
        // the message uses the title.
        pagina->cambiarSeccion(PcSection::controlados);
        QCOMPARE(SnackBar::currentOn(pagina.get())->texto(), QStringLiteral("No tienes permiso para abrir Catalogo."));
        QCOMPARE(pagina->estado().seccionActual, PcSection::inicio);
    }

    // A code from the scanner switches to sales without asking.
    void seccionSinPermiso() {
        // This user may not sell. The test therefore shows that the content area checks the right
        // itself and does not count on cambiarSeccion() having done so.
        ApiService::aplicarUsuarioActual(tablero::cajero(false));
        auto pagina = abrir();
        // Writing the state directly goes around the check in cambiarSeccion(), so no snack bar
        // refuses it. The section really becomes ventas and only the view put up for it differs.
        pagina->estado().seccionActual = PcSection::ventas;
        pagina->estado().notificar();
        asentar();
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::SinPermiso);
        QWidget *vista = pagina->contenido()->actual();
        const auto *panel = vista->findChild<dashboard::Panel *>();
        QVERIFY(panel);
        QCOMPARE(panel->titulo()->texto(), QStringLiteral("Sin permiso"));
        QCOMPARE(PRESENTE(vista->findChild<EtiquetaRecortada *>("mensajeSinPermiso"))->texto(),
                 QStringLiteral("No tienes permiso para abrir Ventas."));
        QCOMPARE(PRESENTE(vista->findChild<EtiquetaRecortada *>("pistaSinPermiso"))->texto(),
                 QStringLiteral("Pide al administrador que active el permiso correspondiente para tu usuario."));
        // The panel offers a way out, since the section the state now names has no entry on the
        // rail.
        auto *irAInicio = vista->findChild<QPushButton *>("irAInicio");
        QVERIFY(irAInicio && irAInicio->isVisible());
        QVERIFY(irAInicio->text().endsWith(QStringLiteral("Ir a inicio")));
        // entrada() returns null for a section that the rail does not show.
        QVERIFY(!pagina->rail()->entrada(PcSection::ventas));

        // The button has to change the state and not just the view: the section, the content and
        // the mark on the rail are all checked afterwards.
        QTest::mouseClick(irAInicio, Qt::LeftButton);
        asentar();
        QCOMPARE(pagina->estado().seccionActual, PcSection::inicio);
        QVERIFY(qobject_cast<SeccionInicio *>(pagina->contenido()->actual()));
        QVERIFY(pagina->rail()->entrada(PcSection::inicio)->actual());
    }

    // The heartbeat may replace the user record; the next change follows it.
    void derechosQueCambian() {
        // Goes from full rights to a cashier's and back while the inventory is open. The section
        // in the state stays inventario throughout; only what is shown for it changes.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        QTest::mouseClick(pagina->rail()->entrada(PcSection::inventario), Qt::LeftButton);
        asentar();
        QVERIFY(qobject_cast<SeccionInventario *>(pagina->contenido()->actual()));

        ApiService::aplicarUsuarioActual(tablero::cajero());
        // Applying a user is followed by a notification, and it is on this change that the rail
        // and the content weigh the rights again.
        pagina->estado().notificar();
        asentar();
        // The list is in parentheses because the commas inside its braces would otherwise be taken
        // as separators between the macro's arguments.
        QCOMPARE(tablero::entradasDelRail(*pagina), (QStringList{"nav_inicio", "nav_ventas", "nav_controlados"}));
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::SinPermiso);
        QCOMPARE(PRESENTE(pagina->contenido()->actual()->findChild<EtiquetaRecortada *>("mensajeSinPermiso"))->texto(),
                 QStringLiteral("No tienes permiso para abrir Inventario."));

        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina->estado().notificar();
        asentar();
        QCOMPARE(tablero::entradasDelRail(*pagina).size(), 10);
        // The inventory returns without any navigation, because losing the right hid the section
        // but did not reset it.
        QVERIFY(qobject_cast<SeccionInventario *>(pagina->contenido()->actual()));
        QVERIFY(pagina->rail()->entrada(PcSection::inventario)->actual());
    }

    // Walks through several sections by clicking the rail and checks that state, title, mark and
    // content move together, and that the branches hook fires only on entering its own section.
    void cambioPorElRail() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        int cargasMultisucursal = 0;
        // Counts the calls in place of the page's own hook, so that the test can tell exactly when
        // the branches would be loaded.
        pagina->alCambiarAMultisucursal = [&cargasMultisucursal] { ++cargasMultisucursal; };

        QTest::mouseClick(pagina->rail()->entrada(PcSection::reportes), Qt::LeftButton);
        asentar();
        QCOMPARE(pagina->estado().seccionActual, PcSection::reportes);
        QCOMPARE(pagina->_tituloActual(), QStringLiteral("Reportes"));
        QVERIFY(pagina->rail()->entrada(PcSection::reportes)->actual());
        QVERIFY(!pagina->rail()->entrada(PcSection::inicio)->actual());
        QCOMPARE(pagina->contenido()->actual()->objectName(), QStringLiteral("seccion_reportes"));
        QCOMPARE(cargasMultisucursal, 0);

        QTest::mouseClick(pagina->rail()->entrada(PcSection::multisucursal), Qt::LeftButton);
        asentar();
        QCOMPARE(pagina->estado().seccionActual, PcSection::multisucursal);
        QCOMPARE(pagina->contenido()->actual()->objectName(), QStringLiteral("seccion_multisucursal"));
        // One entry into the section makes one call. The count is checked again at the end, after
        // three more changes of section, and must still be 1.
        QCOMPARE(cargasMultisucursal, 1);

        // The purchases section is the suppliers' view under its own title.
        QTest::mouseClick(pagina->rail()->entrada(PcSection::compras), Qt::LeftButton);
        asentar();
        // Purchases and suppliers are the same class, so the cast cannot tell them apart; the
        // title in the heading does.
        auto *compras = qobject_cast<SeccionProveedores *>(pagina->contenido()->actual());
        QVERIFY(compras);
        QCOMPARE(compras->encabezado()->titulo()->texto(), QStringLiteral("Compras y proveedores"));
        QTest::mouseClick(pagina->rail()->entrada(PcSection::proveedores), Qt::LeftButton);
        asentar();
        auto *proveedores = qobject_cast<SeccionProveedores *>(pagina->contenido()->actual());
        QVERIFY(proveedores && proveedores != compras);
        QCOMPARE(proveedores->encabezado()->titulo()->texto(), QStringLiteral("Proveedores"));

        // The branch editor opens the users section, which has no entry.
        pagina->cambiarSeccion(PcSection::usuarios);
        asentar();
        QCOMPARE(pagina->contenido()->actual()->objectName(), QStringLiteral("seccion_usuarios"));
        // With a section that has no entry, no mark may stay behind on the one chosen before.
        for (const auto *entrada : pagina->rail()->entradas())
            QVERIFY(!entrada->actual());
        QCOMPARE(cargasMultisucursal, 1);
    }

    // Sets the states one over the other and takes them away from the top: loading hides an error,
    // and an error hides the section. Each layer must reappear when the one above it goes.
    void precedenciaDelContenido() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        // The first load still runs: nothing was loaded yet.
        auto pagina = std::make_unique<PcDashboardPage>();
        pagina->resize(1280, 800);
        pagina->show();
        int recargas = 0;
        pagina->alRecargar = [&recargas] { ++recargas; };
        PcDashboardPageState &estado = pagina->estado();

        // Both are set before a single notification, so that the view shows which of the two wins.
        estado.cargando = true;
        estado.errorCarga = QStringLiteral("No se pudo cargar la informacion: fallo");
        estado.notificar();
        asentar();
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::Cargando);
        QVERIFY(PRESENTE(pagina->contenido()->actual()->findChild<IndicadorCarga *>("cargandoDashboard"))->isVisible());

        // Only the loading flag is cleared. The error kept underneath is what has to show now.
        estado.cargando = false;
        estado.notificar();
        asentar();
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::Error);
        QWidget *error = pagina->contenido()->actual();
        QCOMPARE(PRESENTE(error->findChild<dashboard::Panel *>())->titulo()->texto(), QStringLiteral("No se pudo sincronizar"));
        QCOMPARE(PRESENTE(error->findChild<EtiquetaRecortada *>("mensajeErrorCarga"))->texto(),
                 QStringLiteral("No se pudo cargar la informacion: fallo"));
        auto *reintentar = error->findChild<QPushButton *>("reintentar");
        QVERIFY(reintentar->text().endsWith(QStringLiteral("Reintentar")));
        // The retry button and the reload button of the top bar lead to the same hook, so the
        // count goes to 1 here and to 2 further down.
        QTest::mouseClick(reintentar, Qt::LeftButton);
        QCOMPARE(recargas, 1);

        // The rail and the top bar stay usable; the error stays until a load clears it.
        QTest::mouseClick(pagina->rail()->entrada(PcSection::inventario), Qt::LeftButton);
        asentar();
        // The change of section takes effect in the state although the error still covers the
        // content. That is why the inventory appears at the end, once the text is cleared.
        QCOMPARE(estado.seccionActual, PcSection::inventario);
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::Error);
        QTest::mouseClick(pagina->topbar()->botonRecargar(), Qt::LeftButton);
        QCOMPARE(recargas, 2);

        // The error view is already up, so this checks that a new text reaches it and not just
        // that the view is chosen.
        estado.errorCarga = QStringLiteral("Sin conexion a internet. Modo offline activo; las ventas se "
                                           "sincronizaran cuando vuelva el servidor.");
        estado.notificar();
        asentar();
        QCOMPARE(PRESENTE(pagina->contenido()->actual()->findChild<EtiquetaRecortada *>("mensajeErrorCarga"))->texto(),
                 estado.errorCarga);

        // An empty text means no error; there is no separate flag to reset.
        estado.errorCarga.clear();
        estado.notificar();
        asentar();
        QCOMPARE(pagina->contenido()->vista(), PcDashboardContenido::Vista::Seccion);
        QVERIFY(qobject_cast<SeccionInventario *>(pagina->contenido()->actual()));
    }

    // Runs the page's own hooks first, then swaps them for recorders to prove that each button
    // reaches its own hook.
    void ganchosDeLaBarra() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        pagina->estado().notificacionesAdmin = Json::array({{{"id", 1}}});
        pagina->estado().notificar();
        // The page's own hooks reload, end the turn and open the notices. The turn's end clears
        // the current user once the secure store has forgotten the token:
        // waited for, so it lands in no later test (under Wine the store
        // takes long enough for it to land in one).
        QTest::mouseClick(pagina->topbar()->botonRecargar(), Qt::LeftButton);
        QTest::mouseClick(pagina->topbar()->botonCerrarSesion(), Qt::LeftButton);
        QTest::mouseClick(pagina->topbar()->botonNotificaciones(), Qt::LeftButton);
        QTRY_VERIFY(ApiService::usuarioActual().is_null());
        // The end of the turn left nobody signed in. The second half needs the administrator back.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        pagina->estado().notificar();

        // The recorders replace the real hooks, so these clicks start no reload and do not end the
        // turn. One name per click, in click order, also rules out a button that calls two hooks.
        QStringList llamadas;
        pagina->alRecargar = [&llamadas] { llamadas << "recargar"; };
        pagina->alAbrirNotificaciones = [&llamadas] { llamadas << "notificaciones"; };
        pagina->alCerrarSesion = [&llamadas] { llamadas << "cerrarSesion"; };
        QTest::mouseClick(pagina->topbar()->botonRecargar(), Qt::LeftButton);
        QTest::mouseClick(pagina->topbar()->botonNotificaciones(), Qt::LeftButton);
        QTest::mouseClick(pagina->topbar()->botonCerrarSesion(), Qt::LeftButton);
        QCOMPARE(llamadas, (QStringList{"recargar", "notificaciones", "cerrarSesion"}));
    }

    // Follows the three badges of the rail: low stock, active branches and the catalogue's fixed
    // word. The checks straight after notificar() expect the entries to be up to date by the time
    // it returns.
    void insignias() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        PcDashboardRail *rail = pagina->rail();
        // A badge with nothing to say is an empty string and its widget is hidden, whereas the
        // catalogue has its word even without data.
        QCOMPARE(rail->entrada(PcSection::inventario)->badge(), QString());
        QVERIFY(!rail->entrada(PcSection::inventario)->insignia()->isVisible());
        QCOMPARE(rail->entrada(PcSection::multisucursal)->badge(), QString());
        QCOMPARE(rail->entrada(PcSection::controlados)->badge(), QStringLiteral("Medicamentos"));
        QVERIFY(rail->entrada(PcSection::controlados)->insignia()->isVisible());

        // Paracetamol (2 of 5), Amoxicilina (5 of 5) and Loratadina (1 of 0 is not low) ...
        pagina->estado().productosInventario = inventarioDePrueba();
        // Naproxeno gives its amount under "stock" and as the text "0". It must be read as zero
        // and counted, which makes the third low product.
        pagina->estado().productosInventario.push_back({{"id", 5}, {"nombre", "Naproxeno"}, {"stock", "0"}});
        // Four records give 2. Centro counts although it says nothing about being active, and its
        // repeated id 1 adds nothing; Norte is switched off; Sur counts through its "estatus".
        pagina->estado().listaSucursales = Json::array({{{"id", 1}, {"nombre", "Centro"}},
                                                        {{"id", 2}, {"nombre", "Norte"}, {"activa", false}},
                                                        {{"id", 3}, {"nombre", "Sur"}, {"estatus", "activo"}},
                                                        {{"id", 1}, {"nombre", "Centro"}}});
        pagina->estado().notificar();
        QCOMPARE(rail->entrada(PcSection::inventario)->badge(), QStringLiteral("3"));
        QVERIFY(rail->entrada(PcSection::inventario)->insignia()->isVisible());
        QCOMPARE(rail->entrada(PcSection::multisucursal)->badge(), QStringLiteral("2"));
        // The remaining entries have no badge at all, even with products and branches loaded.
        for (const PcSection sin : {PcSection::inicio, PcSection::ventas, PcSection::compras, PcSection::clientes,
                                    PcSection::proveedores, PcSection::reportes, PcSection::configuracion})
            QCOMPARE(rail->entrada(sin)->badge(), QString());

        // Compact, the badge stands under the picture, cut to the entry's width.
        pagina->resize(800, 800);
        asentar();
        const auto *catalogo = rail->entrada(PcSection::controlados);
        // badge() keeps the whole word. Only the drawing is cut in the compact form, which the
        // geometry checks below bear out.
        QCOMPARE(catalogo->badge(), QStringLiteral("Medicamentos"));
        QVERIFY(catalogo->insignia()->geometry().top() > catalogo->imagen()->geometry().bottom());
        QVERIFY(catalogo->insignia()->geometry().right() <= catalogo->width());
        QCOMPARE(rail->entrada(PcSection::inventario)->badge(), QStringLiteral("3"));

        // With no low products the badge goes back to empty; it must not read "0".
        pagina->estado().productosInventario = Json::array();
        pagina->estado().notificar();
        QCOMPARE(rail->entrada(PcSection::inventario)->badge(), QString());
    }

    // The field keeps what was typed, while the state holds the trimmed text. The sections filter
    // by the state, and so does the choice to show the clear button.
    void busquedaGlobal() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        PcDashboardPageState &estado = pagina->estado();
        // Both lists are filled before the section is opened, so the first view already has its
        // rows without a separate notification.
        estado.productosInventario = inventarioDePrueba();
        estado.listaProveedores = Json::array({{{"nombre", "Distribuidora Paracelso"}}, {{"nombre", "Medix"}}});
        pagina->cambiarSeccion(PcSection::inventario);
        asentar();
        QLineEdit *campo = pagina->busquedaGlobalController();
        QToolButton *limpiar = pagina->topbar()->botonLimpiar();
        QCOMPARE(filasInventario(*pagina), 4);

        // Three spaces trim to nothing: the field still shows them, but there is no search, no
        // clear button and all 4 rows remain.
        QTest::keyClicks(campo, QStringLiteral("   "));
        QCOMPARE(campo->text(), QStringLiteral("   "));
        QCOMPARE(estado.busquedaGlobal, QString());
        QVERIFY(!limpiar->isVisible());
        QCOMPARE(filasInventario(*pagina), 4);

        campo->clear();
        // Case and outer spaces must not matter: " PARA " becomes "PARA" and finds just
        // "Paracetamol 500" among the four.
        QTest::keyClicks(campo, QStringLiteral(" PARA "));
        QCOMPARE(estado.busquedaGlobal, QStringLiteral("PARA"));
        QVERIFY(limpiar->isVisible());
        QCOMPARE(filasInventario(*pagina), 1);

        // The search survives a change of section and filters the new one.
        pagina->cambiarSeccion(PcSection::proveedores);
        asentar();
        QCOMPARE(campo->text(), QStringLiteral(" PARA "));
        // Of the two suppliers only "Distribuidora Paracelso" contains the text.
        QCOMPARE(filasProveedores(*pagina), 1);

        // One click must empty the field and the state together, which brings the second supplier
        // back.
        QTest::mouseClick(limpiar, Qt::LeftButton);
        QCOMPARE(campo->text(), QString());
        QCOMPARE(estado.busquedaGlobal, QString());
        QVERIFY(!limpiar->isVisible());
        QCOMPARE(filasProveedores(*pagina), 2);

        // Other parts empty it and move the focus to it through the page.
        QTest::keyClicks(campo, QStringLiteral("medix"));
        // A widget has the focus only in an active window, so the window is activated first. The
        // check at the end waits, as the window system may take a moment to do it.
        pagina->activateWindow();
        pagina->limpiarBusquedaGlobal();
        QCOMPARE(campo->text(), QString());
        QCOMPARE(estado.busquedaGlobal, QString());
        pagina->enfocarBusquedaGlobal();
        QTRY_VERIFY(campo->hasFocus());
    }

    // The hint uses the section's title in lower case, so controlados reads "catalogo". The first
    // row asks for the section that is already open, which must work as well.
    void sugerenciaDeBusqueda_data() {
        QTest::addColumn<PcSection>("seccion");
        QTest::addColumn<QString>("sugerencia");
        QTest::newRow("inicio") << PcSection::inicio << QStringLiteral("Buscar en inicio...");
        QTest::newRow("ventas") << PcSection::ventas << QStringLiteral("Buscar en ventas...");
        QTest::newRow("catalogo") << PcSection::controlados << QStringLiteral("Buscar en catalogo...");
        QTest::newRow("configuracion") << PcSection::configuracion << QStringLiteral("Buscar en configuracion...");
    }
    void sugerenciaDeBusqueda() {
        QFETCH(PcSection, seccion);
        QFETCH(QString, sugerencia);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        pagina->cambiarSeccion(seccion);
        const SnackBar *rechazo = SnackBar::currentOn(pagina.get());
        // If the change was refused, the message shows the refusal and the user record behind it.
        // The conditional is needed because on success the pointer is null and the message may
        // still be evaluated.
        QVERIFY2(!rechazo, rechazo ? qPrintable(rechazo->texto() + QLatin1Char(' ') +
                                                QString::fromStdString(ApiService::usuarioActual().dump()))
                                   : "");
        QCOMPARE(pagina->estado().seccionActual, seccion);
        QCOMPARE(pagina->busquedaGlobalController()->placeholderText(), sugerencia);
    }

    // The catalogue page inside the dashboard has to stay the same widget through searches,
    // reloads and inventory changes, so the user does not lose their place in it. A cashier who
    // sells is enough to open it.
    void catalogoEmbebido() {
        ApiService::aplicarUsuarioActual(tablero::cajero());
        auto pagina = abrir();
        PcDashboardPageState &estado = pagina->estado();
        estado.productosInventario = inventarioDePrueba();
        QTest::mouseClick(pagina->rail()->entrada(PcSection::controlados), Qt::LeftButton);
        asentar();
        auto *catalogo = qobject_cast<MedicamentosControladosPage *>(pagina->contenido()->actual());
        QVERIFY(catalogo);
        QVERIFY(catalogo->embebido());
        QCOMPARE(catalogo->productos(), inventarioDePrueba());
        // The state's own list, read in place: no second copy of the inventory.
        QCOMPARE(&catalogo->productos(), &estado.productosInventario);
        QCOMPARE(catalogo->busqueda(), QString());

        // Each key reaches the page through the global field, so the embedded page takes its
        // search from the top bar.
        QTest::keyClicks(pagina->busquedaGlobalController(), QStringLiteral("tramadol"));
        QCOMPARE(catalogo->busqueda(), QStringLiteral("tramadol"));
        // Changes the list directly, as the page reads it by reference, and then notifies. The
        // widget and its search must both outlive the refresh, and the count falls from 4 to 3.
        estado.productosInventario.erase(0);
        estado.notificar();
        QCOMPARE(pagina->contenido()->actual(), catalogo);
        QCOMPARE(catalogo->busqueda(), QStringLiteral("tramadol"));
        QCOMPARE(static_cast<int>(catalogo->productos().size()), 3);

        // After the first load, a full load refreshes the page in place.
        estado.cargando = true;
        estado.notificar();
        asentar();
        // The same flag brings up the loading view in precedenciaDelContenido(), where nothing had
        // been loaded yet. Here it must leave the page standing.
        QCOMPARE(pagina->contenido()->actual(), catalogo);
        estado.productosInventario.erase(0);
        estado.cargando = false;
        estado.notificar();
        asentar();
        QCOMPARE(pagina->contenido()->actual(), catalogo);
        QCOMPARE(static_cast<int>(catalogo->productos().size()), 2);
        // A new inventory told as such alone is shown too.
        estado.productosInventario.erase(0);
        estado.notificar(PcDashboardPageState::Parte::inventario);
        QCOMPARE(static_cast<int>(catalogo->productos().size()), 1);
    }

    // A registered builder takes the place of the built-in section. It runs once each time the
    // section is entered, and not on a notification while the section stays open.
    void seccionRegistrada() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        int construidas = 0;
        // The builder returns a widget without a parent; the content area adopts it, which is why
        // it can be found among its children below.
        pagina->registrarSeccion(PcSection::clientes, [&construidas](PcDashboardPage &) {
            ++construidas;
            auto *propia = new QLabel(QStringLiteral("Clientes propios"));
            propia->setObjectName(QStringLiteral("clientesPropios"));
            return propia;
        });
        pagina->cambiarSeccion(PcSection::clientes);
        asentar();
        QCOMPARE(pagina->contenido()->actual()->objectName(), QStringLiteral("clientesPropios"));
        // The same section is still current, so the count of built views must stay at 1.
        pagina->estado().notificar();
        QCOMPARE(construidas, 1);
        // Leaving and coming back without a pause makes a second view while the first may still
        // await deletion. After settling, only one of them may be left.
        pagina->cambiarSeccion(PcSection::inicio);
        pagina->cambiarSeccion(PcSection::clientes);
        asentar();
        QCOMPARE(construidas, 2);
        QCOMPARE(pagina->contenido()->findChildren<QLabel *>("clientesPropios").size(), 1);
    }

    // A replaced view, still waiting to go, no longer follows the state: the
    // change right after the switch does not rebuild it, nor its parts.
    void vistaReemplazadaNoSeRefresca() {
        // A replaced view is deleted a little later, not at the switch. Until then its connections
        // would still fire, so the content area has to cut them for the view and for the objects
        // below it.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        int refrescos = 0;
        pagina->registrarSeccion(PcSection::clientes, [&refrescos](PcDashboardPage &p) {
            auto *propia = new QLabel(QStringLiteral("Clientes propios"));
            auto *parte = new QObject(propia);
            // The view and a child object each listen for themselves, so one notification adds 2.
            // Cutting only the view's own connection would leave the child's and still raise the
            // count.
            QObject::connect(&p.estado(), &PcDashboardPageState::cambio, propia, [&refrescos] { ++refrescos; });
            QObject::connect(&p.estado(), &PcDashboardPageState::cambio, parte, [&refrescos] { ++refrescos; });
            return propia;
        });
        pagina->cambiarSeccion(PcSection::clientes);
        asentar();
        pagina->estado().notificar(PcDashboardPageState::Parte::venta);
        // Exactly 2 for the single notification also shows that nothing was told to the new view
        // while it was being opened.
        QCOMPARE(refrescos, 2);
        // QPointer turns null when the widget is destroyed. It must still be set right after the
        // switch, or the check that follows would prove nothing about a view that is waiting.
        QPointer<QWidget> vieja = pagina->contenido()->actual();
        pagina->cambiarSeccion(PcSection::inicio);
        QVERIFY(vieja);
        pagina->estado().notificar(PcDashboardPageState::Parte::venta);
        // The old view still exists at this point, so an unchanged count means it was disconnected
        // and not merely gone.
        QCOMPARE(refrescos, 2);
        asentar();
        QVERIFY(!vieja);
    }

    // The step is 65% of the visible height but at least 180, and the target stops at the maximum.
    // With 8 or less left to the end, the next press returns to the top.
    void pasoDelMenuInferior_data() {
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<int>("destino");
        // 65% of 200 is 130, below the minimum, so the step is 180. In the next row 65% of 400 is
        // 260 and is used as it is.
        QTest::newRow("200 baja 180") << 200 << 0 << 1000 << 180;
        QTest::newRow("400 baja 260") << 400 << 0 << 1000 << 260;
        QTest::newRow("100 baja el minimo") << 100 << 0 << 1000 << 180;
        // Starts at 100 and not at 0, to show that the 650 is added to the current position.
        QTest::newRow("1000 baja 650") << 1000 << 100 << 2000 << 750;
        // 900 + 180 would be 1080, which is cut to the maximum of 1000.
        QTest::newRow("tope al final") << 200 << 900 << 1000 << 1000;
        // The edge of the rule: 9 left still goes down to the end, while 8 left, in the next row,
        // goes back to 0.
        QTest::newRow("a 9 del final baja") << 200 << 991 << 1000 << 1000;
        QTest::newRow("a 8 del final vuelve") << 200 << 992 << 1000 << 0;
        QTest::newRow("a 5 del final vuelve") << 200 << 995 << 1000 << 0;
        QTest::newRow("al final vuelve") << 200 << 1000 << 1000 << 0;
        // A list that fits has a maximum of 0, so it is at its end from the start and stays at 0.
        QTest::newRow("sin desplazamiento") << 200 << 0 << 0 << 0;
    }
    void pasoDelMenuInferior() {
        QFETCH(int, visible);
        QFETCH(int, desde);
        QFETCH(int, maximo);
        QFETCH(int, destino);
        // The rule is a plain function of three numbers, so it is tested without a page; the real
        // button is tried in the next test.
        QCOMPARE(dashboard::destinoMenuInferior(visible, desde, maximo), destino);
    }

    void botonDelMenuInferior() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        // Hidden, the list is not laid out: nothing moves.
        PcDashboardPageState estadoOculto;
        PcDashboardRail oculto(estadoOculto);
        oculto.desplazarMenuInferior();
        QCOMPARE(oculto.menuInferiorScroll()->verticalScrollBar()->value(), 0);

        // 500 is only a first height. The list's height is then measured and the window corrected
        // by the difference: a list of 140 would give 500 + 200 - 140 = 560, and the extra 60 go
        // to the list.
        auto pagina = abrir(1280, 500);
        PcDashboardRail *rail = pagina->rail();
        QScrollArea *lista = rail->menuInferiorScroll();
        // Make the list's visible height exactly 200.
        pagina->resize(1280, 500 + 200 - lista->viewport()->height());
        asentar();
        QCOMPARE(lista->viewport()->height(), 200);
        QScrollBar *barra = lista->verticalScrollBar();
        // Two steps of 180 must fit in full, or the second target would be cut and the check for
        // 360 would fail.
        QVERIFY(barra->maximum() > 360);
        QCOMPARE(lista->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QVERIFY(rail->botonDesplazar()->isVisible());
        QCOMPARE(rail->botonDesplazar()->height(), 46);
        // The button lies over the lower edge of the list. Both rectangles are put in the rail's
        // coordinates, because the two widgets' own positions may refer to different parents.
        QCOMPARE(pruebagui::rectEn(rail->botonDesplazar(), rail).bottom(), pruebagui::rectEn(lista, rail).bottom());
        QTest::mouseClick(rail->botonDesplazar(), Qt::LeftButton);
        // Waited for, since the bar need not have reached its target when the click returns.
        QTRY_COMPARE(barra->value(), 180);
        QTest::mouseClick(rail->botonDesplazar(), Qt::LeftButton);
        QTRY_COMPARE(barra->value(), 360);

        // 5 from the end is within the limit of 8, so the press goes back to the top, like the row
        // "a 5 del final vuelve".
        barra->setValue(barra->maximum() - 5);
        QTest::mouseClick(rail->botonDesplazar(), Qt::LeftButton);
        QTRY_COMPARE(barra->value(), 0);

        // The last entry can be scrolled clear of the button.
        barra->setValue(barra->maximum());
        const QWidget *ultima = rail->entradas().last();
        QVERIFY(pruebagui::rectEn(ultima, rail).bottom() < pruebagui::rectEn(rail->botonDesplazar(), rail).top());
    }

    // The launcher and the panel follow two flags in the state, open and minimised. The clicks
    // change the flags, and the widgets are checked against them right away.
    void asistenteFlotante() {
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir();
        IaFloatingSurface *ia = pagina->iaFlotante();
        QVERIFY(ia->lanzador()->isVisible());
        QVERIFY(!ia->panel()->isVisible());
        // At the bottom right, over everything.
        QCOMPARE(ia->geometry().right(), pagina->width() - 1 - 22);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: on a page 800
        // high, a margin of 22 puts it at 777.
        QCOMPARE(ia->geometry().bottom(), pagina->height() - 1 - 22);

        QTest::mouseClick(ia->lanzador(), Qt::LeftButton);
        QVERIFY(pagina->estado().chatIaFlotanteAbierto);
        QVERIFY(!pagina->estado().chatIaFlotanteMinimizado);
        QVERIFY(ia->panel()->isVisible());
        // The greeting is there before anybody writes, so the panel opens with one message and
        // shows 2 after a single one is added below.
        const auto mensajes = ia->panel()->findChildren<EtiquetaRecortada *>("iaMensaje");
        QCOMPARE(mensajes.size(), 1);
        QCOMPARE(mensajes[0]->texto(), QStringLiteral("Hola, soy ZQ IA. Preguntame sobre inventario, ventas, "
                                                      "clientes, soporte o configuracion de tu farmacia."));
        pagina->estado().mensajesChatIa.push_back({QStringLiteral("Reporte del dia"), false, false});
        pagina->estado().notificar();
        QCOMPARE(ia->mensajesMostrados(), 2);

        // Minimising hides the panel and brings the launcher back, so there is still a way to open
        // the chat again.
        QTest::mouseClick(PRESENTE(ia->panel()->findChild<QToolButton *>("iaMinimizar")), Qt::LeftButton);
        QVERIFY(pagina->estado().chatIaFlotanteMinimizado);
        QVERIFY(ia->lanzador()->isVisible());
        QVERIFY(!ia->panel()->isVisible());
    }
};

// The class is declared in a .cpp file, so the .moc file has to be included after it; without it
// the code that Q_OBJECT promises would be undefined when linking.
BOTICEL_PRUEBA_MAIN(TestDashboardFrame)
#include "test_dashboard_frame.moc"
