#include "core/instancia_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#endif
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

// What QLockFile writes (a pid, a name, a host, two ids) is far below this.
constexpr qint64 kTamanioMaximoCandado = 8 * 1024;

// A lock that QLockFile must not open: it follows links, blocks on a FIFO
// and reads a file whole, so a device, a link or a huge file would hang the
// start. Looked at without following links and without blocking. A missing
// file, or one that cannot be looked at, is left to QLockFile.
bool candadoRoto(const QString &ruta) {
#if defined(Q_OS_WIN)
    const QFileInfo info(ruta);
    if (info.isSymLink() || info.isJunction())
        return true;
    if (!info.exists())
        return false;
    return !info.isFile() || info.size() > kTamanioMaximoCandado;
#else
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP;
    struct stat estado {};
    const bool leido = ::fstat(fd, &estado) == 0;
    ::close(fd);
    return leido && (!S_ISREG(estado.st_mode) || estado.st_size > kTamanioMaximoCandado);
#endif
}

// Removes the name itself (a link, never what it points to).
bool quitarNombre(const QString &ruta) {
#if defined(Q_OS_WIN)
    return QFile::remove(ruta);
#else
    return ::unlink(QFile::encodeName(ruta).constData()) == 0;
#endif
}

// The lock and the one QLockFile takes to remove a stale lock: a broken one
// is no program's and goes. False when one stays broken (the system refused
// to remove it).
bool retirarCandadosRotos(const QString &ruta) {
    bool libres = true;
    for (const QString &archivo : {ruta, ruta + QStringLiteral(".rmlock")}) {
        if (candadoRoto(archivo) && !quitarNombre(archivo) && candadoRoto(archivo))
            libres = false;
    }
    return libres;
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
    // One that cannot be removed is never handed to QLockFile: the start
    // asks for a running program and then says it cannot run.
    if (!retirarCandadosRotos(rutaCandado())) {
        _candado.reset();
        return false;
    }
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
