// Sign-in, desktop sign-in and the password re-check against the stand-in
// server: the wire request of every wrapper of the family, their time limits,
// the stored token and the signed-in user.

#include "api_sesion_entorno.h"
#include "support/principal_pruebas.h"

#include <QElapsedTimer>
#include <QTest>

using namespace ApiService;
using namespace pruebas_sesion;

class TestApiSesion final : public QObject {
    Q_OBJECT
    EntornoSesion entorno;
    // These references bind to parts of entorno, and members are initialised in declaration order,
    // so entorno has to stay declared above them.
    StandInServer &server = entorno.server;
    Guion &guion = entorno.guion;
    QStringList &logs = entorno.logs;

    // A later call for the same method and route takes the place of the earlier one;
    // clienteGoogleDesktop() relies on that to change the server's answer halfway through.
    void responder(const QByteArray &metodo, const QString &ruta, const QString &cuerpo, int status = 200) {
        entorno.responder(metodo, ruta, cuerpo, status);
    }

private Q_SLOTS:
    // When this check fails Qt Test runs none of the tests, so a server that did not start gives
    // one failure and not one per row.
    void initTestCase() { QVERIFY(entorno.arrancar()); }
    void init() { QVERIFY(entorno.prepararCaso()); }
    // limites() and clienteGoogleDesktop() shorten the time limits. Resetting here and not at the
    // end of those tests matters because a failed QVERIFY or QCOMPARE returns from the test at
    // once, and the short scale would leak into the next one.
    void cleanup() { _fijarEscalaLimites(1.0); }

    // One row per request shape. clavesCuerpo is the full key list of the body as claves() reports
    // it, so an extra, missing or moved key fails; when it is empty the body must be empty and
    // valores is not looked at.
    void wire_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<bool>("publica");
        QTest::addColumn<bool>("conContentType");
        QTest::addColumn<QString>("clavesCuerpo");
        QTest::addColumn<QString>("valores"); // a subset the body must hold
        QTest::addColumn<QString>("query");
        // Rows built on this prefix carry the shared device keys, and wire() recognises them by it
        // to check device_id as well.
        const QString p = kClavesPayload + QLatin1Char(',');
        // The query is compared in decoded form, which is why the @ appears here as it is.
        const QString tenant = QStringLiteral("farmacia_id=9&sucursal_id=3&correo=ana@farmacia.mx");

