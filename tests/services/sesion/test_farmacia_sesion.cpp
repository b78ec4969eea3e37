// Identity keys, the PIN check (server first, this PC's digests only when the
// server could not answer), the digests in the real secure store, and whose
// token is kept when a user enters.

#include "services/almacenes/configuracion_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/api/api_sesion.h"
#include "services/sesion/farmacia_prueba.h"
#include "services/sesion/intentos_pin.h"
#include "support/digest_prueba.h"
#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

using namespace prueba;

namespace {

// Requests to this route are counted in many tests, to prove that a PIN was, or was not, put to
// the server.
const QString kVerificar = QStringLiteral("/api/usuarios/pin/verificar");
// Takes the mark that a user is in use or has finished. Its count shows whether a turn was
// announced.
const QString kActividad = QStringLiteral("/api/usuarios/actividad");

// Installed before each test. Users that come without a pharmacy receive the 33 and "Botica Sol"
// found here.
const Json kOwner = Json::parse(R"({"id":1,"usuario":"duena","correo":"duena@botica.mx","nombre":"Dueña",
    "rol":"admin","es_propietario_farmacia":true,"farmacia_id":33,"tenant_id":33,"farmacia_nombre":"Botica Sol"})");

} // namespace

// Each case starts with emptied stores and an installation of pharmacy 33. The usual path is
// entrar(), which checks the PIN, then activarUsuario(), which makes the accepted record current
// and announces it, and at the end cerrarUsuarioActual(). Tests choose between the server's answer
// and this PC's digests by scripting the server or switching it off. The secure store is a real
// one, and single operations on it can be made to fail.
class TestFarmaciaSesion final : public QObject {
    Q_OBJECT
    StandInServer server;
    Almacenes almacenes;

    // Returns the accepted user's record, or null for a refusal. It does not make the user
    // current, so tests of a whole turn pass the result on to activarUsuario().
    Json entrar(const Json &usuario, const QString &pin) {
        return QCoro::waitFor(FarmaciaSesionService::validarAccesoUsuario(usuario, pin));
    }
    QString token() { return QCoro::waitFor(AuthSessionStorage::token()); }
    // Asks whether the stored token is attributed to this user. This is separate from whether
    // there is a token at all.
    bool tokenDe(const Json &usuario) { return QCoro::waitFor(FarmaciaSesionService::tieneTokenDeUsuario(usuario)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // The server address comes first, because a test may have left it off or with short time
    // limits. The owner is installed last, on stores that are already empty.
    void init() {
        almacenes.reiniciar();
        testenv::usarServidor(server);
        server.reset();
        aceptarGuardadoYActividad(server);
        instalar(kOwner);
    }

    void identityKeys_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<QStringList>("claves");
        QTest::newRow("todas en orden")
            << QByteArray(R"({"nombre":"Ana López","google_sub":"G-1","correo":" ANA@x.mx ","usuario":"Ana","id":7})")
            << QStringList{"id:7", "usuario:ana", "correo:ana@x.mx", "google:g-1", "nombre:ana lópez"};
        QTest::newRow("alias") << QByteArray(R"({"usuario_id":"12","email":"B@x.mx","googleSub":"g2"})")
                               << QStringList{"id:12", "correo:b@x.mx", "google:g2"};
        // An id of 0 is no id, so the alias usuario_id is tried and gives 5.
        QTest::newRow("id 0 toma usuario_id") << QByteArray(R"({"id":0,"usuario_id":5})") << QStringList{"id:5"};
        // When no field is usable there is still one key, "usuario:local", so callers never get an
        // empty list.
        QTest::newRow("sin valores usables")
            << QByteArray(R"({"id":0,"usuario":"","correo":"null"})") << QStringList{"usuario:local"};
        QTest::newRow("vacio") << QByteArray("{}") << QStringList{"usuario:local"};
        QTest::newRow("null en texto y blancos")
            << QByteArray(R"({"id":"null","usuario":"  PEPE ","nombre":"  "})") << QStringList{"usuario:pepe"};
        // The prefix is part of the key, so the same text in three fields gives three different
        // keys and cannot confuse a name with a user name.
        QTest::newRow("mismo valor en varios campos")
            << QByteArray(R"({"usuario":"ana","correo":"ana","nombre":"ana"})")
            << QStringList{"usuario:ana", "correo:ana", "nombre:ana"};
    }
    void identityKeys() {
        QFETCH(QByteArray, usuario);
        QFETCH(QStringList, claves);
        const QStringList obtenidas = FarmaciaSesionService::usuarioKeys(Json::parse(usuario.constData()));
        QCOMPARE(obtenidas, claves);
        // removeDuplicates() returns how many items it removed and changes the list, so it works
        // on a copy.
        QCOMPARE(QStringList(obtenidas).removeDuplicates(), 0);
        // The single key is the first, and so the strongest, of the list.
        QCOMPARE(FarmaciaSesionService::usuarioKey(Json::parse(usuario.constData())), claves.first());
    }

    // The picked user has a digest of the PIN on this PC, so a refusal shows
    // that the local check did not run.
    void serverOutcome_data() {
        // An answer below 500 is final: any reply other than ok with a user is a refusal. A 5xx or
        // no answer at all hands the check to this PC, except when the body itself says the PIN is
        // wrong.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo"); // empty: nothing listens
        QTest::addColumn<QString>("resultado"); // "servidor", "local" or "rechazo"
        QTest::newRow("aceptado") << 200 << QByteArray(R"({"ok":true,"usuario":{"id":5,"rol":"encargado"}})")
                                  << "servidor";
        // An "ok" without a user does not say who was accepted, so it is a refusal and not a
        // reason to try the digest.
        QTest::newRow("ok sin usuario") << 200 << QByteArray(R"({"ok":true})") << "rechazo";
        QTest::newRow("ok falso") << 200 << QByteArray(R"({"ok":false,"error":"No"})") << "rechazo";
        QTest::newRow("401 pin incorrecto")
            << 401 << QByteArray(R"({"ok":false,"error":"PIN Incorrecto"})") << "rechazo";
        QTest::newRow("401 token vencido") << 401 << QByteArray(R"({"ok":false,"error":"Token vencido"})") << "rechazo";
        QTest::newRow("403 sesion en otro equipo")
            << 403 << QByteArray(R"({"ok":false,"error":"Sesión activa en otro dispositivo"})") << "rechazo";
        QTest::newRow("400") << 400 << QByteArray(R"({"ok":false,"error":"Falta usuario"})") << "rechazo";
        QTest::newRow("404") << 404 << QByteArray(R"({"ok":false})") << "rechazo";
        QTest::newRow("500") << 500 << QByteArray(R"({"ok":false,"error":"Error interno"})") << "local";
        QTest::newRow("503 sin json") << 503 << QByteArray("Service Unavailable") << "local";
        // The server failed with a 500 but still judged the PIN, so its verdict stands. The next
        // row reaches the same result through the message text instead of the code.
        QTest::newRow("500 con codigo de pin")
            << 500 << QByteArray(R"({"ok":false,"codigo":"PIN_INCORRECTO"})") << "rechazo";
        QTest::newRow("502 pin invalido") << 502 << QByteArray(R"({"ok":false,"error":"PIN inválido"})") << "rechazo";
        QTest::newRow("sin respuesta") << 0 << QByteArray() << "local";
        // "silencio" is a marker for the test and not a body: the server takes the request and
        // never replies.
        QTest::newRow("nunca contesta") << 0 << QByteArray("silencio") << "local";
    }
    void serverOutcome() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, resultado);
        const Json usuario = j(R"({"id":5,"usuario":"luis","nombre":"Luis"})");
        // With this digest in place the local check would succeed, so a null result can only mean
        // that it was not used.
        guardarPinSinServidor(server, QStringLiteral("4821"), usuario);

