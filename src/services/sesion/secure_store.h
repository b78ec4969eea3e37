#pragma once

// Text entries in the operating system's secure store of the current user
// (Windows credential store, the Secret Service on Linux). Never falls back
// to a plain-text file. Failures other than a missing entry throw
// SecureStoreError, which the server routines catch like any other failure.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore final {
public:
    SecureStore() = delete;

    // The entry's text, or nothing when there is no such entry.
    static QCoro::Task<std::optional<QString>> leer(QString key);
    static QCoro::Task<> escribir(QString key, QString value);
    // Deleting a missing entry is not an error.
    static QCoro::Task<> borrar(QString key);

    static QString servicio(); // the service name the entries are filed under

    // Grows when a write or a delete starts and when it ends (and when the
    // test seam changes): a value read while this stayed the same is still
    // what the store holds, as far as this process can know.
    static quint64 generacion();

    enum class Operacion { Leer, Escribir, Borrar };
    // Test seam: while set, every operation on a key for which `falla`
    // answers true throws SecureStoreError without reaching the store, so
    // the paths that must survive a failing store can be tested. Unset (an
    // empty function) nothing fails on purpose.
    using FalloDePruebas = std::function<bool(Operacion operacion, const QString &key)>;
    static void _fijarFalloDePruebas(FalloDePruebas falla);
};
