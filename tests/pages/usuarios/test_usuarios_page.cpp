// The users page against the stand-in server: who gets the lock screen, the
// cards and the sessions card, the search on the wire, the password check
// before the form, the form's refusals and the body it saves, the PIN handed
// to the stores only when typed, switching users on and off, and closing a
// session.

#include "pages/usuarios/usuario_form.h"
#include "pages/usuarios/usuarios_page.h"
#include "services/almacenes/local_db.h"
#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/sesion/permisos_pc.h"
#include "support/almacenes_prueba.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirmacion.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/zq_formal_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Lets the records be written as raw string literals, with the keys and the mixed value types a
// server may send.
Json J(const char *texto) {
    return Json::parse(texto);
}

// The routes the tests count or hold. The PIN has a route apart from the user's own save, so a
// test can tell a save that carried a new PIN from one that did not.
const QString kListar = QStringLiteral("/api/usuarios/listar");
const QString kSesiones = QStringLiteral("/api/sesiones/activas");
const QString kGuardar = QStringLiteral("/api/usuarios/guardar");
const QString kLogin = QStringLiteral("/api/login");
const QString kPinServidor = QStringLiteral("/api/usuarios/pin/guardar");

// Has the role "admin" but no owner flag. That difference matters in the form, and
// editarSinPinYPropietario adds the flag when it needs the owner.
Json administrador() {
    return J(R"({"id":5,"nombre":"Ana","usuario":"ana","rol":"admin","farmacia_id":3,"sucursal_id":1})");
}

} // namespace

// The fallback set in init() plays the server from two lists held here. A test opens a page with
// abrir(), acts on its widgets, and changes the lists or scripts a route to decide what the next
// request gets. Sheets and cards are looked up again at each use, since reloads and closings
// replace them.
class TestUsuariosPage final : public QObject {
    Q_OBJECT
    StandInServer server;
    pruebas::Almacenes almacenes;
    std::unique_ptr<QTemporaryDir> carpeta;
    // Read by the fallback at the time of the request, so changing it during a test changes what
    // the next load returns without scripting the route again.
    Json usuariosDelServidor;
    Json sesionesDelServidor;
    // Held by pointer so that cleanup() can destroy the page before the local databases are
    // closed, and a test can replace it by calling abrir() again.
    std::unique_ptr<UsuariosPage> pagina;

    // The user has to be in place before the page is built, since the page decides then between
    // the lock screen and a load. On a second call the new page is built first and the old one
    // destroyed after.
    UsuariosPage *abrir(const Json &quien) {
        ApiService::aplicarUsuarioActual(quien);
        pagina = std::make_unique<UsuariosPage>();
        pagina->resize(900, 800);
        pagina->show();
        return pagina.get();
    }

    // A sheet is recognized by a widget it contains. Hidden and finished sheets are skipped, so
    // one that is closing is not mistaken for one still open.
    BottomSheet *hojaCon(const char *nombre) const {
        for (BottomSheet *h : pagina->findChildren<BottomSheet *>()) {
            if (h->isVisible() && !h->isFinished() && h->findChild<QWidget *>(QString::fromLatin1(nombre)))
                return h;
        }
        return nullptr;
    }
    // Finds the form's sheet anew at each call and gives null once it has closed, which is why
    // callers wrap the result in PRESENTE or check it.
    template <typename T> T *enFormulario(const char *nombre) const {
        BottomSheet *h = hojaCon("formularioUsuario");
        return h ? h->findChild<T *>(QString::fromLatin1(nombre)) : nullptr;
    }
    // Also serves as the test for an open form: waiting for this to be null is how the tests wait
    // for it to close.
    FormularioUsuarioWidget *formulario() const {
        BottomSheet *h = hojaCon("formularioUsuario");
        return h ? h->findChild<FormularioUsuarioWidget *>() : nullptr;
    }

    // Answers the password sheet: the server accepts the typed password.
    bool confirmarPassword() {
        // Gives the sheet up to ten seconds to appear. The result is a bool so that a failure can
        // be checked with QVERIFY in the calling test and stop it there.
        if (!QTest::qWaitFor([this] { return hojaCon("confirmarPasswordField") != nullptr; }, 10000))
            return false;
        BottomSheet *h = hojaCon("confirmarPasswordField");
        auto *campo = h ? h->findChild<QLineEdit *>(QStringLiteral("confirmarPasswordField")) : nullptr;
        auto *confirmar = h ? h->findChild<QPushButton *>(QStringLiteral("confirmarButton")) : nullptr;
        if (!campo || !confirmar)
            return false;
        // What is typed here does not decide the outcome: the fallback accepts the login whatever
        // it carries.
        QTest::keyClicks(campo, QStringLiteral("clave-actual"));
        QTest::mouseClick(confirmar, Qt::LeftButton);
        // True means the button was pressed and not that the check has passed, so callers go on to
        // wait for the form, a message or a request.
        return true;
    }

