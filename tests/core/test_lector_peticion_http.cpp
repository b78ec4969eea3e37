// The strict request reader on its own: each request fed whole and one byte
// at a time must end the same way.

#include "core/lector_peticion_http.h"
#include "support/principal_pruebas.h"

#include <QTest>

namespace {

using Estado = LectorPeticionHttp::Estado;

// Every header passed in must bring its own line end, since only the blank line is added here.
// Passing headers replaces the default Host, so a row that needs one has to repeat it.
QByteArray get(const QByteArray &encabezados = "Host: 127.0.0.1\r\n") {
    return "GET /scan?codigo=1 HTTP/1.1\r\n" + encabezados + "\r\n";
}

// Content-Length is taken from the body, and the extra headers follow it. That lets a row add a
// second Content-Length, equal or different, after the true one.
QByteArray post(const QByteArray &cuerpo, const QByteArray &extra = {}) {
    return "POST /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(cuerpo.size()) +
           "\r\n" + extra + "\r\n" + cuerpo;
}

// A request whose header section, blank line included, is `largo` bytes.
QByteArray encabezadosDeLargo(qsizetype largo) {
    // The fixed parts take 48 and 4 bytes, so a total of 8192 leaves 8140 filler bytes. A total
    // under 52 would ask for a negative filler.
    const QByteArray inicio = "GET /scan HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Relleno: ";
    // The first line end closes the filler header and the second is the blank line.
    const QByteArray fin = "\r\n\r\n";
    return inicio + QByteArray(largo - inicio.size() - fin.size(), 'a') + fin;
}

} // namespace

