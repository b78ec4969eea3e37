// The suppliers section on the real dashboard against the stand-in server:
// the table and its counts, who sees which action, the editor's refusals and
// saves, the detail with its history, and the purchase entry from its
// checks to the body on the wire and when its answer does not come.

#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/inventario/dialogos_proveedor.h"
#include "pages/inventario/entrada_proveedor_dialog.h"
#include "pages/inventario/seccion_proveedores.h"
#include "pages/venta/venta_prueba.h"
#include "services/inventario/entrada_proveedor.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"
#include "widgets/selector_caducidad.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

using tablero::asentar;

namespace {

// Turns a raw string literal into Json, so that replies and states can be written below just as
// they look on the wire.
Json J(const char *texto) {
    return Json::parse(texto);
}

// The same constants script a reply, hold a request and count what arrived, so a path cannot
// differ between the three.
const QString kGuardar = QStringLiteral("/api/proveedores/guardar");
const QString kRegistrar = QStringLiteral("/api/proveedores/producto/registrar");
const QString kListar = QStringLiteral("/api/proveedores/listar");

// Takes the first top-level widget of type T that is visible. A dialog that was closed but not yet
// deleted is passed over, so a null result means that none is on screen. With QDialog as T it
// finds a dialog of any kind.
template <typename T> T *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Gives an empty text when no snack bar is up, so a comparison fails with a readable difference
// instead of following a null pointer, and QTRY_COMPARE can keep asking until the message appears.
QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

// With no snack bar this is an invalid QColor, which equals neither the red nor the green of the
// palette.
QColor colorSnack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->fondo() : QColor();
}

// Reads the model and not the screen, so a row scrolled out of view, such as row 89, can be
// checked too.
QString textoCelda(const dashboard::TablaLimitada &tabla, int fila, int columna) {
    return tabla.modelo()->texto(fila, columna);
}

// The detail's history table.
QString textoCelda(const dashboard::TablaDatos &tabla, int fila, int columna) {
    // The cells of this table are widgets, and two kinds carry text: the clipped label and the
    // status pill. Any other cell, or none, gives an empty string.
    QWidget *celda = tabla.celda(fila, columna);
    if (auto *t = qobject_cast<EtiquetaRecortada *>(celda))
        return t->texto();
    if (auto *p = qobject_cast<dashboard::StatusPill *>(celda))
        return p->etiqueta()->texto();
    return QString();
}

// Supplier 1 is "Salud", the first row of the list set in init().
const QString kHistorial1 = QStringLiteral("/api/proveedores/historial/1");

ScriptedReply comprasDe(const char *filas) {
    // A null pointer stands for a read that fails with status 500. Anything else must be the text
    // of a JSON array, which becomes "productos".
    if (!filas)
        return ScriptedReply::json(J(R"({"ok":false,"error":"Error interno"})"), 500);
    return ScriptedReply::json(Json{{"ok", true}, {"productos", J(filas)}});
}

// The replies in turn, the last one for every later request.
StandInServer::Handler enOrden(QList<ScriptedReply> respuestas) {
    // The counter is shared because the handler's operator() is const and could not advance a
    // counter held by value; copies of the handler also go on from the same place.
    auto siguiente = std::make_shared<qsizetype>(0);
    // With two replies, requests 0, 1 and 2 get indexes 0, 1 and 1. The list must not be empty:
    // the limit would then be -1, outside the list.
    return [siguiente, respuestas](const RecordedRequest &) {
        return respuestas.at(std::min((*siguiente)++, respuestas.size() - 1));
    };
}

// This cashier may see suppliers and enter purchases, but the user data names no
// "puede_configuracion", which is what cajeroSinConfiguracion() relies on.
Json cajeroProveedores() {
    return tablero::usuario(
        {{"rol", "cajero"}, {"nombre", "Carlos"}, {"puede_ver_proveedores", true}, {"puede_entrada_proveedor", true}});
}

} // namespace

