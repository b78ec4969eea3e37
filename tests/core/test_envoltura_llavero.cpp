// The wrapper every test runs in (support/with_keyring.sh): the program's
// exit code and a signal sent to the wrapper are passed on, and its scratch
// folder is gone once it has ended, however the program ended.

#include "support/esperas.h"
#include "support/principal_pruebas.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The wrapper running `guion` in bash, its scratch folders made in `temporal`.
void lanzar(QProcess &proceso, const QString &temporal, const QString &guion) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("TMPDIR"), temporal);
    proceso.setProcessEnvironment(entorno);
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proceso.start(QStringLiteral(BOTICEL_ENVOLTURA_PRUEBAS), {QStringLiteral("bash"), QStringLiteral("-c"), guion});
}

QStringList restos(const QString &temporal) {
    return QDir(temporal).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestEnvolturaLlavero final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
#ifdef Q_OS_WIN
        QSKIP("The wrapper is a shell script of the Linux runs.");
#endif
    }

    void pasaElCodigoDeSalida_data() {
        QTest::addColumn<QString>("guion");
        QTest::addColumn<int>("codigo");
        QTest::newRow("bien") << QStringLiteral("true") << 0;
        QTest::newRow("fallo") << QStringLiteral("exit 7") << 7;
        // The shell's code for a program ended by a signal.
        QTest::newRow("senal") << QStringLiteral("kill -SEGV $$") << 128 + 11;
    }
    void pasaElCodigoDeSalida() {
        QFETCH(QString, guion);
        QFETCH(int, codigo);
        QTemporaryDir temporal;
        QVERIFY(temporal.isValid());
        QProcess envoltura;
        // The program sees its own HOME inside the scratch folder.
        lanzar(envoltura, temporal.path(), QStringLiteral("case \"$HOME\" in \"$TMPDIR\"/boticel-test.*) ;; *) exit 99;; "
                                                          "esac; ") +
                                               guion);
        QVERIFY(envoltura.waitForFinished(60000));
        QCOMPARE(envoltura.exitStatus(), QProcess::NormalExit);
        QCOMPARE(envoltura.exitCode(), codigo);
        QCOMPARE(restos(temporal.path()), QStringList());
    }

    // A signal to the wrapper (as a test runner stopping it sends) reaches
    // the program, and the wrapper ends by it too.
    void pasaLaSenal() {
        QTemporaryDir temporal, marcas;
        QVERIFY(temporal.isValid());
        QVERIFY(marcas.isValid());
        const QString lista = marcas.filePath(QStringLiteral("lista"));
        const QString recibida = marcas.filePath(QStringLiteral("recibida"));
        QProcess envoltura;
        lanzar(envoltura, temporal.path(),
               QStringLiteral("trap 'touch \"%1\"; exit 3' TERM; touch \"%2\"; for i in $(seq 1200); do sleep 0.05; done")
                   .arg(recibida, lista));
        QTRY_VERIFY(QFile::exists(lista));
        envoltura.terminate();
        QVERIFY(envoltura.waitForFinished(60000));
        QVERIFY(QFile::exists(recibida));
        QCOMPARE(envoltura.exitStatus(), QProcess::CrashExit);
        QCOMPARE(restos(temporal.path()), QStringList());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestEnvolturaLlavero)
#include "test_envoltura_llavero.moc"
