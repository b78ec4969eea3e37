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

#include <stdexcept>
#include <type_traits>
#include <utility>

class LocalDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalDb final {
public:
    LocalDb() = delete;

    // The folder of the database files: the program's local data folder,
    // unless a test has set its own (which also closes every open store).
    static QString carpeta();
    static void fijarCarpeta(const QString &carpeta);

    // The open database of `archivo`, opened on first use. `migraciones[i]`
    // holds the statements that take the schema from version i to i + 1.
    static QSqlDatabase abrir(const QString &archivo, const QList<QStringList> &migraciones);

    static QSqlQuery ejecutar(const QSqlDatabase &db, const QString &sql, const QVariantList &valores = {});

    template <typename F>
    static auto enTransaccion(QSqlDatabase db, F &&cambio) {
        if (!db.transaction())
            throw LocalDbError("SqliteException: no se pudo iniciar la transaccion: " +
                               db.lastError().text().toStdString());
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
