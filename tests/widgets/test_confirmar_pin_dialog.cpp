// The confirmation before a critical action against the stand-in server: the
// critical PIN of "seguridad" passing without a password request, everything
// else going to the current-password check, what a failure leaves on the
// sheet, "Cancelar", one check at a time and the wait after repeated wrong
// answers.

#include "services/api/api_usuario_actual.h"
#include "services/almacenes/local_db.h"
#include "support/almacenes_prueba.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirmar_pin_dialog.h"
#include "widgets/indicador_progreso.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The 7 at the end is the "farmacia_id" of usuario(); changing one without the other would send
// the read to a route with no handler.
const QString kRutaSeguridad = QStringLiteral("/api/configuracion/modulo/seguridad/7");
const QString kRutaLogin = QStringLiteral("/api/login");
const QString kTitulo = QStringLiteral("Confirmar creación de usuario");
const QString kMensaje = QStringLiteral("Vas a crear un nuevo usuario del sistema. Esta acción requiere contraseña.");

Json j(const char *texto) {
    return Json::parse(texto);
}

// "usuario" is the name that the password check sends, and the expected request body repeats it as
// "admin".
Json usuario() {
    return j(R"({"id":5,"nombre":"Ana Torres","usuario":"admin","rol":"admin","farmacia_id":7})");
}

// Carries another token and another user on purpose: if the check took them as a login would, the
// current user would no longer be the one from usuario().
ScriptedReply passwordCorrecta() {
    return ScriptedReply::json(j(R"({"ok":true,"token":"otro-token","usuario":{"id":99}})"));
}

ScriptedReply passwordIncorrecta() {
    return ScriptedReply::json(j(R"({"ok":false,"error":"Credenciales invalidas"})"), 401);
}

} // namespace

// Each test opens the sheet through abrir(), types, and then waits either for `resultado` or for
// terminoSinPasar(). The server's request counts show which path a check took: a PIN that passes
// makes one read of the module and no login, and anything else reaches the login route.
class TestConfirmarPinDialog final : public QObject {
    Q_OBJECT
    StandInServer server;
    pruebas::Almacenes almacenes;
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<QWidget> ventana;
    std::optional<bool> resultado;
    Json seguridad; // what the server holds as "seguridad"; null refuses the read
    // The handlers are registered once and consult this field and `seguridad` at each request, so
    // a test changes the server's behaviour by assigning to them.
    StandInServer::Handler login;

    // One wait requested by the sheet, recorded instead of run. The guarded pointer becomes null
    // if the context object is destroyed, which a test can check before firing the callback.
    struct Espera {
        std::chrono::milliseconds duracion{0};
        QPointer<QObject> contexto;
        std::function<void()> alTerminar;
    };
    QList<Espera> esperas;

    // Nothing is stored until the sheet has answered, so an empty `resultado` proves that the
    // question is still open.
    QCoro::Task<> pedir() {
        const bool confirmado = co_await confirmarPasswordCritico(ventana.get(), kMensaje, kTitulo);
        resultado = confirmado;
    }

    // `resultado` is cleared before asking, so an earlier answer cannot be taken for the new one.
    // Returning only once the sheet is visible lets the callers type at once.
    void abrir() {
        ventana = std::make_unique<QWidget>();
        pruebagui::mostrarConAncho(ventana.get(), 900, 700);
        resultado.reset();
        pedir();
        QTRY_VERIFY(hoja() && hoja()->isVisible());
    }

    // Looked up afresh on each call and null once the sheet has gone, so no test holds a pointer
    // to a destroyed sheet.
    BottomSheet *hoja() const { return ventana ? ventana->findChild<BottomSheet *>() : nullptr; }
    // Null when there is no sheet or no child of that type and name; the tests wrap the result in
    // PRESENTE where the piece has to exist.
    template <typename T> T *pieza(const char *nombre) const {
        return hoja() ? hoja()->findChild<T *>(QString::fromLatin1(nombre)) : nullptr;
    }
    QLineEdit *campo() const { return pieza<QLineEdit>("confirmarPasswordField"); }
    QPushButton *confirmar() const { return pieza<QPushButton>("confirmarButton"); }
    QPushButton *cancelar() const { return pieza<QPushButton>("cancelarButton"); }
    QAction *ojo() const { return pieza<QAction>("verPasswordCritico"); }
    QLabel *error() const { return pieza<QLabel>("confirmarError"); }
    QLabel *aviso() const { return pieza<QLabel>("confirmarEspera"); }
    // A hidden label counts as no error whatever text it still holds, because what matters is what
    // the user sees.
    QString errorVisible() const { return error() && error()->isVisible() ? error()->text() : QString(); }

