// QtKeychain's jobs over the Windows Credential Manager: one generic
// credential per key, named "<service>/<key>", its blob the secret's bytes.
#include "qt6keychain/keychain.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>
#include <wincred.h>

namespace QKeychain {

// Holds a job's state and its platform work. Job owns this object and deletes it through the base
// pointer, hence the virtual destructor; q is only a pointer back. Each path through a run() must
// end in emitFinished() or emitFinishedWithError(), or the caller is never told and an
// auto-deleting job stays alive.
class JobPrivate {
public:
    JobPrivate(const QString &service, Job *job) : service(service), q(job) {}
    virtual ~JobPrivate() = default;
    virtual void run() = 0;

    // Reading, writing and deleting all take the name from here, so they meet the same credential.
    // Service "App" with key "token" gives "App/token"; changing the format would orphan the
    // entries already stored.
    std::wstring target() const { return (service + QLatin1Char('/') + key).toStdWString(); }

    QString service;
    QString key;
    QString errorString;
    Error error = NoError;
    bool autoDelete = true;
    bool insecureFallback = false;
    QSettings *settings = nullptr;
    // The secret in both directions: filled by a read, and set by the caller before a write.
    QByteArray data;
    Job *q;
};

namespace {

// Windows takes a blob of up to 5 * 512 bytes (CRED_MAX_CREDENTIAL_BLOB_SIZE
// of the Windows SDK); MinGW's wincred.h still gives 512, the limit before
// Vista, which would refuse a long token or a full page of the PIN index.
constexpr qsizetype kMaximoBlob = 5 * 512;

// With the allocate flag, FormatMessageW creates the buffer and stores its address in texto, which
// is why the address is cast and why LocalFree is needed. When Windows has no text for the code,
// say 12345, the result is "Windows error 12345". Trimming removes the line break that system
// messages end with.
QString mensajeDeWindows(DWORD codigo) {
    wchar_t *texto = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t *>(&texto), 0, nullptr);
    QString s = n ? QString::fromWCharArray(texto, int(n)).trimmed()
                  : QStringLiteral("Windows error %1").arg(codigo);
    if (texto)
        LocalFree(texto);
    return s;
}

} // namespace

class ReadPasswordJobPrivate : public JobPrivate {
public:
    using JobPrivate::JobPrivate;
    void run() override {
        const std::wstring name = target();
        PCREDENTIALW cred = nullptr;
        if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
            // Read straight after the failed call, since any later Windows call may replace the
            // value.
            const DWORD e = GetLastError();
            // A missing entry has its own error, so callers can tell "nothing stored yet" from a
            // real failure.
            if (e == ERROR_NOT_FOUND)
                q->emitFinishedWithError(EntryNotFound, QCoreApplication::translate("QKeychain", "Password entry not found"));
            else
                q->emitFinishedWithError(OtherError, mensajeDeWindows(e));
            return;
        }
        // QByteArray copies the bytes here, so the credential can be freed before finished() is
        // sent. The size must be passed explicitly because the blob has no terminator and may
        // contain zero bytes.
        data = QByteArray(reinterpret_cast<const char *>(cred->CredentialBlob), int(cred->CredentialBlobSize));
        CredFree(cred);
        q->emitFinished();
    }
};

class WritePasswordJobPrivate : public JobPrivate {
public:
    using JobPrivate::JobPrivate;
    void run() override {
        // The limit is 2560 bytes, inclusive: 2560 go on to Windows, 2561 are refused here. It
        // counts bytes, not characters, so accented text reaches it sooner.
        if (data.size() > kMaximoBlob) {
            q->emitFinishedWithError(OtherError, QCoreApplication::translate("QKeychain", "Credential size exceeds maximum size of %1")
                                                     .arg(kMaximoBlob));
            return;
        }
        // The structure takes pointers to non-const text and does not own it, so both strings are
        // mutable locals that must live until CredWriteW returns.
        std::wstring name = target();
        std::wstring user = service.toStdWString();
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = name.data();
        cred.UserName = user.data();
        cred.CredentialBlobSize = DWORD(data.size());
        cred.CredentialBlob = reinterpret_cast<LPBYTE>(data.data());
        cred.Persist = CRED_PERSIST_ENTERPRISE;
        // Writing over a name that already exists replaces the stored credential, so an update
        // needs no delete first.
        if (!CredWriteW(&cred, 0)) {
            q->emitFinishedWithError(OtherError, mensajeDeWindows(GetLastError()));
            return;
        }
        q->emitFinished();
    }
};

