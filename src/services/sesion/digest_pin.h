#pragma once

// The one slow digest of the PINs kept on this PC (the local PIN digests and
// the critical PIN of the settings): PBKDF2-HMAC-SHA256 with a random salt of
// its own, stored as "pbkdf2_sha256$<iterations>$<salt>$<key>" (salt and key
// in base64) and only ever compared in constant time. A derivation takes
// about a tenth of a second on purpose, so the window's thread awaits the
// `...Aparte` forms, which run it on the thread pool.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class DigestPin final {
public:
    DigestPin() = delete;

    static constexpr int kIteraciones = 100000;
    static constexpr int kIteracionesMinimas = 1000;

    // `secreto` is what the caller protects: a PIN, or a key and a PIN.
    static QString derivar(const QByteArray &secreto);
    // A malformed digest never matches.
    static bool coincide(const QString &digest, const QByteArray &secreto);

    static QCoro::Task<QString> derivarAparte(QByteArray secreto);
    static QCoro::Task<bool> coincideAparte(QString digest, QByteArray secreto);

    static bool igualesEnTiempoConstante(const QByteArray &a, const QByteArray &b);

    static int _iteraciones();
    // Test-only: fewer iterations for new digests, for the tests that do not
    // check the digest's own form; kIteraciones restores the real count.
    static void _fijarIteracionesParaPruebas(int iteraciones);
    // Test-only: called on the computing thread at every key derivation.
    static void _observarCalculosParaPruebas(std::function<void()> observador);
};
