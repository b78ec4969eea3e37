// The desktop sign-in with Google: the opener plays the browser over
// loopback against the real listener, the stand-in plays the central server.
// What the browser is sent to, what reaches the server, what the listener
// refuses, how each outcome reads, and that the port is closed afterwards.

#include "core/lector_peticion_http.h"
#include "services/api/api_llamada.h"
#include "services/sesion/inicio_google_pc.h"
#include "support/cliente_crudo.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using Desenlace = InicioGooglePc::Desenlace;
using Resultado = InicioGooglePc::Resultado;
using testenv::Cliente;

// Starts the message of an attempt that fails on this PC. A refusal by the central server comes
// back in the server's own words, without it.
const QString kPrefijo = QStringLiteral("No se pudo iniciar con Google: ");
// The page shows this as soon as a code has arrived with the right state, so it says nothing about
// the exchange: the row "el servidor lo rechaza" expects it as well.
const QString kPaginaBien = QStringLiteral("Google respondio correctamente. Ya puedes volver a la aplicacion.");

// Bridges the coroutine and the plain test slots. The client id is taken by value so that it lives
// in the coroutine frame across the wait; the two pointers are not kept alive by it, so the
// fixture must own what they point to.
QCoro::Task<> correr(InicioGooglePc *intento, QString clientId, std::optional<Resultado> *fuera) {
    Resultado r = co_await intento->iniciar(std::move(clientId));
    *fuera = std::move(r);
}

// The first pair with the name wins. A missing name gives a null string, which compares equal to
// an empty value, so this cannot tell the two apart.
QString valor(const ParesFormulario &pares, const QString &clave) {
    for (const auto &[nombre, v] : pares) {
        if (nombre == clave)
            return v;
    }
    return {};
}

// The target goes into the request line untouched, so the caller has to percent-encode it first.
// The empty line at the end closes the headers; no body is announced.
QByteArray get(quint16 puerto, const QByteArray &destino) {
    return "GET " + destino + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(puerto) + "\r\n\r\n";
}

QByteArray codificado(const QString &texto) {
    return QUrl::toPercentEncoding(texto);
}

} // namespace

