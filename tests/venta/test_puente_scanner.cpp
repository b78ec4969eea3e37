// The local scanner endpoint on 127.0.0.1 with a port the system gives,
// driven by raw sockets: the ways a code can be sent, the replies, and what
// the endpoint refuses (peers, browsers, sizes, slow or idle clients).

#include "core/espera_unica.h"
#include "support/cliente_crudo.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"
#include "venta/cola_codigos.h"
#include "venta/puente_scanner.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

using testenv::Cliente;
using testenv::Respuesta;

// Builds the request as raw bytes, so a test controls what goes on the wire. Text in extra is
// pasted in as it is, so it has to be whole header lines, each ending in CRLF; the blank line that
// closes the headers is added here.
QByteArray peticion(const QByteArray &metodo, const QByteArray &destino, const QByteArray &cuerpo = {},
                    const QByteArray &extra = {}) {
    QByteArray r = metodo + ' ' + destino + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    // An empty body gets no Content-Length at all rather than a zero. The chunked row depends on
    // this, since it appends its own body after the headers.
    if (!cuerpo.isEmpty())
        r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
    return r + "\r\n" + cuerpo;
}

// The declared type is what makes the endpoint try JSON; the same body without it is read as a
// form.
QByteArray postJson(const QByteArray &cuerpo) {
    return peticion("POST", "/scan", cuerpo, "Content-Type: application/json\r\n");
}

QByteArray formulario(const QByteArray &cuerpo) {
    return peticion("POST", "/scan", cuerpo, "Content-Type: application/x-www-form-urlencoded\r\n");
}

// The expected reply comes from the endpoint's own builder, so a comparison with it shows which
// code was answered, not how the text is worded.
QByteArray recibido(const QString &codigo) {
    return PuenteScanner::_respuestaScanner(codigo);
}

// Compared byte for byte, so key order and spacing count. It is also the answer for a code that
// was sent but refused.
const QByteArray kSinCodigo = R"({"ok":false,"codigo":"","mensaje":"No se recibio codigo"})";

// The code is taken by value because the coroutine can be suspended after its caller has returned.
// The list is only pointed to, so it has to outlive the search. The test completes its own
// retener, which has to wake the copy awaited here.
QCoro::Task<> buscarRetenido(CodigoVenta codigo, QStringList *vistos, EsperaUnica<bool> retener) {
    *vistos << codigo.codigo;
    // The code was appended just above, so a size of 1 means this is the first search. Later ones
    // run through without waiting.
    if (vistos->size() == 1)
        co_await retener;
}

// The codes searched; the first one is held until released.
struct Registro {
    // Filled when a search starts, not when it ends, so a held code is already listed.
    QStringList vistos;
    EsperaUnica<bool> retener;
    // Lets the first search finish, after which the queue can go on to the codes that wait behind
    // it.
    void soltar() { retener.completar(true); }
};

// Same holding as in buscarRetenido, but list and latch are reached through one pointer, so the
// Registro has to live until the last search has ended.
QCoro::Task<> buscarRegistrado(CodigoVenta codigo, Registro *r) {
    r->vistos << codigo.codigo;
    if (r->vistos.size() == 1)
        co_await r->retener;
}

} // namespace

// Qt runs init and cleanup around each test function and each data row, so every case starts with
// a fresh endpoint and an empty list. A request goes out through pedir or a Cliente, the endpoint
// hands the code it finds to the callback given in abrir, and the test then compares the reply
// with what reached recibidos. Tests that need other options, a real queue or a fake clock replace
// the endpoint that init opened.
class TestPuenteScanner final : public QObject {
    Q_OBJECT
    std::unique_ptr<PuenteScanner> puente;
    // Codes the callback accepted, in order of arrival. A test that puts its own queue behind the
    // endpoint leaves this list empty.
    QStringList recibidos;
    // What the callback answers. While false, a code is turned down and not recorded.
    bool aceptar = true;

    static PuenteScanner::Opciones opcionesDePrueba() {
        PuenteScanner::Opciones o;
        o.direccion = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free one, so tests have to ask the endpoint for puerto()
        // after it has started.
        o.puerto = 0;
        // The machine name a Host header may carry; the rows with CAJA-01 show that case does not
        // matter.
        o.nombreEquipo = QStringLiteral("caja-01");
        return o;
    }

    // Replaces whatever endpoint is open. The callback captures this, so the endpoint must not
    // outlive the test object.
    void abrir(PuenteScanner::Opciones opciones = opcionesDePrueba()) {
        puente = std::make_unique<PuenteScanner>(
            [this](const QString &codigo) {
                if (aceptar)
                    recibidos << codigo;
                return aceptar;
            },
            std::move(opciones));
        // A failed QVERIFY returns from this helper only: the test is marked as failed, but its
        // caller carries on with the next line.
        QVERIFY(puente->iniciar());
    }

