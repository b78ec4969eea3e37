/*
 * Wraps one keychain job per operation in a coroutine and turns job errors into SecureStoreError.
 * Reading, writing and deleting follow one path: ask the test hook whether to fail, build a job
 * for the key, run it through ejecutar, then look at its error. Writes and deletes also move a
 * process-wide counter, so a caller can compare its value before and after a read to learn whether
 * the result may be stale.
 */
#include "services/sesion/secure_store.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The awaiting coroutine may resume from inside the job's own finished() signal, so the job is
// deleted later by the event loop and not while it is still emitting.
struct DeleteLater {
    void operator()(QObject *o) const {
        if (o)
            o->deleteLater();
    }
};

template <typename JobT>
using JobPtr = std::unique_ptr<JobT, DeleteLater>;

// Starts the job from the event loop, so its finished() signal can never fire
// before we are waiting for it.
QCoro::Task<> ejecutar(QKeychain::Job *job) {
    // A QtKeychain job deletes itself after finishing by default; here the JobPtr owns it, and the
    // caller still reads its error and text after the wait.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    co_await qCoro(job, &QKeychain::Job::finished);
}

SecureStoreError errorDe(const char *operacion, const QString &key, const QKeychain::Job &job) {
    return SecureStoreError(QStringLiteral("SecureStorageException: %1 %2: %3")
                                .arg(QString::fromLatin1(operacion), key, job.errorString())
                                .toStdString());
}

SecureStore::FalloDePruebas &falloDePruebas() {
    static SecureStore::FalloDePruebas falla;
    return falla;
}

void fallarSiSePide(SecureStore::Operacion operacion, const char *nombre, const QString &key) {
    if (falloDePruebas() && falloDePruebas()(operacion, key))
        throw SecureStoreError(QStringLiteral("SecureStorageException: %1 %2: fallo de prueba")
                                   .arg(QString::fromLatin1(nombre), key)
                                   .toStdString());
}

quint64 &generacionActual() {
    static quint64 generacion = 0;
    return generacion;
}

// Marks the start and the end of a change, whichever way it ends.
struct Cambio {
    // As a local of a coroutine this lives across co_await, so the second step comes when the job
    // is over or has thrown. A write takes the counter from 4 to 5 and then 6, and a read
    // overlapping it sees a difference.
    Cambio() { ++generacionActual(); }
    ~Cambio() { ++generacionActual(); }
    Cambio(const Cambio &) = delete;
    Cambio &operator=(const Cambio &) = delete;
};

} // namespace

void SecureStore::_fijarFalloDePruebas(FalloDePruebas falla) {
    ++generacionActual();
    falloDePruebas() = std::move(falla);
}

quint64 SecureStore::generacion() {
    return generacionActual();
}

QString SecureStore::servicio() { return QStringLiteral("Boticel PC"); }

QCoro::Task<std::optional<QString>> SecureStore::leer(QString key) {
    fallarSiSePide(Operacion::Leer, "read", key);
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(servicio()));
    job->setKey(key);
    co_await ejecutar(job.get());
    // Tested before the general error, or a missing entry would throw.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw errorDe("read", key, *job);
    co_return job->textData();
}

QCoro::Task<> SecureStore::escribir(QString key, QString value) {
    const Cambio cambio;
    fallarSiSePide(Operacion::Escribir, "write", key);
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(servicio()));
    job->setKey(key);
    job->setTextData(value);
    co_await ejecutar(job.get());
    if (job->error() != QKeychain::NoError)
        throw errorDe("write", key, *job);
}

QCoro::Task<> SecureStore::borrar(QString key) {
    const Cambio cambio;
    fallarSiSePide(Operacion::Borrar, "delete", key);
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(servicio()));
    job->setKey(key);
    co_await ejecutar(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw errorDe("delete", key, *job);
}