    void escribirYEnter(const QString &texto) {
        // Replaces whatever the last attempt left, since a failed check keeps the typed text in
        // the field.
        PRESENTE(campo())->clear();
        QTest::keyClicks(campo(), texto);
        QTest::keyClick(campo(), Qt::Key_Return);
    }

    // A check that ended without passing: the sheet open and usable again.
    bool terminoSinPasar() const { return campo() && campo()->isEnabled() && !errorVisible().isEmpty(); }

    // The bodies in the order in which they arrived, parsed, so a test can check both how many
    // were sent and what they held.
    QList<Json> passwordsEnviadas() const {
        QList<Json> cuerpos;
        for (const RecordedRequest &r : server.requestsTo(kRutaLogin))
            cuerpos << r.json();
        return cuerpos;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        server.on("GET", kRutaSeguridad, [this](const RecordedRequest &) {
            // A null module makes the server refuse the read, which differs from an empty module:
            // that one is read correctly but holds no PIN.
            if (seguridad.is_null())
                return ScriptedReply::json(j(R"({"ok":false,"error":"Modulo no disponible"})"), 500);
            return ScriptedReply::json(Json{{"ok", true}, {"data", seguridad}});
        });
        server.on("POST", kRutaLogin, [this](const RecordedRequest &r) { return login(r); });
    }

    // Gives each test and each data row its own stores, folder and user, so no session or saved
    // data carries over from the one before.
    void init() {
        almacenes.reiniciar();
        carpeta = std::make_unique<QTemporaryDir>();
        QVERIFY(carpeta->isValid());
        LocalDb::fijarCarpeta(carpeta->path());
        // Repeated here without a time scale, because unaVerificacionALaVez shortens the time
        // limits for itself.
        testenv::usarServidor(server);
        ApiService::aplicarUsuarioActual(usuario());
        // The starting point is a readable module without a PIN and a server that rejects each
        // password; tests that need something else override it.
        seguridad = Json::object();
        login = [](const RecordedRequest &) { return passwordIncorrecta(); };
        esperas.clear();
        // Last, so the counts in each test start from zero.
        server.clearRequests();
    }

    void cleanup() {
        // The window goes first, taking any open sheet with it, and only then is the normal timer
        // put back. The short wait lets pending events finish before the databases are closed.
        ventana.reset();
        confirmacion_critica::_usarTemporizador({});
        QTest::qWait(30);
        LocalDb::cerrarTodas();
    }

    // The typed text and the stored PIN are both trimmed before comparing. Neither
    // "usar_pin_critico" nor "pin_critico_configurado" set to false keeps a stored PIN from
    // passing.
    void pinCriticoPasaSinPassword_data() {
        QTest::addColumn<QString>("modulo");
        QTest::addColumn<QString>("escrito");
        QTest::newRow("exacto") << R"({"usar_pin_critico":true,"pin_critico":"4821"})"
                                << "4821";
        QTest::newRow("blancos alrededor") << R"({"usar_pin_critico":true,"pin_critico":"4821"})"
                                           << "  4821 ";
        QTest::newRow("guardado con blancos") << R"({"pin_critico":" 4821 "})"
                                              << "4821";
        QTest::newRow("usar_pin_critico falso") << R"({"usar_pin_critico":false,"pin_critico":"4821"})"
                                                << "4821";
        QTest::newRow("sin configurar") << R"({"pin_critico":"Ab12","pin_critico_configurado":false})"
                                        << "Ab12";
    }
    void pinCriticoPasaSinPassword() {
        QFETCH(QString, modulo);
        QFETCH(QString, escrito);
        seguridad = Json::parse(modulo.toStdString());
        abrir();
        escribirYEnter(escrito);
        QTRY_COMPARE(resultado, std::optional<bool>(true));
        // One read of the module and no login request: a matching PIN settles the question without
        // the password being checked.
        QCOMPARE(server.count(kRutaSeguridad), 1);
        QCOMPARE(server.count(kRutaLogin), 0);
        QTRY_VERIFY(!hoja());
    }

