/*
 * Runs a small HTTP server on the local machine that answers with scripted replies and records
 * what it was asked. Bytes from each socket gather in a buffer until a whole request is there; the
 * request is then recorded, matched to a handler by method and path, and its reply is sent,
 * delayed, held back or withheld as scripted. Handlers run when the request arrives, even if the
 * reply is held for a later release. A TLS variant replaces the plain server object, so everything
 * else works the same over both. Replies close the connection unless keep-alive is on.
 */
#include "support/stand_in_server.h"

#include "support/tls_prueba.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#endif
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first header of that name, ignoring case. A missing header and an empty one both
// give an empty value; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// Keeps the order of the pairs and any repeated keys. A part without "=" becomes a key with an
// empty value.
QList<std::pair<QString, QString>> RecordedRequest::query() const {
    QList<std::pair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &part : rawQuery.split('&')) {
        const qsizetype eq = part.indexOf('=');
        QByteArray k = eq < 0 ? part : part.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Plus signs become spaces before the percent decoding, so an encoded plus survives:
        // "a%2Bb+c" becomes "a+b c". The other order would lose it.
        k.replace('+', ' ');
        v.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)});
    }
    return items;
}

// The first pair wins when a key is repeated.
QString RecordedRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query()) {
        if (k == key)
            return v;
    }
    return {};
}

Json RecordedRequest::json() const {
    return json::desdeBytes(body);
}

ScriptedReply ScriptedReply::json(const Json &body, int status) {
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = json::aBytes(body);
    return r;
}

// An empty contentType leaves the header out altogether.
ScriptedReply ScriptedReply::raw(int status, const QByteArray &body, const QByteArray &contentType) {
    ScriptedReply r;
    r.status = status;
    if (!contentType.isEmpty())
        r.headers = {{"Content-Type", contentType}};
    r.body = body;
    return r;
}

ScriptedReply ScriptedReply::silent() {
    ScriptedReply r;
    r.neverAnswer = true;
    return r;
}

ScriptedReply ScriptedReply::dropped() {
    ScriptedReply r;
    r.dropConnection = true;
    return r;
}

StandInServer::StandInServer(QObject *parent) : QObject(parent), _server(std::make_unique<QTcpServer>()) {
    // Over TLS a connection is pending once its handshake is done.
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &StandInServer::onNewConnection);
}

StandInServer::~StandInServer() {
    // The sockets die with _server, after our other members: let them not call back.
    for (QTcpSocket *socket : _buffers.keys()) {
        // Disconnecting first keeps abort() from running the disconnected handler, which would
        // change the maps and schedule a deletion.
        socket->disconnect(this);
        socket->abort();
    }
    _buffers.clear();
    _server->close();
}

// Port 0 lets the system choose a free one, which port() and origin() then report.
bool StandInServer::listen(quint16 port) {
    return _server->listen(QHostAddress::LocalHost, port);
}

// Returns false when TLS is unavailable or the port cannot be opened.
bool StandInServer::listenTls(quint16 port) {
#if QT_CONFIG(ssl)
    if (!QSslSocket::supportsSsl())
        return false;
    auto servidor = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(kCertificadoLocal)));
    config.setPrivateKey(QSslKey(QByteArray(kClaveLocal), QSsl::Rsa));
    // The server does not ask clients for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    servidor->setSslConfiguration(config);
    // The server made in the constructor is destroyed here, and its signal connection goes with
    // it, so the new one has to be connected again. The flag makes origin() say https.
    _server = std::move(servidor);
    _tls = true;
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &StandInServer::onNewConnection);
    return _server->listen(QHostAddress::LocalHost, port);
#else
    Q_UNUSED(port);
    return false;
#endif
}

// Adds the test certificate to the process-wide default configuration. Sockets that already exist
// are not affected, so call it before the client opens its connections.
void StandInServer::trustLocalCertificate() {
#if QT_CONFIG(ssl)
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(QSslCertificate(QByteArray(kCertificadoLocal)));
    QSslConfiguration::setDefaultConfiguration(config);
#endif
}

