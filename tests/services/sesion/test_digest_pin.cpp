// The one PIN digest: its stored form, the digests earlier versions stored,
// strict reading, the constant-time compare and the thread it runs on.

#include "services/sesion/digest_pin.h"
#include "support/digest_prueba.h"
#include "support/principal_pruebas.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

// Digests travel as one string of four parts joined by "$": algorithm, iterations, salt and
// derived key. The tests make such strings or take stored ones, and check that comparing derives
// again with the salt and count found in the string. The suite runs with a reduced iteration count
// set once at the start, except where a test asks for the real one, and an observer hook shows
// which thread does the work.
class TestDigestPin final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { usarPocasIteraciones(); }
    // Runs even when a test fails. A failed QVERIFY returns at once, and an observer left
    // installed would keep references to locals that are gone.
    void cleanup() { DigestPin::_observarCalculosParaPruebas({}); }

    void digestForm() {
        // Brings back the real iteration count while this object lives; with the suite's reduced
        // one the second part would not read 100000.
        const IteracionesReales reales;
        const QString a = DigestPin::derivar("id:5|1234");
        const QString b = DigestPin::derivar("id:5|1234");
        const QStringList partes = a.split('$');
        QCOMPARE(partes.size(), 4);
        QCOMPARE(partes.at(0), QStringLiteral("pbkdf2_sha256"));
        QCOMPARE(partes.at(1), QStringLiteral("100000"));
        // The sizes are in bytes after decoding: a 16-byte salt and a 32-byte key, the length of a
        // SHA-256 output.
        QCOMPARE(QByteArray::fromBase64(partes.at(2).toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(partes.at(3).toLatin1()).size(), 32);
        QVERIFY(!a.contains(QStringLiteral("1234")));
        // Salted: the same secret never gives the same digest twice.
        QVERIFY(a.section('$', 2, 2) != b.section('$', 2, 2));
        QVERIFY(DigestPin::coincide(a, "id:5|1234") && DigestPin::coincide(b, "id:5|1234"));
        // A longer secret that starts with the right one must not match.
        QVERIFY(!DigestPin::coincide(a, "id:5|12345"));
    }

    // Written by earlier versions (local PIN digests at 60000 iterations over
    // "<key>|<PIN>", critical PIN hashes at 100000 over the PIN) and read back
    // through the one path.
    void digestsStoredEarlierStillMatch_data() {
        // The two digests carry different counts, 60000 and 100000, so both match only if the
        // count is read from the string and not taken from the current setting.
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QByteArray>("secreto");
        QTest::newRow("PIN local") << "pbkdf2_sha256$60000$AQIDBAUGBwgJCgsMDQ4PEA==$"
                                      "dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA="
                                   << QByteArray("id:5|4821");
        QTest::newRow("PIN critico") << "pbkdf2_sha256$100000$ZGVmZ2hpamtsbW5vcHFycw==$"
                                        "e+z21xfXqBeeVVyhUBkX+ikfo150UiKna1BaLvz7+wM="
                                     << QByteArray("739182");
    }
    void digestsStoredEarlierStillMatch() {
        QFETCH(QString, digest);
        QFETCH(QByteArray, secreto);
        QVERIFY(DigestPin::coincide(digest, secreto));
        QVERIFY(!DigestPin::coincide(digest, secreto + "0"));
    }

    // The first rows are wrong in several ways at once. From "pocas iteraciones" on, the other
    // parts have their full form, so the named defect has to be what refuses the digest.
    void malformedDigestsNeverMatch_data() {
        QTest::addColumn<QString>("digest");
        QTest::newRow("vacio") << "";
        QTest::newRow("otro algoritmo") << "md5$1$c2Fs$aGFzaA==";
        QTest::newRow("sin iteraciones") << "pbkdf2_sha256$$c2FsdA==$aGFzaA==";
        QTest::newRow("clave corta") << "pbkdf2_sha256$1000$c2FsdA==$aGFzaA==";
        // Must be refused before deriving anything, since the string itself sets the amount of
        // work.
        QTest::newRow("iteraciones enormes") << "pbkdf2_sha256$999999999$c2FsdA==$aGFzaA==";
        QTest::newRow("pocas iteraciones")
            << "pbkdf2_sha256$999$AQIDBAUGBwgJCgsMDQ4PEA==$dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA=";
        // Sixteen base64 characters without padding give 12 bytes, not the 16 of a salt.
        QTest::newRow("sal corta")
            << "pbkdf2_sha256$1000$AQIDBAUGBwgJCgsM$dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA=";
        // Qt's default decoding skips the asterisk and returns 15 bytes without reporting an
        // error.
        QTest::newRow("base64 roto")
            << "pbkdf2_sha256$1000$AQIDBAUGBwgJCg*MDQ4PEA==$dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA=";
        QTest::newRow("partes de mas")
            << "pbkdf2_sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$dwVV5OvcnC1Jjl92kQN6aPVKeAPiWn5MFI6RSGFnYGA=$x";
    }
    void malformedDigestsNeverMatch() {
        QFETCH(QString, digest);
        QVERIFY(!DigestPin::coincide(digest, "1234"));
        QVERIFY(!QCoro::waitFor(DigestPin::coincideAparte(digest, "1234")));
    }

    // The shared helper declares the column and adds its own rows; index 16 adds the middle of the
    // 32-byte key.
    void oneChangedByteFails_data() {
        filasDeUnByteCambiado();
        QTest::newRow("byte de en medio") << 16;
    }
    void oneChangedByteFails() {
        QFETCH(int, indice);
        const QString digest = DigestPin::derivar("id:7|2468");
        QVERIFY(DigestPin::coincide(digest, "id:7|2468"));
        const QString cambiado = conByteCambiado(digest, indice);
        // Proves that the helper really altered the digest; otherwise the next check would say
        // nothing.
        QVERIFY(cambiado != digest);
        QVERIFY(!DigestPin::coincide(cambiado, "id:7|2468"));

        QByteArray clave = QByteArray::fromBase64(digest.section('$', 3, 3).toLatin1());
        const QByteArray otra = QByteArray::fromBase64(cambiado.section('$', 3, 3).toLatin1());
        QVERIFY(DigestPin::igualesEnTiempoConstante(clave, clave));
        QVERIFY(!DigestPin::igualesEnTiempoConstante(clave, otra));
        // 31 bytes against 32, in both orders: a shared prefix is not equality, whichever side is
        // shorter.
        QVERIFY(!DigestPin::igualesEnTiempoConstante(clave, clave.left(31)));
        QVERIFY(!DigestPin::igualesEnTiempoConstante(clave.left(31), clave));
    }

    void slowWorkRunsOffTheCallersThread() {
        // The observer runs on the threads that do the work, so adding to the list needs the lock.
        QMutex cerrojo;
        QList<QThread *> hilos;
        DigestPin::_observarCalculosParaPruebas([&] {
            const QMutexLocker bloqueo(&cerrojo);
            hilos << QThread::currentThread();
        });
        const QString digest = QCoro::waitFor(DigestPin::derivarAparte("1234"));
        QVERIFY(QCoro::waitFor(DigestPin::coincideAparte(digest, "1234")));
        QVERIFY(!QCoro::waitFor(DigestPin::coincideAparte(digest, "4321")));
        DigestPin::_observarCalculosParaPruebas({});
        // One derivation plus two comparisons: comparing derives the key again, also when the PIN
        // is wrong.
        QCOMPARE(hilos.size(), 3);
        for (QThread *hilo : hilos)
            QVERIFY(hilo != QCoreApplication::instance()->thread());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestDigestPin)
#include "test_digest_pin.moc"
