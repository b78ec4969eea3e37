// One program per user: the lock in the data folder, the message a second
// start sends to the running one, and the check of who is at the other end.

#include "core/instancia_unica.h"
#include "support/principal_pruebas.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <QLocalServer>
#include <QLocalSocket>

#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#elif !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

namespace {

// A lock as QLockFile writes it for this very process.
QByteArray candadoDeEsteProceso() {
#ifdef Q_OS_WIN
    const QByteArray maquina = qgetenv("COMPUTERNAME");
#else
    const QByteArray maquina = QSysInfo::machineHostName().toUtf8();
#endif
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' + maquina + '\n' +
           QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// Ends the test program when the start it watches has not decided in time:
// a start that hangs (a blocking open, an endless read) would otherwise hold
// the run until its time limit, or fill the memory.
class Vigia final {
public:
    explicit Vigia(QByteArray que) : _que(std::move(que)) {
        _hilo = std::thread([this] {
            std::unique_lock<std::mutex> cerrado(_mutex);
            if (!_listo.wait_for(cerrado, std::chrono::seconds(30), [this] { return _hecho; }))
                qFatal("the start did not decide with %s as its lock", _que.constData());
        });
    }
    ~Vigia() {
        {
            const std::lock_guard<std::mutex> cerrado(_mutex);
            _hecho = true;
        }
        _listo.notify_all();
        _hilo.join();
    }
    Vigia(const Vigia &) = delete;
    Vigia &operator=(const Vigia &) = delete;

private:
    QByteArray _que;
    std::mutex _mutex;
    std::condition_variable _listo;
    bool _hecho = false;
    std::thread _hilo;
};

#if defined(Q_OS_LINUX)
// While alive, this thread obeys the folders' access rights even as root:
// the rights that let root past them leave its effective set.
class SinSaltarPermisos final {
public:
    SinSaltarPermisos() {
        if (syscall(SYS_capget, &_cabecera, _antes) != 0)
            return;
        __user_cap_data_struct sin[2] = {_antes[0], _antes[1]};
        for (const int capacidad : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            sin[capacidad / 32].effective &= ~(1u << (capacidad % 32));
        _cambiado = syscall(SYS_capset, &_cabecera, sin) == 0;
    }
    ~SinSaltarPermisos() {
        if (_cambiado)
            syscall(SYS_capset, &_cabecera, _antes);
    }
    SinSaltarPermisos(const SinSaltarPermisos &) = delete;
    SinSaltarPermisos &operator=(const SinSaltarPermisos &) = delete;

private:
    __user_cap_header_struct _cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _antes[2]{};
    bool _cambiado = false;
};
#endif

} // namespace

class TestInstanciaUnica final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The second start finds the first, asks for its window and is told to end.
    void segundaPideLaVentanaALaPrimera() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        InstanciaUnica primera(carpeta.path());
        QVERIFY(primera.tomar());
        QSignalSpy pedidos(&primera, &InstanciaUnica::mostrarPedido);

        InstanciaUnica segunda(carpeta.path());
        QVERIFY(!segunda.tomar());
        QSignalSpy terminado(&segunda, &InstanciaUnica::avisoTerminado);
        segunda.avisarALaPrimera();
        QTRY_COMPARE_WITH_TIMEOUT(pedidos.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(terminado.size(), 1, 10000);
    }

    // Once the first has ended (or died, leaving its files), the next start runs.
    void trasLaPrimeraLaSiguienteCorre() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        {
            InstanciaUnica primera(carpeta.path());
            QVERIFY(primera.tomar());
        }
        InstanciaUnica siguiente(carpeta.path());
        QVERIFY(siguiente.tomar());
        QSignalSpy pedidos(&siguiente, &InstanciaUnica::mostrarPedido);
        InstanciaUnica otra(carpeta.path());
        QVERIFY(!otra.tomar());
        otra.avisarALaPrimera();
        QTRY_COMPARE_WITH_TIMEOUT(pedidos.size(), 1, 10000);
    }

