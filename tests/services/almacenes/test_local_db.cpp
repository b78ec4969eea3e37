/*
 * Checks the store of local SQLite files: migration by steps, transactions, kept statements,
 * writes on the pool and the cause given for a failure. Each test gets its own temporary folder,
 * and the stores are closed after it before that folder is replaced. Locks are made by a second
 * connection that goes around LocalDb. The executable can also play a second program: started
 * again with a special argument, it opens the store, writes one row and ends, which lets one test
 * race real processes over the same file.
 */
#include "services/almacenes/local_db.h"
#include "support/principal_pruebas.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Passed by programasJuntosMigranUnaVez and recognised by principalLocalDb, which then writes a
// row instead of running the tests.
const QString kComoOtroPrograma = QStringLiteral("--abrir-como-otro-programa");

// Each inner list is one migration step, and the stored version is the number of steps applied: 3
// here. The tests lean on `texto` being NOT NULL to make an insert fail, and on `autor` and
// `etiquetas` to show that the later steps ran.
QList<QStringList> esquema() {
    return {
        {QStringLiteral("CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT NOT NULL)")},
        {QStringLiteral("ALTER TABLE notas ADD COLUMN autor TEXT")},
        {QStringLiteral("CREATE TABLE etiquetas (nota_id INTEGER NOT NULL, etiqueta TEXT NOT NULL)")},
    };
}

