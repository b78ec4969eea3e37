/*
 * Turns a secret into a self-describing text digest and checks a secret against one, both through
 * the same key derivation. Deriving writes the iteration count and the salt into the text and
 * checking reads them back, so digests made with different counts stay verifiable. The Aparte
 * forms run the same synchronous functions on the shared pool and hand the result over through a
 * future. The iteration count is atomic and the observer sits behind a mutex, because pool threads
 * read both.
 */
#include "services/sesion/digest_pin.h"

#include "core/aparte.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPasswordDigestor>
#include <QPromise>
#include <QRandomGenerator>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

const QString kFormato = QStringLiteral("pbkdf2_sha256");
// Bounds the count read from a stored digest: a damaged text asking for 2000000000 iterations is
// rejected before it can occupy a thread.
constexpr int kIteracionesMaximas = 10000000;
constexpr qsizetype kBytesSal = 16;
constexpr qsizetype kBytesClave = 32;

std::atomic<int> &iteracionesActuales() {
    static std::atomic<int> n{DigestPin::kIteraciones};
    return n;
}

QMutex &cerrojoObservador() {
    static QMutex m;
    return m;
}

std::function<void()> &observador() {
    static std::function<void()> f;
    return f;
}

QByteArray calcular(const QByteArray &secreto, const QByteArray &sal, int iteraciones) {
    std::function<void()> aviso;
    {
        // The observer is copied under the lock and called after it is released, so one that sets
        // another observer does not deadlock on this mutex.
        const QMutexLocker bloqueo(&cerrojoObservador());
        aviso = observador();
    }
    if (aviso)
        aviso();
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secreto, sal, iteraciones, kBytesClave);
}

std::optional<QByteArray> base64Estricto(const QString &texto) {
    // Without this flag Qt skips characters outside the alphabet, and an altered text would still
    // decode to something.
    auto resultado = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (resultado.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return *resultado;
}

template <typename R, typename F> QFuture<R> enSegundoPlano(F trabajo) {
    // QPromise can only be moved, while the pool takes a copyable function, hence the shared
    // pointer.
    auto promesa = std::make_shared<QPromise<R>>();
    QFuture<R> futuro = promesa->future();
    promesa->start();
    aparte::piscina().start([promesa, trabajo = std::move(trabajo)] {
        promesa->addResult(trabajo());
        promesa->finish();
    });
    return futuro;
}

} // namespace

QString DigestPin::derivar(const QByteArray &secreto) {
    QByteArray sal(kBytesSal, Qt::Uninitialized);
    QRandomGenerator::system()->generate(sal.begin(), sal.end());
    const int iteraciones = _iteraciones();
    const QByteArray clave = calcular(secreto, sal, iteraciones);
    return kFormato + QLatin1Char('$') + QString::number(iteraciones) + QLatin1Char('$') +
           QString::fromLatin1(sal.toBase64()) + QLatin1Char('$') + QString::fromLatin1(clave.toBase64());
}

bool DigestPin::coincide(const QString &digest, const QByteArray &secreto) {
    const QStringList partes = digest.trimmed().split(QLatin1Char('$'));
    if (partes.size() != 4 || partes.at(0) != kFormato)
        return false;
    bool ok = false;
    const int iteraciones = partes.at(1).toInt(&ok);
    if (!ok || iteraciones < kIteracionesMinimas || iteraciones > kIteracionesMaximas)
        return false;
    const std::optional<QByteArray> sal = base64Estricto(partes.at(2));
    const std::optional<QByteArray> esperada = base64Estricto(partes.at(3));
    // The key must be exactly 32 bytes because calcular yields that many; a longer salt is
    // accepted and used whole.
    if (!sal || sal->size() < kBytesSal || !esperada || esperada->size() != kBytesClave)
        return false;
    return igualesEnTiempoConstante(calcular(secreto, *sal, iteraciones), *esperada);
}

QCoro::Task<QString> DigestPin::derivarAparte(QByteArray secreto) {
    const QFuture<QString> trabajo = enSegundoPlano<QString>([secreto] { return derivar(secreto); });
    co_return co_await trabajo;
}

QCoro::Task<bool> DigestPin::coincideAparte(QString digest, QByteArray secreto) {
    const QFuture<bool> trabajo = enSegundoPlano<bool>([digest, secreto] { return coincide(digest, secreto); });
    co_return co_await trabajo;
}

bool DigestPin::igualesEnTiempoConstante(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered over every byte with no early exit, so the time does not tell where
    // the first mismatch is.
    volatile unsigned char diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diferencia = diferencia | static_cast<unsigned char>(a[i] ^ b[i]);
    return diferencia == 0;
}

int DigestPin::_iteraciones() {
    return iteracionesActuales().load();
}

void DigestPin::_fijarIteracionesParaPruebas(int iteraciones) {
    // Same bounds that coincide accepts, so a new digest stays verifiable: asking for 1 gives
    // 1000.
    iteracionesActuales().store(std::clamp(iteraciones, kIteracionesMinimas, kIteracionesMaximas));
}

void DigestPin::_observarCalculosParaPruebas(std::function<void()> nuevo) {
    const QMutexLocker bloqueo(&cerrojoObservador());
    observador() = std::move(nuevo);
}
