#include "services/almacenes/local_db.h"

#include "core/aparte.h"

#include "core/archivo_privado.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {

QString &carpetaFijada() {
    static QString carpeta;
    return carpeta;
}

std::chrono::milliseconds &esperaOcupada() {
    static std::chrono::milliseconds espera = LocalDb::kEsperaOcupada;
    return espera;
}

QStringList &conexionesAbiertas() {
    static QStringList nombres;
    return nombres;
}

QString nombreConexion(const QString &archivo) { return QStringLiteral("boticel:") + archivo; }

// The kept statements of each open connection, by their text. Never freed at
// exit: a statement must not outlive the driver it was prepared on.
QHash<QString, QHash<QString, QSqlQuery>> &preparadas() {
    static auto *porConexion = new QHash<QString, QHash<QString, QSqlQuery>>;
    return *porConexion;
}

// SQLite's primary result codes, as the driver reports them.
constexpr int kOcupada = 5;
constexpr int kBloqueada = 6;
constexpr int kSoloLectura = 8;
constexpr int kCorrupta = 11;
constexpr int kNoEsBase = 26;

LocalDbError::Causa causaDe(const QSqlError &error) {
    bool numero = false;
    const int codigo = error.nativeErrorCode().toInt(&numero) & 0xff;
    if (numero) {
        switch (codigo) {
        case kOcupada:
        case kBloqueada:
            return LocalDbError::Causa::bloqueada;
        case kSoloLectura:
            return LocalDbError::Causa::soloLectura;
        case kCorrupta:
        case kNoEsBase:
            return LocalDbError::Causa::danada;
        default:
            break;
        }
    }
    const QString texto = error.databaseText().toLower();
    if (texto.contains(QLatin1String("readonly")) || texto.contains(QLatin1String("read-only")))
        return LocalDbError::Causa::soloLectura;
    if (texto.contains(QLatin1String("locked")) || texto.contains(QLatin1String("busy")))
        return LocalDbError::Causa::bloqueada;
    if (texto.contains(QLatin1String("malformed")) || texto.contains(QLatin1String("not a database")))
        return LocalDbError::Causa::danada;
    return LocalDbError::Causa::otra;
}

