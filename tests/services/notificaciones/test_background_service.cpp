// The dormant background tasks: what they do (nothing, on a fresh PC), the
// administrators' notification fetch on the wire, and the current user they
// rebuild from the preferences.

#include "services/notificaciones/notificaciones_background_service.h"

#include "services/almacenes/local_db.h"
#include "services/api/api_llamada.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "support/almacenes_prueba.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QSettings>
#include <QtTest>

namespace {

// The path without its query: requests are counted under it although they carry farmacia_id, which
// is checked separately.
const QString kRuta = QStringLiteral("/api/notificaciones/admin");

// A task receives nothing but its name, so the preferences are how a test hands it its input.
void poner(const QString &clave, const QVariant &valor) { Preferencias::abrir()->setValue(clave, valor); }

// Sets what the tasks need apart from the token and the branch, which a test adds itself. User 7,
// "Ana", is fixed here and expected again in usuarioReconstruido.
void habilitar(qint64 farmacia, bool admin) {
    poner(BackgroundNotificationsService::keyActivas(), true);
    poner(BackgroundNotificationsService::keyFarmaciaId(), farmacia);
    poner(BackgroundNotificationsService::keyEsAdmin(), admin);
    poner(BackgroundNotificationsService::keyUsuarioId(), 7);
    poner(BackgroundNotificationsService::keyUsuarioNombre(), QStringLiteral("Ana"));
}

// Blocks in a nested event loop until the task's coroutine ends, and returns the success the task
// reports.
bool correr(const QString &tarea) { return QCoro::waitFor(boticelBackgroundDispatcher()(tarea)); }

// The PC installed by a sign-in of `owner`, with the token stored as its.
void instalar(const Json &owner, const QString &token) {
    // The token goes in before the installation is saved, so the saved record can be tied to it. A
    // test that later stores another token gets a record whose token is no longer its own.
    QCoro::waitFor(AuthSessionStorage::saveToken(token));
    ApiService::aplicarUsuarioActual(owner);
    QCoro::waitFor(FarmaciaSesionService::guardarInstalacionDesdeLogin(Json{{"ok", true}, {"usuario", owner}}));
    // Leaves nobody signed in, so a user found afterwards can only come from the rebuild under
    // test.
    ApiService::aplicarUsuarioActual(Json());
}

} // namespace

class TestBackgroundService final : public QObject {
    Q_OBJECT
    StandInServer server;
    pruebas::Almacenes almacenes;
    QTemporaryDir bases;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        LocalDb::fijarCarpeta(bases.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
    }

    // Qt Test calls this before each row too. Without it, request counts and leftover keys or
    // tokens would carry over and spoil the checks for zero or one request.
    void init() {
        almacenes.reiniciar();
        server.reset();
    }

    // An unknown task name belongs here as well: it must report success, not failure.
    void pcNueva_data() {
        QTest::addColumn<QString>("tarea");
        QTest::newRow("sincronizar") << background::tareaSincronizar;
        QTest::newRow("notificaciones") << background::tareaNotificaciones;
        QTest::newRow("desconocida") << QStringLiteral("boticel_otra");
    }

    // No keys at all, even with a token: success and nothing sent.
    void pcNueva() {
        QFETCH(QString, tarea);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok")));
        QVERIFY(correr(tarea));
        QCOMPARE(server.requests().size(), 0);
        // The user must not be rebuilt either while the notifications are not enabled.
        QVERIFY(ApiService::usuarioActual().is_null());
    }

    // The enabled flag, pharmacy and token are all in place, so only the missing administrator
    // flag can explain that nothing is sent. Having nothing to do still counts as success.
    void sinAdministradorNoPide() {
        habilitar(3, false);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok")));
        QVERIFY(correr(background::tareaNotificaciones));
        QCOMPARE(server.requests().size(), 0);
    }

    // init() has emptied the token store, so this is an enabled administrator without a session.
    void sinTokenNoPide() {
        habilitar(3, true);
        QVERIFY(correr(background::tareaNotificaciones));
        QVERIFY(correr(background::tareaSincronizar));
        QCOMPARE(server.requests().size(), 0);
    }