    // The reply is optional, so callers check it with QVERIFY before they read a field.
    std::optional<Respuesta> pedir(const QByteArray &bytes) { return testenv::pedirCrudo(puente->puerto(), bytes); }

private Q_SLOTS:
    // The list and the flag are reset before the endpoint opens, so nothing from the previous row
    // can show up in this one.
    void init() {
        recibidos.clear();
        aceptar = true;
        abrir();
    }
    void cleanup() { puente.reset(); }

    void peticiones_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QStringList>("codigos");

        // An empty codigo stands for a request that yields no code: still status 200, but with
        // kSinCodigo as the body and nothing handed to the callback.
        auto fila = [](const char *nombre, const QByteArray &bytes, const QString &codigo) {
            QTest::newRow(nombre) << bytes << 200 << (codigo.isEmpty() ? kSinCodigo : recibido(codigo))
                                  << (codigo.isEmpty() ? QStringList() : QStringList{codigo});
        };
        fila("GET con codigo", peticion("GET", "/scan?codigo=7501234567890"), "7501234567890");
        // The escapes decode to a blank on either side of 7501, and the code is trimmed after
        // decoding.
        fila("GET con code", peticion("GET", "/scan?code=%207501%20"), "7501");
        // The key codigo wins over code by name, not by position in the query.
        fila("codigo antes que code", peticion("GET", "/scan?code=2&codigo=1"), "1");
        // A codigo that is present but blank still wins; code=99 is not tried as a substitute.
        fila("codigo en blanco oculta code", peticion("GET", "/scan?codigo=%20&code=99"), "");
        fila("cualquier metodo", peticion("DELETE", "/scan?codigo=44"), "44");
        fila("GET sin codigo", peticion("GET", "/scan"), "");
        // An empty pair and a key without a value are skipped over rather than treated as an
        // error.
        fila("GET con otra query", peticion("GET", "/scan?x=1&&y"), "");
        fila("POST vacio", peticion("POST", "/scan"), "");
        fila("POST en blanco", formulario("   "), "");
        fila("JSON code entre blancos", postJson(R"({"code":"  123  "})"), "123");
        // A JSON number is turned into its text, so the callback still gets a string.
        fila("JSON codigo numero", postJson(R"({"codigo":123})"), "123");
        // Null counts as an absent key and lets code be used, while the empty string in the next
        // row counts as present and hides it.
        fila("JSON codigo nulo usa code", postJson(R"({"codigo":null,"code":"X9"})"), "X9");
        fila("JSON codigo vacio oculta code", postJson(R"({"codigo":"","code":"X9"})"), "");
        fila("JSON sin clave", postJson(R"({"otro":"1"})"), "");
        fila("JSON con charset y mayusculas",
             peticion("POST", "/scan", R"({"codigo":"A-1"})", "Content-Type: Application/JSON; charset=UTF-8\r\n"),
             "A-1");
        // The declared type is JSON but the text is not, so the body gets a second reading as a
        // form.
        fila("JSON que no es objeto se lee como formulario", postJson("codigo=55"), "55");
        fila("JSON roto", postJson("{\"codigo\":\"12"), "");
        // Without the JSON type the whole text is one form key with no value, and that key is
        // neither codigo nor code.
        fila("JSON sin tipo se lee como formulario", peticion("POST", "/scan", R"({"codigo":"1"})"), "");
        // In a form a plus sign is a blank. It stays in the result because trimming touches only
        // the ends.
        fila("formulario con mas", formulario("codigo=ABC+1"), "ABC 1");
        fila("formulario con code", formulario("x=1&code=%41%2FB"), "A/B");
        fila("formulario sin tipo", peticion("POST", "/scan", "codigo=88"), "88");
        // A percent sign must be followed by two hex digits. Here G is not one, and in the next
        // row the text ends after the 4; both give no code instead of a partial one.
        fila("formulario con escape roto", formulario("codigo=%G1"), "");
        fila("formulario con escape cortado", formulario("codigo=1%4"), "");
        // The byte FF cannot occur in UTF-8. The next row fails for a different reason: C3 opens a
        // two-byte character whose second byte is missing.
        fila("UTF-8 invalido en el cuerpo", formulario("codigo=1\xff"), "");
        fila("UTF-8 invalido escapado", formulario("codigo=%C3"), "");
        fila("UTF-8 valido", formulario("codigo=%C3%91U"), QStringLiteral("ÑU"));
        // The method is compared without regard to case, so the body is read here as for POST.
        fila("metodo post en minusculas", peticion("post", "/scan", "codigo=9"), "9");
        // The query is read for other methods too, but a PUT body is left alone.
        fila("PUT no lee el cuerpo", peticion("PUT", "/scan", "codigo=9"), "");
        fila("la query gana al cuerpo", peticion("POST", "/scan?codigo=Q", "codigo=B"), "Q");
        // A blank code in the query does not end the search: the body is read next. This differs
        // from a blank codigo beside code within one query, which hides it.
        fila("query en blanco deja el cuerpo", peticion("POST", "/scan?codigo=", "codigo=B"), "B");
        // A broken escape is stricter than a blank: the valid code B in the body is not used
        // either.
        fila("query rota anula la peticion", peticion("POST", "/scan?codigo=%ZZ", "codigo=B"), "");
        // HTTP/1.0 does not require Host, so its absence is accepted here, while the same gap in
        // HTTP/1.1 gives 400.
        fila("HTTP/1.0 sin Host", "GET /scan?codigo=10 HTTP/1.0\r\n\r\n", "10");
        fila("Host con el nombre del equipo", "GET /scan?codigo=11 HTTP/1.1\r\nHost: CAJA-01:60893\r\n\r\n", "11");
        fila("cliente de la app", peticion("GET", "/scan?codigo=12", {}, "User-Agent: Dart/3.3 (dart:io)\r\n"), "12");
        fila("Accept de JSON",
             peticion("POST", "/scan", R"({"codigo":"13"})",
                      "Content-Type: application/json\r\nAccept: application/json\r\n"),
             "13");
        fila("Accept de todo", peticion("GET", "/scan?codigo=14", {}, "Accept: */*\r\n"), "14");
        // The browser test looks at how the User-Agent begins; naming Mozilla further on is no
        // reason to refuse.
        fila("User-Agent que solo nombra Mozilla",
             peticion("GET", "/scan?codigo=15", {}, "User-Agent: okhttp/4 (como Mozilla)\r\n"), "15");
        // The text before the padding is 20 bytes long, so the body is exactly 4096 bytes, the
        // largest accepted size. The row with 4097 among the refusals is the other side of this
        // limit.
        fila("cuerpo de 4096", formulario("codigo=4096&relleno=" + QByteArray(4096 - 20, 'x')), "4096");
        // With the request line, Host and line ends the headers come to 8061 bytes, just under
        // 8192.
        fila("encabezados de casi 8 KiB",
             peticion("GET", "/scan?codigo=8", {}, "X-Relleno: " + QByteArray(8000, 'x') + "\r\n"), "8");
        fila("64 caracteres", peticion("GET", "/scan?codigo=" + QByteArray(64, '7')), QString(64, u'7'));
        // Each letter takes six bytes escaped and two in UTF-8, yet 64 of them pass, so the length
        // limit counts decoded characters.
        fila("64 caracteres no ASCII",
             peticion("GET", "/scan?codigo=" + QByteArray("%C3%91").repeated(64)), QString(64, u'Ñ'));
        // One character too many discards the code; it is not cut down to 64.
        fila("65 caracteres", peticion("GET", "/scan?codigo=" + QByteArray(65, '7')), "");
        // The escape is a NUL followed by the digits 01. A control character anywhere inside voids
        // the code instead of being dropped from it.
        fila("caracter de control", peticion("GET", "/scan?codigo=75%0001"), "");
        fila("tabulador en medio", formulario("codigo=75%0901"), "");
        fila("DEL", formulario("codigo=75%7F"), "");
        // C2 85 is the UTF-8 form of U+0085, so the control check has to look at decoded
        // characters, not at single bytes.
        fila("control C1", formulario("codigo=75%C2%8501"), "");