// The version the file holds; 0 when it has no version table yet. Reads
// only, so an up-to-date store opens without taking the write lock.
int versionGuardada(const QSqlDatabase &db) {
    QSqlQuery tabla = LocalDb::ejecutar(
        db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'esquema_version'"));
    if (!tabla.next())
        return 0;
    QSqlQuery q = LocalDb::ejecutar(db, QStringLiteral("SELECT version FROM esquema_version LIMIT 1"));
    return q.next() ? q.value(0).toInt() : 0;
}

// The version is read again under the write lock: another program may have
// migrated the file since the first read.
void migrar(const QSqlDatabase &db, const QList<QStringList> &migraciones) {
    if (versionGuardada(db) >= migraciones.size())
        return;
    LocalDb::ejecutar(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        LocalDb::ejecutar(db, QStringLiteral("CREATE TABLE IF NOT EXISTS esquema_version (version INTEGER NOT NULL)"));
        const int version = versionGuardada(db);
        for (int v = version; v < migraciones.size(); ++v) {
            for (const QString &sql : migraciones.at(v))
                LocalDb::ejecutar(db, sql);
        }
        if (version < migraciones.size()) {
            LocalDb::ejecutar(db, QStringLiteral("DELETE FROM esquema_version"));
            LocalDb::ejecutar(db, QStringLiteral("INSERT INTO esquema_version (version) VALUES (?)"),
                              {static_cast<int>(migraciones.size())});
        }
        LocalDb::ejecutar(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Opens `db` on the file at `ruta` as every store connection is opened;
// `archivo` names it in the error.
void abrirConAjustes(QSqlDatabase &db, const QString &ruta, std::chrono::milliseconds espera, const QString &archivo) {
    db.setDatabaseName(ruta);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(espera.count()));
    if (!db.open())
        throw LocalDbError("SqliteException: no se pudo abrir " + archivo.toStdString() + ": ", db.lastError());
    // A write-ahead log makes each commit one append and one sync instead
    // of a journal written, synced and deleted; FULL keeps every commit
    // durable once it returns (an upload marks each sent sale before the
    // next goes). The switch needs the file to itself: while another
    // program opens it too, this run keeps the old journal, as durable.
    try {
        LocalDb::ejecutar(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const LocalDbError &) {
    }
    LocalDb::ejecutar(db, QStringLiteral("PRAGMA synchronous = FULL"));
}

void olvidarConexion(const QString &nombre) {
    preparadas().remove(nombre);
    {
        QSqlDatabase db = QSqlDatabase::database(nombre, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    conexionesAbiertas().removeAll(nombre);
}

} // namespace

LocalDbError::LocalDbError(const std::string &prefijo, const QSqlError &error)
    : std::runtime_error(prefijo + error.text().toStdString()), _causa(causaDe(error)) {}

QString LocalDb::carpeta() {
    if (!carpetaFijada().isEmpty())
        return carpetaFijada();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void LocalDb::fijarCarpeta(const QString &carpeta) {
    cerrarTodas();
    carpetaFijada() = carpeta;
}

void LocalDb::fijarEsperaOcupada(std::chrono::milliseconds espera) {
    esperaOcupada() = espera;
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
        throw LocalDbError("SqliteException: no se pudo crear la carpeta " + dir.toStdString(),
                           LocalDbError::Causa::soloLectura);
    std::optional<LocalDbError> fallo;
    {
        QSqlDatabase db = QSqlDatabase::contains(nombre) ? QSqlDatabase::database(nombre, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        if (!conexionesAbiertas().contains(nombre))
            conexionesAbiertas().append(nombre);
        // Only this user may read the stores: they hold sales and customers.
        archivo_privado::restringirCarpeta(dir);
        const QString ruta = QDir(dir).filePath(archivo);
        archivo_privado::crearPrivado(ruta);
        try {
            abrirConAjustes(db, ruta, esperaOcupada(), archivo);
            migrar(db, migraciones);
            return db;
        } catch (const LocalDbError &e) {
            fallo = e;
        }
    }
    // A half-opened store would answer "no such table" for the rest of the run.
    olvidarConexion(nombre);
    throw *fallo;
}

QSqlQuery LocalDb::ejecutar(const QSqlDatabase &db, const QString &sql, const QVariantList &valores) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw LocalDbError("SqliteException: ", q.lastError());
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec())
        throw LocalDbError("SqliteException: ", q.lastError());
    return q;
}

void LocalDb::ejecutarPreparada(const QSqlDatabase &db, const QString &sql, const QVariantList &valores) {
    QHash<QString, QSqlQuery> &deConexion = preparadas()[db.connectionName()];
    auto guardada = deConexion.find(sql);
    if (guardada == deConexion.end()) {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw LocalDbError("SqliteException: ", q.lastError());
        guardada = deConexion.insert(sql, std::move(q));
    }
    QSqlQuery &q = *guardada;
    for (qsizetype i = 0; i < valores.size(); ++i)
        q.bindValue(static_cast<int>(i), valores[i]);
    const bool hecho = q.exec();
    const QSqlError error = q.lastError();
    // Reset, so the kept statement holds no lock between runs.
    q.finish();
    if (!hecho)
        throw LocalDbError("SqliteException: ", error);
}

void LocalDb::confirmar(QSqlDatabase &db) {
    if (!db.commit())
        throw LocalDbError("SqliteException: no se pudo confirmar: ", db.lastError());
}

namespace {

struct EscrituraAparte {
    QString ruta;
    QString clave;
    QString sql;
    QVariantList valores;
    std::function<void(const QString &)> alFallar;
    std::chrono::milliseconds espera;
};

// The writes waiting for the pool, and whether one is running.
struct EscriturasAparte {
    std::mutex cerrojo;
    std::condition_variable terminadas;
    std::deque<EscrituraAparte> cola;
    bool escribiendo = false;
};

// Never freed: a write may still run while the program's statics go.
EscriturasAparte &escriturasAparte() {
    static auto *e = new EscriturasAparte;
    return *e;
}

void escribirAparte(const EscrituraAparte &escritura) {
    static std::atomic<quint64> siguiente{0};
    const QString nombre = QStringLiteral("boticel-aparte:%1").arg(siguiente.fetch_add(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        try {
            abrirConAjustes(db, escritura.ruta, escritura.espera, escritura.ruta);
            LocalDb::ejecutar(db, escritura.sql, escritura.valores);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    if (!error.isEmpty() && escritura.alFallar) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [alFallar = escritura.alFallar, error] { alFallar(error); }, Qt::QueuedConnection);
    }
}

// Takes the waiting writes one by one; called while one runs, it leaves them to that one.
void escribirPendientes() {
    EscriturasAparte &e = escriturasAparte();
    std::unique_lock<std::mutex> bloqueo(e.cerrojo);
    if (e.escribiendo)
        return;
    e.escribiendo = true;
    while (!e.cola.empty()) {
        const EscrituraAparte escritura = std::move(e.cola.front());
        e.cola.pop_front();
        bloqueo.unlock();
        escribirAparte(escritura);
        bloqueo.lock();
    }
    e.escribiendo = false;
    e.terminadas.notify_all();
}

} // namespace

void LocalDb::ejecutarAparte(const QSqlDatabase &db, const QString &clave, const QString &sql, QVariantList valores,
                             std::function<void(const QString &)> alFallar) {
    EscrituraAparte escritura{.ruta = db.databaseName(),
                              .clave = clave,
                              .sql = sql,
                              .valores = std::move(valores),
                              .alFallar = std::move(alFallar),
                              .espera = esperaOcupada()};
    EscriturasAparte &e = escriturasAparte();
    {
        const std::lock_guard<std::mutex> bloqueo(e.cerrojo);
        const auto igual = [&](const EscrituraAparte &otra) {
            return otra.ruta == escritura.ruta && otra.clave == escritura.clave;
        };
        if (const auto vieja = std::find_if(e.cola.begin(), e.cola.end(), igual); vieja != e.cola.end()) {
            *vieja = std::move(escritura);
            return;
        }
        e.cola.push_back(std::move(escritura));
    }
    aparte::piscina().start(escribirPendientes);
}

void LocalDb::esperarAparte() {
    EscriturasAparte &e = escriturasAparte();
    std::unique_lock<std::mutex> bloqueo(e.cerrojo);
    e.terminadas.wait(bloqueo, [&] { return e.cola.empty() && !e.escribiendo; });
}

void LocalDb::cerrarTodas() {
    esperarAparte();
    for (const QString &nombre : QStringList(conexionesAbiertas()))
        olvidarConexion(nombre);
}