// Every test drives one attempt through the shared fixture: empezar() starts it, and once the
// opener has been called, the port and the state are read back from the recorded address. Before
// that moment puerto() and state() have nothing to read.
class TestInicioGooglePc final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Owned here, while correr() holds a bare pointer. Dropping it is also how a test abandons a
    // wait that is still on.
    std::unique_ptr<InicioGooglePc> intento;
    // Empty as long as iniciar() has not ended, which is what lets a test prove that a refused
    // request did not end the wait.
    std::optional<Resultado> resultado;
    // One entry per call of the opener. Reaching size 1 is the signal that the address, with its
    // port and state, can be read.
    QList<QUrl> abiertas;
    bool abrirFalla = false;
    QStringList registros;

    // The default of two minutes is far beyond what a test waits, so the limit ends an attempt
    // only in tiempoAgotado, which passes a short one.
    void empezar(std::chrono::milliseconds limite = std::chrono::seconds(120)) {
        InicioGooglePc::Opciones o;
        o.limiteRespuesta = limite;
        // The address is recorded before the answer is given, so the port is known even when the
        // opener reports a failure. The flag is read at the time of the call and must be set
        // before empezar().
        o.abrirUrl = [this](const QUrl &url) {
            abiertas << url;
            return !abrirFalla;
        };
        intento = std::make_unique<InicioGooglePc>(std::move(o));
        // The returned task is dropped on purpose: a QCoro task starts running at once and goes on
        // without its handle, delivering through resultado.
        correr(intento.get(), QStringLiteral("cliente-pc.apps"), &resultado);
    }

    // The query is taken still encoded so that paresFormulario does the only decoding. With no
    // address opened yet, value(0) is an empty URL and this gives an empty list or one without the
    // names asked for.
    ParesFormulario parametros() const {
        return paresFormulario(abiertas.value(0).query(QUrl::FullyEncoded).toLatin1()).value_or(ParesFormulario{});
    }
    QString state() const { return valor(parametros(), QStringLiteral("state")); }
    // A redirect_uri ending in ":50123/google-auth" gives 50123. Without one, QUrl reports -1 and
    // the cast turns it into 65535, so wait for the opener before asking.
    quint16 puerto() const {
        return static_cast<quint16>(QUrl(valor(parametros(), QStringLiteral("redirect_uri"))).port());
    }

    // What the browser does after Google: the icon first, then the redirect.
    std::optional<testenv::Respuesta> redirigir(const QByteArray &query) {
        // A wrong answer to the icon request gives nullopt, and the caller's check of the page
        // then fails without the redirect having been sent.
        const auto icono = testenv::pedirCrudo(puerto(), get(puerto(), "/favicon.ico"));
        if (!icono || icono->status != 404)
            return std::nullopt;
        return testenv::pedirCrudo(puerto(), get(puerto(), "/google-auth?" + query));
    }

    // The rest is appended raw, right after the state. It needs its own leading "&" to start a new
    // parameter; "%ZZ&code=x" leaves it out so that the broken escape lands inside the state
    // value.
    QByteArray conState(const QByteArray &resto) const { return "state=" + codificado(state()) + resto; }

    // Only a refused connection counts. A listener that still accepts keeps the socket connected
    // until the five seconds run out, and one that accepts and hangs up ends with a different
    // error.
    static bool puertoCerrado(quint16 puerto) {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), puerto);
        return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000) &&
               s.error() == QAbstractSocket::ConnectionRefusedError;
    }

    // QVERIFY2 returns from this helper alone, so the test is marked as failed but its caller runs
    // on. Pass no empty text: every line contains it.
    void verificarSinSecretos(const QStringList &secretos) const {
        for (const QString &linea : registros) {
            for (const QString &secreto : secretos)
                QVERIFY2(!linea.contains(secreto), qPrintable(linea));
        }
    }

    // Qt takes a plain function as message handler, with no room for an object, so the handler
    // finds the fixture through this pointer.
    static inline TestInicioGooglePc *activo = nullptr;
    // Messages are kept and not passed on, so nothing logged through Qt is printed while the
    // handler is installed.
    static void capturar(QtMsgType, const QMessageLogContext &, const QString &mensaje) {
        if (activo)
            activo->registros << mensaje;
    }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        activo = this;
        qInstallMessageHandler(&TestInicioGooglePc::capturar);
        // API log lines arrive through their own outlet and join the Qt messages in one list, so a
        // single search covers both.
        ApiService::_fijarSalidaLog([this](const QString &linea) { registros << linea; });
    }
    void cleanupTestCase() {
        qInstallMessageHandler(nullptr);
        activo = nullptr;
    }

    // Each test starts with a server that accepts the exchange; a test that needs another answer
    // scripts the same route again afterwards.
    void init() {
        server.reset();
        server.on("POST", QStringLiteral("/api/auth/google/desktop"),
                  ScriptedReply::json(Json{{"ok", true},
                                           {"token", "tok-google"},
                                           {"usuario", {{"id", 1}, {"usuario", "ana"}, {"farmacia_id", 9}}}}));
        // The attempt goes before the result and the log, so whatever it leaves in them while
        // being destroyed is cleared as well.
        intento.reset();
        resultado.reset();
        abiertas.clear();
        abrirFalla = false;
        registros.clear();
    }
    // Runs after a failed check too, so an attempt cut short by an early return is dropped here.
    void cleanup() { intento.reset(); }

    // The lengths 0 to 3 cover each padding case: one byte gives two characters where plain base64
    // adds "==", two bytes give three where it adds "=", three bytes need none.
    void base64UrlSinRelleno_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("vacio") << QByteArray() << "";
        QTest::newRow("uno") << QByteArray("f") << "Zg";
        QTest::newRow("dos") << QByteArray("fo") << "Zm8";
        QTest::newRow("tres") << QByteArray("foo") << "Zm9v";
        // The 24 bits split into 62, 63, 62, 63, the two values where the alphabets differ: the
        // standard one would write "+/+/".
        QTest::newRow("alfabeto seguro") << QByteArray("\xfb\xff\xbf") << "-_-_";
    }
    void base64UrlSinRelleno() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, texto);
        QCOMPARE(InicioGooglePc::_base64UrlSinRelleno(bytes), texto);
    }

    void valoresDelIntento() {
        // The example pair of the PKCE standard.
        QCOMPARE(InicioGooglePc::_crearCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // 86 characters are what 64 bytes give without padding: 512 bits in groups of 6 make 85.3,
        // rounded up. PKCE allows 43 to 128.
        const QRegularExpression verifier(QStringLiteral("^[A-Za-z0-9_-]{86}$"));
        const QString uno = InicioGooglePc::_crearCodeVerifier();
        QVERIFY2(verifier.match(uno).hasMatch(), qPrintable(uno));
        QVERIFY(uno != InicioGooglePc::_crearCodeVerifier());

        // Every one of the 62 characters turns up, and nothing else.
        QSet<QChar> vistos;
        const QRegularExpression state(QStringLiteral("^[A-Za-z0-9]{32}$"));
        // 200 states of 32 characters are 6400 draws. With an even choice, the odds of one
        // character of the 62 not turning up are negligible, so the count below does not fail by
        // chance.
        for (int i = 0; i < 200; ++i) {
            const QString s = InicioGooglePc::_nonceGoogle();
            QVERIFY2(state.match(s).hasMatch(), qPrintable(s));
            for (QChar c : s)
                vistos.insert(c);
        }
        QCOMPARE(vistos.size(), 62);
    }

    // The whole road: the address the browser opens, the icon request that
    // does not end the wait, the redirect, the exchange, the closed port.
    void iniciaDePrincipioAFin() {
        empezar();
        // The address carries the port, so the listener must already have one by the time the
        // opener is called; from here on requests can be sent.
        QTRY_COMPARE(abiertas.size(), 1);
        const QUrl url = abiertas.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("accounts.google.com"));
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
        const ParesFormulario p = parametros();
        QStringList nombres;
        for (const auto &[nombre, v] : p)
            nombres << nombre;
        // Compared as an ordered list, so a missing, extra, repeated or moved parameter fails.
        QCOMPARE(nombres, QStringList({"client_id", "redirect_uri", "response_type", "scope", "prompt", "state",
                                       "code_challenge", "code_challenge_method"}));
        // The port comes from the attempt itself here, whereas puerto() reads it from the address,
        // so the comparison below ties the two together.
        const QString redirect = QStringLiteral("http:/" "/127.0.0.1:%1/google-auth").arg(intento->puerto());
        QVERIFY(intento->puerto() > 0);
        QCOMPARE(valor(p, "client_id"), QStringLiteral("cliente-pc.apps"));
        QCOMPARE(valor(p, "redirect_uri"), redirect);
        QCOMPARE(valor(p, "response_type"), QStringLiteral("code"));
        QCOMPARE(valor(p, "scope"), QStringLiteral("openid email profile"));
        // Once decoded, "+" and "%20" both read as a space; only the raw query shows which was
        // sent.
        QVERIFY(url.query(QUrl::FullyEncoded).contains(QLatin1String("scope=openid+email+profile")));
        QCOMPARE(valor(p, "prompt"), QStringLiteral("select_account"));
        QCOMPARE(state().size(), 32);
        QCOMPARE(valor(p, "code_challenge_method"), QStringLiteral("S256"));

        // The code holds an escape and a plus sign: "4%2F0Ab-c+d" has to reach the server as
        // "4/0Ab-c d", decoded once. The extra scope parameter must do no harm.
        const auto pagina = redirigir(conState("&code=4%2F0Ab-c+d&scope=email"));
        QVERIFY(pagina);
        QCOMPARE(pagina->status, 200);
        QCOMPARE(pagina->encabezado("content-type"), QByteArray("text/html; charset=utf-8"));
        QVERIFY(pagina->cuerpo.contains("<title>Boticel PC</title>"));
        QVERIFY(QString::fromUtf8(pagina->cuerpo).contains(kPaginaBien));

        // The page may be answered before the exchange with the server has ended, so the result
        // has to be waited for.
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->desenlace, Desenlace::aceptado);
        QCOMPARE(resultado->respuesta.value("token", std::string()), std::string("tok-google"));
        const Json cuerpo = server.requestsTo(QStringLiteral("/api/auth/google/desktop")).value(0).json();
        QCOMPARE(QString::fromStdString(cuerpo.value("code", std::string())), QStringLiteral("4/0Ab-c d"));
        QCOMPARE(QString::fromStdString(cuerpo.value("redirect_uri", std::string())), redirect);
        const QString verifier = QString::fromStdString(cuerpo.value("code_verifier", std::string()));
        QCOMPARE(verifier.size(), 86);
        // The challenge is worked out again with Qt's own hash instead of _crearCodeChallenge, so
        // the check does not lean on the code it tests. It proves that the verifier sent to the
        // server belongs to the address opened.
        QCOMPARE(valor(p, "code_challenge"),
                 QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        QVERIFY(puertoCerrado(puerto()));
        // The start of the code is enough to look for, so a line that logs it shortened is caught
        // too.
        verificarSinSecretos({QStringLiteral("4/0Ab"), verifier, state(), url.toString(), QStringLiteral("oauth2")});
    }

    // Anything on this machine can reach the port: a request without this
    // attempt's state gets 400 and the wait goes on, whatever it carries.
    void estadoAjenoNoTerminaLaEspera() {
        empezar();
        QTRY_COMPARE(abiertas.size(), 1);
        // Flips the case of the first letter, so "3aB..." becomes "3AB...". A comparison that
        // ignored case would let it through.
        QString otraLetra = state();
        for (QChar &c : otraLetra) {
            if (c.isLetter()) {
                c = c.isUpper() ? c.toLower() : c.toUpper();
                break;
            }
        }
        // A foreign state with a code and with an error, no state, an empty one, and this
        // attempt's own state followed by a broken escape. The errors matter as much as the codes:
        // neither may end the wait.
        const QList<QByteArray> ajenos{
            "state=" + codificado(otraLetra) + "&code=robado",
            "state=" + codificado(otraLetra) + "&error=access_denied",
            "code=sin-state",
            "state=&error=access_denied",
            conState("%ZZ&code=x"), // cannot be decoded
        };
        for (const QByteArray &query : ajenos) {
            const auto r = testenv::pedirCrudo(puerto(), get(puerto(), "/google-auth?" + query));
            QVERIFY(r);
            QCOMPARE(r->status, 400);
            QVERIFY(!QString::fromUtf8(r->cuerpo).contains(kPaginaBien));
            QVERIFY(r->cuerpo.contains("no corresponde"));
        }
        // A result might still be on its way at this point; the accepted redirect that follows is
        // the stronger proof that the wait went on.
        QVERIFY(!resultado);
        const auto bueno = redirigir(conState("&code=bueno"));
        QVERIFY(bueno && bueno->status == 200);
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->desenlace, Desenlace::aceptado);
        // A count of one shows that none of the refused codes was exchanged.
        QCOMPARE(server.count(QStringLiteral("/api/auth/google/desktop")), 1);
        QCOMPARE(server.last().json().value("code", std::string()), std::string("bueno"));
        QVERIFY(puertoCerrado(puerto()));
    }

    void desenlaces_data() {
        QTest::addColumn<QByteArray>("resto"); // after this attempt's state
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<bool>("paginaBien");
        QTest::addColumn<int>("intercambios");
        QTest::newRow("acceso denegado") << QByteArray("&error=access_denied")
                                         << kPrefijo + "Google regreso error: access_denied" << false << 0;
        // The description is preferred over the error code. Its line break (%0A) becomes a space
        // in the message, and "<b>" stays there as plain text but must not appear in the page.
        QTest::newRow("con descripcion") << QByteArray("&error=x&error_description=El+usuario+cancelo%0A%3Cb%3E")
                                         << kPrefijo + "El usuario cancelo <b>" << false << 0;
        // 5000 characters fit the request limit, so this is answered normally and the error text
        // is cut to 200; the words before it are not counted.
        QTest::newRow("error largo") << "&error=" + QByteArray(5000, 'e')
                                     << kPrefijo + "Google regreso error: " + QString(200, 'e') << false << 0;
        // "+" decodes to one space, and a blank code is treated like a missing one.
        QTest::newRow("codigo vacio") << QByteArray("&code=+")
                                      << kPrefijo + "Google no regreso codigo de acceso. Revisa el OAuth "
                                                    "Client ID para escritorio."
                                      << false << 0;
        QTest::newRow("sin codigo") << QByteArray()
                                    << kPrefijo + "Google no regreso codigo de acceso. Revisa el OAuth "
                                                  "Client ID para escritorio."
                                    << false << 0;
        QTest::newRow("el servidor lo rechaza") << QByteArray("&code=rechazado") << "Cuenta no vinculada" << true << 1;
    }
    void desenlaces() {
        QFETCH(QByteArray, resto);
        QFETCH(QString, mensaje);
        QFETCH(bool, paginaBien);
        QFETCH(int, intercambios);
        // Replaces the accepting answer from init(). Only the last row gets far enough to receive
        // it.
        server.on("POST", QStringLiteral("/api/auth/google/desktop"),
                  ScriptedReply::json(Json{{"ok", false}, {"error", "Cuenta no vinculada"}}, 401));
        empezar();
        QTRY_COMPARE(abiertas.size(), 1);
        const auto pagina = redirigir(conState(resto));
        QVERIFY(pagina);
        // An error from Google still gets 200, because the state is right; 400 is for requests
        // that do not belong to the attempt.
        QCOMPARE(pagina->status, 200);
        QCOMPARE(QString::fromUtf8(pagina->cuerpo).contains(kPaginaBien), paginaBien);
        // Nothing of the request is put into the page.
        QVERIFY(!pagina->cuerpo.contains("<b>") && !pagina->cuerpo.contains("eeee"));
        QTRY_VERIFY(resultado);
        // The number of exchanges also picks the outcome: none means the attempt failed here, one
        // means the server refused.
        QCOMPARE(resultado->desenlace, intercambios ? Desenlace::rechazado : Desenlace::fallido);
        QCOMPARE(resultado->mensaje, mensaje);
        QCOMPARE(server.count(QStringLiteral("/api/auth/google/desktop")), intercambios);
        QVERIFY(puertoCerrado(puerto()));
    }

    void tiempoAgotado() {
        // Short enough to run out within the five seconds QTRY_VERIFY waits by default. No request
        // is sent meanwhile.
        empezar(std::chrono::milliseconds(300));
        QTRY_COMPARE(abiertas.size(), 1);
        const quint16 p = puerto();
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->desenlace, Desenlace::fallido);
        QCOMPARE(resultado->mensaje, kPrefijo +
                                         "No se recibio respuesta de Google. Si ves redirect_uri_mismatch, "
                                         "agrega este redirect en Google Cloud: http:/"
                                         "/127.0.0.1:" +
                                         QString::number(p) + "/google-auth");
        QVERIFY(puertoCerrado(p));
        QCOMPARE(server.count(QStringLiteral("/api/auth/google/desktop")), 0);
    }

    void navegadorNoAbre() {
        abrirFalla = true;
        empezar();
        // The result has to come from the opener's false, since the two-minute limit lies well
        // beyond this wait.
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->mensaje, kPrefijo + "No se pudo abrir el navegador.");
        QVERIFY(puertoCerrado(puerto()));
    }

    // GET only, at most 16 KiB, and an idle connection holds up nobody.
    void peticionesRechazadas() {
        empezar();
        QTRY_COMPARE(abiertas.size(), 1);
        // Connects, sends nothing and stays open through the whole test, so each answer below is
        // given with it pending.
        Cliente ocioso(puerto());
        QTRY_VERIFY(ocioso.conectado());

        // State and code are both valid, so the refusals can only come from the method or the
        // size, and one request let through would end the wait.
        const QByteArray destino = "/google-auth?" + conState("&code=por-post");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        const auto post = testenv::pedirCrudo(puerto(), "POST " + destino + " HTTP/1.1\r\n" + host +
                                                            "Content-Length: 0\r\n\r\n");
        QVERIFY(post);
        QCOMPARE(post->status, 405);
        QCOMPARE(post->encabezado("allow"), QByteArray("GET"));
        // 20 KiB of padding, 20480 bytes, is over the limit of 16384.
        const auto grande = testenv::pedirCrudo(
            puerto(), "GET " + destino + " HTTP/1.1\r\n" + host + "X-Relleno: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n");
        QVERIFY(grande);
        QCOMPARE(grande->status, 413);
        // Far below the limit, but a GET that announces a body is refused with 413 as well.
        const auto conCuerpo = testenv::pedirCrudo(puerto(), "GET " + destino + " HTTP/1.1\r\n" + host +
                                                                 "Content-Length: 3\r\n\r\nabc");
        QVERIFY(conCuerpo);
        QCOMPARE(conCuerpo->status, 413);
        QVERIFY(!resultado);

        const auto bueno = redirigir(conState("&code=bueno"));
        QVERIFY(bueno && bueno->status == 200);
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->desenlace, Desenlace::aceptado);
        QCOMPARE(server.last().json().value("code", std::string()), std::string("bueno"));
        // The idle connection goes with the listener.
        QTRY_VERIFY(ocioso.cerrado());
        QVERIFY(ocioso.recibido.isEmpty());
        QVERIFY(puertoCerrado(puerto()));
    }

    void intentoDestruido() {
        empezar();
        QTRY_COMPARE(abiertas.size(), 1);
        const quint16 p = puerto();
        // Destroys the attempt while iniciar() is suspended. The coroutine in correr() must still
        // be resumed and deliver a result, or its caller would wait forever.
        intento.reset();
        QTRY_VERIFY(resultado);
        QCOMPARE(resultado->desenlace, Desenlace::cancelado);
        QVERIFY(puertoCerrado(p));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestInicioGooglePc)
#include "test_inicio_google_pc.moc"
