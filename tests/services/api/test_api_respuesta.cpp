// Reply decoding, error texts and the wrapper pattern, on the wire against
// the stand-in server.

#include "core/app_config.h"
#include "services/api/api_inventario.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace ApiService;

namespace {

// Builds the reply by hand so the decoder can be tested without any network. The header key is
// written in lower case, and an empty `tipo` leaves the header out altogether instead of sending
// an empty value.
RespuestaHttp respuesta(int status, const QByteArray &cuerpo, const QByteArray &tipo = "application/json") {
    RespuestaHttp r;
    r.status = status;
    if (!tipo.isEmpty())
        r.encabezados.insert("content-type", tipo);
    r.cuerpo = cuerpo;
    return r;
}

const QString kServidorFallo =
    QStringLiteral("El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos.");

// The keys go in as ok, status_code, error, and that order counts: the tests compare printed text,
// so the same three values in another order would fail.
QByteArray esperadoError(int status, const QString &error) {
    return json::aBytes(Json{{"ok", false}, {"status_code", status}, {"error", error}});
}

// `niveles` lists nested inside one another, under "data" of a reply map.
QByteArray anidado(int niveles) {
    // The enclosing map is a level of its own. anidado(2) gives {"ok":true,"data":[[]]}, three
    // levels deep, so a limit of 64 is met by anidado(63) and passed by anidado(64).
    return "{\"ok\":true,\"data\":" + QByteArray(niveles, '[') + QByteArray(niveles, ']') + '}';
}

// A bare HTTP server for what the stand-in cannot send: a body that keeps
// coming (no length, no end) or a length it never delivers. It never closes
// the connection; only the client can end the exchange.
class ServidorSinFin final : public QObject {
public:
    // `anunciado` > 0: a Content-Length of that many bytes and then only a
    // few; 0: blanks in 1 MiB writes until `tope` bytes went out.
    ServidorSinFin(qint64 anunciado, qint64 tope) : _anunciado(anunciado), _tope(tope) {
        // One signal may stand for several connections that are already waiting, so the loop takes
        // them until nextPendingConnection() returns null.
        QObject::connect(&_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _servidor.nextPendingConnection())
                atender(s);
        });
        // No port is given, so the system picks a free one and tests running side by side do not
        // collide. origen() reads that port back and is meaningful only once this has run.
        _servidor.listen(QHostAddress::LocalHost);
    }
    QString origen() const { return QStringLiteral("http://127.0.0.1:%1").arg(_servidor.serverPort()); }
    // True from the first disconnection on and never set back. With several connections it tells
    // that at least one has ended, not that all have.
    bool clienteCerro() const { return _cerro; }

private:
    // Wires one connection: readyRead sends the headers and the start of the body, and
    // bytesWritten then keeps an endless body going. The socket is never closed from here, so a
    // disconnection seen by the handler below comes from the client's side.
    void atender(QTcpSocket *s) {
        QByteArray cabecera = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // Without a Content-Length the end of the body is marked only by the connection closing,
        // which this server never does.
        if (_anunciado > 0)
            cabecera += "Content-Length: " + QByteArray::number(_anunciado) + "\r\n";
        cabecera += "\r\n";
        QObject::connect(s, &QTcpSocket::disconnected, this, [this] { _cerro = true; });
        // The handlers run long after this method has returned, so the state they need is held by
        // shared pointers copied into them. Each connection gets its own pair, and a second
        // request starts again from zero.
        auto respondio = std::make_shared<bool>(false);
        auto enviados = std::make_shared<qint64>(0);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, cabecera, respondio, enviados] {
            // The answer waits for the blank line that ends the request's headers. `respondio`
            // keeps later incoming data from writing a second set of headers into the middle of
            // the body.
            if (!s->readAll().contains("\r\n\r\n") || *respondio)
                return;
            *respondio = true;
            s->write(cabecera);
            // Six bytes of an unfinished map are all that follows an announced length, so a client
            // that waits for the rest would wait until its own time limit.
            if (_anunciado > 0)
                s->write("{\"ok\":");
            else
                seguir(s, *enviados);
        });
        // The next block is queued only when the previous one has left the socket's buffer, so
        // memory stays near one block however much is sent. The test on `_anunciado` keeps this
        // handler idle when a length was announced.
        QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s, enviados] {
            if (_anunciado == 0 && s->bytesToWrite() == 0)
                seguir(s, *enviados);
        });
    }
    // `enviados` is a reference to the connection's shared counter, so the total carries over from
    // one call to the next although the method itself keeps nothing.
    void seguir(QTcpSocket *s, qint64 &enviados) const {
        // The ceiling lets the test end even if the client never stops reading. Reaching it ends
        // the writing but leaves the connection open, so it cannot be mistaken for the client
        // hanging up.
        if (enviados >= _tope || s->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray bloque(1024 * 1024, ' ');
        s->write(bloque);
        // Counts what was handed to the socket, not what the client has read.
        enviados += bloque.size();
    }

    QTcpServer _servidor;
    qint64 _anunciado;
    qint64 _tope;
    // Written by the disconnected handler in atender() and read by the test through
    // clienteCerro(), both on the thread that runs the event loop.
    bool _cerro = false;
};

// Counts the events the window's thread hands to network replies.
class ContadorPiezas final : public QObject {
public:
    int piezas = 0;
    // Installed on the application object, where Qt shows a filter only the events of objects
    // living in the main thread; replies handled in another thread therefore leave the count at
    // zero. inherits() also matches the subclasses the network library creates. Returning false
    // lets each event go on to its receiver.
    bool eventFilter(QObject *objeto, QEvent *) override {
        piezas += objeto->inherits("QNetworkReply");
        return false;
    }
};

} // namespace

