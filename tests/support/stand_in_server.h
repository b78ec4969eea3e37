#pragma once

// A scriptable HTTP/1.1 server on 127.0.0.1 that stands in for the central
// server inside a test. Each path is scripted (status, headers, body, delay,
// never answer, drop the connection) and every request is recorded. A path's
// replies can be held until the test releases them, and the server says when
// a request arrived and when a reply went out, so a test waits on those
// events instead of on the clock.
//
// Unscripted, the health check and the user's activity mark answer as a
// healthy server does (a test of their failure scripts it), and any other
// path gets a 404 with a warning naming it, once per path until the next
// reset: a screen that reloads behind a test's back shows in the log which
// route it relied on.

#include "core/json.h"
#include "support/esperas.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;

struct RecordedRequest {
    QByteArray method;
    QString path;       // decoded path, without query
    QByteArray rawPath; // as sent, still percent-encoded
    QByteArray rawQuery;
    QList<std::pair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;
    int connection = 0; // which connection it came on, counted from 1

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;  // compared without regard to case
    QList<std::pair<QString, QString>> query() const; // decoded, in order
    QString queryValue(const QString &key) const;
    Json json() const; // body parsed as JSON (discarded when it is not)
};

struct ScriptedReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool neverAnswer = false;
    bool dropConnection = false;
    // No Content-Length: the body ends when the connection closes.
    bool withoutLength = false;
    // Writes the status, headers and body, then keeps the connection open
    // without a further byte (a stalled body when the headers promise more).
    bool stallAfterBody = false;

    static ScriptedReply json(const Json &body, int status = 200);
    static ScriptedReply raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    static ScriptedReply silent();  // never answers
    static ScriptedReply dropped(); // closes the connection without a reply
};

class StandInServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit StandInServer(QObject *parent = nullptr);
    ~StandInServer() override;

    // Listens on 127.0.0.1 (a free port unless one is given).
    bool listen(quint16 port = 0);
    // Goes away as a stopped server does: refuses new connections and drops
    // the open ones (a reply held or delayed for them goes nowhere). What
    // the handlers keep stays; listen() again to come back.
    void close();
    bool isListening() const { return _server->isListening(); }
    // The same over TLS, with the throwaway pair of support/tls_prueba.h,
    // which trustLocalCertificate() makes this process's clients accept.
    bool listenTls(quint16 port = 0);
    static void trustLocalCertificate();
    // Replies keep their connection open for the next request, as servers
    // do by default, instead of closing it.
    void setKeepAlive(bool on) { _keepAlive = on; }
    // Closes the writing side of every open connection, as a server does
    // with an idle kept-alive one; the client then closes it.
    void closeIdleConnections();
    int openConnections() const { return static_cast<int>(_buffers.size()); }
    int connectionsAccepted() const { return _conexiones; }
    QString origin() const;
    quint16 port() const;

    // Scripts a path; method "*" answers any method. The newest script wins.
    void on(const QByteArray &method, const QString &path, ScriptedReply reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    void onAny(const QString &path, ScriptedReply reply) { on("*", path, std::move(reply)); }
    // What unscripted paths get, instead of the healthy answers above and
    // the warned 404 of every other path.
    void setFallback(Handler handler);

    // Back to a fresh server: no scripts, the default answers above, no
    // recorded requests or sent replies, nothing held, no path warned of. Replies still held are
    // forgotten (their requests stay unanswered, as with silent()).
    void reset();

    // Replies to requests for `path` that arrive from now on (any method)
    // wait until released; the scripted reply is chosen when the request
    // arrives. stopHolding() answers later requests at once again; replies
    // already held keep waiting.
    void hold(const QString &path);
    void stopHolding(const QString &path);
    int heldCount(const QString &path) const;
    // Sends the oldest held reply to `path` (or `instead` of it); false when
    // none is held.
    bool release(const QString &path);
    bool release(const QString &path, ScriptedReply instead);
    void releaseAll();

    QList<RecordedRequest> requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // Requests that could change something: all but GET and HEAD. A read
    // left over from an earlier page may still arrive; a write may not.
    QList<RecordedRequest> writes() const;
    int count(const QString &path) const { return static_cast<int>(requestsTo(path).size()); }
    // Replies that went out to requests for `path` (written to a connection
    // that was still open).
    int sentCount(const QString &path) const { return _sent.value(path); }
    RecordedRequest last() const { return _requests.isEmpty() ? RecordedRequest{} : _requests.last(); }
    void clearRequests() { _requests.clear(); }

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);
    void replySent(const RecordedRequest &request, int status);

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        RecordedRequest request;
        ScriptedReply reply;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    bool releaseOldest(const QString &path, const ScriptedReply *instead);
    void send(QTcpSocket *socket, const RecordedRequest &request, const ScriptedReply &reply);
    void write(QTcpSocket *socket, const RecordedRequest &request, const ScriptedReply &reply);
    ScriptedReply sinGuion(const RecordedRequest &request);

    std::unique_ptr<QTcpServer> _server;
    bool _tls = false;
    bool _keepAlive = false;
    int _conexiones = 0;
    QHash<QTcpSocket *, int> _numeros;
    QHash<QString, Handler> _handlers; // "METHOD path"
    Handler _fallback; // empty: sinGuion()
    QSet<QString> _avisadas; // unscripted paths already warned of
    QList<RecordedRequest> _requests;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QSet<QString> _holding;
    QList<Held> _held;
    QHash<QString, int> _sent;
};
