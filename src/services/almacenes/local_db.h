#pragma once

// The small SQLite layer under the local stores: one named connection per
// database file for the life of the process, a version table so a schema can
// grow, bound parameters only, and a transaction around multi-row changes.
// Failures throw LocalDbError; each store decides what a failure means.

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

class LocalDbError : public std::runtime_error {
public:
    // Why the file failed, in the terms a user can act on.
    enum class Causa {
        otra,
        soloLectura, // the file or its folder cannot be written
        danada,      // not a database, or a damaged one
        bloqueada,   // another connection kept it busy past the wait
    };

    explicit LocalDbError(const std::string &texto, Causa causa = Causa::otra)
        : std::runtime_error(texto), _causa(causa) {}
    // The text after `prefijo`, and the cause read from SQLite's own code.
    LocalDbError(const std::string &prefijo, const QSqlError &error);

    Causa causa() const { return _causa; }

private:
    Causa _causa;
};

class LocalDb final {
public:
    LocalDb() = delete;

    // The folder of the database files: the program's local data folder,
    // unless a test has set its own (which also closes every open store).
    static QString carpeta();
    static void fijarCarpeta(const QString &carpeta);

    // How long a statement waits for a file another connection keeps busy
    // before it fails; applies to stores opened afterwards.
    static constexpr std::chrono::milliseconds kEsperaOcupada{5000};
    static void fijarEsperaOcupada(std::chrono::milliseconds espera);

    // The open database of `archivo`, opened on first use. `migraciones[i]`
    // holds the statements that take the schema from version i to i + 1;
    // the version is read and the missing steps run inside one immediate
    // transaction, so two programs opening the file together migrate it
    // once. A failed opening leaves no connection behind: the next call
    // tries again.
    static QSqlDatabase abrir(const QString &archivo, const QList<QStringList> &migraciones);

    // Runs a statement without rows on the pool, on a connection of its own
    // to the store `db` (opened by `abrir`, so migrated): for a write too
    // large for the window's thread. Such writes run one at a time, in the
    // order asked; one of the same `clave` still waiting is replaced by the
    // newer. `alFallar` gets the error, on the window's thread.
    static void ejecutarAparte(const QSqlDatabase &db, const QString &clave, const QString &sql,
                               QVariantList valores, std::function<void(const QString &)> alFallar);
    // Returns once every write asked of ejecutarAparte has run. Closing the
    // stores waits for them too.
    static void esperarAparte();

    static QSqlQuery ejecutar(const QSqlDatabase &db, const QString &sql, const QVariantList &valores = {});
    // The same for a statement without rows that runs many times in a row (an
    // upload marks every sale it sends): prepared once per open store and kept
    // until the store is closed.
    static void ejecutarPreparada(const QSqlDatabase &db, const QString &sql, const QVariantList &valores);

    template <typename F> static auto enTransaccion(QSqlDatabase db, F &&cambio) {
        if (!db.transaction())
            throw LocalDbError("SqliteException: no se pudo iniciar la transaccion: ", db.lastError());
        try {
            if constexpr (std::is_void_v<decltype(cambio())>) {
                cambio();
                confirmar(db);
            } else {
                auto resultado = cambio();
                confirmar(db);
                return resultado;
            }
        } catch (...) {
            db.rollback();
            throw;
        }
    }

    static void cerrarTodas();

private:
    static void confirmar(QSqlDatabase &db);
};