    // The near misses differ from 4821 in the first digit, the last digit or the length, so a
    // comparison of just a part would be caught.
    void todoLoDemasVaAlPassword_data() {
        QTest::addColumn<QString>("modulo"); // empty: the server refuses the read
        QTest::addColumn<QString>("escrito");
        const char *conPin = R"({"usar_pin_critico":true,"pin_critico":"4821"})";
        QTest::newRow("primer caracter") << conPin << "5821";
        QTest::newRow("ultimo caracter") << conPin << "4820";
        QTest::newRow("un caracter de mas") << conPin << "48210";
        // Trimmed, the text is "ab12" against "Ab12": the case of the letters counts.
        QTest::newRow("mayusculas") << R"({"pin_critico":"Ab12"})"
                                    << " ab12 ";
        QTest::newRow("pin vacio") << R"({"usar_pin_critico":true,"pin_critico":"","pin_critico_configurado":true})"
                                   << "secreto";
        // A PIN of blanks is empty once trimmed and counts as no PIN; the typed text goes to the
        // password check.
        QTest::newRow("pin de blancos") << R"({"pin_critico":"   "})"
                                        << "secreto";
        QTest::newRow("pin ausente") << R"({"usar_pin_critico":true})"
                                     << "secreto";
        QTest::newRow("pin nulo") << R"({"pin_critico":null})"
                                  << "secreto";
        // A module that cannot be read neither blocks the action nor lets it pass: the text 4821
        // is sent as a password like any other.
        QTest::newRow("modulo ilegible") << ""
                                         << "4821";
    }
    void todoLoDemasVaAlPassword() {
        QFETCH(QString, modulo);
        QFETCH(QString, escrito);
        seguridad = modulo.isEmpty() ? Json() : Json::parse(modulo.toStdString());
        login = [](const RecordedRequest &) { return passwordCorrecta(); };
        abrir();
        escribirYEnter(escrito);
        QTRY_COMPARE(resultado, std::optional<bool>(true));
        const QList<Json> enviadas = passwordsEnviadas();
        QCOMPARE(enviadas.size(), 1);
        // The user name is sent under both keys, and the password goes out trimmed: " ab12 " is
        // sent as "ab12". Comparing the whole body also catches an extra field.
        Json esperado{{"usuario", "admin"}, {"correo", "admin"}, {"password", escrito.trimmed().toStdString()}};
        QCOMPARE(enviadas.first().dump(), esperado.dump());
        // The reply's token and user are not taken.
        QCOMPARE(ApiService::usuarioActual().dump(), usuario().dump());
    }

    void enBlancoNoEnviaNada() {
        abrir();
        escribirYEnter(QStringLiteral("   "));
        // Enter in the field presses no button of the sheet.
        QVERIFY(hoja() && hoja()->isVisible());
        QCOMPARE(errorVisible(), QStringLiteral("Escribe tu contraseña"));
        // A single typed character is enough to remove the message.
        QTest::keyClicks(campo(), QStringLiteral("x"));
        QCOMPARE(errorVisible(), QString());

        // The next check is the first thing sent.
        escribirYEnter(QStringLiteral("clave"));
        QTRY_VERIFY(terminoSinPasar());
        // Counts of exactly 1 after the second attempt show that the blank one reached neither
        // route.
        QCOMPARE(server.count(kRutaSeguridad), 1);
        QCOMPARE(server.count(kRutaLogin), 1);
        QVERIFY(!resultado);
    }

