// Server PINs, the activity heartbeat, users, active sessions, logout and the
// health check against the stand-in server.

#include "api_sesion_entorno.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"

#include <QElapsedTimer>
#include <QTest>

using namespace ApiService;
using namespace pruebas_sesion;

class TestApiUsuariosSesiones final : public QObject {
    Q_OBJECT
    EntornoSesion entorno;
    // Bound to entorno, which must therefore stay declared before these references.
    StandInServer &server = entorno.server;
    Guion &guion = entorno.guion;
    QStringList &logs = entorno.logs;

    void responder(const QByteArray &metodo, const QString &ruta, const QString &cuerpo, int status = 200) {
        entorno.responder(metodo, ruta, cuerpo, status);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(entorno.arrancar()); }
    void init() { QVERIFY(entorno.prepararCaso()); }
    // The logout test shortens the limits; restoring them here also works when a check fails and
    // leaves that test early.
    void cleanup() { _fijarEscalaLimites(1.0); }

    // Unlike a sign-in, a PIN check replaces the stored token only when the reply brings a usable
    // one.
    void validarPin_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("token");
        // " nuevo " is trimmed before it is stored.
        QTest::newRow("correcto con token") << R"({"ok":true,"token":" nuevo ","usuario":{"id":4}})" << 200 << "null"
                                            << "nuevo";
        QTest::newRow("correcto sin token") << R"({"ok":true,"usuario":{"id":4}})" << 200 << "null"
                                            << "tok-previo";
        // A token made of blanks counts as none, so the old one stays.
        QTest::newRow("token en blanco no borra") << R"({"ok":true,"token":"   "})" << 200 << "null"
                                                  << "tok-previo";
        // A token inside a rejection is ignored, even though it is not blank.
        QTest::newRow("pin incorrecto") << R"({"ok":false,"error":"PIN incorrecto","token":"x"})" << 401
                                        << "PIN incorrecto"
                                        << "tok-previo";
        // This 401 is about the session and not the PIN, so the server's wording gives way to the
        // app's text for an expired session.
        QTest::newRow("sesion expirada") << R"({"ok":false,"error":"token expirado"})" << 401 << kSesionExpirada
                                         << "tok-previo";
    }
    void validarPin() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, token);
        responder("POST", "/api/usuarios/pin/verificar", respuesta, status);
        const Json antes = usuarioActual();

        const Json r = QCoro::waitFor(validarPinUsuarioServidor(QStringLiteral("1234"), J(R"({"id":4})")));
        // The wrapper adds the HTTP status to the reply under _status, so the caller can tell a
        // refused PIN from a server that gave no answer.
        QCOMPARE(d(json::campo(r, "_status")), d(status));
        QCOMPARE(json::texto(json::campo(r, "error")), error);
        QCOMPARE(tokenGuardado(), token);
        // The reply may name user 4, but checking that person's PIN must not make them the current
        // user.
        QCOMPARE(d(usuarioActual()), d(antes));
    }

    void pinSinServidor() {
        testenv::usarServidorApagado();
        const Json r = QCoro::waitFor(validarPinUsuarioServidor(QStringLiteral("1"), J(R"({"id":4})")));
        // The key list shows that _status is present even without a reply; it is then 0, which is
        // no HTTP status.
        QCOMPARE(claves(r), QStringLiteral("ok,_status,error"));
        QCOMPARE(d(json::campo(r, "_status")), d(0));
        QVERIFY(json::texto(json::campo(r, "error"))
                    .startsWith(QStringLiteral("No se pudo validar PIN remoto: SocketException")));

        const Json g = QCoro::waitFor(guardarPinUsuarioServidor(QStringLiteral("1"), J(R"({"id":4})")));
        // Saving a PIN has no _status in its result, so only the error text tells what went wrong.
        QCOMPARE(claves(g), QStringLiteral("ok,error"));
        QVERIFY(json::texto(json::campo(g, "error"))
                    .startsWith(QStringLiteral("No se pudo guardar PIN remoto: SocketException")));
        QCOMPARE(tokenGuardado(), QStringLiteral("tok-previo"));
    }

    void guardarPin_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");
        QTest::newRow("guardado con token") << R"({"ok":true,"token":"t2"})" << 200 << "t2";
        QTest::newRow("guardado sin token") << R"({"ok":true})" << 200 << "tok-previo";
        // The token t3 comes with a refusal and must not be stored.
        QTest::newRow("rechazado") << R"({"ok":false,"error":"PIN debil","token":"t3"})" << 400 << "tok-previo";
    }
    void guardarPin() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, token);
        responder("POST", "/api/usuarios/pin/guardar", respuesta, status);
        const Json r = QCoro::waitFor(guardarPinUsuarioServidor(QStringLiteral("1234"), J(R"({"id":4})")));
        // The reply is returned as it came, refusals included, and without the _status that the
        // PIN check adds.
        QCOMPARE(d(r), d(J(respuesta)));
        QCOMPARE(tokenGuardado(), token);
    }

    void actividadSinUsuario_data() {
        QTest::addColumn<QString>("usuario");
        QTest::newRow("nadie") << "null";
        QTest::newRow("registro vacio") << "{}";
        // A display name does not identify anyone, and the text "7.0" is not taken as an id, so
        // this record counts as no user.
        QTest::newRow("solo nombre") << R"({"nombre":"Ana","id":"7.0"})";
    }
    void actividadSinUsuario() {
        QFETCH(QString, usuario);
        aplicarUsuarioActual(J(usuario));
        const Json r = QCoro::waitFor(marcarUsuarioActualEnUso());
        QCOMPARE(d(r), d((Json{{"ok", false}, {"error", "No hay usuario activo"}})));
        // The refusal is local: no heartbeat may go out without a user.
        QCOMPARE(server.requests().size(), 0);
    }

    // The reply comes late; meanwhile the current user may have changed.
    void actividadFusion_data() {
        // fusiona says whether the late reply, which is about user 1, may still be merged into the
        // record that is current by then.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("despues"); // applied while the request is out; empty keeps the user
        QTest::addColumn<bool>("fusiona");
        QTest::newRow("mismo usuario") << 200 << "" << true;
        // The record was replaced by a newer copy of the same person; the merge has to go into
        // that copy and keep "Ana A.".
        QTest::newRow("mismo usuario releido")
            << 200 << R"({"id":1,"usuario":"ana","farmacia_id":9,"nombre":"Ana A."})" << true;
        // With no id on the current record, the equal usuario and pharmacy are enough, and the
        // reply then supplies the id.
        QTest::newRow("mismo texto sin id") << 200 << R"({"usuario":"ana","farmacia_id":9})" << true;
        QTest::newRow("otro usuario") << 200 << R"({"id":2,"usuario":"beto","farmacia_id":9})" << false;
        // The usuario is the same, but id 2 against 1 shows another person.
        QTest::newRow("otro id con el mismo usuario") << 200 << R"({"id":2,"usuario":"ana","farmacia_id":9})" << false;
        // The same id and usuario in another pharmacy is not the same user.
        QTest::newRow("otra farmacia") << 200 << R"({"id":1,"usuario":"ana","farmacia_id":10})" << false;
        // The user has left; a late reply must not bring the record back.
        QTest::newRow("turno terminado") << 200 << "null" << false;
        // The body says ok, but with status 500 its user is not merged.
        QTest::newRow("status 500") << 500 << "" << false;
    }
    void actividadFusion() {
        QFETCH(int, status);
        QFETCH(QString, despues);
        QFETCH(bool, fusiona);
        const Json respuesta = J(R"({"ok":true,"usuario":{"id":1,"puede_vender":true,"rol":"admin"}})");
        const QString actividad = QStringLiteral("/api/usuarios/actividad");
        guion.on("POST", actividad, ScriptedReply::json(respuesta, status));
        // The reply is kept back until release(), which gives the test a moment to change the
        // user.
        server.hold(actividad);

        // A QCoro task starts running when it is called, so the request is on its way before
        // anything waits for it.
        QCoro::Task<Json> tarea = marcarUsuarioActualEnUso();
        // The switch must come after the request has reached the server; earlier, the heartbeat
        // could be sent for the new user.
        QTRY_COMPARE(server.heldCount(actividad), 1);
        if (!despues.isEmpty())
            aplicarUsuarioActual(J(despues));
        // Copied after the switch and before the reply, so it is the record that must survive when
        // nothing is merged.
        const Json esperadoSinFusion = usuarioActual();
        QVERIFY(server.release(actividad));
        const Json r = QCoro::waitFor(tarea);

        // The caller gets the full reply in each case; only the merge into the record is held
        // back.
        QCOMPARE(d(r), d(respuesta));
        if (fusiona) {
            Json esperado = esperadoSinFusion;
            esperado["puede_vender"] = true;
            esperado["rol"] = "admin";
            // operator[] adds a missing key as null, so this covers the record that has no id and
            // gives it the reply's 1.
            if (esperado["id"].is_null())
                esperado["id"] = 1;
            // The merge may put new keys in another position, so the order is left out of the
            // comparison.
            QCOMPARE(sinOrden(usuarioActual()), sinOrden(esperado));
        } else {
            QCOMPARE(d(usuarioActual()), d(esperadoSinFusion));
        }
    }

    // A heartbeat that names another role carries the rights of that role
    // alone: the old role's flags it leaves out are gone. The same role, or
    // none named, only adds to the record.
    void actividadConOtroRol_data() {
        // administra is what esAdmin() must say afterwards, which shows the effect on rights and
        // not only on the stored fields.
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("despues");
        QTest::addColumn<bool>("administra");
        const QString admin = R"({"id":1,"usuario":"ana","farmacia_id":9,"rol":"admin","es_propietario_farmacia":true,
            "es_super_admin":true,"puede_configuracion":true,"puede_gestionar_usuarios":true,"puede_vender":true,
            "permisos":{"puede_configuracion":true},"sucursal_id":3})";
        // The reply names cajero and no flags, so the es_ and puede_ flags and permisos all go,
        // while id, usuario, farmacia_id and sucursal_id stay.
        QTest::newRow("rol menor sin banderas")
            << admin << R"({"id":1,"rol":"cajero"})"
            << R"({"id":1,"usuario":"ana","farmacia_id":9,"sucursal_id":3,"rol":"cajero"})" << false;
        // Flags named in the reply are kept with its values: puede_vender is true because the
        // reply says so, not because the old role had it.
        QTest::newRow("rol menor con algunas")
            << admin << R"({"id":1,"rol":"cajero","puede_vender":true,"puede_configuracion":false})"
            << R"({"id":1,"usuario":"ana","farmacia_id":9,"sucursal_id":3,"rol":"cajero","puede_vender":true,
                   "puede_configuracion":false})"
            << false;
        // " Cajero " equals "cajero" after trimming and ignoring case, so puede_configuracion
        // survives and esAdmin() still holds. The record takes over the reply's spelling.
        QTest::newRow("mismo rol escrito de otro modo")
            << R"({"id":1,"usuario":"ana","farmacia_id":9,"rol":"cajero","puede_configuracion":true})"
            << R"({"id":1,"rol":" Cajero ","en_uso":true})"
            << R"({"id":1,"usuario":"ana","farmacia_id":9,"rol":" Cajero ","puede_configuracion":true,"en_uso":true})"
            << true;
        // No role in the reply means no change of role: en_uso is added and the rest stays.
        QTest::newRow("sin rol") << admin << R"({"id":1,"en_uso":true})"
                                 << R"({"id":1,"usuario":"ana","farmacia_id":9,"rol":"admin","es_propietario_farmacia":true,
            "es_super_admin":true,"puede_configuracion":true,"puede_gestionar_usuarios":true,"puede_vender":true,
            "permisos":{"puede_configuracion":true},"sucursal_id":3,"en_uso":true})"
                                 << true;
    }
    void actividadConOtroRol() {
        QFETCH(QString, antes);
        QFETCH(QString, usuario);
        QFETCH(QString, despues);
        QFETCH(bool, administra);
        aplicarUsuarioActual(J(antes));
        const QString actividad = QStringLiteral("/api/usuarios/actividad");
        guion.on("POST", actividad, ScriptedReply::json(Json{{"ok", true}, {"usuario", J(usuario)}}));
        QCoro::waitFor(marcarUsuarioActualEnUso());
        QCOMPARE(sinOrden(usuarioActual()), sinOrden(J(despues)));
        QCOMPARE(esAdmin(), administra);
    }

    // The same four rows go to both wrappers, because only one of them filters by pharmacy.
    void listarUsuariosFiltraTenant() {
        const Json filas = J(R"([{"id":1,"farmacia_id":9},{"id":2,"farmacia_id":10},{"id":3},"x"])");
        guion.on("GET", "/api/usuarios/listar", ScriptedReply::json(Json{{"ok", true}, {"usuarios", filas}}));
        guion.on("GET", "/api/usuarios/seleccion", ScriptedReply::json(Json{{"ok", true}, {"usuarios", filas}}));
        const ListaApi l = QCoro::waitFor(listarUsuarios());
        QVERIFY(l.ok);
        // Only id 1 is left: id 2 belongs to pharmacy 10, id 3 names none, and "x" is not an
        // object.
        QCOMPARE(d(l.filas), d(J(R"([{"id":1,"farmacia_id":9}])")));
        QCOMPARE(server.last().query().size(), 1); // a blank search is not sent
        const ListaApi s = QCoro::waitFor(listarUsuariosSeleccion());
        // The selection list hands on what the server sent, even the entry that is not an object.
        QCOMPARE(d(s.filas), d(filas));
    }

    // A 500 fails without a log line, while a dropped connection must leave one that names the
    // list.
    void listasFallidas_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("cortada");
        QTest::addColumn<QString>("log");
        QTest::newRow("usuarios 500") << "listarUsuarios"
                                      << "/api/usuarios/listar" << false << "";
        QTest::newRow("usuarios cortada")
            << "listarUsuarios"
            << "/api/usuarios/listar" << true << "ERROR LISTANDO USUARIOS: SocketException";
        QTest::newRow("seleccion cortada")
            << "usuariosSeleccion"
            << "/api/usuarios/seleccion" << true << "ERROR LISTANDO USUARIOS PARA SELECCION: SocketException";
        QTest::newRow("sesiones 500") << "sesionesActivas"
                                      << "/api/sesiones/activas" << false << "";
        QTest::newRow("sesiones cortada")
            << "sesionesActivas"
            << "/api/sesiones/activas" << true << "ERROR LISTANDO SESIONES ACTIVAS: SocketException";
    }
    void listasFallidas() {
        QFETCH(QString, nombre);
        QFETCH(QString, ruta);
        QFETCH(bool, cortada);
        QFETCH(QString, log);
        // The 500 body claims ok and holds rows, so a wrapper that looked only at the body would
        // return them.
        guion.on("*", ruta,
                 cortada ? ScriptedReply::dropped()
                         : ScriptedReply::json(J(R"({"ok":true,"usuarios":[{"id":1}],"sesiones":[{}]})"), 500));
        const Json r = QCoro::waitFor(llamar(nombre));
        // A failed list is an empty array and not null, so callers can loop over it; ok tells it
        // apart from a list that is really empty.
        QCOMPARE(d(json::campo(r, "filas")), d(Json::array()));
        QCOMPARE(d(json::campo(r, "ok")), d(false));
        // One failure gives one log line, not one per layer.
        QCOMPARE(logs.size(), log.isEmpty() ? 0 : 1);
        if (!log.isEmpty())
            QVERIFY2(logs.first().startsWith(log), qPrintable(logs.first()));
    }

    void sinFarmaciaSeEnviaCero() {
        aplicarUsuarioActual(Json());
        // Clearing the user is not enough, since the remembered pharmacy outlives it and would
        // still be sent as 9.
        _olvidarFarmaciaIdCache();
        QCoro::waitFor(activarUsuario(5));
        // Without a pharmacy the parameter is sent as 0 and not left out.
        QCOMPARE(queryTexto(server.last()), QStringLiteral("farmacia_id=0"));
        QCoro::waitFor(listarUsuariosSeleccion());
        QCOMPARE(queryTexto(server.last()), QStringLiteral("farmacia_id=0"));
    }

    // A refusal is cut down to ok and error, with a text of its own per wrapper when the server
    // gives none.
    void rechazosUsuarios_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("resultado");
        // The extra field x is lost, as the result is built anew.
        QTest::newRow("guardar sin error")
            << "guardarUsuario"
            << R"({"ok":false,"x":1})" << 400 << R"({"ok":false,"error":"No se pudo guardar el usuario"})";
        // An error that is present but empty is kept; the default text stands in only for a
        // missing one.
        QTest::newRow("guardar error vacio") << "guardarUsuario"
                                             << R"({"ok":false,"error":""})" << 400 << R"({"ok":false,"error":""})";
        // ok true does not help against status 500.
        QTest::newRow("guardar ok con 500")
            << "guardarUsuario"
            << R"({"ok":true})" << 500 << R"({"ok":false,"error":"No se pudo guardar el usuario"})";
        // A success is returned whole, so the new id 31 reaches the caller.
        QTest::newRow("guardar exito") << "guardarUsuario"
                                       << R"({"ok":true,"id":31})" << 200 << R"({"ok":true,"id":31})";
        QTest::newRow("activar sin error")
            << "activarUsuario"
            << R"({"ok":false})" << 404 << R"({"ok":false,"error":"No se pudo activar el usuario"})";
        QTest::newRow("desactivar con error")
            << "desactivarUsuario"
            << R"({"ok":false,"error":"Es el dueño"})" << 400 << R"({"ok":false,"error":"Es el dueño"})";
        // The text "true" is not the boolean, so status 200 alone does not make this a success.
        QTest::newRow("desactivar sin error")
            << "desactivarUsuario"
            << R"({"ok":"true"})" << 200 << R"({"ok":false,"error":"No se pudo desactivar el usuario"})";
    }
    void rechazosUsuarios() {
        QFETCH(QString, nombre);
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, resultado);
        // One default reply serves whatever route the wrapper calls, so the rows need no path.
        guion.porDefecto([&](const RecordedRequest &) { return ScriptedReply::json(J(respuesta), status); });
        QCOMPARE(d(QCoro::waitFor(llamar(nombre))), d(J(resultado)));
    }

    // Even the role encargado is not enough to see or close sessions.
    void sesionesSoloAdministradores_data() {
        QTest::addColumn<QString>("usuario");
        QTest::newRow("cajero") << R"({"id":2,"rol":"cajero","farmacia_id":9})";
        QTest::newRow("encargado") << R"({"id":2,"rol":"encargado","farmacia_id":9})";
        QTest::newRow("nadie") << "null";
    }
    void sesionesSoloAdministradores() {
        QFETCH(QString, usuario);
        aplicarUsuarioActual(J(usuario));
        const ListaApi l = QCoro::waitFor(listarSesionesActivas());
        QCOMPARE(d(l.filas), d(Json::array()));
        QVERIFY(!l.ok);
        const Json r = QCoro::waitFor(cerrarSesionActiva(QStringLiteral("s1")));
        QCOMPARE(d(r), d((Json{{"ok", false}, {"error", "Permiso insuficiente"}})));
        // Both wrappers check the permission themselves, so nothing is sent.
        QCOMPARE(server.requests().size(), 0);
    }

    // Sessions are not filtered by pharmacy here: a row of pharmacy 10 and one that names none
    // both come through, unlike in listarUsuarios().
    void sesionesActivasSinFiltro() {
        responder("GET", "/api/sesiones/activas",
                  R"({"ok":true,"sesiones":[{"id":"s1","farmacia_id":10},{"id":"s2"}]})");
        const ListaApi l = QCoro::waitFor(listarSesionesActivas());
        QVERIFY(l.ok);
        QCOMPARE(l.filas.size(), std::size_t(2));
    }

    void cerrarSesionActivaDevuelveRespuesta_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::newRow("cerrada") << R"({"ok":true,"cerradas":1})" << 200;
        QTest::newRow("no existe") << R"({"ok":false,"error":"No existe","codigo":"X"})" << 404;
        QTest::newRow("ok falso con 200") << R"({"ok":false,"detalle":"ya cerrada"})" << 200;
    }
    // The server's answer comes back with all its fields and whatever its status; codigo and
    // detalle would be lost if refusals were cut down as they are for users.
    void cerrarSesionActivaDevuelveRespuesta() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        guion.porDefecto([&](const RecordedRequest &) { return ScriptedReply::json(J(respuesta), status); });
        QCOMPARE(d(QCoro::waitFor(cerrarSesionActiva(QStringLiteral("s-1")))), d(J(respuesta)));
        QCOMPARE(server.last().rawPath, QByteArray("/api/sesiones/s-1/cerrar"));
    }

    // These ids cannot stand as a path segment: an empty one leaves a double slash, and with ".."
    // the path /api/sesiones/../cerrar resolves to /api/cerrar, another route.
    void cerrarSesionActivaIdInvalido_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("vacio") << "";
        QTest::newRow("punto") << ".";
        QTest::newRow("dos puntos") << "..";
    }
    void cerrarSesionActivaIdInvalido() {
        QFETCH(QString, id);
        const Json r = QCoro::waitFor(cerrarSesionActiva(id));
        QCOMPARE(d(json::campo(r, "ok")), d(false));
        QVERIFY(json::texto(json::campo(r, "error")).startsWith(QStringLiteral("No se pudo cerrar la sesion: ")));
        // The id is turned down before sending, so no request can land on a wrong route.
        QCOMPARE(server.requests().size(), 0);
    }

    // Logout has to forget the session locally whatever the server does, so the same checks run
    // for all three modes.
    void cerrarSesionOlvidaTodo_data() {
        QTest::addColumn<int>("modo"); // 0: answers, 1: never answers, 2: no server
        QTest::newRow("responde") << 0;
        QTest::newRow("no responde") << 1;
        QTest::newRow("sin servidor") << 2;
    }
    void cerrarSesionOlvidaTodo() {
        QFETCH(int, modo);
        if (modo == 1) {
            // Brings the 5 s limit of the logout down to 250 ms for the mode that waits it out.
            QVERIFY(testenv::usarServidor(server, 0.05));
            guion.on("POST", "/api/logout", ScriptedReply::silent());
        } else if (modo == 2) {
            testenv::usarServidorApagado();
        }
        aplicarUsuarioActual(Json()); // the remembered pharmacy outlives the user
        // Shows that the pharmacy is still remembered without a user, so the 0 checked after the
        // logout is the logout's doing.
        QCOMPARE(farmaciaActualId(), 9);

        QCoro::waitFor(cerrarSesion());
        QCOMPARE(tokenGuardado(), kSinToken);
        QVERIFY(usuarioActual().is_null());
        QCOMPARE(farmaciaActualId(), 0);
        // The request must still carry the old token, so it has to be read before it is erased.
        // Without a server there is no recorded request to look at.
        if (modo != 2)
            QCOMPARE(server.last().header("Authorization"), QByteArray("Bearer tok-previo"));
    }

    // Only the status counts: a 200 is enough even if the body says ok false or is no JSON, and a
    // 204 is not, although it is a success code.
    void servidorActivoSoloCon200_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("activo");
        QTest::newRow("200 json") << 200 << QByteArray(R"({"ok":false})") << true;
        QTest::newRow("200 texto") << 200 << QByteArray("OK") << true;
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("503") << 503 << QByteArray(R"({"ok":true})") << false;
    }
    void servidorActivoSoloCon200() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, activo);
        guion.on("GET", "/api/health", ScriptedReply::raw(status, cuerpo));
        QCOMPARE(QCoro::waitFor(servidorActivo()), activo);
        // The same wrapper is asked again with no server to reach, which must give false and not
        // an exception.
        testenv::usarServidorApagado();
        QCOMPARE(QCoro::waitFor(servidorActivo()), false);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestApiUsuariosSesiones)
#include "test_api_usuarios_sesiones.moc"
