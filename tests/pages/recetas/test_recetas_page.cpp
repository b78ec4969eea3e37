// The prescriptions page and the customer request page against the stand-in
// server: what the cards show, the manual capture and its refusal, the scan
// through the picture seam, the request's quantity and branch on the wire,
// and the dashboard's card and tile that open them.

#include "pages/dashboard/inicio_piezas.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/inventario/seccion_inventario.h"
#include "pages/recetas/recetas_page.h"
#include "pages/recetas/registrar_solicitud_page.h"
#include "pages/venta/venta_prueba.h"
#include "support/widgets_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/foto_camara.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

namespace {

// These paths are the keys under which the tests script replies, hold requests and count traffic,
// so they must match what the pages call or the counts stay at zero.
const QString kListar = QStringLiteral("/api/recetas/listar");
const QString kGuardar = QStringLiteral("/api/recetas/guardar");
const QString kAnalizar = QStringLiteral("/api/recetas/analizar");
const QString kSolicitud = QStringLiteral("/api/productos-solicitados/registrar");

// Looks through the application's top-level windows, so the tests need no pointer to the dialog
// from the page. Null means no such dialog is open yet, which is why callers poll this with
// QTRY_VERIFY before they use the result.
QDialog *dialogoReceta() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->isVisible() && d->objectName() == QLatin1String("registrarRecetaDialogo"))
            return d;
    return nullptr;
}

// No snack bar reads as an empty string, so comparing with QString() checks that nothing was
// announced.
QString snack(const QWidget *w) {
    const SnackBar *s = SnackBar::currentOn(w);
    return s ? s->texto() : QString();
}

// Without a bar this gives an invalid QColor, which equals none of the palette colors the tests
// compare it with.
QColor colorSnack(const QWidget *w) {
    const SnackBar *s = SnackBar::currentOn(w);
    return s ? s->fondo() : QColor();
}

// What the page shows in its labels, hidden ones left out.
QStringList textosVisibles(const QWidget *pagina) {
    // isVisibleTo() asks whether the label would show if the page did, so a label counts as hidden
    // when it or a parent below the page is hidden, whatever the state of the window.
    QStringList textos;
    for (const auto *e : pagina->findChildren<EtiquetaRecortada *>())
        if (e->isVisibleTo(pagina))
            textos << e->texto();
    return textos;
}

// The shown widgets of a kind (with that name, when given); those taken out
// of the list are hidden at once, though deleted later.
template <typename T> int visibles(const QWidget *pagina, const char *nombre = nullptr) {
    int cuantos = 0;
    for (const T *w : pagina->findChildren<T *>())
        if (w->isVisibleTo(pagina) && (!nombre || w->objectName() == QLatin1String(nombre)))
            ++cuantos;
    return cuantos;
}

// Unlike textosVisibles this keeps hidden labels too. The tests compare the whole list, so an
// additional label or a different order on the card makes them fail.
QStringList textosDe(const QWidget *tarjeta) {
    QStringList textos;
    for (const auto *e : tarjeta->findChildren<EtiquetaRecortada *>())
        textos << e->texto();
    return textos;
}

// A picture file that exists, handed by the camera seam while alive.
struct FotoDePrueba {
    // Declared before the seam so that it is destroyed after it: members go in reverse order, and
    // the file has to exist for as long as the seam can hand out its path.
    QTemporaryFile archivo;
    // Stays empty when the temporary file cannot be opened. lista() reports that, and the tests
    // check it before they start a scan.
    std::optional<camara::RespuestaFoto> camara;
    FotoDePrueba() {
        if (!archivo.open())
            return;
        // P is not a hex digit, so the escape ends at 0x89. escaneoRechazado looks for these same
        // bytes in the uploaded body.
        archivo.write("\x89PNG fake");
        // The page gets a path and not this object, so the bytes must leave the file's own buffer
        // before anyone opens it by name.
        archivo.flush();
        camara.emplace([ruta = archivo.fileName()] { return std::optional<QString>(ruta); });
    }
    bool lista() const { return camara.has_value(); }
};