    // Passing needs both status 200 and "ok" as a real true: the text "true" fails with 200, and a
    // real true fails with 202. The fixed message appears when the reply brings no error text of
    // its own.
    void fallaElPassword_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("error del servidor") << 401 << R"({"ok":false,"error":"Credenciales invalidas"})"
                                            << "Credenciales invalidas";
        QTest::newRow("sin error") << 401 << R"({"ok":false})"
                                   << "Contraseña incorrecta";
        QTest::newRow("ok en texto") << 200 << R"({"ok":"true"})"
                                     << "Contraseña incorrecta";
        QTest::newRow("ok sin status 200") << 202 << R"({"ok":true})"
                                           << "Contraseña incorrecta";
    }
    void fallaElPassword() {
        QFETCH(int, status);
        QFETCH(QString, respuesta);
        QFETCH(QString, mensaje);
        seguridad = j(R"({"pin_critico":"4821"})");
        // Captures copies because the handler stays in `login` after this function returns, until
        // the next init() replaces it.
        login = [status, respuesta](const RecordedRequest &) {
            return ScriptedReply::json(Json::parse(respuesta.toStdString()), status);
        };
        abrir();
        escribirYEnter(QStringLiteral(" mal "));
        QTRY_VERIFY(terminoSinPasar());
        QCOMPARE(errorVisible(), mensaje);
        // Trimming applies to what is sent, not to the field, so the user finds the text exactly
        // as typed and can correct it.
        QCOMPARE(PRESENTE(campo())->text(), QStringLiteral(" mal "));
        QVERIFY(PRESENTE(confirmar())->isEnabled());
        QVERIFY(PRESENTE(cancelar())->isEnabled());
        QCOMPARE(PRESENTE(confirmar())->text(), QStringLiteral("Confirmar"));
        QVERIFY(!PRESENTE(pieza<IndicadorProgreso>("confirmarSpinner"))->isVisible());
        QVERIFY(PRESENTE(hoja())->isVisible());
        QVERIFY(!resultado);

        QTest::keyClick(campo(), Qt::Key_Backspace);
        QCOMPARE(errorVisible(), QString());
    }

    void sinUsuarioActivo() {
        ApiService::aplicarUsuarioActual(Json());
        abrir();
        escribirYEnter(QStringLiteral("clave"));
        QTRY_VERIFY(terminoSinPasar());
        QCOMPARE(errorVisible(), QStringLiteral("No hay usuario activo"));
        // Without a user there is no name to send, so the check ends with its message before any
        // login request.
        QCOMPARE(server.count(kRutaLogin), 0);
    }

    void cancelarResponde_false() {
        abrir();
        QCOMPARE(PRESENTE(pieza<QLabel>("confirmarTitulo"))->text(), kTitulo);
        QCOMPARE(PRESENTE(pieza<QLabel>("confirmarMensaje"))->text(), kMensaje);
        QCOMPARE(PRESENTE(campo())->echoMode(), QLineEdit::Password);
        // The action toggles: the first trigger shows the text and the second hides it again.
        PRESENTE(ojo())->trigger();
        QCOMPARE(PRESENTE(campo())->echoMode(), QLineEdit::Normal);
        PRESENTE(ojo())->trigger();
        QCOMPARE(PRESENTE(campo())->echoMode(), QLineEdit::Password);

        QTest::keyClicks(campo(), QStringLiteral("4821"));
        // Neither Escape nor a click outside the sheet closes it.
        QTest::keyClick(PRESENTE(hoja()), Qt::Key_Escape);
        QTest::mouseClick(PRESENTE(hoja()), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(hoja() && hoja()->isVisible());

        QTest::mouseClick(cancelar(), Qt::LeftButton);
        QTRY_COMPARE(resultado, std::optional<bool>(false));
        // Opening the sheet, typing and cancelling send nothing, not even the read of the module,
        // which waits until a check starts.
        QVERIFY(server.requests().isEmpty());
    }

    void unaVerificacionALaVez() {
        // The first password check is never answered: it ends at its scaled time limit.
        QVERIFY(testenv::usarServidor(server, 0.25));
        login = [this](const RecordedRequest &) {
            // The count already includes the request being answered, so 1 means the first, which
            // gets no reply; the later one succeeds.
            return server.count(kRutaLogin) == 1 ? ScriptedReply::silent() : passwordCorrecta();
        };
        abrir();
        escribirYEnter(QStringLiteral("clave"));
        QTRY_COMPARE(server.count(kRutaLogin), 1);

        QVERIFY(!PRESENTE(campo())->isEnabled());
        QVERIFY(!PRESENTE(ojo())->isEnabled());
        QVERIFY(!PRESENTE(cancelar())->isEnabled());
        QVERIFY(!PRESENTE(confirmar())->isEnabled());
        QCOMPARE(PRESENTE(confirmar())->text(), QStringLiteral("Verificando..."));
        QVERIFY(PRESENTE(pieza<IndicadorProgreso>("confirmarSpinner"))->isVisible());
        // Tries again through Enter, a mouse click and a direct click() on the button. If one got
        // through, the counts at the end would exceed two.
        QTest::keyClick(campo(), Qt::Key_Return);
        QTest::mouseClick(confirmar(), Qt::LeftButton);
        PRESENTE(confirmar())->click();
        PRESENTE(ojo())->trigger();
        QCOMPARE(PRESENTE(campo())->echoMode(), QLineEdit::Password);

        QTRY_VERIFY_WITH_TIMEOUT(terminoSinPasar(), 15000);
        // Checks just the start, since what follows is the text of the failure itself. Running out
        // of time has its own message, different from a wrong password.
        QVERIFY(errorVisible().startsWith(QStringLiteral("No se pudo verificar la contraseña: ")));
        escribirYEnter(QStringLiteral("clave"));
        QTRY_COMPARE(resultado, std::optional<bool>(true));
        // One read and one login for each of the two attempts. The module is read again on the
        // second and not kept from the first.
        QCOMPARE(server.count(kRutaSeguridad), 2);
        QCOMPARE(server.count(kRutaLogin), 2);
    }

    void esperaTrasCincoFallos() {
        // Stores each requested wait, so the test can check its length and end it by hand without
        // spending 30 real seconds.
        confirmacion_critica::_usarTemporizador(
            [this](std::chrono::milliseconds duracion, QObject *contexto, std::function<void()> alTerminar) {
                esperas << Espera{duracion, contexto, std::move(alTerminar)};
            });
        auto terminarEspera = [this] {
            // Firing the callback makes sense only while its context object lives, so the guarded
            // pointer is checked first.
            QVERIFY(!esperas.isEmpty() && esperas.last().contexto);
            esperas.last().alTerminar();
        };
        seguridad = j(R"({"usar_pin_critico":true,"pin_critico":"4821"})");
        abrir();
        // Four wrong answers, "0001" to "0004", each reach the password check and leave the button
        // usable: the limit is not reached before the fifth.
        for (int i = 1; i <= 4; ++i) {
            escribirYEnter(QStringLiteral("000%1").arg(i));
            // Typing removed the previous message, so a visible error here belongs to this attempt
            // and not to the one before.
            QTRY_VERIFY(terminoSinPasar());
            QTRY_COMPARE(server.count(kRutaLogin), i);
            QVERIFY(PRESENTE(confirmar())->isEnabled());
            QVERIFY(!PRESENTE(aviso())->isVisible());
        }
        QVERIFY(esperas.isEmpty());

        escribirYEnter(QStringLiteral("0005"));
        // The fifth failure asks for exactly one wait.
        QTRY_COMPARE(esperas.size(), 1);
        QTRY_VERIFY(terminoSinPasar());
        QCOMPARE(esperas.first().duracion, std::chrono::milliseconds(30000));
        // The button is disabled although the check has ended and the field is enabled again, so
        // it depends on the wait as well as on the check in progress.
        QVERIFY(!PRESENTE(confirmar())->isEnabled());
        QVERIFY(PRESENTE(aviso())->isVisible());
        QCOMPARE(PRESENTE(aviso())->text(),
                 QStringLiteral("Demasiados intentos fallidos. Espera 30 segundos para volver a "
                                "intentarlo."));
        QCOMPARE(errorVisible(), QStringLiteral("Credenciales invalidas"));

        // Not even the right PIN is checked while the wait lasts.
        escribirYEnter(QStringLiteral("4821"));
        // Had this PIN been checked it would have passed and closed the sheet, so a sheet still
        // open shows that Enter was ignored.
        QVERIFY(hoja() && hoja()->isVisible());
        QVERIFY(PRESENTE(campo())->isEnabled());

        terminarEspera();
        QVERIFY(PRESENTE(confirmar())->isEnabled());
        QVERIFY(!PRESENTE(aviso())->isVisible());

        // Past five in a row, every wrong answer waits again.
        escribirYEnter(QStringLiteral("0006"));
        // The end of a wait does not reset the count: this sixth failure starts a second wait
        // straight away instead of allowing five more tries.
        QTRY_COMPARE(esperas.size(), 2);
        QTRY_VERIFY(terminoSinPasar());
        QVERIFY(!PRESENTE(confirmar())->isEnabled());
        terminarEspera();

        escribirYEnter(QStringLiteral("4821"));
        QTRY_COMPARE(resultado, std::optional<bool>(true));
        // Six wrong answers and the final PIN make seven reads, and the six wrong ones make six
        // logins. The PIN typed during the wait adds to neither.
        QCOMPARE(server.count(kRutaSeguridad), 7);
        QCOMPARE(server.count(kRutaLogin), 6);
    }
};

BOTICEL_PRUEBA_MAIN(TestConfirmarPinDialog)
#include "test_confirmar_pin_dialog.moc"
