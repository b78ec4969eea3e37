// The shared way to the geocoding service against the stand-in: requests,
// whoever sends them, go out at most one a second; an answer already given
// is given again without asking; refusals and failures are not kept.

#include "services/mapa/geocodificacion.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QTest>

#include <vector>

namespace {

// The path as the server sees it. The tests pass "/search" to pedir, so the "/geo" part comes from
// the service's base address.
const QString kBuscar = QStringLiteral("/geo/search");

// Builds the query that tells one request from another: the same text again is the same question,
// another text a new one.
QUrlQuery consulta(const QString &texto) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("q"), texto);
    return q;
}

} // namespace

class TestGeocodificacion final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    void init() {
        server.reset();
        // Echoes the text searched for as the name found, so each answer shows which request it
        // belongs to.
        server.on("GET", kBuscar, [](const RecordedRequest &r) {
            return ScriptedReply::json(
                Json::array({Json{{"display_name", r.queryValue(QStringLiteral("q")).toStdString()}}}));
        });
    }
    // The service keeps its interval and its answers outside this object, so they are reset after
    // each test; otherwise one test's answers would spare the next one its requests.
    void cleanup() { geocodificacion::_reiniciar(); }

    void unaPeticionPorSegundo() {
        // The real interval is used here, so this test takes at least two seconds; the others set
        // it to 0.
        geocodificacion::_reiniciar(geocodificacion::kIntervaloMs);
        QElapsedTimer reloj;
        QList<qint64> llegadas;
        // Times are taken when a request reaches the server, not when pedir is called.
        connect(&server, &StandInServer::requestReceived, this,
                [&](const RecordedRequest &) { llegadas << reloj.elapsed(); });
        reloj.start();
        // All three requests are started before any is waited for, so that they compete for their
        // turn. A std::vector holds them because tasks can be moved but not copied.
        std::vector<QCoro::Task<RespuestaGeo>> tareas;
        for (const char *texto : {"uno", "dos", "tres"})
            tareas.push_back(geocodificacion::pedir(QStringLiteral("/search"), consulta(QString::fromLatin1(texto))));
        QStringList nombres;
        for (auto &t : tareas)
            nombres << json::texto(QCoro::waitFor(t).cuerpo[0]["display_name"]);
        QCOMPARE(nombres, (QStringList{"uno", "dos", "tres"}));
        QCOMPARE(llegadas.size(), 3);
        // Each waited for its turn: the n-th left no sooner than n seconds in.
        QVERIFY2(llegadas[1] >= 1000, qPrintable(QString::number(llegadas[1])));
        QVERIFY2(llegadas[2] >= 2000, qPrintable(QString::number(llegadas[2])));
        // The lambda refers to the local clock and list, which end with this test while the server
        // lives on; left connected, a later request would write to dead objects.
        disconnect(&server, nullptr, this, nullptr);
    }

    void respuestaGuardadaNoPregunta() {
        geocodificacion::_reiniciar(0);
        const RespuestaGeo primera =
            QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Centro")));
        const RespuestaGeo otra = QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Centro")));
        QCOMPARE(server.count(kBuscar), 1);
        QCOMPARE(otra.status, 200);
        QCOMPARE(otra.cuerpo, primera.cuerpo);
        QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Norte")));
        QCOMPARE(server.count(kBuscar), 2);
        // Only a small number is kept: the oldest goes first.
        for (int i = 0; i < geocodificacion::kRespuestasGuardadas; ++i)
            QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta(QString::number(i))));
        // Only the next request counts from here. "Centro" was stored first and as many new
        // answers as the store holds came after it, so it has to be asked again.
        server.clearRequests();
        QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Centro")));
        QCOMPARE(server.count(kBuscar), 1);
    }

    void rechazosNoSeGuardan() {
        geocodificacion::_reiniciar(0);
        // A refusal comes back as its status and does not throw, unlike the unreadable body
        // further down.
        server.on("GET", kBuscar, ScriptedReply::raw(503, "[]", "application/json"));
        QCOMPARE(QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Sur"))).status, 503);
        server.on("GET", kBuscar, ScriptedReply::raw(200, "<html>", "text/html"));
        // QCoro::waitFor never returns from a task that throws: catch inside.
        auto lanza = []() -> QCoro::Task<bool> {
            try {
                co_await geocodificacion::pedir(QStringLiteral("/search"), consulta(QStringLiteral("Sur")));
            } catch (const std::exception &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(QCoro::waitFor(lanza()));
        // The same "Sur" for the third time: had the 503 or the HTML page been stored, this call
        // would not reach the server and the count would stay below 3.
        server.on("GET", kBuscar, ScriptedReply::json(Json::array()));
        QCOMPARE(QCoro::waitFor(geocodificacion::pedir(QStringLiteral("/search"), consulta("Sur"))).cuerpo,
                 Json::array());
        QCOMPARE(server.count(kBuscar), 3);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestGeocodificacion)
#include "test_geocodificacion.moc"