// Another connection to the same file, as another program would hold it.
class OtraConexion final {
public:
    // The connection name is fixed, so only one of these may be alive at a time; a second one
    // would take over the first one's connection.
    explicit OtraConexion(const QString &ruta) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre());
        db.setDatabaseName(ruta);
        QVERIFY(db.open());
    }
    ~OtraConexion() {
        {
            // The handle must be gone before removeDatabase, which otherwise warns that the
            // connection is still in use; hence the inner block. Passing false keeps the lookup
            // from opening the connection again.
            QSqlDatabase db = QSqlDatabase::database(nombre(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(nombre());
    }
    OtraConexion(const OtraConexion &) = delete;
    OtraConexion &operator=(const OtraConexion &) = delete;

    bool ejecutar(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(nombre(), false));
        return q.exec(sql);
    }

private:
    static QString nombre() { return QStringLiteral("prueba:otra"); }
};

// What a second program does at its start: open the store and write to it.
int abrirComoOtroPrograma(const QString &carpeta) {
    LocalDb::fijarCarpeta(carpeta);
    try {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("juntos.db"), esquema());
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto, autor) VALUES (?, ?)"),
                          {QStringLiteral("primera"), QString::number(QCoreApplication::applicationPid())});
    } catch (const LocalDbError &e) {
        // The parent test forwards this error output and requires exit code 0, so a failure here
        // shows up there with its reason.
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

class TestLocalDb final : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        LocalDb::fijarCarpeta(dir->path());
    }
    void cleanup() {
        // The stores close before the next init deletes this folder. The busy wait is restored
        // because some tests shorten it, and it would otherwise carry over to the next one.
        LocalDb::cerrarTodas();
        LocalDb::fijarEsperaOcupada(LocalDb::kEsperaOcupada);
    }

    void migratesOnceAndKeepsRowsAcrossReopen() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("notas.db"), esquema());
        // The quote and the SQL inside the text are there to show that values are bound, not
        // pasted into the statement: they come back unchanged and the table survives.
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto, autor) VALUES (?, ?)"),
                          {QStringLiteral("hola'); DROP TABLE notas; --"), QStringLiteral("ana")});
        LocalDb::cerrarTodas();

        // Reopening has to read the version from the file. If the steps ran again, the first would
        // fail because `notas` already exists.
        db = LocalDb::abrir(QStringLiteral("notas.db"), esquema());
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT texto, autor FROM notas"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("hola'); DROP TABLE notas; --"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("ana"));
        QSqlQuery v = LocalDb::ejecutar(db, QStringLiteral("SELECT version FROM esquema_version"));
        QVERIFY(v.next());
        QCOMPARE(v.value(0).toInt(), 3);
    }

    // A file an older program left at version 1 gets only the steps after it.
    void migratesFromAnOlderVersion() {
        // mid(0, 1) passes only the first step, leaving the file at version 1. The second opening
        // adds `autor` and `etiquetas`, which the two inserts need; repeating step one would fail
        // on the existing table.
        LocalDb::abrir(QStringLiteral("vieja.db"), esquema().mid(0, 1));
        LocalDb::cerrarTodas();
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("vieja.db"), esquema());
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto, autor) VALUES ('a', 'b')"));
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO etiquetas (nota_id, etiqueta) VALUES (1, 'x')"));
    }

    void failedTransactionLeavesNothing() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("tx.db"), esquema());
        QVERIFY_THROWS_EXCEPTION(
            LocalDbError, LocalDb::enTransaccion(db, [&] {
                LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto) VALUES (?)"), {QStringLiteral("a")});
                // An empty QVariant binds NULL, which `texto` refuses. The first insert was valid,
                // so a count of 0 proves it was rolled back with this one.
                LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto) VALUES (?)"), {QVariant()});
            }));
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT COUNT(*) FROM notas"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A kept statement runs again with new values, a failed run leaves it
    // usable, and once the store is closed it goes to the file opened next.
    void sentenciaGuardada() {
        const QString sql = QStringLiteral("INSERT INTO notas (texto, autor) VALUES (?, ?)");
        auto notas = [](const QSqlDatabase &db) {
            QStringList filas;
            QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT texto, autor FROM notas ORDER BY id"));
            while (q.next())
                filas << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
            return filas;
        };
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("guardada.db"), esquema());
        LocalDb::ejecutarPreparada(db, sql, {QStringLiteral("a"), QStringLiteral("ana")});
        // Fails on the NULL with the very same SQL text. The insert of "b" that follows shows the
        // kept statement was left ready for new values.
        QVERIFY_THROWS_EXCEPTION(LocalDbError, LocalDb::ejecutarPreparada(db, sql, {QVariant(), QStringLiteral("x")}));
        LocalDb::ejecutarPreparada(db, sql, {QStringLiteral("b"), QStringLiteral("beto")});
        QCOMPARE(notas(db), (QStringList{QStringLiteral("a/ana"), QStringLiteral("b/beto")}));

        QTemporaryDir otra;
        QVERIFY(otra.isValid());
        // The same file name now means a different file. A kept statement still tied to the first
        // one would put "caro" there, which the two final comparisons would reveal.
        LocalDb::fijarCarpeta(otra.path());
        db = LocalDb::abrir(QStringLiteral("guardada.db"), esquema());
        LocalDb::ejecutarPreparada(db, sql, {QStringLiteral("c"), QStringLiteral("caro")});
        QCOMPARE(notas(db), QStringList{QStringLiteral("c/caro")});
        // Goes back to the first folder, to check that it still holds only its two rows and so
        // that LocalDb no longer points at `otra` when that folder is deleted.
        LocalDb::fijarCarpeta(dir->path());
        QCOMPARE(notas(LocalDb::abrir(QStringLiteral("guardada.db"), esquema())),
                 (QStringList{QStringLiteral("a/ana"), QStringLiteral("b/beto")}));
    }

    // Writes on the pool run one at a time in the order asked, a newer one
    // of the same key takes the place of one still waiting, a failure reaches
    // the window's thread and the writes after it still run; closing the
    // stores waits for them all.
    void escriturasAparteEnOrden() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("aparte.db"), esquema());
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO notas (id, texto) VALUES (?, ?)");
        // Large, so the window's thread asks the next ones while it is written.
        const QString larga(4 << 20, QLatin1Char('x'));
        QStringList fallos;
        std::vector<Qt::HANDLE> hilosFallo;
        auto alFallar = [&](const QString &error) {
            fallos << error;
            hilosFallo.push_back(QThread::currentThreadId());
        };
        // Each key gets a large write and then a short one, with a failing write in between.
        // INSERT OR REPLACE makes the last text asked for an id win, whether the earlier write ran
        // or was replaced while waiting: row 1 ends as "segunda" and row 2 as "tercera".
        LocalDb::ejecutarAparte(db, QStringLiteral("1"), sql, {1, larga}, alFallar);
        LocalDb::ejecutarAparte(db, QStringLiteral("1"), sql, {1, QStringLiteral("segunda")}, alFallar);
        LocalDb::ejecutarAparte(db, QStringLiteral("2"), sql, {2, larga}, alFallar);
        LocalDb::ejecutarAparte(db, QStringLiteral("mal"), QStringLiteral("INSERT INTO no_existe VALUES (?)"), {1},
                                alFallar);
        LocalDb::ejecutarAparte(db, QStringLiteral("2"), sql, {2, QStringLiteral("tercera")}, alFallar);
        // Lets go of this handle first, because Qt complains when a connection is removed while a
        // copy of it is still held.
        db = QSqlDatabase();
        LocalDb::cerrarTodas();

        db = LocalDb::abrir(QStringLiteral("aparte.db"), esquema());
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT id, texto FROM notas ORDER BY id"));
        QStringList filas;
        while (q.next())
            filas << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
        // Nothing but cerrarTodas has waited for the pool, so finding both final texts shows that
        // closing let the pending writes finish.
        QCOMPARE(filas, (QStringList{QStringLiteral("1/segunda"), QStringLiteral("2/tercera")}));
        // The failed write has already run, but its report is queued for this thread, whose event
        // loop has not turned yet. QTRY_COMPARE then runs the loop and the report arrives, on this
        // thread.
        QVERIFY(fallos.isEmpty());
        QTRY_COMPARE(fallos.size(), 1);
        QVERIFY2(fallos.front().contains(QLatin1String("no_existe")), qPrintable(fallos.front()));
        QCOMPARE(hilosFallo.front(), QThread::currentThreadId());
    }

    void badStatementThrows() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("mal.db"), esquema());
        QVERIFY_THROWS_EXCEPTION(LocalDbError, LocalDb::ejecutar(db, QStringLiteral("SELECT * FROM no_existe")));
    }

    // A lock held while the store first opens fails that opening only: once
    // the lock is gone the next call migrates and works.
    void aperturaBloqueadaSeReintenta() {
        // With a wait of 50 ms the blocked opening gives up quickly instead of lasting the usual
        // busy wait.
        LocalDb::fijarEsperaOcupada(std::chrono::milliseconds(50));
        {
            OtraConexion otra(dir->filePath(QStringLiteral("bloqueada.db")));
            // An exclusive transaction keeps other connections from writing, so the store cannot
            // run its migration until the ROLLBACK.
            QVERIFY(otra.ejecutar(QStringLiteral("BEGIN EXCLUSIVE")));
            try {
                LocalDb::abrir(QStringLiteral("bloqueada.db"), esquema());
                QFAIL("the store opened under another program's lock");
            } catch (const LocalDbError &e) {
                QCOMPARE(e.causa(), LocalDbError::Causa::bloqueada);
            }
            QVERIFY(otra.ejecutar(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("bloqueada.db"), esquema());
        // Uses `autor`, which comes from the second step, so it works only if the migration
        // blocked earlier was carried out in full this time.
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto, autor) VALUES ('a', 'b')"));
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT COUNT(*) FROM notas"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // `forma` picks how the failure is provoked and `causa` is the one the error must report.
    void causaDeLaFalla_data() {
        QTest::addColumn<QString>("forma");
        QTest::addColumn<LocalDbError::Causa>("causa");
        QTest::newRow("read-only") << "solo lectura" << LocalDbError::Causa::soloLectura;
        QTest::newRow("damaged") << "danada" << LocalDbError::Causa::danada;
        QTest::newRow("locked") << "bloqueada" << LocalDbError::Causa::bloqueada;
        QTest::newRow("other") << "otra" << LocalDbError::Causa::otra;
    }
    void causaDeLaFalla() {
        QFETCH(QString, forma);
        QFETCH(LocalDbError::Causa, causa);
        const QString ruta = dir->filePath(QStringLiteral("causa.db"));
        // 4096 bytes of 'x' do not begin with the SQLite header, so the file is not taken for a
        // database. The inner scope closes it, and so flushes it, before the store opens it.
        if (forma == QLatin1String("danada")) {
            QFile archivo(ruta);
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            archivo.write(QByteArray(4096, 'x'));
        } else {
            // The other cases need the tables in place beforehand, so that the failure is the one
            // intended and not a missing table.
            LocalDb::abrir(QStringLiteral("causa.db"), esquema());
        }
        std::unique_ptr<OtraConexion> otra;
        if (forma == QLatin1String("bloqueada")) {
            // Closing first makes the next abrir open the file again under the lock. Whether that
            // call or the insert fails, both are inside the try.
            LocalDb::cerrarTodas();
            LocalDb::fijarEsperaOcupada(std::chrono::milliseconds(50));
            otra = std::make_unique<OtraConexion>(ruta);
            QVERIFY(otra->ejecutar(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        try {
            QSqlDatabase db = LocalDb::abrir(QStringLiteral("causa.db"), esquema());
            // query_only makes SQLite refuse writes on this connection while the file itself stays
            // writable, so the case does not depend on file permissions.
            if (forma == QLatin1String("solo lectura"))
                LocalDb::ejecutar(db, QStringLiteral("PRAGMA query_only = ON"));
            // A NULL in `texto` breaks a constraint, which is neither a lock, nor damage, nor a
            // read-only store, and so must be reported as `otra`.
            const QString sql = forma == QLatin1String("otra")
                                    ? QStringLiteral("INSERT INTO notas (texto) VALUES (NULL)")
                                    : QStringLiteral("INSERT INTO notas (texto) VALUES ('a')");
            LocalDb::ejecutar(db, sql);
            QFAIL("the write went through");
        } catch (const LocalDbError &e) {
            QCOMPARE(e.causa(), causa);
        }
        if (otra)
            QVERIFY(otra->ejecutar(QStringLiteral("ROLLBACK")));
    }

    // Programs started together migrate the file once between them: every
    // one of them opens it and writes its first row.
    void programasJuntosMigranUnaVez() {
        // Which program gets to the file first varies from run to run, so the race is repeated
        // with 8 pairs, each in a new folder where the migration starts from nothing.
        constexpr int kParejas = 8;
        for (int pareja = 0; pareja < kParejas; ++pareja) {
            QTemporaryDir carpeta;
            QVERIFY(carpeta.isValid());
            std::vector<std::unique_ptr<QProcess>> programas;
            {
                // Both wait on this lock, then race for the file at once.
                OtraConexion otra(carpeta.filePath(QStringLiteral("juntos.db")));
                QVERIFY(otra.ejecutar(QStringLiteral("BEGIN EXCLUSIVE")));
                for (int i = 0; i < 2; ++i) {
                    auto programa = std::make_unique<QProcess>();
                    programa->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    // The program holds other tests: the first argument names this one.
                    programa->start(QCoreApplication::applicationFilePath(),
                                    {QCoreApplication::applicationName(), kComoOtroPrograma, carpeta.path()});
                    // Tells only that the process is running, not that it has reached the lock.
                    QVERIFY(programa->waitForStarted(20000));
                    programas.push_back(std::move(programa));
                }
                QVERIFY(otra.ejecutar(QStringLiteral("ROLLBACK")));
            }
            for (auto &programa : programas) {
                QVERIFY(programa->waitForFinished(30000));
                QCOMPARE(programa->exitStatus(), QProcess::NormalExit);
                // Exit code 0 means that both the opening and the insert worked. Had the second
                // program repeated the first step, it would have failed on the existing table and
                // ended with 1.
                QCOMPARE(programa->exitCode(), 0);
            }
            LocalDb::fijarCarpeta(carpeta.path());
            {
                // One row from each program makes 2. The block ends the query before the stores
                // are closed.
                QSqlQuery q = LocalDb::ejecutar(LocalDb::abrir(QStringLiteral("juntos.db"), esquema()),
                                                QStringLiteral("SELECT COUNT(*) FROM notas"));
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toInt(), 2);
            }
            // Must come before the end of the iteration, when `carpeta` deletes the folder holding
            // the open file.
            LocalDb::cerrarTodas();
        }
    }
};

namespace {

int principalLocalDb(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Only the flag followed by a folder selects the second role; any other arguments go to QTest.
    // This is decided before the test object exists, so the second program never runs a test or
    // starts programs of its own.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == kComoOtroPrograma)
        return abrirComoOtroPrograma(QString::fromLocal8Bit(argv[2]));
    TestLocalDb prueba;
    return QTest::qExec(&prueba, argc, argv);
}

} // namespace

BOTICEL_PRUEBA_PROPIA(principalLocalDb)

#include "test_local_db.moc"