// Each test builds its own page with enProveedores() or tablero::abrir(), acts through real
// clicks, and then compares the snack bar, the open dialogs and the requests the server recorded.
// The server is shared by all tests, so init() resets it, and cleanup() closes what a test left
// open.
class TestSeccionProveedores final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // Both the page's first list and the answer to kListar come from here. A test that needs other
    // suppliers must change it before enProveedores(); a change made later reaches the page only
    // through a reload.
    Json proveedoresDelServidor;

    // Puts the section on a page whose state already holds one branch and the suppliers. The
    // branch chosen for sales has id 2, the number later expected in the inventory path and as
    // "sucursal_id" in the purchase body.
    std::unique_ptr<PcDashboardPage> enProveedores(const Json &quien) {
        return tablero::enSeccion(
            PcSection::proveedores, quien,
            [this](PcDashboardPage &p) {
                PcDashboardPageState &e = p.estado();
                e.listaSucursales = J(R"([{"id":2,"nombre":"Norte","farmacia_id":3}])");
                // Read from the list filled one line above, so the chosen branch is one of the
                // listed ones; the order of the two lines matters.
                e.sucursalVentaPc = e.listaSucursales[0];
                e.listaProveedores = proveedoresDelServidor;
            },
            1400, 900);
    }

    static SeccionProveedores *seccion(PcDashboardPage &pagina) { return pagina.findChild<SeccionProveedores *>(); }
    // Null when the section is not on the page. Tests ask for the table again after a state change
    // instead of keeping an earlier pointer.
    static dashboard::TablaLimitada *tabla(PcDashboardPage &pagina) {
        SeccionProveedores *s = seccion(pagina);
        return s ? s->tabla() : nullptr;
    }
    // The row's button `id` ("ver", "entrada", "editar"), -1 when the row has none.
    static int accion(PcDashboardPage &pagina, int fila, const char *id) {
        dashboard::TablaLimitada *t = tabla(pagina);
        if (!t)
            return -1;
        // Column 5 is "Acciones", the last of the six titles checked in tablaYConteos(). The
        // result is a position among the buttons this user gets, so it depends on the permissions
        // and must not be written as a fixed number in a test.
        const QList<dashboard::AccionFila> botones = t->modelo()->acciones(fila, 5);
        for (int i = 0; i < botones.size(); ++i) {
            if (botones[i].id == QLatin1String(id))
                return i;
        }
        return -1;
    }
    static bool pulsar(PcDashboardPage &pagina, int fila, const char *id) {
        // Finds the position by id first, so a button the user does not have gives false instead
        // of a click on its neighbour.
        const int i = accion(pagina, fila, id);
        if (i < 0)
            return false;
        dashboard::TablaLimitada *t = tabla(pagina);
        // The event goes to the viewport, at the centre of the rectangle the table gives for that
        // button, because a button of the row is reached by its place and not as a widget of its
        // own.
        QTest::mouseClick(t->vista()->viewport(), Qt::LeftButton, {}, t->rectAccion(fila, 5, i).center());
        return true;
    }

