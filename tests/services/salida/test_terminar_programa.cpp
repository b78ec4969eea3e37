// The program's end with work still running beside the window's thread: a
// reply the server holds on the network thread, a job on the pool and a
// store write the pool holds. Once terminarPrograma() returns, all of it is
// over: the job ran to its end, the write is whole on disk, no store is open,
// the held request's connection is closed, and nothing is sent afterwards.

#include "core/aparte.h"
#include "services/actualizacion/pc_update_service.h"
#include "services/almacenes/local_db.h"
#include "services/api/hilo_red.h"
#include "services/salida/terminar_programa.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace {

const QString kArchivo = QStringLiteral("salida.db");

QList<QStringList> esquema() {
    return {{QStringLiteral("CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT NOT NULL)")}};
}

HttpRequest pedido(const StandInServer &server, const QString &ruta) {
    HttpRequest request;
    request.request = QNetworkRequest(QUrl(server.origin() + ruta));
    return request;
}

// The rows of the file, read by a connection of the test's own.
QStringList notasEnDisco(const QString &ruta) {
    QStringList textos;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba:lectura"));
        db.setDatabaseName(ruta);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT texto FROM notas ORDER BY id"));
            while (q.next())
                textos << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prueba:lectura"));
    return textos;
}

// Reads the published build and tells when it returned.
QCoro::Task<> leerVersion(std::shared_ptr<bool> volvio) {
    co_await PcUpdateService::obtenerVersionPublicada();
    *volvio = true;
}

} // namespace

class TestTerminarPrograma final : public QObject {
    Q_OBJECT

private slots:
    void todoTerminaAntesDeLaAplicacion() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        LocalDb::fijarCarpeta(carpeta.path());
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/api/lento"), ScriptedReply::json(Json{{"ok", true}}));
        server.hold(QStringLiteral("/api/lento"));

        // A request on the network thread, held by the server.
        auto respondida = std::make_shared<bool>(false);
        red::enviar(pedido(server, QStringLiteral("/api/lento")), {}, nullptr,
                    [respondida](red::Llegada) { *respondida = true; });
        QTRY_COMPARE(server.heldCount(QStringLiteral("/api/lento")), 1);

        // A store write and a job the pool still runs.
        const QSqlDatabase db = LocalDb::abrir(kArchivo, esquema());
        LocalDb::ejecutarAparte(db, QStringLiteral("nota"), QStringLiteral("INSERT INTO notas (texto) VALUES (?)"),
                                {QStringLiteral("escrita al salir")}, {});
        auto terminado = std::make_shared<std::atomic<bool>>(false);
        aparte::piscina().start([terminado] {
            QThread::msleep(200);
            terminado->store(true);
        });

        salida::terminarPrograma();

        QVERIFY(terminado->load());
        QCOMPARE(aparte::piscina().activeThreadCount(), 0);
        for (const QString &nombre : QSqlDatabase::connectionNames())
            QVERIFY2(!nombre.startsWith(QStringLiteral("boticel")), qPrintable(nombre));
        QCOMPARE(notasEnDisco(QDir(carpeta.path()).filePath(kArchivo)), QStringList{QStringLiteral("escrita al salir")});
        // The held request was aborted on its thread: its connection closes.
        QTRY_COMPARE(server.openConnections(), 0);
        QVERIFY(!*respondida);

        // Nothing starts the network thread again: a request fails at once.
        std::optional<red::Llegada> despues;
        red::enviar(pedido(server, QStringLiteral("/api/despues")), {}, nullptr,
                    [&despues](red::Llegada l) { despues = std::move(l); });
        QVERIFY(despues);
        QCOMPARE(despues->error, QNetworkReply::OperationCanceledError);
        QVERIFY(!despues->status.isValid());
        QCOMPARE(server.count(QStringLiteral("/api/despues")), 0);
    }

    // A request of its own (the update check's, outside the shared client)
    // that the server holds as the program ends: its manager goes with the
    // application's, its connection closes, and its coroutine is never
    // resumed.
    void peticionPropiaTerminaConElPrograma() {
        StandInServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/manifiesto.json"), ScriptedReply::json(Json{{"version", "9.9.9"}}));
        server.hold(QStringLiteral("/manifiesto.json"));
        const QString direccion = server.origin() + QStringLiteral("/manifiesto.json");
        PcUpdateService::entorno().direccionManifiesto = [direccion] { return direccion; };
        auto volvio = std::make_shared<bool>(false);
        leerVersion(volvio);
        QTRY_COMPARE(server.heldCount(QStringLiteral("/manifiesto.json")), 1);
        QCOMPARE(server.openConnections(), 1);

        salida::terminarPrograma();

        QTRY_COMPARE(server.openConnections(), 0);
        QVERIFY(!*volvio);
        QVERIFY(QCoreApplication::instance()->findChildren<QNetworkAccessManager *>().isEmpty());
        PcUpdateService::_restablecer();
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestTerminarPrograma)
#include "test_terminar_programa.moc"
