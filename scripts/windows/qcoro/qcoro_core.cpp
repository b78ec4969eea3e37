// The out-of-line parts of QCoro's timer and QIODevice wrappers, for the
// headers of QCoro 0.8.0 (MIT).
#include <qcoro/qcorotimer.h>
#include <qcoro/qcoroiodevice.h>
#include <qcoro/qcorosignal.h>

#include <QIODevice>

namespace QCoro::detail {

// Timers ----------------------------------------------------------------

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer *timer) : mTimer(timer) {}
QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer &timer) : mTimer(&timer) {}

// A null or stopped timer counts as ready, so the coroutine goes on at once rather than suspending
// for a timeout signal that is not due.
bool QCoroTimer::WaitForTimeoutOperation::await_ready() const noexcept {
    return !mTimer || !mTimer->isActive();
}

// The connection is kept in mConn so that the slot can drop it before it resumes. That order
// matters: resume() may run the coroutine to its end and destroy this operation, after which mConn
// could not be read. Without the disconnect, a repeating timer would resume the same handle again
// at its next timeout.
void QCoroTimer::WaitForTimeoutOperation::await_suspend(std::coroutine_handle<> awaitingCoroutine) {
    if (mTimer && mTimer->isActive()) {
        mConn = QObject::connect(mTimer, &QTimer::timeout, [this, awaitingCoroutine]() mutable {
            QObject::disconnect(mConn);
            awaitingCoroutine.resume();
        });
    } else {
        // Covers a timer found inactive at this second test; the coroutine is already suspended
        // here and nothing else would wake it.
        awaitingCoroutine.resume();
    }
}

void QCoroTimer::WaitForTimeoutOperation::await_resume() const {}

QCoroTimer::QCoroTimer(QTimer *timer) : mTimer(timer) {}

// With no timer, or one that is not running, the task completes without suspending.
Task<void> QCoroTimer::waitForTimeout() const {
    if (mTimer && mTimer->isActive())
        co_await WaitForTimeoutOperation(mTimer.data());
}

// QIODevice ---------------------------------------------------------------

QCoroIODevice::OperationBase::OperationBase(QIODevice *device) : mDevice(device) {}

// The common end of a wait, whichever signal comes first. All connections go before the resume,
// because a later signal would otherwise resume a handle that has moved on, and because resume()
// may destroy this object. Disconnecting a connection that was never made does nothing.
void QCoroIODevice::OperationBase::finish(std::coroutine_handle<> awaitingCoroutine) {
    QObject::disconnect(mConn);
    QObject::disconnect(mCloseConn);
    QObject::disconnect(mFinishedConn);
    awaitingCoroutine.resume();
}

QCoroIODevice::ReadOperation::ReadOperation(QIODevice *device,
                                            std::function<QByteArray(QIODevice *)> &&resultCb)
    : OperationBase(device), mResultCb(std::move(resultCb)) {}

// Ready either because bytes are waiting or because the device is missing, closed or not readable
// and so has nothing to wait for.
bool QCoroIODevice::ReadOperation::await_ready() const noexcept {
    return !mDevice || !mDevice->isOpen() || !mDevice->isReadable() || mDevice->bytesAvailable() > 0;
}

void QCoroIODevice::ReadOperation::await_suspend(std::coroutine_handle<> awaitingCoroutine) noexcept {
    mConn = QObject::connect(mDevice, &QIODevice::readyRead,
                             [this, awaitingCoroutine]() { finish(awaitingCoroutine); });
    // Closing the device also ends the wait, so a coroutine is not left suspended for data that
    // will not arrive.
    mCloseConn = QObject::connect(mDevice, &QIODevice::aboutToClose,
                                  [this, awaitingCoroutine]() { finish(awaitingCoroutine); });
}

// The callback runs after the resume, so it reads what the device holds at that moment, not what
// it held when the signal came.
QByteArray QCoroIODevice::ReadOperation::await_resume() {
    return mDevice ? mResultCb(mDevice) : QByteArray();
}

QCoroIODevice::ReadAllOperation::ReadAllOperation(QIODevice *device)
    : ReadOperation(device, [](QIODevice *d) { return d->readAll(); }) {}

