#pragma once

// The one road to the server. `HttpClient` is the plain client: its GET,
// POST, PUT and DELETE all end in one overridable `send`.
// `AuthenticatedHttpClient` stamps every request with the common headers
// and, except on the public sign-in paths, the bearer token read afresh from
// the secure store. It decodes nothing, retries nothing and sets no time
// limit: the endpoint wrappers do that. A write (any method but GET and
// HEAD) is sent at most once: Qt would send it again by itself when the
// connection closes before the answer, though the server may have done it;
// such a reply ends with QNetworkReply::ContentReSendError instead.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

struct DeleteLaterDeleter {
    void operator()(QObject *o) const {
        if (o)
            o->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLaterDeleter>;

// A prepared request; a multipart form comes as its bytes, with its
// Content-Type on the request.
struct HttpRequest {
    QByteArray method = "GET";
    QNetworkRequest request;
    QByteArray body;
};

// Whether Qt may send the request again by itself after a dropped connection.
bool _reenviable(const QByteArray &method);

class HttpClient {
public:
    // The managers are children of `dueno` (the application when null), so
    // they go before that object's thread ends.
    explicit HttpClient(QObject *dueno = nullptr) : _dueno(dueno) {}
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;
    virtual ~HttpClient();

    QCoro::Task<ReplyPtr> get(QNetworkRequest request);
    QCoro::Task<ReplyPtr> post(QNetworkRequest request, QByteArray body);
    QCoro::Task<ReplyPtr> put(QNetworkRequest request, QByteArray body);
    QCoro::Task<ReplyPtr> deleteResource(QNetworkRequest request, QByteArray body = {});

    virtual QCoro::Task<ReplyPtr> send(HttpRequest request);
    // The same, at once: the reply belongs to the caller.
    QNetworkReply *enviarYa(HttpRequest request);

private:
    QObject *_dueno = nullptr;
    // Qt opens at most six HTTP/1.1 connections to a host per manager; a
    // full load sends sixteen requests at once, with the health check and
    // the heartbeat beside them, so requests are spread over a few managers
    // (the least busy one takes the next).
    static constexpr int kGestores = 4;
    QNetworkAccessManager *manager();
    QPointer<QNetworkAccessManager> _managers[kGestores];
    // Replies of each manager not yet finished; shared with the replies,
    // which may outlive this client.
    std::shared_ptr<int> _enCurso[kGestores];
};

class AuthenticatedHttpClient final : public HttpClient {
public:
    QCoro::Task<ReplyPtr> send(HttpRequest request) override;
    // The request as `send` would send it.
    QCoro::Task<HttpRequest> preparar(HttpRequest request);

    static bool _isPublicAuthEndpoint(const QUrl &address);
};