class TestApiRespuesta final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Filled by the log output set in initTestCase(). Tests read it to tell a failure that is
    // logged from one that is only returned.
    QStringList lineasLog;

    // Hands back the task without waiting for it, so a test can either wait at once or, as the one
    // on limits does, act on the server while the call is under way. Taking the call by value lets
    // tests write it as a braced list of named fields.
    QCoro::Task<Json> llamar(LlamadaMapa llamada) { return _solicitarMapa(std::move(llamada)); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        // Set once for the whole run. The function captures this object and appends to the same
        // list each time, so init() only has to clear the list.
        _fijarSalidaLog([this](const QString &l) { lineasLog << l; });
    }
    // Qt Test runs this before each data row as well as before each plain test. Applying a null
    // user keeps the id 4 and farmacia_id 9 that some tests set from filtering the lists of later
    // ones.
    void init() {
        server.reset();
        lineasLog.clear();
        aplicarUsuarioActual(Json());
    }

    void decode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("esperado");

        // The two lengths sit on either side of the cut: 180 characters are shown whole, while 200
        // are cut to the first 180 and given three dots.
        const QByteArray texto200(200, 'x');
        const QByteArray texto180(180, 'y');
        QTest::newRow("200 vacio") << 200 << QByteArray("application/json") << QByteArray()
                                   << QByteArray(R"({"ok":false,"status_code":200,"error":"Respuesta invalida del servidor."})");
        // A map passes untouched: no status_code is added, and 7 and 7.0 keep their different
        // written forms.
        QTest::newRow("objeto tal cual") << 200 << QByteArray("application/json") << QByteArray(R"({"ok":true,"n":7,"d":7.0})")
                                         << QByteArray(R"({"ok":true,"n":7,"d":7.0})");
        // The page's own text, "Oops", must not reach the user; a 500 that is not JSON gives the
        // fixed text instead.
        QTest::newRow("500 html") << 500 << QByteArray("text/html") << QByteArray("<html><body>Oops</body></html>")
                                  << esperadoError(500, kServidorFallo);
        QTest::newRow("400 texto de 200") << 400 << QByteArray("text/plain") << texto200
                                          << esperadoError(400, QString::fromLatin1(texto200.left(180)) + QStringLiteral("..."));
        QTest::newRow("400 texto de 180") << 400 << QByteArray("text/plain") << texto180
                                          << esperadoError(400, QString::fromLatin1(texto180));
        // Tags have to become blanks and not simply vanish, or "campo" and "nombre" would run
        // together. After that each run of blanks and line breaks shrinks to one space.
        QTest::newRow("400 etiquetas y blancos") << 400 << QByteArray("text/html")
                                                 << QByteArray("<p>Falta   el\n campo</p><b>nombre</b>")
                                                 << QByteArray(R"({"ok":false,"status_code":400,"error":"Falta el campo nombre"})");
        // Once the tags are gone no text is left, so the general text takes over and the user is
        // not shown an empty error.
        QTest::newRow("400 solo etiquetas") << 400 << QByteArray("text/html") << QByteArray("<html><br/></html>")
                                            << QByteArray(R"({"ok":false,"status_code":400,"error":"Respuesta invalida del servidor."})");
        // A list is valid JSON but not the map callers expect. It is kept under "data" and the
        // reply is still marked as failed, even with status 200.
        QTest::newRow("200 lista") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                                   << QByteArray(R"({"ok":false,"status_code":200,"data":[1,2],"error":"Respuesta invalida del servidor."})");
        // A wrong PIN is not an ended session: the map must come through unchanged, without even a
        // status_code, although its "codigo" says "token".
        QTest::newRow("401 pin incorrecto pasa") << 401 << QByteArray("application/json")
                                                 << QByteArray(R"({"ok":false,"error":"PIN Incorrecto","codigo":"token"})")
                                                 << QByteArray(R"({"ok":false,"error":"PIN Incorrecto","codigo":"token"})");
        // The error is replaced where it stands and status_code is added at the end, which is why
        // the expected order differs from that of the replies built from nothing.
        QTest::newRow("401 token expirado") << 401 << QByteArray("application/json")
                                            << QByteArray(R"({"ok":false,"error":"Token expirado"})")
                                            << QByteArray(R"({"ok":false,"error":"Sesion cerrada o expirada. Vuelve a iniciar sesion.","status_code":401})");
        // The reason may arrive under "mensaje" instead of "error". That key is kept, the three
        // missing ones are added after it, and the text names the other device instead of the
        // general end of session.
        QTest::newRow("401 otro dispositivo") << 401 << QByteArray("application/json")
                                              << QByteArray(R"({"mensaje":"Abriste sesion en otro dispositivo"})")
                                              << QByteArray(R"({"mensaje":"Abriste sesion en otro dispositivo","ok":false,"status_code":401,"error":"Sesion cerrada: se inicio sesion en otro dispositivo."})");
        // A 403 that carries a map keeps the server's own explanation; the fixed permission text
        // of the next row is for bodies that are not JSON.
        QTest::newRow("403 permiso simple sin cambio") << 403 << QByteArray("application/json")
                                                       << QByteArray(R"({"ok":false,"error":"Solo el administrador puede hacerlo"})")
                                                       << QByteArray(R"({"ok":false,"error":"Solo el administrador puede hacerlo"})");
        QTest::newRow("403 no json") << 403 << QByteArray("text/plain") << QByteArray("Forbidden")
                                     << QByteArray(R"({"ok":false,"status_code":403,"error":"No tienes permiso para realizar esta accion."})");
        // For a 401 that is not JSON the words decide: "nope" gives the plain text about
        // authorisation, while the next two rows, with "sesion" and "expired", give the one about
        // an ended session.
        QTest::newRow("401 no json") << 401 << QByteArray("text/plain") << QByteArray("nope")
                                     << QByteArray(R"({"ok":false,"status_code":401,"error":"No autorizado. Vuelve a iniciar sesion."})");
        QTest::newRow("401 no json de sesion") << 401 << QByteArray("text/plain") << QByteArray("Tu sesion termino")
                                               << QByteArray(R"({"ok":false,"status_code":401,"error":"Sesion cerrada o expirada. Vuelve a iniciar sesion."})");
        QTest::newRow("401 no json expirado") << 401 << QByteArray("text/plain") << QByteArray("token expired")
                                              << QByteArray(R"({"ok":false,"status_code":401,"error":"Sesion cerrada o expirada. Vuelve a iniciar sesion."})");
        QTest::newRow("524") << 524 << QByteArray("text/html") << QByteArray("x")
                             << QByteArray(R"({"ok":false,"status_code":524,"error":"La IA tardo demasiado en responder. Intenta otra vez con fotos claras y cercanas."})");
        // The timeout may also show only in the text of a reply with status 200. The message is
        // the same as for a real 524, but status_code still reports the 200 that was received.
        QTest::newRow("200 con texto 524") << 200 << QByteArray("text/plain") << QByteArray("error code: 524")
                                           << QByteArray(R"({"ok":false,"status_code":200,"error":"La IA tardo demasiado en responder. Intenta otra vez con fotos claras y cercanas."})");
        // Treated as being offline, unlike the 524 above, whose text speaks of a slow answer.
        QTest::newRow("522") << 522 << QByteArray("text/html") << QByteArray("x")
                             << QByteArray(R"({"ok":false,"status_code":522,"error":"Sin conexión a internet. Revisa internet o espera a que el servidor vuelva."})");
    }
    void decode() {
        QFETCH(int, status);
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, esperado);
        const Json mapa = _decodeResponse(respuesta(status, cuerpo, tipo));
        // Printed text is compared, not the trees, because the JSON library holds 7 and 7.0 to be
        // equal. The expected text is parsed and printed again so that spacing does not count
        // while key order and number form do.
        QCOMPARE(QString::fromStdString(mapa.dump()), QString::fromStdString(Json::parse(esperado).dump()));
    }

    // Up to 64 levels a reply is read; past that it is refused unbuilt, so a
    // few kilobytes of brackets cannot exhaust the stack of whoever copies,
    // prints or compares the tree.
    void decodeBoundsNesting_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("leida");
        // 63 lists plus the map around them make exactly 64 levels, the deepest reply that is
        // still read. The next row adds a single list.
        QTest::newRow("64 niveles") << anidado(63) << true;
        QTest::newRow("65 niveles") << anidado(64) << false;
        // There is no map around these brackets, so the refusal must not depend on what the
        // outermost value is.
        QTest::newRow("3 KB de corchetes") << QByteArray(1500, '[') + QByteArray(1500, ']') << false;
        // Deep enough to exhaust an 8 MiB stack when the tree is copied.
        QTest::newRow("1 MB de corchetes") << QByteArray(500000, '[') + QByteArray(500000, ']') << false;
        // Each opening brace becomes {"a": and the innermost value is 1, which gives 10000 maps
        // one inside another. Maps must count towards the limit just as lists do.
        QTest::newRow("mapas en mapas") << QByteArray(10000, '{').replace("{", "{\"a\":") + "1" + QByteArray(10000, '}')
                                        << false;
    }
    void decodeBoundsNesting() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, leida);
        // Starts as true so that the accepted row proves the decoder writes false; a flag left
        // untouched would fail there.
        bool rehusada = true;
        const Json mapa = _decodeResponse(respuesta(200, cuerpo), &rehusada);
        QCOMPARE(rehusada, !leida);
        if (leida) {
            // Comparing one key is enough for an accepted reply, since "ok" would be false had the
            // decoder refused it.
            QCOMPARE(mapa["ok"], Json(true));
            return;
        }
        QCOMPARE(QString::fromStdString(mapa.dump()), QString::fromUtf8(esperadoError(200, kRespuestaInvalida)));

        // Through the wrappers: a failure value, never a crash.
        server.onAny(QStringLiteral("/api/hondo"), ScriptedReply::raw(200, cuerpo, "application/json"));
        // Status200Solo accepts a 200 whatever its "ok" says, and this shape returns the decoded
        // reply itself, so the false seen here is the one the decoder put there.
        const Json r = QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/hondo")},
                                              .exito = Exito::Status200Solo,
                                              .rechazo = FormaRechazo::Respuesta}));
        QCOMPARE(r["ok"], Json(false));
        // The replacement map has no "data" key, and a missing key normally counts as an empty
        // list that went well. Only by taking the refusal into account can the wrapper report a
        // failure here.
        const ListaApi lista = QCoro::waitFor(_solicitarLista(
            {.peticion = {.ruta = QStringLiteral("/api/hondo")}, .exito = Exito::Status200Solo, .clave = "data"}));
        QVERIFY(!lista.ok);
        QCOMPARE(lista.error, kRespuestaInvalida);
        QCOMPARE(lista.filas, Json::array());
    }

    void decodeRefusesOversizedBody() {
        bool rehusada = false;
        // The map is valid and blanks after it are allowed in JSON, so size is the only ground for
        // refusing it: the body is 11 bytes over the maximum.
        const QByteArray cuerpo = "{\"ok\":true}" + QByteArray(kTamanoMaximoRespuesta, ' ');
        const Json mapa = _decodeResponse(respuesta(200, cuerpo), &rehusada);
        QVERIFY(rehusada);
        QCOMPARE(QString::fromStdString(mapa.dump()), QString::fromUtf8(esperadoError(200, kRespuestaDemasiadoGrande)));
    }

    // The cap leaves room for the largest inventory a chain lists.
    void largeInventoryPasses() {
        // Built as text, row by row, so that the size on the wire is known and no tree of 50000
        // rows has to be built just to send it.
        QByteArray cuerpo = "{\"ok\":true,\"medicamentos\":[";
        for (int i = 1; i <= 50000; ++i) {
            if (i > 1)
                cuerpo += ',';
            cuerpo += "{\"id\":" + QByteArray::number(i) + ",\"farmacia_id\":9,\"sucursal_id\":2,\"codigo\":\"750" +
                      QByteArray::number(1000000 + i) +
                      "\",\"nombre\":\"Paracetamol 500 mg tabletas caja con 20 piezas lote " +
                      QByteArray::number(i) +
                      "\",\"descripcion\":\"Analgesico y antipiretico de venta libre, conservar en lugar fresco y seco\","
                      "\"precio_venta\":35.5,\"precio_compra\":21.75,\"existencia\":120,\"stock_minimo\":10,"
                      "\"caducidad\":\"2026-08-31\",\"lote\":\"L-2024-0815\",\"laboratorio\":\"Laboratorios del Centro\","
                      "\"categoria\":\"Analgesicos\",\"imagen_url\":\"/uploads/productos/paracetamol-500.png\","
                      "\"activo\":true,\"es_controlado\":false,\"actualizado_en\":\"2024-08-15T10:30:00Z\"}";
        }
        cuerpo += "]}";
        // Guards the test itself: if someone shortens the rows, it fails here instead of passing
        // without having tried a large body. Over 20 million bytes in 50000 rows means more than
        // 400 bytes a row.
        QVERIFY2(cuerpo.size() > 20 * 1000 * 1000, QByteArray::number(cuerpo.size()).constData());
        // The same farmacia_id as in the rows, so the tenant filter has to keep all 50000; with
        // another number the list would come back empty.
        aplicarUsuarioActual(Json{{"id", 4}, {"farmacia_id", 9}});
        server.onAny(QStringLiteral("/api/inventario"), ScriptedReply::raw(200, cuerpo, "application/json"));
        // A limit of 0ms means no limit, so a slow machine cannot turn this check of size into a
        // failure of time.
        const ListaApi r = QCoro::waitFor(_solicitarLista({.peticion = {.ruta = QStringLiteral("/api/inventario"),
                                                                        .limite = 0ms},
                                                           .exito = Exito::Status200Solo,
                                                           .clave = "medicamentos",
                                                           .filtrarTenant = true}));
        QVERIFY(r.ok);
        QCOMPARE(r.filas.size(), std::size_t(50000));
        // The last row arriving in last place shows that the end of the body was not cut off and
        // that filtering kept the order.
        QCOMPARE(json::texto(r.filas.back()["id"]), QStringLiteral("50000"));
    }

    // A whole products list comes in many pieces; the window's thread is
    // given none of them, only the whole body once it is in.
    void largeReplyTakenInAside_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QByteArray>("clave");
        // Each row pairs a path with the key its list comes under. The test picks the function to
        // call by that key, so a new row also needs a branch there.
        QTest::newRow("productos") << QStringLiteral("/api/inventario/listar") << QByteArray("medicamentos");
        QTest::newRow("inventario de una sucursal") << QStringLiteral("/api/sucursales/inventario/3")
                                                    << QByteArray("inventario");
    }
    void largeReplyTakenInAside() {
        QFETCH(QString, ruta);
        QFETCH(QByteArray, clave);
        QByteArray cuerpo = "{\"ok\":true,\"" + clave + "\":[";
        // Each row takes at least 220 bytes, so the body passes 4.4 million bytes and cannot
        // arrive in one piece.
        for (int i = 1; i <= 20000; ++i)
            cuerpo += (i > 1 ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i) + ",\"nombre\":\"" +
                      QByteArray(200, 'x') + "\"}";
        cuerpo += "]}";
        server.onAny(ruta, ScriptedReply::raw(200, cuerpo, "application/json"));
        ContadorPiezas contador;
        qApp->installEventFilter(&contador);
        // waitFor() runs this thread's event loop until the task ends, so any event for a reply
        // living in this thread would pass through the filter meanwhile. The 3 must match the end
        // of the path in the data row.
        const ListaApi r = QCoro::waitFor(clave == "medicamentos" ? _solicitarLista(llamadaMedicamentos(0))
                                                                 : listarInventarioSucursal(3, QString()));
        // Taken off before the checks, because a failed check leaves the function at once and the
        // count should cover the call and nothing else.
        qApp->removeEventFilter(&contador);
        QVERIFY(r.ok);
        QCOMPARE(r.filas.size(), std::size_t(20000));
        // The checks before this one matter to it: a call that failed early would also leave the
        // count at zero.
        QCOMPARE(contador.piezas, 0);
    }

    // The body is bounded while it arrives: a reply that announces too much
    // is aborted at its headers, one that keeps sending at the cap, long
    // before the time limit would end it.
    void bodyBoundedWhileRead_data() {
        QTest::addColumn<qint64>("anunciado");
        // One byte over the maximum, the smallest announcement that has to be refused.
        QTest::newRow("anuncia de mas") << qint64(kTamanoMaximoRespuesta) + 1;
        QTest::newRow("sigue enviando") << qint64(0);
    }
    void bodyBoundedWhileRead() {
        QFETCH(qint64, anunciado);
        // The server would go on for 16 MiB past the maximum, so a client that stops at the cap
        // does so while more is still being sent.
        ServidorSinFin sinFin(anunciado, qint64(kTamanoMaximoRespuesta) + 16 * 1024 * 1024);
        AppConfig::usarServidorDePruebas(sinFin.origen());
        const Json r = QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/enorme")}}));
        const ListaApi lista = QCoro::waitFor(_solicitarLista({.peticion = {.ruta = QStringLiteral("/api/enorme")},
                                                               .clave = "x",
                                                               .lineaLog = QStringLiteral("ERROR LISTANDO: ")}));
        // Done before the checks: a failed one returns at once, and later tests would then be
        // talking to a server that no longer exists.
        testenv::usarServidor(server);
        // There is no status_code here, unlike the map _decodeResponse builds for a body that is
        // too large.
        QCOMPARE(r.dump(), Json({{"ok", false}, {"error", kRespuestaDemasiadoGrande}}).dump());
        QVERIFY(!lista.ok);
        QCOMPARE(lista.error, kRespuestaDemasiadoGrande);
        // Two calls failed but one line is expected: the first gave no `lineaLog`, and the second
        // writes its prefix followed by the error text.
        QCOMPARE(lineasLog, QStringList{QStringLiteral("ERROR LISTANDO: ") + kRespuestaDemasiadoGrande});
        // Seen by the server in its own time: under Wine beside other tests, more than 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(sinFin.clienteCerro(), 30000);
    }

    // Read as text, a whole number stays "7" and a decimal stays "7.0". A number and a string both
    // give "7", so an id reads the same whichever way the server sends it.
    void decodeKeepsIntegersApartFromDecimals() {
        const Json mapa = _decodeResponse(respuesta(200, R"({"a":7,"b":7.0,"c":"7"})"));
        QCOMPARE(json::texto(mapa["a"]), QStringLiteral("7"));
        QCOMPARE(json::texto(mapa["b"]), QStringLiteral("7.0"));
        QCOMPARE(json::texto(mapa["c"]), QStringLiteral("7"));
    }

    void mensajeErrorConexion_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("esperado");
        // These rows cover the different wordings a network failure may come with. One of them is
        // all in lower case, so the match cannot rest on capitals.
        QTest::newRow("socket") << "SocketException: algo" << kTextoSinConexion;
        QTest::newRow("timeout") << "TimeoutException after 12s" << kTextoSinConexion;
        QTest::newRow("refused en minusculas") << "connection refused" << kTextoSinConexion;
        QTest::newRow("host lookup") << "Failed host lookup: api" << kTextoSinConexion;
        // The word "null" and a text of blanks say nothing useful, so both give the general
        // message. The last row shows that any other text is only trimmed, not replaced.
        QTest::newRow("null") << "null" << "No se pudo procesar la solicitud";
        QTest::newRow("blancos") << "   " << "No se pudo procesar la solicitud";
        QTest::newRow("otro") << "  FormatException: x " << "FormatException: x";
    }
    void mensajeErrorConexion() {
        QFETCH(QString, error);
        QFETCH(QString, esperado);
        QCOMPARE(_mensajeErrorConexion(error), esperado);
    }

    void exito_data() {
        QTest::addColumn<int>("exito");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<bool>("pasa");
        // The criteria travel as int because that is the type the column declares; exito() turns
        // them back into the enum.
        const int s200ok = int(Exito::Status200YOk), okSolo = int(Exito::OkSolo), s2xx = int(Exito::Status2xxYOk),
                  s200 = int(Exito::Status200Solo), pdf = int(Exito::Status200YPdf);
        const QByteArray okTrue = R"({"ok":true})", okTexto = R"({"ok":"true"})", okUno = R"({"ok":1})";
        const QByteArray tjson = "application/json";
        QTest::newRow("200 y ok") << s200ok << 200 << okTrue << tjson << true;
        QTest::newRow("201 y ok no es 200") << s200ok << 201 << okTrue << tjson << false;
        // Only the JSON value true counts. The string "true" and the number 1 are refused, so no
        // loose conversion to bool may creep in.
        QTest::newRow("ok texto no cuenta") << s200ok << 200 << okTexto << tjson << false;
        QTest::newRow("ok 1 no cuenta") << okSolo << 200 << okUno << tjson << false;
        // OkSolo looks at the body alone, so a 400 with ok true passes. Compare the 201 above,
        // which Status200YOk refuses despite the same body.
        QTest::newRow("ok solo con 400") << okSolo << 400 << okTrue << tjson << true;
        // 201 is inside the range and 300 is the first status past it; the pair fixes the upper
        // end at 299.
        QTest::newRow("2xx 201") << s2xx << 201 << okTrue << tjson << true;
        QTest::newRow("2xx 300") << s2xx << 300 << okTrue << tjson << false;
        QTest::newRow("200 solo sin ok") << s200 << 200 << QByteArray(R"({"ok":false})") << tjson << true;
        QTest::newRow("pdf") << pdf << 200 << QByteArray("%PDF") << QByteArray("application/pdf") << true;
        // For the PDF criterion a JSON body is a failure even with status 200 and ok true, so a
        // message from the server is not taken for a document.
        QTest::newRow("pdf con json") << pdf << 200 << okTrue << tjson << false;
    }
    void exito() {
        QFETCH(int, exito);
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, tipo);
        QFETCH(bool, pasa);
        const RespuestaHttp r = respuesta(status, cuerpo, tipo);
        // Both forms of the reply are needed: status and content type come from the raw one, "ok"
        // from the decoded map.
        QCOMPARE(_pasaExito(Exito(exito), r, _decodeResponse(r)), pasa);
    }

    void refusalShapes_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("forma");
        QTest::addColumn<QByteArray>("esperado");
        const int rechazo = int(FormaRechazo::Rechazo), okFalse = int(FormaRechazo::RespuestaOkFalse);
        // This shape builds a new map with only ok and error, so the extra "x" is dropped.
        QTest::newRow("error del servidor") << QByteArray(R"({"ok":false,"error":"Sin stock","x":1})") << rechazo
                                            << QByteArray(R"({"ok":false,"error":"Sin stock"})");
        // An empty error counts as given and stays empty. The fallback text steps in only when the
        // key is null, as in the next row, or missing, as in the one after.
        QTest::newRow("error vacio se queda vacio") << QByteArray(R"({"ok":false,"error":""})") << rechazo
                                                    << QByteArray(R"({"ok":false,"error":""})");
        QTest::newRow("error null usa respaldo") << QByteArray(R"({"ok":false,"error":null})") << rechazo
                                                 << QByteArray(R"({"ok":false,"error":"Respaldo"})");
        QTest::newRow("sin error usa respaldo") << QByteArray(R"({"ok":false})") << rechazo
                                                << QByteArray(R"({"ok":false,"error":"Respaldo"})");
        // This shape keeps the server's map instead: ok is turned to false in place, "x" survives
        // and the fallback text is added at the end.
        QTest::newRow("respuesta con ok false") << QByteArray(R"({"ok":true,"x":1})") << okFalse
                                                << QByteArray(R"({"ok":false,"x":1,"error":"Respaldo"})");
    }
    void refusalShapes() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, forma);
        QFETCH(QByteArray, esperado);
        // Status 400 makes each row a refusal under the default criterion, including the one whose
        // body says ok true.
        server.onAny(QStringLiteral("/api/prueba"), ScriptedReply::raw(400, cuerpo, "application/json"));
        const Json r = QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/prueba")},
                                              .rechazo = FormaRechazo(forma),
                                              .textoRechazo = QStringLiteral("Respaldo")}));
        QCOMPARE(QString::fromStdString(r.dump()), QString::fromStdString(Json::parse(esperado).dump()));
    }

    // Each way the exchange can fail gives the offline text, or the prefix
    // followed by the error's text.
    void exchangeFailures_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("rechazada") << "rechazada";
        QTest::newRow("cortada") << "cortada";
        QTest::newRow("sin respuesta") << "silencio";
        QTest::newRow("respuesta tardia") << "tarde";
        QTest::newRow("host inexistente") << "host";
    }
    void exchangeFailures() {
        QFETCH(QString, caso);
        // A separate server takes the dropped and silent replies, so the shared one keeps no
        // unfinished exchange from them.
        StandInServer otro;
        // 12 s limits become 240 ms.
        QVERIFY(testenv::usarServidor(otro, 0.02));
        if (caso == QLatin1String("rechazada"))
            testenv::usarServidorApagado();
        else if (caso == QLatin1String("host"))
            AppConfig::usarServidorDePruebas(QStringLiteral("http://no-existe.invalid"));
        else if (caso == QLatin1String("cortada"))
            otro.onAny(QStringLiteral("/api/x"), ScriptedReply::dropped());
        else if (caso == QLatin1String("silencio"))
            otro.onAny(QStringLiteral("/api/x"), ScriptedReply::silent());
        else {
            // The reply is a good one that comes after 10 s, far beyond the shortened limit. It
            // must not rescue a call that has already been given up.
            ScriptedReply tarde = ScriptedReply::json(Json{{"ok", true}});
            tarde.delayMs = 10000;
            otro.onAny(QStringLiteral("/api/x"), tarde);
        }

        QElapsedTimer reloj;
        reloj.start();
        // Default failure form and no `lineaLog`: the result is the offline text alone and nothing
        // is logged. The second call asks for a prefix and a log line, which is why exactly one
        // line is expected below.
        const Json conexion = QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/x")}}));
        const Json prefijo = QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/x")},
                                                    .fallo = FormaFallo::TextoConPrefijo,
                                                    .prefijoFallo = QStringLiteral("Error guardando cliente: "),
                                                    .lineaLog = QStringLiteral("ERROR GUARDANDO CLIENTE: ")}));
        // Two calls under a 240 ms limit each: either one waiting for the
        // 10 s reply would take longer than this.
        QVERIFY2(reloj.elapsed() < 9000, qPrintable(QString::number(reloj.elapsed())));

        QCOMPARE(conexion.dump(), Json({{"ok", false}, {"error", kTextoSinConexion}}).dump());
        QCOMPARE(prefijo["ok"], Json(false));
        const QString error = json::texto(prefijo["error"]);
        QVERIFY2(error.startsWith(QStringLiteral("Error guardando cliente: ")), qPrintable(error));
        // The error must still be recognised as a connection failure with the prefix in front of
        // it, so the check cannot look only at how the text begins.
        QVERIFY2(_esErrorConexion(error), qPrintable(error));
        QCOMPARE(lineasLog.size(), 1);
        QVERIFY(lineasLog.first().startsWith(QStringLiteral("ERROR GUARDANDO CLIENTE: ")));
        // Back to the shared server before `otro` is destroyed at the end of this function.
        testenv::usarServidor(server);
    }

    void limitCoversWholeExchangeAndNoLimitWaits() {
        const QString lenta = QStringLiteral("/api/lenta");
        server.onAny(lenta, ScriptedReply::json(Json{{"ok", true}}));
        // From here on requests to this path are received but not answered until release() is
        // called.
        server.hold(lenta);
        // Shortens the limits so the first call gives up quickly. This holds beyond the test,
        // hence the return to 1.0 at the end.
        _fijarEscalaLimites(0.02);
        const Json conLimite = QCoro::waitFor(llamar({.peticion = {.ruta = lenta}}));
        QCOMPARE(json::texto(conLimite["error"]), kTextoSinConexion);
        // Without a limit the call is still waiting when the reply goes out, however late.
        auto sinLimite = llamar({.peticion = {.ruta = lenta, .limite = 0ms}});
        // Two, because the request of the call that gave up is still held beside the new one.
        // Waiting for this count makes sure the second call has arrived before anything is
        // released.
        QTRY_COMPARE(server.heldCount(lenta), 2);
        // One release for each held request. The first client is gone, so it takes both to be sure
        // that the waiting call gets its answer.
        QVERIFY(server.release(lenta));
        QVERIFY(server.release(lenta));
        QCOMPARE(QCoro::waitFor(std::move(sinLimite))["ok"], Json(true));
        _fijarEscalaLimites(1.0);
    }

    void bodyHeadersAndQueryOnTheWire() {
        server.on("POST", QStringLiteral("/api/cosa/a%2Fb c"), ScriptedReply::json(Json{{"ok", true}}));
        server.onAny(QStringLiteral("/api/cosa/a/b c"), ScriptedReply::json(Json{{"ok", true}}));
        const Json cuerpo = Json::parse(R"({"z":1,"a":"ñ","m":2.5})");
        QCoro::waitFor(llamar({.peticion = {.metodo = "POST",
                                            .ruta = _ruta(QStringLiteral("/api/cosa/{}"), {QStringLiteral("a/b c")}),
                                            .query = {{QStringLiteral("q"), QStringLiteral("a b&c=ñ")},
                                                      {QStringLiteral("farmacia_id"), QStringLiteral("0")}},
                                            .cuerpo = cuerpo}}));
        const RecordedRequest r = server.last();
        QCOMPARE(r.method, QByteArray("POST"));
        // The slash inside the identifier travels as %2F and so cannot split the path; the blank
        // becomes %20 here, while in the query it becomes a plus sign.
        QCOMPARE(r.rawPath, QByteArray("/api/cosa/a%2Fb%20c"));
        // Order is kept, "&" and "=" inside a value are encoded so they cannot start a new
        // parameter, and ñ goes as its two UTF-8 bytes. A value of "0" is sent, not treated as
        // missing.
        QCOMPARE(r.rawQuery, QByteArray("q=a+b%26c%3D%C3%B1&farmacia_id=0"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        // The keys leave in the order they were written, z before a, and ñ goes as plain UTF-8,
        // not as an escape.
        QCOMPARE(r.body, QByteArray(R"({"z":1,"a":"ñ","m":2.5})"));

        // No reply was set for this path and the result is ignored; only the request that the
        // server recorded matters.
        QCoro::waitFor(llamar({.peticion = {.ruta = QStringLiteral("/api/x"), .encabezados = Encabezados::Ninguno}}));
        QVERIFY(!server.last().hasHeader("Content-Type"));
        // The shared client still adds its Accept.
        QCOMPARE(server.last().header("Accept"), QByteArray("application/json"));
    }

    // Every identifier goes into its path as one encoded segment; one that
    // would be no segment or a step along the path refuses the whole path.
    void rutas_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("esperada"); // empty: refused
        // Each row may fill this pattern with a single arg() call only: a second one would take
        // the %2 of an encoded %2F or %20 for another place marker.
        const QString p = QStringLiteral("/api/x/%1/y");
        QTest::newRow("texto") << QStringList{"a/b c?#"} << p.arg("a%2Fb%20c%3F%23");
        QTest::newRow("tres puntos") << QStringList{"..."} << p.arg("...");
        // The percent sign is encoded too, so decoding once gives back the text %2E%2E and not two
        // dots.
        QTest::newRow("puntos codificados") << QStringList{"%2E%2E"} << p.arg("%252E%252E");
        // A dot followed by something else is an ordinary identifier once its slash is encoded;
        // only the bare "." and ".." are steps along the path.
        QTest::newRow("punto y algo") << QStringList{"./"} << p.arg(".%2F");
        QTest::newRow("dos puntos") << QStringList{".."} << QString();
        QTest::newRow("punto") << QStringList{"."} << QString();
        QTest::newRow("vacio") << QStringList{""} << QString();
        // The number of identifiers has to match the number of places in the pattern; one too few
        // and one too many both refuse the path.
        QTest::newRow("falta uno") << QStringList{} << QString();
        QTest::newRow("sobra uno") << QStringList{"a", "b"} << QString();
    }
    void rutas() {
        QFETCH(QStringList, ids);
        QFETCH(QString, esperada);
        const QString patron = QStringLiteral("/api/x/{}/y");
        // The identifiers are passed as a braced list whose length is fixed in the source, so each
        // possible count needs its own branch. Rows with more than two would need another.
        const Ruta ruta = ids.isEmpty()      ? _ruta(patron, {})
                          : ids.size() == 1 ? _ruta(patron, {ids[0]})
                                            : _ruta(patron, {ids[0], ids[1]});
        QCOMPARE(ruta.rehusada, esperada.isEmpty());
        if (!esperada.isEmpty())
            QCOMPARE(ruta.texto, esperada);
    }

    void rutaRehusadaNoSeEnvia() {
        // 4294967305 is 2^32 + 9, so an identifier cut to 32 bits would show up as 9. Numbers and
        // strings may be mixed in one list.
        QCOMPARE(_ruta(QStringLiteral("/api/x/{}/{}"), {qint64(4294967305), QStringLiteral("a")}).texto,
                 QStringLiteral("/api/x/4294967305/a"));
        const Json r = QCoro::waitFor(llamar({.peticion = {.ruta = _ruta(QStringLiteral("/api/x/{}"), {QStringLiteral("..")})}}));
        QCOMPARE(r.dump(), Json({{"ok", false}, {"error", "Identificador invalido"}}).dump());
        // A null string counts as empty, so this path is refused as well. Lists report it in their
        // error field with the same text the map wrapper uses.
        const ListaApi l = QCoro::waitFor(_solicitarLista({.peticion = {.ruta = _ruta(QStringLiteral("/api/{}"), {QString()})},
                                                           .clave = "x",
                                                           .lineaLog = QStringLiteral("ERROR: ")}));
        QVERIFY(!l.ok);
        QCOMPARE(l.error, QStringLiteral("Identificador invalido"));
        // Both refusals must happen before anything is sent. This holds because init() emptied the
        // server's record and this test makes no valid call.
        QCOMPARE(server.requests().size(), 0);
    }

    void lists_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("filas");
        // Tells whether the failure should leave a line in the log, which `ok` alone does not:
        // some failures below are logged and others are not.
        QTest::addColumn<bool>("registra");
        QTest::newRow("lista") << 200 << QByteArray(R"({"ok":true,"items":[{"id":1},{"id":2}]})") << true
                               << QByteArray(R"([{"id":1},{"id":2}])") << false;
        // With an accepted reply, a key that is missing or null means there are no rows, not that
        // something failed.
        QTest::newRow("sin clave es vacia") << 200 << QByteArray(R"({"ok":true})") << true << QByteArray("[]") << false;
        QTest::newRow("null es vacia") << 200 << QByteArray(R"({"ok":true,"items":null})") << true << QByteArray("[]")
                                       << false;
        // The server's own refusal is returned but not logged.
        QTest::newRow("rechazo sin log") << 500 << QByteArray(R"({"ok":false,"error":"x"})") << false << QByteArray("[]")
                                         << false;
        // The reply was accepted, yet the key holds a map where a list is needed. This failure
        // comes from reading the rows, and it is the one that must be logged.
        QTest::newRow("no es lista se registra") << 200 << QByteArray(R"({"ok":true,"items":{"a":1}})") << false
                                                 << QByteArray("[]") << true;
        QTest::newRow("no es json") << 200 << QByteArray("<html>x</html>") << false << QByteArray("[]") << false;
    }
    void lists() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, ok);
        QFETCH(QByteArray, filas);
        QFETCH(bool, registra);
        // A large body is parsed off the caller's thread: the same answer.
        for (const bool grande : {false, true}) {
            // init() runs once for each row, not for each pass of this loop, so a line logged by
            // the small body would be counted again for the large one.
            lineasLog.clear();
            // Blanks after a JSON value are ignored, so 300 KiB of them change the size of the
            // body and not its meaning.
            const QByteArray enviado = grande ? cuerpo + QByteArray(300 * 1024, ' ') : cuerpo;
            server.onAny(QStringLiteral("/api/lista"), ScriptedReply::raw(status, enviado, "application/json"));
            const ListaApi r = QCoro::waitFor(_solicitarLista({.peticion = {.ruta = QStringLiteral("/api/lista")},
                                                               .clave = "items",
                                                               .lineaLog = QStringLiteral("ERROR LISTANDO COSAS: ")}));
            QCOMPARE(r.ok, ok);
            QCOMPARE(r.filas.dump(), Json::parse(filas).dump());
            QCOMPARE(lineasLog.size(), registra ? 1 : 0);
            if (registra)
                QVERIFY(lineasLog.first().startsWith(QStringLiteral("ERROR LISTANDO COSAS: ")));
        }
    }

    // The filter has to give the same rows for a small body and for one padded by 300 KiB.
    void listFilteredByTenant_data() {
        QTest::addColumn<int>("relleno");
        QTest::newRow("pequena") << 0;
        QTest::newRow("grande") << 300 * 1024;
    }
    void listFilteredByTenant() {
        QFETCH(int, relleno);
        aplicarUsuarioActual(Json{{"id", 4}, {"farmacia_id", 9}});
        // Four kinds of row: the user's own farmacia_id 9, someone else's 3, a map without the
        // key, and a string that is no map at all.
        server.onAny(QStringLiteral("/api/lista"),
                     ScriptedReply::raw(200,
                                        R"({"ok":true,"items":[{"id":1,"farmacia_id":9},{"id":2,"farmacia_id":3},)"
                                        R"({"id":3},"x"]})" + QByteArray(relleno, ' '),
                                        "application/json"));
        const ListaApi r = QCoro::waitFor(_solicitarLista(
            {.peticion = {.ruta = QStringLiteral("/api/lista")}, .clave = "items", .filtrarTenant = true}));
        // By default a row without farmacia_id is dropped along with the foreign one, so only id 1
        // remains.
        QCOMPARE(r.filas.dump(), Json::parse(R"([{"id":1,"farmacia_id":9}])").dump());
        const ListaApi sinTenant = QCoro::waitFor(_solicitarLista({.peticion = {.ruta = QStringLiteral("/api/lista")},
                                                                   .clave = "items",
                                                                   .filtrarTenant = true,
                                                                   .permitirSinTenant = true}));
        // Now the row without farmacia_id may stay beside id 1, which makes two. The row with
        // farmacia_id 3 and the bare string must still be left out; four or three rows would mean
        // one of them slipped through.
        QCOMPARE(sinTenant.filas.size(), 2u);
    }
};

// The include after this line brings in the code that moc generates for the class. It is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
BOTICEL_PRUEBA_GUILESS_MAIN(TestApiRespuesta)
#include "test_api_respuesta.moc"
