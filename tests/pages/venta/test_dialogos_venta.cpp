// The "Nueva sucursal" and "Nuevo cliente" dialogs on the real dashboard
// against the stand-in server: who may open them, the empty-name refusal
// that sends nothing, a failed save that keeps the dialog as typed, a save
// that reloads and chooses the new record, and a dialog closed while its
// save runs.

#include "pages/dashboard/ciclo.h"
#include "pages/venta/dialogos_venta.h"
#include "pages/venta/selectores_venta.h"
#include "pages/venta/venta_prueba.h"
#include "services/api/api_sesion.h"
#include "support/widgets_prueba.h"
#include "venta/cliente_venta.h"
#include "venta/selecciones_venta.h"
#include "venta/sucursal_venta.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "support/principal_pruebas.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using tablero::asentar;

namespace {

const QString kGuardarSucursal = QStringLiteral("/api/sucursales/guardar");
const QString kGuardarCliente = QStringLiteral("/api/clientes/guardar");
// Counted as the sign of a reload: one more request after an accepted save, none after a refused
// or abandoned one.
const QString kHistorial = QStringLiteral("/api/ventas/historial");

// Searches by object name among the top-level windows. Visibility is part of the test, so a dialog
// that was closed but not yet destroyed counts as gone, and the result is null.
venta::FormularioAltaDialog *dialogoAbierto(const QString &nombre) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<venta::FormularioAltaDialog *>(w); d && d->objectName() == nombre && d->isVisible())
            return d;
    }
    return nullptr;
}

// Typing into a line edit adds to what it already holds, while a text area has its whole content
// replaced. Two calls on field 0 with "   " and "Rosa" therefore leave "   Rosa". A widget of
// another kind is left untouched without a failure.
void escribir(venta::FormularioAltaDialog *dialogo, qsizetype campo, const QString &texto) {
    QWidget *w = dialogo->campo(campo);
    if (auto *linea = qobject_cast<QLineEdit *>(w))
        QTest::keyClicks(linea, texto);
    else if (auto *area = qobject_cast<QPlainTextEdit *>(w))
        area->setPlainText(texto);
}

// With no message showing this gives an empty string, so a comparison with QString() checks that
// the page stayed silent.
QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

// With no message showing this gives an invalid colour, which equals none of the palette's, so a
// colour check cannot pass by accident.
QColor colorSnack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->fondo() : QColor();
}

} // namespace