    // "hecho" is the success the task returns; "entregadas" tells whether the reply got as far as
    // the local notification service.
    void notificaciones_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("hecho");
        QTest::addColumn<bool>("entregadas");
        QTest::newRow("ok") << 200 << QByteArray("{\"ok\":true,\"notificaciones\":[{\"id\":1}]}") << true << true;
        // An accepted reply without a list is finished work, but the notification service is not
        // started for it.
        QTest::newRow("ok sin lista") << 200 << QByteArray("{\"ok\":true}") << true << false;
        // Work that could not be done is a failure, not a quiet success.
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false}") << false << false;
        // The body claims success on purpose: the HTTP status has to be checked as well.
        QTest::newRow("500") << 500 << QByteArray("{\"ok\":true}") << false << false;
        QTest::newRow("no es JSON") << 200 << QByteArray("<html>") << false << false;
    }

    void notificaciones() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, entregadas);
        habilitar(3, true);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-bg")));
        server.on("GET", kRuta, ScriptedReply::raw(estado, cuerpo, "application/json"));
        // This flag belongs to the process and may already be true after the "ok" row, so rows
        // that deliver nothing check that it did not change, not that it is false.
        const bool antes = NotificacionesLocalesService::inicializado();

        // QTEST reads the "hecho" column itself, which is why that column is not fetched above.
        QTEST(correr(background::tareaNotificaciones), "hecho");
        // Exactly one request, also in the failing rows: a 500 is not retried within the run.
        QCOMPARE(server.count(kRuta), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.queryValue(QStringLiteral("farmacia_id")), QStringLiteral("3"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-bg"));
        // A request of its own: none of the shared client's headers.
        for (const auto &[nombre, valor] : r.headers)
            QVERIFY2(!nombre.toLower().startsWith("x-"), nombre.constData());
        if (entregadas)
            QVERIFY(NotificacionesLocalesService::inicializado());
        else
            QCOMPARE(NotificacionesLocalesService::inicializado(), antes);
        // Started and available are different states: even after a delivery the service here
        // reports that it cannot show notifications.
        QVERIFY(!NotificacionesLocalesService::disponibles());
    }

    // Pharmacy 0 means none, even with the enabled flag, the administrator flag and a token
    // present.
    void farmaciaCeroNoHaceNada() {
        habilitar(0, true);
        QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok")));
        // This user differs from the preferences in id, name and pharmacy, so a rebuild that
        // overwrote any of it would show.
        const Json actual{{"id", 9}, {"nombre", "Luis"}, {"farmacia_id", 4}, {"rol", "cajero"}};
        ApiService::aplicarUsuarioActual(actual);
        QVERIFY(correr(background::tareaSincronizar));
        QVERIFY(correr(background::tareaNotificaciones));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(ApiService::usuarioActual(), actual);
        auto p = Preferencias::abrir();
        // Called directly as well, because the tasks may stop before reaching it; it must itself
        // refuse pharmacy 0.
        QCoro::waitFor(BackgroundNotificationsService::_restaurarContextoUsuario(*p));
        QCOMPARE(ApiService::usuarioActual(), actual);
    }

    // The role becomes administrator only when the saved record is an administrator's, has the
    // same user id and pharmacy as the preferences, and the stored token is its own. The rows
    // break one of these at a time.
    void usuarioReconstruido_data() {
        QTest::addColumn<qint64>("sucursal");
        QTest::addColumn<bool>("banderaAdmin");
        QTest::addColumn<Json>("guardado");
        QTest::addColumn<bool>("tokenSuyo");
        QTest::addColumn<QString>("rol");
        const Json adminGuardado{{"id", 7}, {"usuario", "ana"}, {"farmacia_id", 3}, {"rol", "admin"}};
        const Json cajeroGuardado{{"id", 7},
                                  {"usuario", "ana"},
                                  {"farmacia_id", 3},
                                  {"rol", "cajero"},
                                  {"es_propietario_farmacia", false},
                                  {"puede_configuracion", false},
                                  {"puede_gestionar_usuarios", false}};
        QTest::newRow("sucursal 0, sin registro guardado") << qint64(0) << false << Json() << false << "cajero";
        QTest::newRow("sucursal 5") << qint64(5) << false << Json() << false << "cajero";
        // The plain preference alone never makes an administrator.
        QTest::newRow("bandera sin registro") << qint64(0) << true << Json() << false << "cajero";
        QTest::newRow("bandera con cajero guardado") << qint64(0) << true << cajeroGuardado << true << "cajero";
        // The preference flag is false here: the saved record is enough without it. Its "admin"
        // comes out as "administrador".
        QTest::newRow("administrador guardado") << qint64(0) << false << adminGuardado << true << "administrador";
        QTest::newRow("administrador con token ajeno") << qint64(0) << true << adminGuardado << false << "cajero";
        Json otroId = adminGuardado;
        otroId["id"] = 8;
        QTest::newRow("administrador de otro id") << qint64(0) << true << otroId << true << "cajero";
        Json otraFarmacia = adminGuardado;
        // This is 2^32 + 3, so cut down to 32 bits it would equal pharmacy 3 and wrongly grant the
        // role; ids must be compared at full width.
        otraFarmacia["farmacia_id"] = 4294967299LL;
        QTest::newRow("administrador de otra farmacia") << qint64(0) << true << otraFarmacia << true << "cajero";
    }

    void usuarioReconstruido() {
        QFETCH(qint64, sucursal);
        QFETCH(bool, banderaAdmin);
        QFETCH(Json, guardado);
        QFETCH(bool, tokenSuyo);
        if (!guardado.is_null())
            instalar(guardado, QStringLiteral("tok"));
        // Replaces the token after the installation was saved with its own. Rows without a saved
        // record come through here too, so a token is present in all of them.
        if (!tokenSuyo)
            QCoro::waitFor(AuthSessionStorage::saveToken(QStringLiteral("tok-de-otro")));
        // Comes after instalar(), so the preferences end with these values whatever the sign-in
        // wrote.
        habilitar(3, banderaAdmin);
        poner(BackgroundNotificationsService::keySucursalId(), sucursal);

        auto p = Preferencias::abrir();
        QCoro::waitFor(BackgroundNotificationsService::_restaurarContextoUsuario(*p));
        const Json &u = ApiService::usuarioActual();
        // The -1 makes a missing key fail the comparison.
        QCOMPARE(u.value("id", -1), 7);
        QCOMPARE(u.value("usuario_id", -1), 7);
        QCOMPARE(QString::fromStdString(u.value("nombre", "")), QStringLiteral("Ana"));
        // The saved records say "ana"; expecting "Ana" shows that the name comes from the
        // preferences.
        QCOMPARE(QString::fromStdString(u.value("usuario", "")), QStringLiteral("Ana"));
        QCOMPARE(u.value("farmacia_id", -1), 3);
        QCOMPARE(u.value("tenant_id", -1), 3);
        // Branch 0 means no branch, and the key is then left out instead of being stored as 0.
        QCOMPARE(u.contains("sucursal_id"), sucursal > 0);
        if (sucursal > 0)
            QCOMPARE(u.value("sucursal_id", -1), sucursal);
        QTEST(QString::fromStdString(u.value("rol", "")), "rol");
    }

    void desactivarEscribeFalso() {
        poner(BackgroundNotificationsService::keyActivas(), true);
        BackgroundNotificationsService::desactivar();
        QCOMPARE(Preferencias::abrir()->value(BackgroundNotificationsService::keyActivas()).toBool(), false);
        // Pins the key's spelling: after a rename, values already stored under it would no longer
        // be found.
        QCOMPARE(BackgroundNotificationsService::keyActivas(),
                 QStringLiteral("boticel_background_notifications_enabled_v1"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestBackgroundService)
#include "test_background_service.moc"
