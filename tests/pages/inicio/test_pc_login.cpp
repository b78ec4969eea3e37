// The login page against the sample pharmacy: what is sent, what the user is
// told, one sign-in at a time, the installation it stores and the dashboard
// that replaces it, its two layouts, and the sign-in with Google with the
// opener playing the browser over loopback.

#include "core/lector_peticion_http.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_login_page.h"
#include "services/api/api_respuesta.h"
#include "support/cliente_crudo.h"
#include "support/principal_pruebas.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace inicio_prueba;

namespace {

// The object name is what actual() later reads to tell which page is showing. The widget has no
// parent, so whoever receives it must take ownership.
QWidget *pagina(const char *nombre) {
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(nombre));
    return w;
}

} // namespace

// Each test starts from init() with clean stores, a reset server and fresh login routes, then
// calls abrir() to build a host with the login page on top. Tests drive the page through its child
// widgets, found by object name, and check the snack text, the server's request log and the stored
// installation. The Google tests also read the URL handed to the opener to learn which loopback
// port and state to answer with.
class TestPcLogin final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Optional so that init() can build a new one for every test. The route lambdas reach it
    // through this when a request arrives, so they use the current one.
    std::optional<ServidorDemo> demo;
    Almacenes almacenes;
    std::unique_ptr<PageHost> host;
    // Goes null by itself when the page is deleted, which lets a test see that the page was really
    // destroyed and not just hidden.
    QPointer<PcLoginPage> login;
    int dashboards = 0;
    // URLs the page asked to open. They outlive the page, so the port can still be probed after
    // host.reset().
    QList<QUrl> abiertas;

    // The opener records the URL and reports success without starting a browser. It captures this,
    // so the options must not be used after the fixture is gone.
    InicioGooglePc::Opciones opcionesGoogle() {
        InicioGooglePc::Opciones o;
        o.abrirUrl = [this](const QUrl &url) {
            abiertas << url;
            return true;
        };
        return o;
    }

    // Looks up a query parameter of the first opened URL. With no URL yet, an unreadable query or
    // an unknown name, the result is an empty string.
    QString parametro(const QString &nombre) const {
        // The query is taken fully encoded so that an escaped & or = inside a value, as
        // redirect_uri may carry, cannot be taken for a separator before the pairs are split.
        const auto pares = paresFormulario(abiertas.value(0).query(QUrl::FullyEncoded).toLatin1());
        for (const auto &[n, v] : pares.value_or(ParesFormulario{})) {
            if (n == nombre)
                return v;
        }
        return {};
    }
    QString redirect() const { return parametro(QStringLiteral("redirect_uri")); }
    // Call this after abiertas has an entry: without one QUrl::port() gives -1, which the cast
    // turns into 65535.
    quint16 puerto() const { return static_cast<quint16>(QUrl(redirect()).port()); }

    // The browser after Google: its icon request, then the redirect with
    // this attempt's state and `resto`.
    std::optional<testenv::Respuesta> redirigir(const QByteArray &resto) {
        const QByteArray fin = "Host: 127.0.0.1:" + QByteArray::number(puerto()) + "\r\n\r\n";
        // A browser may ask for an icon before or around the redirect. The listener has to answer
        // 404 and keep waiting; any other outcome ends here with nullopt, and the caller's check
        // fails.
        const auto icono = testenv::pedirCrudo(puerto(), "GET /favicon.ico HTTP/1.1\r\n" + fin);
        if (!icono || icono->status != 404)
            return std::nullopt;
        // parametro() returned the decoded value, so it is encoded again before going into a
        // request line.
        const QByteArray state = QUrl::toPercentEncoding(parametro(QStringLiteral("state")));
        // `resto` goes in as it is, so it must start with & and already be encoded, as in
        // "&code=rechazado".
        return testenv::pedirCrudo(puerto(), "GET /google-auth?state=" + state + resto + " HTTP/1.1\r\n" + fin);
    }

    // True when a connection is refused, meaning nobody listens on the port. A listener that
    // accepts and then hangs up also ends unconnected, but with another error, so the state alone
    // would not be enough.
    bool puertoCerrado() const {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), puerto());
        return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000) &&
               s.error() == QAbstractSocket::ConnectionRefusedError;
    }

    // Clears what the previous page left, then shows a new host at the given width. The default of
    // 1200 is above the 860 at which the page uses two columns.
    void abrir(int ancho = 1200) {
        dashboards = 0;
        abiertas.clear();
        host = std::make_unique<PageHost>();
        login = new PcLoginPage([this] {
            // Counts each time the page asks for its successor, so a test can tell that a sign-in
            // led to one dashboard or to none.
            ++dashboards;
            return pagina("dashboard");
        });
        // Set before any click, so that no test reaches the real browser.
        login->fijarOpcionesGoogle(opcionesGoogle());
        host->push(login);
        pruebagui::mostrarConAncho(host.get(), ancho, 760);
    }

    // findChild gives null when no child has that name, so callers wrap the result in PRESENTE.
    // The page itself must still exist.
    QLineEdit *campo(const char *nombre) const { return login->findChild<QLineEdit *>(QString::fromLatin1(nombre)); }
    QPushButton *boton(const char *nombre) const {
        return login->findChild<QPushButton *>(QString::fromLatin1(nombre));
    }

    // Sends key events as a user would, adding to whatever the fields already hold.
    void escribir(const QString &correo, const QString &password) {
        QTest::keyClicks(PRESENTE(campo("correoField")), correo);
        QTest::keyClicks(PRESENTE(campo("passwordField")), password);
    }

    // Empty when the host is gone or has no page, so comparisons fail cleanly where a null pointer
    // would crash.
    QString actual() const { return host && host->current() ? host->current()->objectName() : QString(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }

    void init() {
        // The server is selected again here because some tests switch to the one that is down with
        // usarServidorApagado(), and that choice would carry over to the next test.
        almacenes.reiniciar();
        testenv::usarServidor(server);
        server.reset();
        demo.emplace(server);
        // The default answer. fallos() registers the same route again for its scripted replies and
        // expects the later one to be used.
        server.on("POST", QStringLiteral("/api/login"),
                  [this](const RecordedRequest &r) { return demo->responder(r); });
        // The sample pharmacy's administrator, signed in as Google would.
        server.on("POST", QStringLiteral("/api/auth/google/desktop"), [this](const RecordedRequest &r) {
            // A copy of the request is turned into an ordinary password login, so the reply
            // carries a real session of the sample pharmacy. The Google code in the original body
            // plays no part in it.
            RecordedRequest comoLogin = r;
            comoLogin.path = QStringLiteral("/api/login");
            comoLogin.body = R"({"usuario":"admin","password":"admin123"})";
            return demo->responder(comoLogin);
        });
    }

    void cleanup() {
        // The page goes first; the short wait then runs the event loop so that deferred deletions
        // and pending work finish before the next init() replaces the demo server.
        host.reset();
        QTest::qWait(30);
    }

    // The start-up update check runs once, after the window's first frame,
    // whether the page opens the window or comes into one already on screen.
    void revisionTrasPrimerCuadro_data() {
        QTest::addColumn<bool>("ventanaEnPantalla");
        QTest::newRow("ventana nueva") << false;
        QTest::newRow("ventana ya en pantalla") << true;
    }
    void revisionTrasPrimerCuadro() {
        QFETCH(bool, ventanaEnPantalla);
        QWidget ventana;
        ventana.resize(900, 700);
        new QVBoxLayout(&ventana);
        if (ventanaEnPantalla) {
            ventana.show();
            // Without this wait the page could join before the window is on screen, and both rows
            // would test the same case.
            QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        }
        int revisiones = 0;
        // -1 means no paint seen yet. After the first one it holds how many checks had run by
        // then, so 0 is the expected value and 1 would mean the check came too early.
        int antesDelCuadro = -1;
        auto *pagina = new PcLoginPage([] { return nullptr; });
        // Replaces the real update check with a counter. The co_return is what makes the lambda a
        // coroutine, as the Task return type requires.
        pagina->revisarActualizacionEnInicio = [&revisiones]() -> QCoro::Task<> {
            ++revisiones;
            co_return;
        };
        pruebagui::PrimerPintado primero(&ventana, [&] {
            // Keeps the value from the first paint, even if the callback runs again.
            if (antesDelCuadro < 0)
                antesDelCuadro = revisiones;
        });
        // The layout gives the page to the window, which then deletes it. For a window already on
        // screen the show() below changes nothing.
        ventana.layout()->addWidget(pagina);
        ventana.show();
        QTRY_COMPARE(revisiones, 1);
        // Left out for the window already on screen: it had drawn frames before the watcher
        // existed, so the first paint seen here says nothing about the order.
        if (!ventanaEnPantalla)
            QCOMPARE(antesDelCuadro, 0);
    }

    void camposVacios_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("password");
        QTest::newRow("sin correo") << ""
                                    << "admin123";
        QTest::newRow("sin contrasena") << "admin"
                                        << "";
        // Four spaces count as no password, so the check has to look at the trimmed text.
        QTest::newRow("contrasena de espacios") << "admin"
                                                << "    ";
        QTest::newRow("correo de espacios") << "   "
                                            << "admin123";
    }
    void camposVacios() {
        QFETCH(QString, correo);
        QFETCH(QString, password);
        abrir();
        escribir(correo, password);
        PRESENTE(boton("entrarButton"))->click();
        // Compared at once, with no retry: the fields are checked inside the click itself, before
        // anything asynchronous starts.
        QCOMPARE(textoSnack(login), QStringLiteral("Escribe correo y contrasena."));
        QCOMPARE(fondoSnack(login), QColor(paleta::rojo));
        // A sign-in marks the page busy the moment it starts.
        QVERIFY(!login->cargando());
        QVERIFY(server.requests().isEmpty());
    }

    void fallos_data() {
        // "apagado" selects the server that is down, and any other non-empty text is sent as the
        // JSON reply with `status`. When it is empty, the sample pharmacy answers by itself and a
        // wrong password is typed.
        QTest::addColumn<QString>("respuesta"); // empty: no server
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("contrasena incorrecta") << "" << 0 << "Correo o contraseña incorrectos";
        // Only a JSON true counts as success. The text "true" and the number 1 are failures even
        // with status 200 and a token, and without an error field the general message is shown.
        QTest::newRow("ok en texto") << R"({"ok":"true","token":"t"})" << 200 << "No se pudo iniciar sesion.";
        QTest::newRow("ok numero") << R"({"ok":1,"token":"t","error":"Cuenta suspendida"})" << 200
                                   << "Cuenta suspendida";
        // An error that is not text is still shown, here the number 503 as "503".
        QTest::newRow("error numerico") << R"({"ok":false,"error":503})" << 400 << "503";
        QTest::newRow("sin servidor") << "apagado" << 0 << ApiService::kTextoSinConexion;
    }
    void fallos() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, mensaje);
        // Both choices are made before the page opens, so the click already meets the chosen
        // server.
        if (respuesta == QLatin1String("apagado"))
            testenv::usarServidorApagado();
        else if (!respuesta.isEmpty())
            server.on("POST", QStringLiteral("/api/login"),
                      ScriptedReply::json(Json::parse(respuesta.toStdString()), status));
        abrir();
        escribir(QStringLiteral("admin"),
                 respuesta.isEmpty() ? QStringLiteral("equivocada") : QStringLiteral("admin123"));
        PRESENTE(boton("entrarButton"))->click();
        // Retried because the reply arrives through the event loop.
        QTRY_COMPARE(textoSnack(login), mensaje);
        QCOMPARE(fondoSnack(login), QColor(paleta::rojo));
        // The fields stay and the buttons work again; nothing is stored.
        QVERIFY(!login->cargando());
        QVERIFY(PRESENTE(boton("entrarButton"))->isEnabled());
        QVERIFY(PRESENTE(boton("googleButton"))->isEnabled());
        QCOMPARE(PRESENTE(boton("entrarButton"))->text(), QStringLiteral("Entrar a Boticel PC"));
        QCOMPARE(PRESENTE(campo("correoField"))->text(), QStringLiteral("admin"));
        QVERIFY(!PRESENTE(campo("passwordField"))->text().isEmpty());
        // waitFor runs the event loop until the stored answer is read, so this also gives any late
        // write a chance to show.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(actual(), QStringLiteral("pcLoginPage"));
        QCOMPARE(dashboards, 0);
    }

    void entraYGuardaLaInstalacion() {
        abrir();
        escribir(QStringLiteral("  admin@demo.boticel.mx "), QStringLiteral(" admin123  "));
        // Enter in the password field has to start the sign-in just as the button does.
        QTest::keyClick(PRESENTE(campo("passwordField")), Qt::Key_Return);
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));

        // Trimmed on the wire.
        const RecordedRequest enviado = server.requestsTo(QStringLiteral("/api/login")).first();
        // The default value makes a missing field fail the comparison instead of throwing.
        QCOMPARE(enviado.json().value("correo", std::string()), std::string("admin@demo.boticel.mx"));
        QCOMPARE(enviado.json().value("password", std::string()), std::string("admin123"));

        // The login page is replaced, not covered.
        QCOMPARE(host->count(), 1);
        // Retried because the page may be deleted later than the moment the dashboard takes its
        // place.
        QTRY_VERIFY(login.isNull());
        QCOMPARE(dashboards, 1);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        const Json owner = QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion());
        // The default of 0 differs from the expected 1, so a missing id fails too.
        QCOMPARE(owner.value("id", 0), 1);
        QCOMPARE(owner.value("farmacia_id", 0), 1);
        QVERIFY(tokenDe(owner));
    }

    // A second Enter or click while the sign-in runs sends nothing more.
    void unInicioALaVez() {
        // Holds the reply back, which keeps the first sign-in running for as long as the test
        // needs.
        server.hold(QStringLiteral("/api/login"));
        abrir();
        escribir(QStringLiteral("admin"), QStringLiteral("admin123"));
        QTest::keyClick(PRESENTE(campo("passwordField")), Qt::Key_Return);
        // Checked without waiting: the page must be busy before the key event returns, or a quick
        // second Enter could slip through.
        QVERIFY(login->cargando());
        QVERIFY(!PRESENTE(boton("entrarButton"))->isEnabled());
        QVERIFY(!PRESENTE(boton("googleButton"))->isEnabled());
        QCOMPARE(PRESENTE(boton("entrarButton"))->text(), QStringLiteral("Conectando..."));
        QTest::keyClick(PRESENTE(campo("passwordField")), Qt::Key_Return);
        // Neither Enter nor a direct call passes through the disabled button, so the page's own
        // busy check must stop them. This wait can return while the first reply is still held only
        // if the second call ends early.
        QCoro::waitFor(login->iniciarSesion());
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/login")), 1);
        QVERIFY(server.release(QStringLiteral("/api/login")));
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));
        // Counted after the release and the page change, so a request sent late by the second
        // attempt would show as 2.
        QCOMPARE(server.count(QStringLiteral("/api/login")), 1);
        QCOMPARE(dashboards, 1);
    }

    void paginaCerradaDuranteElInicio() {
        server.hold(QStringLiteral("/api/login"));
        abrir();
        escribir(QStringLiteral("admin"), QStringLiteral("admin123"));
        // Called directly, not by a click, to keep the task and wait for its end after the page is
        // gone.
        auto inicio = login->iniciarSesion();
        // Waits until the request has reached the server, so the page closes with the sign-in in
        // flight and not before it.
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/login")), 1);
        host.reset();
        QVERIFY(server.release(QStringLiteral("/api/login")));
        // The sign-in ends once the late reply has been read.
        QCoro::waitFor(std::move(inicio));
        // The held reply was a successful login, yet a page that was closed must not leave an
        // installation behind.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(dashboards, 0);
    }

    // The client id is kept for the process once the server gave one, so
    // the cases without one come first.
    void googleSinServidor() {
        testenv::usarServidorApagado();
        abrir();
        PRESENTE(boton("googleButton"))->click();
        QTRY_COMPARE(textoSnack(login),
                     QStringLiteral("No se pudo iniciar con Google: ") + ApiService::kTextoSinConexion);
        // Failing to reach the server is a different case from having no client id, so the setup
        // dialog must not appear.
        QVERIFY(!dialogoVisible(QStringLiteral("configGooglePcPendiente")));
        QVERIFY(abiertas.isEmpty());
        QVERIFY(!login->cargando());
    }

    void googleSinClientId() {
        // Scripted before the click, since the click is what makes the page look for its client
        // id.
        server.on("GET", QStringLiteral("/api/config/public"),
                  ScriptedReply::json(Json{{"google_desktop_client_id", ""}}));
        abrir();
        PRESENTE(boton("googleButton"))->click();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("configGooglePcPendiente")));
        QDialog *dialogo = dialogoVisible(QStringLiteral("configGooglePcPendiente"));
        QCOMPARE(dialogo->windowTitle(), QStringLiteral("Google para PC falta por activar"));
        QCOMPARE(PRESENTE(dialogo->findChild<QLabel *>(QStringLiteral("textoDialogo")))->text(),
                 QStringLiteral("Google rechazo el inicio porque el Client ID actual es web/movil. Crea en Google "
                                "Cloud un OAuth Client ID tipo \"Aplicacion de escritorio\", pegalo en BOTICEL/.env "
                                "como GOOGLE_DESKTOP_CLIENT_ID y reinicia el servidor."));
        // No listener, no browser, not busy.
        QVERIFY(!login->findChild<InicioGooglePc *>());
        QVERIFY(abiertas.isEmpty());
        QVERIFY(!login->cargando());
        QVERIFY(PRESENTE(boton("googleButton"))->isEnabled());
        PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("entendidoButton")))->click();
        QTRY_VERIFY(!dialogoVisible(QStringLiteral("configGooglePcPendiente")));

        // A click outside closes it too.
        PRESENTE(boton("googleButton"))->click();
        QTRY_VERIFY(dialogoVisible(QStringLiteral("configGooglePcPendiente")));
        // Sent to the native window and not to a widget, so Qt picks the target under the point as
        // with a real mouse. The point (5, 5) is by the corner, away from the dialog.
        QTest::mouseClick(login->window()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialogoVisible(QStringLiteral("configGooglePcPendiente")));
    }

    void googleEntraYGuardaLaInstalacion() {
        abrir();
        PRESENTE(boton("googleButton"))->click();
        // Once the URL has been handed over, the redirect port and state are known, and
        // redirigir() can play the browser.
        QTRY_COMPARE(abiertas.size(), 1);
        // The page stays busy the whole time the user is away in the browser, so no other sign-in
        // can start beside it.
        QVERIFY(login->cargando());
        QVERIFY(!PRESENTE(boton("entrarButton"))->isEnabled());
        QVERIFY(!PRESENTE(boton("googleButton"))->isEnabled());
        const auto pagina = redirigir("&code=codigo-de-google");
        QVERIFY(pagina && pagina->status == 200);
        QTRY_COMPARE(actual(), QStringLiteral("dashboard"));

        const RecordedRequest intercambio = server.requestsTo(QStringLiteral("/api/auth/google/desktop")).value(0);
        QCOMPARE(intercambio.json().value("code", std::string()), std::string("codigo-de-google"));
        // OAuth requires the exchange to repeat the redirect_uri of the authorization request,
        // port included.
        QCOMPARE(QString::fromStdString(intercambio.json().value("redirect_uri", std::string())), redirect());
        QCOMPARE(host->count(), 1);
        QCOMPARE(dashboards, 1);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).value("id", 0), 1);
        // The listener serves a single attempt and must be gone after success.
        QVERIFY(puertoCerrado());
    }

    void googleFallos_data() {
        QTest::addColumn<QByteArray>("resto"); // empty: no redirect at all
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("acceso denegado") << QByteArray("&error=access_denied")
                                         << "No se pudo iniciar con Google: Google regreso error: access_denied";
        // The text stops at "Cloud: " because the redirect holds a port known only while the test
        // runs; googleFallos() adds it.
        QTest::newRow("sin respuesta") << QByteArray()
                                       << "No se pudo iniciar con Google: No se recibio respuesta "
                                          "de Google. Si ves redirect_uri_mismatch, agrega este redirect en Google "
                                          "Cloud: ";
        QTest::newRow("el servidor lo rechaza") << QByteArray("&code=rechazado") << "Cuenta de Google no vinculada";
        QTest::newRow("rechazo sin error") << QByteArray("&code=sin-error") << "No se pudo iniciar con Google.";
    }
    void googleFallos() {
        QFETCH(QByteArray, resto);
        QFETCH(QString, mensaje);
        // Takes the place of the route from init(). The code sent in the redirect selects the
        // reply: "sin-error" gets a 400 with no message, and other codes get a 401 with one.
        server.on("POST", QStringLiteral("/api/auth/google/desktop"), [](const RecordedRequest &r) {
            if (r.json().value("code", std::string()) == "sin-error")
                return ScriptedReply::json(Json{{"ok", false}}, 400);
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Cuenta de Google no vinculada"}}, 401);
        });
        abrir();
        InicioGooglePc::Opciones o = opcionesGoogle();
        // With no redirect coming, 300 ms makes the wait run out quickly. The other rows get 120
        // seconds so that the limit cannot cut in before the redirect on a slow machine.
        o.limiteRespuesta = std::chrono::milliseconds(300);
        if (!resto.isEmpty())
            o.limiteRespuesta = std::chrono::seconds(120);
        // Replaces the options set by abrir(), which must happen before the click that uses them.
        login->fijarOpcionesGoogle(o);
        PRESENTE(boton("googleButton"))->click();
        QTRY_COMPARE(abiertas.size(), 1);
        if (resto.isEmpty())
            mensaje += redirect();
        else
            QVERIFY(redirigir(resto));
        QTRY_COMPARE(textoSnack(login), mensaje);
        QCOMPARE(fondoSnack(login), QColor(paleta::rojo));
        QVERIFY(!login->cargando());
        QVERIFY(PRESENTE(boton("entrarButton"))->isEnabled());
        QVERIFY(PRESENTE(boton("googleButton"))->isEnabled());
        QCOMPARE(actual(), QStringLiteral("pcLoginPage"));
        QCOMPARE(dashboards, 0);
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        // The listener must close on failure as well, whether it was refused, rejected or left
        // without an answer.
        QVERIFY(puertoCerrado());
    }

    void googlePaginaCerrada() {
        abrir();
        PRESENTE(boton("googleButton"))->click();
        QTRY_COMPARE(abiertas.size(), 1);
        // Closes the page while the listener waits for a browser that will not come. The listener
        // has to go with it, or the port would stay open.
        host.reset();
        QVERIFY(puertoCerrado());
        QCOMPARE(dashboards, 0);
    }

    void verOcultarContrasena() {
        abrir();
        QCOMPARE(PRESENTE(campo("passwordField"))->echoMode(), QLineEdit::Password);
        auto *ojo = login->findChild<QAction *>(QStringLiteral("verPassword"));
        QVERIFY(ojo);
        ojo->trigger();
        QVERIFY(!login->ocultarPassword());
        QCOMPARE(PRESENTE(campo("passwordField"))->echoMode(), QLineEdit::Normal);
        // The second trigger must hide the text again, so the action works as a toggle.
        ojo->trigger();
        QCOMPARE(PRESENTE(campo("passwordField"))->echoMode(), QLineEdit::Password);
    }

    void disposicion_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("dosColumnas");
        QTest::addColumn<int>("anchoTarjeta");
        QTest::newRow("600") << 600 << false << 520;
        QTest::newRow("859") << 859 << false << 520;
        // 859 and 860 sit on either side of the change to two columns. There the card takes the
        // window width less 48, so 860 gives 812, up to a limit of 1120: at 1400 it would be 1352
        // and is cut. In one column it is 520.
        QTest::newRow("860") << 860 << true << 860 - 48;
        QTest::newRow("1400") << 1400 << true << 1120;
    }
    void disposicion() {
        QFETCH(int, ancho);
        QFETCH(bool, dosColumnas);
        QFETCH(int, anchoTarjeta);
        abrir(ancho);
        QCOMPARE(login->enDosColumnas(), dosColumnas);
        auto *tarjeta = login->findChild<Tarjeta *>(QStringLiteral("tarjetaLogin"));
        QCOMPARE(tarjeta->width(), anchoTarjeta);
        // Both rectangles are mapped to the card's coordinates, so they can be compared whatever
        // containers lie between.
        const QRect marca = pruebagui::rectEn(login->findChild<QWidget *>(QStringLiteral("panelMarca")), tarjeta);
        const QRect form = pruebagui::rectEn(login->findChild<QWidget *>(QStringLiteral("formularioLogin")), tarjeta);
        if (dosColumnas) {
            // QRect::right() is left + width - 1, so panels that touch still pass: one from 0 with
            // width 500 ends at 499, before a form starting at 500.
            QVERIFY(marca.right() < form.left());
            // Five to four.
            QVERIFY(std::abs(marca.width() * 4.0 / form.width() - 5.0) < 0.2);
        } else {
            // In one column the brand panel sits above the form.
            QVERIFY(marca.bottom() < form.top());
        }
    }
};

// The moc file has to be included below because the Q_OBJECT class is declared in this source file
// and not in a header.
BOTICEL_PRUEBA_MAIN(TestPcLogin)
#include "test_pc_login.moc"
