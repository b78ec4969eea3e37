// The current user record and the tenant rules every request follows.

#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace ApiService;

class TestUsuarioActual final : public QObject {
    Q_OBJECT
    StandInServer server;

    static Json j(const char *texto) { return Json::parse(texto); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // Runs before every test and also before every data row, so rows do not inherit each other's
    // user.
    void init() {
        aplicarUsuarioActual(Json());
        // Applying a null record leaves the remembered pharmacy id in place. Without this call a
        // row expecting 0, such as "nadie", would read the pharmacy of the row before it.
        _olvidarFarmaciaIdCache();
        // The normalizar tests count requests per row, so what earlier rows sent must not add up.
        server.reset();
    }

    void ids_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<qint64>("usuarioId");
        QTest::addColumn<qint64>("farmaciaId");
        QTest::addColumn<qint64>("sucursalId");
        QTest::addColumn<QString>("nombre");
        using I = qint64;
        QTest::newRow("nadie") << QByteArray("null") << I(0) << I(0) << I(0) << QString();
        // A number written with decimals is not taken as an id, even when it is whole: 7.0 is
        // passed over and the next alias, the text "12", gives 12. Whole numbers in text are
        // accepted.
        QTest::newRow("id decimal pasa a usuario_id")
            << QByteArray(R"({"id":7.0,"usuario_id":"12","farmacia_id":3,"sucursal_id":"4"})") << I(12) << I(3) << I(4)
            << QString();
        // The decimal form is refused in text as well, and with no alias left the id is 0, which
        // stands for none.
        QTest::newRow("id texto decimal") << QByteArray(R"({"id":"7.0"})") << I(0) << I(0) << I(0) << QString();
        // Text is trimmed and may carry a plus sign, so " +9 " reads as 9. The camel case spelling
        // sucursalId is an alias too.
        QTest::newRow("texto con blancos y signo") << QByteArray(R"({"id":" +9 ","sucursalId":2})") << I(9) << I(0) << I(2)
                                                   << QString();
        // A zero does not end the search: farmacia_id 0 falls through to tenant_id 5.
        QTest::newRow("farmacia 0 y tenant 5") << QByteArray(R"({"farmacia_id":0,"tenant_id":5})") << I(0) << I(5) << I(0)
                                               << QString();
        QTest::newRow("negativo no cuenta") << QByteArray(R"({"id":-3,"farmaciaId":"8"})") << I(0) << I(8) << I(0)
                                            << QString();
        // A name of blanks counts as missing, so the search goes on down to correo.
        QTest::newRow("nombre por alias") << QByteArray(R"({"nombre":"  ","usuario":"","correo":"a@b.mx"})") << I(0)
                                          << I(0) << I(0) << QStringLiteral("a@b.mx");
        // Each id is past 32 bits. Cut short, 4294967300 would become 4, 4294967305 would become 9
        // and 8589934593 would become 1, which are other, plausible ids.
        QTest::newRow("64 bits") << QByteArray(R"({"id":4294967300,"farmacia_id":"4294967305","sucursal_id":8589934593})")
                                 << I(4294967300) << I(4294967305) << I(8589934593) << QString();
    }
    void ids() {
        QFETCH(QByteArray, usuario);
        QFETCH(qint64, usuarioId);
        QFETCH(qint64, farmaciaId);
        QFETCH(qint64, sucursalId);
        QFETCH(QString, nombre);
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        QCOMPARE(usuarioActualId(), usuarioId);
        QCOMPARE(farmaciaActualId(), farmaciaId);
        QCOMPARE(sucursalActualId(), sucursalId);
        QCOMPARE(nombreUsuarioActual(), nombre);
    }