        // The health check counts as public: it must send no Authorization header although a token
        // is stored.
        QTest::newRow("health") << "servidorActivo" << QByteArray("GET") << QByteArray("/api/health") << true << false
                                << ""
                                << "{}"
                                << "";
        // The one identifier typed by the person goes out twice, as correo and as usuario.
        QTest::newRow("login") << "login" << QByteArray("POST") << QByteArray("/api/login") << true << true
                               << p + "correo,usuario,password"
                               << R"({"correo":"ana@farmacia.mx","usuario":"ana@farmacia.mx","password":"secreto",
                                      "plataforma":"windows","permitir_una_sesion_por_plataforma":true})"
                               << "";
        QTest::newRow("google") << "loginGoogle" << QByteArray("POST") << QByteArray("/api/auth/google/desktop") << true
                                << true << p + "code,redirect_uri,code_verifier"
                                << R"({"code":"codigo","code_verifier":"verificador",
                                       "redirect_uri":"http://127.0.0.1:5000/google-auth"})"
                                << "";
        // The re-check uses the sign-in route but sends only three keys, without the shared device
        // keys, so the device_id check at the end of wire() does not apply to it.
        QTest::newRow("verificar password") << "verificarPassword" << QByteArray("POST") << QByteArray("/api/login")
                                            << true << true << "usuario,correo,password"
                                            << R"({"usuario":"ana","correo":"ana","password":"secreto"})"
                                            << "";
        // Logout needs the token to say which session ends, and has neither body nor Content-Type.
        QTest::newRow("logout") << "cerrarSesion" << QByteArray("POST") << QByteArray("/api/logout") << false << false
                                << ""
                                << "{}"
                                << "";
        // Checking a PIN is public, so no stored token goes with it, while saving one in the next
        // row must carry the Bearer header.
        QTest::newRow("pin verificar")
            << "validarPin" << QByteArray("POST") << QByteArray("/api/usuarios/pin/verificar") << true << true
            << p + "usuario_id,usuario,pin,respuesta_secreta,farmacia_id,sucursal_id"
            << R"({"usuario_id":4,"usuario":"luis@x.mx","pin":"1234","respuesta_secreta":"","farmacia_id":9,
                   "sucursal_id":3})"
            << "";
        QTest::newRow("pin guardar")
            << "guardarPin" << QByteArray("POST") << QByteArray("/api/usuarios/pin/guardar") << false << true
            << p + "usuario_id,usuario,pin,pregunta_secreta,respuesta_secreta,farmacia_id,sucursal_id"
            << R"({"usuario_id":4,"usuario":"luis","pin":"1234","pregunta_secreta":""})"
            << "";
        // en_uso false has to reach the body as a real false; a wrapper that dropped false values
        // would fail on the key list.
        QTest::newRow("actividad") << "actividad" << QByteArray("POST") << QByteArray("/api/usuarios/actividad")
                                   << false << true << p + "usuario_id,usuario,correo,en_uso,farmacia_id,sucursal_id"
                                   << R"({"usuario_id":1,"usuario":"ana","correo":"ana@farmacia.mx","en_uso":false})"
                                   << "";
        // The search text holds a space to show that it survives the encoding: the decoded query
        // must read "ana maria" again.
        QTest::newRow("listar usuarios") << "listarUsuarios" << QByteArray("GET") << QByteArray("/api/usuarios/listar")
                                         << false << false << ""
                                         << "{}"
                                         << "farmacia_id=9&buscar=ana maria";
        QTest::newRow("usuarios seleccion")
            << "usuariosSeleccion" << QByteArray("GET") << QByteArray("/api/usuarios/seleccion") << false << false << ""
            << "{}"
            << "farmacia_id=9";
        // A new user is sent with id and sucursal_id as explicit nulls and with empty recovery
        // texts, so those keys must be present and not left out.
        QTest::newRow("guardar usuario")
            << "guardarUsuario" << QByteArray("POST") << QByteArray("/api/usuarios/guardar") << false << true
            << "id,nombre,usuario,password,rol,activo,es_propietario_farmacia,sucursal_id,pregunta_secreta,"
               "respuesta_secreta,permisos,farmacia_id"
            << R"({"id":null,"password":"","activo":true,"es_propietario_farmacia":false,"sucursal_id":null,
                   "pregunta_secreta":"","respuesta_secreta":"","permisos":{"puede_vender":true},"farmacia_id":9})"
            << "";
        // An edit leaves the recovery question alone and keeps its own branch.
        QTest::newRow("guardar usuario editado")
            << "guardarUsuarioEditado" << QByteArray("POST") << QByteArray("/api/usuarios/guardar") << false << true
            << "id,nombre,usuario,password,rol,activo,es_propietario_farmacia,sucursal_id,permisos,farmacia_id"
            << R"({"id":15,"sucursal_id":4,"farmacia_id":9})"
            << "";
        // The user id travels in the path and the pharmacy in the query. With no body there must
        // be no Content-Type either, although the method is POST.
        QTest::newRow("activar") << "activarUsuario" << QByteArray("POST") << QByteArray("/api/usuarios/activar/15")
                                 << false << false << ""
                                 << "{}"
                                 << "farmacia_id=9";
        QTest::newRow("desactivar") << "desactivarUsuario" << QByteArray("POST")
                                    << QByteArray("/api/usuarios/desactivar/15") << false << false << ""
                                    << "{}"
                                    << "farmacia_id=9";
        QTest::newRow("sesiones activas")
            << "sesionesActivas" << QByteArray("GET") << QByteArray("/api/sesiones/activas") << false << false << ""
            << "{}" << tenant;
        // The session id here is "a b/c?d". Its slash and question mark must arrive as %2F and
        // %3F, or they would split the path and start a query. This request declares a JSON
        // Content-Type even though its body is empty.
        QTest::newRow("cerrar sesion activa") << "cerrarSesionActiva" << QByteArray("POST")
                                              << QByteArray("/api/sesiones/a%20b%2Fc%3Fd/cerrar") << false << true << ""
                                              << "{}" << tenant;
    }
    // Only the request is judged here; what the wrapper makes of the reply is left to the other
    // tests.
    void wire() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, metodo);
        QFETCH(QByteArray, ruta);
        QFETCH(bool, publica);
        QFETCH(bool, conContentType);
        QFETCH(QString, clavesCuerpo);
        QFETCH(QString, valores);
        QFETCH(QString, query);

        QCoro::waitFor(llamar(nombre));
        // first() on an empty list is not allowed, so a wrapper that sent nothing must fail here.
        QVERIFY(!server.requests().isEmpty());
        // The first request and not the last, because a successful sign-in goes on to ask for the
        // user list and perhaps /api/me.
        const RecordedRequest r = server.requests().first();
        QCOMPARE(r.method, metodo);
        // The raw path keeps its percent escapes; a decoded one could not tell %2F from a real
        // separator.
        QCOMPARE(r.rawPath, ruta);
        QCOMPARE(queryTexto(r), query);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-ZQ-Session-Scope"), QByteArray("pc_windows"));
        // A missing header reads as an empty QByteArray. As a token is stored for each row, a
        // public wrapper that attached it would be caught.
        QCOMPARE(r.header("Authorization"), publica ? QByteArray() : QByteArray("Bearer tok-previo"));
        QCOMPARE(r.header("Content-Type"),
                 conContentType ? QByteArray("application/json; charset=utf-8") : QByteArray());
        // Parsing makes no sense without a body, so these rows end here.
        if (clavesCuerpo.isEmpty()) {
            QVERIFY2(r.body.isEmpty(), r.body.constData());
            return;
        }
        const Json cuerpo = r.json();
        QCOMPARE(claves(cuerpo), clavesCuerpo);
        const Json esperados = J(valores);
        // Walks the expected keys only, so a row can fix a few values and leave the others to the
        // key list above.
        for (const auto &[clave, valor] : esperados.items())
            QCOMPARE(d(json::campo(cuerpo, clave.c_str())), d(valor));
        // The device id is not a fixed text, so it is read from the same storage the wrapper takes
        // it from.
        if (clavesCuerpo.startsWith(kClavesPayload))
            QCOMPARE(json::texto(json::campo(cuerpo, "device_id")), QCoro::waitFor(AuthSessionStorage::deviceId()));
    }

    // A server that never answers: each wrapper gives up at its own limit.
    // All start at once.
    void limites() {
        // One wrapper with the limit it must keep and what it must return when that limit passes.
        struct Fila {
            const char *caso;
            const char *nombre;
            // The limit at full scale; the check multiplies it by escala, so 12000 becomes 600 ms.
            int limiteMs;
            const char *campo;
            QString esperado;
            // True where the message ends in exception details that this test does not fix; only
            // the start is compared then.
            bool esPrefijo;
        };
        // The two rows without an error text are read through other fields: the health check
        // yields "false", and after logout the user reads "null" although the server did not
        // confirm anything.
        const Fila filas[] = {
            {"health", "servidorActivo", 8000, "valor", "false", false},
            {"login", "login", 12000, "error", kTextoSinConexion, false},
            {"google", "loginGoogle", 25000, "error", "No se pudo iniciar con Google: " + kTextoSinConexion, false},
            {"verificar password", "verificarPassword", 12000, "error",
             "No se pudo verificar la contraseña: TimeoutException", true},
            {"logout", "cerrarSesion", 5000, "usuario", "null", false},
            {"pin verificar", "validarPin", 12000, "error", "No se pudo validar PIN remoto: TimeoutException", true},
            {"pin guardar", "guardarPin", 12000, "error", "No se pudo guardar PIN remoto: TimeoutException", true},
            {"actividad", "actividad", 8000, "error", "No se pudo registrar actividad", false},
            {"listar usuarios", "listarUsuarios", 12000, "error", "TimeoutException", true},
            {"usuarios seleccion", "usuariosSeleccion", 12000, "error", "TimeoutException", true},
            {"guardar usuario", "guardarUsuario", 12000, "error", "Error guardando usuario: TimeoutException", true},
            {"activar", "activarUsuario", 12000, "error", "Error activando usuario: TimeoutException", true},
            {"desactivar", "desactivarUsuario", 12000, "error", "Error desactivando usuario: TimeoutException", true},
            {"sesiones activas", "sesionesActivas", 12000, "error", "TimeoutException", true},
            {"cerrar sesion activa", "cerrarSesionActiva", 12000, "error",
             "No se pudo cerrar la sesion: TimeoutException", true},
        };
        // At least 250 ms even for the shortest limit, so a loaded machine's
        // secure-store reads stay well inside it.
        constexpr double escala = 0.05;
        // The scale must be in place before the calls start. It turns the limits into 250 ms for
        // logout up to 1250 ms for Google; run one after another the fifteen calls would need
        // about 8.9 s, together little more than the longest.
        QVERIFY(testenv::usarServidor(server, escala));
        // No route is scripted in this test, so the default reply covers each wrapper's request.
        guion.porDefecto([](const RecordedRequest &) { return ScriptedReply::silent(); });

        std::vector<testenv::Llamada> llamadas;
        // The name is captured by value because the calls run after this loop has ended.
        for (const Fila &f : filas)
            llamadas.push_back([nombre = QString::fromLatin1(f.nombre)] { return llamar(nombre); });
        // Results come back in the order of llamadas, and so of filas, which lets the loop below
        // pair them by index.
        const auto medidas = testenv::medirALaVez(llamadas);

        for (std::size_t i = 0; i < std::size(filas); ++i) {
            const Fila &f = filas[i];
            const auto &[r, ms] = medidas.at(i);
            const double transcurrido = static_cast<double>(ms);
            const double limite = f.limiteMs * escala;
            // A 12000 ms row has a scaled limit of 600 ms and may take 540 to 1300 ms. The lower
            // bound catches a wrapper that fails before its limit; the fixed 400 ms on top leaves
            // room for a slow machine when the limit itself is small.
            QVERIFY2(transcurrido >= limite * 0.9 && transcurrido <= limite * 1.5 + 400,
                     qPrintable(QStringLiteral("%1: %2 ms para un limite de %3 ms").arg(f.caso).arg(ms).arg(limite)));
            const QString obtenido = json::texto(json::campo(r, f.campo));
            QVERIFY2(f.esPrefijo ? obtenido.startsWith(f.esperado) : obtenido == f.esperado,
                     qPrintable(QStringLiteral("%1: %2").arg(f.caso, obtenido)));
        }
    }

    // After an accepted sign-in the stored token must match the reply, even when the reply has
    // none.
    void loginToken_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");
        // The \n is a JSON escape, so the token really ends in a line break, and the blanks on
        // both sides must be gone before it is stored.
        QTest::newRow("recortado") << R"({"ok":true,"token":"  tok-9 \n","usuario":{"id":5,"usuario":"luis"}})" << 200
                                   << "tok-9";
        // Keeping the old token here would pair the new user with the session of the previous one.
        QTest::newRow("sin token borra el anterior")
            << R"({"ok":true,"usuario":{"id":5,"usuario":"luis"}})" << 200 << kSinToken;
        QTest::newRow("token nulo borra el anterior")
            << R"({"ok":true,"token":null,"usuario":{"id":5,"usuario":"luis"}})" << 200 << kSinToken;
        // Any other rule than "exactly 200" is allowed for sign-in: 201 with ok true counts as
        // success, whereas the password re-check turns down a 202.
        QTest::newRow("exito con otro status")
            << R"({"ok":true,"token":"tok-7","usuario":{"id":5,"usuario":"luis"}})" << 201 << "tok-7";
    }
    // Checks that the reply is handed back unchanged, while the trimmed token and the user are
    // taken from it on the way.
    void loginToken() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, token);
        responder("POST", "/api/login", respuesta, status);

        const Json r = QCoro::waitFor(login(QStringLiteral("luis"), QStringLiteral("x")));
        QCOMPARE(d(r), d(J(respuesta)));
        QCOMPARE(tokenGuardado(), token);
        QCOMPARE(usuarioActualId(), 5);
        QCOMPARE(_textoUsuarioActual({QStringLiteral("usuario")}), QStringLiteral("luis"));
    }

    // Replies that must count as a failed sign-in and leave the session as it was.
    void loginRechazado_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("credenciales") << R"({"ok":false,"error":"Credenciales incorrectas"})" << 401
                                      << "Credenciales incorrectas";
        // The server's wording is replaced by the app's own text for a session open on another
        // device.
        QTest::newRow("otro dispositivo")
            << R"({"ok":false,"error":"Activa en otro dispositivo"})" << 401 << kSesionOtroDispositivo;
        // ok must be the boolean true. The text "true" is refused even with status 200, a token
        // and a user, and as the reply has no error field the error reads "null".
        QTest::newRow("ok como texto") << R"({"ok":"true","token":"t","usuario":{"id":5}})" << 200 << "null";
    }
    void loginRechazado() {
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, error);
        responder("POST", "/api/login", respuesta, status);
        // A copy, so that a change made by the sign-in shows up in the comparison below.
        const Json antes = usuarioActual();

        const Json r = QCoro::waitFor(login(QStringLiteral("ana"), QStringLiteral("x")));
        QCOMPARE(json::texto(json::campo(r, "error")), error);
        QCOMPARE(tokenGuardado(), QStringLiteral("tok-previo"));
        QCOMPARE(d(usuarioActual()), d(antes));
        // The user list is asked for only after success; a rejected sign-in must stop before it.
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/listar")), 0);
    }

    // The user-list row completes the signed-in record, but only the row of
    // the same person: two users may share a display name or an e-mail.
    void loginFusion_data() {
        // esperado names the fields the record must hold afterwards, not the whole record;
        // ausentes names those that must not have been filled in.
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("filas");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QStringList>("ausentes");
        // Both rows are called Ana and the wrong one comes first, so a match by name would give
        // "admin". The missing setup flag is filled in as false once a row has matched.
        QTest::newRow("por id aunque otro comparta el nombre")
            << R"({"ok":true,"usuario":{"id":2,"nombre":"Ana","usuario":"ana2"}})"
            << R"([{"id":1,"nombre":"Ana","usuario":"ana1","rol":"admin"},
                   {"id":2,"nombre":"Ana","usuario":"ana2","rol":"cajero"}])"
            << R"({"id":2,"rol":"cajero","configuracion_inicial_completa":false})" << QStringList();
        // Row 7 shares the e-mail and comes first, but the equal id of row 2 has to win.
        QTest::newRow("por id antes que por correo")
            << R"({"ok":true,"usuario":{"id":2,"correo":"a@x.mx"}})"
            << R"([{"id":7,"correo":"a@x.mx","rol":"admin"},{"id":2,"correo":"a@x.mx","rol":"cajero"}])"
            << R"({"id":2,"rol":"cajero"})" << QStringList();
        // Without id, usuario or correo nothing identifies the person, so no field of the row is
        // taken, not even the default for the flag.
        QTest::newRow("el nombre solo no basta")
            << R"({"ok":true,"usuario":{"nombre":"Ana"}})"
            << R"([{"id":1,"nombre":"Ana","rol":"admin"}])"
            << R"({"nombre":"Ana"})" << QStringList{"id", "rol", "configuracion_inicial_completa"};
        // " ANA2 " matches "ana2" after trimming and ignoring case. The reply had no id, so the
        // row also supplies id 2.
        QTest::newRow("por usuario sin distinguir mayusculas")
            << R"({"ok":true,"usuario":{"usuario":" ANA2 ","nombre":"Ana"}})"
            << R"([{"id":1,"nombre":"Ana","usuario":"ana1","rol":"admin"},{"id":2,"usuario":"ana2","rol":"cajero"}])"
            << R"({"id":2,"rol":"cajero"})" << QStringList();
        // A row may hold the address in usuario and have no correo, so the reply's correo is
        // compared with that field too, again ignoring case.
        QTest::newRow("correo igual al usuario de la fila") << R"({"ok":true,"usuario":{"correo":"luis@x.mx"}})"
                                                            << R"([{"id":5,"usuario":"Luis@X.mx","rol":"encargado"}])"
                                                            << R"({"rol":"encargado"})" << QStringList();
        QTest::newRow("correo igual al correo de la fila") << R"({"ok":true,"usuario":{"correo":"luis@x.mx"}})"
                                                           << R"([{"id":5,"correo":"luis@x.mx","rol":"encargado"}])"
                                                           << R"({"rol":"encargado"})" << QStringList();
        // Ids 3 and 4 contradict each other, and that outweighs the equal usuario: an id present
        // on both sides decides alone.
        QTest::newRow("mismo usuario con otro id no es el")
            << R"({"ok":true,"usuario":{"id":3,"usuario":"ana"}})"
            << R"([{"id":4,"usuario":"ana","rol":"admin"}])"
            << R"({"id":3})" << QStringList{"rol", "configuracion_inicial_completa"};
        // The text "2" and the number 2 count as the same id, yet the record keeps its own
        // spelling of it.
        QTest::newRow("el id propio no se sobrescribe") << R"({"ok":true,"usuario":{"id":"2","usuario":"ana"}})"
                                                        << R"([{"id":2,"usuario":"ana","rol":"cajero"}])"
                                                        << R"({"id":"2","rol":"cajero"})" << QStringList();
        // A numeric 1 from the row ends up as a real true.
        QTest::newRow("bandera de la fila") << R"({"ok":true,"usuario":{"id":2}})"
                                            << R"([{"id":2,"configuracion_inicial_completa":1}])"
                                            << R"({"configuracion_inicial_completa":true})" << QStringList();
        // The flag beside usuario in the reply outranks the one inside it: 1 against false gives
        // true.
        QTest::newRow("bandera de la respuesta")
            << R"({"ok":true,"configuracion_inicial_completa":1,"usuario":{"id":2,"configuracion_inicial_completa":false}})"
            << R"([{"id":2}])"
            << R"({"configuracion_inicial_completa":true})" << QStringList();
        // Once a row has matched, the flag is reduced to a boolean, and the text "si" does not
        // count as true.
        QTest::newRow("bandera de texto que no pasa")
            << R"({"ok":true,"usuario":{"id":2,"configuracion_inicial_completa":"si"}})"
            << R"([{"id":2}])"
            << R"({"configuracion_inicial_completa":false})" << QStringList();
        // With no matching row that reduction does not take place. The reply's flag is still
        // copied into the record, but as the unchanged text "si".
        QTest::newRow("sin fila la bandera queda como vino")
            << R"({"ok":true,"configuracion_inicial_completa":"si","usuario":{"id":2}})"
            << R"([{"id":8}])"
            << R"({"configuracion_inicial_completa":"si"})" << QStringList();
    }
    // Signs in with a scripted reply and list, then looks at the merged record.
    void loginFusion() {
        QFETCH(QString, respuesta);
        QFETCH(QString, filas);
        QFETCH(QString, esperado);
        QFETCH(QStringList, ausentes);
        Json usuarios = J(filas);
        // The list wrapper drops rows that lack the current farmacia_id, so without this line no
        // row would get as far as the matching.
        for (Json &fila : usuarios)
            fila["farmacia_id"] = 9;
        responder("POST", "/api/login", respuesta);
        guion.on("GET", "/api/usuarios/listar", ScriptedReply::json(Json{{"ok", true}, {"usuarios", usuarios}}));

        QCoro::waitFor(login(QStringLiteral("ana"), QStringLiteral("x")));
        // One sign-in asks for the list exactly once, whether or not a row matches.
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/listar")), 1);
        const Json &actual = usuarioActual();
        const Json esperados = J(esperado);
        // Values are compared with their types, so a 1 does not pass for true, nor the id 2 for
        // "2".
        for (const auto &[clave, valor] : esperados.items())
            QVERIFY2(json::campo(actual, clave.c_str()) == valor, actual.dump().c_str());
        // A missing key and a null read the same through json::campo, so either is accepted here.
        for (const QString &clave : ausentes)
            QVERIFY2(json::campo(actual, clave).is_null(), actual.dump().c_str());
    }

    void loginListaFallida_data() {
        QTest::addColumn<int>("modo"); // 0: status 500, 1: connection dropped, 2: list is not a list
        QTest::newRow("500") << 0;
        QTest::newRow("conexion cortada") << 1;
        QTest::newRow("usuarios no es lista") << 2;
    }
    // The list only completes the record, so losing it must not turn a good sign-in into a
    // failure.
    void loginListaFallida() {
        QFETCH(int, modo);
        responder("POST", "/api/login", R"({"ok":true,"token":"t","usuario":{"id":5,"rol":"cajero"}})");
        // In the last mode usuarios is a single object with the same id and the role admin. It
        // looks like a usable row, but must not be merged as it is not in a list.
        guion.on("GET", "/api/usuarios/listar",
                 modo == 0   ? ScriptedReply::json(J(R"({"ok":false})"), 500)
                 : modo == 1 ? ScriptedReply::dropped()
                             : ScriptedReply::json(J(R"({"ok":true,"usuarios":{"id":5,"rol":"admin"}})")));
        const Json r = QCoro::waitFor(login(QStringLiteral("luis"), QStringLiteral("x")));
        QCOMPARE(d(json::campo(r, "ok")), d(true));
        // The whole record is compared, so not even a default setup flag may have been added.
        QCOMPARE(d(usuarioActual()), d(J(R"({"id":5,"rol":"cajero"})")));
        QCOMPARE(tokenGuardado(), QStringLiteral("t"));
    }

    // /api/me is asked only when the record holds an e-mail address, be it in correo or in
    // usuario; an empty correo does not count.
    void loginConsultaMe_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<int>("consultas");
        QTest::newRow("usuario con correo") << R"({"id":5,"usuario":"luis","correo":"luis@x.mx"})" << 1;
        QTest::newRow("usuario es un correo") << R"({"id":5,"usuario":"luis@x.mx"})" << 1;
        QTest::newRow("nombre simple") << R"({"id":5,"usuario":"luis","correo":""})" << 0;
    }
    // The list is scripted empty so that puede_vender can come from /api/me alone.
    void loginConsultaMe() {
        QFETCH(QString, usuario);
        QFETCH(int, consultas);
        responder("POST", "/api/login", QStringLiteral(R"({"ok":true,"token":"t","usuario":%1})").arg(usuario));
        guion.on("GET", "/api/usuarios/listar", ScriptedReply::json(J(R"({"ok":true,"usuarios":[]})")));
        responder("GET", "/api/me", R"({"ok":true,"usuario":{"id":5,"puede_vender":true}})");

        QCoro::waitFor(login(QStringLiteral("luis"), QStringLiteral("x")));
        QCOMPARE(server.count(QStringLiteral("/api/me")), consultas);
        // The field is present exactly when the request was made, which shows that the answer was
        // merged and not just fetched.
        QCOMPARE(json::campo(usuarioActual(), "puede_vender").is_null(), consultas == 0);
        // Both follow-up requests already carry the new token.
        QCOMPARE(server.requestsTo(QStringLiteral("/api/usuarios/listar")).first().header("Authorization"),
                 QByteArray("Bearer t"));
        // first() needs at least one recorded request, so the row without a query to /api/me skips
        // this.
        if (consultas > 0)
            QCOMPARE(server.requestsTo(QStringLiteral("/api/me")).first().header("Authorization"),
                     QByteArray("Bearer t"));
    }

    // An unreachable server must not cost the person the token already stored, and the result
    // holds just ok and the plain connection text.
    void loginSinServidor() {
        testenv::usarServidorApagado();
        const Json r = QCoro::waitFor(login(QStringLiteral("ana"), QStringLiteral("x")));
        QCOMPARE(d(r), d((Json{{"ok", false}, {"error", kTextoSinConexion}})));
        QCOMPARE(tokenGuardado(), QStringLiteral("tok-previo"));
    }

    // The setup flag is read as text, so "true" and "1" tell a boolean from a number that was left
    // as it came.
    void loginGoogle_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("error"); // "null" when it succeeds
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("bandera"); // of the current record afterwards
        // A blank code is refused before anything is sent, so the scripted "{}" plays no part.
        QTest::newRow("codigo en blanco") << "   "
                                          << "{}"
                                          << "No se recibio codigo de Google"
                                          << "tok-previo"
                                          << "null";
        // The token is trimmed to "g1", and the flag beside usuario replaces the false inside it,
        // as in the password sign-in.
        QTest::newRow("exito") << "c"
                               << R"({"ok":true,"token":" g1 ","configuracion_inicial_completa":true,
                                              "usuario":{"id":5,"configuracion_inicial_completa":false}})"
                               << "null"
                               << "g1"
                               << "true";
        // The old token is dropped when the reply has none. The flag stays the number 1, since
        // this sign-in has no list row to merge and so no step that makes it a boolean.
        QTest::newRow("exito sin token") << "c"
                                         << R"({"ok":true,"usuario":{"id":5,"configuracion_inicial_completa":1}})"
                                         << "null" << kSinToken << "1";
        QTest::newRow("rechazo") << "c"
                                 << R"({"ok":false,"error":"Cuenta no registrada"})"
                                 << "Cuenta no registrada"
                                 << "tok-previo"
                                 << "null";
    }
    void loginGoogle() {
        QFETCH(QString, codigo);
        QFETCH(QString, respuesta);
        QFETCH(QString, error);
        QFETCH(QString, token);
        QFETCH(QString, bandera);
        // Starts without a user, so a flag found at the end can only come from this sign-in.
        aplicarUsuarioActual(Json());
        responder("POST", "/api/auth/google/desktop", respuesta);

        const Json r = QCoro::waitFor(loginGoogleDesktopCode(codigo, QStringLiteral("v"), QStringLiteral("r")));
        QCOMPARE(json::texto(json::campo(r, "error")), error);
        // One exchange for a usable code, none for a blank one.
        QCOMPARE(server.count(QStringLiteral("/api/auth/google/desktop")), codigo.trimmed().isEmpty() ? 0 : 1);
        // Unlike the password sign-in, this one does not ask for the user list.
        QCOMPARE(server.count(QStringLiteral("/api/usuarios/listar")), 0);
        QCOMPARE(tokenGuardado(), token);
        QCOMPARE(json::texto(json::campo(usuarioActual(), "configuracion_inicial_completa")), bandera);
    }

    // An exchange whose reply never came says so in plain words, as the
    // password sign-in does, never with the failure's kind.
    void loginGoogleSinRespuesta() {
        guion.on("POST", "/api/auth/google/desktop", ScriptedReply::dropped());
        const Json r =
            QCoro::waitFor(loginGoogleDesktopCode(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("r")));
        QCOMPARE(json::texto(json::campo(r, "error")),
                 QStringLiteral("No se pudo iniciar con Google: ") + kTextoSinConexion);
        // Exactly one request: a dropped reply must not make the wrapper send the same code again.
        QCOMPARE(server.count(QStringLiteral("/api/auth/google/desktop")), 1);
        QCOMPARE(tokenGuardado(), QStringLiteral("tok-previo"));
    }

    // Cases in the order the checks take effect: first those refused without a request, then the
    // server's answers.
    void verificarPassword_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("identificador"); // sent in the body; empty when nothing is sent
        // The column holds text, so the administrator's record is written out here and parsed
        // again by the test.
        const QString a = QString::fromStdString(admin().dump());
        QTest::newRow("nadie") << "null"
                               << "x"
                               << "{}" << 200 << R"({"ok":false,"error":"No hay usuario activo"})"
                               << "";
        // A display name and an id are not enough, because the sign-in route needs a usuario or a
        // correo.
        QTest::newRow("sin identificador")
            << R"({"id":1,"nombre":"Ana"})"
            << "x"
            << "{}" << 200 << R"({"ok":false,"error":"No se encontró el usuario actual"})"
            << "";
        // Blanks and a tab count as no password and are refused without asking the server.
        QTest::newRow("en blanco") << a << "  \t"
                                   << "{}" << 200 << R"({"ok":false,"error":"Escribe tu contraseña"})"
                                   << "";
        // With no error in the reply, the wrapper supplies its own text.
        QTest::newRow("incorrecta sin error")
            << a << "x"
            << R"({"ok":false})" << 401 << R"({"ok":false,"error":"Contraseña incorrecta"})"
            << "ana";
        QTest::newRow("error del servidor")
            << a << "x"
            << R"({"ok":false,"error":"Clave invalida"})" << 400 << R"({"ok":false,"error":"Clave invalida"})"
            << "ana";
        // Both ok true and status 200 are needed here; a 202 is treated as a wrong password.
        QTest::newRow("ok sin status 200")
            << a << "x"
            << R"({"ok":true,"token":"otro"})" << 202 << R"({"ok":false,"error":"Contraseña incorrecta"})"
            << "ana";
        // The reply brings a token and another user, id 99. Neither may show up in the result,
        // which is rebuilt from ok and a message.
        QTest::newRow("correcta") << a << "x"
                                  << R"({"ok":true,"token":"otro","usuario":{"id":99,"rol":"admin"}})" << 200
                                  << R"({"ok":true,"mensaje":"Contraseña correcta"})"
                                  << "ana";
        QTest::newRow("correo cuando falta el usuario")
            << R"({"id":1,"usuario":null,"correo":" c@x.mx "})"
            << "x"
            << R"({"ok":true,"token":"otro"})" << 200 << R"({"ok":true,"mensaje":"Contraseña correcta"})"
            << "c@x.mx";
    }
    // The route is the one for signing in, so the test also has to show that no session is opened
    // by it.
    void verificarPassword() {
        QFETCH(QString, usuario);
        QFETCH(QString, password);
        QFETCH(QString, respuesta);
        QFETCH(int, status);
        QFETCH(QString, resultado);
        QFETCH(QString, identificador);
        aplicarUsuarioActual(J(usuario));
        // Taken after the row's user is applied, so it is the state the re-check must leave alone.
        const Json antes = usuarioActual();
        responder("POST", "/api/login", respuesta, status);

        const Json r = QCoro::waitFor(verificarPasswordActual(password));
        QCOMPARE(d(r), d(J(resultado)));
        // The count separates a local refusal from one given by the server.
        QCOMPARE(server.requests().size(), identificador.isEmpty() ? 0 : 1);
        if (!identificador.isEmpty())
            QCOMPARE(d(json::campo(server.last().json(), "usuario")), d(identificador));
        // The token "otro" in some replies must not replace the stored one, or checking a password
        // would swap the session.
        QCOMPARE(tokenGuardado(), QStringLiteral("tok-previo"));
        QCOMPARE(d(usuarioActual()), d(antes));
    }

    // The cache lives for the process, so the whole story is one test.
    void clienteGoogleDesktop() {
        // 8 s -> 4 s; the next longer limit (12 s) would give 6 s.
        QVERIFY(testenv::usarServidor(server, 0.5));
        // The route stays silent for this call and the next one, so both run into the limit.
        guion.on("GET", "/api/config/public", ScriptedReply::silent());
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(QCoro::waitFor(obtenerGoogleDesktopClientId()), QString());
        // 3600 ms is 90% of the 4 s limit, and 5500 ms stays below the 6 s that the wrong limit
        // would give.
        QVERIFY2(reloj.elapsed() >= 3600 && reloj.elapsed() < 5500, qPrintable(QString::number(reloj.elapsed())));
        // The public configuration is asked for without the stored token.
        QCOMPARE(server.last().header("Authorization"), QByteArray());
        QCOMPARE(server.last().header("Content-Type"), QByteArray());
        // No reply at all names the connection, not a missing client id.
        const ClienteGoogleDesktop sinRespuesta = QCoro::waitFor(consultarGoogleDesktopClientId());
        QCOMPARE(sinRespuesta.id, QString());
        QCOMPARE(sinRespuesta.error, kTextoSinConexion);
        QVERIFY(testenv::usarServidor(server));

        // An id made of blanks counts as none. It must not be cached either, or the later calls
        // would not reach the server.
        responder("GET", "/api/config/public", R"({"google_desktop_client_id":"  "})");
        QCOMPARE(QCoro::waitFor(obtenerGoogleDesktopClientId()), QString());
        // The body holds a usable id, but status 500 rules it out.
        responder("GET", "/api/config/public", R"({"google_desktop_client_id":"abc"})", 500);
        QCOMPARE(QCoro::waitFor(obtenerGoogleDesktopClientId()), QString());
        // A failed status is still a reply, so the connection error stays empty although there is
        // no id.
        const ClienteGoogleDesktop conRespuesta = QCoro::waitFor(consultarGoogleDesktopClientId());
        QCOMPARE(conRespuesta.error, QString());
        // The first key is null, so the second is used, and " pc-1 " is trimmed. This is the first
        // result that gets cached.
        responder("GET", "/api/config/public", R"({"google_desktop_client_id":null,"google_pc_client_id":" pc-1 "})");
        QCOMPARE(QCoro::waitFor(obtenerGoogleDesktopClientId()), QStringLiteral("pc-1"));
        // Two silent calls, one blank id, two with status 500 and one success make six: no failure
        // was cached.
        QCOMPARE(server.count(QStringLiteral("/api/config/public")), 6);

        // The server would now answer "otro", but the cached id is returned and the count stays at
        // six. This step has to come last, because nothing reaches the server after a success.
        responder("GET", "/api/config/public", R"({"google_desktop_client_id":"otro"})");
        QCOMPARE(QCoro::waitFor(obtenerGoogleDesktopClientId()), QStringLiteral("pc-1"));
        QCOMPARE(server.count(QStringLiteral("/api/config/public")), 6);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included at
// the end, after the class is complete.
BOTICEL_PRUEBA_GUILESS_MAIN(TestApiSesion)
#include "test_api_sesion.moc"
