// Configuration, settings-module, notification, support, assistant and
// prescription wrappers, asserted on the wire against the stand-in server.

#include "core/app_config.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_usuario_actual.h"
#include "support/multipart_prueba.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ApiService;

namespace {

// puede_ver_reportes holds the number 1 and not true: chatBody expects it to go out as false,
// while the real boolean in es_propietario_farmacia goes out as true.
const Json kAdmin = Json::parse(R"({"id":5,"nombre":"Ana","rol":"admin","farmacia_id":12,"sucursal_id":3,
    "correo":"ana@x.mx","es_propietario_farmacia":true,"puede_ver_reportes":1})");

// The error text is left out, so a failed list reads {"ok":false,"filas":[]}, and the failure
// tests check its cause through the log instead.
Json comoJson(const ListaApi &l) {
    return Json{{"ok", l.ok}, {"filas", l.filas}};
}

// Every routine with fixed arguments, so a table row can name it.
Json llamar(const QString &rutina) {
    // waitFor runs an event loop until the task ends, which lets replies be processed while this
    // ordinary function blocks. The task is moved because a QCoro task cannot be copied.
    auto w = [](auto tarea) { return QCoro::waitFor(std::move(tarea)); };
    if (rutina == "obtenerConfiguracionFarmacia")
        return w(obtenerConfiguracionFarmacia());
    if (rutina == "guardarConfiguracionFarmacia")
        return w(guardarConfiguracionFarmacia(Json{{"nombre_farmacia", "Sol"}}));
    // The part after the colon selects other arguments for the same wrapper. Here the owner
    // travels inside the data, while in the next variant 11 is also passed as an argument and the
    // table expects it to replace the 9 in the data.
    if (rutina == "guardarConfiguracionFarmacia:propia")
        return w(guardarConfiguracionFarmacia(Json{{"propietario_usuario_id", 9}, {"nombre_farmacia", "Sol"}}));
    if (rutina == "guardarConfiguracionFarmacia:argumento")
        return w(guardarConfiguracionFarmacia(Json{{"propietario_usuario_id", 9}}, 11));
    if (rutina == "obtenerConfiguracionModulo")
        return w(obtenerConfiguracionModulo(QStringLiteral("impresoras")));
    if (rutina == "obtenerConfiguracionModulo:7")
        return w(obtenerConfiguracionModulo(QStringLiteral("impresoras"), 7));
    // The foreign farmacia_id 99 is there to be overruled: the table expects 12, the signed-in
    // user's pharmacy, in both path and body.
    if (rutina == "guardarConfiguracionModulo")
        return w(guardarConfiguracionModulo(QStringLiteral("seguridad"), Json{{"farmacia_id", 99}, {"a", true}}));
    if (rutina == "obtenerNotificacionesAdmin")
        return comoJson(w(obtenerNotificacionesAdmin()));
    if (rutina == "marcarNotificacionAdminLeida")
        return w(marcarNotificacionAdminLeida(QStringLiteral("7")));
    if (rutina == "marcarNotificacionesAdminLeidas")
        return w(marcarNotificacionesAdminLeidas());
    if (rutina == "crearTicketSoporte")
        return w(crearTicketSoporte(QStringLiteral("Caja"), QStringLiteral("chat"), QStringLiteral("general"),
                                    QStringLiteral("No abre"), QStringLiteral("alta")));
    if (rutina == "listarTicketsSoporte")
        return comoJson(w(listarTicketsSoporte()));
    if (rutina == "enviarMensajeIA")
        return w(enviarMensajeIA(QStringLiteral("hola"), Json::array()));
    if (rutina == "obtenerSugerenciasIA")
        return comoJson(w(obtenerSugerenciasIA()));
    if (rutina == "listarRecetas")
        return comoJson(w(listarRecetas()));
    // Every argument is padded with blanks, and the expected body in wire_data holds the trimmed
    // values.
    if (rutina == "guardarReceta")
        return w(guardarReceta(QStringLiteral(" F-1 "), QStringLiteral(" Dr. Luna "), QStringLiteral(" nota "),
                               QStringLiteral(" Pedro ")));
    // The leading 0 is expected on the wire as cantidad_solicitada 1, and the closing 4 as
    // sucursal_id in place of the user's own branch 3.
    if (rutina == "registrarProductoSolicitado")
        return w(registrarProductoSolicitado(0, QStringLiteral(" Analgesicos "), QStringLiteral(" Juan "),
                                             QStringLiteral(" 555 "), QStringLiteral(" Aspirina "),
                                             QStringLiteral(" urge "), 4));
    // qFatal ends the process, so a misspelt name in a table stops the run at once and the
    // function never returns without a value.
    qFatal("rutina desconocida: %s", qPrintable(rutina));
}

// Pairs keep the order in which they were sent, so a comparison with this text also fixes the
// order of the parameters.
QString queryDe(const RecordedRequest &r) {
    QStringList partes;
    for (const auto &[k, v] : r.query())
        partes << k + QLatin1Char('=') + v;
    return partes.join(QLatin1Char('&'));
}