// A page shown on top of a base page, as over the dashboard.
struct Anfitrion {
    // The plain widget pushed first is the page underneath. With a tested page on top the host
    // holds two, so a count of 1 in solicitudEnviada means the request page closed itself.
    PageHost host;
    Anfitrion() {
        host.push(new QWidget);
        host.resize(900, 800);
        host.show();
    }
    // Gives the pointer back with its concrete type, so a test can create, push and keep the page
    // in one statement and still call its own methods.
    template <typename T> T *empujar(T *pagina) {
        host.push(pagina);
        return pagina;
    }
};

} // namespace

// Page tests push a page on a fresh Anfitrion, script the replies before the action that needs
// them, then compare the widgets with the requests the server recorded. Opening the prescriptions
// page makes one listing request, so a count of 2 on kListar means one reload.
class TestRecetasPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    // A member and not a local of initTestCase, because QTemporaryDir removes its folder when
    // destroyed and the environment set up there serves the whole run.
    QTemporaryDir carpeta;

    // Null when no descendant has both this type and this object name. Callers that cannot be sure
    // wrap the result in PRESENTE or QVERIFY before using it.
    template <typename T> static T *hijo(const QWidget *w, const char *nombre) {
        return w->findChild<T *>(QString::fromLatin1(nombre));
    }

    // Call it after the action that opens the dialog: it waits for the dialog, overwrites its four
    // fields and presses save. An empty argument leaves that field blank, which is how the tests
    // send partial captures.
    void capturar(const QString &paciente, const QString &medico, const QString &folio, const QString &notas) {
        QTRY_VERIFY(dialogoReceta());
        QDialog *d = dialogoReceta();
        PRESENTE(hijo<QLineEdit>(d, "campoPaciente"))->setText(paciente);
        PRESENTE(hijo<QLineEdit>(d, "campoMedico"))->setText(medico);
        PRESENTE(hijo<QLineEdit>(d, "campoFolio"))->setText(folio);
        PRESENTE(hijo<QPlainTextEdit>(d, "campoNotas"))->setPlainText(notas);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(d, "guardarReceta")), Qt::LeftButton);
    }

