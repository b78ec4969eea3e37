// One program per user: the lock in the data folder, the message a second
// start sends to the running one, and the check of who is at the other end.

#include "core/instancia_unica.h"
#include "support/principal_pruebas.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>

#if defined(Q_OS_LINUX)
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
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