// Answers the status line and headers at once and the body only later, to
// tell a limit that ends at the headers from one that covers the body.
class CuerpoLento final : public QObject {
public:
    // Port 0 asks the system for a free port, which origin() then reads back, so no fixed port can
    // collide with another process.
    explicit CuerpoLento(int demoraMs) : _demoraMs(demoraMs) {
        _servidor.listen(QHostAddress::LocalHost, 0);
        connect(&_servidor, &QTcpServer::newConnection, this, [this] {
            // More than one connection may be waiting by the time this slot runs, so the queue is
            // emptied.
            while (QTcpSocket *s = _servidor.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { leer(s); });
                // Accepted sockets are children of the QTcpServer and would otherwise stay until
                // it is destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_servidor.serverPort()); }

private:
    void leer(QTcpSocket *s) {
        // A request can arrive in several pieces, so each socket gathers its own bytes across
        // readyRead signals. b refers into the hash and must not be used after the remove below.
        QByteArray &b = _buffers[s];
        b += s->readAll();
        // The blank line ends the headers. Until it has arrived the length of the body is unknown,
        // so the bytes stay buffered for the next signal.
        const qsizetype fin = b.indexOf("\r\n\r\n");
        if (fin < 0)
            return;
        qsizetype largo = 0;
        // "content-length:" has 15 characters, hence mid(15). Splitting at the line feed leaves a
        // carriage return that trimmed() removes, so "Content-Length: 42\r" gives 42. Without the
        // header the body counts as empty.
        for (const QByteArray &linea : b.left(fin).split('\n')) {
            if (linea.toLower().startsWith("content-length:"))
                largo = linea.mid(15).trimmed().toLongLong();
        }
        // The 4 covers the blank line itself: with the headers ending at 100 and a body of 20
        // bytes, 124 bytes are needed. Answering only then makes the delay start after the whole
        // upload has been received.
        if (b.size() < fin + 4 + largo)
            return;
        _buffers.remove(s);
        const QByteArray cuerpo = R"({"ok":true,"lento":true})";
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(cuerpo.size()) + "\r\nConnection: close\r\n\r\n");
        // Sends the headers off now. Left in the write buffer they could go out later, and the gap
        // between headers and body is what this server exists to produce.
        s->flush();
        // The socket is the timer's context object, so if the client gives up first and the socket
        // is deleted, the callback is dropped instead of writing to freed memory. The body is
        // captured by copy because leer has long returned by then.
        QTimer::singleShot(_demoraMs, s, [s, cuerpo] {
            s->write(cuerpo);
            s->disconnectFromHost();
        });
    }

    QTcpServer _servidor;
    QHash<QTcpSocket *, QByteArray> _buffers;
    int _demoraMs;
};

} // namespace

// Checks both directions of a wrapper: the request recorded by the server and the JSON handed back
// to the caller. init gives every row the same user, origin, time scale and plain ok answer, and a
// test then replaces just what it needs. Tests with a _data partner run once for each row of that
// table. Values such as farmacia 12 and usuario 5 in the expected texts come from kAdmin.
class TestApiConfiguracion final : public QObject {
    Q_OBJECT
    StandInServer server;
    // One directory serves the whole run and is removed with the test object, so files written by
    // archivo remain readable while an upload is under way.
    QTemporaryDir dir;
    QStringList logs;

    // Opening for writing truncates, so reusing a name replaces the old content. The file closes
    // when f leaves scope, which puts the bytes on disk before the caller passes the path to an
    // upload.
    QString archivo(const QString &nombre, const QByteArray &bytes) {
        const QString ruta = dir.filePath(nombre);
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("no se pudo escribir %s", qPrintable(ruta));
        f.write(bytes);
        return ruta;
    }

private Q_SLOTS:
    void initTestCase() {
        // An invalid directory or a server that cannot be used fails the run here, before any test
        // depends on them. The log sink is installed once and stays in place until
        // cleanupTestCase.
        QVERIFY(dir.isValid());
        QVERIFY(testenv::usarServidor(server));
        _fijarSalidaLog([this](const QString &linea) { logs << linea; });
    }

    void init() {
        // Qt Test calls init before each test function and each data row. The origin has to be set
        // again because some tests point the client at a slow server or at one that is switched
        // off.
        AppConfig::usarServidorDePruebas(server.origin());
        // Undoes the shortened limits of the timing tests, which would otherwise make ordinary
        // requests in later tests time out.
        _fijarEscalaLimites(1.0);
        aplicarUsuarioActual(kAdmin);
        server.reset();
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
        // Comes last, so lines logged while the state was being set up do not count against a test
        // that expects none.
        logs.clear();
    }

