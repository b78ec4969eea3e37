#include "services/almacenes/local_db.h"

#include <QTemporaryDir>
#include <QTest>

class TestLocalDb final : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    static QList<QStringList> esquema() {
        return {
            {QStringLiteral("CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT NOT NULL)")},
            {QStringLiteral("ALTER TABLE notas ADD COLUMN autor TEXT")},
        };
    }

private Q_SLOTS:
    void init() {
        QVERIFY(dir.isValid());
        LocalDb::fijarCarpeta(dir.path());
    }

    void migratesOnceAndKeepsRowsAcrossReopen() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("notas.db"), esquema());
        LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto, autor) VALUES (?, ?)"),
                          {QStringLiteral("hola'); DROP TABLE notas; --"), QStringLiteral("ana")});
        LocalDb::cerrarTodas();

        db = LocalDb::abrir(QStringLiteral("notas.db"), esquema());
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT texto, autor FROM notas"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("hola'); DROP TABLE notas; --"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("ana"));
        QSqlQuery v = LocalDb::ejecutar(db, QStringLiteral("SELECT version FROM esquema_version"));
        QVERIFY(v.next());
        QCOMPARE(v.value(0).toInt(), 2);
    }

    void failedTransactionLeavesNothing() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("tx.db"), esquema());
        QVERIFY_THROWS_EXCEPTION(LocalDbError, LocalDb::enTransaccion(db, [&] {
            LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto) VALUES (?)"), {QStringLiteral("a")});
            LocalDb::ejecutar(db, QStringLiteral("INSERT INTO notas (texto) VALUES (?)"), {QVariant()});
        }));
        QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT COUNT(*) FROM notas"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void badStatementThrows() {
        QSqlDatabase db = LocalDb::abrir(QStringLiteral("mal.db"), esquema());
        QVERIFY_THROWS_EXCEPTION(LocalDbError, LocalDb::ejecutar(db, QStringLiteral("SELECT * FROM no_existe")));
    }
};

QTEST_GUILESS_MAIN(TestLocalDb)
#include "test_local_db.moc"
