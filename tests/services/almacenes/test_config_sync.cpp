// Settings modules: server first, the local copy without server, saves
// queued without connection and sent later under their own pharmacy, saves
// the server turns down, and the critical PIN kept out of the cache file.
// Stand-in server, a temporary folder per test and the throwaway keyring of
// with_keyring.sh.

#include "core/app_config.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/secure_store.h"
#include "support/digest_prueba.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <memory>

using namespace ApiService;
using Db = ConfiguracionOfflineDb;

namespace {

const Json kDefaults = Json::parse(R"({"copias":1,"tamano_ticket":"80mm"})");
// 9 once cut to 32 bits.
constexpr qint64 kFarmaciaAncha = 4294967305LL;
// Settings with the PIN in clear, as the server sends them and the page saves them. Key order
// matters: Json keeps insertion order and the tests compare dumps, so a key put back in another
// position would fail the comparison.
const Json kSeguridad = Json::parse(
    R"({"usar_pin_critico":true,"pin_critico":"739182","pin_critico_configurado":true,"intentos_permitidos":3})");

// The session's user. Id 5, Ana and admin come back later in the body of each save and in the
// author mark "id:5" of queued rows, so changing them here breaks those expectations.
Json usuario(qint64 farmacia) {
    return Json{{"id", 5}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", farmacia}};
}

// Expected texts pass through here and are dumped again, so spacing in a literal does not count
// while key order does. Invalid JSON throws.
Json parse(const QString &texto) {
    return Json::parse(texto.toStdString());
}

// Gives "none" when no row exists, which keeps a missing copy apart from a stored empty object,
// whose text is "{}". The row is read straight from the local store, so neither the server nor the
// secure store can colour the answer.
QString cacheTexto(qint64 farmacia, const QString &modulo) {
    const std::optional<Json> copia = Db::obtenerCache(farmacia, modulo);
    return copia ? QString::fromStdString(copia->dump()) : QStringLiteral("none");
}

// The digest kept in the security row, or an empty string without a row. Two readings can be
// compared as text to learn whether the digest was derived anew or kept.
QString hashGuardado(int farmacia) {
    const std::optional<Json> fila = Db::obtenerCache(farmacia, QStringLiteral("seguridad"));
    return fila ? json::texto(json::campo(*fila, "pin_critico_hash")) : QString();
}

// Runs the coroutine to its end and returns its verdict. No pharmacy is passed: the check answers
// for the pharmacy of the current user, so a test must set the user before calling it.
bool pinCritico(const QString &pin) {
    return QCoro::waitFor(ConfigSyncService::verificarPinCritico(pin));
}

// Every path whose reply carried this status and body.
struct Respuesta {
    int status = 200;
    QByteArray cuerpo; // JSON unless it does not open with "{"
    // The first character decides the form of the reply. {"ok":false} goes out as JSON with the
    // given status, while "<html>portal</html>" goes out as text/html, also under status 200; an
    // empty body takes the raw path too.
    ScriptedReply guion() const {
        return cuerpo.startsWith('{') ? ScriptedReply::json(Json::parse(cuerpo.constData()), status)
                                      : ScriptedReply::raw(status, cuerpo, "text/html");
    }
};

} // namespace

class TestConfigSync final : public QObject {
    Q_OBJECT
    StandInServer server;
    // Replaced for each test, which deletes the previous folder. The stores of that folder are
    // closed by then, because cleanup() runs before the next init().
    std::unique_ptr<QTemporaryDir> dir;
    QStringList logs;

    // "ok" answers with `data`, "sin-data" answers ok without it, "apagado"
    // refuses the connection, "rechaza" refuses the request, "522" is the
    // front reporting the server unreachable.
    void servidor(const QString &modo, const Json &data = Json::object()) {
        // Set before the mode is looked at, so a test can go from "apagado" back to an answering
        // server with one more call.
        AppConfig::usarServidorDePruebas(server.origin());
        if (modo == "apagado") {
            testenv::usarServidorApagado();
            return;
        }
        // Mode and data are captured by copy because the reply is built later, when a request
        // arrives and this call has returned.
        server.setFallback([modo, data](const RecordedRequest &) {
            if (modo == "ok")
                return ScriptedReply::json(Json{{"ok", true}, {"data", data}});
            if (modo == "sin-data")
                return ScriptedReply::json(Json{{"ok", true}});
            if (modo == "522")
                return ScriptedReply::raw(522, "error code: 522", "text/plain");
            // Reached by "rechaza" and by a mode none of the tests above knows, so a mistyped mode
            // shows up as a 403 refusal and not as an accepted request.
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Modulo bloqueado"}}, 403);
        });
    }

    // Raw bytes of the settings database, for looking up a PIN without going through SQL. The
    // trailing wildcard also takes in the side files SQLite puts next to a database, such as a
    // journal or a write-ahead log, where a written value may sit before it reaches the main file.
    QByteArray bytesDelArchivo() const {
        QByteArray todo;
        const QDir carpeta(dir->path());
        for (const QString &nombre : carpeta.entryList({Db::archivo() + "*"}, QDir::Files)) {
            QFile f(carpeta.filePath(nombre));
            // A file that cannot be opened adds nothing, so a caller looking for the absence of a
            // text must also check that some bytes were read.
            if (f.open(QIODevice::ReadOnly))
                todo += f.readAll();
        }
        return todo;
    }

    // Reads the secure store directly. No value means there is no entry for that pharmacy, which
    // the tests compare apart from an entry holding another PIN.
    static std::optional<QString> pinSeguro(qint64 farmacia) {
        return QCoro::waitFor(SecureStore::leer(ConfigSyncService::_clavePinSeguro(farmacia)));
    }

private Q_SLOTS:
    void initTestCase() {
        usarPocasIteraciones();
        QVERIFY(testenv::usarServidor(server));
        // The callback holds this object and appends to logs for the whole run; init() empties the
        // list before each test and cleanupTestCase() takes the callback away.
        _fijarSalidaLog([this](const QString &linea) { logs << linea; });
    }

    // Order matters here: the folder is fixed before a test opens its store, and the server is
    // reset before servidor() installs the fallback that the test starts with.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        LocalDb::fijarCarpeta(dir->path());
        aplicarUsuarioActual(usuario(7));
        server.reset();
        servidor(QStringLiteral("ok"));
        logs.clear();
        // PIN entries live in the keyring and not in the temporary folder, so a new folder does
        // not remove them. The three pharmacies are the ones whose entries these tests write or
        // read.
        for (qint64 farmacia : {qint64(7), qint64(9), kFarmaciaAncha})
            QCoro::waitFor(SecureStore::borrar(ConfigSyncService::_clavePinSeguro(farmacia)));
    }

    // Qt Test calls this after a failed test as well. A failed check returns from the test at
    // once, so a held token or an observer bound to the test's local variables would otherwise
    // still be in force for the next one.
    void cleanup() {
        AuthSessionStorage::retenerToken(false);
        DigestPin::_observarCalculosParaPruebas({});
        LocalDb::cerrarTodas();
    }

