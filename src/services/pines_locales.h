#pragma once

// The PIN digests kept on this PC, all in the secure store. Each identity key
// of a user has its own entry, so no entry grows with the number of users
// (the Windows credential store refuses entries of more than a few KB); an
// index of the entries, in pages of bounded size, lets every one of them be
// found again and deleted.
//
// A digest is PBKDF2-HMAC-SHA256 of the identity key and the PIN with a
// random salt of its own, slow on purpose; it is only ever compared in
// constant time, and no other form of digest is accepted.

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

    // The slow derivation itself, safe to run on any thread.
    static QString _digest(const QString &claveIdentidad, const QString &pin);
    static bool _coincideDigest(const QString &digest, const QString &claveIdentidad, const QString &pin);

    static int _iteraciones();
    // Test-only: a cheaper derivation for tests that store many PINs.
    static void _fijarIteracionesParaPruebas(int iteraciones);
};