private Q_SLOTS:
    // Done once for the class: the server and the folder stay the same for all tests, and only the
    // replies are set again in init().
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        server.reset();
        // Answers every path a test did not script. The supplier list is read when the request
        // comes, not when this is set, so a list changed during a test is what the next reload
        // gets. The last reply accepts anything else with ok true, which is why nuevoSinId() can
        // save without scripting the save.
        server.setFallback([this](const RecordedRequest &r) {
            if (r.path == kListar)
                return ScriptedReply::json(Json{{"ok", true}, {"proveedores", proveedoresDelServidor}});
            if (r.path == QLatin1String("/api/sucursales/listar"))
                return ScriptedReply::json(
                    J(R"({"ok":true,"sucursales":[{"id":2,"nombre":"Norte","farmacia_id":3}]})"));
            return ScriptedReply::json(Json{{"ok", true}});
        });
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        // The three rows cover three forms of "activo": missing counts as active, false as
        // inactive, and the text "no" also as inactive. Valle has its mail under "correo", and
        // Salud has none, which gives the "-" in the table.
        proveedoresDelServidor = J(R"([{"id":1,"nombre":"Salud","telefono":"551","contacto":"Rosa","farmacia_id":3},
            {"id":2,"nombre":"Valle","correo":"ventas@valle.mx","activo":false,"farmacia_id":3},
            {"id":3,"nombre":"Norte","activo":"no","farmacia_id":3}])");
    }
    // Runs after a failed test too. QVERIFY and QCOMPARE leave the test function at once, and some
    // tests end with a dialog open on purpose, such as detalleConHistorial().
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->done(QDialog::Rejected);
        }
        asentar();
        // The current user is global to ApiService, so it is cleared here or the next test would
        // start with this one's permissions.
        ApiService::aplicarUsuarioActual(nullptr);
        // Waits for the pending final marks, so that none of their requests reaches the server
        // after the next init() has reset it.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void tablaYConteos() {
        auto pagina = enProveedores(tablero::administrador());
        SeccionProveedores *s = seccion(*pagina);
        QVERIFY(s);
        QCOMPARE(s->textoBadge(), QStringLiteral("3 proveedor(es)"));
        dashboard::TablaLimitada *t = tabla(*pagina);
        QVERIFY(t);
        QStringList titulos;
        for (int c = 0; c < t->modelo()->columnCount(); ++c)
            titulos << t->modelo()->headerData(c, Qt::Horizontal).toString();
        // Fixes the column order on which the numbers used elsewhere depend: 4 for the state, 5
        // for the buttons.
        QCOMPARE(titulos, (QStringList{"Nombre", "Telefono", "Correo", "Contacto", "Estado", "Acciones"}));
        QCOMPARE(textoCelda(*t, 0, 1), QStringLiteral("551"));
        QCOMPARE(textoCelda(*t, 0, 2), QStringLiteral("-"));
        QCOMPARE(textoCelda(*t, 0, 4), QStringLiteral("Activo"));
        QCOMPARE(textoCelda(*t, 1, 2), QStringLiteral("ventas@valle.mx"));
        QCOMPARE(textoCelda(*t, 1, 3), QStringLiteral("-"));
        QCOMPARE(textoCelda(*t, 1, 4), QStringLiteral("Inactivo"));
        QCOMPARE(textoCelda(*t, 2, 4), QStringLiteral("Inactivo"));
        auto metricas = s->metricas()->findChildren<dashboard::MetricCard *>();
        QCOMPARE(metricas.size(), 4);
        QCOMPARE(metricas[0]->valor()->texto(), QStringLiteral("3"));
        QCOMPARE(metricas[1]->valor()->texto(), QStringLiteral("1"));

        // 150 suppliers: the first 90 in the server's order, all of them counted.
        Json muchos = Json::array();
        for (int i = 1; i <= 150; ++i)
            muchos.push_back(Json{{"id", i}, {"nombre", "Proveedor " + std::to_string(i)}});
        // Writing to the state does not redraw anything by itself; notificar() announces the
        // change and asentar() lets the page take it in before the checks.
        pagina->estado().listaProveedores = muchos;
        pagina->estado().notificar();
        asentar();
        // Asked for again because the change of state may have replaced the table.
        t = tabla(*pagina);
        QCOMPARE(t->filas(), 90);
        QCOMPARE(textoCelda(*t, 89, 0), QStringLiteral("Proveedor 90"));
        // The badge counts the 150 suppliers of the state, not the 90 rows drawn.
        QCOMPARE(s->textoBadge(), QStringLiteral("150 proveedor(es)"));
        metricas = s->metricas()->findChildren<dashboard::MetricCard *>();
        QCOMPARE(metricas[0]->valor()->texto(), QStringLiteral("150"));

        // The top-bar search narrows the rows, not the counts.
        pagina->estado().busquedaGlobal = QStringLiteral("proveedor 14");
        // The names are written "Proveedor" and the search "proveedor", so a match must not depend
        // on case. Suppliers 140 to 149 lie beyond the first 90, so the search has to run over the
        // whole list before the limit is applied.
        pagina->estado().notificar();
        asentar();
        QCOMPARE(PRESENTE(tabla(*pagina))->filas(), 11); // 14 and 140 to 149
        QCOMPARE(s->textoBadge(), QStringLiteral("150 proveedor(es)"));
    }

    // A cashier without "puede_configuracion": no edit button in the rows
    // and no rules tile, yet the detail's "Editar" is there and refuses.
    void cajeroSinConfiguracion() {
        auto pagina = enProveedores(cajeroProveedores());
        SeccionProveedores *s = seccion(*pagina);
        QVERIFY(s);
        // Positions 0 and 1 with "editar" at -1 show that the missing button leaves no gap in the
        // row.
        QCOMPARE(accion(*pagina, 0, "ver"), 0);
        QCOMPARE(accion(*pagina, 0, "entrada"), 1);
        QCOMPARE(accion(*pagina, 0, "editar"), -1);
        QVERIFY(s->acciones()->findChild<QWidget *>(QStringLiteral("accionNuevoProveedor")));
        QVERIFY(s->acciones()->findChild<QWidget *>(QStringLiteral("accionEntradaProveedor")));
        QVERIFY(!s->acciones()->findChild<QWidget *>(QStringLiteral("accionAgregarStock")));
        QVERIFY(!s->acciones()->findChild<QWidget *>(QStringLiteral("accionReglasCompras")));

        // An empty history is a valid answer, so the detail finishes loading and its buttons can
        // be used.
        server.on("GET", QStringLiteral("/api/proveedores/historial/1"),
                  ScriptedReply::json(Json{{"ok", true}, {"productos", Json::array()}}));
        QVERIFY(pulsar(*pagina, 0, "ver"));
        QTRY_VERIFY(dialogoAbierto<DetalleProveedorDialog>());
        auto *detalle = dialogoAbierto<DetalleProveedorDialog>();
        // The click on "Editar" below is made on a detail that has settled, not on one still
        // waiting for its history.
        QTRY_VERIFY(!detalle->cargando());
        auto *editar = detalle->findChild<QPushButton *>(QStringLiteral("editarDesdeDetalle"));
        QVERIFY(editar && editar->isVisible());
        QTest::mouseClick(editar, Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No tienes permiso para editar proveedores."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        // The refusal must come before the editor is built, not after it has been shown.
        QVERIFY(!dialogoAbierto<ProveedorDialog>());
    }

    void sinPermisos() {
        // The functions are called directly, without the section's buttons, to show that each
        // checks the permission itself. The user is set before the page is opened.
        ApiService::aplicarUsuarioActual(tablero::cajero());
        auto pagina = tablero::abrir();
        // Waiting here is possible only because the call is refused: with a dialog open, the task
        // would not end until somebody closed it.
        QCoro::waitFor(mostrarProveedorPcDialog(*pagina));
        QCOMPARE(snack(*pagina), QStringLiteral("No tienes permiso para crear proveedores."));
        // The same function serves both cases. A supplier with an id turns the message from
        // "crear" to "editar".
        QCoro::waitFor(mostrarProveedorPcDialog(*pagina, J(R"({"id":1})")));
        QCOMPARE(snack(*pagina), QStringLiteral("No tienes permiso para editar proveedores."));
        QCoro::waitFor(mostrarEntradaProveedorPcDialog(*pagina));
        QCOMPARE(snack(*pagina), QStringLiteral("No tienes permiso para registrar entradas de proveedor."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QVERIFY(!dialogoAbierto<QDialog>());
        // The id "x" is not a number, so no history path can be made from it; the message is about
        // the id and comes instead of an open detail.
        QCoro::waitFor(mostrarDetalleProveedorPc(*pagina, J(R"({"id":"x"})")));
        QCOMPARE(snack(*pagina), QStringLiteral("Proveedor sin ID valido."));
    }

    // Only "correo": shown in the editor and saved back under "email" with
    // the supplier's id; refusals keep the editor open as typed.
    void editorGuarda() {
        auto pagina = enProveedores(tablero::administrador());
        // Row 1 is Valle, whose id is 2; the row number and the id must not be confused in the
        // checks of the body.
        QVERIFY(pulsar(*pagina, 1, "editar"));
        QTRY_VERIFY(dialogoAbierto<ProveedorDialog>());
        auto *d = dialogoAbierto<ProveedorDialog>();
        QCOMPARE(d->windowTitle(), QStringLiteral("Editar proveedor"));
        QCOMPARE(d->correo()->text(), QStringLiteral("ventas@valle.mx"));
        // The focus may arrive only after the dialog is shown, so this is polled.
        QTRY_COMPARE(d->focusWidget(), d->nombre());

        // Three spaces count as an empty name, and the refusal happens before anything is sent, as
        // the count of 0 confirms.
        d->nombre()->setText(QStringLiteral("   "));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("El nombre del proveedor es obligatorio."));
        QCOMPARE(server.count(kGuardar), 0);

        // The server's own error, else the fallback of this dialog.
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":false,"error":"RFC repetido"})"), 409));
        // The spaces around the name and the RFC are there to be seen twice: still in the field
        // after a refusal, and gone from the body that was sent.
        d->nombre()->setText(QStringLiteral(" Valle Sur "));
        d->rfc()->setText(QStringLiteral(" VAL010101AAA "));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("RFC repetido"));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QVERIFY(d->isVisible());
        // The button must come back after a refusal, since the same open dialog is used for the
        // next two attempts.
        QVERIFY(d->guardar()->isEnabled());
        QCOMPARE(d->nombre()->text(), QStringLiteral(" Valle Sur "));
        // Status 200 does not make it a success: ok false decides. The error is only a space,
        // which counts as no message, so the dialog's own text is shown.
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":false,"error":" "})"), 200));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No se pudo guardar proveedor."));

        // The body of the second refused attempt. The fields were not touched between the two, so
        // it also shows that a refusal does not change what is sent.
        const Json cuerpo = server.requestsTo(kGuardar).last().json();
        QCOMPARE(cuerpo["id"], Json(2));
        QCOMPARE(cuerpo["nombre"], Json("Valle Sur"));
        QCOMPARE(cuerpo["email"], Json("ventas@valle.mx"));
        QCOMPARE(cuerpo["rfc"], Json("VAL010101AAA"));
        QVERIFY(!cuerpo.contains("correo"));
        // Valle is inactive, and the editor leaves "activo" out of the body instead of sending a
        // value for it.
        QVERIFY(!cuerpo.contains("activo"));

        // Accepted: closed, everything reloaded, then the green message.
        server.on("POST", kGuardar, [this](const RecordedRequest &) {
            // The name changes on the server only when the save arrives, so "Valle Sur" in the
            // table at the end can come only from a reload and not from what was typed.
            proveedoresDelServidor[1]["nombre"] = "Valle Sur";
            return ScriptedReply::json(J(R"({"ok":true})"));
        });
        // Taken before the click, so that cargas + 1 at the end means exactly one reload for this
        // save.
        const int cargas = server.count(kListar);
        // The hold must be in place before the click; otherwise the reload could be answered
        // before the test looks at the moment in between.
        server.hold(kListar);
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_VERIFY(!dialogoAbierto<ProveedorDialog>());
        QTRY_COMPARE(server.heldCount(kListar), 1);
        // The dialog is closed and the reload is still unanswered: a message now would announce
        // data the table does not show yet.
        QVERIFY(snack(*pagina) != QStringLiteral("Proveedor guardado."));
        // First no new request is held, then the one waiting is let go. In the other order a later
        // list request could still be caught.
        server.stopHolding(kListar);
        QVERIFY(server.release(kListar));
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), QStringLiteral("Proveedor guardado."), 10000);
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        QCOMPARE(server.count(kListar), cargas + 1);
        asentar();
        QTRY_COMPARE(textoCelda(*tabla(*pagina), 1, 0), QStringLiteral("Valle Sur"));
    }

    void nuevoSinId() {
        auto pagina = enProveedores(tablero::administrador());
        auto *tile = PRESENTE(seccion(*pagina))->acciones()->findChild<dashboard::ConfigShortcut *>(
            QStringLiteral("accionNuevoProveedor"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(dialogoAbierto<ProveedorDialog>());
        auto *d = dialogoAbierto<ProveedorDialog>();
        QCOMPARE(d->windowTitle(), QStringLiteral("Nuevo proveedor"));
        // The fields start empty, with nothing of an existing supplier in them.
        QVERIFY(d->correo()->text().isEmpty());
        d->nombre()->setText(QStringLiteral("Farma Uno"));
        d->notas()->setPlainText(QStringLiteral(" lunes "));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), QStringLiteral("Proveedor guardado."), 10000);
        const Json cuerpo = server.requestsTo(kGuardar).last().json();
        // Without an "id" the body describes a new supplier; with one it would name a supplier to
        // change, as in editorGuarda().
        QVERIFY(!cuerpo.contains("id"));
        QCOMPARE(cuerpo["notas"], Json("lunes"));
    }

    void detalleConHistorial() {
        auto pagina = enProveedores(tablero::administrador());
        const QString ruta = QStringLiteral("/api/proveedores/historial/1");
        // The second purchase sends its numbers as text, has no "codigo" and carries its date
        // under "created_at", so the table must cope with both forms in one list.
        server.on("GET", ruta, ScriptedReply::json(J(R"({"ok":true,"productos":[
            {"nombre_producto":"Gasas","codigo":"750","cantidad":3,"precio_compra":12.5,"fecha":"2026-12-01",
             "sumar_inventario":true,"existencia_nueva":15},
            {"nombre_producto":"Jeringa","cantidad":"2","precio_compra":"4","created_at":"2026-11-30",
             "sumar_inventario":false}]})")));
        // Keeps the detail in its loading state until the test has seen it.
        server.hold(ruta);
        QVERIFY(pulsar(*pagina, 0, "ver"));
        QTRY_VERIFY(dialogoAbierto<DetalleProveedorDialog>());
        auto *d = dialogoAbierto<DetalleProveedorDialog>();
        QCOMPARE(d->windowTitle(), QStringLiteral("Salud"));
        QTRY_COMPARE(server.heldCount(ruta), 1);
        QVERIFY(d->cargando());
        server.stopHolding(ruta);
        QVERIFY(server.release(ruta));
        QTRY_VERIFY(!d->cargando());
        // tabla() gives either the table or an empty state, so the type of the widget is part of
        // what is checked; historialFallido() expects the other one.
        auto *t = qobject_cast<dashboard::TablaDatos *>(d->tabla());
        QVERIFY(t);
        QCOMPARE(t->filas(), 2);
        // Quantity times purchase price: 3 x 12.5 = 37.50. In the second row "2" and "4" are read
        // as numbers and give 8.00.
        QCOMPARE(textoCelda(*t, 0, 3), QStringLiteral("$37.50"));
        // The stock after the purchase is shown only where it was added to the inventory; the row
        // with "sumar_inventario" false says "Historial".
        QCOMPARE(textoCelda(*t, 0, 5), QStringLiteral("Nuevo 15"));
        QCOMPARE(textoCelda(*t, 1, 1), QStringLiteral("-"));
        QCOMPARE(textoCelda(*t, 1, 3), QStringLiteral("$8.00"));
        QCOMPARE(textoCelda(*t, 1, 4), QStringLiteral("2026-11-30"));
        QCOMPARE(textoCelda(*t, 1, 5), QStringLiteral("Historial"));
        QCOMPARE(server.count(ruta), 1);

        // "Entrada" leads to the purchase entry with this supplier.
        QTest::mouseClick(PRESENTE(d->findChild<QPushButton *>(QStringLiteral("entradaDesdeDetalle"))), Qt::LeftButton);
        QTRY_VERIFY(dialogoAbierto<EntradaProveedorDialog>());
        QCOMPARE(PRESENTE(dialogoAbierto<EntradaProveedorDialog>())->entrada().proveedorId(), qint64(1));
    }

    void historialFallido() {
        auto pagina = enProveedores(tablero::administrador());
        // Row 1 is supplier 2, so the failing path ends in 2.
        server.on("GET", QStringLiteral("/api/proveedores/historial/2"),
                  ScriptedReply::json(J(R"({"ok":false})"), 500));
        QVERIFY(pulsar(*pagina, 1, "ver"));
        QTRY_VERIFY(dialogoAbierto<DetalleProveedorDialog>());
        auto *d = dialogoAbierto<DetalleProveedorDialog>();
        QTRY_VERIFY(!d->cargando());
        // Not "Sin resultados": a purchase may be there.
        auto *vacio = qobject_cast<dashboard::EmptyState *>(d->tabla());
        QVERIFY(vacio);
        QCOMPARE(vacio->tituloTexto(), QStringLiteral("No se pudo cargar el historial"));
    }

    void entradaSinProveedoresAbreElEditor() {
        // Emptied before the page is built, so the state and the server agree that there are no
        // suppliers.
        proveedoresDelServidor = Json::array();
        auto pagina = enProveedores(tablero::administrador());
        // The task is kept and not waited for here, because it ends only after the editor is
        // closed; waiting at this point would block the test.
        auto espera = mostrarEntradaProveedorPcDialog(*pagina);
        QTRY_VERIFY(dialogoAbierto<ProveedorDialog>());
        QCOMPARE(PRESENTE(dialogoAbierto<ProveedorDialog>())->windowTitle(), QStringLiteral("Nuevo proveedor"));
        QCOMPARE(snack(*pagina), QStringLiteral("Primero registra un proveedor."));
        PRESENTE(dialogoAbierto<ProveedorDialog>())->reject();
        // The task works on the page, so it has to end before the page goes out of scope.
        QCoro::waitFor(std::move(espera));
    }

    void entradaSinSucursal() {
        auto pagina = enProveedores(tablero::administrador());
        // A null branch means the general inventory, where no single branch could receive the
        // stock. The call ends by itself because it opens no dialog.
        pagina->estado().sucursalVentaPc = Json();
        QCoro::waitFor(mostrarEntradaProveedorPcDialog(*pagina));
        QCOMPARE(snack(*pagina), QStringLiteral("Selecciona una sucursal para cargar productos. El inventario general "
                                                "solo suma todas las sucursales."));
        QVERIFY(!dialogoAbierto<EntradaProveedorDialog>());
    }

    // From a row: that supplier chosen; the checks in order as red messages;
    // the search, the stock of the write branch, the price filled; an empty
    // expiry sent as null; success after the reload.
    void entradaDesdeLaFila() {
        auto pagina = enProveedores(tablero::administrador());
        // The search says 50 in stock while the branch inventory below says 7. The different
        // numbers tell which source the dialog shows.
        server.on("GET", QStringLiteral("/api/inventario/buscar-codigo/750"),
                  ScriptedReply::json(J(R"({"ok":true,"medicamento":{"id":42,"codigo":"750","nombre":"Gasas",
                                           "existencia":50,"precio_compra":18,"farmacia_id":3}})")));
        server.on("GET", QStringLiteral("/api/sucursales/inventario/2"),
                  ScriptedReply::json(J(R"({"ok":true,"inventario":[{"id":42,"codigo":"750","existencia":7}]})")));
        // A code that is not found is a successful answer with a null product, not an error
        // status.
        server.on("GET", QStringLiteral("/api/inventario/buscar-codigo/000"),
                  ScriptedReply::json(J(R"({"ok":true,"medicamento":null})")));
        QVERIFY(pulsar(*pagina, 1, "entrada"));
        QTRY_VERIFY(dialogoAbierto<EntradaProveedorDialog>());
        auto *d = dialogoAbierto<EntradaProveedorDialog>();
        QCOMPARE(d->proveedor()->currentText(), QStringLiteral("Valle"));
        QCOMPARE(d->seleccionado()->text(), QStringLiteral("Proveedor seleccionado: Valle"));
        // The entry opens with quantity 1, adding to the inventory switched on, the update of the
        // cost switched off and no expiry.
        QCOMPARE(d->cantidad()->text(), QStringLiteral("1"));
        QVERIFY(d->sumar()->isChecked());
        QVERIFY(!d->actualizarCosto()->isChecked());
        QVERIFY(d->caducidad()->text().isEmpty());

        // From here each step mends only the fault just reported, so the next check in the order
        // is reached: code, product name, quantity, product found by code.
        QTest::mouseClick(d->buscar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe o escanea un codigo."));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe el producto surtido."));
        d->producto()->setText(QStringLiteral("Gasas"));
        d->cantidad()->setText(QStringLiteral("0"));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("La cantidad debe ser mayor a 0."));
        // Name and quantity are now right, but a typed name is tied to no inventory product, and
        // adding stock needs one.
        d->cantidad()->setText(QStringLiteral("4"));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Para sumar inventario busca un producto existente por codigo."));
        QCOMPARE(server.count(kRegistrar), 0);

        // Not found: the green hint.
        QTest::keyClicks(d->codigo(), QStringLiteral("000"));
        // Return in the code field starts the search, the same as the button used further down.
        QTest::keyClick(d->codigo(), Qt::Key_Return);
        QTRY_COMPARE(
            snack(*pagina),
            QStringLiteral("No esta en inventario. Puedes capturar el nombre y dejarlo como surtido del proveedor."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        QVERIFY(!d->encontrado()->isVisible());

        d->codigo()->setText(QStringLiteral("750"));
        // The typed "Gasas" is removed, so that the name checked below can come only from the
        // product found.
        d->producto()->clear();
        QTest::mouseClick(d->buscar(), Qt::LeftButton);
        QTRY_VERIFY(d->encontrado()->isVisible());
        // Polled apart from the box itself, since the branch stock comes from a different request
        // than the product.
        QTRY_COMPARE(d->textoEncontrado()->text(), QStringLiteral("Producto encontrado. Stock actual: 7"));
        QCOMPARE(d->producto()->text(), QStringLiteral("Gasas"));
        QCOMPARE(d->precio()->text(), QStringLiteral("18.00"));

        // Cancelling the picker leaves the expiry empty.
        {
            // Counting the questions proves that the picker was really asked; an empty field alone
            // would also pass if the click had done nothing. The block ends the life of the
            // scripted answer.
            int preguntas = 0;
            caducidad::RespuestaFecha respuesta([&preguntas]() -> std::optional<QDate> {
                ++preguntas;
                return std::nullopt;
            });
            QTest::mouseClick(d->caducidad(), Qt::LeftButton);
            QTRY_COMPARE(preguntas, 1);
            QVERIFY(d->caducidad()->text().isEmpty());
        }
        // No "error" in the answer, so the dialog's own message is shown, and the dialog stays
        // open for the next attempt.
        server.on("POST", kRegistrar, ScriptedReply::json(J(R"({"ok":false})"), 500));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("No se pudo registrar el producto del proveedor"));
        QVERIFY(d->isVisible());
        const Json cuerpo = server.requestsTo(kRegistrar).last().json();
        // The quantity typed as "4" and the price shown as "18.00" go out as numbers, and the
        // branch is the one chosen in the state.
        QCOMPARE(cuerpo["proveedor_id"], Json(2));
        QCOMPARE(cuerpo["medicamento_id"], Json(42));
        QCOMPARE(cuerpo["cantidad"], Json(4));
        QCOMPARE(cuerpo["precio_compra"], Json(18.0));
        QCOMPARE(cuerpo["caducidad"], Json());
        QCOMPARE(cuerpo["sucursal_id"], Json(2));

        // The same dialog, unchanged, now succeeds. A clear refusal such as the 500 above does not
        // block another attempt, unlike an answer that never comes.
        server.on("POST", kRegistrar, ScriptedReply::json(J(R"({"ok":true})")));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), QStringLiteral("Entrada de proveedor registrada."), 10000);
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        QVERIFY(!dialogoAbierto<EntradaProveedorDialog>());
    }

    // A purchase whose answer does not come goes once, says that it is not
    // known yet, reads the supplier's purchases again and is offered again
    // only when they show it undone; when they cannot be read it stays off
    // until the supplier's purchases are shown.
    void entradaSinRespuesta_data() {
        QTest::addColumn<int>("lectura"); // 0: not among them, 1: among them, 2: the read fails
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no aparece")
            << 0 << "Las compras de Salud no la muestran: la entrada no se registro. Puedes intentarlo de nuevo.";
        QTest::newRow("aparece") << 1 << "La entrada de proveedor de \"Gasas\" ya aparece en las compras de Salud.";
        QTest::newRow("ilegible")
            << 2
            << "Sin respuesta del servidor y no se pudo consultar las compras de Salud: aun no se "
               "sabe si la entrada de proveedor de \"Gasas\" quedo registrada. Revisa las compras "
               "del proveedor (Ver productos surtidos) antes de intentarlo de nuevo.";
    }
    void entradaSinRespuesta() {
        QFETCH(int, lectura);
        QFETCH(QString, mensaje);
        // The earlier purchase has the same product and quantity as the one being made, so finding
        // such a row proves nothing. Only the comparison with the list read before sending tells
        // them apart: one row before and two after means it was registered.
        const char *antes = R"([{"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-01"}])";
        const char *despues = R"([{"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-01"},
                                  {"nombre_producto":"Gasas","codigo":"","cantidad":3,"fecha":"2026-12-03"}])";
        // Only the first purchase loses its answer. A hidden second sending would be accepted and
        // look like a success, so the count of 1 checked below is what reveals it.
        auto copias = std::make_shared<int>(0);
        server.on("POST", kRegistrar, [copias](const RecordedRequest &) {
            return (*copias)++ == 0 ? ScriptedReply::dropped() : ScriptedReply::json(J(R"({"ok":true})"));
        });
        // The first read is the one before the purchase and the second the one after it; the case
        // decides only the second.
        server.on("GET", kHistorial1,
                  enOrden({comprasDe(antes), comprasDe(lectura == 2   ? nullptr
                                                       : lectura == 1 ? despues
                                                                      : antes)}));
        auto pagina = enProveedores(tablero::administrador());
        auto abrirEntrada = [&pagina]() -> EntradaProveedorDialog * {
            // Starts the task and does not wait for it, since it lasts as long as the dialog. The
            // dialog is expected at once, and a null result fails in the caller's QVERIFY.
            tareaVigilada(mostrarEntradaProveedorPcDialog(*pagina));
            auto *d = dialogoAbierto<EntradaProveedorDialog>();
            if (d) {
                // Without adding to the inventory a typed name is enough, so no search by code is
                // needed here.
                d->sumar()->setChecked(false);
                d->cantidad()->setText(QStringLiteral("3"));
                // Typed key by key, which emits textEdited as a person's typing does; setText
                // would emit only textChanged.
                QTest::keyClicks(d->producto(), QStringLiteral("Gasas"));
            }
            return d;
        };
        EntradaProveedorDialog *d = abrirEntrada();
        QVERIFY(d);
        QVERIFY(d->registrar()->isEnabled());
        // Held before the click, so that the order of the requests can be followed one by one.
        server.hold(kHistorial1);
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kHistorial1), 1);
        // The purchases are read before anything is sent: the read is waiting and no purchase has
        // left yet.
        QCOMPARE(server.count(kRegistrar), 0);
        QVERIFY(server.release(kHistorial1));
        // Releasing the first read did not end the hold, so the second read stops here too.
        // Between the two, exactly one purchase went out and lost its answer.
        QTRY_COMPARE(server.heldCount(kHistorial1), 1);
        QCOMPARE(server.count(kRegistrar), 1);
        QCOMPARE(snack(*pagina), QStringLiteral("Sin respuesta del servidor: aun no se sabe si la entrada de proveedor "
                                                "de \"Gasas\" quedo registrada. Consultando las compras de Salud..."));
        QVERIFY(!d->registrar()->isEnabled());
        // While the result is unknown the dialog can neither send again nor be cancelled.
        QVERIFY(!d->cancelar()->isEnabled());
        // A click on a disabled button must do nothing; the count after the final message confirms
        // it.
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        server.stopHolding(kHistorial1);
        QVERIFY(server.release(kHistorial1));
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), mensaje, 10000);
        QCOMPARE(server.count(kRegistrar), 1);
        // The purchase was found, so the entry is finished and its dialog closed; d must not be
        // used after this point.
        if (lectura == 1) {
            QVERIFY(!dialogoAbierto<EntradaProveedorDialog>());
            return;
        }
        QVERIFY(d->isVisible());
        QVERIFY(d->cancelar()->isEnabled());
        // Case 0 gives the button back without a notice, as the purchase is known to be missing.
        // Case 2 keeps it off and shows why. Cancelling works again in both.
        QCOMPARE(d->registrar()->isEnabled(), lectura == 0);
        QCOMPARE(d->avisoBloqueo()->isVisible(), lectura == 2);
        if (lectura == 0)
            return;
        // Opened again for the same product, the entry is still off.
        d->reject();
        // The old dialog must be gone first, or dialogoAbierto() could return it in place of the
        // new one.
        QTRY_VERIFY(!dialogoAbierto<EntradaProveedorDialog>());
        d = abrirEntrada();
        QVERIFY(d);
        // The block belongs to the purchase and not to the dialog: a new dialog with the same
        // supplier, product and quantity finds it again.
        QVERIFY(!d->registrar()->isEnabled());
        QCOMPARE(d->avisoBloqueo()->text(),
                 QStringLiteral("Aun no se sabe si la entrada de proveedor de \"Gasas\" quedo registrada. Revisa las "
                                "compras del proveedor (Ver productos surtidos) antes de intentarlo de nuevo."));
        d->reject();
        QTRY_VERIFY(!dialogoAbierto<EntradaProveedorDialog>());
        // The supplier's purchases, shown, free it.
        server.on("GET", kHistorial1, comprasDe(antes));
        QVERIFY(pulsar(*pagina, 0, "ver"));
        QTRY_VERIFY(dialogoAbierto<DetalleProveedorDialog>());
        auto *detalle = dialogoAbierto<DetalleProveedorDialog>();
        // Waits until the purchases are loaded, because it is showing them that lifts the block,
        // not just opening the detail.
        QTRY_VERIFY(!detalle->cargando());
        detalle->reject();
        QTRY_VERIFY(!dialogoAbierto<DetalleProveedorDialog>());
        d = abrirEntrada();
        QVERIFY(d);
        QVERIFY(d->registrar()->isEnabled());
        QVERIFY(!d->avisoBloqueo()->isVisible());
        // None of the reopenings sent anything; the single purchase is still the one whose answer
        // was lost.
        QCOMPARE(server.count(kRegistrar), 1);
    }

    // Editing the code after a search forgets the product shown: the stock
    // cannot go to it under another code.
    void codigoCambiadoOlvidaElProducto() {
        auto pagina = enProveedores(tablero::administrador());
        server.on("GET", QStringLiteral("/api/inventario/buscar-codigo/750"),
                  ScriptedReply::json(J(R"({"ok":true,"medicamento":{"id":42,"codigo":"750","nombre":"Gasas",
                                           "farmacia_id":3}})")));
        // Kept until the end of the test, because the task goes on while the dialog is open.
        auto espera = mostrarEntradaProveedorPcDialog(*pagina);
        QTRY_VERIFY(dialogoAbierto<EntradaProveedorDialog>());
        auto *d = dialogoAbierto<EntradaProveedorDialog>();
        QCOMPARE(d->entrada().proveedorId(), qint64(1)); // the first supplier
        QTest::keyClicks(d->codigo(), QStringLiteral("750"));
        QTest::keyClick(d->codigo(), Qt::Key_Return);
        QTRY_VERIFY(d->encontrado()->isVisible());
        // Adds a digit to "750", making it "7501", the code expected in the body below.
        QTest::keyClick(d->codigo(), Qt::Key_1);
        QVERIFY(!d->encontrado()->isVisible());
        // The name stays as typed text; only the link to product 42 is dropped, which is why the
        // next attempt is refused.
        QCOMPARE(d->producto()->text(), QStringLiteral("Gasas"));
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Para sumar inventario busca un producto existente por codigo."));
        QCOMPARE(server.count(kRegistrar), 0);
        // With no stock to add, the purchase can go out without an inventory product.
        d->sumar()->setChecked(false);
        {
            // Answers the date picker with 9 March 2027, which the field shows as year, month and
            // day with leading zeros.
            caducidad::RespuestaFecha respuesta([] { return std::optional<QDate>(QDate(2027, 3, 9)); });
            QTest::mouseClick(d->caducidad(), Qt::LeftButton);
            QTRY_COMPARE(d->caducidad()->text(), QStringLiteral("2027-03-09"));
        }
        QTest::mouseClick(d->registrar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), QStringLiteral("Entrada de proveedor registrada."), 10000);
        const Json cuerpo = server.requestsTo(kRegistrar).last().json();
        // Null and not 42: the product found under "750" must not travel with the code "7501".
        QCOMPARE(cuerpo["medicamento_id"], Json());
        QCOMPARE(cuerpo["codigo"], Json("7501"));
        QCOMPARE(cuerpo["sumar_inventario"], Json(false));
        QCOMPARE(cuerpo["caducidad"], Json("2027-03-09"));
        // The dialog was accepted, so the task can end; it is waited for before the page it uses
        // is destroyed.
        QCoro::waitFor(std::move(espera));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end,
// after the class.
BOTICEL_PRUEBA_MAIN(TestSeccionProveedores)
#include "test_seccion_proveedores.moc"
