// Request stamping, the public sign-in paths, and the token and device id in
// the real secure store (a throwaway keyring, see with_keyring.sh).

#include "core/app_config.h"
#include "services/api/api_llamada.h"
#include "services/sesion/auth_session_storage.h"
#include "services/api/authenticated_http_client.h"
#include "services/sesion/secure_store.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace ApiService;

class TestHttpClient final : public QObject {
    Q_OBJECT
    StandInServer server;

    // Writes straight to the store, past the trimming in saveToken, so a test can hold a token
    // with blanks. No value means the entry is removed, which differs from storing an empty text.
    static void guardarTokenCrudo(const std::optional<QString> &token) {
        if (token)
            QCoro::waitFor(SecureStore::escribir(AuthSessionStorage::_tokenKey(), *token));
        else
            QCoro::waitFor(SecureStore::borrar(AuthSessionStorage::_tokenKey()));
    }

    // Takes a ready-made network request, so headers set by the caller reach the client, which
    // Peticion isn't used for here. Earlier requests are cleared first, so last() is the one just
    // sent.
    RecordedRequest enviarCrudo(QNetworkRequest request) {
        server.clearRequests();
        ReplyPtr reply = QCoro::waitFor(_http().send(HttpRequest{"GET", std::move(request), {}}));
        // The send task can end while the reply is still running, so the reply is waited for
        // before the server's record is read.
        if (!reply->isFinished())
            QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return server.last();
    }