QCoroIODevice::ReadAllOperation::ReadAllOperation(QIODevice &device) : ReadAllOperation(&device) {}

QCoroIODevice::QCoroIODevice(QIODevice *device) : mDevice(device) {}

// The result of the wait is not looked at: after a timeout, readAll() simply finds nothing and the
// caller gets an empty array. The device is tested again after the wait because it may be
// destroyed while the coroutine is suspended.
Task<QByteArray> QCoroIODevice::readAll(std::chrono::milliseconds timeout) {
    if (mDevice && mDevice->bytesAvailable() == 0)
        co_await waitForReadyRead(timeout);
    co_return mDevice ? mDevice->readAll() : QByteArray();
}

// maxSize is an upper bound, not an amount to wait for: with 3 bytes available and a maxSize of
// 10, the 3 bytes come back without any wait.
Task<QByteArray> QCoroIODevice::read(qint64 maxSize, std::chrono::milliseconds timeout) {
    if (mDevice && mDevice->bytesAvailable() == 0)
        co_await waitForReadyRead(timeout);
    co_return mDevice ? mDevice->read(maxSize) : QByteArray();
}

Task<QByteArray> QCoroIODevice::readLine(qint64 maxSize, std::chrono::milliseconds timeout) {
    if (mDevice && !mDevice->canReadLine())
        co_await waitForReadyRead(timeout);
    co_return mDevice ? mDevice->readLine(maxSize) : QByteArray();
}

// Returns what the device accepted, or -1 without a device or when the write fails. The buffer is
// read only before the first suspension. If 10 bytes are accepted and leave in signals of 6 and 4,
// the loop waits twice and returns 10.
Task<qint64> QCoroIODevice::write(const QByteArray &buffer) {
    if (!mDevice)
        co_return -1;
    const qint64 written = mDevice->write(buffer);
    // The device is tested on each round since it may vanish during a wait. A result of 0 or -1
    // skips the loop, as this call then queued nothing.
    while (mDevice && written > 0 && mDevice->bytesToWrite() > 0) {
        if (!(co_await waitForBytesWritten(std::chrono::milliseconds{-1})).has_value())
            break;
    }
    co_return written;
}

// Folds two outcomes into false: no value, when there was nothing to wait on, and a wait that ran
// out of time.
Task<bool> QCoroIODevice::waitForReadyRead(std::chrono::milliseconds timeout) {
    const auto r = co_await waitForReadyReadImpl(timeout);
    co_return r.value_or(false);
}

Task<bool> QCoroIODevice::waitForReadyRead(int timeout_msecs) {
    return waitForReadyRead(std::chrono::milliseconds{timeout_msecs});
}

Task<std::optional<qint64>> QCoroIODevice::waitForBytesWritten(std::chrono::milliseconds timeout) {
    return waitForBytesWrittenImpl(timeout);
}

Task<std::optional<qint64>> QCoroIODevice::waitForBytesWritten(int timeout_msecs) {
    return waitForBytesWritten(std::chrono::milliseconds{timeout_msecs});
}

// No value means no device, true means data is available or was announced, and false means the
// timeout passed first.
Task<std::optional<bool>> QCoroIODevice::waitForReadyReadImpl(std::chrono::milliseconds timeout) {
    if (!mDevice)
        co_return std::nullopt;
    if (mDevice->bytesAvailable() > 0)
        co_return true;
    const auto r = co_await qCoro(mDevice.data(), &QIODevice::readyRead, timeout);
    co_return r.has_value();
}

Task<std::optional<qint64>> QCoroIODevice::waitForBytesWrittenImpl(std::chrono::milliseconds timeout) {
    if (!mDevice)
        co_return std::nullopt;
    const auto r = co_await qCoro(mDevice.data(), &QIODevice::bytesWritten, timeout);
    if (!r.has_value())
        co_return std::nullopt;
    // This is the count carried by one bytesWritten signal, not the total since the write began;
    // write() therefore checks bytesToWrite() itself.
    co_return *r;
}

} // namespace QCoro::detail
