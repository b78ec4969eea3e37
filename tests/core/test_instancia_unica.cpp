// One program per user: the lock in the data folder, the message a second
// start sends to the running one, and the check of who is at the other end.

#include "core/instancia_unica.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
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
        candado.write(QByteArray::number(std::numeric_limits<int>::max()) + '\n' +
                      QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() +
                      '\n');
        candado.close();
        InstanciaUnica nueva(carpeta.path());
        QVERIFY(nueva.tomar());
    }

    // Only a peer of this same user counts; a socket from another user's
    // process is refused.
    void soloElMismoUsuario() {
#if defined(Q_OS_LINUX)
        QLocalServer servidor;
        servidor.setSocketOptions(QLocalServer::WorldAccessOption);
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ruta = carpeta.filePath(QStringLiteral("prueba.sock"));
        QVERIFY(servidor.listen(ruta));
        QFile::setPermissions(carpeta.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ExeOther | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther);

        QLocalSocket propio;
        propio.connectToServer(ruta);
        QTRY_VERIFY(servidor.hasPendingConnections());
        QLocalSocket *delMismo = servidor.nextPendingConnection();
        QVERIFY(InstanciaUnica::mismoUsuario(delMismo->socketDescriptor()));

        if (geteuid() != 0)
            QSKIP("another user's process needs a change of user");
        const QByteArray rutaLocal = ruta.toLocal8Bit();
        const pid_t hijo = fork();
        if (hijo == 0) {
            // As nobody: connect and wait for the other end to close.
            if (setuid(65534) != 0)
                _exit(2);
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un direccion{};
            direccion.sun_family = AF_UNIX;
            strncpy(direccion.sun_path, rutaLocal.constData(), sizeof(direccion.sun_path) - 1);
            if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&direccion), sizeof(direccion)) != 0)
                _exit(3);
            char byte;
            while (read(s, &byte, 1) > 0) {
            }
            _exit(0);
        }
        QVERIFY(hijo > 0);
        QTRY_VERIFY_WITH_TIMEOUT(servidor.hasPendingConnections(), 10000);
        QLocalSocket *deOtro = servidor.nextPendingConnection();
        const bool mismo = InstanciaUnica::mismoUsuario(deOtro->socketDescriptor());
        deOtro->abort();
        int estado = 0;
        waitpid(hijo, &estado, 0);
        QVERIFY(WIFEXITED(estado));
        QCOMPARE(WEXITSTATUS(estado), 0);
        QVERIFY(!mismo);
#else
        QSKIP("peer credentials are read on Linux only");
#endif
    }
};

QTEST_GUILESS_MAIN(TestInstanciaUnica)
#include "test_instancia_unica.moc"