    // Points the client at `corte`; over TLS, false where no handshake with
    // the throwaway pair succeeds (a TLS backend without server support).
    static bool abrir(StandInServer &corte, bool tls) {
        if (!tls) {
            // Failing to listen over plain HTTP aborts the run, since nothing could be tested,
            // while missing TLS support only returns false and lets the caller skip.
            if (!corte.listen())
                qFatal("the stand-in does not listen");
            AppConfig::usarServidorDePruebas(corte.origin());
            return true;
        }
        if (!corte.listenTls())
            return false;
        // The certificate is trusted before the probe below; without that the handshake would be
        // refused.
        StandInServer::trustLocalCertificate();
        AppConfig::usarServidorDePruebas(corte.origin());
        corte.onAny(QStringLiteral("/api/prueba-tls"), ScriptedReply::json(Json{{"ok", true}}));
        // A real request is the only proof that a handshake works, because listenTls can succeed
        // where TLS itself doesn't. The probe is then cleared from the record so it can't disturb
        // the requests a test counts.
        const MapaConEstado prueba = QCoro::waitFor(
            _solicitarMapaConEstado(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/prueba-tls")}}));
        corte.clearRequests();
        return prueba.status == 200;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
    }

    void init() {
        server.reset();
        // Paths without a script of their own get a plain success, so the header tests need no
        // setup on the server.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
    }

    // The path has to match whole and in the same case; trailing slashes, query and fragment don't
    // count. So /api/login/// is public, but /API/LOGIN and /api/login/extra are not, and
    // pin/verificar is public while pin alone is private.
    void publicPaths_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("publica");
        QTest::newRow("login") << "https://x.test/api/login" << true;
        QTest::newRow("login con barra") << "https://x.test/api/login/" << true;
        QTest::newRow("login con varias barras") << "https://x.test/api/login///" << true;
        QTest::newRow("health con query") << "https://x.test/api/health?a=1" << true;
        QTest::newRow("pin verificar") << "https://x.test/api/usuarios/pin/verificar" << true;
        QTest::newRow("google desktop") << "https://x.test/api/auth/google/desktop" << true;
        QTest::newRow("config publica") << "https://x.test/api/config/public#frag" << true;
        QTest::newRow("mayusculas") << "https://x.test/API/LOGIN" << false;
        QTest::newRow("subruta") << "https://x.test/api/login/extra" << false;
        QTest::newRow("pin guardar") << "https://x.test/api/usuarios/pin" << false;
        QTest::newRow("ventas") << "https://x.test/api/ventas/registrar" << false;
    }
    void publicPaths() {
        QFETCH(QString, direccion);
        QFETCH(bool, publica);
        QCOMPARE(AuthenticatedHttpClient::_isPublicAuthEndpoint(QUrl(direccion)), publica);
    }

    // The expected header is empty where none may be sent: with no token, with a token of blanks
    // only, and on public paths even though a token is stored. The last row shows the cost of a
    // path in the wrong case: it is treated as private and gets the token.
    void stamping_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariant>("token"); // null: no entry stored
        QTest::addColumn<QByteArray>("authorization");
        const QVariant ninguno;
        QTest::newRow("privada con token") << "/api/ventas" << "" << QVariant("abc") << QByteArray("Bearer abc");
        QTest::newRow("token con blancos") << "/api/ventas" << "" << QVariant("  abc \n") << QByteArray("Bearer abc");
        QTest::newRow("sin token") << "/api/ventas" << "" << ninguno << QByteArray();
        QTest::newRow("token de blancos") << "/api/ventas" << "" << QVariant("   ") << QByteArray();
        QTest::newRow("login publico") << "/api/login" << "" << QVariant("abc") << QByteArray();
        QTest::newRow("login con barra final") << "/api/login//" << "" << QVariant("abc") << QByteArray();
        QTest::newRow("health con query") << "/api/health" << "x=1" << QVariant("abc") << QByteArray();
        QTest::newRow("LOGIN no es publico") << "/API/LOGIN" << "" << QVariant("abc") << QByteArray("Bearer abc");
    }
    void stamping() {
        QFETCH(QString, ruta);
        QFETCH(QString, query);
        QFETCH(QVariant, token);
        QFETCH(QByteArray, authorization);
        // The null has to be checked before toString, which would turn it into an empty text and
        // store an entry where the row wants none.
        guardarTokenCrudo(token.isNull() ? std::nullopt : std::optional<QString>(token.toString()));

        Peticion p;
        p.ruta = ruta;
        // Splits at the first equals sign: "x=1" becomes x and 1, and any further equals signs
        // would stay in the value.
        if (!query.isEmpty())
            p.query = {{query.section(QLatin1Char('='), 0, 0), query.section(QLatin1Char('='), 1)}};
        server.clearRequests();
        QCoro::waitFor(_solicitarMapa(LlamadaMapa{.peticion = p}));
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.last();

        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-ZQ-Platform"), QByteArray("windows"));
        QCOMPARE(r.header("X-ZQ-Session-Type"), QByteArray("pc"));
        QCOMPARE(r.header("X-ZQ-Session-Scope"), QByteArray("pc_windows"));
        const QString deviceId = QCoro::waitFor(AuthSessionStorage::deviceId());
        // The header must carry the same id the storage reports, not merely some id.
        QCOMPARE(QString::fromUtf8(r.header("X-ZQ-Device-Id")), deviceId);
        // Reading a missing header and reading an empty one could look alike, so its presence is
        // checked separately from its value.
        QCOMPARE(r.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(r.header("Authorization"), authorization);
    }

    // A stored token wins over an Authorization set by the caller; without one the caller's value
    // is left alone. Accept and the device id set by the caller are kept in both rows.
    void presetHeaders_data() {
        QTest::addColumn<QVariant>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("con token se reemplaza") << QVariant("nuevo") << QByteArray("Bearer nuevo");
        QTest::newRow("sin token se conserva") << QVariant() << QByteArray("Bearer propio");
    }
    void presetHeaders() {
        QFETCH(QVariant, token);
        QFETCH(QByteArray, authorization);
        guardarTokenCrudo(token.isNull() ? std::nullopt : std::optional<QString>(token.toString()));
        // Removed so that the check at the end can only find an id made by this request.
        QCoro::waitFor(SecureStore::borrar(AuthSessionStorage::_deviceKey()));

        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/clientes")));
        // The names are in lower case on purpose: HTTP header names ignore case, so the client has
        // to recognise them as already set.
        request.setRawHeader("authorization", "Bearer propio");
        request.setRawHeader("accept", "text/csv");
        request.setRawHeader("x-zq-device-id", "dispositivo-propio");
        const RecordedRequest r = enviarCrudo(request);

        QCOMPARE(r.header("Authorization"), authorization);
        QCOMPARE(r.header("Accept"), QByteArray("text/csv"));
        QCOMPARE(r.header("X-ZQ-Device-Id"), QByteArray("dispositivo-propio"));
        // Reading the header by name wouldn't reveal a second copy, so the raw list is counted to
        // see that the default Accept wasn't added beside the caller's.
        int accepts = 0;
        for (const auto &[name, value] : r.headers)
            accepts += name.compare("accept", Qt::CaseInsensitive) == 0 ? 1 : 0;
        QCOMPARE(accepts, 1);
        // The stored device id is still made even though the request had its own.
        const auto guardado = QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_deviceKey()));
        QVERIFY(guardado.has_value() && !guardado->isEmpty());
    }

    void tokenIsReadAfreshForEveryRequest() {
        guardarTokenCrudo(QStringLiteral("primero"));
        server.clearRequests();
        QCoro::waitFor(_solicitarMapa(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/a")}}));
        // Saved between two identical requests with no restart of the client, so the second must
        // already carry the new token.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("segundo")));
        QCoro::waitFor(_solicitarMapa(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/a")}}));
        QCOMPARE(server.requests().at(0).header("Authorization"), QByteArray("Bearer primero"));
        QCOMPARE(server.requests().at(1).header("Authorization"), QByteArray("Bearer segundo"));
    }

    // The store is asked for the token and the device id once, not at every
    // request; a write through the store (a sign-in) is read again.
    void tokenAndDeviceIdAreReadOncePerChange() {
        // Writing the token here counts as a change, so the first request below has to read it.
        // The deviceId call that follows makes sure an id exists before reads are counted.
        guardarTokenCrudo(QStringLiteral("primero"));
        (void)QCoro::waitFor(AuthSessionStorage::deviceId());
        QStringList lecturas;
        // The hook notes the key of each read and returns false, so the operations themselves go
        // on as usual. It is set after the preparation above, whose reads would otherwise be
        // counted.
        SecureStore::_fijarFalloDePruebas([&lecturas](SecureStore::Operacion operacion, const QString &clave) {
            if (operacion == SecureStore::Operacion::Leer)
                lecturas << clave;
            return false;
        });
        server.clearRequests();
        const LlamadaMapa llamada{.peticion = Peticion{.ruta = QStringLiteral("/api/a")}};
        for (int i = 0; i < 3; ++i)
            QCoro::waitFor(_solicitarMapa(llamada));
        const QStringList unaVez{AuthSessionStorage::_deviceKey(), AuthSessionStorage::_tokenKey()};
        // The lists are sorted because the order of the two reads doesn't matter. Their length
        // does: three requests must leave one read of each key, and a repeated read would make the
        // list longer.
        QStringList leidas = lecturas;
        leidas.sort();
        QStringList esperadas = unaVez;
        esperadas.sort();
        QCOMPARE(leidas, esperadas);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("segundo")));
        QCoro::waitFor(_solicitarMapa(llamada));
        QCoro::waitFor(_solicitarMapa(llamada));
        SecureStore::_fijarFalloDePruebas({});
        // One read served the first three requests and one more the two after saveToken, so the
        // total is 2 and not 5.
        QCOMPARE(lecturas.count(AuthSessionStorage::_tokenKey()), 2);
        QCOMPARE(server.requests().size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(server.requests().at(i).header("Authorization"),
                     i < 3 ? QByteArray("Bearer primero") : QByteArray("Bearer segundo"));
    }

    // The token never follows a redirect to another origin.
    void redirectToAnotherOriginIsNotFollowed() {
        guardarTokenCrudo(QStringLiteral("secreto"));
        // A second server on the same machine has another port, and that alone makes it another
        // origin.
        StandInServer otro;
        QVERIFY(otro.listen());
        ScriptedReply redireccion = ScriptedReply::raw(302, "", "");
        redireccion.headers.append({"Location", (otro.origin() + QStringLiteral("/api/robado")).toUtf8()});
        server.onAny(QStringLiteral("/api/redirige"), redireccion);
        const Json r =
            QCoro::waitFor(_solicitarMapa(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/redirige")}}));
        // The redirect ends as a failed call and not as a success with an empty body.
        QCOMPARE(json::campo(r, "ok"), Json(false));
        // Stronger than looking for the token: no request at all may reach the other server.
        QCOMPARE(otro.requests().size(), 0);
    }

    // A server that reads a request to its end and closes the connection
    // unanswered may have done it: Qt's channel would send it again by itself
    // (twice over http, four times over https). A read is sent again, a
    // write never, and its outcome reads as not known.
    void cortadaTrasLeer_data() {
        // Five methods, with and without TLS, on new and reused connections give 20 rows, and two
        // multipart rows follow. The reused case matters because a channel may treat a close on a
        // kept-alive connection as harmless and repeat the request.
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("reusada"); // on a kept-alive connection
        QTest::addColumn<bool>("multipart");
        for (const char *metodo : {"POST", "PUT", "PATCH", "DELETE", "GET"}) {
            for (const bool tls : {false, true}) {
                for (const bool reusada : {false, true}) {
                    QTest::addRow("%s %s %s", metodo, tls ? "https" : "http", reusada ? "reusada" : "nueva")
                        << QByteArray(metodo) << tls << reusada << false;
                }
            }
        }
        QTest::newRow("POST multipart http") << QByteArray("POST") << false << false << true;
        QTest::newRow("POST multipart https reusada") << QByteArray("POST") << true << true << true;
    }
    // Drops the first arrival of the request and counts how many come. A write must arrive once
    // and end as unknown; a GET must arrive twice and succeed with the second answer.
    void cortadaTrasLeer() {
        QFETCH(QByteArray, metodo);
        QFETCH(bool, tls);
        QFETCH(bool, reusada);
        QFETCH(bool, multipart);
        StandInServer corte;
        if (!abrir(corte, tls))
            QSKIP("TLS with the throwaway pair does not work here");
        // From here on the client points back to the shared server however the test ends, a failed
        // check included. Being declared after corte, the guard runs before that server is
        // destroyed.
        const auto volver = qScopeGuard([this] { AppConfig::usarServidorDePruebas(server.origin()); });
        corte.setKeepAlive(reusada);
        corte.onAny(QStringLiteral("/api/previa"), ScriptedReply::json(Json{{"ok", true}}));
        // Only the first copy is dropped: a copy sent again would be answered.
        int llegadas = 0;
        // Counting in the handler makes a forbidden repeat visible: it would get a success, so the
        // write would come back as ok and the count would be 2.
        corte.on("*", QStringLiteral("/api/escritura"), [&llegadas](const RecordedRequest &) {
            return ++llegadas == 1 ? ScriptedReply::dropped() : ScriptedReply::json(Json{{"ok", true}});
        });
        // Every manager of the shared client holds a connection to this server.
        QList<int> previas;
        if (reusada) {
            // The connection of each request is noted, so that the one used by the dropped request
            // can be recognised below.
            for (int i = 0; i < 4; ++i) {
                const Json r = QCoro::waitFor(
                    _solicitarMapa(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/previa")}}));
                QCOMPARE(json::campo(r, "ok"), Json(true));
                previas << corte.last().connection;
            }
        }

        // Taken after the probe in abrir and the requests above, and before the write: a
        // connection with a higher number was opened for the write itself.
        const int aceptadas = corte.connectionsAccepted();
        const bool escritura = metodo != "GET";
        Peticion p{.metodo = metodo, .ruta = QStringLiteral("/api/escritura")};
        // A multipart request carries the file instead of a JSON body, and GET carries neither.
        if (multipart)
            p.archivos.push_back({QStringLiteral("logo"), QStringLiteral("logo.png"), "image/png", "PNG-bytes"});
        else if (escritura)
            p.cuerpo = Json{{"cantidad", 5}};
        const MapaConEstado envio = QCoro::waitFor(_solicitarMapaConEstado(LlamadaMapa{.peticion = p}));

        const QList<RecordedRequest> llegadasVistas = corte.requestsTo(QStringLiteral("/api/escritura"));
        // This is the rule under test: 1 for POST, PUT, PATCH, DELETE and the multipart rows, 2
        // for GET.
        QCOMPARE(llegadasVistas.size(), escritura ? 1 : 2);
        QCOMPARE(llegadasVistas.first().method, metodo);
        // Confirms that the row really tested the connection it names. Without this a "reusada"
        // row could pass on a new connection and prove nothing about reuse.
        if (reusada)
            QVERIFY2(previas.contains(llegadasVistas.first().connection), "the request took a new connection");
        else
            QVERIFY2(llegadasVistas.first().connection > aceptadas, "the request took a used connection");
        if (escritura) {
            if (multipart)
                QVERIFY(llegadasVistas.first().body.contains("PNG-bytes"));
            else
                QCOMPARE(llegadasVistas.first().json(), Json({{"cantidad", 5}}));
            // Only the start of the text is compared, so details after it may vary. The body is
            // checked too, because the outcome is unknown only if the server received the request
            // whole.
            QVERIFY2(envio.falla.startsWith(QLatin1String("SocketException: Connection reset or closed by the server")),
                     qPrintable(envio.falla));
            QVERIFY(_resultadoDesconocido(envio));
            QCOMPARE(json::campo(envio.respuesta, "ok"), Json(false));
        } else {
            // The first copy was dropped, so a 200 can only come from the second.
            QCOMPARE(envio.status, 200);
            QCOMPARE(json::campo(envio.respuesta, "ok"), Json(true));
        }
    }

    // A server closing a kept-alive connection while it is idle is no failure
    // of the next write, which goes out once on a new connection.
    void escrituraTrasCierreEnReposo_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    // The close comes between requests here, not after one was read, so nothing is in doubt and
    // the write must succeed with a single arrival.
    void escrituraTrasCierreEnReposo() {
        QFETCH(bool, tls);
        StandInServer corte;
        if (!abrir(corte, tls))
            QSKIP("TLS with the throwaway pair does not work here");
        const auto volver = qScopeGuard([this] { AppConfig::usarServidorDePruebas(server.origin()); });
        corte.setKeepAlive(true);
        corte.onAny(QStringLiteral("/api/previa"), ScriptedReply::json(Json{{"ok", true}}));
        corte.onAny(QStringLiteral("/api/escritura"), ScriptedReply::json(Json{{"ok", true}, {"id", 7}}));
        for (int i = 0; i < 4; ++i)
            QCoro::waitFor(_solicitarMapa(LlamadaMapa{.peticion = Peticion{.ruta = QStringLiteral("/api/previa")}}));
        // Without an open connection there would be nothing to close, and the test would pass
        // without touching the case.
        QVERIFY(corte.openConnections() > 0);
        corte.closeIdleConnections();
        // The client has closed its side too once the server sees it gone.
        QTRY_COMPARE(corte.openConnections(), 0);

        // Sent only after the connections are gone. A write sent earlier could race with the close
        // and end as a cut request instead.
        const MapaConEstado envio = QCoro::waitFor(_solicitarMapaConEstado(LlamadaMapa{
            .peticion = Peticion{.metodo = "POST", .ruta = QStringLiteral("/api/escritura"), .cuerpo = Json{{"a", 1}}}}));
        QCOMPARE(corte.count(QStringLiteral("/api/escritura")), 1);
        QCOMPARE(envio.status, 200);
        // The id is in the scripted answer for this path alone, so it shows that the write got its
        // own reply.
        QCOMPARE(json::campo(envio.respuesta, "id"), Json(7));
    }

    // A null in the second column means that no entry is left: saving blanks or an empty text
    // removes the token and doesn't store an empty one.
    void saveToken_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QVariant>("guardado");
        QTest::newRow("recortado") << "  tok-1 \t" << QVariant("tok-1");
        QTest::newRow("blancos borra") << "   " << QVariant();
        QTest::newRow("vacio borra") << "" << QVariant();
    }
    void saveToken() {
        QFETCH(QString, token);
        QFETCH(QVariant, guardado);
        // An earlier token is put in place first, so the rows that delete show a real removal and
        // not an entry that was never there.
        guardarTokenCrudo(QStringLiteral("anterior"));
        QCoro::waitFor(AuthSessionStorage::saveToken(token));
        const auto leido = QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_tokenKey()));
        QCOMPARE(leido.has_value(), !guardado.isNull());
        if (leido)
            QCOMPARE(*leido, guardado.toString());
        // The token is also read through the storage class, which must not go on giving the
        // earlier value. For a removed entry toString gives an empty text, and that is what
        // token() has to return.
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), guardado.toString());
    }

    // The pattern fixes the version digit 4 and a variant digit of 8, 9, a or b, in lower case and
    // without braces. The second call must give the same id, since the server sees it as the
    // identity of this device.
    void deviceIdIsUuidV4AndStable() {
        QCoro::waitFor(SecureStore::borrar(AuthSessionStorage::_deviceKey()));
        const QString id = QCoro::waitFor(AuthSessionStorage::deviceId());
        static const QRegularExpression uuid4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(uuid4.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::deviceId()), id);
    }

    // Trimming happens on reading only. The stored text keeps its blanks, so reading an id causes
    // no write to the store.
    void storedDeviceIdIsTrimmedNotRewritten() {
        QCoro::waitFor(SecureStore::escribir(AuthSessionStorage::_deviceKey(), QStringLiteral("  mi-equipo \n")));
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::deviceId()), QStringLiteral("mi-equipo"));
        QCOMPARE(*QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_deviceKey())), QStringLiteral("  mi-equipo \n"));
    }

    void concurrentFirstCallsMakeOneDeviceId() {
        QCoro::waitFor(SecureStore::borrar(AuthSessionStorage::_deviceKey()));
        // The tasks are all started before any is waited for. A QCoro task runs at once up to its
        // first suspension, so the six calls overlap while the store has no id yet.
        std::vector<QCoro::Task<QString>> tareas;
        for (int i = 0; i < 6; ++i)
            tareas.push_back(AuthSessionStorage::deviceId());
        QStringList ids;
        for (auto &t : tareas)
            ids << QCoro::waitFor(t);
        // Six equal ids shrink to one. Had each call made its own, several would remain.
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 1);
        // The id handed out must also be the one stored, or the next start would present another
        // device.
        QCOMPARE(*QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_deviceKey())), ids.first());
    }

    void sessionPayloadKeysInOrder() {
        // A known id makes the whole payload constant, so it can be compared with a fixed text.
        QCoro::waitFor(SecureStore::escribir(AuthSessionStorage::_deviceKey(), QStringLiteral("dev-1")));
        const Json payload = QCoro::waitFor(AuthSessionStorage::sessionPayload());
        const Json esperado = Json::parse(R"({"dispositivo_id":"dev-1","device_id":"dev-1","plataforma":"windows",
            "platform":"windows","tipo_dispositivo":"pc","session_type":"pc","session_scope":"pc_windows",
            "permitir_una_sesion_por_plataforma":true})");
        // Parsing and dumping the expected text removes its line breaks and spacing, so what is
        // compared is the keys and values. The id goes out under two names, as does the platform,
        // and both names must carry the same value.
        QCOMPARE(payload.dump(), esperado.dump());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