private Q_SLOTS:
    // Qt Test skips the test functions when initTestCase fails, so a broken environment shows up
    // once here and not as a failure in each test.
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    // Runs before each test and each data row. The tests compare absolute request counts, so the
    // server's record has to start empty.
    void init() {
        server.reset();
        // solicitudEnviada replaces the current user, once with one that has no branch, so the
        // administrator is put back for whatever runs next.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        // An empty list is the default so that a page can finish loading in tests that do not care
        // about its content. A test that does care scripts the same route again.
        server.on("GET", kListar, ScriptedReply::json(Json{{"ok", true}, {"recetas", Json::array()}}));
    }

    // The first column is the raw record as JSON text, the second the expected paciente, medico,
    // folio and notas, in that order.
    void vistaReceta_data() {
        QTest::addColumn<QString>("registro");
        QTest::addColumn<QStringList>("vista");
        // The patient comes with spaces around it and is expected as "Ana", so the name is
        // trimmed.
        QTest::newRow("completa") << R"({"paciente":" Ana ","medico":"Dr. Paz","folio":"RX-1","notas":"Amoxicilina"})"
                                  << QStringList{"Ana", "Dr. Paz", "RX-1", "Amoxicilina"};
        // There is no folio, so the numeric id 9 is used and comes out as the text "9".
        QTest::newRow("folio del id") << R"({"id":9,"paciente":"Ana"})" << QStringList{"Ana", "", "9", ""};
        // cliente stands in because the paciente key is missing, and descripcion fills the notes
        // in the same way. With neither folio nor id the folio stays empty.
        QTest::newRow("cliente como paciente")
            << R"({"cliente":"Luis","descripcion":"Jarabe"})" << QStringList{"Luis", "", "", "Jarabe"};
        // A paciente that is present but blank does not fall back to cliente: Luis is ignored and
        // the fixed text is shown.
        QTest::newRow("paciente en blanco")
            << R"({"paciente":"  ","cliente":"Luis"})" << QStringList{"Receta sin paciente", "", "", ""};
        // A record that is a bare string has no fields to read, so its text becomes the notes and
        // the patient gets the fixed text.
        QTest::newRow("no es un mapa") << QStringLiteral("\"Receta sin datos\"")
                                       << QStringList{"Receta sin paciente", "", "", "Receta sin datos"};
    }
    void vistaReceta() {
        QFETCH(QString, registro);
        QFETCH(QStringList, vista);
        // vistaReceta is static, so the mapping is checked here without a page or a server.
        const RecetasPage::Vista v = RecetasPage::vistaReceta(Json::parse(registro.toStdString()));
        // The list is in its own parentheses because the preprocessor would otherwise split the
        // braced values at their commas into further macro arguments.
        QCOMPARE((QStringList{v.paciente, v.medico, v.folio, v.notas}), vista);
    }

    // One page goes through three loads: a list with two records, a failed refresh and an empty
    // list. The failed state and the empty state must each replace the one before.
    void listaEnTarjetasYFallaAvisada() {
        server.on("GET", kListar,
                  ScriptedReply::json(
                      Json{{"ok", true}, {"recetas", Json::parse(R"([{"id":9,"cliente":"Luis","medico":"Dr. Paz"},
                                                                       "Jarabe 5 ml"])")}}));
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        // Checked before the event loop runs again: the load has begun by the time push returns,
        // so the wait on the next line cannot pass before there is a load to wait for.
        QVERIFY(pagina->cargando());
        QTRY_VERIFY(!pagina->cargando());
        // The page limits the list itself by sending limite=80.
        const QString consulta = server.requestsTo(kListar).last().queryValue(QStringLiteral("limite"));
        QCOMPARE(consulta, QStringLiteral("80"));
        QTRY_COMPARE(pagina->findChildren<Tarjeta *>(QStringLiteral("recetaCard")).size(), 2);
        const auto tarjetas = pagina->findChildren<Tarjeta *>(QStringLiteral("recetaCard"));
        // A card leaves out the lines it has no data for. The first record has no notes, so three
        // labels remain; the bare string has neither doctor nor folio, so two do.
        QCOMPARE(textosDe(tarjetas[0]), (QStringList{"Luis", "Medico: Dr. Paz", "Folio: 9"}));
        QCOMPARE(textosDe(tarjetas[1]), (QStringList{"Receta sin paciente", "Jarabe 5 ml"}));

        server.on("GET", kListar, ScriptedReply::json(Json{{"ok", false}, {"error", "caido"}}, 500));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "actualizarRecetas")), Qt::LeftButton);
        // Waiting for the second request first keeps the next check from passing on the idle state
        // left by the first load.
        QTRY_COMPARE(server.count(kListar), 2);
        QTRY_VERIFY(!pagina->cargando());
        // A failed refresh also takes down the cards of the earlier list. The removed widgets are
        // deleted later, hence the polling.
        QTRY_COMPARE(pagina->findChildren<Tarjeta *>(QStringLiteral("recetaCard")).size(), 0);
        // A failed load says so; it is not the empty list's card.
        QVERIFY(pagina->cargaFallida());
        QTRY_VERIFY(pagina->findChild<dashboard::EmptyState *>(QStringLiteral("recetasNoCargadas")));
        QVERIFY(textosDe(pagina->findChild<dashboard::EmptyState *>(QStringLiteral("recetasNoCargadas")))
                    .contains(QStringLiteral("No se pudieron cargar las recetas. Intenta actualizar.")));
        QTRY_VERIFY(!textosVisibles(pagina).contains(QStringLiteral("Todavia no hay recetas registradas.")));
        // The failure is told by the card in the page, so no snack bar goes with it.
        QTRY_COMPARE(snack(pagina), QString());

        server.on("GET", kListar, ScriptedReply::json(Json{{"ok", true}, {"recetas", Json::array()}}));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "actualizarRecetas")), Qt::LeftButton);
        QTRY_COMPARE(server.count(kListar), 3);
        QTRY_VERIFY(!pagina->cargando());
        // One good reply clears the failed state, even when the list it brings is empty.
        QVERIFY(!pagina->cargaFallida());
        QTRY_VERIFY(textosVisibles(pagina).contains(QStringLiteral("Todavia no hay recetas registradas.")));
        // Counts visible widgets, since the failure card may still exist while it waits for its
        // deletion.
        QCOMPARE(visibles<dashboard::EmptyState>(pagina, "recetasNoCargadas"), 0);
    }

    // The load after a save is the newest: the start's load, answered after
    // it, must not bring back the list without the new prescription.
    void cargaMasNuevaGana_data() {
        // The late reply is either a valid empty list or a 500. Obeying the first would remove the
        // new card, obeying the second would show the failure.
        QTest::addColumn<bool>("viejaFalla");
        QTest::newRow("vieja vacia") << false;
        QTest::newRow("vieja fallida") << true;
    }
    void cargaMasNuevaGana() {
        QFETCH(bool, viejaFalla);
        server.on("POST", kGuardar, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        // The opening load has to finish before the hold starts, so that the one request held is
        // the one made by hand below.
        QTRY_VERIFY(!pagina->cargando());

        // A load still waiting for its reply when the prescription is saved.
        server.on("GET", kListar,
                  viejaFalla ? ScriptedReply::json(Json{{"ok", false}, {"error", "lento"}}, 500)
                             : ScriptedReply::json(Json{{"ok", true}, {"recetas", Json::array()}}));
        server.hold(kListar);
        // The task is kept so that the test can wait at the end for this particular load to
        // finish.
        auto vieja = pagina->cargarRecetas();
        QTRY_COMPARE(server.heldCount(kListar), 1);
        // Later listings go through from here on, while the request already held stays held until
        // it is released.
        server.stopHolding(kListar);
        server.on("GET", kListar,
                  ScriptedReply::json(
                      Json{{"ok", true}, {"recetas", Json::parse(R"([{"paciente":"Ana","folio":"RX-1"}])")}}));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "accionRegistrarReceta")), Qt::LeftButton);
        capturar(QStringLiteral("Ana"), QString(), QStringLiteral("RX-1"), QString());
        QTRY_COMPARE(snack(pagina), QStringLiteral("Receta guardada."));
        // One card while the older load is still pending shows that the load after the save was
        // neither blocked nor dropped.
        QTRY_COMPARE(pagina->findChildren<Tarjeta *>(QStringLiteral("recetaCard")).size(), 1);

        // The older reply comes last and changes nothing.
        QVERIFY(server.release(kListar));
        // Without this wait the checks below could run before the page has read the late reply,
        // and pass without testing anything. The task cannot be copied, so it is moved in.
        QCoro::waitFor(std::move(vieja));
        QVERIFY(!pagina->cargando());
        QVERIFY(!pagina->cargaFallida());
        QCOMPARE(visibles<Tarjeta>(pagina, "recetaCard"), 1);
        QCOMPARE(visibles<dashboard::EmptyState>(pagina), 0);
    }

    // A doctor alone does not make a prescription, and fields holding just spaces count as empty.
    // The refusal happens in the page, before a request is made.
    void manualSoloMedicoNoEnvia() {
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "accionRegistrarReceta")), Qt::LeftButton);
        capturar(QStringLiteral(" "), QStringLiteral("Dr. Paz"), QString(), QStringLiteral("  "));
        QTRY_COMPARE(snack(pagina), QStringLiteral("Captura paciente, folio o notas de la receta."));
        QCOMPARE(colorSnack(pagina), QColor(paleta::rojo));
        // The opening listing has already reached the server, so this looks at writes and not at
        // the full record of requests.
        QVERIFY(server.writes().isEmpty());
        QVERIFY(!pagina->procesando());
    }

    void manualCanceladoNoEnvia() {
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        // Called directly and not through the button, because the test needs the task to know when
        // the cancelled capture is over.
        auto captura = pagina->registrarManual();
        QTRY_VERIFY(dialogoReceta());
        // The patient alone would be enough to save, so it is the cancel button that stops the
        // request here and not the check for missing data.
        PRESENTE(hijo<QLineEdit>(dialogoReceta(), "campoPaciente"))->setText(QStringLiteral("Ana"));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(dialogoReceta(), "cancelarReceta")), Qt::LeftButton);
        // Once the task has ended this capture can send nothing more, so the checks below need no
        // waiting.
        QCoro::waitFor(std::move(captura));
        QVERIFY(server.writes().isEmpty());
        QCOMPARE(snack(pagina), QString());
    }

    // recarga says both whether the save succeeds and whether the list is read again. The last row
    // has no error text, so the page's own message is expected.
    void manualGuardaYRecarga_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<bool>("recarga");
        QTest::newRow("ok") << Json{{"ok", true}} << 200 << QStringLiteral("Receta guardada.") << true;
        QTest::newRow("rechazo") << Json{{"ok", false}, {"error", "Folio repetido"}} << 409
                                 << QStringLiteral("Folio repetido") << false;
        QTest::newRow("sin texto") << Json{{"ok", false}} << 400 << QStringLiteral("No se pudo guardar la receta")
                                   << false;
    }
    void manualGuardaYRecarga() {
        QFETCH(Json, respuesta);
        QFETCH(int, status);
        QFETCH(QString, mensaje);
        QFETCH(bool, recarga);
        server.on("POST", kGuardar, ScriptedReply::json(respuesta, status));
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "accionRegistrarReceta")), Qt::LeftButton);
        // The spaces around the values are there to be trimmed: the body checked below must hold
        // "Ana", "Dr. Paz" and "RX-1".
        capturar(QStringLiteral(" Ana "), QStringLiteral(" Dr. Paz "), QStringLiteral(" RX-1 "), QString());
        QTRY_COMPARE(snack(pagina), mensaje);
        QCOMPARE(colorSnack(pagina), QColor(recarga ? paleta::verde : paleta::rojo));
        const Json cuerpo = server.requestsTo(kGuardar).last().json();
        QCOMPARE(cuerpo["paciente"], Json("Ana"));
        QCOMPARE(cuerpo["medico"], Json("Dr. Paz"));
        QCOMPARE(cuerpo["folio"], Json("RX-1"));
        // A field left blank goes out as an empty string and not as null.
        QCOMPARE(cuerpo["notas"], Json(""));
        QVERIFY(!cuerpo.contains("farmacia_id"));
        // The first request comes from opening the page. A saved prescription adds one more, a
        // refused one adds none.
        QTRY_COMPARE(server.count(kListar), recarga ? 2 : 1);
        QTRY_VERIFY(!pagina->procesando() && !pagina->cargando());
    }

    void escaneoCanceladoNoCambiaNada() {
        // An empty optional is how the seam says that no picture was taken. The object is a named
        // local so that it stays in force through the scan.
        camara::RespuestaFoto sinFoto([] { return std::optional<QString>(); });
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        QCoro::waitFor(pagina->escanearReceta());
        QVERIFY(!pagina->procesando());
        QVERIFY(server.writes().isEmpty());
        QCOMPARE(snack(pagina), QString());
    }

    // Holding the analysis freezes the page halfway through the scan, the one moment when the
    // disabled buttons and the progress bar can be observed.
    void escaneoBloqueaMientrasAnaliza() {
        FotoDePrueba foto;
        QVERIFY(foto.lista());
        server.on("POST", kAnalizar, ScriptedReply::json(Json{{"ok", true}}));
        server.hold(kAnalizar);
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        auto *actualizar = hijo<QPushButton>(pagina, "actualizarRecetas");
        auto *escanear = hijo<QPushButton>(pagina, "accionEscanearReceta");
        QVERIFY(escanear);
        auto *registrar = hijo<QPushButton>(pagina, "accionRegistrarReceta");
        // Checked before the click, so that finding them disabled later can be put down to the
        // scan.
        QVERIFY(actualizar->isEnabled() && escanear->isEnabled());
        QTest::mouseClick(escanear, Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kAnalizar), 1);
        QVERIFY(pagina->procesando());
        QVERIFY(!actualizar->isEnabled());
        QVERIFY(!escanear->isEnabled());
        QVERIFY(!registrar->isEnabled());
        QVERIFY(PRESENTE(hijo<QProgressBar>(pagina, "progresoRecetas"))->isVisible());
        // The picture travels as the multipart field "imagen", the name the server reads it by.
        QVERIFY(server.requestsTo(kAnalizar).last().body.contains("name=\"imagen\""));
        QVERIFY(server.release(kAnalizar));
        QTRY_COMPARE(snack(pagina), QStringLiteral("Receta analizada y guardada."));
        // The analysis also saves the prescription, so the list is read again after it.
        QTRY_COMPARE(server.count(kListar), 2);
        // Polled, as the second listing may still be on its way when its request is counted.
        QTRY_VERIFY(actualizar->isEnabled());
        QVERIFY(!PRESENTE(hijo<QProgressBar>(pagina, "progresoRecetas"))->isVisible());
    }

    // The picture exists, so the refusal is the server's own reply.
    void escaneoRechazado_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("con texto") << Json{{"ok", false}, {"error", "La foto no se lee"}}
                                   << QStringLiteral("La foto no se lee");
        QTest::newRow("sin texto") << Json{{"ok", false}} << QStringLiteral("No se pudo analizar la receta");
    }
    void escaneoRechazado() {
        QFETCH(Json, respuesta);
        QFETCH(QString, mensaje);
        FotoDePrueba foto;
        QVERIFY(foto.lista());
        server.on("POST", kAnalizar, ScriptedReply::json(respuesta, 422));
        Anfitrion a;
        auto *pagina = a.empujar(new RecetasPage);
        QTRY_VERIFY(!pagina->cargando());
        // Waiting for the whole scan lets the checks below run without polling.
        QCoro::waitFor(pagina->escanearReceta());
        QCOMPARE(server.count(kAnalizar), 1);
        // Finding the bytes of the fake picture in the body shows that the file's content was sent
        // and not just its name.
        QVERIFY(server.requestsTo(kAnalizar).last().body.contains("\x89PNG fake"));
        QCOMPARE(snack(pagina), mensaje);
        QCOMPARE(colorSnack(pagina), QColor(paleta::rojo));
        QVERIFY(!pagina->procesando());
        // Still the opening load alone: nothing was stored, so there is nothing to read again.
        QCOMPARE(server.count(kListar), 1);
    }

    // Customer requests.

    void solicitudSinProductoNoEnvia() {
        // Spaces do not count as a product. The hint uses the neutral color and not the red of a
        // server's refusal, and the page stays on top for the user to go on.
        Anfitrion a;
        auto *pagina = a.empujar(new RegistrarSolicitudPage);
        PRESENTE(hijo<QLineEdit>(pagina, "campoProducto"))->setText(QStringLiteral("   "));
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "guardarSolicitud")), Qt::LeftButton);
        QTRY_COMPARE(snack(pagina), QStringLiteral("Escribe el producto que pidió el cliente"));
        QCOMPARE(colorSnack(pagina), QColor(paleta::snackNeutro));
        QVERIFY(server.writes().isEmpty());
        QCOMPARE(a.host.current(), pagina);
    }

    void solicitudEnviada_data() {
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<int>("enviada");
        QTest::addColumn<Json>("sucursal");
        QTest::addColumn<qint64>("sucursalEnviada");
        // Text that is not a whole number of at least 1 is sent as 1: "0" and "-3" are too small,
        // "abc", "2.5" and the empty text do not parse, and 99999999999 does not fit an int. The
        // empty text gets a name of its own for the row.
        for (const char *texto : {"0", "-3", "abc", "2.5", "", "99999999999"})
            QTest::newRow(texto[0] ? texto : "vacia") << QString::fromLatin1(texto) << 1 << Json(3) << qint64(3);
        // " 7 " is trimmed before it is read as 7, and a user without a branch sends branch 0 and
        // not null.
        QTest::newRow("7 sin sucursal") << QStringLiteral(" 7 ") << 7 << Json() << qint64(0);
    }
    void solicitudEnviada() {
        QFETCH(QString, cantidad);
        QFETCH(int, enviada);
        QFETCH(Json, sucursal);
        QFETCH(qint64, sucursalEnviada);
        Json usuario = tablero::administrador();
        // A null in the row removes the key, so the user has no branch at all and not one set to
        // null.
        if (sucursal.is_null())
            usuario.erase("sucursal_id");
        else
            usuario["sucursal_id"] = sucursal;
        ApiService::aplicarUsuarioActual(usuario);
        server.on("POST", kSolicitud, ScriptedReply::json(Json{{"ok", true}}));
        Anfitrion a;
        auto *pagina = a.empujar(new RegistrarSolicitudPage);
        // The quantity field starts at 1, the same value that unusable text falls back to.
        QCOMPARE(PRESENTE(hijo<QLineEdit>(pagina, "campoCantidad"))->text(), QStringLiteral("1"));
        PRESENTE(hijo<QLineEdit>(pagina, "campoProducto"))->setText(QStringLiteral(" Suero oral "));
        PRESENTE(hijo<QLineEdit>(pagina, "campoCantidad"))->setText(cantidad);
        QTest::mouseClick(PRESENTE(hijo<QPushButton>(pagina, "guardarSolicitud")), Qt::LeftButton);
        QTRY_COMPARE(server.count(kSolicitud), 1);
        const Json cuerpo = server.requestsTo(kSolicitud).last().json();
        QCOMPARE(cuerpo["nombre_producto"], Json("Suero oral"));
        // Compared as a JSON number, so a quantity sent as the text "7" would not match.
        QCOMPARE(cuerpo["cantidad_solicitada"], Json(enviada));
        QCOMPARE(cuerpo["sucursal_id"], Json(sucursalEnviada));
        for (const char *clave : {"categoria", "cliente_nombre", "cliente_telefono", "notas"})
            QCOMPARE(cuerpo[clave], Json(""));
        // Back to the base page alone: a saved request closes its own page. The message is
        // therefore looked up on the host.
        QTRY_COMPARE(a.host.count(), 1);
        QTRY_COMPARE(snack(&a.host), QStringLiteral("Solicitud registrada correctamente"));
        QCOMPARE(colorSnack(&a.host), QColor(paleta::verde));
    }

    // The category field and the chips follow each other: typing a known category marks its chip,
    // pressing a chip fills the field, and a category without a chip unmarks them.
    void chipsDeCategoria() {
        Anfitrion a;
        auto *pagina = a.empujar(new RegistrarSolicitudPage);
        // Pins the size of the list, so adding or removing a category means changing this number
        // as well.
        QCOMPARE(RegistrarSolicitudPage::categorias().size(), 20);
        auto *categoria = hijo<QLineEdit>(pagina, "campoCategoria");
        QVERIFY(categoria);
        QVERIFY(!pagina->chipMarcado());
        // The space at the end still marks the chip "Higiene", so the text is trimmed before it is
        // matched.
        QTest::keyClicks(categoria, QStringLiteral("Higiene "));
        QVERIFY(pagina->chipMarcado());
        QCOMPARE(pagina->chipMarcado()->text(), QStringLiteral("Higiene"));
        QPushButton *otro = nullptr;
        // The chips share one object name, so the wanted one is found by its text.
        for (auto *chip : pagina->findChildren<QPushButton *>(QStringLiteral("chipCategoria")))
            if (chip->text() == QLatin1String("Ortopedia"))
                otro = chip;
        QVERIFY(otro);
        QTest::mouseClick(otro, Qt::LeftButton);
        QCOMPARE(categoria->text(), QStringLiteral("Ortopedia"));
        QCOMPARE(pagina->chipMarcado(), otro);
        categoria->setText(QStringLiteral("Veterinaria"));
        QVERIFY(!pagina->chipMarcado());

        server.on("POST", kSolicitud, ScriptedReply::json(Json{{"ok", true}}));
        PRESENTE(hijo<QLineEdit>(pagina, "campoProducto"))->setText(QStringLiteral("Collar"));
        QCoro::waitFor(pagina->guardarSolicitud());
        // A category outside the list is sent as typed; the chips are a help and not a limit.
        QCOMPARE(server.requestsTo(kSolicitud).last().json()["categoria"], Json("Veterinaria"));
    }

    void solicitudRechazadaConservaFormulario_data() {
        QTest::addColumn<Json>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("error") << Json{{"ok", false}, {"error", "Sucursal cerrada"}}
                               << QStringLiteral("Sucursal cerrada");
        QTest::newRow("sin texto") << Json{{"ok", false}} << QStringLiteral("No se pudo guardar");
    }
    void solicitudRechazadaConservaFormulario() {
        QFETCH(Json, respuesta);
        QFETCH(QString, mensaje);
        server.on("POST", kSolicitud, ScriptedReply::json(respuesta, 400));
        server.hold(kSolicitud);
        Anfitrion a;
        auto *pagina = a.empujar(new RegistrarSolicitudPage);
        PRESENTE(hijo<QLineEdit>(pagina, "campoProducto"))->setText(QStringLiteral("Suero oral"));
        PRESENTE(hijo<QLineEdit>(pagina, "campoCliente"))->setText(QStringLiteral("Rosa"));
        auto *guardar = hijo<QPushButton>(pagina, "guardarSolicitud");
        QVERIFY(guardar);
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kSolicitud), 1);
        QVERIFY(!guardar->isEnabled());
        QCOMPARE(guardar->text(), QStringLiteral("Guardando..."));
        // The button is disabled while the reply is held, so this second press must not send a
        // second request. The count of 1 below confirms it.
        QTest::mouseClick(guardar, Qt::LeftButton);
        QVERIFY(server.release(kSolicitud));
        QTRY_COMPARE(snack(pagina), mensaje);
        QCOMPARE(colorSnack(pagina), QColor(paleta::rojo));
        QCOMPARE(server.count(kSolicitud), 1);
        QVERIFY(guardar->isEnabled());
        QCOMPARE(guardar->text(), QStringLiteral("Guardar solicitud"));
        QCOMPARE(a.host.current(), pagina);
        // A refused request keeps the page open with what was typed, so the user can correct it
        // and send again.
        QCOMPARE(PRESENTE(hijo<QLineEdit>(pagina, "campoCliente"))->text(), QStringLiteral("Rosa"));
    }

    // The dashboard's entries.

    void tableroAbreLasPaginas() {
        auto pagina = tablero::abrir(1400, 900);
        QStringList abiertas;
        // Stands in for the real opening of pages: it notes the class name, deletes the page and
        // finishes with an empty result. The name has to be read before the delete.
        pagina->ciclo().setEmpujarPagina([&abiertas](QWidget *p) -> QCoro::Task<QVariant> {
            abiertas << QString::fromLatin1(p->metaObject()->className());
            delete p;
            co_return QVariant();
        });
        pagina->cambiarSeccion(PcSection::inicio);
        tablero::asentar();
        dashboard::InicioMetricCard *recetas = nullptr;
        // The cards are told apart by their label, so renaming "Recetas escaneadas" on the
        // dashboard breaks this lookup.
        for (auto *card : pagina->findChildren<dashboard::InicioMetricCard *>())
            if (card->datos().etiqueta == QLatin1String("Recetas escaneadas"))
                recetas = card;
        QVERIFY(recetas);
        QTest::mouseClick(recetas, Qt::LeftButton);
        QTRY_COMPARE(abiertas, QStringList{"RecetasPage"});

        pagina->cambiarSeccion(PcSection::inventario);
        tablero::asentar();
        auto *tile = pagina->findChild<dashboard::ConfigShortcut *>(QStringLiteral("tileSolicitarproducto"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(abiertas, (QStringList{"RecetasPage", "RegistrarSolicitudPage"}));
        // Closed here and not at the end of the scope, because the next check is about what has
        // been sent once the dashboard is gone.
        pagina.reset();
        QVERIFY(tablero::marcasFinalesEnviadas());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// below for the test slots to be found.
BOTICEL_PRUEBA_MAIN(TestRecetasPage)
#include "test_recetas_page.moc"
