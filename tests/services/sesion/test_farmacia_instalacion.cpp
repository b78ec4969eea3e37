// The installation and its owner, the users offered on the selection screen
// with their cache, profile photos, and forgetting the installation.

#include "services/sesion/farmacia_prueba.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/almacenes/local_db.h"
#include "support/principal_pruebas.h"

using namespace prueba;
using namespace std::chrono_literals;

namespace {

// The first of two places the selection list is asked for. While it answers with users, kListar is
// not asked. When it gives none or fails, kListar follows.
const QString kSeleccion = QStringLiteral("/api/usuarios/seleccion");
// Rows from this second route are filtered by pharmacy, unlike those of kSeleccion, as
// emptySelectionFallsBackToTheUserList shows.
const QString kListar = QStringLiteral("/api/usuarios/listar");

// The role is a plain cashier's, so it is es_propietario_farmacia that puts this record among the
// administrator-like ones when the list is sorted. Its farmacia_id 33 is the number sent with the
// lookup and the key of the cache. Its sucursal_id 4 and pharmacy name are what rows without those
// fields are expected to receive.
const Json kOwner = Json::parse(R"({"id":1,"usuario":"duena","correo":"duena@botica.mx","nombre":"Dueña",
    "rol":"cajero","es_propietario_farmacia":true,"farmacia_id":33,"tenant_id":33,"sucursal_id":4,
    "farmacia_nombre":"Botica Sol"})");

// Wraps rows in a successful reply. An empty array still makes an "ok" reply, which is a different
// case from the 500 that init() scripts.
ScriptedReply usuarios(const Json &filas) {
    return ScriptedReply::json(Json{{"ok", true}, {"usuarios", filas}});
}

// Keeps the order of the rows, so one comparison checks both who is listed and how the list is
// sorted.
QStringList nombres(const Json &filas) {
    QStringList resultado;
    for (const Json &fila : filas)
        resultado << FarmaciaSesionService::nombreUsuario(fila);
    return resultado;
}

} // namespace

