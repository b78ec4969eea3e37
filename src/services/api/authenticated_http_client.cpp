/*
 * Sends requests through up to four network managers and keeps a count of the unfinished replies
 * of each. The verb methods build an HttpRequest for the virtual `send`; the authenticated version
 * first adds headers in `preparar`, then both reach `enviarYa`, which picks a manager and starts
 * the request. The counters are plain integers without a lock, so a client belongs to the thread
 * of its managers.
 */
#include "services/api/authenticated_http_client.h"

#include "services/sesion/auth_session_storage.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A body Qt reads once and cannot rewind: where its HTTP channel would send
// the request again after the connection closed unanswered, it asks the body
// to reset, is refused, and ends the reply with ContentReSendError.
class CuerpoUnaVez final : public QIODevice {
public:
    explicit CuerpoUnaVez(QByteArray bytes) : _bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    // Random access with a known size matters: Qt buffers a sequential body by default, and it
    // could rewind that copy and send it again.
    bool isSequential() const override { return false; }
    qint64 size() const override { return _bytes.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // Reads continue from pos(), which QIODevice advances: with 10 bytes, position 8 and room
        // for 16, this copies 2. At the end it returns 0.
        const qint64 n = std::min<qint64>(maxSize, _bytes.size() - pos());
        if (n <= 0)
            return n == 0 ? 0 : -1;
        std::memcpy(data, _bytes.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _bytes;
};

} // namespace

bool _reenviable(const QByteArray &method) {
    // The match is exact and case-sensitive, so "get" counts as a write and gets the body that
    // cannot be resent.
    return method == "GET" || method == "HEAD";
}

// Nothing is stopped here: the managers belong to their parent, so requests under way continue
// after the client is gone.
HttpClient::~HttpClient() = default;

QNetworkAccessManager *HttpClient::manager() {
    int elegido = 0;
    // The first empty slot wins, even if an earlier manager is idle, so four requests create four
    // managers. After that the lowest count wins and a tie goes to the lower index: counts 2, 1,
    // 1, 3 choose index 1.
    for (int i = 0; i < kGestores; ++i) {
        if (!_managers[i]) {
            // A slot is also empty once its manager was destroyed. The fresh counter keeps late
            // replies of the old manager from changing the new one's count.
            _enCurso[i] = std::make_shared<int>(0);
            elegido = i;
            break;
        }
        if (*_enCurso[i] < *_enCurso[elegido])
            elegido = i;
    }
    QPointer<QNetworkAccessManager> &gestor = _managers[elegido];
    // Parented so it goes before the event loop does.
    QObject *dueno = _dueno ? _dueno : QCoreApplication::instance();
    if (!gestor) {
        gestor = new QNetworkAccessManager(dueno);
        // Requests carry the bearer token: a redirect never takes them to another origin.
        gestor->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        // One cookie jar for all, as if they were one manager.
        if (elegido > 0 && _managers[0]) {
            QNetworkCookieJar *compartido = _managers[0]->cookieJar();
            gestor->setCookieJar(compartido);
            // setCookieJar makes the new manager the jar's parent. Moving the jar to the owner
            // keeps it alive for the others when one manager goes.
            compartido->setParent(dueno);
        }
    }
    return gestor;
}

QCoro::Task<ReplyPtr> HttpClient::get(QNetworkRequest request) {
    return send(HttpRequest{"GET", std::move(request), {}});
}

QCoro::Task<ReplyPtr> HttpClient::post(QNetworkRequest request, QByteArray body) {
    return send(HttpRequest{"POST", std::move(request), std::move(body)});
}

QCoro::Task<ReplyPtr> HttpClient::put(QNetworkRequest request, QByteArray body) {
    return send(HttpRequest{"PUT", std::move(request), std::move(body)});
}

QCoro::Task<ReplyPtr> HttpClient::deleteResource(QNetworkRequest request, QByteArray body) {
    return send(HttpRequest{"DELETE", std::move(request), std::move(body)});
}

QCoro::Task<ReplyPtr> HttpClient::send(HttpRequest request) {
    co_return ReplyPtr(enviarYa(std::move(request)));
}

// Adds none of the authenticated headers, even on an AuthenticatedHttpClient; a caller that needs
// them passes the result of `preparar`.
QNetworkReply *HttpClient::enviarYa(HttpRequest request) {
    // Over TLS the server may offer HTTP/2, which carries every request on one connection.
    request.request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    QNetworkAccessManager *gestor = manager();
    // The slot is needed to find the counter; manager() returned one of these entries, so the
    // search ends on it.
    int indice = 0;
    while (indice < kGestores && _managers[indice] != gestor)
        ++indice;
    QNetworkReply *reply = nullptr;
    if (_reenviable(request.method)) {
        reply = gestor->sendCustomRequest(request.request, request.method, request.body);
    } else {
        request.request.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        auto *cuerpo = new CuerpoUnaVez(std::move(request.body));
        reply = gestor->sendCustomRequest(request.request, request.method, cuerpo);
        // The body must last as long as Qt reads from it; as a child of the reply it is deleted
        // with it.
        cuerpo->setParent(reply);
    }
    // Counted until it finishes, or goes without finishing.
    const std::shared_ptr<int> enCurso = _enCurso[indice];
    ++*enCurso;
    auto terminada = std::make_shared<bool>(false);
    // A reply normally finishes and is destroyed later, so both signals arrive. The shared flag
    // lets only the first one lower the count, which would otherwise go from 1 to -1.
    auto terminar = [enCurso, terminada] {
        if (!*terminada) {
            *terminada = true;
            --*enCurso;
        }
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, terminar);
    // The manager is the context here because a reply being destroyed can no longer receive its
    // own signal.
    QObject::connect(reply, &QObject::destroyed, gestor, terminar);
    return reply;
}

namespace {

void addIfMissing(QNetworkRequest &request, const QByteArray &name, const QByteArray &value) {
    // QNetworkRequest compares header names without regard to case.
    if (!request.hasRawHeader(name))
        request.setRawHeader(name, value);
}

} // namespace

QCoro::Task<ReplyPtr> AuthenticatedHttpClient::send(HttpRequest request) {
    HttpRequest listo = co_await preparar(std::move(request));
    // The qualified call goes to the base version; a plain `send` would enter this override again.
    co_return co_await HttpClient::send(std::move(listo));
}

QCoro::Task<HttpRequest> AuthenticatedHttpClient::preparar(HttpRequest request) {
    QNetworkRequest &r = request.request;
    addIfMissing(r, "Accept", "application/json");

    const QString deviceId = co_await AuthSessionStorage::deviceId();
    addIfMissing(r, "X-ZQ-Platform", "windows");
    addIfMissing(r, "X-ZQ-Session-Type", "pc");
    addIfMissing(r, "X-ZQ-Session-Scope", AuthSessionStorage::sessionScope().toUtf8());
    addIfMissing(r, "X-ZQ-Device-Id", deviceId.toUtf8());

    if (!_isPublicAuthEndpoint(r.url())) {
        const QString token = co_await AuthSessionStorage::token();
        // A stored token replaces an Authorization header set by the caller; without one the
        // request goes out as it is.
        if (!token.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    co_return request;
}

bool AuthenticatedHttpClient::_isPublicAuthEndpoint(const QUrl &address) {
    static const std::array<QLatin1String, 9> publicPaths = {
        QLatin1String("/api/health"),
        QLatin1String("/api/config/public"),
        QLatin1String("/api/login"),
        QLatin1String("/api/registro"),
        QLatin1String("/api/auth/google"),
        QLatin1String("/api/auth/google/desktop"),
        QLatin1String("/api/usuarios/pin/verificar"),
        QLatin1String("/api/auth/email/solicitar-codigo"),
        QLatin1String("/api/auth/email/verificar-codigo"),
    };
    // Only the path counts, not host or query. "/api/login/" matches once its slash is cut, while
    // "/api/login/x" does not and gets the token.
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QLatin1String &p : publicPaths) {
        if (path == p)
            return true;
    }
    return false;
}