        // The path has to be exactly /scan: a final slash, other case or dot segments are not
        // normalised. The row with a code in its query shows that a wrong path hands nothing on.
        for (const char *ruta : {"/", "/scan/", "/scanner", "/SCAN", "/otra?codigo=1", "/scan/../scan"})
            QTest::newRow(ruta) << peticion("GET", ruta) << 404 << QByteArray() << QStringList();
    }

    // Checks the reply and the side effect together: the body alone would not show that the
    // callback got the code exactly once.
    void peticiones() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QStringList, codigos);

        const auto r = pedir(bytes);
        QVERIFY(r);
        QCOMPARE(r->status, status);
        QCOMPARE(r->cuerpo, cuerpo);
        QCOMPARE(recibidos, codigos);
        QCOMPARE(r->encabezado("x-content-type-options"), QByteArray("nosniff"));
        // A 404 has an empty body, so its content type has to read back as empty too.
        QCOMPARE(r->encabezado("content-type"),
                 status == 200 ? QByteArray("application/json; charset=utf-8") : QByteArray());
        // No CORS header may appear in any reply, since one could let a page of another origin
        // read it.
        for (const auto &[nombre, valor] : r->encabezados)
            QVERIFY2(!nombre.startsWith("access-control-"), nombre.constData());
    }

    void rechazos_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");

        // A body that would be accepted by itself, so the Origin header is what causes the
        // refusal.
        const QByteArray bueno = "codigo=7501";
        QTest::newRow("Origin") << peticion("POST", "/scan", bueno, "Origin: http:/" "/intruso.example\r\n") << 403;
        // The presence of Origin is enough; the value null gets no exception.
        QTest::newRow("Origin null") << peticion("GET", "/scan?codigo=1", {}, "Origin: null\r\n") << 403;
        QTest::newRow("Sec-Fetch-Site") << peticion("GET", "/scan?codigo=1", {}, "Sec-Fetch-Site: cross-site\r\n")
                                        << 403;
        // The header name is in lower case on purpose: names are matched without regard to case.
        QTest::newRow("Sec-Fetch-Mode") << peticion("GET", "/scan?codigo=1", {}, "sec-fetch-mode: no-cors\r\n") << 403;
        QTest::newRow("Sec-Fetch-Dest") << peticion("GET", "/scan?codigo=1", {}, "Sec-Fetch-Dest: image\r\n") << 403;
        // What a page makes a browser send to a plain-http address of the
        // network: no Origin and no Sec-Fetch-* at all.
        QTest::newRow("etiqueta de imagen")
            << peticion("GET", "/scan?codigo=1", {},
                        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) HeadlessChrome/120.0\r\n"
                        "Accept: image/avif,image/webp,image/apng,*/*;q=0.8\r\n")
            << 403;
        QTest::newRow("fetch no-cors") << peticion("GET", "/scan?codigo=1", {},
                                                   "User-Agent: Mozilla/5.0 (Windows NT 10.0)\r\nAccept: */*\r\n")
                                       << 403;
        // No User-Agent is sent; asking for text/html is enough by itself to be taken for a page
        // visit.
        QTest::newRow("navegacion") << peticion("GET", "/scan?codigo=1", {},
                                                "Accept: text/html,application/xhtml+xml,*/*;q=0.8\r\n")
                                    << 403;
        QTest::newRow("User-Agent en minusculas")
            << peticion("GET", "/scan?codigo=1", {}, "user-agent: mozilla/4.0\r\n") << 403;
        QTest::newRow("solo una imagen") << peticion("GET", "/scan?codigo=1", {}, "Accept: IMAGE/png\r\n") << 403;
        // The first Accept line would pass alone, so a repeated header has to be examined beyond
        // its first value.
        QTest::newRow("segundo Accept") << peticion("GET", "/scan?codigo=1", {}, "Accept: */*\r\nAccept: text/html\r\n")
                                        << 403;
        // The answer is 403 and not 404, so the browser check comes before the path is looked at.
        QTest::newRow("Origin en ruta desconocida") << peticion("GET", "/otra", {}, "Origin: null\r\n") << 403;
        QTest::newRow("Host ajeno") << QByteArray("GET /scan?codigo=1 HTTP/1.1\r\nHost: intruso.example\r\n\r\n")
                                    << 403;
        // The host begins with the loopback address but is a longer name, so comparing only the
        // beginning would let it in.
        QTest::newRow("Host que se parece")
            << QByteArray("GET /scan?codigo=1 HTTP/1.1\r\nHost: 127.0.0.1.nip.io:60893\r\n\r\n") << 403;
        // A missing Host in HTTP/1.1 is a malformed request, 400, unlike a Host that is present
        // but foreign, 403.
        QTest::newRow("sin Host") << QByteArray("GET /scan?codigo=1 HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("encabezado de 10 KiB")
            << peticion("GET", "/scan?codigo=1", {}, "X-Relleno: " + QByteArray(10 * 1024, 'x') + "\r\n") << 413;
        // The blank line that ends the headers never comes, so the refusal has to be triggered by
        // the size received so far.
        QTest::newRow("encabezados de 10 KiB sin fin") << "GET /scan?codigo=1 HTTP/1.1\r\nX: " + QByteArray(10240, 'x')
                                                       << 413;
        QTest::newRow("cuerpo de 5 KiB") << formulario("codigo=1&x=" + QByteArray(5 * 1024, 'x')) << 413;
        // The 11 bytes before the padding bring the body to 4097, one more than is accepted.
        QTest::newRow("cuerpo de 4097") << formulario("codigo=1&x=" + QByteArray(4097 - 11, 'x')) << 413;
        // The request line has no HTTP version.
        QTest::newRow("peticion mal formada") << QByteArray("GET /scan?codigo=1\r\n\r\n") << 400;
        // The chunk text is added after the call because peticion would otherwise send a
        // Content-Length along with the transfer encoding.
        QTest::newRow("chunked") << peticion("POST", "/scan", {}, "Transfer-Encoding: chunked\r\n") + "5\r\n12345\r\n0\r\n\r\n"
                                 << 501;
    }

    // A refusal carries a status and no explanation in the body, and no code may reach the
    // callback, even where the request held a valid one.
    void rechazos() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const auto r = pedir(bytes);
        QVERIFY(r);
        QCOMPARE(r->status, status);
        QCOMPARE(r->cuerpo, QByteArray());
        QCOMPARE(r->encabezado("x-content-type-options"), QByteArray("nosniff"));
        QVERIFY(recibidos.isEmpty());
    }

    // The broken body gets an ordinary reply, and the next request has to work as if it had not
    // been there.
    void jsonRotoYLuegoUnoBueno() {
        const auto roto = pedir(postJson("{\"codigo\": \"7501\","));
        QVERIFY(roto);
        QCOMPARE(roto->cuerpo, kSinCodigo);
        const auto bueno = pedir(postJson(R"({"codigo": "7501"})"));
        QVERIFY(bueno);
        QCOMPARE(bueno->cuerpo, recibido(QStringLiteral("7501")));
        QCOMPARE(recibidos, QStringList({"7501"}));
    }

    // A code the queue did not take is never reported as received.
    void codigoNoTomadoNoSeDaPorRecibido() {
        // The status stays 200 when the callback turns the code down, so a client has to read ok
        // in the body to know the outcome.
        aceptar = false;
        const auto r = pedir(peticion("GET", "/scan?codigo=7501"));
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QCOMPARE(r->cuerpo, kSinCodigo);
    }

    // The client holds its body back until the interim reply arrives; without that reply the two
    // sides would wait for each other.
    void esperaContinuar() {
        Cliente cliente(puente->puerto());
        QTRY_VERIFY(cliente.conectado());
        // The length 11 is that of codigo=7501, which is sent only after the 100.
        cliente.enviar("POST /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 11\r\n\r\n");
        QTRY_VERIFY(cliente.recibido.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));
        cliente.enviar("codigo=7501");
        QTRY_VERIFY(cliente.respuesta());
        QCOMPARE(cliente.respuesta()->cuerpo, recibido(QStringLiteral("7501")));
    }

    // Codes of two requests back to back, the second while the first one's
    // search runs: both are queued and searched in order.
    void dosCodigosSeguidosEnOrden() {
        // The real queue stands behind the endpoint here. The first search is held, so the second
        // code arrives while the queue is busy.
        ColaCodigos cola;
        QStringList vistos;
        EsperaUnica<bool> retener;
        cola.setConsumidor([&](CodigoVenta c) { return buscarRetenido(std::move(c), &vistos, retener); });
        puente = std::make_unique<PuenteScanner>(
            [&cola](const QString &codigo) { return cola.encolar(codigo, OrigenCodigo::puenteLocal); },
            opcionesDePrueba());
        QVERIFY(puente->iniciar());

        const auto primero = pedir(peticion("GET", "/scan?codigo=7501"));
        QVERIFY(primero);
        QCOMPARE(primero->cuerpo, recibido(QStringLiteral("7501")));
        // The reply confirms queuing, not searching, so the start of the search has to be waited
        // for. From here on the first code is held.
        QTRY_COMPARE(vistos, QStringList({"7501"}));
        const auto segundo = pedir(formulario("codigo=7502"));
        QVERIFY(segundo);
        QCOMPARE(segundo->cuerpo, recibido(QStringLiteral("7502")));
        // Only 7502 counts as pending; the code being searched has already left the queue.
        QCOMPARE(cola.pendientes(), qsizetype(1));

        retener.completar(true);
        QTRY_COMPARE(vistos, QStringList({"7501", "7502"}));
        // The callback refers to the local queue, which is gone by the time cleanup runs, so the
        // endpoint is closed first.
        puente.reset();
    }

    // Each peer gets a few requests a second: past them 429 and nothing
    // taken, until the clock gives it room again.
    void ritmoPorPeer() {
        // The endpoint reads this variable as its clock, so time moves only when the test moves it
        // and the outcome does not depend on the machine's speed.
        qint64 ahora = 1000;
        PuenteScanner::Opciones o = opcionesDePrueba();
        o.peticionesPorSegundo = 5;
        o.relojMs = [&ahora] { return ahora; };
        abrir(o);
        QStringList esperados;
        // All five requests happen at time 1000 and use up the whole allowance.
        for (int i = 0; i < 5; ++i) {
            const auto r = pedir(peticion("GET", "/scan?codigo=" + QByteArray::number(i)));
            QVERIFY(r);
            QCOMPARE(r->status, 200);
            esperados << QString::number(i);
        }
        // The last of the three has no code and is still refused, so the allowance is charged for
        // requests to /scan, not for codes found.
        for (const QByteArray &bytes :
             {peticion("GET", "/scan?codigo=9"), formulario("codigo=9"), peticion("GET", "/scan")}) {
            const auto r = pedir(bytes);
            QVERIFY(r);
            QCOMPARE(r->status, 429);
            QCOMPARE(r->cuerpo, QByteArray());
            QCOMPARE(r->encabezado("retry-after"), QByteArray("1"));
        }
        // Another path is no code and costs nothing.
        const auto otra = pedir(peticion("GET", "/otra"));
        QVERIFY(otra);
        QCOMPARE(otra->status, 404);
        QCOMPARE(recibidos, esperados);

        // At 5 a second one request costs 1000 / 5 = 200 ms. That A is accepted also shows that
        // the three refusals before it left no debt.
        ahora += 200; // one request's worth
        const auto una = pedir(peticion("GET", "/scan?codigo=A"));
        QVERIFY(una);
        QCOMPARE(una->status, 200);
        const auto otraMas = pedir(peticion("GET", "/scan?codigo=B"));
        QVERIFY(otraMas);
        QCOMPARE(otraMas->status, 429);

        // A minute at 5 a second would come to 300 requests, but only five are accepted before D
        // is refused.
        ahora += 60'000; // a long pause refills only up to the allowance
        for (int i = 0; i < 5; ++i) {
            const auto r = pedir(peticion("GET", "/scan?codigo=C"));
            QVERIFY(r);
            QCOMPARE(r->status, 200);
        }
        const auto tras = pedir(peticion("GET", "/scan?codigo=D"));
        QVERIFY(tras);
        QCOMPARE(tras->status, 429);
        // Five at the start, A, and five times C make 11; the refused 9, B and D are missing.
        QCOMPARE(recibidos.size(), 11);
    }

    // Every address of 127/8 is this machine: a program that sends from many
    // of them gets one allowance, not one per address.
    void loopbackEsUnSoloPeer() {
        qint64 ahora = 1000;
        PuenteScanner::Opciones o = opcionesDePrueba();
        o.peticionesPorSegundo = 5;
        o.relojMs = [&ahora] { return ahora; };
        abrir(o);
        QList<int> estados;
        for (int i = 2; i < 12; ++i) {
            const QHostAddress desde(QStringLiteral("127.0.0.%1").arg(i));
            const auto r = testenv::pedirCrudo(puente->puerto(), peticion("GET", "/scan?codigo=" + QByteArray::number(i)),
                                               desde);
            QVERIFY2(r, qPrintable(desde.toString()));
            estados << r->status;
        }
        // With an allowance per address all ten would pass. Sharing one lets 2 to 6 in and refuses
        // 7 to 11.
        QCOMPARE(estados, (QList<int>{200, 200, 200, 200, 200, 429, 429, 429, 429, 429}));
        QCOMPARE(recibidos, (QStringList{"2", "3", "4", "5", "6"}));
    }

    // A full queue answers 429 for a code, and takes codes again once there
    // is room; a request without a code still gets its ordinary answer.
    void colaLlenaResponde429() {
        ColaCodigos cola;
        Registro r;
        cola.setConsumidor([&r](CodigoVenta c) { return buscarRegistrado(std::move(c), &r); });
        PuenteScanner::Opciones o = opcionesDePrueba();
        // The rate is set far above what the test sends, so a 429 here can come only from the full
        // queue.
        o.peticionesPorSegundo = 1000;
        o.colaLlena = [&cola] { return cola.llenaPara(OrigenCodigo::puenteLocal); };
        puente = std::make_unique<PuenteScanner>(
            [&cola](const QString &codigo) { return cola.encolar(codigo, OrigenCodigo::puenteLocal); }, o);
        QVERIFY(puente->iniciar());

        // This code goes straight into the held search, so it takes no place among the pending
        // ones filled in below.
        QVERIFY(pedir(peticion("GET", "/scan?codigo=0")));
        QTRY_COMPARE(r.vistos, QStringList({"0"}));
        // These codes have another origin than the endpoint's, yet they fill the queue for it: the
        // two share the limit.
        for (int i = 1; i <= ColaCodigos::kMaximoDeRed; ++i)
            QVERIFY(cola.encolar(QString::number(i), OrigenCodigo::scannerCuenta));
        const auto lleno = pedir(peticion("GET", "/scan?codigo=X"));
        QVERIFY(lleno);
        QCOMPARE(lleno->status, 429);
        const auto sinCodigo = pedir(peticion("GET", "/scan"));
        QVERIFY(sinCodigo);
        QCOMPARE(sinCodigo->status, 200);
        QCOMPARE(sinCodigo->cuerpo, kSinCodigo);
        // The cashier's typed code still goes first.
        QVERIFY(cola.encolar(QStringLiteral("T"), OrigenCodigo::teclado));

        r.soltar();
        // The total is the held code 0, the typed T and the kMaximoDeRed network codes.
        QTRY_COMPARE(r.vistos.size(), int(ColaCodigos::kMaximoDeRed) + 2);
        // T was queued last but is searched right after the held code, ahead of the network codes.
        QCOMPARE(r.vistos.at(1), QStringLiteral("T"));
        // The code answered with 429 was not kept for later; the client has to send it again.
        QVERIFY(!r.vistos.contains(QStringLiteral("X")));
        const auto despues = pedir(peticion("GET", "/scan?codigo=Y"));
        QVERIFY(despues);
        QCOMPARE(despues->cuerpo, recibido(QStringLiteral("Y")));
        QTRY_VERIFY(r.vistos.contains(QStringLiteral("Y")));
        puente.reset();
    }

    // Several clients side by side: one that sends nothing does not hold up
    // the next, and is cut when its time is up.
    void clienteOciosoNoBloquea() {
        Cliente ocioso(puente->puerto());
        QTRY_VERIFY(ocioso.conectado());
        Cliente lento(puente->puerto());
        QTRY_VERIFY(lento.conectado());
        // Only the request line is sent, which leaves this connection waiting in the middle of its
        // headers.
        lento.enviar("GET /scan?codigo=1 HTTP/1.1\r\n");

        const auto r = pedir(peticion("GET", "/scan?codigo=2"));
        QVERIFY(r);
        QCOMPARE(r->cuerpo, recibido(QStringLiteral("2")));
        QVERIFY(ocioso.conectado());

        // The rest completes the earlier request, so the endpoint must have kept the first part
        // while it served another client.
        lento.enviar("Host: 127.0.0.1\r\n\r\n");
        QTRY_VERIFY(lento.respuesta());
        QCOMPARE(lento.respuesta()->cuerpo, recibido(QStringLiteral("1")));
        // Codes arrive in the order in which requests are completed, not in which connections were
        // opened.
        QCOMPARE(recibidos, QStringList({"2", "1"}));
        QVERIFY(ocioso.recibido.isEmpty());
    }

    // The limit applies to a client that sends nothing and equally to one that stops halfway
    // through its headers.
    void tiempoPorConexion() {
        PuenteScanner::Opciones o = opcionesDePrueba();
        o.limiteConexion = std::chrono::milliseconds(300);
        abrir(o);
        QElapsedTimer reloj;
        // Started before the clients connect, so the measured time cannot be shorter than the
        // connections lasted.
        reloj.start();
        Cliente ocioso(puente->puerto());
        Cliente aMedias(puente->puerto());
        QTRY_VERIFY(ocioso.conectado() && aMedias.conectado());
        // The blank line that ends the headers is missing, so the request stays incomplete.
        aMedias.enviar("GET /scan?codigo=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(ocioso.cerrado() && aMedias.cerrado(), 10000);
        // The lower bound proves that the clients were not cut at once; 50 ms below the limit
        // leaves room for coarse timers.
        QVERIFY(reloj.elapsed() >= 250);
        // Time running out closes the connection without any reply, not even an error status.
        QVERIFY(ocioso.recibido.isEmpty() && aMedias.recibido.isEmpty());
        QVERIFY(recibidos.isEmpty());
        // The client can see the close before the endpoint has updated its count, so the value is
        // polled.
        QTRY_COMPARE(puente->conexionesAbiertas(), 0);
    }

    // A peer outside the allowed ranges gets 403 and nothing it sends is read.
    void peerNoPermitido() {
        PuenteScanner::Opciones o = opcionesDePrueba();
        // Replaces the usual range check, because a test can only connect from this machine, which
        // that check allows.
        o.peerPermitido = [](const QHostAddress &) { return false; };
        abrir(o);
        const auto r = pedir(peticion("GET", "/scan?codigo=7501"));
        QVERIFY(r);
        QCOMPARE(r->status, 403);
        QVERIFY(recibidos.isEmpty());
    }

    void peerPermitido_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("permitido");
        const std::pair<const char *, bool> filas[] = {
            {"127.0.0.1", true},        {"127.255.0.9", true},        {"10.0.0.1", true},
            {"10.255.255.255", true},   {"9.255.255.255", false},     {"11.0.0.1", false},
            {"172.15.255.255", false},  {"172.16.0.1", true},         {"172.31.255.255", true},
            {"172.32.0.0", false},      {"192.168.1.20", true},       {"192.167.255.255", false},
            {"192.169.0.1", false},     {"169.254.3.4", true},        {"169.253.0.1", false},
            {"169.255.0.1", false},     {"100.64.0.1", false},        {"8.8.8.8", false},
            {"0.0.0.0", false},         {"255.255.255.255", false},   {"::1", true},
            {"::ffff:192.168.0.5", true}, {"::ffff:8.8.8.8", false},  {"fe80::1", false},
            {"fd00::1", false},         {"2001:db8::1", false},       {"", false},
        };
        for (const auto &[direccion, permitido] : filas)
            QTest::newRow(*direccion ? direccion : "(ninguna)") << QString::fromLatin1(direccion) << permitido;
    }
    void peerPermitido() {
        QFETCH(QString, direccion);
        QFETCH(bool, permitido);
        // The empty row gives a null QHostAddress, which has to be refused like a foreign one.
        QCOMPARE(PuenteScanner::_peerPermitido(QHostAddress(direccion)), permitido);
    }

    void hostPermitido_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("permitido");
        const std::pair<const char *, bool> filas[] = {
            {"127.0.0.1", true},           {"127.0.0.1:60893", true},     {"192.168.1.20:60893", true},
            {"8.8.8.8", true},             {"localhost", true},           {"LocalHost:80", true},
            {"localhost:", true},          {"caja-01", true},             {"CAJA-01:60893", true},
            {"[::1]", true},               {"[::1]:60893", true},         {"[::1]x", false},
            {"[::1", false},               {"[intruso]", false},          {"[127.0.0.1]", false},
            {"intruso.example", false},    {"127.0.0.1.nip.io", false},   {"localhost.intruso.example", false},
            {"caja-01.intruso", false},    {"", false},                   {":60893", false},
            {"127.0.0.1:abc", false},      {"127.0.0.1:123456", false},   {"127.1", false},
            {"0x7f.0.0.1", false},         {"256.0.0.1", false},          {"1.2.3.4.5", false},
            {"1..2.3", false},
        };
        for (const auto &[host, permitido] : filas)
            QTest::newRow(*host ? host : "(vacio)") << QByteArray(host) << permitido;
    }
    void hostPermitido() {
        QFETCH(QByteArray, host);
        QFETCH(bool, permitido);
        QCOMPARE(PuenteScanner::_hostPermitido(host, QStringLiteral("caja-01")), permitido);
    }

    void ipLocalPreferida_data() {
        QTest::addColumn<QStringList>("direcciones");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("ninguna") << QStringList() << "127.0.0.1";
        QTest::newRow("192.168 antes que 10 aunque venga despues")
            << QStringList{"10.0.0.5", "192.168.1.7"} << "192.168.1.7";
        QTest::newRow("10 antes que 172") << QStringList{"172.20.0.2", "10.1.1.1"} << "10.1.1.1";
        QTest::newRow("172 antes que otra") << QStringList{"100.64.0.3", "172.20.0.2"} << "172.20.0.2";
        // 172.200 lies outside the private range, but the ranking looks only at the first number.
        QTest::newRow("cualquier 172") << QStringList{"8.8.4.4", "172.200.1.1"} << "172.200.1.1";
        // Within one rank the order of the list decides; the addresses are not sorted.
        QTest::newRow("la primera de su prefijo") << QStringList{"192.168.9.9", "192.168.1.1"} << "192.168.9.9";
        QTest::newRow("otra que no es 169.254") << QStringList{"169.254.1.1", "100.64.0.3"} << "100.64.0.3";
        QTest::newRow("solo 169.254") << QStringList{"169.254.1.1"} << "127.0.0.1";
        QTest::newRow("192.169 no es 192.168") << QStringList{"192.169.0.1", "10.0.0.1"} << "10.0.0.1";
    }
    void ipLocalPreferida() {
        QFETCH(QStringList, direcciones);
        QFETCH(QString, esperada);
        QCOMPARE(PuenteScanner::_ipLocalPreferida(direcciones), esperada);
    }

    void direccionDelPuente() {
        QCOMPARE(PuenteScanner::_direccionPuenteScanner(QStringLiteral("192.168.1.7"), 60893),
                 QStringLiteral("http://192.168.1.7:60893/scan"));
        const QString ip = PuenteScanner::_ipLocalPreferida(PuenteScanner::direccionesLocales());
        // The address shown is built from the machine's preferred network address, even though
        // this endpoint listens on loopback.
        QCOMPARE(puente->direccionPuente(), QStringLiteral("http://%1:%2/scan").arg(ip).arg(puente->puerto()));
        for (const QString &d : PuenteScanner::direccionesLocales()) {
            const QHostAddress a(d);
            QVERIFY2(a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal(),
                     qPrintable(d));
        }
        puente->cerrar();
        QCOMPARE(puente->direccionPuente(), QStringLiteral("No disponible"));
    }

    // The preferred port taken: the system gives another, and it serves.
    void puertoOcupado() {
        // Keeps its port taken until the test ends, so the endpoint cannot get the port it asks
        // for.
        QTcpServer ocupante;
        QVERIFY(ocupante.listen(QHostAddress(QHostAddress::LocalHost), 0));
        PuenteScanner::Opciones o = opcionesDePrueba();
        o.puerto = ocupante.serverPort();
        abrir(o);
        QVERIFY(puente->escuchando());
        // The new port must be a real one and differ from the taken one; the request below shows
        // that it also answers.
        QVERIFY(puente->puerto() != 0 && puente->puerto() != ocupante.serverPort());
        const auto r = pedir(peticion("GET", "/scan?codigo=5"));
        QVERIFY(r);
        QCOMPARE(r->cuerpo, recibido(QStringLiteral("5")));
    }

    void sinPuerto() {
        PuenteScanner::Opciones o = opcionesDePrueba();
        // Not an address of this machine: neither port can be opened.
        o.direccion = QHostAddress(QStringLiteral("192.0.2.1"));
        // Built by hand because abrir requires iniciar to succeed, and here it has to fail.
        puente = std::make_unique<PuenteScanner>([](const QString &) { return true; }, o);
        QVERIFY(!puente->iniciar());
        QVERIFY(!puente->escuchando());
        QCOMPARE(puente->puerto(), quint16(0));
        QCOMPARE(puente->direccionPuente(), QStringLiteral("No disponible"));
    }

    void cerrarCortaLasConexiones() {
        Cliente abierto(puente->puerto());
        QTRY_VERIFY(abierto.conectado());
        // The client can be connected before the endpoint has accepted it, so the count is polled.
        // Closing earlier would not test an accepted connection.
        QTRY_COMPARE(puente->conexionesAbiertas(), 1);
        // Saved before closing, since the late client below still needs the number.
        const quint16 puerto = puente->puerto();
        puente->cerrar();
        QTRY_VERIFY(abierto.cerrado());
        QVERIFY(!puente->escuchando());
        // A connection tried after closing must end without receiving a byte.
        Cliente tarde(puerto);
        QTRY_VERIFY(tarde.cerrado());
        QVERIFY(tarde.recibido.isEmpty());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestPuenteScanner)
#include "test_puente_scanner.moc"