// Runs each case against emptied local stores and a scripted server. Tests put an owner in place
// with instalar(), script or switch off the server, and then wait for the service's coroutine with
// QCoro::waitFor, so its result and its side effects can be checked on the next line. Several
// cases write raw text under the service's own keys to get states that its normal calls would not
// store.
class TestFarmaciaInstalacion final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Its folder also holds the local database in forgettingWithTheServerUnreachable, so that data
    // belongs to the test as well.
    Almacenes almacenes;

    // Uses the lookup's default time limit. The test of a silent server calls the service directly
    // because it needs a shorter one.
    Json seleccion() { return QCoro::waitFor(FarmaciaSesionService::usuariosParaSeleccion()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // A previous test may have left the server switched off or its time limits shortened, so the
    // address is set again for each case. The replies are scripted after reset(), so they are the
    // state from which the test starts.
    void init() {
        almacenes.reiniciar();
        testenv::usarServidor(server);
        server.reset();
        // Both user lists fail unless a test scripts them. A test that scripts neither therefore
        // sees what the cache and the owner record give by themselves.
        for (const QString &ruta : {kSeleccion, kListar})
            server.on("GET", ruta, ScriptedReply::json(Json{{"ok", false}}, 500));
        aceptarGuardadoYActividad(server);
    }

    void installationAfterLogin() {
        // Before a sign-in there is neither an installation nor an owner, and the pharmacy's name
        // falls back to a fixed text instead of an empty one.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).is_null());
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::nombreFarmacia()), QStringLiteral("Boticel"));

        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-login")));
        // The current user must be applied before the installation is saved: the login reply below
        // has no id, mail or pharmacy, and those are taken from here.
        ApiService::aplicarUsuarioActual(j(R"({"id":3,"correo":"d@x.mx","rol":"cajero","farmacia_id":44,
            "puede_configuracion":false})"));
        QCoro::waitFor(FarmaciaSesionService::guardarInstalacionDesdeLogin(
            j(R"({"ok":true,"usuario":{"nombre":"Dueña","rol":"admin","nombre_farmacia":"  Farmacia Luz "}})")));

        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        // The two records are merged with the current user's values on top, so the role is
        // "cajero" although the reply says "admin", and puede_configuracion stays false. The
        // ownership and user management flags are set to true, and tenant_id is copied from
        // farmacia_id, 44. The pharmacy's name is stored with its blanks.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()),
                 j(R"({"nombre":"Dueña","rol":"cajero","nombre_farmacia":"  Farmacia Luz ","id":3,"correo":"d@x.mx",
                     "farmacia_id":44,"puede_configuracion":false,"es_propietario_farmacia":true,
                     "puede_gestionar_usuarios":true,"tenant_id":44})"));
        // The blanks are trimmed on reading; the stored record above still has them.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::nombreFarmacia()), QStringLiteral("Farmacia Luz"));
        // The sign-in's token is the owner's: the direct start may use it.
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::tieneTokenDeUsuario(j(R"({"id":3,"nombre":"Dueña"})"))));
        // The same name does not help when the ids differ: the token belongs to id 3, so id 4 is
        // refused.
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneTokenDeUsuario(j(R"({"id":4,"nombre":"Dueña"})"))));
    }

    // Three ways for the stored text to be unusable: nothing but blanks, text that does not parse,
    // and valid JSON that is not an object. Each must read like no owner at all.
    void brokenOwnerRecordReadsAsNone_data() {
        QTest::addColumn<QString>("guardado");
        QTest::newRow("blanco") << "   ";
        QTest::newRow("no es json") << "{id:";
        QTest::newRow("lista") << "[1,2]";
    }
    void brokenOwnerRecordReadsAsNone() {
        QFETCH(QString, guardado);
        // The text goes straight into the preferences, since the aim is a value that is not a
        // proper record.
        Preferencias::abrir()->setValue(FarmaciaSesionService::_keyOwner(), guardado);
        QVERIFY(QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).is_null());
        // The owner supplies the pharmacy to ask about. Without one the list is empty and no
        // request is sent, which the next check confirms.
        QCOMPARE(seleccion(), Json::array());
        QCOMPARE(server.requests().size(), 0);
    }

    // Nine entries go in. Three are inactive (false, 0 and "0") and one is not an object, which
    // leaves five. The owner is then added, so six names come out.
    void selectableUsers() {
        instalar(kOwner);
        server.on("GET", kSeleccion, usuarios(j(R"([
            {"id":10,"nombre":"beto","rol":"cajero"},
            {"id":11,"nombre":"Ana","rol":"cajero","pregunta_secreta":"Color"},
            {"id":12,"nombre":"Zoe","rol":"Administrador"},
            {"id":13,"nombre":"ana","puede_configuracion":"1"},
            {"id":14,"nombre":"Inactivo","activo":false},
            {"id":15,"nombre":"Cero","activo":0},
            {"id":16,"nombre":"Texto cero","activo":"0"},
            {"id":17,"nombre":"Activo","activo":1,"pin_configurado":true,"farmacia_id":99},
            "no es un registro"])")));

        const Json filas = seleccion();
        // One answer with users is enough: the second route must not be asked as well.
        QCOMPARE(server.count(kSeleccion), 1);
        QCOMPARE(server.count(kListar), 0);
        QCOMPARE(server.requestsTo(kSeleccion).first().queryValue(QStringLiteral("farmacia_id")), QStringLiteral("33"));
        // Administrator-like first, then by name as plain text; the owner,
        // missing from the server's list, sorts like the others.
        QCOMPARE(nombres(filas), (QStringList{"Dueña", "Zoe", "ana", "Activo", "Ana", "beto"}));
        for (const Json &fila : filas) {
            // Each row's tenant_id follows that row's own farmacia_id, so it is 99 for the row
            // that brought 99 and 33 for the others.
            QCOMPARE(json::campo(fila, "tenant_id"), json::campo(fila, "farmacia_id"));
            QCOMPARE(json::campo(fila, "sucursal_id"), Json(4));
        }
        // Zoe's row named no pharmacy and gets the owner's 33, while the row with 99 keeps its own
        // number. Missing values are filled in, present ones are not replaced.
        QCOMPARE(json::campo(filas[1], "farmacia_id"), Json(33));
        QCOMPARE(json::campo(filas[3], "farmacia_id"), Json(99));
        QCOMPARE(json::campo(filas[3], "pin_configurado"), Json(true));
        // Ana's row says nothing of a PIN, so the flag is false. Her "Color" question is enough to
        // mark the secret question as configured.
        QCOMPARE(json::campo(filas[4], "pin_configurado"), Json(false));
        QCOMPARE(json::campo(filas[4], "pregunta_secreta_configurada"), Json(true));
        // Beto's row has none of these fields, yet the flags must be real false values and not
        // null.
        QCOMPARE(json::campo(filas[5], "pregunta_secreta_configurada"), Json(false));
        QCOMPARE(json::campo(filas[5], "respuesta_secreta_configurada"), Json(false));
        QCOMPARE(json::texto(json::campo(filas[5], "farmacia_nombre")), QStringLiteral("Botica Sol"));

        // The kept rows are cached for this pharmacy, before the flags.
        const Json cache = FarmaciaSesionService::_usuariosSeleccionCache(33);
        // The five server rows that passed the filter are stored. The owner is not among them,
        // because it is added to the list on each lookup.
        QCOMPARE(cache.size(), std::size_t(5));
        QVERIFY(json::campo(cache[0], "pin_configurado").is_null());
    }

    // The owner is recognised by id 1 although the server gives another name. The server's row is
    // the one kept, without the owner flag of the local record, so it sorts as an ordinary user
    // and comes after Beto.
    void ownerListedByTheServerIsNotAddedTwice() {
        instalar(kOwner);
        server.on("GET", kSeleccion,
                  usuarios(j(R"([{"id":1,"nombre":"Dueña en servidor"},{"id":2,"nombre":"Beto"}])")));
        QCOMPARE(nombres(seleccion()), (QStringList{"Beto", "Dueña en servidor"}));
    }

    // A successful but empty selection counts as no answer, so the second route is asked. Its row
    // of pharmacy 8 is dropped because the installation is for pharmacy 33.
    void emptySelectionFallsBackToTheUserList() {
        instalar(kOwner);
        server.on("GET", kSeleccion, usuarios(Json::array()));
        server.on(
            "GET", kListar,
            usuarios(j(R"([{"id":2,"nombre":"Beto","farmacia_id":33},{"id":3,"nombre":"Ajeno","farmacia_id":8}])")));
        QCOMPARE(nombres(seleccion()), (QStringList{"Dueña", "Beto"}));
        QCOMPARE(server.count(kListar), 1);
    }

    void cacheIsUsedWhenTheServerFails() {
        instalar(kOwner);
        // Seeded first, so that the save made by the next lookup, for pharmacy 33, would show if
        // it replaced the whole cache instead of its own entry.
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(99, j(R"([{"id":50,"nombre":"Otra farmacia"}])"));
        server.on("GET", kSeleccion,
                  usuarios(j(R"([{"id":2,"nombre":"Beto"},{"id":3,"nombre":"Carla","activo":"true"}])")));
        // This lookup fills the cache that the following ones rely on. The text "true" counts as
        // active, so Carla is kept.
        QCOMPARE(nombres(seleccion()), (QStringList{"Dueña", "Beto", "Carla"}));

        // Two kinds of failure, an error reply and then nothing listening, must both lead to the
        // cached rows with the owner added and the same order.
        server.on("GET", kSeleccion, ScriptedReply::json(Json{{"ok", false}}, 500));
        QCOMPARE(nombres(seleccion()), (QStringList{"Dueña", "Beto", "Carla"}));
        testenv::usarServidorApagado();
        QCOMPARE(nombres(seleccion()), (QStringList{"Dueña", "Beto", "Carla"}));
        // Each pharmacy keeps its own entry.
        QCOMPARE(nombres(FarmaciaSesionService::_usuariosSeleccionCache(99)), QStringList{"Otra farmacia"});
    }

    // 4294967305 is 9 cut to 32 bits: its cached users are not pharmacy 9's.
    void cacheOfA64BitPharmacyIsNotServedToNine() {
        // 4294967305 is 4294967296 + 9, so a key held in 32 bits would make the two pharmacies
        // share an entry. Both pharmacy fields of the copied owner are set to 9, so that they
        // agree.
        Json owner = kOwner;
        owner["farmacia_id"] = 9;
        owner["tenant_id"] = 9;
        instalar(owner);
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(4294967305LL, j(R"([{"id":50,"nombre":"Ancha"}])"));
        // Checked before any lookup: pharmacy 9 has no cached users although the wide number has
        // one.
        QCOMPARE(FarmaciaSesionService::_usuariosSeleccionCache(9), Json::array());
        testenv::usarServidorApagado();
        QCOMPARE(nombres(seleccion()), QStringList{"Dueña"});
        // The wide number still finds its own entry, so it is stored whole and not simply refused.
        QCOMPARE(nombres(FarmaciaSesionService::_usuariosSeleccionCache(4294967305LL)), QStringList{"Ancha"});
    }

    // A server that never answers: the owner and the cached users come
    // within the lookup's own limit, long before the requests give up.
    void serverThatNeverAnswers() {
        instalar(kOwner);
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(
            33, j(R"([{"id":2,"nombre":"Beto"},{"id":3,"nombre":"Carla"}])"));
        QVERIFY(testenv::usarServidor(server, 0.05)); // each request gives up after 600 ms
        for (const QString &ruta : {kSeleccion, kListar})
            server.on("GET", ruta, ScriptedReply::silent());

        // The lookup may take 250 ms and the first request needs 600 ms to give up, so the limit
        // is reached while that request is still open.
        const Json filas = QCoro::waitFor(FarmaciaSesionService::usuariosParaSeleccion(250ms));
        QCOMPARE(nombres(filas), (QStringList{"Dueña", "Beto", "Carla"}));
        QCOMPARE(server.count(kSeleccion), 1);
        QCOMPARE(server.count(kListar), 0); // the first request was still waiting
        // Running out of time must not empty or replace the cached rows, or the next start without
        // a server would offer the owner alone.
        QCOMPARE(nombres(FarmaciaSesionService::_usuariosSeleccionCache(33)), (QStringList{"Beto", "Carla"}));

        // The late lookup goes on by itself; its second request reaches this
        // test rather than the next one.
        QTRY_COMPARE(server.count(kListar), 1);
    }

    // The cache is an object that maps a pharmacy's number to an array of rows. The cases break it
    // at each level: no JSON, an array on the outside, and an object where the rows of 33 should
    // be.
    void brokenCacheReadsAsEmpty_data() {
        QTest::addColumn<QString>("guardado");
        QTest::newRow("no es json") << "{";
        QTest::newRow("lista") << "[]";
        QTest::newRow("entrada no es lista") << R"({"33":{"id":2}})";
    }
    void brokenCacheReadsAsEmpty() {
        QFETCH(QString, guardado);
        instalar(kOwner);
        Preferencias::abrir()->setValue(FarmaciaSesionService::_keyUsuariosSeleccion(), guardado);
        QCOMPARE(nombres(seleccion()), QStringList{"Dueña"});
        // Saving over the broken text must replace it with a usable cache, and the row must come
        // back exactly as it was given.
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(33, j(R"([{"id":2}])"));
        QCOMPARE(FarmaciaSesionService::_usuariosSeleccionCache(33), j(R"([{"id":2}])"));
    }

    // Without the PIN only when the list this PC keeps names the one
    // administrator: the owner alone is also what a lost or broken list
    // leaves behind.
    void directStart_data() {
        // An empty "servidor" leaves the 500 from init() in place, while "[]" is a successful
        // reply without users. In that second case the other route still fails, so no list is left
        // to rely on.
        QTest::addColumn<QByteArray>("owner");
        QTest::addColumn<QByteArray>("servidor"); // empty: the server fails
        QTest::addColumn<QByteArray>("guardada"); // the stored list, as text; empty: none
        QTest::addColumn<bool>("directo");
        const QByteArray admin = R"({"id":1,"rol":"administrador","farmacia_id":33})";
        const QByteArray soloAdmin = R"([{"id":1,"rol":"administrador","farmacia_id":33}])";
        QTest::newRow("el servidor da al administrador solo") << admin << soloAdmin << QByteArray() << true;
        QTest::newRow("guardado el administrador solo, sin servidor")
            << admin << QByteArray() << QByteArray(R"({"33":)" + soloAdmin + "}") << true;
        // The inactive cashier does not count as a second user, so the administrator is still the
        // only one.
        QTest::newRow("guardado con un inactivo, sin servidor")
            << admin << QByteArray()
            << QByteArray(R"({"33":[{"id":1,"rol":"administrador"},{"id":2,"rol":"cajero","activo":false}]})") << true;
        QTest::newRow("sin lista guardada, sin servidor") << admin << QByteArray() << QByteArray() << false;
        QTest::newRow("el servidor no da usuarios") << admin << QByteArray("[]") << QByteArray() << false;
        QTest::newRow("lista guardada ilegible") << admin << QByteArray() << QByteArray("{\"33\":[") << false;
        // One bad row makes the whole stored list unfit for a start without the PIN. A direct
        // answer from the server is treated more mildly: selectableUsers drops such a row and
        // keeps the rest.
        QTest::newRow("lista guardada con una fila rota")
            << admin << QByteArray() << QByteArray(R"({"33":[{"id":1,"rol":"administrador"},"x"]})") << false;
        QTest::newRow("lista guardada de otra farmacia")
            << admin << QByteArray() << QByteArray(R"({"34":)" + soloAdmin + "}") << false;
        // The role "propietario" by itself does not make an administrator here, because all the
        // flags that could do so are false.
        QTest::newRow("solo el dueño propietario de rol")
            << QByteArray(R"({"id":1,"rol":"propietario","es_propietario_farmacia":false,"puede_configuracion":false,
                "puede_gestionar_usuarios":false,"farmacia_id":33})")
            << QByteArray(R"([{"id":1,"rol":"propietario"}])") << QByteArray() << false;
        QTest::newRow("solo un cajero")
            << QByteArray(R"({"id":1,"rol":"cajero","es_propietario_farmacia":0,"farmacia_id":33})")
            << QByteArray(R"([{"id":1,"rol":"cajero","puede_configuracion":false}])") << QByteArray() << false;
        // The server names just user 2, but the owner is added to the list. That makes two people
        // to choose from, so the PIN is needed.
        QTest::newRow("dos usuarios") << admin << QByteArray(R"([{"id":2,"rol":"cajero"}])") << QByteArray() << false;
    }
    void directStart() {
        QFETCH(QByteArray, owner);
        QFETCH(QByteArray, servidor);
        QFETCH(QByteArray, guardada);
        QFETCH(bool, directo);
        // The owner is parsed from the row because its role and flags are part of what is tested;
        // kOwner would always carry the owner flag.
        instalar(Json::parse(owner.constData()));
        if (!guardada.isEmpty())
            Preferencias::abrir()->setValue(FarmaciaSesionService::_keyUsuariosSeleccion(), QString::fromUtf8(guardada));
        if (!servidor.isEmpty())
            server.on("GET", kSeleccion, usuarios(Json::parse(servidor.constData())));
        const Json candidato = QCoro::waitFor(FarmaciaSesionService::usuarioParaInicioDirecto());
        QCOMPARE(candidato.is_object(), directo);
        if (directo)
            QCOMPARE(json::campo(candidato, "id"), Json(1));
    }

    // The server's rows say nothing about PINs. Carla's flag becomes true because this PC holds a
    // digest for id 3, while Beto, with no digest, stays false.
    void localDigestMarksTheCard() {
        instalar(kOwner);
        server.on("GET", kSeleccion, usuarios(j(R"([{"id":2,"nombre":"Beto"},{"id":3,"nombre":"Carla"}])")));
        guardarPinSinServidor(server, QStringLiteral("2468"), j(R"({"id":3,"nombre":"Carla"})"));
        const Json filas = seleccion();
        QCOMPARE(nombres(filas), (QStringList{"Dueña", "Beto", "Carla"}));
        QCOMPARE(json::campo(filas[1], "pin_configurado"), Json(false));
        QCOMPARE(json::campo(filas[2], "pin_configurado"), Json(true));
    }

    // Saving a PIN may also refresh the owner record, but only for the owner. A shared name with a
    // different id is not enough, otherwise a namesake's data would end up in the installation.
    void ownerRecordFollowsItsOwnPin_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<bool>("reescrito");
        QTest::newRow("el propio dueño") << QByteArray(R"({"id":1,"nombre":"Dueña Pérez","puede_configuracion":false})")
                                         << true;
        QTest::newRow("mismo nombre, otro id") << QByteArray(R"({"id":9,"nombre":"Dueña"})") << false;
        QTest::newRow("ninguna clave en comun") << QByteArray(R"({"id":9,"nombre":"Otro"})") << false;
    }
    void ownerRecordFollowsItsOwnPin() {
        QFETCH(QByteArray, usuario);
        QFETCH(bool, reescrito);
        instalar(kOwner);
        guardarPinSinServidor(server, QStringLiteral("1357"), Json::parse(usuario.constData()));
        const Json owner = QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion());
        if (!reescrito) {
            // The whole record is compared, so even one added field would show up as a rewrite.
            QCOMPARE(owner, kOwner);
            return;
        }
        QCOMPARE(json::texto(json::campo(owner, "nombre")), QStringLiteral("Dueña Pérez"));
        // The saved user's values win, including this false. What that record lacks stays as it
        // was, such as pharmacy 33 and the ownership flag, and puede_gestionar_usuarios, absent
        // from kOwner, is added as true.
        QCOMPARE(json::campo(owner, "puede_configuracion"), Json(false));
        QCOMPARE(json::campo(owner, "es_propietario_farmacia"), Json(true));
        QCOMPARE(json::campo(owner, "puede_gestionar_usuarios"), Json(true));
        QCOMPARE(json::campo(owner, "pin_configurado"), Json(true));
        QCOMPARE(json::campo(owner, "farmacia_id"), Json(33));
    }

    // A secure store that fails part-way: the installation is forgotten and
    // the user signed out all the same, then the store's error is passed on.
    void forgettingWhenTheSecureStoreFails_data() {
        // Each row names a different entry whose deletion fails, so that the error comes at a
        // different point of the clean-up.
        QTest::addColumn<QString>("clave");
        QTest::newRow("una entrada de PIN") << PinesLocales::_claveEntrada(QStringLiteral("id:2"));
        QTest::newRow("el indice de PINs") << PinesLocales::_prefijo();
        QTest::newRow("el usuario del token") << AuthSessionStorage::_tokenUsuarioKey();
    }
    void forgettingWhenTheSecureStoreFails() {
        QFETCH(QString, clave);
        instalar(kOwner);
        guardarPinSinServidor(server, QStringLiteral("2468"), j(R"({"id":2,"nombre":"Beto"})"));
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok")));
        // With a token and its user stored, each of the three deletions has an entry to work on.
        QCoro::waitFor(AuthSessionStorage::marcarUsuarioDelToken(QStringLiteral("id:1")));
        ApiService::aplicarUsuarioActual(kOwner);
        // Clears the traffic of the preparation, so the one logout counted later comes from
        // forgetting the installation.
        server.clearRequests();

        QString error;
        {
            // The failure lasts as long as this object. The block ends before the checks, so they
            // read the store without it.
            FalloAlmacenSeguro falla(FalloAlmacenSeguro::al(SecureStore::Operacion::Borrar, clave));
            error = pruebas::errorAlTerminar(FarmaciaSesionService::olvidarInstalacion());
        }
        // The text names the operation and the key, which shows that the error passed on is the
        // one injected and not a later one.
        QVERIFY2(error.startsWith(QStringLiteral("SecureStorageException: delete ") + clave), qPrintable(error));
        QCOMPARE(server.count(QStringLiteral("/api/logout")), 1);
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(ApiService::farmaciaActualId(), 0);
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::usuarioBaseInstalacion()).is_object());
    }

    // The rows cover which address forms are accepted and the order in which the record's fields
    // are tried. A value that is unusable does not end the search: the next field is tried, and an
    // empty text is the result if none is left.
    void photoFromTheRecord_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<QString>("foto");
        QTest::newRow("direccion") << QByteArray("{\"foto\":\"https://cdn.x.mx/a.png\"}") << "https://cdn.x.mx/a.png";
        QTest::newRow("ruta del servidor") << QByteArray(R"({"foto_url":"/uploads/a.png"})") << "/uploads/a.png";
        QTest::newRow("ruta relativa va al servidor")
            << QByteArray(R"({"avatar":"uploads/a.png"})") << "/uploads/a.png";
        // A drive path in a user's record gets a leading slash and so is a path on the server, not
        // a file on this PC. A path from this PC's own map is left as it is, as
        // photoFromThisPcsMap shows.
        QTest::newRow("ruta de windows va al servidor")
            << QByteArray(R"({"foto_perfil_local":"C:\\fotos\\a.png"})") << "/C:\\fotos\\a.png";
        QTest::newRow("recurso de red se salta")
            << QByteArray(R"({"foto_perfil_url":"\\\\srv\\share\\a.png","foto":"/b.png"})") << "/b.png";
        QTest::newRow("red con barras") << QByteArray("{\"foto_perfil\":\"//srv/share/a.png\"}") << "";
        QTest::newRow("red mezclada") << QByteArray(R"({"foto_perfil":"/\\srv\\a.png"})") << "";
        QTest::newRow("file con host") << QByteArray("{\"foto\":\"file://srv/share/a.png\"}") << "";
        // The text "null" counts as no value, so foto_url is passed over, and imagen_url is used
        // before picture.
        QTest::newRow("orden de claves") << QByteArray(
                                                R"({"picture":"/p.png","imagen_url":"/i.png","foto_url":"null"})")
                                         << "/i.png";
        QTest::newRow("sin foto") << QByteArray(R"({"nombre":"x","foto":"  "})") << "";
    }
    void photoFromTheRecord() {
        QFETCH(QByteArray, usuario);
        QFETCH(QString, foto);
        const Json registro = Json::parse(usuario.constData());
        QCOMPARE(FarmaciaSesionService::fotoPerfilDesdeUsuario(registro), foto);
        // With no photo map stored and the record given, the full lookup must agree with the one
        // that reads just the record.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario(registro)), foto);
    }

    void photoFromThisPcsMap() {
        Preferencias::abrir()->setValue(
            FarmaciaSesionService::_keyFotosPerfil(),
            QString::fromStdString(j(R"({"usuario:ana":"  C:\\fotos\\ana.png ","id:8":"\\\\srv\\b.png",
                "nombre:carla":"/fotos/carla.png"})")
                                       .dump()));
        // The map is searched by identity keys. There is no entry for id:7, so the search moves on
        // to usuario:ana, which matches "Ana" in small letters. The path is returned without its
        // surrounding blanks.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario(j(R"({"id":7,"usuario":"Ana"})"))),
                 QStringLiteral("C:\\fotos\\ana.png"));
        // An entry exists for id:8, but it is a network share and is refused here too.
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario(j(R"({"id":8})"))), QString());
        // The record's own photo comes first; none means the current user.
        ApiService::aplicarUsuarioActual(j(R"({"nombre":"Carla"})"));
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario()), QStringLiteral("/fotos/carla.png"));
        // Carla still has an entry in the map, so this shows that the photo in her record takes
        // precedence.
        ApiService::aplicarUsuarioActual(Json{{"nombre", "Carla"}, {"foto", "https://x.mx/c.png"}});
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario()), QStringLiteral("https://x.mx/c.png"));
        ApiService::aplicarUsuarioActual(Json());
        QCOMPARE(QCoro::waitFor(FarmaciaSesionService::fotoPerfilUsuario()), QString());
    }

    void forgettingWithTheServerUnreachable() {
        instalar(kOwner);
        FarmaciaSesionService::_guardarUsuariosSeleccionCache(33, j(R"([{"id":2}])"));
        // Read beforehand because the device's identity has to survive the forgetting and is
        // compared at the end.
        const QString dispositivo = QCoro::waitFor(AuthSessionStorage::deviceId());
        guardarPinSinServidor(server, QStringLiteral("2468"), j(R"({"id":2,"nombre":"Beto"})"));
        {
            const auto preferencias = Preferencias::abrir();
            preferencias->setValue(FarmaciaSesionService::_keyFotosPerfil(), R"({"id:2":"C:\\a.png"})");
            preferencias->setValue(FarmaciaSesionService::_keyRespuestasSecretas(), "{}");
            // A setting of the PC and not of the installation: it must still be 7 afterwards.
            preferencias->setValue(clave("sucursal_ventas_id"), 7);
            preferencias->setValue(FarmaciaSesionService::_keyPins(), R"({"id:2":"viejo"})");
        }
        // The older PIN map is placed in both stores, since either may hold one and it has to go
        // from both.
        QCoro::waitFor(SecureStore::escribir(FarmaciaSesionService::_keyPins(), R"({"id:2":"viejo"})"));
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok")));
        QCoro::waitFor(AuthSessionStorage::marcarUsuarioDelToken(QStringLiteral("id:1")));
        ApiService::aplicarUsuarioActual(kOwner);
        // The pharmacy's settings: a cached module, a queued save, a refusal,
        // a save of no pharmacy, its critical PIN; and another pharmacy's row.
        LocalDb::fijarCarpeta(almacenes.carpeta->path());
        ConfiguracionOfflineDb::guardarCache(j(R"({"copias":1})"), 33, QStringLiteral("impresoras"));
        ConfiguracionOfflineDb::guardarPendiente(j(R"({"iva":16})"), 33, QStringLiteral("impuestos"));
        ConfiguracionOfflineDb::marcarRechazada(33, QStringLiteral("descuentos"), QStringLiteral("No"), "{}");
        // A save under pharmacy 0 belongs to no other installation, so it must be removed along
        // with those of 33. The one for 44 below must stay.
        ConfiguracionOfflineDb::guardarPendiente(j(R"({"iva":8})"), 0, QStringLiteral("impuestos"));
        ConfiguracionOfflineDb::guardarPendiente(j(R"({"copias":4})"), 44, QStringLiteral("impresoras"));
        const QString pinCritico = ConfigSyncService::_clavePinSeguro(33);
        QCoro::waitFor(SecureStore::escribir(pinCritico, QStringLiteral("739182")));

        // Switched off after all the preparation, so the clean-up of the local data cannot depend
        // on the server's reply to the logout.
        testenv::usarServidorApagado();
        QCoro::waitFor(FarmaciaSesionService::olvidarInstalacion());

        // Each of the three modules is checked for both numbers, so neither a cached value nor a
        // remembered refusal may be left.
        for (const int farmacia : {0, 33}) {
            for (const char *modulo : {"impresoras", "impuestos", "descuentos"}) {
                QVERIFY(!ConfiguracionOfflineDb::obtenerCache(farmacia, QString::fromLatin1(modulo)));
                QVERIFY(!ConfiguracionOfflineDb::ultimoRechazo(farmacia, QString::fromLatin1(modulo)));
            }
        }
        // Of the queued saves, the one for pharmacy 44 is the single survivor. The next check
        // makes sure that it is that one.
        QCOMPARE(ConfiguracionOfflineDb::contarPendientes(), 1);
        QVERIFY(ConfiguracionOfflineDb::estaPendiente(44, QStringLiteral("impresoras")));
        QVERIFY(!QCoro::waitFor(SecureStore::leer(pinCritico)).has_value());
        LocalDb::cerrarTodas();

        const auto despues = Preferencias::abrir();
        for (const QString &quitada :
             {FarmaciaSesionService::_keyInstalada(), FarmaciaSesionService::_keyOwner(),
              FarmaciaSesionService::_keyPins(), FarmaciaSesionService::_keyUsuariosSeleccion(),
              FarmaciaSesionService::_keyFotosPerfil(), FarmaciaSesionService::_keyRespuestasSecretas()})
            QVERIFY2(!despues->contains(quitada), qPrintable(quitada));
        QCOMPARE(despues->value(clave("sucursal_ventas_id")).toInt(), 7);
        // Lists what is left of the PIN entries in the secure store itself, so an entry missing
        // from the index would not go unnoticed.
        QCOMPARE(QCoro::waitFor(PinesLocales::_entradasSeguras()), QStringList());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::token()), QString());
        QVERIFY(!QCoro::waitFor(SecureStore::leer(AuthSessionStorage::_tokenUsuarioKey())).has_value());
        QCOMPARE(QCoro::waitFor(AuthSessionStorage::deviceId()), dispositivo);
        QVERIFY(ApiService::usuarioActual().is_null());
        QCOMPARE(ApiService::farmaciaActualId(), 0);
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tieneInstalacion()));
        QVERIFY(!QCoro::waitFor(FarmaciaSesionService::tienePinUsuario(j(R"({"id":2})"))));
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc must be included here, after the
// class is complete.
BOTICEL_PRUEBA_GUILESS_MAIN(TestFarmaciaInstalacion)
#include "test_farmacia_instalacion.moc"