    // Reads the bar shown on the page. The form has a bar of its own, which the tests read through
    // SnackBar::currentOn with the form.
    QString snack() const {
        const SnackBar *s = SnackBar::currentOn(pagina.get());
        return s ? s->texto() : QString();
    }
    QColor colorSnack() const {
        const SnackBar *s = SnackBar::currentOn(pagina.get());
        return s ? s->fondo() : QColor();
    }
    // The cards on screen now (the ones of an earlier load are gone first).
    QList<QFrame *> tarjetas() {
        asentar();
        return pagina->findChildren<QFrame *>(QStringLiteral("tarjetaUsuario"));
    }
    // Card `i` on screen now, or null when there are fewer.
    QFrame *tarjeta(int i) {
        const QList<QFrame *> t = tarjetas();
        return i < t.size() ? t[i] : nullptr;
    }
    // Look the switch up again after a reload: the cards are rebuilt, and a pointer kept from
    // before would refer to a deleted button.
    QToolButton *interruptor(int i) {
        QFrame *t = tarjeta(i);
        return t ? t->findChild<QToolButton *>(QStringLiteral("interruptorUsuario")) : nullptr;
    }
    // processEvents() does not deliver the deferred deletions left by deleteLater(), so they are
    // sent by hand. The first pass lets pending work ask for its deletions, and the last one
    // handles what those deletions set off.
    void asentar() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    bool cargada() {
        // The comma makes the expression true after settling, and && skips the settling when the
        // load has not ended within ten seconds.
        return QTest::qWaitFor([this] { return !pagina->cargando(); }, 10000) && (asentar(), true);
    }

private Q_SLOTS:
    void initTestCase() {
        // The log output is dropped for the whole run, so the failures provoked on purpose do not
        // fill the test's output.
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    void init() {
        // Each test gets clean stores and a folder of its own, so a PIN saved by one test cannot
        // be found by the next.
        almacenes.reiniciar();
        // Replacing the pointer deletes the previous test's folder. cleanup() has closed the
        // databases by then, so no file in it is still open.
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        LocalDb::fijarCarpeta(carpeta->path());
        QVERIFY(testenv::usarServidor(server));
        // bloqueoSinPermiso expects zero requests in total, so the record must be empty before a
        // page is opened.
        server.reset();
        // The flags are written in several forms on purpose: true, 1, "1", "true" and "TRUE" are
        // read as yes, while "si" is not. So Eva has five permissions in her record but four
        // active ones, and Leo, whose activo is "si", is inactive.
        usuariosDelServidor = J(R"([{"id":9,"nombre":"Eva","usuario":"eva","rol":"caja","activo":"1",
            "sucursal_id":1,"sucursal_nombre":" Centro ","puede_vender":true,"puede_ver_inventario":1,
            "puede_agregar_stock":"1","puede_agregar_ia":"true","puede_corte_caja":"si","farmacia_id":3},
          {"id":1,"usuario":"dueno","rol":"propietario","activo":"TRUE","es_propietario_farmacia":true,
            "farmacia_id":3},
          {"id":4,"nombre":"Leo","usuario":"leo","rol":"encargado","activo":"si","farmacia_id":3}])");
        // The first session is the current one. The second lacks role and last activity, to bring
        // out the texts used in their place.
        sesionesDelServidor = J(R"([{"id":"s1","nombre":"Ana","rol":"admin","plataforma":"WINDOWS",
            "ultima_actividad":"2025-03-04 17:05:00","es_actual":true},
          {"id":"s2","nombre":"Luis","plataforma":"web","sucursal_nombre":"Norte"}])");
        // Answers the routes a test has not scripted with on(). It captures this and reads the two
        // lists when called, so it follows changes made to them later.
        server.setFallback([this](const RecordedRequest &r) {
            if (r.path == kListar)
                return ScriptedReply::json(Json{{"ok", true}, {"usuarios", usuariosDelServidor}});
            if (r.path == kSesiones)
                return ScriptedReply::json(Json{{"ok", true}, {"sesiones", sesionesDelServidor}});
            // Of the three branches, number 2 is inactive and number 6 has no name. The form
            // offers two of them, and the last as "Sucursal 6".
            if (r.path == QLatin1String("/api/sucursales/listar"))
                return ScriptedReply::json(J(R"({"ok":true,"sucursales":[{"id":1,"nombre":"Centro","farmacia_id":3},
                    {"id":2,"nombre":"Norte","activa":"0","farmacia_id":3},{"id":6,"farmacia_id":3}]})"));
            // The password sheet is checked through the login route. The reply names user 5, the
            // id that administrador() has.
            if (r.path == kLogin)
                return ScriptedReply::json(J(R"({"ok":true,"token":"otro","usuario":{"id":5}})"));
            if (r.path.startsWith(QLatin1String("/api/configuracion/modulo/")))
                return ScriptedReply::json(J(R"({"ok":true,"data":{}})"));
            // Other routes simply succeed. This is what answers the activation of user 4 and the
            // saving of the PIN, which no test scripts.
            return ScriptedReply::json(Json{{"ok", true}});
        });
    }

    void cleanup() {
        // The page goes first and its pending deletions are run before the databases are closed,
        // so no widget is left that could still use them.
        pagina.reset();
        asentar();
        LocalDb::cerrarTodas();
    }

    void bloqueoSinPermiso() {
        // The permission is given as "si", which does not count as true, so this cashier gets the
        // lock screen in spite of having the key.
        abrir(J(R"({"id":8,"rol":"cajero","puede_gestionar_usuarios":"si","farmacia_id":3})"));
        auto *titulo = pagina->findChild<QLabel *>(QStringLiteral("tituloSinPermiso"));
        QVERIFY(titulo && titulo->isVisible());
        QCOMPARE(titulo->text(), QStringLiteral("Sin permiso para gestionar usuarios"));
        QVERIFY(pagina->marco()->encabezado()->acciones().isEmpty());
        QVERIFY(!pagina->cargando());
        // The lock screen is decided from the current user alone: not even the list is asked for.
        QCOMPARE(server.requests().size(), 0);
        (void)pagina->abrirFormularioUsuario();
        // The call goes around the missing button and is refused by the method itself. The message
        // is there without running the event loop, so the refusal comes before the coroutine first
        // waits.
        QCOMPARE(snack(), QStringLiteral("No tienes permiso para gestionar usuarios."));
        (void)pagina->cambiarEstadoUsuario(J(R"({"id":9,"activo":true})"));
        QCOMPARE(snack(), QStringLiteral("No tienes permiso para activar o desactivar usuarios."));
        // Neither refused call reached the server, not even for the password check.
        QCOMPARE(server.requests().size(), 0);

        // "puede_configuracion" alone opens it.
        abrir(J(R"({"id":8,"rol":"cajero","puede_configuracion":true,"farmacia_id":3})"));
        QVERIFY(cargada());
        // The page was replaced by the second abrir(), so the label of the first one is no longer
        // in the tree.
        QVERIFY(!pagina->findChild<QLabel *>(QStringLiteral("tituloSinPermiso")));
        QCOMPARE(server.count(kListar), 1);
    }

    void tarjetasYSesiones() {
        abrir(administrador());
        QVERIFY(cargada());
        QCOMPARE(tarjetas().size(), 3);
        // Splits the label into its lines. A card without the label gives a placeholder text, so
        // the comparison fails with something readable and no null pointer is followed.
        const auto detalle = [](QFrame *t) {
            const QLabel *etiqueta = t->findChild<QLabel *>(QStringLiteral("detalleUsuario"));
            return etiqueta ? etiqueta->text().split(QLatin1Char('\n')) : QStringList{"<sin detalleUsuario>"};
        };
        // The role "caja" is shown as Cajero and the branch name " Centro " is trimmed. Of the
        // five permissions in the record four count, because "si" is not read as true.
        QCOMPARE(detalle(tarjetas()[0]),
                 (QStringList{"Usuario: eva", "Rol: Cajero", "Sucursal: Centro", "Permisos activos: 4", "Activo"}));
        // This user has no nombre, so the login name serves as the title.
        QCOMPARE(PRESENTE(tarjetas()[1]->findChild<QLabel *>(QStringLiteral("tituloUsuario")))->text(), QStringLiteral("dueno"));
        // The role "propietario" reads as Cajero on the card; ownership comes from
        // es_propietario_farmacia, which does not add to the count of permissions either.
        QCOMPARE(detalle(tarjetas()[1]), (QStringList{"Usuario: dueno", "Rol: Cajero", "Sucursal: Sin asignar",
                                                      "Permisos activos: 0", "Activo"}));
        // The owner's card carries this color in its style, which is what sets it apart now that
        // its role line says Cajero.
        QVERIFY(tarjetas()[1]->styleSheet().contains(QStringLiteral("#93c5fd")));
        // Leo's activo is "si", which is not one of the accepted forms, so he counts as inactive.
        // activarYDesactivar relies on this.
        QCOMPARE(detalle(tarjetas()[2]).last(), QStringLiteral("Inactivo"));

        auto *card = pagina->findChild<QFrame *>(QStringLiteral("sesionesActivasCard"));
        QVERIFY(card && card->isVisible());
        QCOMPARE(PRESENTE(card->findChild<QLabel *>(QStringLiteral("tituloSesiones")))->text(),
                 QStringLiteral("Sesiones activas (2)"));
        const QList<EtiquetaRecortada *> detalles =
            card->findChildren<EtiquetaRecortada *>(QStringLiteral("detalleSesion"));
        // WINDOWS is shown as PC, and the last activity as day/month and hour:minute, without the
        // year or the seconds.
        QCOMPARE(detalles[0]->texto(), QStringLiteral("Administrador | PC | Actividad: 04/03 17:05"));
        // A missing role reads as Cajero, the platform "web" as Dispositivo and a missing activity
        // as Sin actividad. The branch is added at the end when the session has one, as here.
        QCOMPARE(detalles[1]->texto(), QStringLiteral("Cajero | Dispositivo | Actividad: Sin actividad | Norte"));
        // The current session carries a mark and no close button, so the two sessions give one of
        // each.
        QCOMPARE(card->findChildren<QLabel *>(QStringLiteral("sesionActual")).size(), 1);
        QCOMPARE(card->findChildren<QPushButton *>(QStringLiteral("cerrarSesion")).size(), 1);

        // The search goes to the server, trimmed; empty sends no "buscar".
        QCOMPARE(server.requestsTo(kListar).first().queryValue(QStringLiteral("buscar")), QString());
        // queryValue() gives an empty string both for a missing key and for an empty one, so the
        // raw query is checked to tell that the key was left out.
        QVERIFY(!server.requestsTo(kListar).first().rawQuery.contains("buscar"));
        // Emptied before the search, so the reload it causes brings neither users nor sessions.
        usuariosDelServidor = Json::array();
        sesionesDelServidor = Json::array();
        auto *buscar = pagina->findChild<QLineEdit *>(QStringLiteral("buscarUsuario"));
        QVERIFY(buscar);
        QTest::keyClicks(buscar, QStringLiteral("  zoe "));
        QTest::keyClick(buscar, Qt::Key_Return);
        QTRY_COMPARE(server.count(kListar), 2);
        // "  zoe " was typed and "zoe" arrives: the search is trimmed before it is sent.
        QCOMPARE(server.requestsTo(kListar).last().queryValue(QStringLiteral("buscar")), QStringLiteral("zoe"));
        QVERIFY(cargada());
        QTRY_VERIFY(pagina->findChild<QFrame *>(QStringLiteral("sinUsuarios")));
        QVERIFY(tarjetas().isEmpty());
        // Without sessions the whole card goes away and does not stay with a count of zero.
        QVERIFY(!pagina->findChild<QFrame *>(QStringLiteral("sesionesActivasCard")));
    }

    // Goes through the whole creation: password check, refusals inside the form, a refusal by the
    // server, and the save with its PIN. The form must stay open until the last of these steps is
    // done.
    void crearUsuario() {
        abrir(administrador());
        QVERIFY(cargada());
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("nuevoUsuario"))), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        // The password check is one login request, made before the form is shown.
        QCOMPARE(server.count(kLogin), 1);
        FormularioUsuarioWidget *f = formulario();
        QVERIFY(f);
        QCOMPARE(PRESENTE(f->findChild<QLabel *>(QStringLiteral("tituloFormularioUsuario")))->text(),
                 QStringLiteral("Crear usuario"));
        auto *sucursal = enFormulario<QComboBox>("campoSucursal");
        QCOMPARE(sucursal->count(), 2); // the inactive branch is not offered
        QCOMPARE(sucursal->itemText(1), QStringLiteral("Sucursal 6"));
        // No branch is chosen beforehand, so the user has to pick one. The refusal further down
        // depends on this.
        QCOMPARE(sucursal->currentIndex(), -1);
        auto *pin = enFormulario<QLineEdit>("campoPin");
        QCOMPARE(pin->placeholderText(), QStringLiteral("PIN de acceso"));
        QTest::keyClicks(pin, QStringLiteral("12a34567"));
        QCOMPARE(pin->text(), QStringLiteral("123456")); // digits only, six at most
        pin->clear();
        // Two digits are too few: the form wants four to six.
        QTest::keyClicks(pin, QStringLiteral("12"));
        QTest::keyClicks(PRESENTE(enFormulario<QLineEdit>("campoNombre")), QStringLiteral(" Zoe "));
        QTest::keyClicks(PRESENTE(enFormulario<QLineEdit>("campoUsuario")), QStringLiteral("zoe"));
        auto *guardar = enFormulario<QPushButton>("guardarUsuario");
        QVERIFY(guardar);
        QTest::mouseClick(guardar, Qt::LeftButton);
        // The branch is missing as well, but the PIN is checked first, so this is the message
        // shown. It appears on the form's own bar.
        QCOMPARE(SnackBar::currentOn(f)->texto(), QStringLiteral("El PIN debe tener de 4 a 6 digitos"));
        QTest::keyClicks(pin, QStringLiteral("34"));
        QTest::mouseClick(guardar, Qt::LeftButton);
        // "34" is added to the "12" already there, which makes the PIN valid, so the check moves
        // on to the branch.
        QCOMPARE(SnackBar::currentOn(f)->texto(), QStringLiteral("Selecciona la sucursal asignada del usuario"));
        // Both refusals came from the form itself, without asking the server.
        QCOMPARE(server.count(kGuardar), 0);

        // A refusal keeps the form and what was typed.
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":false,"error":"Ese usuario ya existe"})"), 409));
        sucursal->setCurrentIndex(0);
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so it is emitted by hand for the form to notice.
        Q_EMIT sucursal->activated(0);
        // A template sets the role and the permissions together. The body checked below must match
        // usuarios::plantillaEncargado().
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("plantillaEncargado")), Qt::LeftButton);
        QTest::mouseClick(guardar, Qt::LeftButton);
        // The server's own text is shown in the form, and the sheet stays open.
        QTRY_COMPARE(SnackBar::currentOn(f)->texto(), QStringLiteral("Ese usuario ya existe"));
        QCOMPARE(SnackBar::currentOn(f)->fondo(), QColor(paleta::rojo));
        QVERIFY(formulario());
        QCOMPARE(pin->text(), QStringLiteral("1234"));
        QVERIFY(guardar->isEnabled());

        // The reply carries the new user's id, 12, which the PIN needs to be stored under the
        // right user.
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":true,"usuario_id":12})")));
        // Drops the refused save and the opening list from the record, so the counts below belong
        // to the successful save alone.
        server.clearRequests();
        // While the PIN is still on its way the user is not saved a second time.
        server.hold(kPinServidor);
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(kPinServidor), 1);
        // The user is already saved at this point but the PIN is not, so the button stays disabled
        // and the press that follows must do nothing.
        QVERIFY(!guardar->isEnabled());
        QTest::mouseClick(guardar, Qt::LeftButton);
        QCOMPARE(server.count(kGuardar), 1);
        QVERIFY(server.release(kPinServidor));
        // The form closes once the PIN request has been answered, and not as soon as the user is
        // saved.
        QTRY_VERIFY(!formulario());
        QTRY_COMPARE(snack(), QStringLiteral("Usuario guardado correctamente"));
        // The record was cleared before the save, so this one listing is the reload that follows
        // it.
        QCOMPARE(server.count(kListar), 1);
        const Json cuerpo = server.requestsTo(kGuardar).first().json();
        // A null id is what marks the save as a new user; an edit sends the user's own id.
        QCOMPARE(cuerpo["id"], Json(nullptr));
        QCOMPARE(cuerpo["nombre"], Json("Zoe"));
        QCOMPARE(cuerpo["usuario"], Json("zoe"));
        // The PIN doubles as the password in the body: "12" and "34" were typed in two steps and
        // arrive as "1234".
        QCOMPARE(cuerpo["password"], Json("1234"));
        QCOMPARE(cuerpo["rol"], Json("encargado"));
        QCOMPARE(cuerpo["activo"], Json(true));
        QCOMPARE(cuerpo["es_propietario_farmacia"], Json(false));
        QCOMPARE(cuerpo["sucursal_id"], Json(1));
        QCOMPARE(cuerpo["permisos"], usuarios::plantillaEncargado());
        // A new user's body carries the recovery question even when it is blank, while an edit
        // leaves the key out.
        QCOMPARE(cuerpo["pregunta_secreta"], Json(""));
        // The PIN went to the stores under the new id.
        QCOMPARE(server.count(kPinServidor), 1);
        // Asks the local store for the PIN by id and login name, which shows that it was kept
        // under 12, the id taken from the reply.
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::_tienePinLocal(J(R"({"id":12,"usuario":"zoe"})"))));
    }

    // Opens the form four times: cancelled at the password, on a cashier, on the owner seen by an
    // administrator, and on the owner seen by an owner.
    void editarSinPinYPropietario() {
        abrir(administrador());
        QVERIFY(cargada());
        // Cancelling the password check opens nothing.
        QTest::mouseClick(PRESENTE(tarjeta(0)), Qt::LeftButton);
        QTRY_VERIFY(hojaCon("confirmarPasswordField"));
        QTest::mouseClick(PRESENTE(hojaCon("confirmarPasswordField")->findChild<QPushButton *>(QStringLiteral("cancelarButton"))),
                          Qt::LeftButton);
        QTRY_VERIFY(!hojaCon("confirmarPasswordField"));
        // Settling gives a form opened by mistake the time to appear before its absence is
        // checked.
        asentar();
        QVERIFY(!formulario());

        QTest::mouseClick(PRESENTE(tarjeta(0)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        // For an existing user the PIN may be left blank, and the hint in the field says so.
        QCOMPARE(PRESENTE(enFormulario<QLineEdit>("campoPin"))->placeholderText(), QStringLiteral("Nuevo PIN (opcional)"));
        QCOMPARE(PRESENTE(enFormulario<QLineEdit>("campoNombre"))->text(), QStringLiteral("Eva"));
        QCOMPARE(PRESENTE(enFormulario<QComboBox>("campoSucursal"))->currentText(), QStringLiteral("Centro"));
        // Choosing a role touches nothing else.
        auto *rol = enFormulario<QComboBox>("campoRol");
        QVERIFY(rol);
        rol->setCurrentIndex(1);
        Q_EMIT rol->activated(1);
        // estado() is what the form holds in memory and would send, so this checks the choice
        // itself and not just the combo box.
        QCOMPARE(PRESENTE(formulario())->estado().rol, QStringLiteral("encargado"));
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("switchPropietario"))->isChecked());
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("permiso_puede_configuracion"))->isChecked());
        // The cashier's own permission is still ticked: a role chosen in the combo box leaves the
        // boxes alone, while the template buttons fill them in.
        QVERIFY(PRESENTE(enFormulario<QCheckBox>("permiso_puede_vender"))->isChecked());

        // The reply gives no id, which an edit does not need since the user already has one.
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":true})")));
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("guardarUsuario")), Qt::LeftButton);
        QTRY_VERIFY(!formulario());
        const Json cuerpo = server.requestsTo(kGuardar).first().json();
        QCOMPARE(cuerpo["id"], Json(9));
        // The empty password goes with the absence of a PIN request below: the PIN was not typed,
        // so the old one stays.
        QCOMPARE(cuerpo["password"], Json(""));
        // The recovery question is not sent over with blanks.
        QVERIFY(!cuerpo.contains("pregunta_secreta"));
        QVERIFY(!cuerpo.contains("respuesta_secreta"));
        QCOMPARE(server.count(kPinServidor), 0);
        QTRY_COMPARE(snack(), QStringLiteral("Usuario guardado correctamente"));

        // The owner opens as administrator with everything ticked and locked;
        // an administrator who is not the owner cannot reshape it.
        QTest::mouseClick(PRESENTE(tarjeta(1)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        // The card shows this user as Cajero, but the form takes the owner flag into account and
        // opens as Administrador.
        QCOMPARE(PRESENTE(enFormulario<QComboBox>("campoRol"))->currentText(), QStringLiteral("Administrador"));
        QVERIFY(!PRESENTE(enFormulario<QComboBox>("campoRol"))->isEnabled());
        QVERIFY(PRESENTE(enFormulario<QCheckBox>("permiso_puede_gestionar_usuarios"))->isChecked());
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("permiso_puede_gestionar_usuarios"))->isEnabled());
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("switchPropietario"))->isEnabled());
        QVERIFY(!PRESENTE(enFormulario<QPushButton>("plantillaCajero"))->isEnabled());
        // Closed without saving, so the owner's record on the server stays as it was for the next
        // opening.
        PRESENTE(hojaCon("formularioUsuario"))->dismiss();
        QTRY_VERIFY(!formulario());

        // The owner may.
        Json duenio = administrador();
        duenio["es_propietario_farmacia"] = true;
        // The current user changes while the page stays open, so the form has to look at who is
        // signed in each time it opens.
        ApiService::aplicarUsuarioActual(duenio);
        QTest::mouseClick(PRESENTE(tarjeta(1)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        QVERIFY(PRESENTE(enFormulario<QCheckBox>("switchPropietario"))->isEnabled());
        // For an owner the cashier template also takes ownership away: the switch goes off, the
        // role and the boxes are unlocked, and user management is unticked.
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("plantillaCajero")), Qt::LeftButton);
        QVERIFY(PRESENTE(enFormulario<QComboBox>("campoRol"))->isEnabled());
        QVERIFY(PRESENTE(enFormulario<QCheckBox>("permiso_puede_gestionar_usuarios"))->isEnabled());
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("permiso_puede_gestionar_usuarios"))->isChecked());
        QVERIFY(!PRESENTE(enFormulario<QCheckBox>("switchPropietario"))->isChecked());
        PRESENTE(hojaCon("formularioUsuario"))->dismiss();
        QTRY_VERIFY(!formulario());
    }

    // Only the owner gives what carries user management. A manager who may
    // manage users is offered, for a cashier, neither ownership, nor the
    // role or template "Administrador", nor the configuration and users
    // boxes; pressing them anyway changes nothing, and the cashier saved
    // does not come to manage users.
    void soloElPropietarioDaPropiedad() {
        // Not an administrator by role; the explicit permission is what lets this user into the
        // page. That makes it the case where someone manages users without being the owner.
        const Json gestor = J(R"({"id":5,"nombre":"Gil","usuario":"gil","rol":"encargado","farmacia_id":3,
            "sucursal_id":1,"puede_gestionar_usuarios":true})");
        abrir(gestor);
        QVERIFY(cargada());
        QTest::mouseClick(PRESENTE(tarjeta(0)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        auto *propietario = enFormulario<QCheckBox>("switchPropietario");
        auto *rol = enFormulario<QComboBox>("campoRol");
        auto *admin = enFormulario<QPushButton>("plantillaAdmin");
        auto *configuracion = enFormulario<QCheckBox>("permiso_puede_configuracion");
        auto *gestion = enFormulario<QCheckBox>("permiso_puede_gestionar_usuarios");
        QVERIFY(propietario && rol && admin && configuracion && gestion);
        QVERIFY(!propietario->isEnabled());
        QVERIFY(!admin->isEnabled());
        QVERIFY(!configuracion->isEnabled());
        QVERIFY(!gestion->isEnabled());
        // The combo box itself stays enabled and just some of its entries are blocked, so the
        // state has to be read from the items of its model.
        auto *roles = qobject_cast<QStandardItemModel *>(rol->model());
        QVERIFY(roles);
        // The item's data holds the role's code, while its text is what the user sees. Index 2 is
        // checked because the steps below rely on it being the administrator.
        QCOMPARE(rol->itemData(2).toString(), QStringLiteral("admin"));
        QVERIFY(!roles->item(2)->isEnabled());
        QVERIFY(roles->item(1)->isEnabled());
        QVERIFY(PRESENTE(enFormulario<QPushButton>("plantillaEncargado"))->isEnabled());

        // The signals are emitted directly because a disabled widget ignores clicks. This reaches
        // the handlers themselves, which must refuse on their own.
        Q_EMIT admin->clicked();
        // Code can select an entry that the user cannot, so the form has to put the combo box back
        // to Cajero.
        rol->setCurrentIndex(2);
        Q_EMIT rol->activated(2);
        Q_EMIT configuracion->clicked(true);
        Q_EMIT gestion->clicked(true);
        Q_EMIT propietario->clicked(true);
        // The record says "caja", which the form holds as "cajero"; the attempts above must leave
        // it that way.
        QCOMPARE(PRESENTE(formulario())->estado().rol, QStringLiteral("cajero"));
        QCOMPARE(rol->currentText(), QStringLiteral("Cajero"));
        // Emitting clicked(true) does not tick a box by itself, so a ticked one here would have
        // been set by its handler.
        QVERIFY(!configuracion->isChecked());
        QVERIFY(!gestion->isChecked());
        QVERIFY(!propietario->isChecked());

        // The manager's own template gives what it gives, no user management.
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("plantillaEncargado")), Qt::LeftButton);
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":true})")));
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("guardarUsuario")), Qt::LeftButton);
        QTRY_VERIFY(!formulario());
        Json cuerpo = server.requestsTo(kGuardar).first().json();
        QCOMPARE(cuerpo["rol"], Json("encargado"));
        QCOMPARE(cuerpo["es_propietario_farmacia"], Json(false));
        // Compared as a whole, so a permission added to or missing from what the template gives is
        // noticed as well.
        QCOMPARE(cuerpo["permisos"], usuarios::plantillaEncargado());

        // Saved as sent, the cashier may not manage users.
        Json guardada = J(R"({"id":9,"farmacia_id":3})");
        // Builds the record the server would give back for the saved user: role, ownership and
        // permissions side by side at the top level, as in the list.
        guardada["rol"] = cuerpo["rol"];
        guardada["es_propietario_farmacia"] = cuerpo["es_propietario_farmacia"];
        for (auto it = cuerpo["permisos"].begin(); it != cuerpo["permisos"].end(); ++it)
            guardada[it.key()] = it.value();
        // The permission functions judge the current user, so the saved cashier is made the
        // current one for a moment.
        ApiService::aplicarUsuarioActual(guardada);
        QVERIFY(!ApiService::esAdmin());
        QVERIFY(!UsuariosPage::puedeGestionarUsuarios());
        QVERIFY(!permisos::puedeGestionarUsuariosPc());
        // The page is still open, so the manager is put back as the current user.
        ApiService::aplicarUsuarioActual(gestor);
    }

    // The server took the user but the PIN could not be kept on this PC: the
    // form does not hang, the page says what happened and reloads the list.
    void pinQueNoSeGuardaSeAvisa() {
        abrir(administrador());
        QVERIFY(cargada());
        QTest::mouseClick(PRESENTE(tarjeta(0)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        // Makes writing to the secure store fail while the other operations still work. It is put
        // in place after the form has opened, and lasts until the test ends.
        pruebas::FalloAlmacenSeguro falla(
            [](SecureStore::Operacion op, const QString &) { return op == SecureStore::Operacion::Escribir; });
        QTest::keyClicks(PRESENTE(enFormulario<QLineEdit>("campoPin")), QStringLiteral("4321"));
        server.on("POST", kGuardar, ScriptedReply::json(J(R"({"ok":true})")));
        QTest::mouseClick(PRESENTE(enFormulario<QPushButton>("guardarUsuario")), Qt::LeftButton);
        // Waits for longer than the five seconds QTRY_VERIFY gives by default, since the form
        // closes only after the attempt to store the PIN has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!formulario(), 20000);
        QTRY_COMPARE(snack(), kAvisoPinNoGuardado);
        // Amber and not red: the user was saved and just the PIN was not.
        QCOMPARE(colorSnack(), QColor(paleta::ambar));
        // The failed PIN does not make the form send the user again.
        QCOMPARE(server.count(kGuardar), 1);
        // The opening load and one reload: the user did change on the server, so the list is read
        // again in spite of the failed PIN.
        QCOMPARE(server.count(kListar), 2);
    }

    // An older search's reply that comes last is not shown over the newer.
    void soloLaUltimaBusquedaSeMuestra() {
        abrir(administrador());
        QVERIFY(cargada());
        auto *buscar = pagina->findChild<QLineEdit *>(QStringLiteral("buscarUsuario"));
        QVERIFY(buscar);
        // The opening load is over, so the first request caught is the search for "e".
        server.hold(kListar);
        QTest::keyClicks(buscar, QStringLiteral("e"));
        QTest::keyClick(buscar, Qt::Key_Return);
        QTRY_COMPARE(server.heldCount(kListar), 1);
        // From here on new searches are answered at once, while the first one stays held.
        server.stopHolding(kListar);
        usuariosDelServidor = J(R"([{"id":4,"nombre":"Leo","usuario":"leo","activo":true,"farmacia_id":3}])");
        // The letter is added to the one already typed, so this second search asks for "eo".
        QTest::keyClicks(buscar, QStringLiteral("o"));
        QTest::keyClick(buscar, Qt::Key_Return);
        // Three listings so far: the opening load, the search that is held and the one just made.
        QTRY_COMPARE(server.count(kListar), 3);
        QVERIFY(cargada());
        QTRY_COMPARE(tarjetas().size(), 1);
        // Noted before the release, because a late reply that was obeyed would read the sessions
        // again as well as redraw the cards.
        const int sesiones = server.count(kSesiones);
        QVERIFY(server.release(kListar));
        // The server has sent its third reply, but the page may not have read it yet.
        QTRY_COMPARE(server.sentCount(kListar), 3);
        // Two more round trips: the late reply has been read by then.
        for (int i = 0; i < 2; ++i)
            QCoro::waitFor(ApiService::listarSucursales());
        asentar();
        QCOMPARE(tarjetas().size(), 1);
        QCOMPARE(PRESENTE(tarjetas()[0]->findChild<QLabel *>(QStringLiteral("tituloUsuario")))->text(), QStringLiteral("Leo"));
        // Unchanged, so the late reply was dropped whole and did not start a request of its own.
        QCOMPARE(server.count(kSesiones), sesiones);
        QVERIFY(!pagina->cargando());
    }

    // A user's switch starts one change at a time.
    void unCambioDeEstadoALaVez() {
        abrir(administrador());
        QVERIFY(cargada());
        // The confirmations are answered yes in code. Counting them shows whether a press started
        // another change, as the question is the first step of each one.
        int preguntas = 0;
        RespuestaConfirmaciones respuestas([&](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/9");
        server.on("POST", desactivar, ScriptedReply::json(J(R"({"ok":true})")));
        // Looks the switch up at each press, since a reload rebuilds the cards.
        auto pulsar = [this](int i) { QTest::mouseClick(PRESENTE(interruptor(i)), Qt::LeftButton); };
        pulsar(0);
        QTRY_COMPARE(preguntas, 1);
        // The question has been answered and the change now waits for the password, with nothing
        // sent yet.
        QTRY_VERIFY(hojaCon("confirmarPasswordField"));
        // The event goes straight to the button, so the open sheet does not get in the way. The
        // page has to ignore this press by itself.
        pulsar(0);
        QCOMPARE(preguntas, 1);
        // The block is kept by user id: while 9 is being changed, 4 is still free.
        QVERIFY(pagina->cambiandoEstado(9));
        QVERIFY(!pagina->cambiandoEstado(4));
        // Keeps the change waiting for the server, so that a press can be tried during that stage
        // as well.
        server.hold(desactivar);
        QVERIFY(confirmarPassword());
        QTRY_COMPARE(server.heldCount(desactivar), 1);
        pulsar(0);
        QCOMPARE(preguntas, 1);
        QVERIFY(server.release(desactivar));
        QTRY_COMPARE(snack(), QStringLiteral("Usuario desactivado"));
        // The block is lifted once the change has ended, which leaves the switch ready for the
        // next one.
        QVERIFY(!pagina->cambiandoEstado(9));
        QCOMPARE(server.count(desactivar), 1);
        // One login for three presses: the two ignored ones did not ask for the password either.
        QCOMPARE(server.count(kLogin), 1);
    }

    void activarYDesactivar() {
        abrir(administrador());
        QVERIFY(cargada());
        int preguntas = 0;
        QString pregunta;
        RespuestaConfirmaciones respuestas([&](const PreguntaConfirmacion &p) {
            ++preguntas;
            pregunta = p.texto;
            return true;
        });
        // An active owner cannot be switched off: nothing is asked.
        QTest::mouseClick(PRESENTE(interruptor(1)), Qt::LeftButton);
        // Read right after the click: the owner is refused before the question, the password and
        // the server.
        QCOMPARE(snack(), QStringLiteral("No puedes desactivar al propietario de la farmacia"));
        QCOMPARE(colorSnack(), QColor(paleta::ambar));
        QCOMPARE(preguntas, 0);

        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/9");
        // Refused inside a normal reply, by ok being false. The error text is shown to the user as
        // it comes.
        server.on("POST", desactivar, ScriptedReply::json(J(R"({"ok":false,"error":"Sin conexion al servidor"})")));
        QTest::mouseClick(PRESENTE(interruptor(0)), Qt::LeftButton);
        QTRY_COMPARE(preguntas, 1);
        QCOMPARE(pregunta, QStringLiteral("¿Seguro que quieres desactivar a Eva?"));
        QVERIFY(confirmarPassword());
        QTRY_COMPARE(snack(), QStringLiteral("Sin conexion al servidor"));
        QCOMPARE(colorSnack(), QColor(paleta::rojo));
        // Still the opening load alone: a refused change leaves the list as it is.
        QCOMPARE(server.count(kListar), 1);

        // The same switch is pressed again with a good reply, which shows that the refusal did not
        // leave the user blocked.
        server.on("POST", desactivar, ScriptedReply::json(J(R"({"ok":true})")));
        QTest::mouseClick(PRESENTE(interruptor(0)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_COMPARE(snack(), QStringLiteral("Usuario desactivado"));
        // The change was made, so the list is read again. The test's own list is not altered, so
        // the cards keep their order and state for the next step.
        QCOMPARE(server.count(kListar), 2);

        // An inactive user is switched on.
        const QString activar = QStringLiteral("/api/usuarios/activar/4");
        // Leo's "si" is read as inactive, so his switch offers to activate. The route is not
        // scripted and the fallback accepts it.
        QTest::mouseClick(PRESENTE(interruptor(2)), Qt::LeftButton);
        QTRY_COMPARE(pregunta, QStringLiteral("¿Seguro que quieres activar a Leo?"));
        QVERIFY(confirmarPassword());
        QTRY_COMPARE(snack(), QStringLiteral("Usuario activado"));
        QCOMPARE(server.count(activar), 1);
    }

    // A save whose answer never comes (the connection closed before an
    // answer, a gateway's 504) is sent once: the form says it is not known
    // yet and reads the users list; it closes as saved when the list shows
    // the user as sent, offers the save again when it does not, and keeps it
    // off when the list cannot be read (closing it then reloads the page's list).
    void guardadoSinRespuesta_data() {
        // falla is the way the answer to the save gets lost, and lectura what the users list says
        // afterwards: the change is not there, it is there, or the list itself fails. Dropped
        // connection and 504 are expected to be handled alike.
        QTest::addColumn<bool>("editando");
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("lectura"); // "deshecha", "hecha" or "fallida"
        QTest::newRow("crear, caida, no esta") << false << "caida"
                                               << "deshecha";
        QTest::newRow("crear, caida, ya esta") << false << "caida"
                                               << "hecha";
        QTest::newRow("crear, caida, lista ilegible") << false << "caida"
                                                      << "fallida";
        QTest::newRow("crear, 504, no esta") << false << "504"
                                             << "deshecha";
        QTest::newRow("editar, caida, sin el cambio") << true << "caida"
                                                      << "deshecha";
        QTest::newRow("editar, caida, con el cambio") << true << "caida"
                                                      << "hecha";
        QTest::newRow("editar, 504, lista ilegible") << true << "504"
                                                     << "fallida";
    }
    void guardadoSinRespuesta() {
        QFETCH(bool, editando);
        QFETCH(QString, falla);
        QFETCH(QString, lectura);
        abrir(administrador());
        QVERIFY(cargada());
        if (editando)
            QTest::mouseClick(PRESENTE(tarjeta(0)), Qt::LeftButton);
        else
            QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("nuevoUsuario"))),
                              Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(formulario());
        // Pointers that a form closed too early leaves null.
        const QPointer<FormularioUsuarioWidget> f = formulario();
        // Looks the bar up at each call, so it can be polled. With the form gone it gives a
        // placeholder text, and the comparison fails with a readable message.
        auto mensaje = [&f] {
            const SnackBar *barra = f ? SnackBar::currentOn(f) : nullptr;
            return barra ? barra->texto() : QStringLiteral("<sin mensaje del formulario>");
        };
        auto color = [&f] {
            const SnackBar *barra = f ? SnackBar::currentOn(f) : nullptr;
            return barra ? barra->fondo() : QColor();
        };
        auto *nombre = PRESENTE(enFormulario<QLineEdit>("campoNombre"));
        // An edit opens with "Eva" in the field, and typing would add to it.
        nombre->clear();
        QTest::keyClicks(nombre, editando ? QStringLiteral("Eva Luz") : QStringLiteral("Zoe"));
        // A new user needs login, PIN and branch to get past the form's own checks; an edited one
        // brings what it needs.
        if (!editando) {
            QTest::keyClicks(PRESENTE(enFormulario<QLineEdit>("campoUsuario")), QStringLiteral("zoe"));
            QTest::keyClicks(PRESENTE(enFormulario<QLineEdit>("campoPin")), QStringLiteral("1234"));
            auto *sucursal = PRESENTE(enFormulario<QComboBox>("campoSucursal"));
            sucursal->setCurrentIndex(0);
            Q_EMIT sucursal->activated(0);
        }
        // Shared with the handler, which the server keeps beyond this function, so the counter
        // must not be a plain local taken by reference.
        auto llegadas = std::make_shared<int>(0);
        server.on("POST", kGuardar, [this, llegadas, editando, falla, lectura](const RecordedRequest &) {
            // Just the first save loses its answer. If the form offers it again, the second one
            // succeeds.
            if (++*llegadas > 1)
                return ScriptedReply::json(J(R"({"ok":true,"usuario_id":12})"));
            // The change is made in the list before the answer is lost, as when a server saves and
            // the connection then breaks.
            if (lectura == QLatin1String("hecha") && editando)
                usuariosDelServidor[0]["nombre"] = "Eva Luz";
            // The login comes back as "ZOE" and the branch as the text "1", though "zoe" and 1
            // were sent. The form must still recognize its user.
            if (lectura == QLatin1String("hecha") && !editando)
                usuariosDelServidor.push_back(J(R"({"id":12,"nombre":"Zoe","usuario":"ZOE","rol":"cajero",
                    "activo":true,"sucursal_id":"1","farmacia_id":3})"));
            // Scripted from inside the save, so the list fails from now on and the page's opening
            // load was not affected.
            if (lectura == QLatin1String("fallida"))
                server.on("GET", kListar, ScriptedReply::json(J(R"({"ok":false,"error":"Error interno"})"), 500));
            return falla == QLatin1String("504") ? ScriptedReply::raw(504, "<html>Gateway Timeout</html>", "text/html")
                                                 : ScriptedReply::dropped();
        });
        // One at this point, from opening the page. The last check counts from here.
        const int listas = server.count(kListar);
        // Keeps the form between the lost answer and the reading of the list, so the message shown
        // meanwhile can be checked.
        server.hold(kListar);
        const QPointer<QPushButton> guardar = PRESENTE(enFormulario<QPushButton>("guardarUsuario"));
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_VERIFY(server.heldCount(kListar) >= 1);
        // The messages name the user by login, which an edit of the name does not change.
        const QString usuario = editando ? QStringLiteral("eva") : QStringLiteral("zoe");
        QTRY_COMPARE(mensaje(), QStringLiteral("Sin respuesta del servidor: aun no se sabe si el "
                                               "usuario %1 quedo guardado. Consultando la lista de "
                                               "usuarios...")
                                    .arg(usuario));
        QCOMPARE(color(), QColor(paleta::ambar));
        QVERIFY(PRESENTE(f.data())->sinConfirmar());
        QVERIFY(!PRESENTE(guardar.data())->isEnabled());
        // Called directly, past the disabled button: it returns at once without waiting for
        // anything, so it sends nothing while the first save is in doubt.
        QVERIFY(f->guardar().isReady());
        // The hold is lifted before the release, so a listing that arrives in between is not
        // caught again.
        server.stopHolding(kListar);
        server.releaseAll();
        // However the answer was lost, the save reached the server once and was not repeated
        // automatically.
        QCOMPARE(*llegadas, 1);

        if (lectura == QLatin1String("hecha")) {
            QTRY_VERIFY(!formulario());
            QTRY_COMPARE(snack(), QStringLiteral("Usuario guardado correctamente"));
            QCOMPARE(server.count(kGuardar), 1);
            // The new user's PIN went to the stores under the id the list gave.
            QCOMPARE(server.count(kPinServidor), editando ? 0 : 1);
            if (!editando)
                QVERIFY(QCoro::waitFor(FarmaciaSesionService::_tienePinLocal(J(R"({"id":12,"usuario":"zoe"})"))));
            return;
        }
        if (lectura == QLatin1String("deshecha")) {
            QTRY_COMPARE(mensaje(),
                         QStringLiteral("El usuario %1 no aparece guardado en el servidor: el cambio no se registro. "
                                        "Puedes intentarlo de nuevo.")
                             .arg(usuario));
            // The list answered and does not show the change, so sending it again cannot make a
            // duplicate, and the button is back.
            QVERIFY(PRESENTE(guardar.data())->isEnabled());
            QCOMPARE(nombre->text(), editando ? QStringLiteral("Eva Luz") : QStringLiteral("Zoe"));
            // Offered again, it goes again.
            QTest::mouseClick(guardar, Qt::LeftButton);
            QTRY_VERIFY(!formulario());
            // The lost save and the one the user sent again.
            QCOMPARE(server.count(kGuardar), 2);
            return;
        }
        QTRY_COMPARE(mensaje(),
                     QStringLiteral("Sin respuesta del servidor y no se pudo consultar la lista de usuarios: aun no se "
                                    "sabe si el usuario %1 quedo guardado. Actualiza antes de intentarlo de nuevo.")
                         .arg(usuario));
        QCOMPARE(color(), QColor(paleta::rojo));
        // Without a list nobody knows whether the user was saved. Offering the save again could
        // create it twice, so the button stays off.
        QVERIFY(!PRESENTE(guardar.data())->isEnabled());
        QVERIFY(PRESENTE(enFormulario<QLabel>("avisoUsuarioSinConfirmar"))->isVisibleTo(f.data()));
        QVERIFY(f->guardar().isReady());
        // Closing the form reads the list again.
        server.on("GET", kListar, [this](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"usuarios", usuariosDelServidor}});
        });
        PRESENTE(hojaCon("formularioUsuario"))->dismiss();
        QTRY_VERIFY(!formulario());
        // One listing after the lost answer, which failed, and one for closing the form: from 1 to
        // 3.
        QTRY_COMPARE(server.count(kListar), listas + 2);
        QTRY_VERIFY(!pagina->cargando());
        // Closing the form in doubt does not send the save again.
        QCOMPARE(server.count(kGuardar), 1);
    }

    // A switch whose answer never comes is sent once: the page says it is
    // not known yet and reads the list, and the switch is back only once a
    // list shows the user.
    void cambioDeEstadoSinRespuesta_data() {
        // The same two columns as in guardadoSinRespuesta_data, here for switching off Eva: she is
        // still active, already inactive, or the list cannot be read.
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("lectura");
        QTest::newRow("caida, sigue activo") << "caida"
                                             << "deshecha";
        QTest::newRow("caida, ya inactivo") << "caida"
                                            << "hecha";
        QTest::newRow("caida, lista ilegible") << "caida"
                                               << "fallida";
        QTest::newRow("504, sigue activo") << "504"
                                           << "deshecha";
    }
    void cambioDeEstadoSinRespuesta() {
        QFETCH(QString, falla);
        QFETCH(QString, lectura);
        abrir(administrador());
        QVERIFY(cargada());
        int preguntas = 0;
        // Says yes to each question and counts them, which later shows that no second change was
        // started.
        RespuestaConfirmaciones respuestas([&preguntas](const PreguntaConfirmacion &) {
            ++preguntas;
            return true;
        });
        const QString desactivar = QStringLiteral("/api/usuarios/desactivar/9");
        // Owned jointly with the handler, which stays registered in the server after this function
        // returns.
        auto llegadas = std::make_shared<int>(0);
        server.on("POST", desactivar, [this, llegadas, falla, lectura](const RecordedRequest &) {
            if (++*llegadas > 1)
                return ScriptedReply::json(J(R"({"ok":true})"));
            // The user is switched off in the list before the answer is lost, so the next reading
            // shows it as done.
            if (lectura == QLatin1String("hecha"))
                usuariosDelServidor[0]["activo"] = false;
            if (lectura == QLatin1String("fallida"))
                server.on("GET", kListar, ScriptedReply::json(J(R"({"ok":false,"error":"Error interno"})"), 500));
            return falla == QLatin1String("504") ? ScriptedReply::raw(504, "<html>Gateway Timeout</html>", "text/html")
                                                 : ScriptedReply::dropped();
        });
        // The opening load is over, so the listing that gets held is the one the page makes to
        // find out what happened.
        server.hold(kListar);
        QTest::mouseClick(PRESENTE(interruptor(0)), Qt::LeftButton);
        QVERIFY(confirmarPassword());
        QTRY_VERIFY(server.heldCount(kListar) >= 1);
        QTRY_COMPARE(snack(),
                     QStringLiteral("Sin respuesta del servidor: aun no se sabe si la desactivacion del usuario Eva "
                                    "quedo registrada. Consultando la lista de usuarios..."));
        QCOMPARE(colorSnack(), QColor(paleta::ambar));
        // The page keeps the doubt by user id, and clears it when a list shows that user.
        QVERIFY(pagina->estadoSinConfirmar(9));
        server.stopHolding(kListar);
        server.releaseAll();
        QTRY_VERIFY(!pagina->cargando());
        QCOMPARE(*llegadas, 1);
        // Expected in two cases: when the first list shows Eva still active, and when a later list
        // does so after a failed one.
        const QString sigue = QStringLiteral(
            "El usuario Eva sigue activo en el servidor: la desactivacion no se registro. Puedes intentarlo de nuevo.");
        if (lectura == QLatin1String("fallida")) {
            QTRY_COMPARE(snack(), QStringLiteral("Sin respuesta del servidor y no se pudo consultar la lista de "
                                                 "usuarios: aun no se sabe si la desactivacion del usuario Eva quedo "
                                                 "registrada. Actualiza antes de intentarlo de nuevo."));
            QCOMPARE(colorSnack(), QColor(paleta::rojo));
            // A failed reading settles nothing, so the user stays in doubt and its switch stays
            // blocked.
            QVERIFY(pagina->estadoSinConfirmar(9));
            // Nothing is asked or sent for it meanwhile.
            QCoro::waitFor(pagina->cambiarEstadoUsuario(usuariosDelServidor[0]));
            // Still the question of the first press: the call ended without asking, so there was
            // no password sheet or request to wait for.
            QCOMPARE(preguntas, 1);
            server.on("GET", kListar, [this](const RecordedRequest &) {
                return ScriptedReply::json(Json{{"ok", true}, {"usuarios", usuariosDelServidor}});
            });
            // A normal load of the list is enough to settle the doubt. Eva is still active in it,
            // so the message says the change was not made.
            QCoro::waitFor(pagina->cargarUsuarios());
            QCOMPARE(snack(), sigue);
        } else if (lectura == QLatin1String("hecha")) {
            // The list shows the wanted state, so this is told as a success, in green, without
            // sending the change again.
            QTRY_COMPARE(snack(), QStringLiteral("El usuario Eva ya aparece inactivo en el servidor."));
            QCOMPARE(colorSnack(), QColor(paleta::verde));
        } else {
            QTRY_COMPARE(snack(), sigue);
            // Amber, as the change was not made but can be tried again, while red was used for the
            // doubt that remains.
            QCOMPARE(colorSnack(), QColor(paleta::ambar));
        }
        QVERIFY(!pagina->estadoSinConfirmar(9));
        QVERIFY(PRESENTE(interruptor(0))->isEnabled());
        // The name tells what a press would do and not the present state: "Activar" for a user who
        // is now inactive.
        QCOMPARE(PRESENTE(interruptor(0))->accessibleName(),
                 lectura == QLatin1String("hecha") ? QStringLiteral("Activar") : QStringLiteral("Desactivar"));
        // Sent once in all four rows, also when the list showed that it had not been made.
        QCOMPARE(server.count(desactivar), 1);
    }

    void cerrarSesion() {
        abrir(administrador());
        QVERIFY(cargada());
        bool responder = false;
        QStringList preguntas;
        // The answer is read from responder at the time of the question, so the same object first
        // says no and later yes.
        RespuestaConfirmaciones respuestas([&](const PreguntaConfirmacion &p) {
            preguntas << p.texto;
            return responder;
        });
        const QString cerrar = QStringLiteral("/api/sesiones/s2/cerrar");
        // s1 is the current session and has no close button, so the one found belongs to Luis.
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("cerrarSesion"))), Qt::LeftButton);
        QTRY_COMPARE(preguntas, QStringList{"Cerrar la sesion activa de Luis?"});
        // The question was declined, so nothing was sent to the server.
        QCOMPARE(server.writes().size(), 0);

        responder = true;
        server.on("POST", cerrar, ScriptedReply::json(J(R"({"ok":true,"message":"Sesion cerrada"})")));
        QTest::mouseClick(PRESENTE(pagina->findChild<QPushButton *>(QStringLiteral("cerrarSesion"))), Qt::LeftButton);
        // The text comes from the message in the server's reply.
        QTRY_COMPARE(snack(), QStringLiteral("Sesion cerrada"));
        QCOMPARE(colorSnack(), QColor(paleta::verde));
        QCOMPARE(server.count(cerrar), 1);
        // Closing a session reads the users list again, which makes two loads with the opening
        // one.
        QTRY_COMPARE(server.count(kListar), 2);
    }
};

// The include below brings in the generated meta-object code; without it the private slots above
// could not be found and run as tests.
BOTICEL_PRUEBA_MAIN(TestUsuariosPage)
#include "test_usuarios_page.moc"
