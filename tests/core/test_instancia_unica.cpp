// One program per user: the lock in the data folder, the message a second
// start sends to the running one, and the check of who is at the other end.

#include "core/instancia_unica.h"
#include "support/principal_pruebas.h"

#include <QFile>
#include <QSignalSpy>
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