    void wire_data() {
        QTest::addColumn<QString>("rutina");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("cuerpo"); // empty: no body
        // Kept apart from the body column because the PUT calls that mark notifications send the
        // JSON content type with no body at all.
        QTest::addColumn<bool>("contentTypeJson");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QString>("esperado");
        // The parameters stand in the order they are sent, since wire compares the query as one
        // text. The tickets row appends its own limit to this prefix.
        const QString tenant = QStringLiteral("farmacia_id=12&sucursal_id=3&correo=ana@x.mx");

        // The extra key "x" in the answer must not reach the caller: the result is built from ok
        // and configuracion.
        QTest::newRow("configuracion farmacia")
            << "obtenerConfiguracionFarmacia" << QByteArray("GET") << QByteArray("/api/configuracion/farmacia")
            << "farmacia_id=12"
            << "" << false << 200 << R"({"ok":true,"configuracion":{"nombre":"Sol"},"x":1})"
            << R"({"ok":true,"configuracion":{"nombre":"Sol"}})";
        // A missing record becomes an explicit null, so callers find the key in either case.
        QTest::newRow("configuracion farmacia sin registro")
            << "obtenerConfiguracionFarmacia" << QByteArray("GET") << QByteArray("/api/configuracion/farmacia")
            << "farmacia_id=12"
            << "" << false << 200 << R"({"ok":true})"
            << R"({"ok":true,"configuracion":null})";
        // Status 500 outweighs the "ok":true in its body, and the error is the wrapper's own text
        // because the server gave none.
        QTest::newRow("configuracion farmacia rechazada")
            << "obtenerConfiguracionFarmacia" << QByteArray("GET") << QByteArray("/api/configuracion/farmacia")
            << "farmacia_id=12"
            << "" << false << 500 << R"({"ok":true})"
            << R"({"ok":false,"error":"No se pudo cargar la configuración"})";
        // User, pharmacy and branch are appended after the caller's keys, and no
        // propietario_usuario_id appears when neither data nor argument names one. On success the
        // whole answer is nested under data.
        QTest::newRow("guardar farmacia sin propietario no lo inventa")
            << "guardarConfiguracionFarmacia" << QByteArray("POST") << QByteArray("/api/configuracion/farmacia")
            << "farmacia_id=12"
            << R"({"nombre_farmacia":"Sol","usuario_id":5,"farmacia_id":12,"sucursal_id":3})" << true << 200
            << R"({"ok":true,"id":1})"
            << R"({"ok":true,"data":{"ok":true,"id":1}})";
        // An answer with status 200 and ok false is still a failure, and the server's own error
        // text is the one passed on.
        QTest::newRow("guardar farmacia conserva su propietario")
            << "guardarConfiguracionFarmacia:propia" << QByteArray("POST") << QByteArray("/api/configuracion/farmacia")
            << "farmacia_id=12"
            << R"({"propietario_usuario_id":9,"nombre_farmacia":"Sol","usuario_id":5,"farmacia_id":12,"sucursal_id":3})"
            << true << 200 << R"({"ok":false,"error":"Sin permiso"})"
            << R"({"ok":false,"error":"Sin permiso"})";
        // The text "true" does not count as success, which takes the boolean. The owner given as
        // argument, 11, replaces the 9 from the data but keeps its position as first key.
        QTest::newRow("guardar farmacia con propietario dado")
            << "guardarConfiguracionFarmacia:argumento" << QByteArray("POST")
            << QByteArray("/api/configuracion/farmacia") << "farmacia_id=12"
            << R"({"propietario_usuario_id":11,"usuario_id":5,"farmacia_id":12,"sucursal_id":3})" << true << 200
            << R"({"ok":"true"})"
            << R"({"ok":false,"error":"No se pudo guardar la configuración"})";
        // The gaps in the answer are filled: data repeats configuracion, modulo comes from the
        // requested name and actualizado_en becomes empty text.
        QTest::newRow("modulo con solo configuracion")
            << "obtenerConfiguracionModulo" << QByteArray("GET")
            << QByteArray("/api/configuracion/modulo/impresoras/12") << ""
            << "" << false << 200 << R"({"ok":true,"configuracion":{"copias":2}})"
            << R"({"ok":true,"modulo":"impresoras","data":{"copias":2},"configuracion":{"copias":2},"actualizado_en":""})";
        // The argument 7 takes the place of the user's pharmacy 12 in the path. When the server
        // sends both data and configuracion they stay separate, and its name "imp" wins over the
        // requested one.
        QTest::newRow("modulo de otra farmacia")
            << "obtenerConfiguracionModulo:7" << QByteArray("GET")
            << QByteArray("/api/configuracion/modulo/impresoras/7") << ""
            << "" << false << 200
            << R"({"ok":true,"modulo":"imp","data":{"a":1},"configuracion":{"b":2},"actualizado_en":"2024-01-02"})"
            << R"({"ok":true,"modulo":"imp","data":{"a":1},"configuracion":{"b":2},"actualizado_en":"2024-01-02"})";
        // A failure still carries data and configuracion as empty objects, so a caller can read
        // them without checking ok first.
        QTest::newRow("modulo rechazado")
            << "obtenerConfiguracionModulo" << QByteArray("GET")
            << QByteArray("/api/configuracion/modulo/impresoras/12") << ""
            << "" << false << 404 << R"({"ok":false})"
            << R"({"ok":false,"error":"No se pudo cargar configuracion","data":{},"configuracion":{}})";
        // farmacia_id goes from 99 to 12 yet stays the first key, because overwriting a key does
        // not move it. The user's fields follow after the caller's own.
        QTest::newRow("guardar modulo")
            << "guardarConfiguracionModulo" << QByteArray("POST")
            << QByteArray("/api/configuracion/modulo/seguridad/12") << ""
            << R"({"farmacia_id":12,"a":true,"usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"admin"})" << true
            << 200 << R"({"ok":true,"data":{"a":true}})"
            << R"({"ok":true,"modulo":"seguridad","data":{"a":true},"configuracion":{"a":true}})";
        QTest::newRow("guardar modulo rechazado")
            << "guardarConfiguracionModulo" << QByteArray("POST")
            << QByteArray("/api/configuracion/modulo/seguridad/12") << ""
            << R"({"farmacia_id":12,"a":true,"usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"admin"})" << true
            << 400 << R"({"ok":false,"error":"Modulo invalido"})"
            << R"({"ok":false,"error":"Modulo invalido"})";
        // The row of pharmacy 99 is kept: this list is handed over as the server sent it, unlike
        // the tickets further down.
        QTest::newRow("notificaciones") << "obtenerNotificacionesAdmin" << QByteArray("GET")
                                        << QByteArray("/api/notificaciones/admin") << tenant << "" << false << 200
                                        << R"({"ok":true,"notificaciones":[{"id":1,"farmacia_id":99}]})"
                                        << R"({"ok":true,"filas":[{"id":1,"farmacia_id":99}]})";
        QTest::newRow("marcar leida") << "marcarNotificacionAdminLeida" << QByteArray("PUT")
                                      << QByteArray("/api/notificaciones/admin/7/leer") << ""
                                      << "" << true << 404 << R"({"ok":false,"error":"No existe"})"
                                      << R"({"ok":false,"error":"No existe"})";
        QTest::newRow("marcar todas") << "marcarNotificacionesAdminLeidas" << QByteArray("PUT")
                                      << QByteArray("/api/notificaciones/admin/leer-todas") << tenant << "" << true
                                      << 200 << R"({"ok":true,"marcadas":3})"
                                      << R"({"ok":true,"marcadas":3})";
        // An omitted contact goes out as empty text and not as a missing key. The answer carries
        // no message, so the result gets "Ticket creado".
        QTest::newRow("crear ticket")
            << "crearTicketSoporte" << QByteArray("POST") << QByteArray("/api/soporte/tickets/crear") << ""
            << R"({"asunto":"Caja","mensaje":"No abre","canal":"chat","categoria":"general","prioridad":"alta",
                 "contacto":"","usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"admin","origen":"app",
                 "farmacia_id":12,"sucursal_id":3})"
            << true << 200 << R"({"ok":true,"ticket":{"folio":"T-1"}})"
            << R"({"ok":true,"ticket":{"folio":"T-1"},"message":"Ticket creado"})";
        // The ticket of pharmacy 99 is dropped, while ticket 3, which names no pharmacy, is kept.
        QTest::newRow("tickets")
            << "listarTicketsSoporte" << QByteArray("GET") << QByteArray("/api/soporte/tickets/listar")
            << tenant + "&limite=60"
            << "" << false << 200
            << R"({"ok":true,"tickets":[{"id":1,"farmacia_id":12},{"id":2,"farmacia_id":99},{"id":3}]})"
            << R"({"ok":true,"filas":[{"id":1,"farmacia_id":12},{"id":3}]})";
        // Stricter than the tickets: suggestion 2 names neither pharmacy nor user and is dropped,
        // whereas suggestion 3 stays because its usuario_id is that of the signed-in user.
        QTest::newRow("sugerencias")
            << "obtenerSugerenciasIA" << QByteArray("GET") << QByteArray("/api/ia/sugerencias-compra") << tenant << ""
            << false << 200
            << R"({"ok":true,"sugerencias":[{"id":1,"farmacia_id":12},{"id":2},{"id":3,"usuario_id":5}]})"
            << R"({"ok":true,"filas":[{"id":1,"farmacia_id":12},{"id":3,"usuario_id":5}]})";
        // With no recetas key the rows are taken from items, and a row of another pharmacy is not
        // filtered out.
        QTest::newRow("recetas desde items")
            << "listarRecetas" << QByteArray("GET") << QByteArray("/api/recetas/listar") << "limite=80"
            << "" << false << 200 << R"({"ok":true,"items":[{"id":1,"farmacia_id":99}]})"
            << R"({"ok":true,"filas":[{"id":1,"farmacia_id":99}]})";
        // The rows in a rejected answer are discarded, so the status decides even though the body
        // says ok.
        QTest::newRow("recetas rechazadas")
            << "listarRecetas" << QByteArray("GET") << QByteArray("/api/recetas/listar") << "limite=80"
            << "" << false << 500 << R"({"ok":true,"recetas":[{"id":1}]})"
            << R"({"ok":false,"filas":[]})";
        // A 409 answer comes back whole, so the caller can still read the repeated folio beside
        // the error.
        QTest::newRow("guardar receta")
            << "guardarReceta" << QByteArray("POST") << QByteArray("/api/recetas/guardar") << ""
            << R"({"paciente":"Pedro","medico":"Dr. Luna","folio":"F-1","notas":"nota","usuario_id":5,
                 "usuario_nombre":"Ana","usuario_rol":"admin"})"
            << true << 409 << R"({"ok":false,"error":"Folio repetido","folio":"F-1"})"
            << R"({"ok":false,"error":"Folio repetido","folio":"F-1"})";
        QTest::newRow("producto solicitado")
            << "registrarProductoSolicitado" << QByteArray("POST") << QByteArray("/api/productos-solicitados/registrar")
            << ""
            << R"({"nombre_producto":"Aspirina","categoria":"Analgesicos","cantidad_solicitada":1,"cliente_nombre":"Juan",
                 "cliente_telefono":"555","notas":"urge","sucursal_id":4,"farmacia_id":12})"
            << true << 200 << R"({"ok":true,"id":8})"
            << R"({"ok":true,"id":8})";
    }
    void wire() {
        QFETCH(QString, rutina);
        QFETCH(QByteArray, metodo);
        QFETCH(QByteArray, ruta);
        QFETCH(QString, query);
        QFETCH(QString, cuerpo);
        QFETCH(bool, contentTypeJson);
        QFETCH(int, status);
        QFETCH(QString, respuesta);
        QFETCH(QString, esperado);
        // Capturing the locals by reference works because llamar blocks until its reply is in.
        // init installs another fallback before the next row, after these locals are gone.
        server.setFallback(
            [&](const RecordedRequest &) { return ScriptedReply::json(Json::parse(respuesta.toStdString()), status); });

        const Json resultado = llamar(rutina);

        // Exactly one request: a retry or an extra lookup behind the wrapper would fail here, and
        // last() would no longer be sure to be the call under test.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, metodo);
        QCOMPARE(r.rawPath, ruta);
        QCOMPARE(queryDe(r), query);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        // A header that was not sent reads as an empty array, so the false case checks that no
        // content type went out.
        QCOMPARE(r.header("Content-Type"),
                 contentTypeJson ? QByteArray("application/json; charset=utf-8") : QByteArray());
        // Both sides are parsed and dumped again, so line breaks and indentation in the table's
        // JSON do not matter.
        if (cuerpo.isEmpty())
            QVERIFY(r.body.isEmpty());
        else
            QCOMPARE(r.json().dump(), Json::parse(cuerpo.toStdString()).dump());
        QCOMPARE(resultado.dump(), Json::parse(esperado.toStdString()).dump());
    }

    // Identifiers with separators must stay within one segment: "a/b c?#" becomes
    // "a%2Fb%20c%3F%23". rawPath is compared because a decoded path would hide the difference
    // between a real slash and an encoded one.
    void identifiersAreEncodedInPaths() {
        QCoro::waitFor(obtenerConfiguracionModulo(QStringLiteral("a/b c?#"), 3));
        QCoro::waitFor(guardarConfiguracionModulo(QStringLiteral("../x"), Json::object(), 3));
        QCoro::waitFor(marcarNotificacionAdminLeida(QStringLiteral("9/../../usuarios?x=1")));
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.requests().at(0).rawPath, QByteArray("/api/configuracion/modulo/a%2Fb%20c%3F%23/3"));
        QCOMPARE(server.requests().at(1).rawPath, QByteArray("/api/configuracion/modulo/..%2Fx/3"));
        QCOMPARE(server.requests().at(2).rawPath,
                 QByteArray("/api/notificaciones/admin/9%2F..%2F..%2Fusuarios%3Fx%3D1/leer"));
        // The "?x=1" inside the identifier must not have started a query string.
        QVERIFY(server.requests().at(2).rawQuery.isEmpty());
    }

    // "..", "." or nothing as an identifier would leave its segment (PUT
    // "/api/notificaciones/admin/../leer" reaches "/api/notificaciones/leer"):
    // such a call sends nothing and answers its failure.
    void identifierThatIsAPathStepSendsNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("dos puntos") << "..";
        QTest::newRow("punto") << ".";
        QTest::newRow("vacio") << "";
    }
    // The wrappers report the same refusal in different ways: marking a notification puts its own
    // prefix before the text, while reading a module returns the text alone and still supplies an
    // empty data object. The count at the end covers all three calls.
    void identifierThatIsAPathStepSendsNothing() {
        QFETCH(QString, id);
        const Json marcada = QCoro::waitFor(marcarNotificacionAdminLeida(id));
        QCOMPARE(marcada.dump(), Json({{"ok", false}, {"error", "Error marcando notificación: Identificador invalido"}}).dump());
        const Json leido = QCoro::waitFor(obtenerConfiguracionModulo(id, 3));
        QCOMPARE(leido["ok"], Json(false));
        QCOMPARE(leido["error"], Json("Identificador invalido"));
        QCOMPARE(leido["data"], Json::object());
        const Json guardado = QCoro::waitFor(guardarConfiguracionModulo(id, Json::object(), 3));
        QCOMPARE(guardado["ok"], Json(false));
        QCOMPARE(server.requests().size(), 0);
    }

    // init has just signed in a user of pharmacy 12, so the remembered id is dropped as well as
    // the user replaced. With neither source left, the path ends in 0.
    void moduleWithoutPharmacyUsesZero() {
        aplicarUsuarioActual(Json{{"id", 1}, {"rol", "admin"}});
        _olvidarFarmaciaIdCache();
        QCoro::waitFor(obtenerConfiguracionModulo(QStringLiteral("impresoras")));
        QCOMPARE(server.last().rawPath, QByteArray("/api/configuracion/modulo/impresoras/0"));
    }

    // The table separates ownership from ordinary permissions: puede_configuracion does not help a
    // cashier, and encargado is not enough. The owner flag also counts as the text "1", and the
    // role is matched without regard to blanks or capitals, as " Propietario " shows. The text
    // "null" signs nobody in.
    void notificationGate_data() {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<bool>("permitido");
        QTest::newRow("cajero") << R"({"id":2,"rol":"caja","farmacia_id":12,"puede_configuracion":true})" << false;
        QTest::newRow("encargado") << R"({"id":2,"rol":"encargado","farmacia_id":12})" << false;
        QTest::newRow("nadie") << "null" << false;
        QTest::newRow("propietario con texto 1") << R"({"id":2,"rol":"caja","es_propietario_farmacia":"1"})" << true;
        QTest::newRow("super admin") << R"({"id":2,"es_super_admin":true})" << true;
        QTest::newRow("propietario por rol") << R"({"id":2,"rol":" Propietario "})" << true;
    }
    void notificationGate() {
        QFETCH(QString, usuario);
        QFETCH(bool, permitido);
        aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        server.setFallback([](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"notificaciones", Json::array({Json{{"id", 1}}})}});
        });

        const ListaApi lista = QCoro::waitFor(obtenerNotificacionesAdmin());
        const Json una = QCoro::waitFor(marcarNotificacionAdminLeida(QStringLiteral("1")));
        const Json todas = QCoro::waitFor(marcarNotificacionesAdminLeidas());

        // All three wrappers share the gate, so a permitted user causes three requests and a
        // refused one none: the refusal happens before anything is sent.
        QCOMPARE(server.requests().size(), permitido ? 3 : 0);
        QCOMPARE(lista.filas.size(), permitido ? std::size_t(1) : std::size_t(0));
        const Json negado = Json{{"ok", false}, {"error", "Permiso insuficiente"}};
        // Works in both directions: a refused user must get exactly this object, and a permitted
        // one must get something else. The list has no such object, so its row count is checked
        // instead.
        QCOMPARE(una == negado, !permitido);
        QCOMPARE(todas == negado, !permitido);
    }

    void uploads_data() {
        QTest::addColumn<QString>("rutina");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("nombreArchivo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QStringList>("campos"); // name=value, in order
        QTest::addColumn<QByteArray>("filename");
        // The logo upload sends the pharmacy as its one text field, whereas the prescription
        // uploads send the user's id and name.
        QTest::newRow("logo") << "quitarFondo"
                              << R"({"id":5,"nombre":"Ana","farmacia_id":12})"
                              << "logo.png" << QByteArray("/api/logos/quitar-fondo") << QStringList{"farmacia_id=12"}
                              << QByteArray("logo.png");
        QTest::newRow("receta") << "analizar"
                                << R"({"id":5,"nombre":"Ana","farmacia_id":12})"
                                << "receta 1.jpg" << QByteArray("/api/recetas/analizar")
                                << QStringList{"usuario_id=5", "usuario_nombre=Ana"} << QByteArray("receta 1.jpg");
        // With nobody signed in both fields are still sent: the id empty and the name as
        // "Administrador".
        QTest::newRow("receta sin usuario")
            << "analizar"
            << "null"
            << "r.jpg" << QByteArray("/api/recetas/analizar")
            << QStringList{"usuario_id=", "usuario_nombre=Administrador"} << QByteArray("r.jpg");
        // A name cannot break out of its Content-Disposition header.
        QTest::newRow("nombre con comillas y saltos")
            << "analizar"
            << R"({"id":5,"nombre":"Ana"})"
            << "re\"ce\r\nta\".jpg" << QByteArray("/api/recetas/analizar")
            << QStringList{"usuario_id=5", "usuario_nombre=Ana"} << QByteArray("receta.jpg");
    }
    void uploads() {
        QFETCH(QString, rutina);
        QFETCH(QString, usuario);
        QFETCH(QString, nombreArchivo);
        QFETCH(QByteArray, ruta);
        QFETCH(QStringList, campos);
        QFETCH(QByteArray, filename);
#ifdef Q_OS_WIN
        if (nombreArchivo.contains(QLatin1Char('"')))
            QSKIP("A Windows file name holds no quotes or line breaks");
#endif
        aplicarUsuarioActual(Json::parse(usuario.toStdString()));
        // The length is given because the data holds a zero byte, where a constructor taking just
        // the pointer would stop. The 18 bytes also include line breaks, which a careless
        // multipart writer or reader would damage.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0\x01 binario", 18);
        const QString rutaArchivo = archivo(nombreArchivo, bytes);
        // Status 422 with a complete JSON body: the wrapper is expected to return that body as it
        // is, including the extra intento key, and not a text of its own.
        server.setFallback([](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Foto borrosa"}, {"intento", 1}}, 422);
        });

        // Any name other than "quitarFondo" runs analizarReceta, so a new routine in the table
        // needs a branch of its own here.
        const Json resultado = rutina == "quitarFondo" ? QCoro::waitFor(quitarFondoLogoFarmacia(rutaArchivo))
                                                       : QCoro::waitFor(analizarReceta(rutaArchivo));

        QCOMPARE(resultado.dump(), Json::parse(R"({"ok":false,"error":"Foto borrosa","intento":1})").dump());
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.rawPath, ruta);
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        const QList<Parte> partes = partesMultipart(r);
        // One part more than the listed fields: the image, which has to come last because the loop
        // matches the fields by position.
        QCOMPARE(partes.size(), campos.size() + 1);
        for (int i = 0; i < campos.size(); ++i) {
            // Field 0 is the name and everything from field 1 on is the value, so a value may
            // itself contain "=", and "usuario_id=" gives empty text.
            const QString nombre = campos.at(i).section(QLatin1Char('='), 0, 0);
            QCOMPARE(partes.at(i).encabezado("Content-Disposition"), "form-data; name=\"" + nombre.toUtf8() + '"');
            QCOMPARE(QString::fromUtf8(partes.at(i).cuerpo), campos.at(i).section(QLatin1Char('='), 1));
        }
        const Parte &imagen = partes.last();
        // Disposition and type must be the only headers of the image part. A file name that
        // managed to start a new line would show up as a third one.
        QCOMPARE(imagen.encabezados.size(), 2);
        QCOMPARE(imagen.encabezado("Content-Disposition"), "form-data; name=\"imagen\"; filename=\"" + filename + '"');
        QCOMPARE(imagen.encabezado("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(imagen.cuerpo, bytes);
    }

    // The file is opened before the network is touched, so a missing one gives the routine's own
    // error prefix and leaves no trace on the server.
    void uploadOfMissingFileSendsNothing() {
        const Json r = QCoro::waitFor(analizarReceta(dir.filePath(QStringLiteral("no-existe.jpg"))));
        QCOMPARE(r.at("ok").dump(), "false");
        QVERIFY(QString::fromStdString(r.at("error").get<std::string>()).startsWith("Error analizando receta: "));
        QCOMPARE(server.requests().size(), 0);
    }

    // Uploads wait for the reply's headers within their limit and for the
    // body without one; JSON requests wait for the whole reply. All at once.
    void limitsEndAtHeadersForUploads() {
        // The headers leave at once and the body 600 ms later. The JSON request has a limit of 200
        // ms over the whole reply, so it must fail although its headers came in time, while both
        // uploads must return the complete body. init points the client back at the shared server,
        // since this one ends with the test.
        CuerpoLento lento(600);
        AppConfig::usarServidorDePruebas(lento.origin());
        _fijarEscalaLimites(0.01); // 90 s -> 900 ms, 120 s -> 1.2 s, 20 s -> 200 ms
        const QString ruta = archivo(QStringLiteral("foto.jpg"), "jpeg");
        const auto medidas = testenv::medirALaVez({
            [ruta] { return quitarFondoLogoFarmacia(ruta); },
            [ruta] { return analizarReceta(ruta); },
            [] { return guardarReceta("f", "m", "n", "p"); },
        });

        const char *subidas[] = {"quitar fondo", "analizar receta"};
        for (std::size_t i = 0; i < std::size(subidas); ++i)
            QVERIFY2(medidas.at(i).first.dump() == R"({"ok":true,"lento":true})", subidas[i]);
        // Results come in the order of the tasks above, so index 2 is the prescription saved as
        // JSON.
        const Json &receta = medidas.at(2).first;
        QCOMPARE(receta.at("ok").dump(), "false");
        QVERIFY(QString::fromStdString(receta.at("error").get<std::string>())
                    .startsWith("Error guardando receta: TimeoutException"));
    }

    // The server accepts the request and never answers, so the limit up to the headers is what
    // ends the call, after about 180 ms instead of 90 s.
    void uploadWithoutHeadersTimesOut() {
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::silent(); });
        _fijarEscalaLimites(0.002); // 90 s -> 180 ms
        const Json r = QCoro::waitFor(quitarFondoLogoFarmacia(archivo(QStringLiteral("l.png"), "png")));
        QVERIFY(QString::fromStdString(r.at("error").get<std::string>())
                    .startsWith("Error quitando fondo del logo: TimeoutException"));
    }

    // A lost connection surfaces in different ways. Most calls returning an object put the cause
    // in error, some with a prefix and some as the shared no-connection text. Lists return no rows
    // and write the cause to the console, except listarRecetas, which stays silent. A row fills at
    // most one of the two text columns.
    void failures_data() {
        QTest::addColumn<QString>("rutina");
        QTest::addColumn<QString>("error"); // text or prefix; empty for lists
        QTest::addColumn<QString>("log");   // console prefix, empty: none
        const QString sinConexion = kTextoSinConexion;
        QTest::newRow("configuracion") << "obtenerConfiguracionFarmacia" << sinConexion << "";
        QTest::newRow("guardar configuracion") << "guardarConfiguracionFarmacia" << sinConexion << "";
        QTest::newRow("modulo") << "obtenerConfiguracionModulo" << sinConexion << "";
        QTest::newRow("guardar modulo") << "guardarConfiguracionModulo" << sinConexion << "";
        QTest::newRow("notificaciones") << "obtenerNotificacionesAdmin"
                                        << ""
                                        << "ERROR OBTENIENDO NOTIFICACIONES ADMIN: SocketException";
        QTest::newRow("marcar") << "marcarNotificacionAdminLeida"
                                << "Error marcando notificación: SocketException"
                                << "";
        QTest::newRow("marcar todas") << "marcarNotificacionesAdminLeidas"
                                      << "Error marcando notificaciones: SocketException"
                                      << "";
        QTest::newRow("ticket") << "crearTicketSoporte"
                                << "Error creando ticket: SocketException"
                                << "";
        QTest::newRow("tickets") << "listarTicketsSoporte"
                                 << ""
                                 << "ERROR LISTANDO TICKETS SOPORTE: SocketException";
        QTest::newRow("chat") << "enviarMensajeIA"
                              << "Sin conexión a internet. La IA necesita internet o servidor activo para responder."
                              << "";
        QTest::newRow("sugerencias") << "obtenerSugerenciasIA"
                                     << ""
                                     << "ERROR OBTENIENDO SUGERENCIAS IA: SocketException";
        QTest::newRow("recetas") << "listarRecetas"
                                 << ""
                                 << "";
        QTest::newRow("guardar receta") << "guardarReceta"
                                        << "Error guardando receta: SocketException"
                                        << "";
        QTest::newRow("solicitud") << "registrarProductoSolicitado"
                                   << "Error registrando solicitud: SocketException"
                                   << "";
    }
    void failures() {
        QFETCH(QString, rutina);
        QFETCH(QString, error);
        QFETCH(QString, log);
        // Replaces the origin set by init, so the connection itself fails and no HTTP answer
        // exists. The failure texts therefore name a SocketException and not a status.
        testenv::usarServidorApagado();

        const Json r = llamar(rutina);

        QCOMPARE(json::campo(r, "ok").dump(), "false");
        // An empty error column marks a list, whose converted result has filas but no error key to
        // read.
        if (error.isEmpty()) {
            QCOMPARE(r.at("filas").dump(), "[]");
        } else {
            // Compared by prefix, because what follows SocketException depends on the system's own
            // message.
            QVERIFY2(json::texto(r.at("error")).startsWith(error), r.dump().c_str());
        }
        if (log.isEmpty()) {
            QVERIFY2(logs.isEmpty(), qPrintable(logs.join('\n')));
        } else {
            // Exactly one line, so a failure logged twice on its way up would be noticed.
            QCOMPARE(logs.size(), 1);
            QVERIFY2(logs.first().startsWith(log), qPrintable(logs.first()));
        }
    }

    void chatBody() {
        // Each entry is cut down to rol and texto: the key extra disappears, a null rol becomes
        // empty text, and an empty object still counts as an entry with both fields empty.
        const Json historial = Json::parse(R"([{"rol":"usuario","texto":"hola","extra":1},{"rol":null},{}])");
        server.setFallback([](const RecordedRequest &) {
            return ScriptedReply::json(Json{{"ok", true}, {"respuesta", "Claro"}});
        });
        const Json r = QCoro::waitFor(enviarMensajeIA(QStringLiteral("¿ventas?"), historial));
        QCOMPARE(r.dump(), std::string(R"({"ok":true,"respuesta":"Claro"})"));
        const RecordedRequest req = server.last();
        QCOMPARE(req.rawPath, QByteArray("/api/ia/chat"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // Permissions are sent as real booleans. puede_ver_reportes is 1 in kAdmin and goes out as
        // false, and the two permissions kAdmin lacks are false as well.
        const Json esperado = Json::parse(R"({"mensaje":"¿ventas?","farmacia_id":12,"sucursal_id":3,"usuario_id":5,
            "usuario_nombre":"Ana","usuario_rol":"admin","es_propietario_farmacia":true,"puede_ver_reportes":false,
            "puede_ver_movimientos":false,"puede_gestionar_usuarios":false,
            "historial":[{"rol":"usuario","texto":"hola"},{"rol":"","texto":""},{"rol":"","texto":""}]})");
        QCOMPARE(req.json().dump(), esperado.dump());
    }

    void chatWithoutBranchOrUser() {
        // The remembered pharmacy has to go too, or the id from init could still be sent. The
        // expected body has pharmacy and user 0 and the role "usuario", but no sucursal_id key at
        // all, where the other fields get a default.
        aplicarUsuarioActual(nullptr);
        _olvidarFarmaciaIdCache();
        QCoro::waitFor(enviarMensajeIA(QStringLiteral("hola"), Json::array()));
        const Json esperado = Json::parse(R"({"mensaje":"hola","farmacia_id":0,"usuario_id":0,"usuario_nombre":"",
            "usuario_rol":"usuario","es_propietario_farmacia":false,"puede_ver_reportes":false,
            "puede_ver_movimientos":false,"puede_gestionar_usuarios":false,"historial":[]})");
        QCOMPARE(server.last().json().dump(), esperado.dump());
    }

    // primeraEnviada is the number of the oldest entry still sent, entradas - 9 once there are ten
    // or more: 11 entries start at 2, and 25 start at 16.
    void chatHistoryKeepsLastTen_data() {
        QTest::addColumn<int>("entradas");
        QTest::addColumn<int>("primeraEnviada");
        QTest::newRow("ninguna") << 0 << 0;
        QTest::newRow("diez") << 10 << 1;
        QTest::newRow("once") << 11 << 2;
        QTest::newRow("veinticinco") << 25 << 16;
    }
    void chatHistoryKeepsLastTen() {
        QFETCH(int, entradas);
        QFETCH(int, primeraEnviada);
        Json historial = Json::array();
        // The texts run from m1 upwards, so each one names its own position and the check below
        // catches a wrong start as well as a wrong order.
        for (int i = 1; i <= entradas; ++i)
            historial.push_back(Json{{"rol", i % 2 ? "usuario" : "ia"}, {"texto", "m" + std::to_string(i)}});
        QCoro::waitFor(enviarMensajeIA(QStringLiteral("nueva"), historial));
        const Json enviado = server.last().json().at("historial");
        QCOMPARE(int(enviado.size()), std::min(entradas, 10));
        for (std::size_t i = 0; i < enviado.size(); ++i)
            QCOMPARE(enviado[i].at("texto").get<std::string>(), "m" + std::to_string(primeraEnviada + int(i)));
    }

    // Rows cover answers that do arrive but are incomplete or unusable. A missing respuesta still
    // counts as success with empty text, while ok as the text "true" is a rejection. The 524 body
    // is not JSON, so its status has to lead to the text about slowness.
    void chatReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sin respuesta") << 200 << QByteArray(R"({"ok":true})") << R"({"ok":true,"respuesta":""})";
        QTest::newRow("rechazo sin error")
            << 200 << QByteArray(R"({"ok":false})") << R"({"ok":false,"error":"La IA no pudo responder"})";
        QTest::newRow("ok en texto") << 200 << QByteArray(R"({"ok":"true","respuesta":"x"})")
                                     << R"({"ok":false,"error":"La IA no pudo responder"})";
        QTest::newRow("524 del frente")
            << 524 << QByteArray("error code: 524")
            << R"({"ok":false,"error":"La IA tardo demasiado en responder. Intenta otra vez con fotos claras y cercanas."})";
    }
    void chatReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, esperado);
        // Everything is served as text/html, so the JSON rows also show that the body is parsed
        // whatever content type is declared.
        server.setFallback([&](const RecordedRequest &) { return ScriptedReply::raw(status, cuerpo, "text/html"); });
        const Json r = QCoro::waitFor(enviarMensajeIA(QStringLiteral("hola"), Json::array()));
        QCOMPARE(r.dump(), Json::parse(esperado.toStdString()).dump());
    }

    // Two families of text are kept apart. A gateway timeout, the chat's own limit and an
    // unreadable answer give the text about slowness, while refused, unresolved and "timed out"
    // connections give the one about the network. "A timeout occurred" and "operation timed out"
    // thus end differently, so loosening either match would move rows across.
    void chatErrorTexts_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("texto");
        const QString lenta = QStringLiteral(
            "La IA tardo demasiado en responder. Intenta otra vez con fotos claras, cercanas y bien iluminadas.");
        const QString sinRed =
            QStringLiteral("Sin conexión a internet. La IA necesita internet o servidor activo para responder.");
        QTest::newRow("524") << "HTTP 524 del proxy" << lenta;
        QTest::newRow("timeout del frente") << "A timeout occurred" << lenta;
        QTest::newRow("limite del chat") << "TimeoutException: a timeout occurred, no reply within 360000 ms" << lenta;
        QTest::newRow("formato") << "FormatException: Unexpected character at 1" << lenta;
        QTest::newRow("rechazada") << "SocketException: Connection refused" << sinRed;
        QTest::newRow("timed out") << "operation timed out" << sinRed;
        QTest::newRow("dns") << "Failed host lookup: api" << sinRed;
        // A message that fits neither family is kept, with the outer blanks removed.
        QTest::newRow("propio") << "  Cuota agotada  "
                                << "Cuota agotada";
        QTest::newRow("vacio") << "   "
                               << "No se pudo analizar el producto con IA.";
        // The word "null" is treated like blank text, so it never reaches the user as a message.
        QTest::newRow("null") << "null"
                              << "No se pudo analizar el producto con IA.";
    }
    void chatErrorTexts() {
        QFETCH(QString, error);
        QFETCH(QString, texto);
        QCOMPARE(_mensajeIaLimpio(error), texto);
    }

    void chatLimitIsLong() {
        // 360 s scaled by 0.002: a 200 ms answer arrives in time, a 12 s limit would not.
        _fijarEscalaLimites(0.002);
        server.setFallback([](const RecordedRequest &) {
            ScriptedReply r = ScriptedReply::json(Json{{"ok", true}, {"respuesta", "tarde"}});
            r.delayMs = 200;
            return r;
        });
        const Json r = QCoro::waitFor(enviarMensajeIA(QStringLiteral("hola"), Json::array()));
        QCOMPARE(r.dump(), std::string(R"({"ok":true,"respuesta":"tarde"})"));
    }

    // The sink holds the address of this object, so it is removed before the object goes away and
    // a late log line could call it.
    void cleanupTestCase() { _fijarSalidaLog({}); }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc result has
// to be included below it, where the class is already complete.
BOTICEL_PRUEBA_GUILESS_MAIN(TestApiConfiguracion)
#include "test_api_configuracion.moc"
