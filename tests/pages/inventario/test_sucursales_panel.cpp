// The "Sucursales" panel, its editor and the activation of a branch on the
// real dashboard against the stand-in server: who sees which action, what
// the table shows, the editor's refusals and fallbacks, a save that keeps
// what the editor does not show, and one board action at a time.

#include "pages/dashboard/ciclo.h"
#include "pages/inventario/cadena_prueba.h"
#include "pages/inventario/sucursal_dialog.h"
#include "pages/inventario/sucursales_panel.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"
#include "support/principal_pruebas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using cadenaprueba::colorSnack;
using cadenaprueba::snack;

namespace {

// The same route is scripted by init(), held back in guardadoFallido() and counted by the tests
// that save, so those uses have to name an identical string.
const QString kGuardar = QStringLiteral("/api/sucursales/guardar");

// Tries the two widget kinds a cell can be read from: a StatusPill, whose text sits in its inner
// label, then an EtiquetaRecortada. A null cell or another kind of widget gives a null QString, so
// a comparison with expected text fails instead of crashing.
QString textoCelda(const dashboard::TablaDatos *tabla, int fila, int columna) {
    QWidget *celda = tabla->celda(fila, columna);
    if (auto *pill = qobject_cast<dashboard::StatusPill *>(celda))
        return pill->etiqueta()->texto();
    if (auto *texto = qobject_cast<EtiquetaRecortada *>(celda))
        return texto->texto();
    return QString();
}

// Column 5 is "Acciones". The names come back in child order, which matters because
// tablaYPermisos() compares the list in order and takes its last entry as the activation button.
// The cell has to exist, since it is dereferenced directly.
QStringList nombresDeAcciones(const dashboard::TablaDatos *tabla, int fila) {
    QStringList nombres;
    for (auto *b : tabla->celda(fila, 5)->findChildren<QToolButton *>())
        nombres.append(b->objectName());
    return nombres;
}

} // namespace