// Shuts down the sending side of every open connection, busy or not. The client sees the end of
// the stream, while this side can still read. It works on the native descriptor because Qt's own
// calls would close the socket as a whole.
void StandInServer::closeIdleConnections() {
    for (QTcpSocket *socket : _buffers.keys()) {
#ifdef Q_OS_WIN
        ::shutdown(static_cast<SOCKET>(socket->socketDescriptor()), SD_SEND);
#else
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
#endif
    }
}

void StandInServer::close() {
    _server->close();
    const QList<QTcpSocket *> abiertos = _buffers.keys();
    // The maps are emptied here and the signals cut below, so the disconnected handler does not
    // run; that is why the sockets are scheduled for deletion by hand.
    _buffers.clear();
    _numeros.clear();
    for (QTcpSocket *socket : abiertos) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QString StandInServer::origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(_server->serverPort());
}

quint16 StandInServer::port() const {
    return _server->serverPort();
}

// The reply is captured by value, so each matching request gets the same one.
void StandInServer::on(const QByteArray &method, const QString &path, ScriptedReply reply) {
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

// The key is the upper-case method, a space and the decoded path without its query, as in "GET
// /api/health". Scripting the same pair again replaces the handler, and the method "*" serves
// those that have none of their own.
void StandInServer::on(const QByteArray &method, const QString &path, Handler handler) {
    _handlers.insert(QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path, std::move(handler));
}

void StandInServer::setFallback(Handler handler) {
    _fallback = std::move(handler);
}

// Clears the script and the records but leaves the server listening and its connections open. Held
// requests are forgotten without an answer.
void StandInServer::reset() {
    _handlers.clear();
    _fallback = nullptr;
    _avisadas.clear();
    _requests.clear();
    _holding.clear();
    _held.clear();
    _sent.clear();
    _keepAlive = false;
}

void StandInServer::hold(const QString &path) {
    _holding.insert(path);
}

// Affects later requests; replies already held stay until they are released.
void StandInServer::stopHolding(const QString &path) {
    _holding.remove(path);
}

int StandInServer::heldCount(const QString &path) const {
    return static_cast<int>(
        std::count_if(_held.cbegin(), _held.cend(), [&](const Held &h) { return h.request.path == path; }));
}

bool StandInServer::release(const QString &path) {
    return releaseOldest(path, nullptr);
}

bool StandInServer::release(const QString &path, ScriptedReply instead) {
    return releaseOldest(path, &instead);
}

bool StandInServer::releaseOldest(const QString &path, const ScriptedReply *instead) {
    const auto it = std::find_if(_held.begin(), _held.end(), [&](const Held &h) { return h.request.path == path; });
    if (it == _held.end())
        return false;
    // Copied before the erase, which invalidates the iterator. The entry is gone before sending,
    // so code run by replySent sees the list without it.
    const Held held = *it;
    _held.erase(it);
    // With no socket left there is nothing to send, but the entry was still removed and the call
    // returns true.
    if (held.socket)
        send(held.socket, held.request, instead ? *instead : held.reply);
    return true;
}

// Each pass removes the oldest entry for the first path in the list, so the replies go out in
// order of arrival and the loop ends.
void StandInServer::releaseAll() {
    while (!_held.isEmpty())
        release(_held.first().request.path);
}

QList<RecordedRequest> StandInServer::requestsTo(const QString &path) const {
    QList<RecordedRequest> found;
    for (const RecordedRequest &r : _requests) {
        if (r.path == path)
            found.append(r);
    }
    return found;
}

// Whatever is neither GET nor HEAD counts as a write.
QList<RecordedRequest> StandInServer::writes() const {
    QList<RecordedRequest> found;
    for (const RecordedRequest &r : _requests) {
        if (r.method != "GET" && r.method != "HEAD")
            found.append(r);
    }
    return found;
}

void StandInServer::onNewConnection() {
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        _buffers.insert(socket, {});
        // Connections are numbered from a running counter, and each request carries its number, so
        // requests that shared a connection can be told apart from those that did not.
        _numeros.insert(socket, ++_conexiones);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _numeros.remove(socket);
            socket->deleteLater();
        });
    }
}

