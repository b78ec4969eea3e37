#pragma once

// The PIN digests kept on this PC, all in the secure store. Each identity key
// of a user has its own entry, so no entry grows with the number of users
// (the Windows credential store refuses entries of more than a few KB); an
// index of the entries, in pages of bounded size, lets every one of them be
// found again and deleted.
//
// A digest is the DigestPin of the identity key and the PIN, derived and
// compared on the thread pool; no other form of digest is accepted.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

class PinesLocales final {
public:
    PinesLocales() = delete;

    // Stores the digest of `pin` under every key of `claves`, replacing what
    // was there. Secure-store failures are thrown.
    static QCoro::Task<> guardar(QStringList claves, QString pin);

    // Whether the digest stored under one of `claves`, tried in order,
    // matches `pin`.
    static QCoro::Task<bool> coincide(QStringList claves, QString pin);

    // The entry ids of every key that has a digest (see _idEntrada).
    static QCoro::Task<QSet<QString>> indice();

    // Deletes every digest, the index and any older single-map entry.
    static QCoro::Task<> olvidarTodos();

    // Every secure-store key that holds PIN data now.
    static QCoro::Task<QStringList> _entradasSeguras();

    static QString _prefijo();                                // namespaced "usuario_pins_v2"
    static QString _idEntrada(const QString &claveIdentidad); // fixed-length id of a key's entry
    static QString _claveEntrada(const QString &claveIdentidad);
};