        if (cuerpo.isEmpty()) {
            testenv::usarServidorApagado();
        } else if (cuerpo == "silencio") {
            // Shortened limits keep the wait for the silent server brief.
            QVERIFY(testenv::usarServidor(server, 0.05));
            server.on("POST", kVerificar, ScriptedReply::silent());
        } else if (cuerpo.startsWith('{'))
            server.on("POST", kVerificar, ScriptedReply::json(Json::parse(cuerpo.constData()), status));
        else
            server.on("POST", kVerificar, ScriptedReply::raw(status, cuerpo));
        // Drops what the preparation sent, so the counts below belong to the one attempt that
        // follows.
        server.clearRequests();

        // The blanks around the PIN are deliberate: the server must receive "4821" without them.
        const Json r = entrar(usuario, QStringLiteral(" 4821 "));
        if (!cuerpo.isEmpty()) {
            // One request even when the server fails or stays silent: the check is not repeated
            // before turning to the digest.
            QCOMPARE(server.count(kVerificar), 1);
            QCOMPARE(server.requestsTo(kVerificar).first().json().value("pin", ""), std::string("4821"));
        }
        if (resultado == QLatin1String("rechazo")) {
            QVERIFY2(r.is_null(), r.dump().c_str());
        } else if (resultado == QLatin1String("servidor")) {
            // The role comes from the server's reply, while pharmacy 33, absent from that reply,
            // comes from the installation. An accepted PIN is also sent once to be saved.
            QCOMPARE(json::texto(json::campo(r, "rol")), QStringLiteral("encargado"));
            QCOMPARE(json::campo(r, "farmacia_id"), Json(33));
            QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/guardar")), 1);
        } else {
            // The picked record comes back as it was, with no role invented for it. Nothing is
            // sent to be saved, because the server has not confirmed this PIN.
            QCOMPARE(json::texto(json::campo(r, "usuario")), QStringLiteral("luis"));
            QVERIFY(json::campo(r, "rol").is_null());
            QCOMPARE(server.count(QStringLiteral("/api/usuarios/pin/guardar")), 0);
        }
    }

    // The length is judged after trimming: "  123 " has six characters but three digits. Such a
    // PIN is refused before any request goes out.
    void shortPinSendsNothing_data() {
        QTest::addColumn<QString>("pin");
        QTest::newRow("tres") << "123";
        QTest::newRow("tres con blancos") << "  123 ";
        QTest::newRow("vacio") << "";
    }
    void shortPinSendsNothing() {
        QFETCH(QString, pin);
        QVERIFY(entrar(j(R"({"id":5})"), pin).is_null());
        QCOMPARE(server.requests().size(), 0);
    }

    void offlineWithStoredDigest() {
        const Json usuario = j(R"({"id":5,"usuario":"luis","nombre":"Luis","rol":"cajero"})");
        guardarPinSinServidor(server, QStringLiteral("4821"), usuario);
        testenv::usarServidorApagado();

        const Json r = entrar(usuario, QStringLiteral("4821"));
        QVERIFY(r.is_object());
        // A local entry fills in the pharmacy, its tenant number and its name from the installed
        // owner, so the record can be used like one accepted by the server.
        QCOMPARE(json::campo(r, "farmacia_id"), Json(33));
        QCOMPARE(json::campo(r, "tenant_id"), Json(33));
        QCOMPARE(json::texto(json::campo(r, "farmacia_nombre")), QStringLiteral("Botica Sol"));
        // A wrong PIN and another user are both refused, so the success above was due to this
        // digest and this PIN together.
        QVERIFY(entrar(usuario, QStringLiteral("4822")).is_null());
        QVERIFY(entrar(j(R"({"id":6,"usuario":"otro"})"), QStringLiteral("4821")).is_null());
    }

    // Which record a digest saved for one record may open.
    void digestOpensOnlyItsUser_data() {
        // A name is a weak key: it opens a card only when the picked record has nothing stronger.
        // As soon as that record has an id, user name or mail, one of those must match what was
        // saved.
        QTest::addColumn<QByteArray>("guardado");
        QTest::addColumn<QByteArray>("elegido");
        QTest::addColumn<bool>("entra");
        QTest::newRow("mismo nombre, otro id")
            << QByteArray(R"({"id":1,"nombre":"Ana"})") << QByteArray(R"({"id":2,"nombre":"Ana"})") << false;
        QTest::newRow("mismo nombre, otro usuario") << QByteArray(R"({"usuario":"ana1","nombre":"Ana"})")
                                                    << QByteArray(R"({"usuario":"ana2","nombre":"Ana"})") << false;
        QTest::newRow("mismo nombre, con correo") << QByteArray(R"({"id":1,"nombre":"Ana"})")
                                                  << QByteArray(R"({"correo":"ana@x.mx","nombre":"Ana"})") << false;
        // A record without usable fields is saved under "usuario:local". That shared key must not
        // open the card of somebody with an id or a mail.
        QTest::newRow("local no abre un id") << QByteArray("{}") << QByteArray(R"({"id":9})") << false;
        QTest::newRow("local no abre un correo")
            << QByteArray(R"({"nombre":""})") << QByteArray(R"({"correo":"x@x.mx"})") << false;
        // The pick has no id, but "Ana" and " ANA " both become usuario:ana, which was saved along
        // with the id.
        QTest::newRow("mismo usuario en otra forma")
            << QByteArray(R"({"id":1,"usuario":"Ana"})") << QByteArray(R"({"usuario":" ANA ","nombre":"Ana"})") << true;
        QTest::newRow("mismo id") << QByteArray(R"({"id":1,"nombre":"Ana"})")
                                  << QByteArray(R"({"id":1,"nombre":"Ana María"})") << true;
        // The saved record had an id as well, but the pick offers just a name, so the name is
        // allowed to decide.
        QTest::newRow("solo nombre con solo nombre")
            << QByteArray(R"({"id":1,"nombre":"Ana"})") << QByteArray(R"({"nombre":"ana"})") << true;
    }
    void digestOpensOnlyItsUser() {
        QFETCH(QByteArray, guardado);
        QFETCH(QByteArray, elegido);
        QFETCH(bool, entra);
        guardarPinSinServidor(server, QStringLiteral("5555"), Json::parse(guardado.constData()));
        testenv::usarServidorApagado();
        QCOMPARE(entrar(Json::parse(elegido.constData()), QStringLiteral("5555")).is_object(), entra);
        // The question whether a user has a PIN must follow the same rule as the check, or a card
        // would show a PIN that cannot open it.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::tienePinUsuario(Json::parse(elegido.constData()))), entra);
    }

    void tokenStaysWithItsUser() {
        const Json ana = j(R"({"id":11,"usuario":"ana","nombre":"Ana"})");
        const Json beto = j(R"({"id":12,"usuario":"beto","nombre":"Beto"})");
        // Beto gets a digest in advance so that he can enter later without the server. Ana gets
        // hers from the accepted PIN below.
        guardarPinSinServidor(server, QStringLiteral("2222"), beto);

        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-ana","usuario":{"id":11}})")));
        // This entry leaves three things behind: the token, its attribution to id 11 and a digest
        // of "1111". The offline entry further down depends on that digest.
        QVERIFY(entrar(ana, QStringLiteral("1111")).is_object());
        QCOMPARE(token(), QStringLiteral("tok-ana"));
        QVERIFY(tokenDe(ana));
        QVERIFY(!tokenDe(beto));

        // Ana again, offline: her own token stays.
        testenv::usarServidorApagado();
        QVERIFY(entrar(ana, QStringLiteral("1111")).is_object());
        QCOMPARE(token(), QStringLiteral("tok-ana"));

        // Beto offline: he must not work under Ana's token.
        QVERIFY(entrar(beto, QStringLiteral("2222")).is_object());
        // The token is removed as soon as Beto enters, not when he is activated.
        QCOMPARE(token(), QString());
        QVERIFY(!tokenDe(ana));
    }

    // The attribution holds for one particular token. When another is stored by a different path,
    // the note about Ana must not carry over to it.
    void tokenReplacedElsewhereIsNoLongerAttributed() {
        const Json ana = j(R"({"id":11,"usuario":"ana"})");
        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-ana","usuario":{"id":11}})")));
        QVERIFY(entrar(ana, QStringLiteral("1111")).is_object());
        QVERIFY(tokenDe(ana));
        // Saves a token without saying whose it is, as opposed to the path through an accepted
        // PIN.
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-de-otro")));
        QVERIFY(!tokenDe(ana));

        // Making someone current drops a token that is not theirs.
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(ana));
        // The unattributed token is dropped before the activity mark goes out, which is why that
        // request carries no Authorization header.
        QCOMPARE(token(), QString());
        QCOMPARE(server.last().path, QStringLiteral("/api/usuarios/actividad"));
        QVERIFY(!server.last().hasHeader("Authorization"));
    }

    // The end of a turn with a secure store that fails: the in-use mark goes
    // out and the user is forgotten first, the stored token is no longer
    // anyone's, and then the store's error is passed on.
    void endOfTurnWhenTheSecureStoreFails_data() {
        // The end of a turn deletes the token and the note of its user. Each row makes one of
        // those two deletions fail.
        QTest::addColumn<QString>("clave");
        QTest::newRow("el token") << AuthSessionStorage::_tokenKey();
        QTest::newRow("el usuario del token") << AuthSessionStorage::_tokenUsuarioKey();
    }
    void endOfTurnWhenTheSecureStoreFails() {
        QFETCH(QString, clave);
        const Json ana = j(R"({"id":11,"usuario":"ana","nombre":"Ana"})");
        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-ana","usuario":{"id":11}})")));
        // A complete turn is opened, so there is a current user to forget and a mark to withdraw.
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(entrar(ana, QStringLiteral("1111"))));
        QVERIFY(tokenDe(ana));
        // The activation sent its own mark; without clearing, two would be found below.
        server.clearRequests();

        QString error;
        {
            // The failure is limited to this block, so the later checks work on a store that
            // answers normally.
            FalloAlmacenSeguro falla(FalloAlmacenSeguro::al(SecureStore::Operacion::Borrar, clave));
            error = pruebas::errorAlTerminar(FarmaciaSesionService::cerrarUsuarioActual());
        }
        QVERIFY2(error.startsWith(QStringLiteral("SecureStorageException: delete ") + clave), qPrintable(error));
        const QList<RecordedRequest> marcas = server.requestsTo(QStringLiteral("/api/usuarios/actividad"));
        QCOMPARE(marcas.size(), 1);
        // The default is true, so a request without the field fails the check instead of passing
        // as false.
        QCOMPARE(marcas.first().json().value("en_uso", true), false);
        QVERIFY(ApiService::usuarioActual().is_null());
        // Whatever stayed in the store, no later start takes it for Ana's.
        QVERIFY(!tokenDe(ana));
    }

    // The server said yes, but this PC cannot keep what goes with it: the
    // user enters all the same and the failure is logged.
    void keepingFailsButTheServersYesStands_data() {
        // One row fails when the PIN digests are written, the other when the token's user is
        // noted. Each has its own log line, so both paths are told apart.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("registro");
        QTest::newRow("los digestos del PIN")
            << PinesLocales::_prefijo() << "No se pudo guardar el PIN en este equipo: SecureStorageException: write ";
        QTest::newRow("el usuario del token") << AuthSessionStorage::_tokenUsuarioKey()
                                              << "No se pudo registrar el usuario del token: "
                                                 "SecureStorageException: write ";
    }
    void keepingFailsButTheServersYesStands() {
        QFETCH(QString, clave);
        QFETCH(QString, registro);
        QStringList lineas;
        // The lambda holds a reference to the local list, so the output has to be restored below
        // before the list goes out of scope.
        ApiService::_fijarSalidaLog([&lineas](const QString &linea) { lineas << linea; });
        const Json ana = j(R"({"id":11,"usuario":"ana","nombre":"Ana"})");
        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-ana","usuario":{"id":11}})")));
        Json aceptada;
        {
            FalloAlmacenSeguro falla(FalloAlmacenSeguro::al(SecureStore::Operacion::Escribir, clave));
            aceptada = entrar(ana, QStringLiteral("1111"));
        }
        ApiService::_fijarSalidaLog({});
        // The accepted record must still be Ana's: a failed write may cost a later offline entry,
        // but not this one.
        QCOMPARE(FarmaciaSesionService::usuarioKey(aceptada), QStringLiteral("id:11"));
        // Compares just the beginning of a line, because what follows comes from the store, and
        // accepts it at any position among the other log lines.
        QVERIFY2(std::any_of(lineas.cbegin(), lineas.cend(), [&](const QString &l) { return l.startsWith(registro); }),
                 qPrintable(lineas.join(QLatin1Char('\n'))));
    }

    void activationAndEndOfTurn() {
        const Json ana = j(R"({"id":11,"usuario":"ana","nombre":"Ana"})");
        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-ana","usuario":{"id":11}})")));
        // The reply to the mark carries a right that the PIN reply lacked. It must end up in the
        // current user.
        server.on("POST", QStringLiteral("/api/usuarios/actividad"),
                  ScriptedReply::json(j(R"({"ok":true,"usuario":{"id":11,"puede_vender":true}})")));
        const Json aceptada = entrar(ana, QStringLiteral("1111"));
        // Removes the PIN traffic so that the first activity mark can be counted alone.
        server.clearRequests();

        QCoro::waitFor(FarmaciaSesionService::activarUsuario(aceptada));
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/actividad")), 1);
        const RecordedRequest marca = server.last();
        // The mark is sent under the token that came with the PIN, which therefore has to be
        // stored before the activation.
        QCOMPARE(marca.header("Authorization"), QByteArray("Bearer tok-ana"));
        QCOMPARE(marca.json().value("en_uso", false), true);
        // The defaults false and 0 differ from the expected values, so a missing field cannot
        // pass.
        QCOMPARE(marca.json().value("farmacia_id", 0), 33);
        QCOMPARE(ApiService::usuarioActualId(), 11);
        // The reply is merged into the user and does not replace it: the new right is there and
        // tenant_id 33 is kept.
        QCOMPARE(json::campo(ApiService::usuarioActual(), "puede_vender"), Json(true));
        QCOMPARE(json::campo(ApiService::usuarioActual(), "tenant_id"), Json(33));

        // The end of the turn: the mark goes out, then token and user go.
        testenv::usarServidorApagado();
        // The server is off, so the mark cannot arrive. The token and the user must go all the
        // same.
        QCoro::waitFor(FarmaciaSesionService::cerrarUsuarioActual());
        QCOMPARE(token(), QString());
        QVERIFY(ApiService::usuarioActual().is_null());
        // Ending a turn is not forgetting the installation: the pharmacy stays 33 and the digest
        // still lets Ana enter without the server.
        QCOMPARE(ApiService::farmaciaActualId(), 33);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QVERIFY(entrar(ana, QStringLiteral("1111")).is_object());
    }

    void digestForm() {
        // Has to live through the saves below, because the stored text is expected to name 100000
        // iterations.
        const IteracionesReales reales;
        const Json luis = j(R"({"id":5,"usuario":"luis"})");
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        // The user has an entry for each identity key, here id:5 and usuario:luis, which makes it
        // possible to compare two digests of one PIN.
        const QString primero = QCoro::waitFor(SecureStore::leer(PinesLocales::_claveEntrada("id:5"))).value_or("");
        const QString otraClave =
            QCoro::waitFor(SecureStore::leer(PinesLocales::_claveEntrada("usuario:luis"))).value_or("");
        // The text has four parts divided by "$": the method, the iterations, the salt and the
        // digest. section('$', 2, 2) below therefore takes the salt.
        QVERIFY2(primero.startsWith(QStringLiteral("pbkdf2_sha256$100000$")), qPrintable(primero));
        QVERIFY(!primero.contains(QStringLiteral("4821")));
        // Every digest has its own salt, even for the same PIN.
        QVERIFY(primero.section('$', 2, 2) != otraClave.section('$', 2, 2));
        // Saving the same PIN again must draw a new salt instead of reusing the stored one.
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        const QString segundo = QCoro::waitFor(SecureStore::leer(PinesLocales::_claveEntrada("id:5"))).value_or("");
        QVERIFY(primero.section('$', 2, 2) != segundo.section('$', 2, 2));
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::_validarPinLocal(luis, QStringLiteral("4821"))));
    }

    // A local PIN digest as earlier versions stored it still opens its card.
    void digestStoredEarlierStillOpens() {
        // This entry names 60000 iterations and not 100000. It opens because the count is read
        // from the stored text, so raising the count for new digests does not shut out old ones.
        QCoro::waitFor(SecureStore::escribir(
            PinesLocales::_claveEntrada("id:5"),
            QStringLiteral(
                "pbkdf2_sha256$60000$AQIDBAUGBwgJCgsMDQ4PEA==$dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA=")));
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::_validarPinLocal(j(R"({"id":5})"), QStringLiteral("4821"))));
        // A PIN that differs in its last digit fails, which shows that the digest is really
        // computed for this form.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::_validarPinLocal(j(R"({"id":5})"), QStringLiteral("4822"))));
    }

    // The rows, one for each byte position to change, come from a shared helper that fills the
    // "indice" column.
    void digestWithOneByteChangedDoesNotOpen_data() { filasDeUnByteCambiado(); }
    void digestWithOneByteChangedDoesNotOpen() {
        QFETCH(int, indice);
        const Json luis = j(R"({"id":5})");
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        // Checked before the change, so the refusal afterwards can be put down to the altered byte
        // alone.
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::_validarPinLocal(luis, QStringLiteral("4821"))));
        const QString entrada = PinesLocales::_claveEntrada("id:5");
        const QString digest = QCoro::waitFor(SecureStore::leer(entrada)).value_or("");
        // Writes the altered text straight into the store, under the same entry, without going
        // through the saving of a PIN.
        QCoro::waitFor(SecureStore::escribir(entrada, conByteCambiado(digest, indice)));
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::_validarPinLocal(luis, QStringLiteral("4821"))));
    }

    // Two saves at once must not lose each other's entries from the index,
    // or forgetting the installation could not find them.
    void concurrentSavesKeepEveryEntry() {
        // A QCoro task starts running when it is called, so both saves are under way before either
        // is waited for. Creating the second after waiting for the first would not test the
        // overlap.
        QCoro::Task<> primero = PinesLocales::guardar({QStringLiteral("id:21")}, QStringLiteral("1111"));
        QCoro::Task<> segundo = PinesLocales::guardar({QStringLiteral("id:22")}, QStringLiteral("2222"));
        QCoro::waitFor(primero);
        QCoro::waitFor(segundo);
        // The index holds entry ids derived from the keys, not the keys themselves. If one save
        // wrote back a list read before the other finished, one id would be missing.
        QCOMPARE(QCoro::waitFor(PinesLocales::indice()),
                 (QSet<QString>{PinesLocales::_idEntrada("id:21"), PinesLocales::_idEntrada("id:22")}));
        // Forgetting relies on that index, so an empty store here confirms that it led to both
        // entries.
        QCoro::waitFor(PinesLocales::olvidarTodos());
        QCOMPARE(QCoro::waitFor(PinesLocales::_entradasSeguras()), QStringList());
    }

    // Only this program's own digest form opens a card: not the older
    // constant-salt SHA-256 map, in either store, and not a digest moved
    // under another user's key.
    void otherDigestFormsDoNotOpen() {
        const Json luis = j(R"({"id":5})");
        const Json rosa = j(R"({"id":6})");
        // The older form is one plain SHA-256 over key, PIN and a fixed text. The PIN is the right
        // one, so a refusal is due to the form and not to the value.
        const QString viejo = QString::fromLatin1(
            QCryptographicHash::hash("id:5|4821|BoticelSalt16chr", QCryptographicHash::Sha256).toHex());
        const QString mapa = QString::fromStdString(Json{{"id:5", viejo.toStdString()}}.dump());
        Preferencias::abrir()->setValue(FarmaciaSesionService::_keyPins(), mapa);
        QCoro::waitFor(SecureStore::escribir(FarmaciaSesionService::_keyPins(), mapa));
        // The old value is also placed where a current digest belongs, so the check must look at
        // its form and not just find an entry.
        QCoro::waitFor(SecureStore::escribir(PinesLocales::_claveEntrada("id:5"), viejo));
        testenv::usarServidorApagado();
        QVERIFY(entrar(luis, QStringLiteral("4821")).is_null());
        // After this attempt the older map is gone from the preferences, although the PIN was
        // refused.
        QVERIFY(!Preferencias::abrir()->contains(FarmaciaSesionService::_keyPins()));

        testenv::usarServidor(server);
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        const auto digest = QCoro::waitFor(SecureStore::leer(PinesLocales::_claveEntrada("id:5")));
        // Rosa's entry now holds an exact copy of Luis's digest. The same PIN opens his card and
        // not hers, so the user's key is part of what is digested.
        QCoro::waitFor(SecureStore::escribir(PinesLocales::_claveEntrada("id:6"), digest.value_or("")));
        testenv::usarServidorApagado();
        QVERIFY(entrar(luis, QStringLiteral("4821")).is_object());
        QVERIFY(entrar(rosa, QStringLiteral("4821")).is_null());
        // Saving PINs retires the older single map from the secure store.
        QVERIFY(!QCoro::waitFor(SecureStore::leer(FarmaciaSesionService::_keyPins())).has_value());
    }

    // Neither the PIN nor any digest is readable in a file outside the
    // keyring: not in the preferences, not in any cache.
    void pinsAreNotOnDiskOutsideTheSecureStore() {
        const Json luis = j(R"({"id":5,"usuario":"luis","correo":"luis@botica.mx","nombre":"Luis"})");
        const QString legado = QStringLiteral("deadbeefcafe0123456789legado");
        // A recognisable old value is put in the preferences, so the search below also proves that
        // it was removed from there.
        Preferencias::abrir()->setValue(FarmaciaSesionService::_keyPins(),
                                        QString::fromStdString(Json{{"id:5", legado.toStdString()}}.dump()));
        server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"token":"tok-luis","usuario":{"id":5}})")));
        // The PIN is longer than in other tests, which makes a chance match in an unrelated file
        // unlikely.
        QVERIFY(entrar(luis, QStringLiteral("739148")).is_object());
        server.on("GET", QStringLiteral("/api/usuarios/seleccion"),
                  ScriptedReply::json(Json{{"ok", true}, {"usuarios", Json::array({luis})}}));
        // Fills the cache of selectable users, one of the files in which a digest might be left by
        // mistake.
        QCoro::waitFor(FarmaciaSesionService::usuariosParaSeleccion());

        QStringList buscados{QStringLiteral("739148"), legado};
        for (const QString &entrada : QCoro::waitFor(PinesLocales::_entradasSeguras())) {
            const QString valor = QCoro::waitFor(SecureStore::leer(entrada)).value_or("");
            // The store also holds entries that are not digests, such as the index. Their text is
            // not secret in this sense and is not searched for.
            if (valor.startsWith(QStringLiteral("pbkdf2_sha256$"))) {
                buscados << valor << valor.section('$', 2, 2) << valor.section('$', 3, 3);
                // The digest is also searched for in hexadecimal, since a copy written in another
                // encoding would escape a search for the Base64 text.
                buscados << QString::fromLatin1(QByteArray::fromBase64(valor.section('$', 3, 3).toLatin1()).toHex());
            }
        }
        // The list starts with two texts. If no digest was found the search would prove little, so
        // at least one more is required.
        QVERIFY(buscados.size() > 2);

        const QString llavero = QDir::homePath() + QStringLiteral("/.local/share/keyrings");
        // Set once a file with the owner's key is read. Without it the test would pass even if the
        // walk never reached the preferences.
        bool preferenciasLeidas = false;
        // Hidden entries must be asked for explicitly, because settings and caches usually lie in
        // folders whose names begin with a dot.
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            // The keyring is where the digests belong, so its files are left out.
            if (ruta.startsWith(llavero))
                continue;
            QFile archivo(ruta);
            if (!archivo.open(QIODevice::ReadOnly))
                continue;
            const QByteArray contenido = archivo.readAll();
            preferenciasLeidas = preferenciasLeidas || contenido.contains("owner_usuario_v1");
            for (const QString &buscado : buscados)
                QVERIFY2(!contenido.contains(buscado.toUtf8()), qPrintable(ruta + QStringLiteral(": ") + buscado));
        }
        QVERIFY(preferenciasLeidas);
    }

    // The wait after each failure past the limit: 30 s, doubling, 15 min at most.
    void esperaTrasFallos_data() {
        // The wait is 30 s doubled for each failure beyond the limit. With a limit of 5, nine
        // failures give 30 x 16 = 480 s, and ten would give 960 s, which is cut to 900.
        QTest::addColumn<int>("fallidos");
        QTest::addColumn<int>("limite");
        QTest::addColumn<int>("segundos");
        QTest::newRow("bajo el limite") << 4 << 5 << 0;
        QTest::newRow("en el limite") << 5 << 5 << 30;
        QTest::newRow("uno mas") << 6 << 5 << 60;
        QTest::newRow("dos mas") << 7 << 5 << 120;
        QTest::newRow("cuatro mas") << 9 << 5 << 480;
        QTest::newRow("tope") << 10 << 5 << 900;
        // 495 doublings would overflow an integer, so the cap must hold without computing the full
        // power.
        QTest::newRow("muchos") << 500 << 5 << 900;
        // With a limit of 1 the first failure already makes the user wait.
        QTest::newRow("limite de uno") << 1 << 1 << 30;
    }
    void esperaTrasFallos() {
        QFETCH(int, fallidos);
        QFETCH(int, limite);
        QFETCH(int, segundos);
        QCOMPARE(IntentosPin::esperaTras(fallidos, limite).count(), qint64(segundos));
    }

    // The pharmacy's limit from its cached security settings.
    void limiteDeLaFarmacia_data() {
        // 5 is the answer whenever the cached settings give no usable number, be it missing, 0 or
        // 11.
        QTest::addColumn<QByteArray>("modulo"); // empty: nothing cached
        QTest::addColumn<int>("limite");
        QTest::newRow("sin modulo") << QByteArray() << 5;
        QTest::newRow("modulo vacio") << QByteArray("{}") << 5;
        QTest::newRow("intentos") << QByteArray(R"({"bloquear_tras_intentos":true,"intentos_permitidos":3})") << 3;
        // A number given as text is accepted, and the setting that switches the lock on may be
        // missing.
        QTest::newRow("intentos en texto") << QByteArray(R"({"intentos_permitidos":"7"})") << 7;
        // Switching the lock off does not remove the limit: the 2 is ignored and the usual 5
        // applies.
        QTest::newRow("bloqueo apagado") << QByteArray(R"({"bloquear_tras_intentos":false,"intentos_permitidos":2})")
                                         << 5;
        QTest::newRow("cero") << QByteArray(R"({"intentos_permitidos":0})") << 5;
        QTest::newRow("once") << QByteArray(R"({"intentos_permitidos":11})") << 5;
    }
    void limiteDeLaFarmacia() {
        QFETCH(QByteArray, modulo);
        QFETCH(int, limite);
        QTemporaryDir carpeta;
        LocalDb::fijarCarpeta(carpeta.path());
        if (!modulo.isEmpty())
            ConfiguracionOfflineDb::guardarCache(Json::parse(modulo.constData()), 33,
                                                 ConfiguracionOfflineDb::kModuloSeguridad);
        QCOMPARE(IntentosPin::limite(33), limite);
        // Nothing is cached for pharmacy 34, so the setting of 33 must not reach it.
        QCOMPARE(IntentosPin::limite(34), 5);
        // Takes the database away from the temporary folder before that folder is deleted at the
        // end of the function.
        LocalDb::fijarCarpeta({});
    }

    // Wrong PINs are counted per user; past the limit no PIN is checked at
    // all (not even the right one, with or without the server) until the
    // wait is over, and each further failure doubles it. The count lives
    // in the preferences with its time.
    void fallosSeguidosEsperan_data() {
        QTest::addColumn<bool>("conServidor");
        QTest::newRow("el servidor rechaza") << true;
        QTest::newRow("sin servidor") << false;
    }
    void fallosSeguidosEsperan() {
        QFETCH(bool, conServidor);
        // All waits are measured against this fixed clock, so the test moves time by hand and
        // never sleeps.
        RelojFijo reloj(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        const Json luis = j(R"({"id":5,"usuario":"luis","nombre":"Luis"})");
        const Json ana = j(R"({"id":11,"usuario":"ana","nombre":"Ana"})");
        // The right PIN is stored on this PC, so in both rows it would open the card if it were
        // checked during the wait.
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        if (conServidor)
            server.on(
                "POST", kVerificar,
                ScriptedReply::json(j(R"({"ok":false,"codigo":"PIN_INCORRECTO","error":"PIN incorrecto"})"), 401));
        else
            testenv::usarServidorApagado();
        server.clearRequests();

        // Up to the fifth attempt there is no wait beforehand, and each refusal adds exactly one
        // to the count.
        for (int i = 1; i <= 5; ++i) {
            QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(0));
            QVERIFY(entrar(luis, QStringLiteral("1000")).is_null());
            QCOMPARE(IntentosPin::fallidos(QStringLiteral("id:5")), i);
        }
        // With the server each attempt is put to it once. Without it nothing can be recorded, so
        // the same count is 0.
        QCOMPARE(server.count(kVerificar), conServidor ? 5 : 0);
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(30));
        // Kept where a restart finds it, with the time of the last failure.
        const Json guardado = Json::parse(Preferencias::abrir()->value(IntentosPin::_key()).toString().toStdString());
        QCOMPARE(json::campo(json::campo(guardado, "id:5"), "fallidos"), Json(5));
        // The time is written in UTC with milliseconds, as ISO text.
        QCOMPARE(json::texto(json::campo(json::campo(guardado, "id:5"), "ultimo")),
                 QStringLiteral("2026-03-02T10:00:00.000Z"));

        // While waiting even the right PIN is not checked, and nothing is sent.
        QVERIFY(entrar(luis, QStringLiteral("4821")).is_null());
        QCOMPARE(server.count(kVerificar), conServidor ? 5 : 0);
        // An attempt during the wait does not count as a failure, so trying again too early does
        // not lengthen it.
        QCOMPARE(IntentosPin::fallidos(QStringLiteral("id:5")), 5);
        // Another user is not held up.
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(ana), qint64(0));

        // The last failure was at 10:00:00 and the wait is 30 s, so at 10:00:29 one second is left
        // and at 10:00:30 none.
        reloj.fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 29), Qt::UTC));
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(1));
        reloj.fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30), Qt::UTC));
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(0));
        // The sixth failure, one past the limit, doubles the wait to 60 s, counted from 10:00:30.
        QVERIFY(entrar(luis, QStringLiteral("1000")).is_null());
        QCOMPARE(server.count(kVerificar), conServidor ? 6 : 0);
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(60));
        // A clock set back does not shorten the wait.
        reloj.fijar(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // The clock is now almost a day before the last failure. The full 60 s remain: no less,
        // but also not a day more.
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(60));

        // After the wait, the right PIN enters and clears the count.
        reloj.fijar(QDateTime(QDate(2026, 3, 2), QTime(10, 1, 30), Qt::UTC));
        if (conServidor)
            server.on("POST", kVerificar, ScriptedReply::json(j(R"({"ok":true,"usuario":{"id":5}})")));
        QVERIFY(entrar(luis, QStringLiteral("4821")).is_object());
        // Success clears the count completely, so the next wrong PIN starts again at one.
        QCOMPARE(IntentosPin::fallidos(QStringLiteral("id:5")), 0);
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(0));
    }

    // The limit is the pharmacy's, from the settings this PC has cached.
    void limiteCacheadoDeLaFarmacia() {
        // A limit of 2 differs from the usual 5, so the wait after the second failure proves that
        // the cached setting is used by the real check and not just by IntentosPin::limite().
        RelojFijo reloj(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        QTemporaryDir carpeta;
        LocalDb::fijarCarpeta(carpeta.path());
        ConfiguracionOfflineDb::guardarCache(j(R"({"bloquear_tras_intentos":true,"intentos_permitidos":2})"), 33,
                                             ConfiguracionOfflineDb::kModuloSeguridad);
        const Json luis = j(R"({"id":5,"usuario":"luis"})");
        testenv::usarServidorApagado();
        QVERIFY(entrar(luis, QStringLiteral("1000")).is_null());
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(0));
        QVERIFY(entrar(luis, QStringLiteral("1000")).is_null());
        // Two failures with a limit of 2 is exactly at the limit, which gives the first step of 30
        // s.
        QCOMPARE(FarmaciaSesionService::segundosDeEsperaPin(luis), qint64(30));
        LocalDb::fijarCarpeta({});
    }

    // A PIN only this PC's digest accepted is put to the server once it
    // answers: its yes ends the wait, its no ends the turn (and counts as a
    // failed PIN), a server still away leaves it waiting.
    void pinLocalSeConfirmaConElServidor_data() {
        // "sigue" says whether the PIN is still waiting afterwards. A yes or a no settles it, and
        // the 503 does not. A deactivated user is a refusal just like a wrong PIN.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<bool>("sigue");
        QTest::newRow("acepta") << 200 << QByteArray(R"({"ok":true,"token":"tok-luis","usuario":{"id":5}})")
                                << int(ConfirmacionPin::confirmada) << false;
        QTest::newRow("pin incorrecto") << 401 << QByteArray(R"({"ok":false,"codigo":"PIN_INCORRECTO"})")
                                        << int(ConfirmacionPin::rechazada) << false;
        QTest::newRow("usuario desactivado") << 403 << QByteArray(R"({"ok":false,"error":"Usuario inactivo"})")
                                             << int(ConfirmacionPin::rechazada) << false;
        QTest::newRow("falla del servidor")
            << 503 << QByteArray(R"({"ok":false})") << int(ConfirmacionPin::sinRespuesta) << true;
    }
    void pinLocalSeConfirmaConElServidor() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, resultado);
        QFETCH(bool, sigue);
        const Json luis = j(R"({"id":5,"usuario":"luis","nombre":"Luis"})");
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        testenv::usarServidorApagado();
        const Json aceptado = entrar(luis, QStringLiteral("4821"));
        QVERIFY(aceptado.is_object());
        // Entering by the digest alone leaves the PIN remembered until the server has judged it.
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(aceptado));
        // With the server still off, asking changes nothing: the result says there was no answer
        // and the PIN goes on waiting.
        QCOMPARE(int(QCoro::waitFor(FarmaciaSesionService::confirmarPinPendiente())),
                 int(ConfirmacionPin::sinRespuesta));
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());

        testenv::usarServidor(server);
        server.on("POST", kVerificar, ScriptedReply::json(Json::parse(cuerpo.constData()), status));
        // Starts the count anew, so the one check below is the confirmation and not an earlier
        // attempt.
        server.clearRequests();
        // Until the server has the PIN, no request goes out under the session.
        QVERIFY(!ApiService::okVerdadero(QCoro::waitFor(ApiService::marcarUsuarioActualEnUso(true))));
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(int(QCoro::waitFor(FarmaciaSesionService::confirmarPinPendiente())), resultado);
        QCOMPARE(server.count(kVerificar), 1);
        // The user is not asked again: the PIN typed at the entry is the one sent.
        QCOMPARE(server.requestsTo(kVerificar).last().json().value("pin", ""), std::string("4821"));
        // Only a confirmed turn sends under its token; a refused one sends
        // nothing until it ends.
        QCoro::waitFor(ApiService::marcarUsuarioActualEnUso(true));
        QCOMPARE(server.count(kActividad), resultado == int(ConfirmacionPin::confirmada) ? 1 : 0);
        QCOMPARE(FarmaciaSesionService::hayPinPorConfirmar(), sigue);
        if (resultado == int(ConfirmacionPin::confirmada)) {
            // The confirmation does what an online entry would have done: it stores the token and
            // attributes it to the user.
            QCOMPARE(token(), QStringLiteral("tok-luis"));
            QVERIFY(tokenDe(luis));
        }
        // The refused PIN counts as one failure although it was accepted locally before. No answer
        // counts as none.
        QCOMPARE(IntentosPin::fallidos(QStringLiteral("id:5")), resultado == int(ConfirmacionPin::rechazada) ? 1 : 0);
        // Once settled, asking again finds nothing waiting, so a repeated call is harmless.
        if (!sigue)
            QCOMPARE(int(QCoro::waitFor(FarmaciaSesionService::confirmarPinPendiente())),
                     int(ConfirmacionPin::ninguna));
        QCoro::waitFor(FarmaciaSesionService::cerrarUsuarioActual());
        // Its end as well: a turn without the server's yes marks nothing.
        QCOMPARE(server.count(kActividad), resultado == int(ConfirmacionPin::confirmada) ? 2 : 0);
        // The end of the turn clears whatever was still open, including the PIN that the 503 left
        // waiting and the state of an unconfirmed or refused turn.
        QVERIFY(!FarmaciaSesionService::hayPinPorConfirmar());
        QVERIFY(!FarmaciaSesionService::turnoSinConfirmar());
        QCOMPARE(token(), QString());
    }

    // This PC's copy of a cashier's row says "admin" with the owner's flags.
    // Once the server takes the PIN, online at the selection screen or when
    // it confirms a PIN only the digest took, the user's role and rights are
    // the server's: from its reply, or from a fresh read of the user when the
    // reply names no role; the copy's are gone either way.
    void derechosDelServidorAlAceptarElPin_data() {
        // Four replies are tried on each of the two paths. "esperado" lists the rights that must
        // be left, and "{}" means none: when neither the reply nor "/api/me" gives this user's
        // role, the local copy's role is not used as a substitute.
        QTest::addColumn<bool>("confirmacion");
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<QByteArray>("me"); // empty: "/api/me" fails
        QTest::addColumn<QByteArray>("esperado");
        const QByteArray cajero = R"({"id":5,"usuario":"luis","rol":"cajero","puede_vender":true})";
        const QByteArray conCajero = R"({"ok":true,"token":"tok-luis","usuario":)" + cajero + "}";
        // A user with nothing but an id confirms who it is without a role, which makes a second
        // read necessary.
        const QByteArray sinRol = R"({"ok":true,"token":"tok-luis","usuario":{"id":5}})";
        // A well-formed answer about id 6. Its "admin" must not be given to user 5, so it is
        // treated as no reading at all.
        const QByteArray otro = R"({"ok":true,"usuario":{"id":6,"usuario":"otra","rol":"admin"}})";
        for (const bool confirmacion : {false, true}) {
            const char *camino = confirmacion ? "al confirmar" : "en linea";
            QTest::addRow("%s: la respuesta trae el rol", camino)
                << confirmacion << conCajero << QByteArray() << QByteArray(R"({"rol":"cajero","puede_vender":true})");
            QTest::addRow("%s: sin rol, lo da /api/me", camino)
                << confirmacion << sinRol << (R"({"ok":true,"usuario":)" + cajero + "}")
                << QByteArray(R"({"rol":"cajero","puede_vender":true})");
            QTest::addRow("%s: sin rol ni lectura", camino)
                << confirmacion << sinRol << QByteArray() << QByteArray("{}");
            QTest::addRow("%s: /api/me de otra persona", camino) << confirmacion << sinRol << otro << QByteArray("{}");
        }
    }
    void derechosDelServidorAlAceptarElPin() {
        QFETCH(bool, confirmacion);
        QFETCH(QByteArray, respuesta);
        QFETCH(QByteArray, me);
        QFETCH(QByteArray, esperado);
        // The copy has a high role, single flags and a nested permission object, so that each kind
        // of right has something to lose.
        const Json editado = j(R"({"id":5,"usuario":"luis","nombre":"Luis","rol":"admin","es_super_admin":true,
            "es_propietario_farmacia":true,"puede_configuracion":true,"puede_gestionar_usuarios":true,
            "puede_multisucursal":true,"permisos":{"puede_configuracion":true}})");
        guardarPinSinServidor(server, QStringLiteral("4821"), editado);
        server.on("POST", kVerificar, ScriptedReply::json(Json::parse(respuesta.constData())));
        server.on("GET", QStringLiteral("/api/me"),
                  me.isEmpty() ? ScriptedReply::json(j(R"({"ok":false,"error":"fallo"})"), 500)
                               : ScriptedReply::json(Json::parse(me.constData())));

        Json usuario;
        if (confirmacion) {
            testenv::usarServidorApagado();
            const Json aceptado = entrar(editado, QStringLiteral("4821"));
            QCoro::waitFor(FarmaciaSesionService::activarUsuario(aceptado));
            // Until the server is asked, the turn runs on the copy's rights. This makes sure there
            // is something for the confirmation to take away.
            QVERIFY(ApiService::esAdmin());
            testenv::usarServidor(server);
            server.clearRequests();
            QCOMPARE(int(QCoro::waitFor(FarmaciaSesionService::confirmarPinPendiente())),
                     int(ConfirmacionPin::confirmada));
            // The confirmation corrects the current user in place, so the result is read from
            // there and not from the returned value.
            usuario = ApiService::usuarioActual();
        } else {
            server.clearRequests();
            usuario = entrar(editado, QStringLiteral("4821"));
        }

        // What is not a right survives: the name comes from the local copy and the pharmacy from
        // the installation.
        QCOMPARE(json::texto(json::campo(usuario, "nombre")), QStringLiteral("Luis"));
        QCOMPARE(json::campo(usuario, "farmacia_id"), Json(33));
        Json derechos = Json::object();
        // Collects all fields that look like a right, by name or prefix, instead of checking a
        // fixed list. A leftover such as es_super_admin would therefore appear in the comparison.
        for (const auto &[clave, valor] : usuario.items()) {
            if (clave == "rol" || clave == "permisos" || clave.starts_with("es_") || clave.starts_with("puede_"))
                derechos[clave] = valor;
        }
        QCOMPARE(QString::fromStdString(derechos.dump()), QString::fromLatin1(esperado));
        // A user object with one field is the reply without a role, the one case in which
        // "/api/me" has to be read. With a role in the reply that request would be needless.
        const bool leyo = json::campo(Json::parse(respuesta.constData()), "usuario").size() == 1;
        QCOMPARE(server.count(QStringLiteral("/api/me")), leyo ? 1 : 0);
        // The read uses the token from the same reply, so it asks about the person just accepted.
        if (leyo)
            QCOMPARE(server.requestsTo(QStringLiteral("/api/me")).first().header("Authorization"),
                     QByteArray("Bearer tok-luis"));
        // The online path is not checked this way, since there the user was never made current.
        if (confirmacion) {
            ApiService::aplicarUsuarioActual(usuario);
            QVERIFY(!ApiService::esAdmin());
        }
    }

    // The PIN waits for the turn it opened only: another user made current,
    // or the end of the turn, drops it without asking the server.
    void pinPorConfirmarEsDeSuTurno() {
        const Json luis = j(R"({"id":5,"usuario":"luis"})");
        guardarPinSinServidor(server, QStringLiteral("4821"), luis);
        testenv::usarServidorApagado();
        QVERIFY(entrar(luis, QStringLiteral("4821")).is_object());
        QVERIFY(FarmaciaSesionService::hayPinPorConfirmar());
        // Making user 6 current through the service drops the waiting PIN of user 5 at once.
        QCoro::waitFor(FarmaciaSesionService::activarUsuario(j(R"({"id":6,"usuario":"otro"})")));
        QVERIFY(!FarmaciaSesionService::hayPinPorConfirmar());

        QVERIFY(entrar(luis, QStringLiteral("4821")).is_object());
        // Here the current user is replaced without the service. The waiting PIN is dropped when
        // confirmation is attempted, because it belongs to id 5 and not to 7.
        ApiService::aplicarUsuarioActual(j(R"({"id":7,"usuario":"siete"})"));
        testenv::usarServidor(server);
        server.clearRequests();
        QCOMPARE(int(QCoro::waitFor(FarmaciaSesionService::confirmarPinPendiente())), int(ConfirmacionPin::ninguna));
        // The server is reachable again, so no request means that the PIN was withheld and not
        // that it failed to arrive.
        QCOMPARE(server.count(kVerificar), 0);
        QVERIFY(!FarmaciaSesionService::hayPinPorConfirmar());
    }

    // A signed token is longer than the 512 bytes Windows took before Vista.
    void longTokenIsKept_data() {
        // The second row is 5 x 512 = 2560 bytes, the largest size that must be accepted.
        QTest::addColumn<int>("bytes");
        QTest::newRow("token firmado") << 1100;
        QTest::newRow("el maximo de Windows") << 5 * 512;
    }

    void longTokenIsKept() {
        QFETCH(int, bytes);
        const QString largo(bytes, QLatin1Char('t'));
        // An empty text means that the save ended without an error. The value is then read back
        // whole, which would reveal a token cut short.
        QCOMPARE(pruebas::errorAlTerminar(AuthSessionStorage::saveToken(largo)), QString());
        QCOMPARE(QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_tokenKey())), std::optional<QString>(largo));
    }

    // Runs last: the keyring it leaves behind is slow to empty.
    void hundredUsersFitTheCredentialStore() {
        // Each user brings two identity keys, an id and a long mail address, so a hundred users
        // need at least two hundred entries.
        constexpr int kUsuarios = 100;
        testenv::usarServidorApagado();
        for (int i = 1; i <= kUsuarios; ++i) {
            const Json usuario{
                {"id", 1000 + i},
                {"correo", QStringLiteral("cajero.turno.vespertino.%1@sucursal-centro.botica.mx").arg(i)}};
            // The number is padded to three digits, giving PINs from 7001 to 7100, a different one
            // for each user.
            const QString pin = QStringLiteral("7%1").arg(i, 3, 10, QLatin1Char('0'));
            // A store that refuses an entry fails here rather than waiting for ever.
            QCOMPARE(pruebas::errorAlTerminar(FarmaciaSesionService::guardarPinUsuarioActualizado(pin, usuario)),
                     QString());
        }

        const QStringList entradas = QCoro::waitFor(PinesLocales::_entradasSeguras());
        // More than 200 is expected because the index takes room in the store besides the two
        // digests of each user.
        QVERIFY(entradas.size() > 2 * kUsuarios);
        for (const QString &entrada : entradas) {
            const QString valor = QCoro::waitFor(SecureStore::leer(entrada)).value_or("");
            // The limit holds for the index too: it must be divided as it grows, since a list of
            // 200 ids in one entry could become too large for the store.
            QVERIFY2(valor.toUtf8().size() <= 1200, qPrintable(entrada));
        }
        const Json ultimo{{"id", 1000 + kUsuarios}};
        const QString pinUltimo = QStringLiteral("7%1").arg(kUsuarios, 3, 10, QLatin1Char('0'));
        // The first and the last user both enter, so later saves did not push out earlier ones.
        // The last is then refused with the first one's PIN, which shows that the entries are not
        // mixed up.
        QVERIFY(entrar(j(R"({"id":1001})"), QStringLiteral("7001")).is_object());
        QVERIFY(entrar(ultimo, pinUltimo).is_object());
        QVERIFY(entrar(ultimo, QStringLiteral("7001")).is_null());
    }
};

// As Q_OBJECT is used in a .cpp file, the generated .moc is included after this line, when the
// class is complete.
BOTICEL_PRUEBA_GUILESS_MAIN(TestFarmaciaSesion)
#include "test_farmacia_sesion.moc"