void StandInServer::onReadyRead(QTcpSocket *socket) {
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();

    // Several requests may arrive on one kept-alive connection.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // The header is not complete yet; the bytes stay in the buffer for the next arrival.
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        if (lines.isEmpty())
            return;
        RecordedRequest request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2)
            return;
        request.method = first.at(0);
        const QByteArray target = first.at(1);
        const qsizetype q = target.indexOf('?');
        // The raw path keeps its percent encoding, while handlers, holds and searches use the
        // decoded one.
        request.rawPath = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // Nothing is consumed until the whole body is in, so the header is parsed again when more
        // arrives. With the header ending at 50 and a Content-Length of 10, the buffer must hold
        // 64 bytes, four of them the blank-line marker.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        request.connection = _numeros.value(socket);
        buffer.remove(0, end + 4 + length);
        answer(socket, request);
    }
}

void StandInServer::answer(QTcpSocket *socket, const RecordedRequest &request) {
    // Recorded before the handler runs, so a handler that asks requestsTo() finds its own request
    // there too.
    _requests.append(request);
    Q_EMIT requestReceived(request);

    // The exact method comes first, then "*" for the path, then the fallback, and last the
    // built-in answers.
    Handler handler = _handlers.value(QString::fromLatin1(request.method.toUpper()) + QLatin1Char(' ') + request.path);
    if (!handler)
        handler = _handlers.value(QStringLiteral("* ") + request.path);
    if (!handler)
        handler = _fallback;
    const ScriptedReply reply = handler ? handler(request) : sinGuion(request);
    // The reply has already been worked out, so a held request has had its effects and only its
    // answer waits.
    if (_holding.contains(request.path)) {
        _held.append(Held{socket, request, reply});
        return;
    }
    send(socket, request, reply);
}

ScriptedReply StandInServer::sinGuion(const RecordedRequest &request) {
    if (request.path == QLatin1String("/api/health"))
        return ScriptedReply::json(Json{{"ok", true}, {"status", "ok"}});
    // The mark a dashboard sends as it opens and closes.
    if (request.path == QLatin1String("/api/usuarios/actividad") && request.method == "POST")
        return ScriptedReply::json(Json{{"ok", true}});
    const QString ruta = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    // Warns once for each method and path until the next reset, so a repeated poll does not flood
    // the log.
    if (!_avisadas.contains(ruta)) {
        _avisadas.insert(ruta);
        qWarning("stand-in: %s is not scripted; answered 404", qPrintable(ruta));
    }
    return ScriptedReply::json(Json{{"ok", false}, {"error", "Ruta no encontrada"}}, 404);
}

void StandInServer::send(QTcpSocket *socket, const RecordedRequest &request, const ScriptedReply &reply) {
    // Leaves the connection open and does not count as a reply sent.
    if (reply.neverAnswer)
        return;
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    if (reply.delayMs > 0) {
        // The socket is the timer's context, so the pending write is cancelled if the socket is
        // destroyed first.
        QTimer::singleShot(reply.delayMs, socket, [this, socket, request, reply] { write(socket, request, reply); });
        return;
    }
    write(socket, request, reply);
}

void StandInServer::write(QTcpSocket *socket, const RecordedRequest &request, const ScriptedReply &reply) {
    // The client may have given up (its time limit) while the reply waited.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Without a length, the client has to take the closing of the connection as the end of the
    // body.
    if (!reply.withoutLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += _keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // disconnectFromHost() waits for the written bytes to go out, whereas abort() would discard
    // them.
    if (!reply.stallAfterBody && !_keepAlive)
        socket->disconnectFromHost();
    // Counted before the signal, so a slot that reads the count finds this reply included.
    ++_sent[request.path];
    Q_EMIT replySent(request, reply.status);
}