    // The first column is the copy stored beforehand, the last what must be stored afterwards, so
    // each row also says whether the read may write.
    void read_data() {
        QTest::addColumn<QString>("sembrado"); // empty: no stored copy
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("cache");
        const QString mensaje = ConfigSyncService::kMensajeCache;
        // With nothing stored, the server's data is both returned and kept as the local copy.
        QTest::newRow("en linea") << ""
                                  << "ok"
                                  << R"({"ok":true,"offline":false,"data":{"copias":2}})"
                                  << R"({"copias":2})";
        // The stored key "viejo" must be gone afterwards: the server's data replaces the copy as a
        // whole and is not merged into it.
        QTest::newRow("en linea renueva la copia") << R"({"copias":1,"viejo":true})"
                                                   << "ok"
                                                   << R"({"ok":true,"offline":false,"data":{"copias":2}})"
                                                   << R"({"copias":2})";
        QTest::newRow("sin servidor con copia")
            << R"({"copias":4})"
            << "apagado" << QString(R"({"ok":true,"offline":true,"data":{"copias":4},"mensaje":"%1"})").arg(mensaje)
            << R"({"copias":4})";
        // A refused read is served like one without connection: the copy of 4 comes back with ok
        // and offline both true, and the refusal's own text gives way to the cache message.
        QTest::newRow("rechazo con copia")
            << R"({"copias":4})"
            << "rechaza" << QString(R"({"ok":true,"offline":true,"data":{"copias":4},"mensaje":"%1"})").arg(mensaje)
            << R"({"copias":4})";
        // The defaults come back as data so the page has something to show, but ok is false and
        // nothing is stored. Stored defaults would later pass for settings the pharmacy had
        // chosen.
        QTest::newRow("primera lectura sin servidor")
            << ""
            << "apagado"
            << QString(R"({"ok":false,"offline":true,"data":%1,"error":"%2"})")
                   .arg(QString::fromStdString(kDefaults.dump()), kTextoSinConexion)
            << "none";
        // Same outcome as with the server down, except that the error is the server's own text and
        // not the one for a missing connection.
        QTest::newRow("rechazo sin copia")
            << ""
            << "rechaza"
            << QString(R"({"ok":false,"offline":true,"data":%1,"error":"Modulo bloqueado"})")
                   .arg(QString::fromStdString(kDefaults.dump()))
            << "none";
    }
    void read() {
        QFETCH(QString, sembrado);
        QFETCH(QString, modo);
        QFETCH(QString, esperado);
        QFETCH(QString, cache);
        // An empty text stands for no row at all; it is not valid JSON and must not reach parse().
        if (!sembrado.isEmpty())
            Db::guardarCache(parse(sembrado), 7, QStringLiteral("impresoras"));
        // The data counts in mode "ok" alone; the other modes used here ignore it.
        servidor(modo, Json{{"copias", 2}});

        const Json r = QCoro::waitFor(ConfigSyncService::obtenerModulo(kDefaults, QStringLiteral("impresoras")));

        QCOMPARE(QString::fromStdString(r.dump()), QString::fromStdString(parse(esperado).dump()));
        QCOMPARE(cacheTexto(7, QStringLiteral("impresoras")),
                 cache == "none" ? cache : QString::fromStdString(parse(cache).dump()));
        // Reading must not leave anything to be sent, whichever way it was answered.
        QCOMPARE(Db::contarPendientes(), 0);
        if (modo != "apagado")
            QCOMPARE(server.last().rawPath, QByteArray("/api/configuracion/modulo/impresoras/7"));
    }