    void candadoDeUnProgramaMuerto() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        // What a program that died leaves: its lock, naming a process gone.
        QFile candado(carpeta.filePath(QStringLiteral("boticel_pc.lock")));
        QVERIFY(candado.open(QIODevice::WriteOnly));
#ifdef Q_OS_WIN
        // QLockFile names the machine there by COMPUTERNAME, not the host name.
        const QByteArray maquina = qgetenv("COMPUTERNAME");
#else
        const QByteArray maquina = QSysInfo::machineHostName().toUtf8();
#endif
        candado.write(QByteArray::number(std::numeric_limits<int>::max()) + '\n' +
                      QCoreApplication::applicationName().toUtf8() + '\n' + maquina + '\n');
        candado.close();
        InstanciaUnica nueva(carpeta.path());
        QVERIFY(nueva.tomar());
    }

    // A lock that no running program answers for is taken over, however it
    // reads and however old it is: this program then runs and listens.
    void candadoSinProgramaQueResponda_data() {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("viejo");
        QTest::newRow("vacio") << QByteArray() << false;
        QTest::newRow("basura") << QByteArray("\x01\xff no es un candado\n") << false;
        QTest::newRow("basura de hace dos dias") << QByteArray("zzz") << true;
        // The pid of a live process of the same name: this test's own.
        QTest::newRow("pid vivo del mismo nombre") << candadoDeEsteProceso() << false;
    }
    void candadoSinProgramaQueResponda() {
        QFETCH(QByteArray, contenido);
        QFETCH(bool, viejo);
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ruta = carpeta.filePath(QStringLiteral("boticel_pc.lock"));
        QFile candado(ruta);
        QVERIFY(candado.open(QIODevice::WriteOnly));
        candado.write(contenido);
        candado.close();
        if (viejo) {
            QVERIFY(candado.open(QIODevice::ReadWrite));
            QVERIFY(candado.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
            candado.close();
        }

        InstanciaUnica nueva(carpeta.path());
        QSignalSpy decidido(&nueva, &InstanciaUnica::decidido);
        nueva.arrancar();
        QTRY_COMPARE_WITH_TIMEOUT(decidido.size(), 1, 10000);
        QCOMPARE(decidido.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::propia);

        // It is the one running now: the next start asks it for its window.
        QSignalSpy pedidos(&nueva, &InstanciaUnica::mostrarPedido);
        InstanciaUnica otra(carpeta.path());
        QSignalSpy otraDecidida(&otra, &InstanciaUnica::decidido);
        otra.arrancar();
        QTRY_COMPARE_WITH_TIMEOUT(otraDecidida.size(), 1, 10000);
        QCOMPARE(otraDecidida.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::otraAvisada);
        QCOMPARE(pedidos.size(), 1);
    }

    // A lock that is no plain small file is no program's: the start neither
    // blocks on it nor reads it, and takes it over, removing the name alone
    // (never what a link points to). One the system will not let go says the
    // program cannot start; a running program's lock is answered for as ever.
    void candadoQueNoEsUnArchivo_data() {
        QTest::addColumn<QString>("forma");
        QTest::addColumn<InstanciaUnica::Arranque>("arranque");
#ifndef Q_OS_WIN
        QTest::newRow("fifo") << "fifo" << InstanciaUnica::Arranque::propia;
        QTest::newRow("enlace a /dev/zero") << "cero" << InstanciaUnica::Arranque::propia;
        QTest::newRow("enlace a un archivo") << "enlace" << InstanciaUnica::Arranque::propia;
        QTest::newRow("enlace roto") << "roto" << InstanciaUnica::Arranque::propia;
        QTest::newRow("un rmlock fifo junto a un candado muerto") << "rmlock" << InstanciaUnica::Arranque::propia;
#endif
        QTest::newRow("disperso de 2 GB") << "grande" << InstanciaUnica::Arranque::propia;
        QTest::newRow("carpeta que no se deja quitar") << "carpeta" << InstanciaUnica::Arranque::bloqueada;
        QTest::newRow("candado de un programa que corre") << "normal" << InstanciaUnica::Arranque::otraAvisada;
    }
    void candadoQueNoEsUnArchivo() {
        QFETCH(QString, forma);
        QFETCH(InstanciaUnica::Arranque, arranque);
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ruta = carpeta.filePath(QStringLiteral("boticel_pc.lock"));
        const QString ajeno = carpeta.filePath(QStringLiteral("ajeno.txt"));
        const QByteArray contenidoAjeno = "datos de otro programa\n";
        std::unique_ptr<InstanciaUnica> primera;
        [[maybe_unused]] const auto fifo = [](const QString &donde) {
#ifndef Q_OS_WIN
            return mkfifo(QFile::encodeName(donde).constData(), 0600) == 0;
#else
            Q_UNUSED(donde);
            return false;
#endif
        };
        if (forma == QLatin1String("fifo")) {
            QVERIFY(fifo(ruta));
        } else if (forma == QLatin1String("cero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ruta));
        } else if (forma == QLatin1String("enlace") || forma == QLatin1String("roto")) {
            QFile archivo(ajeno);
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            archivo.write(contenidoAjeno);
            archivo.close();
            QVERIFY(QFile::link(ajeno, ruta));
            if (forma == QLatin1String("roto"))
                QVERIFY(QFile::remove(ajeno));
        } else if (forma == QLatin1String("grande")) {
            QFile archivo(ruta);
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            QVERIFY(archivo.resize(qint64(2) << 30));
            archivo.close();
        } else if (forma == QLatin1String("rmlock")) {
#ifndef Q_OS_WIN
            // The lock of a program that died, which QLockFile removes under its ".rmlock".
            QFile archivo(ruta);
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            archivo.write(QByteArray::number(std::numeric_limits<int>::max()) + '\n' +
                          QCoreApplication::applicationName().toUtf8() + '\n' +
                          QSysInfo::machineHostName().toUtf8() + '\n');
            archivo.close();
            QVERIFY(fifo(ruta + QStringLiteral(".rmlock")));
#endif
        } else if (forma == QLatin1String("carpeta")) {
            QVERIFY(QDir().mkpath(ruta + QStringLiteral("/dentro")));
        } else {
            primera = std::make_unique<InstanciaUnica>(carpeta.path());
            QVERIFY(primera->tomar());
        }

        InstanciaUnica nueva(carpeta.path());
        QSignalSpy decidido(&nueva, &InstanciaUnica::decidido);
        {
            const Vigia vigia(forma.toUtf8());
            nueva.arrancar();
            QTRY_COMPARE_WITH_TIMEOUT(decidido.size(), 1, 10000);
        }
        QCOMPARE(decidido.first().first().value<InstanciaUnica::Arranque>(), arranque);
        if (forma == QLatin1String("enlace")) {
            QFile archivo(ajeno);
            QVERIFY(archivo.open(QIODevice::ReadOnly));
            QCOMPARE(archivo.readAll(), contenidoAjeno);
        }
        if (arranque != InstanciaUnica::Arranque::propia)
            return;
        // Its own lock now: a small plain file, which the next start finds it by.
        const QFileInfo candado(ruta);
        QVERIFY(candado.isFile() && !candado.isSymLink());
        QVERIFY(candado.size() < 4096);
        QSignalSpy pedidos(&nueva, &InstanciaUnica::mostrarPedido);
        InstanciaUnica otra(carpeta.path());
        QSignalSpy otraDecidida(&otra, &InstanciaUnica::decidido);
        otra.arrancar();
        QTRY_COMPARE_WITH_TIMEOUT(otraDecidida.size(), 1, 10000);
        QCOMPARE(otraDecidida.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::otraAvisada);
        QCOMPARE(pedidos.size(), 1);
    }

    // A lock still held by a live process that does not answer cannot be
    // taken: the start says so, naming the file.
    void candadoTomadoPorQuienNoResponde() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        QLockFile ajeno(carpeta.filePath(QStringLiteral("boticel_pc.lock")));
        QVERIFY(ajeno.tryLock(0));

        InstanciaUnica nueva(carpeta.path());
        QCOMPARE(nueva.rutaCandado(), QDir(carpeta.path()).absoluteFilePath(QStringLiteral("boticel_pc.lock")));
        QSignalSpy decidido(&nueva, &InstanciaUnica::decidido);
        nueva.arrancar();
        QTRY_COMPARE_WITH_TIMEOUT(decidido.size(), 1, 10000);
        QCOMPARE(decidido.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::bloqueada);
        QVERIFY(QFile::exists(nueva.rutaCandado()));
        QVERIFY(InstanciaUnica::textoNoArranca(nueva.rutaCandado())
                    .endsWith(QDir::toNativeSeparators(nueva.rutaCandado())));
    }

    // A lock held by a process that never answers, swapped for a FIFO while
    // the start waits for that answer: the start's last try opens it through
    // the same checks as its first, so it neither blocks nor hangs, and takes
    // over the name nobody holds any more.
    void candadoCambiadoDuranteLaEspera() {
#ifdef Q_OS_WIN
        QSKIP("a FIFO needs a Unix file system");
#else
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ruta = carpeta.filePath(QStringLiteral("boticel_pc.lock"));
        QLockFile ajeno(ruta);
        QVERIFY(ajeno.tryLock(0));
        InstanciaUnica nueva(carpeta.path());
        // Takes the call and never answers.
        QLocalServer mudo;
        QLocalServer::removeServer(nueva.nombreServidor());
        QVERIFY(mudo.listen(nueva.nombreServidor()));
        bool cambiado = false;
        connect(&mudo, &QLocalServer::newConnection, this, [&] {
            while (mudo.nextPendingConnection()) {
            }
            if (cambiado)
                return;
            cambiado = QFile::remove(ruta) && mkfifo(QFile::encodeName(ruta).constData(), 0600) == 0;
        });

        QSignalSpy decidido(&nueva, &InstanciaUnica::decidido);
        {
            const Vigia vigia("un fifo puesto durante la espera");
            nueva.arrancar();
            QTRY_COMPARE_WITH_TIMEOUT(decidido.size(), 1, 15000);
        }
        QVERIFY(cambiado);
        QCOMPARE(decidido.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::propia);
        const QFileInfo candado(ruta);
        QVERIFY(candado.isFile() && !candado.isSymLink());
#endif
    }

    // A folder where no lock can be made: no start runs, so two never run
    // side by side; each says it cannot start.
    void carpetaDeSoloLectura() {
#if defined(Q_OS_LINUX)
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        QVERIFY(QFile::setPermissions(carpeta.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto devolver = qScopeGuard([&carpeta] {
            QFile::setPermissions(carpeta.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const SinSaltarPermisos comoUsuario;
        {
            QFile prueba(carpeta.filePath(QStringLiteral("prueba")));
            if (prueba.open(QIODevice::WriteOnly))
                QSKIP("this process writes into a read-only folder all the same");
        }
        for (int arranque = 0; arranque < 2; ++arranque) {
            InstanciaUnica nueva(carpeta.path());
            QSignalSpy decidido(&nueva, &InstanciaUnica::decidido);
            nueva.arrancar();
            QTRY_COMPARE_WITH_TIMEOUT(decidido.size(), 1, 10000);
            QCOMPARE(decidido.first().first().value<InstanciaUnica::Arranque>(), InstanciaUnica::Arranque::bloqueada);
            QVERIFY(InstanciaUnica::textoNoArranca(nueva.rutaCandado()).startsWith(QStringLiteral("Boticel PC no pudo iniciar")));
        }
#else
        QSKIP("a read-only folder is tested on Linux");
#endif
    }

    // The socket is the user's own: on Windows a named pipe of the session,
    // elsewhere a file in the user's runtime folder, never the shared
    // temporary folder.
    void socketEnLaCarpetaDelUsuario() {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        InstanciaUnica primera(carpeta.path());
        QVERIFY(primera.tomar());
#ifdef Q_OS_WIN
        QVERIFY(!primera.nombreServidor().contains(QLatin1Char('/')));
        QVERIFY(!primera.nombreServidor().contains(QLatin1Char('\\')));
#else
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(!runtime.isEmpty());
        QCOMPARE(QFileInfo(primera.nombreServidor()).absolutePath(), QDir(runtime).absolutePath());
        QVERIFY(QFileInfo::exists(primera.nombreServidor()));
#endif
    }

    // Only a peer of this same user counts; a socket from another user's
    // process is refused.
    void soloElMismoUsuario() {
#if defined(Q_OS_LINUX)
        // Plain sockets in a folder anyone may reach, so the check itself decides.
        QTemporaryDir carpeta(QStringLiteral("/tmp/boticel-prueba-XXXXXX"));
        QVERIFY(carpeta.isValid());
        QVERIFY(chmod(QFile::encodeName(carpeta.path()).constData(), 0777) == 0);
        const QByteArray ruta = QFile::encodeName(carpeta.filePath(QStringLiteral("prueba.sock")));
        sockaddr_un direccion{};
        direccion.sun_family = AF_UNIX;
        strncpy(direccion.sun_path, ruta.constData(), sizeof(direccion.sun_path) - 1);
        const int escucha = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(escucha >= 0);
        QVERIFY(bind(escucha, reinterpret_cast<sockaddr *>(&direccion), sizeof(direccion)) == 0);
        QVERIFY(chmod(ruta.constData(), 0777) == 0);
        QVERIFY(listen(escucha, 4) == 0);
        auto aceptar = [escucha] {
            pollfd espera{escucha, POLLIN, 0};
            return poll(&espera, 1, 10000) == 1 ? accept(escucha, nullptr, nullptr) : -1;
        };

        const int propio = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(::connect(propio, reinterpret_cast<sockaddr *>(&direccion), sizeof(direccion)) == 0);
        const int delMismo = aceptar();
        QVERIFY(delMismo >= 0);
        QVERIFY(InstanciaUnica::mismoUsuario(delMismo));
        close(delMismo);
        close(propio);

        if (geteuid() != 0) {
            close(escucha);
            QSKIP("another user's process needs a change of user");
        }
        const pid_t hijo = fork();
        if (hijo == 0) {
            // As nobody: connect and wait for the other end to close.
            if (setuid(65534) != 0)
                _exit(2);
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&direccion), sizeof(direccion)) != 0)
                _exit(3);
            char byte;
            while (read(s, &byte, 1) > 0) {
            }
            _exit(0);
        }
        QVERIFY(hijo > 0);
        const int deOtro = aceptar();
        const bool mismo = deOtro >= 0 && InstanciaUnica::mismoUsuario(deOtro);
        if (deOtro >= 0)
            close(deOtro);
        close(escucha);
        int estado = 0;
        waitpid(hijo, &estado, 0);
        if (WIFEXITED(estado) && WEXITSTATUS(estado) == 2)
            QSKIP("this system does not let the test change its user");
        QVERIFY(deOtro >= 0);
        QCOMPARE(WEXITSTATUS(estado), 0);
        QVERIFY(!mismo);
#else
        QSKIP("peer credentials are read on Linux only");
#endif
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestInstanciaUnica)
#include "test_instancia_unica.moc"