class DeletePasswordJobPrivate : public JobPrivate {
public:
    using JobPrivate::JobPrivate;
    void run() override {
        const std::wstring name = target();
        if (!CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0)) {
            const DWORD e = GetLastError();
            // Deleting something absent is reported as EntryNotFound and not as success; a caller
            // that only wants it gone has to accept that error.
            if (e == ERROR_NOT_FOUND)
                q->emitFinishedWithError(EntryNotFound, QCoreApplication::translate("QKeychain", "Password entry not found"));
            else
                q->emitFinishedWithError(CouldNotDeleteEntry, mensajeDeWindows(e));
            return;
        }
        q->emitFinished();
    }
};

// Takes ownership of the private object, which the destructor deletes.
Job::Job(JobPrivate *q, QObject *parent) : QObject(parent), d(q) {}
Job::~Job() { delete d; }

QSettings *Job::settings() const { return d->settings; }
void Job::setSettings(QSettings *settings) { d->settings = settings; }
// Runs from the event loop, so finished() never fires inside start().
void Job::start() { QMetaObject::invokeMethod(this, "doStart", Qt::QueuedConnection); }
QString Job::service() const { return d->service; }
Error Job::error() const { return d->error; }
QString Job::errorString() const { return d->errorString; }
bool Job::autoDelete() const { return d->autoDelete; }
void Job::setAutoDelete(bool autoDelete) { d->autoDelete = autoDelete; }
bool Job::insecureFallback() const { return d->insecureFallback; }
void Job::setInsecureFallback(bool insecureFallback) { d->insecureFallback = insecureFallback; }
QString Job::key() const { return d->key; }
void Job::setKey(const QString &key) { d->key = key; }

// The signal goes out first and the deletion is deferred to the event loop, so directly connected
// slots can still read the data and the error from the job. With autoDelete off, the job stays
// until its parent or the caller deletes it.
void Job::emitFinished() {
    emit finished(this);
    if (d->autoDelete)
        deleteLater();
}

// The error is stored before the signal, so that slots calling error() and errorString() see it.
void Job::emitFinishedWithError(Error error, const QString &errorString) {
    d->error = error;
    d->errorString = errorString;
    emitFinished();
}

// start() reaches this by name through invokeMethod, so renaming it, or making it no longer
// invokable, breaks starting without a compile error.
void Job::doStart() { scheduledStart(); }
void Job::setError(Error error) { d->error = error; }
void Job::setErrorString(const QString &errorString) { d->errorString = errorString; }
// Clears the result of an earlier run, so a job that is kept and started again does not report an
// old error.
void Job::scheduledStart() {
    d->error = NoError;
    d->errorString.clear();
    d->run();
}

ReadPasswordJob::ReadPasswordJob(const QString &service, QObject *parent)
    : Job(new ReadPasswordJobPrivate(service, this), parent) {}
ReadPasswordJob::~ReadPasswordJob() = default;
QByteArray ReadPasswordJob::binaryData() const { return d->data; }
// Decodes UTF-8, the reverse of setTextData(); a secret that is not valid UTF-8 has to be read
// with binaryData().
QString ReadPasswordJob::textData() const { return QString::fromUtf8(d->data); }

WritePasswordJob::WritePasswordJob(const QString &service, QObject *parent)
    : Job(new WritePasswordJobPrivate(service, this), parent) {}
WritePasswordJob::~WritePasswordJob() = default;
void WritePasswordJob::setBinaryData(const QByteArray &data) { d->data = data; }
void WritePasswordJob::setTextData(const QString &data) { d->data = data.toUtf8(); }

DeletePasswordJob::DeletePasswordJob(const QString &service, QObject *parent)
    : Job(new DeletePasswordJobPrivate(service, this), parent) {}
DeletePasswordJob::~DeletePasswordJob() = default;

} // namespace QKeychain