    // The remembered pharmacy survives both a null record and a new record that names none: 6 is
    // still the answer for user 2. Only the explicit forget brings it back to 0, with user 2 still
    // applied.
    void pharmacyIdIsRememberedUntilLogout() {
        aplicarUsuarioActual(j(R"({"id":1,"farmacia_id":6})"));
        aplicarUsuarioActual(Json());
        QCOMPARE(farmaciaActualId(), qint64(6));
        QVERIFY(usuarioActual().is_null());
        aplicarUsuarioActual(j(R"({"id":2})"));
        QCOMPARE(farmaciaActualId(), qint64(6));
        _olvidarFarmaciaIdCache();
        QCOMPARE(farmaciaActualId(), qint64(0));
    }

    // Accepted are the boolean, a number equal to 1, and the texts "true" in any case and "1".
    // Text is not trimmed, so " true" is false, and other numbers such as 2 do not count as true.
    void valorTrue_data() {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<bool>("verdadero");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("TRUE texto") << QByteArray(R"("TRUE")") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("1.0") << QByteArray("1.0") << true;
        QTest::newRow("texto 1") << QByteArray(R"("1")") << true;
        QTest::newRow("yes") << QByteArray(R"("yes")") << false;
        QTest::newRow("si") << QByteArray(R"("si")") << false;
        QTest::newRow("blanco true") << QByteArray(R"(" true")") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }
    void valorTrue() {
        QFETCH(QByteArray, valor);
        QFETCH(bool, verdadero);
        QCOMPARE(_valorTrue(Json::parse(valor.constData())), verdadero);
    }