// One server instance serves the whole class: initTestCase() points the environment at it once and
// init() puts its scripted replies and the branch list back before each test. The tests build a
// page with cadenaprueba::abrir(), usually put a SucursalesPanel of their own on it, and then
// compare widgets, page state and recorded requests.
class TestSucursalesPanel final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;
    // The fallback reply reads this member when the list is requested, not when the handler is
    // registered, so a new value reaches later reloads without scripting anything again. Most
    // tests also hand it to the page as its starting list.
    Json sucursalesDelServidor;

    // Looks the dialog up afresh on each call instead of keeping a pointer, because a finished
    // save closes it. Null is how the tests tell that no editor is open.
    static SucursalPcDialog *editor() { return cadenaprueba::dialogoAbierto<SucursalPcDialog>(); }

    // Opens the editor the way a user does, by clicking. "nuevaSucursal" takes the panel's own
    // button and ignores fila; another name is searched for among the tool buttons in that row's
    // actions cell. Null means no table, no such button, or no dialog within five seconds, so
    // callers verify the result before using it.
    SucursalPcDialog *abrirEditor(SucursalesPanel &panel, const QString &boton, int fila = 0) {
        QAbstractButton *accion = nullptr;
        if (boton == QLatin1String("nuevaSucursal")) {
            accion = panel.nueva();
        } else {
            auto *tabla = qobject_cast<dashboard::TablaDatos *>(panel.tabla());
            // tabla() is an EmptyState when nothing matches, as filtroYLimite() shows. The cast
            // then gives null and the helper returns null instead of touching a cell.
            accion = tabla ? tabla->celda(fila, 5)->findChild<QToolButton *>(boton) : nullptr;
        }
        if (!accion)
            return nullptr;
        QTest::mouseClick(accion, Qt::LeftButton);
        (void)QTest::qWaitFor([] { return editor() != nullptr; }, 5000);
        // The wait's own result is dropped above because a timeout shows up here as null.
        return editor();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(ventaprueba::usarEntorno(server, carpeta));
        // Answers the requests that have no script of their own. The lambda captures this, which
        // holds because the server is a member and does not outlive the object.
        server.setFallback([this](const RecordedRequest &r) {
            if (r.path == QLatin1String("/api/sucursales/listar"))
                return ScriptedReply::json(Json{{"ok", true}, {"sucursales", sucursalesDelServidor}});
            // Map tiles get a 404, so the preview tests check that the MapaTiles widget and its
            // points exist, not that pictures are drawn.
            if (r.path.startsWith(QLatin1String("/tiles/")))
                return ScriptedReply::raw(404, "no");
            // Other requests the dashboard makes on its own get a plain success, so they do not
            // need a script in each test.
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }
    // Scripting the save route again restores the success reply after guardadoFallido() has left a
    // 400 on it. Clearing the recorded requests lets exact counts, such as one save, start from
    // zero.
    void init() {
        server.on("POST", kGuardar, ScriptedReply::json(Json{{"ok", true}, {"id", 4}}));
        server.on("GET", QStringLiteral("/api/health"), ScriptedReply::json(Json{{"ok", true}}));
        server.clearRequests();
        // Each record carries a case. Branch 1 has no "activa" key, branch 2 has a null
        // "productos" beside a "total_productos" given as text, and the third repeats id 2, so
        // three records stand for two branches.
        sucursalesDelServidor = Json::parse(R"([
            {"id":1,"nombre":"Matriz","matriz":true,"farmacia_id":3,"direccion":"Centro 1","encargado":"Ana",
             "productos":12},
            {"id":2,"nombre":"Norte","farmacia_id":3,"activa":false,"productos":null,"total_productos":"7"},
            {"id":2,"nombre":"Repetida","farmacia_id":3}])");
    }
    // Some tests end with the editor still open, for example nombreVacio() and guardadoFallido(),
    // so dialogs are closed here first. The user is then cleared and esperarMarcasFinales() is
    // awaited before the next test begins.
    void cleanup() {
        cadenaprueba::cerrarDialogos();
        ApiService::aplicarUsuarioActual(nullptr);
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void tablaYPermisos_data() {
        QTest::addColumn<bool>("administrador");
        QTest::newRow("administrador de la cadena") << true;
        QTest::newRow("encargado con multisucursal") << false;
    }
    // Runs the same list as two users. Both get the table, the refresh button and
    // "verInventarioSucursal"; creating, editing and switching a branch on or off are for the
    // administrator.
    void tablaYPermisos() {
        QFETCH(bool, administrador);
        auto pagina = cadenaprueba::abrir(administrador ? tablero::administrador() : cadenaprueba::encargado(),
                                          sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        // isVisibleTo() asks whether the button would show if the panel did, so the answer does
        // not depend on the window having reached the screen yet.
        QCOMPARE(panel.nueva()->isVisibleTo(&panel), administrador);
        QVERIFY(PRESENTE(panel.findChild<QPushButton *>(QStringLiteral("actualizarSucursales")))->isVisibleTo(&panel));
        auto *tabla = qobject_cast<dashboard::TablaDatos *>(panel.tabla());
        QVERIFY(tabla);
        QCOMPARE(tabla->titulos(),
                 (QStringList{"Estado", "Sucursal", "Direccion", "Encargado", "Inventario", "Acciones"}));
        // The second record with id 2 is dropped and the first one wins: row 1 reads "Inactiva"
        // and "7 productos", and "Repetida" carries neither of those values.
        QCOMPARE(tabla->filas(), 2);
        // Branch 1 came without "activa", so a missing key counts as active. Branch 2 says false
        // outright.
        QCOMPARE(textoCelda(tabla, 0, 0), QStringLiteral("Activa"));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(0, 0))->color(), QColor(paleta::verde));
        QCOMPARE(textoCelda(tabla, 1, 0), QStringLiteral("Inactiva"));
        QCOMPARE(qobject_cast<dashboard::StatusPill *>(tabla->celda(1, 0))->color(), QColor(paleta::rojo));
        QCOMPARE(textoCelda(tabla, 0, 2), QStringLiteral("Centro 1"));
        QCOMPARE(textoCelda(tabla, 1, 2), QStringLiteral("Sin direccion"));
        QCOMPARE(textoCelda(tabla, 1, 3), QStringLiteral("Sin encargado"));
        QCOMPARE(textoCelda(tabla, 0, 4), QStringLiteral("12 productos"));
        // "productos" is null here, so the count falls back to "total_productos", and its text "7"
        // is accepted as a number.
        QCOMPARE(textoCelda(tabla, 1, 4), QStringLiteral("7 productos"));
        const QStringList acciones = administrador
                                         ? QStringList{"verInventarioSucursal", "editarSucursal", "activarSucursal"}
                                         : QStringList{"verInventarioSucursal"};
        // Row 1 is inactive, so its third action is "activarSucursal". Row 0 is active and ends in
        // "desactivarSucursal" instead.
        QCOMPARE(nombresDeAcciones(tabla, 1), acciones);
        if (administrador)
            QCOMPARE(nombresDeAcciones(tabla, 0).last(), QStringLiteral("desactivarSucursal"));

        // The editor refuses on its own too.
        if (!administrador) {
            // The manager has no button that leads here, so the function is called directly.
            // Waiting for it to finish proves it returned after the refusal and is not suspended
            // on a dialog.
            QCoro::waitFor(mostrarSucursalPcDialog(*pagina));
            QCOMPARE(snack(*pagina), QStringLiteral("No tienes permiso para administrar sucursales."));
            QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
            QVERIFY(!editor());
        }

        // "Ver inventario" chooses the branch and loads its inventory.
        QTest::mouseClick(PRESENTE(tabla->celda(1, 5)->findChild<QToolButton *>(QStringLiteral("verInventarioSucursal"))),
                          Qt::LeftButton);
        // Row 1 is branch 2. The chosen id is in the state as soon as the click returns, while the
        // inventory request goes out later and is polled for.
        QCOMPARE(pagina->estado().sucursalInventarioConsultaId, 2);
        QTRY_COMPARE(server.count(QStringLiteral("/api/sucursales/inventario/2")), 1);
    }

    // The board shows the chain's three panels in their rows.
    void enElTablero() {
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        pagina->cambiarSeccion(PcSection::multisucursal);
        // Lets the section change settle before the panels are looked up by name.
        tablero::asentar();
        // The name doubles as the failure message, so a failed run says which panel was not found.
        for (const char *nombre : {"panelProductoCercano", "panelMapaSucursales", "panelSucursales"})
            QVERIFY2(pagina->findChild<QWidget *>(QString::fromLatin1(nombre)), nombre);
    }

    // 95 branches exceed what the table may show, so without a filter the row count equals
    // maximoFilas. The two filters then check a partial match and no match.
    void filtroYLimite() {
        Json muchas = Json::array();
        for (int i = 1; i <= 95; ++i)
            muchas.push_back({{"id", i}, {"nombre", "Sucursal " + std::to_string(i)}});
        auto pagina = cadenaprueba::abrir(tablero::administrador(), muchas);
        SucursalesPanel panel(*pagina);
        QCOMPARE(qobject_cast<dashboard::TablaDatos *>(panel.tabla())->filas(), SucursalesPanel::maximoFilas);
        pagina->estado().busquedaGlobal = QStringLiteral("sucursal 9");
        // The state is a plain field, so the panel learns of the new search through notificar().
        // tabla() is asked for again after each notice because the widget behind it can change,
        // here from a table to an EmptyState.
        pagina->estado().notificar(PcDashboardPageState::Parte::navegacion);
        // 9 and 90 to 95.
        QCOMPARE(qobject_cast<dashboard::TablaDatos *>(panel.tabla())->filas(), 7);
        pagina->estado().busquedaGlobal = QStringLiteral("ninguna");
        pagina->estado().notificar(PcDashboardPageState::Parte::navegacion);
        QVERIFY(qobject_cast<dashboard::EmptyState *>(panel.tabla()));
    }

    void nombreVacio() {
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        SucursalPcDialog *d = abrirEditor(panel, QStringLiteral("nuevaSucursal"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Nueva sucursal"));
        // A new branch starts active and not as "matriz".
        QVERIFY(PRESENTE(d->findChild<SwitchChipPc *>(QStringLiteral("chipActiva")))->valor());
        QVERIFY(!PRESENTE(d->findChild<SwitchChipPc *>(QStringLiteral("chipMatriz")))->valor());
        // Three spaces count as an empty name: the editor trims before it checks.
        QTest::keyClicks(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("nombreSucursal"))), QStringLiteral("   "));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QCOMPARE(snack(*pagina), QStringLiteral("Escribe el nombre de la sucursal."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        // A refusal leaves the editor open with its contents, and the refusal comes before
        // anything is sent, so the count below can be read without waiting.
        QVERIFY(d->isVisible());
        QCOMPARE(server.count(kGuardar), 0);
    }

    // An edit of a branch whose coordinates came under "lat"/"lng" and whose
    // hours, city, zone and count the editor does not show sends them back
    // as they were; the manager outside the user list comes first.
    void edicionConservaLoCargado() {
        Json lista = sucursalesDelServidor;
        // Replaces the record shown in row 1. Besides the fields the editor hides, it gives
        // "matriz" as the text "si" and names a manager, "Zoe", who is missing from the user list
        // set below.
        lista[1] = Json::parse(R"({"id":2,"nombre":"Norte","farmacia_id":3,"lat":19.432608,"lng":-99.133209,
                                   "ciudad":"Puebla","zona":"Angelopolis","horario_apertura":"08:00",
                                   "horario_cierre":"21:30","conteo_en_proceso":true,"encargado":"Zoe",
                                   "telefono":"555","activa":false,"matriz":"si"})");
        auto pagina = cadenaprueba::abrir(tablero::administrador(), lista);
        pagina->estado().listaUsuarios = Json::parse(R"([{"nombre":"beto"},{"nombre":"Ana"}])");
        SucursalesPanel panel(*pagina);
        panel.show();
        SucursalPcDialog *d = abrirEditor(panel, QStringLiteral("editarSucursal"), 1);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Editar sucursal"));
        // The six decimals reach the field unrounded; a shorter text here would be saved back and
        // move the branch.
        QCOMPARE(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("latitudSucursal")))->text(), QStringLiteral("19.432608"));
        QCOMPARE(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("longitudSucursal")))->text(), QStringLiteral("-99.133209"));
        QComboBox *encargado = d->encargado();
        QStringList opciones;
        for (int i = 0; i < encargado->count(); ++i)
            opciones.append(encargado->itemText(i));
        // "Zoe" is placed first because the user list lacks her; without that entry the saved
        // manager could not be shown or kept. The users follow in alphabetical order, not in the
        // order received, and the entry for a new user closes the list.
        QCOMPARE(opciones, (QStringList{"Zoe", "Ana", "beto", "Nuevo usuario..."}));
        QCOMPARE(encargado->currentText(), QStringLiteral("Zoe"));
        // Both coordinates are valid on opening, so the preview is there before anything is typed.
        QVERIFY(qobject_cast<MapaTiles *>(d->vistaPrevia()));
        QVERIFY(!PRESENTE(d->findChild<SwitchChipPc *>(QStringLiteral("chipActiva")))->valor());
        // The text "si" is read as true, and the save further down sends it as a real boolean.
        QVERIFY(PRESENTE(d->findChild<SwitchChipPc *>(QStringLiteral("chipMatriz")))->valor());

        // Typing goes in at the cursor, which stands after the loaded name, so "Norte" becomes
        // "Norte Sur".
        QTest::keyClicks(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("nombreSucursal"))), QStringLiteral(" Sur"));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.count(kGuardar), 1);
        const Json cuerpo = server.requestsTo(kGuardar).first().json();
        QCOMPARE(cuerpo["id"], 2);
        QCOMPARE(cuerpo["nombre"], "Norte Sur");
        QCOMPARE(cuerpo["encargado"], "Zoe");
        QCOMPARE(cuerpo["telefono"], "555");
        QCOMPARE(cuerpo["latitud"].get<double>(), 19.432608);
        QCOMPARE(cuerpo["longitud"].get<double>(), -99.133209);
        // QCOMPARE on doubles is approximate. Comparing the written form also catches a value that
        // drifted in its last digits on the way through the text field.
        QCOMPARE(QByteArray::fromStdString(cuerpo["latitud"].dump()), QByteArray("19.432608"));
        // From here to "conteo_en_proceso" the values have no field in the editor, so they can
        // come only from the record it was opened with. Dropping one from the body would fail
        // here.
        QCOMPARE(cuerpo["ciudad"], "Puebla");
        QCOMPARE(cuerpo["zona"], "Angelopolis");
        QCOMPARE(cuerpo["horario_apertura"], "08:00");
        QCOMPARE(cuerpo["horario_cierre"], "21:30");
        QCOMPARE(cuerpo["conteo_en_proceso"], true);
        QCOMPARE(cuerpo["activa"], false);
        QCOMPARE(cuerpo["matriz"], true);

        // Closed, green, then the full reload and the board load.
        QTRY_VERIFY(!editor());
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Sucursal guardada."));
        QCOMPARE(colorSnack(*pagina), QColor(paleta::verde));
        QTRY_VERIFY(server.count(QStringLiteral("/api/sucursales/listar")) >= 2);
    }

    // Follows the preview as coordinates are typed and spoiled, then saves with a bad latitude to
    // pin down what a new branch sends for values nobody filled in.
    void nuevaSinCoordenadasNiVistaPrevia() {
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        SucursalPcDialog *d = abrirEditor(panel, QStringLiteral("nuevaSucursal"));
        QVERIFY(d);
        auto *lat = d->findChild<QLineEdit *>(QStringLiteral("latitudSucursal"));
        QVERIFY(lat);
        auto *lng = d->findChild<QLineEdit *>(QStringLiteral("longitudSucursal"));
        QVERIFY(lng);
        QVERIFY(!d->vistaPrevia());
        QTest::keyClicks(lat, QStringLiteral("19.4"));
        // One coordinate is not a point: the preview waits until both fields hold a valid number.
        QVERIFY(!d->vistaPrevia());
        QTest::keyClicks(lng, QStringLiteral("-99.1"));
        QVERIFY(qobject_cast<MapaTiles *>(d->vistaPrevia()));
        // No name has been typed yet, so the marker falls back to the label "Sucursal".
        QCOMPARE(qobject_cast<MapaTiles *>(d->vistaPrevia())->puntos().first().etiqueta, QStringLiteral("Sucursal"));
        // Out of the world: no preview.
        lat->setText(QStringLiteral("95"));
        // Latitude ends at 90 degrees, so 95 is refused. setText() emits textChanged but not
        // textEdited, so this also shows that the preview follows changes made by code.
        QVERIFY(!d->vistaPrevia());
        lat->setText(QStringLiteral("norte"));
        // This text stays in the field on purpose: the save below has to cope with a latitude that
        // is not a number.
        QVERIFY(!d->vistaPrevia());

        QTest::keyClicks(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("nombreSucursal"))), QStringLiteral("Oriente"));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.count(kGuardar), 1);
        const Json cuerpo = server.requestsTo(kGuardar).first().json();
        // Leaving "id" out sets a new branch apart from an edit, whose body carries the id of the
        // record.
        QVERIFY(!cuerpo.contains("id"));
        // The coordinates are converted separately: "norte" becomes 0.0 while the valid longitude
        // stays at -99.1.
        QCOMPARE(cuerpo["latitud"].get<double>(), 0.0);
        QCOMPARE(cuerpo["longitud"].get<double>(), -99.1);
        // Fields without a value go out as empty strings and are not left out of the body.
        for (const char *clave : {"ciudad", "zona", "horario_apertura", "horario_cierre"})
            QCOMPARE(cuerpo[clave], "");
        QCOMPARE(cuerpo["conteo_en_proceso"], false);
        QCOMPARE(cuerpo["encargado"], "");
        QCOMPARE(cuerpo["activa"], true);
    }

    void guardadoFallido_data() {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("error del servidor")
            << QByteArray(R"({"ok":false,"error":"Nombre duplicado"})") << "Nombre duplicado";
        // An error made of blanks counts as no error text, so the editor shows its own message.
        QTest::newRow("sin texto") << QByteArray(R"({"ok":false,"error":" "})") << "No se pudo guardar.";
    }
    void guardadoFallido() {
        QFETCH(QByteArray, respuesta);
        server.on("POST", kGuardar, ScriptedReply::raw(400, respuesta, "application/json"));
        // Holding the reply keeps the save in flight, which gives the test time to look at the
        // busy state before the server answers.
        server.hold(kGuardar);
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        SucursalPcDialog *d = abrirEditor(panel, QStringLiteral("nuevaSucursal"));
        QVERIFY(d);
        QTest::keyClicks(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("nombreSucursal"))), QStringLiteral("Oriente"));
        QTest::mouseClick(d->guardar(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kGuardar), 1);
        // Both buttons are off while the save runs, so it can be neither sent twice nor cancelled
        // halfway.
        QVERIFY(!d->guardar()->isEnabled());
        QVERIFY(!d->cancelar()->isEnabled());
        QVERIFY(PRESENTE(d->findChild<IndicadorProgreso *>(QStringLiteral("guardandoSucursal")))->isVisible());
        QVERIFY(server.release(kGuardar));
        // Ends the hold after the waiting reply is let go, so that later tests posting to the same
        // route are answered at once.
        server.stopHolding(kGuardar);
        // The button coming back marks the end of the failed save. The message is expected to be
        // up by then, since it is read without a retry.
        QTRY_VERIFY(d->guardar()->isEnabled());
        QTEST(snack(*pagina), "mensaje");
        QCOMPARE(colorSnack(*pagina), QColor(paleta::rojo));
        QVERIFY(d->isVisible());
        // The typed name survives the failure, so the user can correct it and try again.
        QCOMPARE(PRESENTE(d->findChild<QLineEdit *>(QStringLiteral("nombreSucursal")))->text(), QStringLiteral("Oriente"));
    }

    void nuevoUsuario() {
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        SucursalPcDialog *d = abrirEditor(panel, QStringLiteral("nuevaSucursal"));
        QVERIFY(d);
        QComboBox *encargado = d->encargado();
        // Nothing is selected for a new branch. Saved like this, the manager goes out as an empty
        // string, as nuevaSinCoordenadasNiVistaPrevia() checks.
        QCOMPARE(encargado->currentIndex(), -1);
        // The entry is found by its data value, not by its text, so a user who happened to have
        // the same name would not be taken for it.
        const int nuevo = encargado->findData(SucursalPcDialog::kNuevoUsuario);
        QCOMPARE(encargado->itemText(nuevo), QStringLiteral("Nuevo usuario..."));
        encargado->setCurrentIndex(nuevo);
        // QComboBox emits activated when a user picks an entry, not when code sets the index, so
        // the signal is emitted by hand.
        Q_EMIT encargado->activated(nuevo);
        // Picking this entry leaves the editor for the users section, and the unfinished branch is
        // discarded without a save.
        QTRY_COMPARE(pagina->estado().seccionActual, PcSection::usuarios);
        QVERIFY(!editor());
        QCOMPARE(server.count(kGuardar), 0);
    }

    // The row decides the route: row 0 holds branch 1, which is active and can be switched off,
    // and row 1 holds branch 2, which is inactive. The last case has the server refuse, and its
    // own text is the message expected.
    void activacion_data() {
        QTest::addColumn<int>("fila");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("desactivar") << 0 << "/api/sucursales/desactivar/1" << true << "Sucursal desactivada.";
        QTest::newRow("activar") << 1 << "/api/sucursales/activar/2" << true << "Sucursal activada.";
        QTest::newRow("rechazo") << 1 << "/api/sucursales/activar/2" << false << "Sucursal con traspasos abiertos";
    }
    void activacion() {
        QFETCH(int, fila);
        QFETCH(QString, ruta);
        QFETCH(bool, ok);
        server.on("POST", ruta,
                  ok ? ScriptedReply::json(Json{{"ok", true}})
                     : ScriptedReply::json(Json{{"ok", false}, {"error", "Sucursal con traspasos abiertos"}}, 409));
        server.hold(ruta);
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        pagina->estado().seccionActual = PcSection::multisucursal;
        SucursalesPanel panel(*pagina);
        panel.show();
        auto *tabla = qobject_cast<dashboard::TablaDatos *>(panel.tabla());
        QAbstractButton *boton = nullptr;
        for (auto *b : panel.botonesActivacion()) {
            // botonesActivacion() covers the whole table, so the button of the wanted row is
            // picked by asking which one lies inside that row's actions cell.
            if (tabla->celda(fila, 5)->isAncestorOf(b))
                boton = b;
        }
        QVERIFY(boton);
        QTest::mouseClick(boton, Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(ruta), 1);
        // The flag belongs to the page state, not to one button, so a single request in flight
        // turns off the activation buttons of both rows.
        QVERIFY(pagina->estado().procesandoMultisucursal);
        for (auto *b : panel.botonesActivacion())
            QVERIFY(!b->isEnabled());
        // A second action waits its turn: nothing more goes out.
        QCoro::waitFor(alternarSucursalActivaPc(*pagina, sucursalesDelServidor[1]));
        // Branch 2 is inactive, so the extra call would have posted to "activar/2". Adding both
        // routes covers every case of the data table: one request from the click and none from the
        // call.
        QCOMPARE(server.count(QStringLiteral("/api/sucursales/activar/2")) +
                     server.count(QStringLiteral("/api/sucursales/desactivar/1")),
                 1);
        QVERIFY(server.release(ruta));
        server.stopHolding(ruta);
        // The flag also has to fall when the server refuses; otherwise the buttons would stay off
        // after one error.
        QTRY_VERIFY(!pagina->estado().procesandoMultisucursal);
        QFETCH(QString, mensaje);
        QTRY_COMPARE(snack(*pagina), mensaje);
        QCOMPARE(colorSnack(*pagina), QColor(ok ? paleta::verde : paleta::rojo));
        // A successful change is followed by a fresh listing, so the table shows what the server
        // now holds. The refusal case asserts nothing about a reload.
        if (ok)
            QTRY_VERIFY(server.count(QStringLiteral("/api/sucursales/listar")) >= 2);
    }

    // Another board action holds the flag: the buttons are off and a call
    // sends nothing; a user who is no chain administrator sends nothing either.
    void ocupadoOSinPermiso() {
        auto pagina = cadenaprueba::abrir(tablero::administrador(), sucursalesDelServidor);
        SucursalesPanel panel(*pagina);
        panel.show();
        pagina->estado().procesandoMultisucursal = true;
        // The flag was set by hand, so the panel needs this notice to redraw its buttons as
        // disabled.
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        // Two buttons for three records: the repeated id adds no row.
        QCOMPARE(panel.botonesActivacion().size(), 2);
        for (auto *b : panel.botonesActivacion())
            QVERIFY(!b->isEnabled());
        QCoro::waitFor(alternarSucursalActivaPc(*pagina, sucursalesDelServidor[0]));
        // The flag is lowered first so that the next call can be stopped by the missing right
        // alone and not by the busy check.
        pagina->estado().procesandoMultisucursal = false;
        // The user is changed after the page was built, so the right has to be checked at the
        // moment of the call.
        ApiService::aplicarUsuarioActual(cadenaprueba::encargado());
        QCoro::waitFor(alternarSucursalActivaPc(*pagina, sucursalesDelServidor[0]));
        // A refused call must leave the flag down, or it would block the next legitimate action.
        QVERIFY(!pagina->estado().procesandoMultisucursal);
        QCOMPARE(server.count(QStringLiteral("/api/sucursales/desactivar/1")), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it, as the next line does.
BOTICEL_PRUEBA_MAIN(TestSucursalesPanel)
#include "test_sucursales_panel.moc"
