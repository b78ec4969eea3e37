// The out-of-line parts of QCoro's QNetworkReply wrapper, for the headers of
// QCoro 0.8.0 (MIT).
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace QCoro::detail {

QCoroNetworkReply::WaitForFinishedOperation::WaitForFinishedOperation(QPointer<QNetworkReply> reply)
    : mReply(std::move(reply)) {}

// A finished reply must count as ready, because its finished signal has already been sent and a
// wait for it would not end.
bool QCoroNetworkReply::WaitForFinishedOperation::await_ready() const noexcept {
    return !mReply || mReply->isFinished();
}

// The reply is also the context object, so the connection goes when the reply does. The
// single-shot type limits it to one resume, and the slot captures only the handle, so it does not
// depend on this operation still existing.
void QCoroNetworkReply::WaitForFinishedOperation::await_suspend(std::coroutine_handle<> awaitingCoroutine) {
    if (mReply) {
        QObject::connect(mReply, &QNetworkReply::finished, mReply,
                         [awaitingCoroutine]() mutable { awaitingCoroutine.resume(); },
                         Qt::SingleShotConnection);
    } else {
        awaitingCoroutine.resume();
    }
}

QNetworkReply *QCoroNetworkReply::WaitForFinishedOperation::await_resume() const noexcept {
    return mReply.data();
}

// True says that the reply ended, not that the request succeeded; the caller still has to look at
// the reply's error. The downcast relies on the wrapper having been built over a QNetworkReply.
Task<bool> QCoroNetworkReply::waitForFinished(std::chrono::milliseconds timeout) {
    auto *reply = static_cast<QNetworkReply *>(mDevice.data());
    if (!reply)
        co_return false;
    if (reply->isFinished())
        co_return true;
    const auto r = co_await qCoro(reply, &QNetworkReply::finished, timeout);
    co_return r.has_value();
}

// A finished reply gives no value, which waitForReadyRead() turns into false.
Task<std::optional<bool>> QCoroNetworkReply::waitForReadyReadImpl(std::chrono::milliseconds timeout) {
    auto *reply = static_cast<QNetworkReply *>(mDevice.data());
    if (!reply || reply->isFinished())
        co_return std::nullopt;
    if (reply->bytesAvailable() > 0)
        co_return true;
    const auto r = co_await qCoro(static_cast<QIODevice *>(reply), &QIODevice::readyRead, timeout);
    co_return r.has_value();
}

Task<std::optional<qint64>> QCoroNetworkReply::waitForBytesWrittenImpl(std::chrono::milliseconds) {
    // A reply is only read from.
    co_return std::nullopt;
}

} // namespace QCoro::detail