    // Three answers that do not follow from each other: a permission flag makes a user admin
    // without opening the admin notifications, which take an administrator or owner role, or the
    // owner or super admin flag.
    void roles_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("cajero");
        QTest::addColumn<bool>("notificaciones");
        QTest::newRow("nadie") << QByteArray("null") << false << false << false;
        QTest::newRow("administrador con blancos") << QByteArray(R"({"rol":" Administrador "})") << true << false << true;
        QTest::newRow("propietario") << QByteArray(R"({"rol":"propietario"})") << true << false << true;
        QTest::newRow("encargado sin banderas") << QByteArray(R"({"rol":"encargado"})") << false << false << false;
        QTest::newRow("cajero") << QByteArray(R"({"rol":"Cajero"})") << false << true << false;
        // Admin and cashier do not exclude each other: the role makes this user a cashier while
        // the flag, the text "1", makes the same user admin.
        QTest::newRow("caja con configuracion") << QByteArray(R"({"rol":"caja","puede_configuracion":"1"})") << true << true
                                                << false;
        QTest::newRow("gestiona usuarios") << QByteArray(R"({"rol":"x","puede_gestionar_usuarios":1})") << true << false
                                           << false;
        QTest::newRow("propietario por bandera") << QByteArray(R"({"es_propietario_farmacia":"true"})") << true << false
                                                 << true;
        QTest::newRow("super admin") << QByteArray(R"({"es_super_admin":true})") << true << false << true;
        // Flags follow the rule of _valorTrue, where "si" is not true.
        QTest::newRow("bandera si no cuenta") << QByteArray(R"({"es_super_admin":"si"})") << false << false << false;
    }
    void roles() {
        QFETCH(QByteArray, usuario);
        QFETCH(bool, admin);
        QFETCH(bool, cajero);
        QFETCH(bool, notificaciones);
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        QCOMPARE(esAdmin(), admin);
        QCOMPARE(esCajero(), cajero);
        QCOMPARE(puedeVerNotificacionesAdmin(), notificaciones);
    }

    void queryTenant_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<QString>("query");
        // With both present, correo wins over usuario.
        QTest::newRow("completa") << QByteArray(R"({"farmacia_id":3,"sucursal_id":2,"correo":"a@b.mx","usuario":"ana"})")
                                  << "farmacia_id=3&sucursal_id=2&correo=a@b.mx";
        // The value comes from email but goes out under the key correo. A missing branch leaves
        // its pair out instead of sending 0.
        QTest::newRow("sin sucursal") << QByteArray(R"({"farmacia_id":3,"email":"e@b.mx"})") << "farmacia_id=3&correo=e@b.mx";
        // The text "null" is treated as no value, so usuario fills in.
        QTest::newRow("usuario como correo") << QByteArray(R"({"farmacia_id":3,"correo":"null","usuario":"ana"})")
                                             << "farmacia_id=3&correo=ana";
        QTest::newRow("nadie") << QByteArray("null") << "";
    }
    void queryTenant() {
        QFETCH(QByteArray, usuario);
        QFETCH(QString, query);
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        QStringList partes;
        // Joining the pairs in the order returned makes the comparison cover their order as well
        // as keys and values.
        for (const auto &[k, v] : queryTenantActual())
            partes << k + QLatin1Char('=') + v;
        QCOMPARE(partes.join(QLatin1Char('&')), query);
    }

    void conTenant_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("esperado");
        const QByteArray u = R"({"id":1,"farmacia_id":5,"sucursal_id":2})";
        QTest::newRow("agrega al final") << u << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1,"farmacia_id":5,"sucursal_id":2})");
        // The branch named in the body wins over the user's 2. It is copied to sucursal_id as 3,
        // and the key sucursalId stays.
        QTest::newRow("sucursalId 3") << u << QByteArray(R"({"sucursalId":3})")
                                      << QByteArray(R"({"sucursalId":3,"farmacia_id":5,"sucursal_id":3})");
        QTest::newRow("inventario general conserva sucursal")
            << u << QByteArray(R"({"inventario_general":true,"sucursal_id":4})")
            << QByteArray(R"({"inventario_general":true,"sucursal_id":4,"farmacia_id":5})");
        // The destination is matched trimmed and in any case, yet sent as written. General stock
        // belongs to no branch, so the user's branch 2 is not added; one given explicitly, as in
        // the row before, is kept.
        QTest::newRow("destino general sin sucursal") << u << QByteArray(R"({"destino_inventario":" General "})")
                                                      << QByteArray(R"({"destino_inventario":" General ","farmacia_id":5})");
        QTest::newRow("sucursal null usa la del usuario") << u << QByteArray(R"({"sucursal_id":null})")
                                                          << QByteArray(R"({"sucursal_id":2,"farmacia_id":5})");
        // A farmacia_id already in the body is left untouched, even in its text form, while a
        // branch in text is turned into a number further down.
        QTest::newRow("farmacia propia en texto se queda") << u << QByteArray(R"({"farmacia_id":"9","x":1})")
                                                           << QByteArray(R"({"farmacia_id":"9","x":1,"sucursal_id":2})");
        QTest::newRow("farmacia propia 0 se queda") << u << QByteArray(R"({"farmacia_id":0})")
                                                    << QByteArray(R"({"farmacia_id":0,"sucursal_id":2})");
        QTest::newRow("sucursal texto se vuelve numero") << u << QByteArray(R"({"sucursal_id":"7"})")
                                                         << QByteArray(R"({"sucursal_id":7,"farmacia_id":5})");
        QTest::newRow("nadie sin farmacia") << QByteArray("null") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})");
    }
    void conTenant() {
        QFETCH(QByteArray, usuario);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, esperado);
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the function under test.
        QCOMPARE(ApiService::conTenant(Json::parse(cuerpo.constData())), Json::parse(esperado.constData()));
    }

    void filtrarTenant_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<bool>("permitirSinTenant");
        QTest::addColumn<QByteArray>("ids");
        const QByteArray u = R"({"id":4,"farmacia_id":9})";
        // Row 1 matches by pharmacy. Row 3 names no pharmacy and is let in by its owner, user 4.
        QTest::newRow("tenant 9") << u << false << QByteArray("[1,3]");
        // The flag adds row 4, which has neither pharmacy nor owner. Row 5 stays out because it
        // names another creator, user 8.
        QTest::newRow("permitir sin tenant") << u << true << QByteArray("[1,3,4]");
        QTest::newRow("otro tenant") << QByteArray(R"({"id":4,"farmacia_id":2})") << false << QByteArray("[2,3]");
        QTest::newRow("nadie") << QByteArray("null") << false << QByteArray("[]");
        // 4294967305 and 4294967300 are 9 and 4 cut to 32 bits.
        QTest::newRow("tenant de 64 bits") << QByteArray(R"({"id":4,"farmacia_id":4294967305})") << false
                                           << QByteArray("[3,7]");
        QTest::newRow("usuario de 64 bits") << QByteArray(R"({"id":4294967300,"farmacia_id":9})") << false
                                            << QByteArray("[1,8]");
    }
    // Row 6 is another pharmacy's row carrying the user's own id: the
    // pharmacy decides, the owner id never lets it in.
    void filtrarTenant() {
        QFETCH(QByteArray, usuario);
        QFETCH(bool, permitirSinTenant);
        QFETCH(QByteArray, ids);
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        // The bare text and the number are there to be dropped: entries that are not objects must
        // not come through.
        const Json filas = j(R"([{"id":1,"farmacia_id":9},{"id":2,"tenantId":"2"},{"id":3,"usuario_id":4},
                                 {"id":4},{"id":5,"creado_por_usuario_id":8},"texto",7,
                                 {"id":6,"farmacia_id":3,"usuario_id":4},{"id":7,"farmacia_id":4294967305},
                                 {"id":8,"usuario_id":4294967300}])");
        Json vistos = Json::array();
        // Reading "id" needs an object that has one, so a stray entry let through would break here
        // instead of being compared.
        for (const Json &f : filtrarTenantActual(filas, permitirSinTenant))
            vistos.push_back(f["id"]);
        QCOMPARE(vistos, Json::parse(ids.constData()));
    }

    // The request is made when the record yields an email: correo, or usuario if it contains an at
    // sign. A plain user name such as "ana" sends nothing.
    void normalizarPideMeSoloConCorreo_data() {
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<bool>("pide");
        QTest::newRow("nombre sin correo") << QByteArray(R"({"id":1,"usuario":"ana","correo":""})") << false;
        QTest::newRow("correo") << QByteArray(R"({"id":1,"correo":" Ana@B.mx "})") << true;
        QTest::newRow("usuario con arroba") << QByteArray(R"({"id":1,"correo":"null","usuario":"a@b"})") << true;
    }
    void normalizarPideMeSoloConCorreo() {
        QFETCH(QByteArray, usuario);
        QFETCH(bool, pide);
        server.on("GET", QStringLiteral("/api/me"),
                  ScriptedReply::json(j(R"({"ok":true,"usuario":{"rol":"admin","farmacia_id":11}})")));
        aplicarUsuarioActual(Json::parse(usuario.constData()));
        const Json r = QCoro::waitFor(normalizarUsuarioActual());
        QCOMPARE(server.count(QStringLiteral("/api/me")), pide ? 1 : 0);
        // A record without a role reads as the text "null", which shows that the reply was not
        // merged when no request went out.
        QCOMPARE(json::texto(json::campo(r, "rol")), pide ? QStringLiteral("admin") : QStringLiteral("null"));
        // The pharmacy 11 exists only in the reply, so reading it here proves that the current
        // state was updated and not just the returned value.
        QCOMPARE(farmaciaActualId(), qint64(pide ? 11 : 0));
        if (pide)
            QVERIFY(server.last().hasHeader("X-ZQ-Device-Id"));
    }

    // The ok of the reply must be a real boolean. Here it is the text "true", so the reply counts
    // as failed and its admin role must not replace caja, neither in the result nor in the current
    // record.
    void normalizarKeepsRecordWhenMeFails() {
        server.on("GET", QStringLiteral("/api/me"), ScriptedReply::json(j(R"({"ok":"true","usuario":{"rol":"admin"}})")));
        aplicarUsuarioActual(j(R"({"id":1,"correo":"a@b.mx","rol":"caja"})"));
        const Json r = QCoro::waitFor(normalizarUsuarioActual());
        QCOMPARE(r, j(R"({"id":1,"correo":"a@b.mx","rol":"caja"})"));
        QCOMPARE(usuarioActual(), r);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestUsuarioActual)
#include "test_usuario_actual.moc"