class TestDialogosVenta final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // Passed to each page as its starting branches and served by the listing. The save handlers
    // append to it when a save is accepted.
    Json sucursalesDelServidor;
    Json clientesDelServidor;

    // Returns null when the button is missing or hidden, or when no dialog shows within 5 seconds.
    // The failure is left to the caller's QVERIFY, because that macro returns without a value and
    // cannot be used in a function that has to return one.
    venta::FormularioAltaDialog *abrirDesde(PcDashboardPage &pagina, const char *boton, const QString &dialogo) {
        auto *accion = pagina.findChild<QPushButton *>(QString::fromLatin1(boton));
        if (!accion || !accion->isVisible())
            return nullptr;
        QTest::mouseClick(accion, Qt::LeftButton);
        (void)QTest::qWaitFor([&dialogo] { return dialogoAbierto(dialogo) != nullptr; }, 5000);
        // The result of the wait is dropped on purpose: this second lookup gives the dialog, or
        // null after a timeout.
        return dialogoAbierto(dialogo);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        // The handler reads the lists when a request comes in, not when it is installed, so a
        // record appended by a save shows in the very next listing.
        server.setFallback([this](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/sucursales/listar"))
                return ScriptedReply::json(Json{{"ok", true}, {"sucursales", sucursalesDelServidor}});
            if (r.path == QLatin1String("/api/clientes/listar"))
                return ScriptedReply::json(Json{{"ok", true}, {"clientes", clientesDelServidor}});
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }
    // Both save paths start out answering 500, so a save that a test did not script fails visibly
    // instead of falling through to the general "ok" reply.
    void init() {
        // Scripts of earlier tests give way to plain answers.
        for (const QString &ruta : {kGuardarSucursal, kGuardarCliente})
            server.on("POST", ruta, ScriptedReply::json(Json{{"ok", false}}, 500));
        // Put back for each test because cerradoMientrasGuarda leaves a reply here that takes 900
        // ms.
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        // An accepted save stores the chosen branch in the preferences. Left there, branch 4 of
        // one test would still be stored when the next one starts.
        Preferencias::abrir()->remove(venta::_keySucursalVentasPc());
        // The counts compared with 0 in the tests rely on this, as the request log belongs to the
        // shared server.
        server.clearRequests();
        // Parsed afresh each time, since the save handlers grow these lists. Branch 1 is the one a
        // page is expected to start with.
        sucursalesDelServidor = Json::parse(R"([{"id":1,"nombre":"Matriz","matriz":true,"farmacia_id":3},
                                                {"id":2,"nombre":"Norte","farmacia_id":3}])");
        clientesDelServidor = Json::parse(R"([{"id":9,"nombre":"Eva","farmacia_id":3}])");
    }
    // Qt Test calls this after a failed test too, when a dialog may still be open. Dialogs are
    // rejected first and the events settled, and only then is the user taken away.
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
        }
        asentar();
        ApiService::aplicarUsuarioActual(nullptr);
        // Runs the event loop until this task has finished, so its work does not run on into the
        // next test.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void sinPermiso_data() {
        QTest::addColumn<bool>("sucursal");
        QTest::newRow("sucursal") << true;
        QTest::newRow("cliente") << false;
    }
    // The button is checked first, then the dialog function is called directly, as if the button
    // had been no barrier. Waiting on the task means that the refusal is complete when it returns,
    // so the message is compared without a retry.
    void sinPermiso() {
        QFETCH(bool, sucursal);
        auto pagina = ventaprueba::enVentas(tablero::cajero(), sucursalesDelServidor);
        // The selectors offer no button to such a user; the dialogs refuse on their own too.
        const QString boton = sucursal ? QStringLiteral("nuevaSucursal") : QStringLiteral("nuevoCliente");
        QVERIFY(!PRESENTE(pagina->findChild<QPushButton *>(boton))->isVisible());
        QCoro::waitFor(sucursal ? venta::mostrarSucursalVentaPcDialog(*pagina)
                                : venta::mostrarClienteVentaPcDialog(*pagina));
        QCOMPARE(snack(*pagina), sucursal ? QStringLiteral("No tienes permiso para crear sucursales.")
                                          : QStringLiteral("No tienes permiso para crear clientes."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        // Both names are looked up in both rows, so opening the wrong dialog would fail as well.
        QVERIFY(!dialogoAbierto(QStringLiteral("nuevaSucursalDialog")));
        QVERIFY(!dialogoAbierto(QStringLiteral("nuevoClienteDialog")));
    }

    // One dialog goes through three attempts in a row: a blank name, a save refused by the server
    // and the same data accepted. The order matters, because each step starts from the text the
    // previous one left in the fields.
    void nuevaSucursal() {
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursalesDelServidor);
        // A reference to the live state, so the checks at the end see what the reload and the new
        // choice wrote into it.
        PcDashboardPageState &e = pagina->estado();
        auto *dialogo = abrirDesde(*pagina, "nuevaSucursal", QStringLiteral("nuevaSucursalDialog"));
        QVERIFY(dialogo);
        QCOMPARE(dialogo->windowTitle(), QStringLiteral("Nueva sucursal"));
        QCOMPARE(dialogo->campo(0)->objectName(), QStringLiteral("sucursalNombre"));
        QCOMPARE(dialogo->campo(4)->objectName(), QStringLiteral("sucursalNotas"));
        // Asks the dialog for its own focus child, which does not depend on the window being the
        // active one.
        QTRY_COMPARE(dialogo->focusWidget(), dialogo->campo(0));

        // Blanks are no name: red, and nothing goes out.
        escribir(dialogo, 0, QStringLiteral("   "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe el nombre de la sucursal."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        // Checked right after the click, together with the message: the refusal is local and waits
        // for no reply.
        QCOMPARE(server.count(kGuardarSucursal), 0);
        QVERIFY(dialogo->isVisible());

        // A refusal keeps the dialog open with what was typed.
        server.on("POST", kGuardarSucursal,
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Nombre repetido"}}, 200));
        escribir(dialogo, 0, QStringLiteral(" Centro Sur "));
        escribir(dialogo, 1, QStringLiteral("5512"));
        escribir(dialogo, 2, QStringLiteral("Rosa"));
        escribir(dialogo, 3, QStringLiteral("Calle 1\nColonia 2"));
        escribir(dialogo, 4, QStringLiteral("  abre 9 "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Nombre repetido"));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QVERIFY(dialogo->isVisible());
        QVERIFY(!dialogo->guardando());
        QVERIFY(dialogo->guardar()->isEnabled());
        // The field keeps the raw text, three blanks from the first attempt plus " Centro Sur ",
        // hence four in front. Trimming applies only to the body that is sent, which carries
        // "Centro Sur".
        QCOMPARE(dialogo->texto(0), QStringLiteral("    Centro Sur "));
        const Json cuerpo = server.requestsTo(kGuardarSucursal).last().json();
        // A new record goes out without an id; the server assigns it in its reply.
        QVERIFY(!cuerpo.contains("id"));
        QCOMPARE(cuerpo["nombre"], Json("Centro Sur"));
        QCOMPARE(cuerpo["telefono"], Json("5512"));
        QCOMPARE(cuerpo["encargado"], Json("Rosa"));
        QCOMPARE(cuerpo["direccion"], Json("Calle 1\nColonia 2"));
        QCOMPARE(cuerpo["notas"], Json("abre 9"));
        // The test typed none of these last three values: the dialog supplies them itself for a
        // new branch.
        QCOMPARE(cuerpo["activa"], Json(true));
        QCOMPARE(cuerpo["matriz"], Json(false));
        QCOMPARE(cuerpo["latitud"], Json(0.0));

        // Accepted: the dialog closes, everything reloads, the new branch is
        // chosen (the cart starts over, and the message says so) and the
        // message is green.
        server.on("POST", kGuardarSucursal, [this](const RecordedRequest &) {
            // The record is added before the reply leaves, so the reload it triggers already lists
            // branch 4. The reply itself carries just the id; the name comes from the list.
            sucursalesDelServidor.push_back(Json::parse(R"({"id":4,"nombre":"Centro Sur","farmacia_id":3})"));
            return ScriptedReply::json(Json::parse(R"({"ok":true,"sucursal":{"id":4}})"));
        });
        // Gives the change of branch something to empty. With an empty cart the message is the
        // shorter one that nuevaSucursalSinId expects.
        e.carritoPc = Json::array({Json{{"id", 1}}});
        const int cargas = server.count(kHistorial);
        // The refused data is sent again as it stands, with nothing retyped.
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            snack(*pagina),
            QStringLiteral("Sucursal lista para vender. Se vacio el carrito: tenia productos de otra sucursal."),
            10000);
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        QVERIFY(!dialogoAbierto(QStringLiteral("nuevaSucursalDialog")));
        // Exactly one reload: a second request for the history would fail here.
        QCOMPARE(server.count(kHistorial), cargas + 1);
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(4));
        QCOMPARE(e.carritoPc, Json::array());
        // The choice is also stored in the preferences; -1 stands for nothing stored.
        QCOMPARE(venta::_obtenerSucursalPcGuardada().value_or(-1), qint64(4));
    }

    // Without an id in the reply the new branch is found by its typed name.
    void nuevaSucursalSinId() {
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursalesDelServidor);
        server.on("POST", kGuardarSucursal, [this](const RecordedRequest &) {
            sucursalesDelServidor.push_back(Json::parse(R"({"id":6,"nombre":"Poniente","farmacia_id":3})"));
            return ScriptedReply::json(Json{{"ok", true}});
        });
        auto *dialogo = abrirDesde(*pagina, "nuevaSucursal", QStringLiteral("nuevaSucursalDialog"));
        QVERIFY(dialogo);
        // Typed in lower case while the server lists "Poniente", so the match by name has to
        // ignore case.
        escribir(dialogo, 0, QStringLiteral("poniente"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), QStringLiteral("Sucursal lista para vender."), 10000);
        QCOMPARE(venta::sucursalVentaPcId(pagina->estado().sucursalVentaPc), qint64(6));
    }

    void cerradoMientrasGuarda_data() {
        QTest::addColumn<bool>("sucursal");
        QTest::newRow("sucursal") << true;
        QTest::newRow("cliente") << false;
    }
    // The save's reply is held back 200 ms to leave time to close the dialog. The test then has to
    // show that nothing happens, which no retry can do, so it lets a slower request pass and
    // compares afterwards.
    void cerradoMientrasGuarda() {
        QFETCH(bool, sucursal);
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursalesDelServidor);
        PcDashboardPageState &e = pagina->estado();
        const QString ruta = sucursal ? kGuardarSucursal : kGuardarCliente;
        server.on("POST", ruta, [](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json(Json::parse(R"({"ok":true,"id":4})"));
            r.delayMs = 200;
            return r;
        });
        const QString nombreDialogo =
            sucursal ? QStringLiteral("nuevaSucursalDialog") : QStringLiteral("nuevoClienteDialog");
        auto *dialogo = abrirDesde(*pagina, sucursal ? "nuevaSucursal" : "nuevoCliente", nombreDialogo);
        QVERIFY(dialogo);
        escribir(dialogo, 0, QStringLiteral("Tarde"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        // The dialog is closed only once the server holds the request; otherwise the test might
        // close it before any save was under way.
        QTRY_COMPARE(server.count(ruta), 1);
        // Both actions wait for the reply; the dialog can still be closed.
        QVERIFY(dialogo->guardando());
        QVERIFY(!dialogo->cancelar()->isEnabled());
        QVERIFY(!dialogo->guardar()->isEnabled());
        // From here on the dialog is looked up by name and the pointer is not used again, as
        // closing may destroy the object.
        QTest::keyClick(dialogo, Qt::Key_Escape);
        QTRY_VERIFY(!dialogoAbierto(nombreDialogo));
        // A health check answered well after the save's reply: by then that
        // reply has been handled, and it was dropped.
        server.on("GET", QStringLiteral("/api/health"), [](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json(Json{{"ok", true}});
            r.delayMs = 900;
            return r;
        });
        // Taken after the close and before the wait. The health reply needs 900 ms and the save's
        // at most 200, which leaves about 700 ms for a stray reload to show up in the count.
        const int cargas = server.count(kHistorial);
        QVERIFY(QCoro::waitFor(ApiService::servidorActivo()));
        QCOMPARE(server.count(kHistorial), cargas);
        QCOMPARE(snack(*pagina), QString());
        // Still the branch the page started with, not the 4 in the late reply.
        QCOMPARE(venta::sucursalVentaPcId(e.sucursalVentaPc), qint64(1));
        QVERIFY(e.clienteVentaPc.is_null());
    }

    void nuevoCliente_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<bool>("enLaLista"); // the reloaded list holds the new client
        QTest::addColumn<qint64>("elegido");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QColor>("color");
        const QString listo = QStringLiteral("Cliente listo para esta venta.");
        QTest::newRow("por id") << Json::parse(R"({"ok":true,"cliente":{"id":31}})") << true << qint64(31) << listo
                                << QColor(paleta::verde);
        QTest::newRow("sin id, por nombre")
            << Json::parse(R"({"ok":true})") << true << qint64(31) << listo << QColor(paleta::verde);
        // Here the reloaded list lacks the client and the reply has no id, so neither way of
        // finding it works. The save still counts as done: the dialog closes, the message is amber
        // and the chosen id is 0, meaning no client.
        QTest::newRow("sin id y sin encontrar")
            << Json::parse(R"({"ok":true})") << false << qint64(0)
            << QStringLiteral("Cliente guardado, pero no se pudo seleccionar para esta venta.")
            << QColor(paleta::ambar);
    }
    void nuevoCliente() {
        QFETCH(Json, respuesta);
        QFETCH(bool, enLaLista);
        QFETCH(qint64, elegido);
        QFETCH(QString, mensaje);
        QFETCH(QColor, color);
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursalesDelServidor);
        PcDashboardPageState &e = pagina->estado();
        // Another client is chosen beforehand, so the third row's 0 proves that the old choice is
        // cleared and that the sale does not stay with Eva.
        e.clienteVentaPc = Json::parse(R"({"id":9,"nombre":"Eva"})");
        server.on("POST", kGuardarCliente, [this, respuesta, enLaLista](const RecordedRequest &) {
            if (enLaLista)
                clientesDelServidor.push_back(Json::parse(R"({"id":31,"nombre":"Rosa Mora","farmacia_id":3})"));
            return ScriptedReply::json(respuesta);
        });
        auto *dialogo = abrirDesde(*pagina, "nuevoCliente", QStringLiteral("nuevoClienteDialog"));
        QVERIFY(dialogo);
        QCOMPARE(dialogo->windowTitle(), QStringLiteral("Nuevo cliente"));
        // Blanks around the name and a different case from the listed "Rosa Mora". The body must
        // carry it trimmed but in the typed case, and the row without an id must still match it.
        escribir(dialogo, 0, QStringLiteral("  rosa mora "));
        escribir(dialogo, 2, QStringLiteral(" rosa@x.mx "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snack(*pagina), mensaje, 10000);
        QCOMPARE(colorSnack(*pagina), color);
        QVERIFY(!dialogoAbierto(QStringLiteral("nuevoClienteDialog")));
        QCOMPARE(venta::clienteVentaPcId(e.clienteVentaPc), elegido);
        const Json cuerpo = server.requestsTo(kGuardarCliente).last().json();
        QCOMPARE(cuerpo["nombre"], Json("rosa mora"));
        QCOMPARE(cuerpo["email"], Json("rosa@x.mx"));
        // A field left empty is sent as an empty string, not left out of the body.
        QCOMPARE(cuerpo["telefono"], Json(""));
    }

    void nuevoClienteFalla_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("el servidor lo rechaza")
            << 200 << Json::parse(R"({"ok":false,"error":"RFC repetido"})") << "RFC repetido";
        // An error reply without any text from the server, which makes the dialog fall back on its
        // own message.
        QTest::newRow("rechazo sin texto") << 500 << Json::object() << "No se pudo guardar el cliente";
    }
    void nuevoClienteFalla() {
        QFETCH(int, estado);
        QFETCH(Json, respuesta);
        QFETCH(QString, mensaje);
        auto pagina = ventaprueba::enVentas(tablero::administrador(), sucursalesDelServidor);
        server.on("POST", kGuardarCliente, ScriptedReply::json(respuesta, estado));
        auto *dialogo = abrirDesde(*pagina, "nuevoCliente", QStringLiteral("nuevoClienteDialog"));
        QVERIFY(dialogo);
        escribir(dialogo, 0, QStringLiteral("   "));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe el nombre del cliente."));
        QCOMPARE(server.count(kGuardarCliente), 0);

        // The blanks of the first attempt are still in the field, so it now holds "   Rosa", which
        // is a name once trimmed.
        escribir(dialogo, 0, QStringLiteral("Rosa"));
        escribir(dialogo, 4, QStringLiteral("ROMR800101"));
        QTest::mouseClick(dialogo->guardar(), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QVERIFY(dialogo->isVisible());
        QVERIFY(dialogo->guardar()->isEnabled());
        QCOMPARE(dialogo->texto(4), QStringLiteral("ROMR800101"));
        // Counted since init(), so neither opening the page nor the failed save asked for the
        // history.
        QCOMPARE(server.count(kHistorial), 0);
    }
};

// The test class is declared in a source file, so its moc output has to be included after it for
// Q_OBJECT to link.
BOTICEL_PRUEBA_MAIN(TestDialogosVenta)
#include "test_dialogos_venta.moc"
