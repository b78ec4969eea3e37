#include "core/instancia_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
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
const QByteArray kAtendido = "ok\n";

// One name per data folder, so per user.
QString nombreDelServidor(const QString &carpeta) {
    const QString nombre =
        QStringLiteral("boticel-pc-") +
        QString::fromLatin1(
            QCryptographicHash::hash(QDir(carpeta).absolutePath().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(24));
#if defined(Q_OS_WIN)
    // A named pipe, private to the user's session.
    return nombre;
#else
    // A plain name would be a socket in the shared temporary folder, where
    // another user could make it first; the runtime folder is the user's
    // alone (the data folder when there is none).
    QString lugar = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lugar.isEmpty())
        lugar = carpeta;
    return QDir(lugar).absoluteFilePath(nombre);
#endif
}

} // namespace

InstanciaUnica::InstanciaUnica(const QString &carpeta, QObject *parent)
    : QObject(parent), _carpeta(carpeta), _nombre(nombreDelServidor(carpeta)) {}

InstanciaUnica::~InstanciaUnica() {
    if (_servidor)
        _servidor->close();
}

QString InstanciaUnica::rutaCandado() const {
    return QDir(_carpeta).absoluteFilePath(QStringLiteral("boticel_pc.lock"));
}

QString InstanciaUnica::textoNoArranca(const QString &ruta) {
    return QStringLiteral("Boticel PC no pudo iniciar: otro programa tiene su archivo de bloqueo y no responde.\n\n"
                          "Si Boticel PC no está abierto, borra este archivo y vuelve a abrirlo:\n") +
           QDir::toNativeSeparators(ruta);
}

bool InstanciaUnica::tomar() {
    QDir().mkpath(_carpeta);
    _candado = std::make_unique<QLockFile>(rutaCandado());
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
            if (linea == kMostrar)
                socket->write(kAtendido);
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
    connect(socket, &QLocalSocket::connected, this, [socket] { socket->write(kMostrar); });
    // Only a program that answers counts as running.
    auto leerRespuesta = [this, socket] {
        if (socket->canReadLine())
            terminarAviso(socket->readLine(64) == kAtendido);
    };
    connect(socket, &QLocalSocket::readyRead, this, leerRespuesta);
    connect(socket, &QLocalSocket::disconnected, this, [this, leerRespuesta] {
        leerRespuesta();
        terminarAviso(false);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this] { terminarAviso(false); });
    QTimer::singleShot(kEsperaAviso, this, [this] { terminarAviso(false); });
    socket->connectToServer(_nombre);
}

void InstanciaUnica::terminarAviso(bool atendido) {
    if (_avisoTerminado)
        return;
    _avisoTerminado = true;
    Q_EMIT avisoTerminado(atendido);
}

void InstanciaUnica::arrancar() {
    if (tomar()) {
        Q_EMIT decidido(Arranque::propia);
        return;
    }
    connect(this, &InstanciaUnica::avisoTerminado, this, &InstanciaUnica::resolverAviso, Qt::SingleShotConnection);
    avisarALaPrimera();
}

void InstanciaUnica::resolverAviso(bool atendido) {
    if (atendido) {
        Q_EMIT decidido(Arranque::otraAvisada);
        return;
    }
    // Nobody answers for the lock: what holds it is no running program of
    // this user. Its file goes, unless a live process still holds it open.
    if (_candado)
        _candado->removeStaleLockFile();
    Q_EMIT decidido(tomar() ? Arranque::propia : Arranque::bloqueada);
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
