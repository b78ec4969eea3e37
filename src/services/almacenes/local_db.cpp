#include "services/almacenes/local_db.h"

#include <QDir>
#include <QSqlError>
#include <QStandardPaths>

namespace {

QString &carpetaFijada() {
    static QString carpeta;
    return carpeta;
}

QStringList &conexionesAbiertas() {
    static QStringList nombres;
    return nombres;
}

QString nombreConexion(const QString &archivo) { return QStringLiteral("boticel:") + archivo; }

int versionActual(const QSqlDatabase &db) {
    LocalDb::ejecutar(db, QStringLiteral("CREATE TABLE IF NOT EXISTS esquema_version (version INTEGER NOT NULL)"));
    QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT version FROM esquema_version LIMIT 1"));
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace

QString LocalDb::carpeta() {
    if (!carpetaFijada().isEmpty())
        return carpetaFijada();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void LocalDb::fijarCarpeta(const QString &carpeta) {
    cerrarTodas();
    carpetaFijada() = carpeta;
}

QSqlDatabase LocalDb::abrir(const QString &archivo, const QList<QStringList> &migraciones) {
    const QString nombre = nombreConexion(archivo);
    if (QSqlDatabase::contains(nombre)) {
        QSqlDatabase db = QSqlDatabase::database(nombre, false);
        if (db.isOpen())
            return db;
    }

    const QString dir = carpeta();
    if (!QDir().mkpath(dir))
        throw LocalDbError("SqliteException: no se pudo crear la carpeta " + dir.toStdString());
    QSqlDatabase db = QSqlDatabase::contains(nombre) ? QSqlDatabase::database(nombre, false)
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
    db.setDatabaseName(QDir(dir).filePath(archivo));
    if (!db.open())
        throw LocalDbError("SqliteException: no se pudo abrir " + archivo.toStdString() + ": " +
                           db.lastError().text().toStdString());
    if (!conexionesAbiertas().contains(nombre))
        conexionesAbiertas().append(nombre);
    // A write-ahead log makes each commit one append and one sync instead of
    // a journal written, synced and deleted; FULL keeps every commit durable
    // once it returns (an upload marks each sent sale before the next goes).
    ejecutar(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    ejecutar(db, QStringLiteral("PRAGMA synchronous = FULL"));

    const int version = versionActual(db);
    for (int v = version; v < migraciones.size(); ++v) {
        enTransaccion(db, [&] {
            for (const QString &sql : migraciones.at(v))
                ejecutar(db, sql);
            ejecutar(db, QStringLiteral("DELETE FROM esquema_version"));
            ejecutar(db, QStringLiteral("INSERT INTO esquema_version (version) VALUES (?)"), {v + 1});
        });
    }
    return db;
}

QSqlQuery LocalDb::ejecutar(const QSqlDatabase &db, const QString &sql, const QVariantList &valores) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw LocalDbError("SqliteException: " + q.lastError().text().toStdString());
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        throw LocalDbError("SqliteException: " + q.lastError().text().toStdString());
    return q;
}

void LocalDb::confirmar(QSqlDatabase &db) {
    if (!db.commit())
        throw LocalDbError("SqliteException: no se pudo confirmar: " + db.lastError().text().toStdString());
}

void LocalDb::cerrarTodas() {
    for (const QString &nombre : std::as_const(conexionesAbiertas())) {
        {
            QSqlDatabase db = QSqlDatabase::database(nombre, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(nombre);
    }
    conexionesAbiertas().clear();
}
