#include "core/instancia_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#if defined(Q_OS_WIN)
#include <QLockFile>
#else
#include <QCoreApplication>
#include <QSysInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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

// A lock is a pid, a name and a host: far below this.
constexpr qint64 kTamanioMaximoCandado = 8 * 1024;

#if defined(Q_OS_WIN)
// A lock that QLockFile must not open: it follows links and reads a file
// whole, so a link or a huge file would hang the start. A missing file, or
// one that cannot be looked at, is left to QLockFile.
bool candadoRoto(const QString &ruta) {
    const QFileInfo info(ruta);
    if (info.isSymLink() || info.isJunction())
        return true;
    if (!info.exists())
        return false;
    return !info.isFile() || info.size() > kTamanioMaximoCandado;
}

// The lock and the one QLockFile takes to remove a stale lock: a broken one
// is no program's and goes. False when one stays broken (the system refused
// to remove it).
bool retirarCandadosRotos(const QString &ruta) {
    bool libres = true;
    for (const QString &archivo : {ruta, ruta + QStringLiteral(".rmlock")}) {
        if (candadoRoto(archivo) && !QFile::remove(archivo) && candadoRoto(archivo))
            libres = false;
    }
    return libres;
}
#else
// What a lock says of its holder, as QLockFile writes it, so a lock left by
// an older build reads the same.
QByteArray contenidoCandado() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

enum class Toma { tomado, ocupado, imposible };

// The one open of the lock: it never follows a link, never blocks (a FIFO
// opens at once) and reads nothing, and what it opened is looked at through
// the same descriptor, so nothing can be swapped in between. A name that is
// no plain small file is no program's and goes (the name alone, never what a
// link points to). A live holder keeps its flock, as QLockFile's does; a
// program that died held none.
Toma abrirCandado(const QByteArray &ruta, int &descriptor) {
    // Each round either takes the lock or removes one broken name; a few are
    // plenty unless something keeps planting them.
    for (int intento = 0; intento < 8; ++intento) {
        const int fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ELOOP && ::unlink(ruta.constData()) == 0)
                continue;
            return Toma::imposible;
        }
        struct stat abierto {};
        if (::fstat(fd, &abierto) != 0) {
            ::close(fd);
            return Toma::imposible;
        }
        if (!S_ISREG(abierto.st_mode) || abierto.st_size > kTamanioMaximoCandado) {
            ::close(fd);
            if (::unlink(ruta.constData()) == 0)
                continue;
            return Toma::imposible;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR)
                continue;
            return error == EWOULDBLOCK ? Toma::ocupado : Toma::imposible;
        }
        // The holder that just ended removed the name it held, and another
        // start may have made a new one: the lock is that name's.
        struct stat nombrado {};
        if (::lstat(ruta.constData(), &nombrado) != 0 || nombrado.st_dev != abierto.st_dev ||
            nombrado.st_ino != abierto.st_ino) {
            ::close(fd);
            continue;
        }
        // Held even when this fails: the flock is what says it is.
        const QByteArray contenido = contenidoCandado();
        [[maybe_unused]] const bool escrito =
            ::ftruncate(fd, 0) == 0 && ::write(fd, contenido.constData(), size_t(contenido.size())) >= 0;
        descriptor = fd;
        return Toma::tomado;
    }
    return Toma::imposible;
}
#endif

} // namespace

struct InstanciaUnica::Candado {
#if defined(Q_OS_WIN)
    std::unique_ptr<QLockFile> archivo;

    bool tomar(const QString &ruta) {
        // One that cannot be removed is never handed to QLockFile.
        if (!retirarCandadosRotos(ruta))
            return false;
        archivo = std::make_unique<QLockFile>(ruta);
        // Only a live process holds it: a lock left by a program that died is taken over.
        archivo->setStaleLockTime(0);
        if (archivo->tryLock(0))
            return true;
        // Its file goes unless a live process holds it open (Windows will not
        // remove it then), so the try after the wait for an answer takes it.
        if (archivo->error() == QLockFile::LockFailedError && retirarCandadosRotos(ruta))
            archivo->removeStaleLockFile();
        return false;
    }
#else
    QByteArray ruta;
    int descriptor = -1;

    bool tomar(const QString &donde) {
        ruta = QFile::encodeName(donde);
        return abrirCandado(ruta, descriptor) == Toma::tomado;
    }

    ~Candado() {
        if (descriptor < 0)
            return;
        // The name goes only while it is still this lock's.
        struct stat nombrado {};
        struct stat abierto {};
        if (::lstat(ruta.constData(), &nombrado) == 0 && ::fstat(descriptor, &abierto) == 0 &&
            nombrado.st_dev == abierto.st_dev && nombrado.st_ino == abierto.st_ino)
            ::unlink(ruta.constData());
        ::close(descriptor);
    }
#endif
};

InstanciaUnica::InstanciaUnica(const QString &carpeta, QObject *parent)
    : QObject(parent), _carpeta(carpeta), _nombre(nombreDelServidor(carpeta)) {}

InstanciaUnica::~InstanciaUnica() {
    if (_servidor)
        _servidor->close();
    _candado.reset();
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
    if (!_candado)
        _candado = std::make_unique<Candado>();
    // Whatever keeps the lock from being taken, a live holder or a folder
    // where none can be made, this program does not run.
    if (!_candado->tomar(rutaCandado())) {
        _candado.reset();
        return false;
    }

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
    // Nobody answers for the lock: one more try, through the same checks,
    // takes it when its holder has just ended.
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
