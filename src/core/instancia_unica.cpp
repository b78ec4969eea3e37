#include "core/instancia_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

constexpr int kEsperaAviso = 3000;
const QByteArray kMostrar = "mostrar\n";

} // namespace

InstanciaUnica::InstanciaUnica(const QString &carpeta, QObject *parent)
    : QObject(parent), _carpeta(carpeta),
      // One name per data folder, so per user; the socket's own rights and
      // the peer check keep other users out of it.
      _nombre(QStringLiteral("boticel-pc-") +
              QString::fromLatin1(
                  QCryptographicHash::hash(QDir(carpeta).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                      .toHex()
                      .left(24))) {}

InstanciaUnica::~InstanciaUnica() {
    if (_servidor)
        _servidor->close();
}

bool InstanciaUnica::tomar() {
    QDir().mkpath(_carpeta);
    _candado = std::make_unique<QLockFile>(QDir(_carpeta).filePath(QStringLiteral("boticel_pc.lock")));
    // Only a live process holds it: a lock left by a program that died is taken over.
    _candado->setStaleLockTime(0);
    if (!_candado->tryLock(0))
        return _candado->error() != QLockFile::LockFailedError;

    // Holding the lock, a socket left behind by a program that died is ours to remove.
    QLocalServer::removeServer(_nombre);
    _servidor = new QLocalServer(this);
    _servidor->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_servidor, &QLocalServer::newConnection, this, &InstanciaUnica::atenderConexion);
    _servidor->listen(_nombre);
    return true;
}

void InstanciaUnica::atenderConexion() {
    while (QLocalSocket *socket = _servidor->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!mismoUsuario(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto leer = [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray linea = socket->readLine(64);
            socket->disconnectFromServer();
            if (linea == kMostrar)
                Q_EMIT mostrarPedido();
        };
        connect(socket, &QLocalSocket::readyRead, this, leer);
        leer();
    }
}

void InstanciaUnica::avisarALaPrimera() {
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, this, [socket] {
        socket->write(kMostrar);
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, this, &InstanciaUnica::terminarAviso);
    connect(socket, &QLocalSocket::errorOccurred, this, &InstanciaUnica::terminarAviso);
    QTimer::singleShot(kEsperaAviso, this, &InstanciaUnica::terminarAviso);
    socket->connectToServer(_nombre);
}

void InstanciaUnica::terminarAviso() {
    if (_avisoTerminado)
        return;
    _avisoTerminado = true;
    Q_EMIT avisoTerminado();
}

bool InstanciaUnica::mismoUsuario(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    ucred credenciales{};
    socklen_t largo = sizeof(credenciales);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credenciales, &largo) != 0)
        return false;
    return credenciales.uid == geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}