// The table in leer_data gives, for each request, the final state, the refusal status (0 if none)
// and the parts of the parsed request. leer checks it with two readers, one fed at once and one
// byte by byte. The other two slots look at header lookup and at the wait for a body, which the
// table does not cover.
class TestLectorPeticionHttp final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leer_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("rechazo");
        QTest::addColumn<QByteArray>("ruta");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<qsizetype>("cuerpo");

        const int completa = int(Estado::completa);
        const int rechazada = int(Estado::rechazada);
        QTest::newRow("GET") << get() << completa << 0 << QByteArray("/scan") << QByteArray("codigo=1") << qsizetype(0);
        QTest::newRow("sin query") << QByteArray("GET /scan HTTP/1.1\r\nHost: a\r\n\r\n") << completa << 0
                                   << QByteArray("/scan") << QByteArray() << qsizetype(0);
        QTest::newRow("LF sin CR") << QByteArray("GET /x?a HTTP/1.1\nHost: a\n\n") << completa << 0
                                   << QByteArray("/x") << QByteArray("a") << qsizetype(0);
        // Host is required from HTTP/1.1 on. The same request line with version 1.1 is refused
        // with 400 below.
        QTest::newRow("HTTP/1.0 sin Host") << QByteArray("GET /scan HTTP/1.0\r\n\r\n") << completa << 0
                                           << QByteArray("/scan") << QByteArray() << qsizetype(0);
        QTest::newRow("POST con cuerpo") << post("codigo=7501") << completa << 0 << QByteArray("/scan") << QByteArray()
                                         << qsizetype(11);
        QTest::newRow("cuerpo de 4096") << post(QByteArray(4096, 'x')) << completa << 0 << QByteArray("/scan")
                                        << QByteArray() << qsizetype(4096);
        // What follows the announced three bytes neither joins the body nor changes the finished
        // state, even when it arrives in later calls.
        QTest::newRow("bytes tras el cuerpo") << post("abc") + "GET / HTTP/1.1\r\n" << completa << 0
                                              << QByteArray("/scan") << QByteArray() << qsizetype(3);
        // Repeating the same length is accepted. A different second value, or a list such as "5,
        // 5" in one header, is refused with 400.
        QTest::newRow("Content-Length repetido igual")
            << post("abc", "Content-Length: 3\r\n") << completa << 0 << QByteArray("/scan") << QByteArray()
            << qsizetype(3);
        QTest::newRow("encabezados de 8192") << encabezadosDeLargo(8192) << completa << 0 << QByteArray("/scan")
                                             << QByteArray() << qsizetype(0);
        // Four of the six announced bytes have arrived. The path and body size given here are not
        // compared, because leer looks at the request only once it is complete.
        QTest::newRow("cuerpo a medias") << post("abcdef").chopped(2) << int(Estado::leyendoCuerpo) << 0
                                         << QByteArray("/scan") << QByteArray() << qsizetype(0);
        QTest::newRow("encabezados a medias") << QByteArray("GET /scan HTTP/1.1\r\nHost: a\r\n")
                                              << int(Estado::leyendoEncabezados) << 0 << QByteArray() << QByteArray()
                                              << qsizetype(0);

        // A refused row needs only its bytes and status: leer does not compare the empty path,
        // query and body.
        auto rechazo = [&](const char *fila, const QByteArray &bytes, int status) {
            QTest::newRow(fila) << bytes << rechazada << status << QByteArray() << QByteArray() << qsizetype(0);
        };
        // One byte over the longest header section accepted above.
        rechazo("encabezados de 8193", encabezadosDeLargo(8193), 413);
        // The blank line never comes, so the limit has to act while the headers are still being
        // read, not once they end.
        rechazo("encabezados sin fin", "GET /scan HTTP/1.1\r\nX: " + QByteArray(9000, 'a'), 413);
        rechazo("cuerpo de 4097", post(QByteArray(4097, 'x')), 413);
        // Twenty digits do not fit in 64 bits. The value is still a well-formed number, so it
        // counts as too large (413) and not as malformed (400).
        rechazo("Content-Length enorme", get("Host: a\r\nContent-Length: 99999999999999999999\r\n"), 413);
        rechazo("HTTP/1.1 sin Host", "GET /scan HTTP/1.1\r\n\r\n", 400);
        rechazo("dos Host", get("Host: a\r\nHost: b\r\n"), 400);
        rechazo("dos espacios", "GET  /scan HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        rechazo("linea en blanco antes", "\r\nGET /scan HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        rechazo("destino sin barra", "GET scan HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        // The two adjacent literals join into one, an absolute target with scheme and host.
        rechazo("destino absoluto", "GET http:/" "/a/scan HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        rechazo("fragmento", "GET /scan#x HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        rechazo("metodo con control", "G\x01T /scan HTTP/1.1\r\nHost: a\r\n\r\n", 400);
        // A well-formed version that is not supported gives 505, while a malformed one, as in the
        // next row, gives 400.
        rechazo("version 2.0", "GET /scan HTTP/2.0\r\nHost: a\r\n\r\n", 505);
        rechazo("version rara", "GET /scan HTTP/1.1x\r\nHost: a\r\n\r\n", 400);
        rechazo("linea plegada", get("Host: a\r\nX-A: b\r\n c\r\n"), 400);
        rechazo("espacio antes de los dos puntos", get("Host : a\r\n"), 400);
        rechazo("sin dos puntos", get("Host: a\r\nRaro\r\n"), 400);
        // The literal is split because c is a hexadecimal digit: written together, the escape
        // would take it in.
        rechazo("control en un valor", get("Host: a\r\nX-A: b\x01" "c\r\n"), 400);
        rechazo("CR suelto en un valor", get("Host: a\r\nX-A: b\rc\r\n"), 400);
        rechazo("Transfer-Encoding", get("Host: a\r\nTransfer-Encoding: chunked\r\n"), 501);
        rechazo("Expect desconocido", get("Host: a\r\nExpect: otra-cosa\r\n"), 417);
        rechazo("Content-Length con letras", get("Host: a\r\nContent-Length: 5a\r\n"), 400);
        rechazo("Content-Length negativo", get("Host: a\r\nContent-Length: -1\r\n"), 400);
        rechazo("Content-Length con signo", get("Host: a\r\nContent-Length: +5\r\n"), 400);
        rechazo("Content-Length en lista", get("Host: a\r\nContent-Length: 5, 5\r\n"), 400);
        rechazo("Content-Length vacio", get("Host: a\r\nContent-Length:\r\n"), 400);
        rechazo("dos Content-Length distintos", post("abc", "Content-Length: 4\r\n"), 400);
    }

    void leer() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, estado);
        QFETCH(int, rechazo);
        QFETCH(QByteArray, ruta);
        QFETCH(QByteArray, query);
        QFETCH(qsizetype, cuerpo);

        LectorPeticionHttp entero;
        LectorPeticionHttp porBytes;
        entero.alimentar(bytes);
        for (char c : bytes)
            porBytes.alimentar(QByteArrayView(&c, 1));
        for (const LectorPeticionHttp *lector : {&entero, &porBytes}) {
            QCOMPARE(int(lector->estado()), estado);
            // Stays 0 for requests that are complete or still being read.
            QCOMPARE(lector->estadoRechazo(), rechazo);
            if (estado == int(Estado::completa)) {
                QCOMPARE(lector->peticion().ruta, ruta);
                QCOMPARE(lector->peticion().query, query);
                QCOMPARE(lector->peticion().cuerpo.size(), cuerpo);
            }
        }
    }

    void encabezados() {
        LectorPeticionHttp lector;
        // Mixes a name in capitals, blanks and a tab around values and an empty header. The
        // lookups below use lower-case names and expect trimmed values.
        lector.alimentar("POST /scan HTTP/1.1\r\nHOST:  127.0.0.1 \r\nContent-Type:\tapplication/json \r\n"
                         "X-Vacio:\r\nContent-Length: 2\r\n\r\n{}");
        QCOMPARE(lector.estado(), Estado::completa);
        const PeticionHttp &p = lector.peticion();
        QCOMPARE(p.metodo, QByteArray("POST"));
        QCOMPARE(p.version, QByteArray("HTTP/1.1"));
        QCOMPARE(p.encabezado("host"), QByteArray("127.0.0.1"));
        QCOMPARE(p.encabezado("content-type"), QByteArray("application/json"));
        // A header with an empty value is present, which a lookup of its value alone could not
        // tell from a missing one.
        QVERIFY(p.tiene("x-vacio"));
        QVERIFY(!p.tiene("origin"));
        QCOMPARE(p.cuerpo, QByteArray("{}"));
    }

    void esperaContinuar() {
        LectorPeticionHttp lector;
        // The value is matched without regard to case. Any other expectation is refused with 417
        // in the table.
        lector.alimentar("POST /scan HTTP/1.1\r\nHost: a\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\n");
        QCOMPARE(lector.estado(), Estado::leyendoCuerpo);
        // True only between the end of the headers and the end of the body, which is when a client
        // waits for leave to send.
        QVERIFY(lector.esperaContinuar());
        lector.alimentar("ab");
        lector.alimentar("cd");
        QCOMPARE(lector.estado(), Estado::completa);
        QVERIFY(!lector.esperaContinuar());
        QCOMPARE(lector.peticion().cuerpo, QByteArray("abcd"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestLectorPeticionHttp)
#include "test_lector_peticion_http.moc"