    // When pendienteAntes is true, a save of 9 copies is already queued before the save of 3 under
    // test, which shows what each outcome does to earlier queued work.
    void save_data() {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("pendienteAntes");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<int>("pendientes");
        QTest::addColumn<QString>("cache");
        const QString local = ConfigSyncService::kMensajeGuardadoLocal;
        const QString enviado = R"({"copias":3})";
        // The server adds "srv", so a result or copy that has it came from the reply and not from
        // what was sent.
        QTest::newRow("aceptado") << "ok" << false << R"({"ok":true,"offline":false,"data":{"copias":3,"srv":1}})" << 0
                                  << R"({"copias":3,"srv":1})";
        // An accepted save also settles the older queued one. Left in the queue, the 9 would go
        // out at the next pass and undo the 3 just accepted.
        QTest::newRow("aceptado reemplaza un pendiente")
            << "ok" << true << R"({"ok":true,"offline":false,"data":{"copias":3,"srv":1}})" << 0
            << R"({"copias":3,"srv":1})";
        // A reply without data gives an empty object, both in the result and in the stored copy:
        // the values sent are not put in its place.
        QTest::newRow("aceptado sin data")
            << "sin-data" << false << R"({"ok":true,"offline":false,"data":{}})" << 0 << R"({})";
        // The save counts as done locally: ok and offline are true, one row waits, and later reads
        // find the 3 in the copy.
        QTest::newRow("sin servidor")
            << "apagado" << false
            << QString(R"({"ok":true,"offline":true,"data":%1,"mensaje":"%2"})").arg(enviado, local) << 1 << enviado;
        // A 522 comes from the front, which could not reach the server. The save therefore cannot
        // have been taken and is queued just as with no connection at all.
        QTest::newRow("frente 522")
            << "522" << false << QString(R"({"ok":true,"offline":true,"data":%1,"mensaje":"%2"})").arg(enviado, local)
            << 1 << enviado;
        // The data comes back to the page with the error, but is neither stored nor queued:
        // sending it again would bring the same refusal.
        QTest::newRow("rechazado no se encola")
            << "rechaza" << false
            << QString(R"({"ok":false,"offline":false,"data":%1,"error":"Modulo bloqueado"})").arg(enviado) << 0
            << "none";
        // The refusal concerns the 3 and says nothing about the 9 saved before it, so the older
        // row stays queued and stays the local copy.
        QTest::newRow("rechazado deja el pendiente anterior")
            << "rechaza" << true
            << QString(R"({"ok":false,"offline":false,"data":%1,"error":"Modulo bloqueado"})").arg(enviado) << 1
            << R"({"copias":9})";
    }
    void save() {
        QFETCH(QString, modo);
        QFETCH(bool, pendienteAntes);
        QFETCH(QString, esperado);
        QFETCH(int, pendientes);
        QFETCH(QString, cache);
        if (pendienteAntes)
            Db::guardarPendiente(Json{{"copias", 9}}, 7, QStringLiteral("impresoras"));
        servidor(modo, Json{{"copias", 3}, {"srv", 1}});

        const Json r =
            QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 3}}, QStringLiteral("impresoras")));

        QCOMPARE(QString::fromStdString(r.dump()), QString::fromStdString(parse(esperado).dump()));
        QCOMPARE(Db::contarPendientes(), pendientes);
        QCOMPARE(cacheTexto(7, QStringLiteral("impresoras")),
                 cache == "none" ? cache : QString::fromStdString(parse(cache).dump()));
        if (modo != "apagado") {
            QCOMPARE(server.last().rawPath, QByteArray("/api/configuracion/modulo/impresoras/7"));
            // The settings travel flat, followed by the pharmacy and the user who saves. Comparing
            // the whole dump also shows that no other key is sent.
            QCOMPARE(
                server.last().json().dump(),
                parse(R"({"copias":3,"farmacia_id":7,"usuario_id":5,"usuario_nombre":"Ana","usuario_rol":"admin"})")
                    .dump());
        }
    }

    // A save whose reply never came may be on the server: it is not queued
    // (the next sync pass would send it twice) but read back, and reported
    // by what the server's copy shows.
    void saveWithoutAnswerIsReadBack_data() {
        // tomado says whether the server applied the save before the reply was lost, leida whether
        // the later read works. The page can tell the first only through the second.
        QTest::addColumn<int>("estado"); // 0: the connection drops, else that status
        QTest::addColumn<bool>("tomado");
        QTest::addColumn<bool>("leida");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("dropped, taken") << 0 << true << true << R"({"ok":true,"offline":false,"data":{"copias":3}})";
        // A 502 is treated like a dropped connection and unlike a 522: the request may have got
        // past the front, so whether it was applied is unknown.
        QTest::newRow("502, taken") << 502 << true << true << R"({"ok":true,"offline":false,"data":{"copias":3}})";
        // The read shows the server still at 1 while 3 was sent, so the save is known to be
        // missing and the text may invite another try.
        QTest::newRow("dropped, not taken")
            << 0 << false << true
            << R"({"ok":false,"offline":false,"data":{"copias":3},"error":"Sin respuesta del servidor: el cambio de impresoras no se registro. Puedes intentarlo de nuevo."})";
        // The server did take the save here, yet the result must stay undecided because the read
        // failed. The extra flag lets the page keep this case apart from a plain failure.
        QTest::newRow("dropped, unread")
            << 0 << true << false
            << R"({"ok":false,"offline":false,"data":{"copias":3},"sin_respuesta":true,"error":"Sin respuesta del servidor y no se pudo consultar la configuracion del servidor: aun no se sabe si el cambio de impresoras quedo guardado. Actualiza antes de intentarlo de nuevo."})";
    }
    void saveWithoutAnswerIsReadBack() {
        QFETCH(int, estado);
        QFETCH(bool, tomado);
        QFETCH(bool, leida);
        QFETCH(QString, esperado);
        const QString impresoras = QStringLiteral("impresoras");
        // Shared so that the copy of the lambda held by the server and the test body see the same
        // value; the last checks read what the server ended up with.
        auto enServidor = std::make_shared<Json>(Json{{"copias", 1}});
        server.setFallback([=](const RecordedRequest &r) {
            if (r.method == "POST") {
                // The change is applied before the reply is lost. This is the case in which
                // queueing the save would make it arrive twice.
                if (tomado)
                    *enServidor = Json{{"copias", r.json().at("copias")}};
                return estado == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(estado, "Bad Gateway");
            }
            if (!leida)
                return ScriptedReply::json(Json{{"ok", false}, {"error", "Caido"}}, 500);
            return ScriptedReply::json(Json{{"ok", true}, {"data", *enServidor}});
        });

        const Json r = QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 3}}, impresoras));
        // guardarModulo() does not wait for the read: it returns at once with the doubt flagged
        // and a text announcing the check, and leaves both queue and copy alone. Deciding is left
        // to comprobarGuardado().
        QCOMPARE(r.at("ok"), Json(false));
        QCOMPARE(json::campo(r, ConfigSyncService::kClaveSinRespuesta), Json(true));
        QCOMPARE(json::texto(r.at("error")),
                 QStringLiteral("Sin respuesta del servidor: aun no se sabe si el cambio de impresoras quedo "
                                "guardado. Consultando la configuracion del servidor..."));
        QCOMPARE(Db::contarPendientes(), 0);
        QCOMPARE(cacheTexto(7, impresoras), QStringLiteral("none"));

        // Takes the same data that was sent, since the verdict comes from comparing it with what
        // the server now holds: 3 against 3 is saved, 3 against 1 is not.
        const Json comprobado = QCoro::waitFor(ConfigSyncService::comprobarGuardado(Json{{"copias", 3}}, impresoras));
        QCOMPARE(QString::fromStdString(comprobado.dump()), QString::fromStdString(parse(esperado).dump()));
        QCOMPARE(Db::contarPendientes(), 0);
        // A read that worked renews the local copy with the server's data even when the save was
        // lost, so the copy then says 1 and not the 3 that was sent. A failed read stores nothing.
        QCOMPARE(cacheTexto(7, impresoras), leida ? QString::fromStdString(enServidor->dump()) : QStringLiteral("none"));
        // Checking is done by reading, so the one write is still the original save; the sync pass
        // that follows must not add a second.
        QCOMPARE(server.writes().size(), 1);
        QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(server.writes().size(), 1);
    }

    // A queued save whose upload got no answer is read back before it is
    // sent again: taken, it is done; undone, it goes out at the next pass;
    // unread, it waits for a read that can tell.
    void queuedUploadWithoutAnswer_data() {
        // The last column counts the writes over both passes: a save the server has already taken
        // must be sent once, one it lost twice.
        QTest::addColumn<bool>("tomado");
        QTest::addColumn<bool>("leidaEnLaPasada");
        QTest::addColumn<int>("escriturasAlFinal");
        QTest::newRow("taken") << true << true << 1;
        // After the first pass nothing is known, so the row waits. The second pass must begin by
        // reading: it finds the 9 there and closes the row without another write.
        QTest::newRow("taken, copy read only at the next pass") << true << false << 1;
        // The first upload is lost and the read shows 1 instead of 9, so the row stays queued. The
        // second pass sends it again and gets its answer, which makes two writes.
        QTest::newRow("not taken") << false << true << 2;
    }
    void queuedUploadWithoutAnswer() {
        QFETCH(bool, tomado);
        QFETCH(bool, leidaEnLaPasada);
        QFETCH(int, escriturasAlFinal);
        const QString impresoras = QStringLiteral("impresoras");
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 9}}, impresoras));
        QCOMPARE(Db::contarPendientes(), 1);

        servidor(QStringLiteral("ok"));
        auto enServidor = std::make_shared<Json>(Json{{"copias", 1}});
        // These two switches are flipped between the passes without replacing the fallback: first
        // the reads may fail and the replies to writes are lost, later both work.
        auto lecturaFalla = std::make_shared<bool>(!leidaEnLaPasada);
        auto soltarRespuesta = std::make_shared<bool>(true);
        server.setFallback([=](const RecordedRequest &r) {
            if (r.method == "POST") {
                // Once replies are let through, the write is always applied, so the "not taken"
                // row can finish in the second pass.
                if (tomado || !*soltarRespuesta)
                    *enServidor = Json{{"copias", r.json().at("copias")}};
                if (*soltarRespuesta)
                    return ScriptedReply::dropped();
                return ScriptedReply::json(Json{{"ok", true}, {"data", *enServidor}});
            }
            if (*lecturaFalla)
                return ScriptedReply::json(Json{{"ok", false}, {"error", "Caido"}}, 500);
            return ScriptedReply::json(Json{{"ok", true}, {"data", *enServidor}});
        });
        server.clearRequests();
        const Json primera = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(server.writes().size(), 1);
        // The first pass counts the row as synchronised only when the server took it and the read
        // could prove it; in the other two cases it reports 0.
        QCOMPARE(primera.at("sincronizadas"), Json(tomado && leidaEnLaPasada ? 1 : 0));

        *lecturaFalla = false;
        *soltarRespuesta = false;
        // In both "taken" rows the total stays at 1 and in the "not taken" row it goes to 2; all
        // three end with an empty queue and 9 on the server.
        const Json segunda = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(server.writes().size(), escriturasAlFinal);
        QCOMPARE(segunda.at("pendientes"), Json(0));
        QCOMPARE(Db::contarPendientes(), 0);
        QCOMPARE(*enServidor, (Json{{"copias", 9}}));
        // A third pass must find nothing to send, which shows that the row was settled and not
        // merely skipped.
        QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(server.writes().size(), escriturasAlFinal);
    }

    // The store keeps one row for each pharmacy and module, so the second save overwrites the
    // first and only the last decision, 2, will be sent.
    void twoOfflineSavesLeaveOnePendingRow() {
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 1}}, QStringLiteral("impresoras")));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 2}}, QStringLiteral("impresoras")));
        QCOMPARE(Db::contarPendientes(), 1);
        const Json filas = Db::listarPendientes();
        QCOMPARE(filas.dump(), parse(R"([{"modulo":"impresoras","farmacia_id":7,"data":{"copias":2}}])").dump());
    }

    // One refusal in the middle must not stop the pass: the other two modules still go out, and
    // the counts keep sent and refused apart.
    void syncCountsAndDropsTheRefusedRow() {
        for (const char *modulo : {"impuestos", "descuentos", "impresoras"})
            Db::guardarPendiente(Json{{"modulo", modulo}}, 7, QString::fromLatin1(modulo));
        // Only the POST of descuentos is refused. Its GET is answered ok, which the pass needs to
        // replace the dropped row with the server's copy.
        server.setFallback([](const RecordedRequest &r) {
            if (r.method == "POST" && r.path.contains("descuentos"))
                return ScriptedReply::json(Json{{"ok", false}, {"error", "No"}}, 400);
            return ScriptedReply::json(Json{{"ok", true}, {"data", Json::object()}});
        });

        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());

        // Two sent and one refused make ok false, while pendientes is 0: a refused row counts as
        // an error but no longer waits.
        QCOMPARE(r.dump(), std::string(R"({"ok":false,"sincronizadas":2,"errores":1,"pendientes":0})"));
        QCOMPARE(server.requests().size(), 4); // three saves and the read of the refused module
        // The read after the refusal must name the pharmacy as well, so paths are checked for both
        // methods and the body for writes alone.
        for (const RecordedRequest &req : server.requests()) {
            QVERIFY2(req.rawPath.endsWith("/7"), req.rawPath.constData());
            if (req.method == "POST")
                QCOMPARE(req.json().at("farmacia_id").get<int>(), 7);
        }
        QCOMPARE(Db::contarPendientes(), 0);
        // Synchronised rows keep their data as saved.
        QCOMPARE(cacheTexto(7, QStringLiteral("impuestos")), QStringLiteral(R"({"modulo":"impuestos"})"));

        // With an empty queue the pass does not contact the server, so it costs no traffic when
        // run again and again.
        server.clearRequests();
        const Json otra = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(otra.dump(), std::string(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})"));
        QCOMPARE(server.requests().size(), 0);
    }

    // What the server answers a queued save: a refusal drops the row, keeps
    // the error and reads the server's copy again; anything that is not an
    // answer on the save's merits leaves it queued as it was.
    void queuedSaveTheServerAnswers_data() {
        // The column rechazo says on which side each reply falls. Status alone does not settle it,
        // as the two 403 rows and the two 200 rows show.
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("rechazo");
        QTest::addColumn<QString>("error");
        QTest::newRow("400") << 400 << QByteArray(R"({"ok":false,"error":"Copias fuera de rango"})") << true
                             << "Copias fuera de rango";
        // This row and "403 sesion" share status and shape and differ only in the error text. A
        // missing permission is a verdict on the save; an expired session is not, since the same
        // save may pass after a new login.
        QTest::newRow("403 sin permiso") << 403 << QByteArray(R"({"ok":false,"error":"Modulo bloqueado"})") << true
                                         << "Modulo bloqueado";
        // A client error without JSON still counts as a refusal, and the bare body becomes the
        // error shown to the user.
        QTest::newRow("404 sin json") << 404 << QByteArray("Not Found") << true << "Not Found";
        // The status says success but the body says no, and the body wins.
        QTest::newRow("200 ok falso") << 200 << QByteArray(R"({"ok":false,"error":"Impresora desconocida"})")
                                      << true << "Impresora desconocida";
        QTest::newRow("sin servidor") << 0 << QByteArray() << false << "";
        QTest::newRow("500") << 500 << QByteArray(R"({"ok":false,"error":"Error interno"})") << false << "";
        QTest::newRow("503 sin json") << 503 << QByteArray("Service Unavailable") << false << "";
        QTest::newRow("522") << 522 << QByteArray("error code: 522") << false << "";
        QTest::newRow("401 sesion") << 401 << QByteArray(R"({"ok":false,"error":"Token vencido"})") << false << "";
        QTest::newRow("403 sesion") << 403 << QByteArray(R"({"ok":false,"error":"Sesion expirada"})") << false << "";
        // Too many requests is about the pace and not the content, so the row waits for another
        // pass.
        QTest::newRow("429") << 429 << QByteArray(R"({"ok":false,"error":"Demasiadas solicitudes"})") << false
                             << "";
        // A page from something between this PC and the server, with status 200. Taking it for
        // acceptance would close a row the server never saw.
        QTest::newRow("200 sin json") << 200 << QByteArray("<html>portal</html>") << false << "";
    }
    void queuedSaveTheServerAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, rechazo);
        QFETCH(QString, error);
        const QString impresoras = QStringLiteral("impresoras");
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 9}}, impresoras));
        QCOMPARE(Db::contarPendientes(), 1);

        // Status 0 leaves the server off, as it was when the save was queued.
        if (status > 0) {
            servidor(QStringLiteral("ok"));
            const Respuesta alGuardar{status, cuerpo};
            server.setFallback([alGuardar](const RecordedRequest &r) {
                if (r.method == "POST")
                    return alGuardar.guion();
                return ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"copias", 1}}}});
            });
        }
        server.clearRequests();
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());

        // Undelivered and refused rows both count as errors; pendientes is what tells them apart.
        QCOMPARE(r.at("errores").get<int>(), 1);
        // Nothing may change when the reply is no verdict: the row, its 9 copies and the empty
        // refusal note stay, and the log gets no line.
        if (!rechazo) {
            QCOMPARE(r.at("pendientes").get<int>(), 1);
            QCOMPARE(cacheTexto(7, impresoras), QStringLiteral(R"({"copias":9})"));
            QVERIFY(Db::estaPendiente(7, impresoras));
            QVERIFY(ConfigSyncService::ultimoRechazo(impresoras).is_null());
            QCOMPARE(logs, QStringList());
            // One request in the first pass means no read followed the failed save. The next pass
            // tries again, so the total becomes 2.
            if (status > 0) {
                QCOMPARE(server.requests().size(), 1);
                QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
                QCOMPARE(server.requests().size(), 2);
            }
            return;
        }

        QCOMPARE(r.at("pendientes").get<int>(), 0);
        // The server's copy, read again, is what the page gets now.
        QCOMPARE(server.count("/api/configuracion/modulo/impresoras/7"), 2);
        // The two requests on that path are the refused POST and then the GET, in that order; the
        // copy stored afterwards is the GET's 1 and not the refused 9.
        QCOMPARE(server.last().method, QByteArray("GET"));
        QCOMPARE(cacheTexto(7, impresoras), QStringLiteral(R"({"copias":1})"));
        // The note keeps what the page needs to explain the loss: the error text, the pharmacy and
        // a time.
        const Json rechazado = ConfigSyncService::ultimoRechazo(impresoras);
        QCOMPARE(json::texto(json::campo(rechazado, "error")), error);
        QCOMPARE(json::campo(rechazado, "farmacia_id"), Json(7));
        QVERIFY(!json::texto(json::campo(rechazado, "rechazado_en")).isEmpty());
        // A refusal leaves exactly one log line, with module, pharmacy and error. The settings
        // themselves are not written to the log.
        QCOMPARE(logs, QStringList{"CONFIGURACION RECHAZADA POR EL SERVIDOR: impresoras de la farmacia 7: " + error});

        // Not sent again at the next health check.
        server.clearRequests();
        const Json otra = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(otra.dump(), std::string(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})"));
        QCOMPARE(server.requests().size(), 0);

        // The refusal stays for the page until a save of the module is accepted.
        aplicarUsuarioActual(usuario(9));
        QVERIFY(ConfigSyncService::ultimoRechazo(impresoras).is_null());
        aplicarUsuarioActual(usuario(7));
        QVERIFY(!ConfigSyncService::ultimoRechazo(impresoras).is_null());
        servidor(QStringLiteral("ok"), Json{{"copias", 2}});
        // An accepted save of the same module is what clears the note; reading it, as done above,
        // does not.
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 2}}, impresoras));
        QVERIFY(ConfigSyncService::ultimoRechazo(impresoras).is_null());
    }

    // With the server's copy out of reach, the refused copy is still never
    // served as the module.
    void refusedCopyIsNotServed() {
        const QString impresoras = QStringLiteral("impresoras");
        Db::guardarPendiente(Json{{"copias", 9}}, 7, impresoras);
        // Refuses the save and fails the read that follows, so there is nothing to put in place of
        // the dropped row.
        server.setFallback([](const RecordedRequest &r) {
            if (r.method == "POST")
                return ScriptedReply::json(Json{{"ok", false}, {"error", "No"}}, 400);
            return ScriptedReply::json(Json{{"ok", false}, {"error", "Caido"}}, 500);
        });
        QCoro::waitFor(ConfigSyncService::sincronizarPendientes());

        // The refused row is removed even though no replacement arrived. Otherwise the next read
        // without server would show 9 as if it were in force.
        QCOMPARE(cacheTexto(7, impresoras), QStringLiteral("none"));
        servidor(QStringLiteral("apagado"));
        // With no copy left, the read ends like a first read without server: the defaults and ok
        // false.
        const Json r = QCoro::waitFor(ConfigSyncService::obtenerModulo(kDefaults, impresoras));
        QCOMPARE(r.at("ok").get<bool>(), false);
        QCOMPARE(r.at("data").dump(), kDefaults.dump());
    }

    // A newer save made while the refused one was on its way is a new
    // decision: it stays queued, and the server's copy does not replace it.
    void refusalDuringANewerSaveKeepsTheNewerSave() {
        const QString impresoras = QStringLiteral("impresoras");
        Db::guardarPendiente(Json{{"copias", 2}}, 7, impresoras);
        server.setFallback([impresoras](const RecordedRequest &r) {
            if (r.method == "POST") {
                // Writing to the store from inside the reply places the newer save exactly between
                // the sending of the 2 and its refusal.
                Db::guardarPendiente(Json{{"copias", 3}}, 7, impresoras);
                return ScriptedReply::json(Json{{"ok", false}, {"error", "No"}}, 400);
            }
            return ScriptedReply::json(Json{{"ok", true}, {"data", Json{{"copias", 1}}}});
        });
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        // The refusal must be matched to the data that was sent. The row now holds 3 and not 2, so
        // it is neither dropped nor overwritten with the server's 1.
        QCOMPARE(r.at("pendientes").get<int>(), 1);
        QCOMPARE(cacheTexto(7, impresoras), QStringLiteral(R"({"copias":3})"));
        // The refusal of the older save is noted all the same, so the page can report it.
        QCOMPARE(json::texto(json::campo(ConfigSyncService::ultimoRechazo(impresoras), "error")), QStringLiteral("No"));
    }

    // A queued save goes out only while its own pharmacy is current, and a
    // row of no pharmacy never does.
    void queuedSavesGoOutOnlyUnderTheirPharmacy() {
        // Three rows for three pharmacies, each carrying its own number, so the body that arrives
        // shows whose row was sent.
        Db::guardarPendiente(Json{{"de", 7}}, 7, QStringLiteral("impuestos"));
        Db::guardarPendiente(Json{{"de", 9}}, 9, QStringLiteral("impuestos"));
        Db::guardarPendiente(Json{{"de", 0}}, 0, QStringLiteral("descuentos"));

        // Pharmacy 9 first: the row of 7 waits; then 7 sends its own.
        for (const auto &[farmacia, quedan] : {std::pair{9, 2}, std::pair{7, 1}}) {
            server.clearRequests();
            aplicarUsuarioActual(usuario(farmacia));
            const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
            // Of three rows, pharmacy 9 sends one and leaves 2, then 7 sends one and leaves 1.
            // Rows of other pharmacies count in pendientes but not in errores, so ok stays true.
            QCOMPARE(r.dump(), Json({{"ok", true}, {"sincronizadas", 1}, {"errores", 0}, {"pendientes", quedan}}).dump());
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.last().rawPath, "/api/configuracion/modulo/impuestos/" + QByteArray::number(farmacia));
            QCOMPARE(server.last().json().at("de").get<int>(), farmacia);
            QVERIFY(Db::estaPendiente(7, QStringLiteral("impuestos")) == (farmacia == 9));
        }
        // The row of pharmacy 0 is neither sent nor thrown away by either pass.
        QVERIFY(Db::estaPendiente(0, QStringLiteral("descuentos")));
    }

    // The cached copy, the queued save and the stored PIN of 4294967305 are
    // neither served, sent nor forgotten under pharmacy 9.
    void sixtyFourBitPharmacyIsNotNine() {
        // 4294967305 is 2^32 + 9, so one step that narrows the id to 32 bits would turn this
        // pharmacy into 9. The test takes the id through the row, the secure-store key, the queue,
        // the forgetting and the request path.
        const QString impuestos = QStringLiteral("impuestos");
        Db::guardarPendiente(Json{{"de", "ancha"}}, kFarmaciaAncha, impuestos);
        QCoro::waitFor(SecureStore::escribir(ConfigSyncService::_clavePinSeguro(kFarmaciaAncha), QStringLiteral("2222")));
        QVERIFY(ConfigSyncService::_clavePinSeguro(kFarmaciaAncha) != ConfigSyncService::_clavePinSeguro(9));
        QCOMPARE(cacheTexto(9, impuestos), QStringLiteral("none"));
        QVERIFY(!Db::estaPendiente(9, impuestos));

        aplicarUsuarioActual(usuario(9));
        Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        // The wide pharmacy's row shows as pending in the total, yet nothing is sent and no error
        // is counted.
        QCOMPARE(r.dump(), Json({{"ok", true}, {"sincronizadas", 0}, {"errores", 0}, {"pendientes", 1}}).dump());
        QCOMPARE(server.requests().size(), 0);
        servidor(QStringLiteral("apagado"));
        r = QCoro::waitFor(ConfigSyncService::obtenerModulo(kDefaults, impuestos));
        QCOMPARE(json::campo(r, "data").dump(), kDefaults.dump());
        // Forgetting 9 deletes rows and a PIN, so a narrowed id here would destroy another
        // pharmacy's data; both must still be there.
        QCoro::waitFor(ConfigSyncService::olvidarFarmacia(9));
        QCOMPARE(cacheTexto(kFarmaciaAncha, impuestos), QStringLiteral(R"({"de":"ancha"})"));
        QCOMPARE(pinSeguro(kFarmaciaAncha), std::optional<QString>(QStringLiteral("2222")));

        servidor(QStringLiteral("ok"));
        aplicarUsuarioActual(usuario(kFarmaciaAncha));
        r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(r.dump(), Json({{"ok", true}, {"sincronizadas", 1}, {"errores", 0}, {"pendientes", 0}}).dump());
        // The path carries all ten digits, so the id is not narrowed when the request is built
        // either.
        QCOMPARE(server.last().rawPath, QByteArray("/api/configuracion/modulo/impuestos/4294967305"));
    }

    // Pharmacy 7 is given one of each thing to forget: a cached copy with its PIN, a queued save
    // and a refusal note. Pharmacy 9 gets a queued save and a PIN that must outlast it.
    void forgettingAPharmacyLeavesTheOthers() {
        const QString seguridad = QStringLiteral("seguridad");
        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 2}}, QStringLiteral("impresoras")));
        Db::marcarRechazada(7, QStringLiteral("impuestos"), QStringLiteral("No"), QStringLiteral("{}"));
        Db::guardarPendiente(Json{{"de", 9}}, 9, QStringLiteral("impresoras"));
        QCoro::waitFor(SecureStore::escribir(ConfigSyncService::_clavePinSeguro(9), QStringLiteral("1111")));

        QCoro::waitFor(ConfigSyncService::olvidarFarmacia(7));

        for (const char *modulo : {"seguridad", "impresoras", "impuestos"}) {
            QCOMPARE(cacheTexto(7, QString::fromLatin1(modulo)), QStringLiteral("none"));
            QVERIFY(!Db::ultimoRechazo(7, QString::fromLatin1(modulo)));
        }
        QCOMPARE(pinSeguro(7), std::optional<QString>());
        // With the row gone there is no digest to compare with, so even the right PIN is turned
        // down.
        QVERIFY(!pinCritico(QStringLiteral("739182")));
        QCOMPARE(Db::contarPendientes(), 1);
        QCOMPARE(cacheTexto(9, QStringLiteral("impresoras")), QStringLiteral(R"({"de":9})"));
        QCOMPARE(pinSeguro(9), std::optional<QString>(QStringLiteral("1111")));
    }

    // The user saves again while the queued copy is on its way: the newer
    // save must stay pending, not be marked as sent with the older one.
    void saveDuringUploadStaysPending() {
        Db::guardarPendiente(Json{{"copias", 2}}, 7, QStringLiteral("impresoras"));
        server.setFallback([](const RecordedRequest &) {
            // The newer save is stored before the reply goes out, so the acceptance reaches a row
            // whose data is no longer what was sent.
            Db::guardarPendiente(Json{{"copias", 3}}, 7, QStringLiteral("impresoras"));
            return ScriptedReply::json(Json{{"ok", true}, {"data", Json::object()}});
        });
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        // One synchronised and one pending from a single row: the upload of 2 did succeed, and the
        // 3 that replaced it still has to go.
        QCOMPARE(r.dump(), std::string(R"({"ok":true,"sincronizadas":1,"errores":0,"pendientes":1})"));
        QCOMPARE(cacheTexto(7, QStringLiteral("impresoras")), QStringLiteral(R"({"copias":3})"));
        QVERIFY(Db::estaPendiente(7, QStringLiteral("impresoras")));
    }

    void syncWithoutServerOrRows_data() {
        QTest::addColumn<int>("filas");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("nada pendiente") << 0 << R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})";
        // Each row that could not be sent counts as an error and keeps waiting, hence 2 and 2.
        QTest::newRow("sin servidor") << 2 << R"({"ok":false,"sincronizadas":0,"errores":2,"pendientes":2})";
    }
    void syncWithoutServerOrRows() {
        QFETCH(int, filas);
        QFETCH(QString, esperado);
        // The modules are named m0 and m1 because two saves under one name would share a row and
        // leave a single pending one.
        for (int i = 0; i < filas; ++i)
            Db::guardarPendiente(Json{{"i", i}}, 7, QStringLiteral("m%1").arg(i));
        servidor(QStringLiteral("apagado"));
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(r.dump(), parse(esperado).dump());
    }

    // A turn whose PIN the server has not confirmed (only this PC's digest
    // took it): a save is refused with its own text, with or without a
    // server, nothing reaches the server and nothing waits to be sent by a
    // later session.
    void unconfirmedTurnQueuesNothing_data() {
        // Both modes must end the same way: the refusal comes from the state of the turn, not from
        // the connection.
        QTest::addColumn<QString>("modo");
        QTest::newRow("servidor disponible") << "ok";
        QTest::newRow("sin servidor") << "apagado";
    }
    void unconfirmedTurnQueuesNothing() {
        QFETCH(QString, modo);
        const QString impuestos = QStringLiteral("impuestos");
        servidor(modo, Json{{"nombre_impuesto", "IVA"}});
        // Holding the token is what marks the turn as unconfirmed. It is held during the save
        // alone, so the later pass runs in a normal session and would send anything wrongly
        // queued.
        AuthSessionStorage::retenerToken(true);
        const Json r = QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"nombre_impuesto", "X"}}, impuestos));
        AuthSessionStorage::retenerToken(false);

        // The flag offline is false even with the server down, because the save was not put aside
        // for later; the page gets its data back with the reason.
        QCOMPARE(r.dump(), Json({{"ok", false},
                                 {"offline", false},
                                 {"data", {{"nombre_impuesto", "X"}}},
                                 {"error", kTextoPinSinConfirmar}})
                               .dump());
        QCOMPARE(Db::contarPendientes(), 0);
        QCOMPARE(cacheTexto(7, impuestos), QStringLiteral("none"));
        QCOMPARE(server.requests().size(), qsizetype(0));
        // The next session, the same user's or another's, has nothing to send.
        servidor(QStringLiteral("ok"));
        const Json sync = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(sync.dump(), std::string(R"({"ok":true,"sincronizadas":0,"errores":0,"pendientes":0})"));
        QCOMPARE(server.requests().size(), qsizetype(0));
    }

    // A queued save goes out only under the session of the user who saved it
    // in a confirmed turn: another user's waits for that user, and one saved
    // in a turn without the server's word on its PIN is dropped unsent with
    // a note for the page.
    void queuedSaveGoesOutOnlyUnderItsAuthor() {
        // The author mark is "id:" and the user's id, so "id:5" is the user set by init() and
        // "id:8" somebody else. The third row has the right author but comes from an unconfirmed
        // turn.
        Db::guardarPendiente(Json{{"de", "ana"}}, 7, QStringLiteral("impuestos"),
                             {.usuario = "id:5", .confirmado = true});
        Db::guardarPendiente(Json{{"de", "luis"}}, 7, QStringLiteral("descuentos"),
                             {.usuario = "id:8", .confirmado = true});
        Db::guardarPendiente(Json{{"de", "sin pin"}}, 7, QStringLiteral("impresoras"),
                             {.usuario = "id:5", .confirmado = false});
        server.setFallback([](const RecordedRequest &r) {
            // Writes are answered with their own body and reads with an empty object, which is
            // enough for the dropped module to get a copy again.
            return ScriptedReply::json(Json{{"ok", true}, {"data", r.method == "POST" ? r.json() : Json::object()}});
        });

        // Ana's row is sent, the unconfirmed one is dropped and counts as the error, and Luis's
        // waits without being an error: 1, 1 and 1.
        Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(r.dump(), std::string(R"({"ok":false,"sincronizadas":1,"errores":1,"pendientes":1})"));
        QStringList escritos;
        for (const RecordedRequest &req : server.requests())
            escritos << QString::fromLatin1(req.method + ' ' + req.rawPath);
        // The module of the unconfirmed row shows a GET and no POST: its data never left this PC,
        // and its copy was fetched anew.
        QCOMPARE(escritos, (QStringList{"POST /api/configuracion/modulo/impuestos/7",
                                        "GET /api/configuracion/modulo/impresoras/7"}));
        QVERIFY(Db::estaPendiente(7, QStringLiteral("descuentos")));
        const Json nota = ConfigSyncService::ultimoRechazo(QStringLiteral("impresoras"));
        // The flag tells a row dropped on this PC from one the server refused, since both kinds of
        // note are kept for the page in the same place.
        QCOMPARE(json::campo(nota, "descartada_aqui"), Json(true));
        QVERIFY(json::texto(json::campo(nota, "error")).contains(QStringLiteral("no había confirmado")));
        QCOMPARE(json::campo(ConfigSyncService::ultimoRechazo(QStringLiteral("impuestos")), "error"), Json());

        // The other user's own session sends it.
        server.clearRequests();
        // Same pharmacy, other user: what held the row back was the author alone.
        aplicarUsuarioActual(Json{{"id", 8}, {"nombre", "Luis"}, {"rol", "admin"}, {"farmacia_id", 7}});
        r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(r.dump(), std::string(R"({"ok":true,"sincronizadas":1,"errores":0,"pendientes":0})"));
        QCOMPARE(server.requests().size(), qsizetype(1));
        QCOMPARE(server.last().json().at("de"), Json("luis"));
    }

    // A store written before saves recorded who made them: its queued rows
    // cannot be told from one saved by whoever knew only an old PIN, so they
    // are dropped unsent, with a note for the page, and the server's copy is
    // fetched in their place.
    void queuedRowsOfAnOlderStoreAreNotSent() {
        {
            // The connection and the query live in this inner block because Qt wants no object
            // using a connection left when removeDatabase() is called; it warns otherwise and the
            // connection becomes invalid.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba:vieja"));
            // Same folder and name that Db uses, written before this test calls Db, so the store
            // under test opens this database instead of creating one.
            db.setDatabaseName(QDir(dir->path()).filePath(Db::archivo()));
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const char *sql :
                 {"CREATE TABLE configuracion_offline (farmacia_id INTEGER NOT NULL, modulo TEXT NOT NULL,"
                  " data_json TEXT NOT NULL, pendiente_sync INTEGER NOT NULL DEFAULT 0, actualizado_en TEXT NOT NULL,"
                  " PRIMARY KEY (farmacia_id, modulo))",
                  "CREATE INDEX configuracion_offline_pendiente ON configuracion_offline (pendiente_sync)",
                  "CREATE TABLE configuracion_rechazos (farmacia_id INTEGER NOT NULL, modulo TEXT NOT NULL,"
                  " error TEXT NOT NULL, data_json TEXT NOT NULL, rechazado_en TEXT NOT NULL,"
                  " PRIMARY KEY (farmacia_id, modulo))",
                  "CREATE TABLE esquema_version (version INTEGER NOT NULL)"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
            // The stored version goes with the tables above, whose rows have no place for an
            // author or for whether the turn was confirmed.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO esquema_version (version) VALUES (2)")));
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO configuracion_offline VALUES (?, ?, ?, ?, ?)")));
            // Values are bound in column order: pharmacy, module, data, pending flag and time. The
            // flag of 1 makes this a queued save.
            q.addBindValue(7);
            q.addBindValue(QStringLiteral("impuestos"));
            q.addBindValue(QStringLiteral(R"({"nombre_impuesto":"de antes"})"));
            q.addBindValue(1);
            q.addBindValue(QStringLiteral("2026-01-01T10:00:00.000"));
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prueba:vieja"));
        servidor(QStringLiteral("ok"), Json{{"nombre_impuesto", "IVA"}});

        // Opening the older store keeps the row and still counts it as pending; the sync pass is
        // what decides about it.
        QCOMPARE(Db::contarPendientes(), 1);
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        // Dropping the row counts as one error with nothing left pending, and the only request is
        // the read of the server's copy.
        QCOMPARE(r.dump(), std::string(R"({"ok":false,"sincronizadas":0,"errores":1,"pendientes":0})"));
        QCOMPARE(server.requests().size(), qsizetype(1));
        QCOMPARE(server.last().method, QByteArray("GET"));
        QCOMPARE(cacheTexto(7, QStringLiteral("impuestos")), QStringLiteral(R"({"nombre_impuesto":"IVA"})"));
        const Json nota = ConfigSyncService::ultimoRechazo(QStringLiteral("impuestos"));
        QCOMPARE(json::campo(nota, "descartada_aqui"), Json(true));
        QVERIFY(json::texto(json::campo(nota, "error")).contains(QStringLiteral("quién los guardó")));
        QVERIFY(logs.contains(QStringLiteral("CONFIGURACION NO ENVIADA: impuestos de la farmacia 7: ") +
                              json::texto(json::campo(nota, "error"))));
    }

    // A save made without connection is what the pharmacy decided last: a
    // read that reaches the server neither drops nor overwrites it.
    void pendingSaveSurvivesOnlineRead() {
        // The pharmacy saves 5 without connection while the server holds 1. Until the 5 has been
        // sent, it has to win over what the server says.
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(Json{{"copias", 5}}, QStringLiteral("impresoras")));

        servidor(QStringLiteral("ok"), Json{{"copias", 1}});
        const Json leido = QCoro::waitFor(ConfigSyncService::obtenerModulo(kDefaults, QStringLiteral("impresoras")));
        QCOMPARE(leido.at("data").dump(), std::string(R"({"copias":5})"));
        // Although the server can be reached, the result is marked offline, because its data comes
        // from the local copy.
        QCOMPARE(leido.at("offline").get<bool>(), true);
        QCOMPARE(Db::contarPendientes(), 1);
        QCOMPARE(cacheTexto(7, QStringLiteral("impresoras")), QStringLiteral(R"({"copias":5})"));

        server.clearRequests();
        const Json sync = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());
        QCOMPARE(sync.at("sincronizadas").get<int>(), 1);
        QCOMPARE(server.last().json().at("copias").get<int>(), 5);

        const Json despues = QCoro::waitFor(ConfigSyncService::obtenerModulo(kDefaults, QStringLiteral("impresoras")));
        QCOMPARE(despues.dump(), std::string(R"({"ok":true,"offline":false,"data":{"copias":1}})"));
        QCOMPARE(cacheTexto(7, QStringLiteral("impresoras")), QStringLiteral(R"({"copias":1})"));
    }

    void criticalPinNeverReachesTheFile_data() {
        // The three paths by which a PIN can enter the store: a read, an accepted save and a
        // queued save.
        QTest::addColumn<QString>("camino");
        QTest::addColumn<int>("pendientes");
        QTest::newRow("lectura en linea") << "leer" << 0;
        QTest::newRow("guardado aceptado") << "guardar" << 0;
        QTest::newRow("guardado sin conexion") << "guardar-offline" << 1;
    }
    void criticalPinNeverReachesTheFile() {
        QFETCH(QString, camino);
        QFETCH(int, pendientes);
        const QString seguridad = QStringLiteral("seguridad");
        servidor(camino == "guardar-offline" ? QStringLiteral("apagado") : QStringLiteral("ok"), kSeguridad);

        const Json r = camino == "leer" ? QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad))
                                        : QCoro::waitFor(ConfigSyncService::guardarModulo(kSeguridad, seguridad));

        // The page still gets the PIN it will save back.
        QCOMPARE(r.at("data").dump(), kSeguridad.dump());
        QCOMPARE(Db::contarPendientes(), pendientes);
        // Checked first, since searching an empty buffer for the PIN would succeed without proving
        // anything.
        QVERIFY(!bytesDelArchivo().isEmpty());
        QVERIFY(!bytesDelArchivo().contains("739182"));

        const Json fila = *Db::obtenerCache(7, seguridad);
        QStringList claves;
        for (const auto &[clave, valor] : fila.items())
            claves << QString::fromStdString(clave);
        // The digest stands where "pin_critico" stood and the other keys keep their places, so the
        // PIN can later be put back in its original position.
        QCOMPARE(claves, QStringList({"usar_pin_critico", "pin_critico_hash", "pin_critico_configurado",
                                      "intentos_permitidos"}));
        QVERIFY(DigestPin::coincide(hashGuardado(7), "739182"));
        // The PIN itself goes to the secure store under the pharmacy's key. A digest cannot be
        // turned back, and the page and later uploads need the clear value.
        QCOMPARE(pinSeguro(7), std::optional<QString>(QStringLiteral("739182")));

        QVERIFY(pinCritico(QStringLiteral("739182")));
        // Surrounding spaces are ignored; a wrong digit or an empty entry is not let through.
        QVERIFY(pinCritico(QStringLiteral(" 739182 ")));
        QVERIFY(!pinCritico(QStringLiteral("739183")));
        QVERIFY(!pinCritico(QString()));
        aplicarUsuarioActual(usuario(9));
        // Pharmacy 9 has no security row, so the PIN of 7 opens nothing there.
        QVERIFY(!pinCritico(QStringLiteral("739182")));
    }

    void offlineReadGivesThePinBackOnlyWhenItMatches_data() {
        // An empty value leaves the entry as the online read wrote it, a dash deletes it, and
        // another text overwrites it with a PIN that does not fit the stored digest.
        QTest::addColumn<QString>("guardado"); // secure-store entry after the online read; "-" none
        QTest::addColumn<bool>("conPin");
        QTest::newRow("entrada segura") << "" << true;
        QTest::newRow("sin entrada segura") << "-" << false;
        // The secure store has a PIN, but not the one in the row. Handing out 111111 would let the
        // page save back a PIN nobody set for these settings.
        QTest::newRow("entrada ajena al hash") << "111111" << false;
    }
    void offlineReadGivesThePinBackOnlyWhenItMatches() {
        QFETCH(QString, guardado);
        QFETCH(bool, conPin);
        const QString seguridad = QStringLiteral("seguridad");
        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        const QString clave = ConfigSyncService::_clavePinSeguro(7);
        if (guardado == "-")
            QCoro::waitFor(SecureStore::borrar(clave));
        else if (!guardado.isEmpty())
            QCoro::waitFor(SecureStore::escribir(clave, guardado));

        servidor(QStringLiteral("apagado"));
        const Json r = QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));

        // Apart from the PIN itself, the settings come back complete and in order in all three
        // rows, without the digest.
        Json esperado = kSeguridad;
        if (!conPin)
            esperado.erase("pin_critico");
        QCOMPARE(r.at("data").dump(), esperado.dump());
        QCOMPARE(r.at("offline").get<bool>(), true);
        // A copy whose PIN is lost says so: saved back, it would clear the PIN.
        QCOMPARE(r.value(ConfigSyncService::kClavePinFaltante, false), !conPin);
        // The hash still answers the critical-action check.
        QVERIFY(pinCritico(QStringLiteral("739182")));
    }

    void pendingSecuritySaveSendsItsPin() {
        const QString seguridad = QStringLiteral("seguridad");
        // A PIN different from the one in kSeguridad, so what is sent can only come from this
        // save.
        Json guardar = kSeguridad;
        guardar["pin_critico"] = "482910";
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(guardar, seguridad));
        QVERIFY(!bytesDelArchivo().contains("482910"));

        servidor(QStringLiteral("ok"), guardar);
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());

        QCOMPARE(r.dump(), std::string(R"({"ok":true,"sincronizadas":1,"errores":0,"pendientes":0})"));
        // The queued row holds a digest, so the pass has to fetch the PIN from the secure store
        // and put it back. The exact dump also shows that the digest itself is not sent.
        Json esperado = guardar;
        esperado["farmacia_id"] = 7;
        esperado["usuario_id"] = 5;
        esperado["usuario_nombre"] = "Ana";
        esperado["usuario_rol"] = "admin";
        QCOMPARE(server.last().json().dump(), esperado.dump());
        // The accepted reply carries the PIN as well, and storing it as the new copy must strip it
        // again.
        QVERIFY(!bytesDelArchivo().contains("482910"));
    }

    void pendingSecuritySaveWithoutItsPinStaysPending() {
        const QString seguridad = QStringLiteral("seguridad");
        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::guardarModulo(kSeguridad, seguridad));
        // Leaves the queued row with its digest alone, from which the PIN cannot be recovered.
        QCoro::waitFor(SecureStore::borrar(ConfigSyncService::_clavePinSeguro(7)));

        servidor(QStringLiteral("ok"));
        server.clearRequests();
        const Json r = QCoro::waitFor(ConfigSyncService::sincronizarPendientes());

        // The row is not sent without its PIN, since the server could take that as removing it. It
        // counts as an error, stays queued and leaves one log line without the PIN.
        QCOMPARE(r.dump(), std::string(R"({"ok":false,"sincronizadas":0,"errores":1,"pendientes":1})"));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().startsWith("ERROR SINCRONIZANDO CONFIGURACION: seguridad"));
        QVERIFY(!logs.first().contains("739182"));
    }

    void pinRemovedOnServerIsForgotten() {
        const QString seguridad = QStringLiteral("seguridad");
        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        // The server's settings after the PIN was taken away there: the key is absent and the
        // configured flag is false.
        Json sinPin = kSeguridad;
        sinPin.erase("pin_critico");
        sinPin["pin_critico_configurado"] = false;
        servidor(QStringLiteral("ok"), sinPin);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));

        // The secure-store entry goes together with the digest. If either stayed, the removed PIN
        // would still be accepted or handed back without connection.
        QCOMPARE(pinSeguro(7), std::optional<QString>());
        QVERIFY(!pinCritico(QStringLiteral("739182")));
        QCOMPARE(cacheTexto(7, seguridad), QString::fromStdString(sinPin.dump()));
    }

    // The digest is derived only when the PIN changed, and never on the
    // window's thread.
    void criticalPinDigestOnlyWhenThePinChanged() {
        const QString seguridad = QStringLiteral("seguridad");
        // Digests are computed off the main thread, so the observer can be called from several
        // threads and guards the list while it appends.
        QMutex cerrojo;
        QList<QThread *> hilos;
        DigestPin::_observarCalculosParaPruebas([&] {
            const QMutexLocker bloqueo(&cerrojo);
            hilos << QThread::currentThread();
        });

        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        const QString primero = hashGuardado(7);
        QVERIFY(pinCritico(QStringLiteral("739182")));

        // A read and a save bringing the same PIN must keep the stored digest text; the PIN is
        // checked against it and not derived anew.
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        QCoro::waitFor(ConfigSyncService::guardarModulo(kSeguridad, seguridad));
        QCOMPARE(hashGuardado(7), primero);

        Json otro = kSeguridad;
        otro["pin_critico"] = "246810";
        servidor(QStringLiteral("ok"), otro);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        // A changed PIN does replace the digest, and from then on the former PIN is refused.
        QVERIFY(hashGuardado(7) != primero);
        QVERIFY(pinCritico(QStringLiteral("246810")));
        QVERIFY(!pinCritico(QStringLiteral("739182")));

        servidor(QStringLiteral("apagado"));
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));

        // Removed before the list and the mutex it refers to go out of scope, and before the list
        // is read without the lock.
        DigestPin::_observarCalculosParaPruebas({});
        // The lower bound keeps the loop below from passing on an empty or nearly empty list,
        // which would say nothing about threads.
        QVERIFY(hilos.size() >= 5);
        for (QThread *hilo : hilos)
            QVERIFY(hilo != QCoreApplication::instance()->thread());
    }

    // A "pin_critico_hash" row as earlier versions wrote it still answers, and
    // a read bringing the same PIN keeps it.
    void criticalPinHashStoredEarlierStillMatches() {
        const QString seguridad = QStringLiteral("seguridad");
        const QString antiguo = QStringLiteral(
            "pbkdf2_sha256$100000$ZGVmZ2hpamtsbW5vcHFycw==$e+z21xfXqBeeVVyhUBkX+ikfo150UiKna1BaLvz7+wM=");
        // Stored directly, so the digest text under test does not come from the code that derives
        // new ones.
        Db::guardarCache(Json{{"usar_pin_critico", true}, {"pin_critico_hash", antiguo.toStdString()}}, 7, seguridad);
        QVERIFY(pinCritico(QStringLiteral("739182")));
        QVERIFY(!pinCritico(QStringLiteral("739183")));

        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        // The read brings the same PIN in clear and finds that it fits the stored text, so the row
        // keeps that text unchanged.
        QCOMPARE(hashGuardado(7), antiguo);
    }

    // The shared helper supplies the rows, each with the index of the byte to alter.
    void criticalPinDigestWithOneByteChanged_data() { filasDeUnByteCambiado(); }
    void criticalPinDigestWithOneByteChanged() {
        QFETCH(int, indice);
        const QString seguridad = QStringLiteral("seguridad");
        servidor(QStringLiteral("ok"), kSeguridad);
        QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        QVERIFY(pinCritico(QStringLiteral("739182")));

        // The row is read, altered in its digest alone and stored again, so a refusal afterwards
        // can come only from that one byte.
        Json fila = *Db::obtenerCache(7, seguridad);
        fila["pin_critico_hash"] = conByteCambiado(hashGuardado(7), indice).toStdString();
        Db::guardarCache(fila, 7, seguridad);

        QVERIFY(!pinCritico(QStringLiteral("739182")));
        // Nor is the secure store's PIN handed out against it.
        servidor(QStringLiteral("apagado"));
        const Json r = QCoro::waitFor(ConfigSyncService::obtenerModulo(Json::object(), seguridad));
        // The PIN in the secure store is still right, but it is handed out only when it fits the
        // row's digest, which it no longer does.
        QVERIFY(!r.at("data").contains("pin_critico"));
    }

    void cleanupTestCase() {
        // The callback points to this object, so it is removed before the object goes away; later
        // log lines no longer reach it.
        _fijarSalidaLog({});
        LocalDb::cerrarTodas();
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included below it for the slots to be found and linked.
BOTICEL_PRUEBA_GUILESS_MAIN(TestConfigSync)
#include "test_config_sync.moc"
