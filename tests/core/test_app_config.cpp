/*
 * Checks how AppConfig prefixes storage keys, turns a picture's path into a full address and names
 * itself to the maps service. The server is fixed once before the first test, because every
 * expected address starts with it. Each address row then runs one path through urlCompleta() and
 * compares the whole result.
 */
#include "core/app_config.h"
#include "support/principal_pruebas.h"

#include <QTest>

class TestAppConfig final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppConfig::usarServidorDePruebas(QStringLiteral("https://servidor.test")); }

    void namespacedKey() {
        QCOMPARE(AppConfig::namespacedKey(QStringLiteral("device_id_v1")), QStringLiteral("boticel_device_id_v1"));
    }

    void urlCompleta_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("vacia") << QString() << QString();
        QTest::newRow("blancos") << QStringLiteral("   ") << QString();
        QTest::newRow("relativa") << QStringLiteral("uploads/a.png") << QStringLiteral("https://servidor.test/uploads/a.png");
        QTest::newRow("con barra") << QStringLiteral("/uploads/a.png") << QStringLiteral("https://servidor.test/uploads/a.png");
        QTest::newRow("recortada") << QStringLiteral("  /x.png  ") << QStringLiteral("https://servidor.test/x.png");
        // Only the path survives: the foreign host gives way to the configured server, and the
        // query and the fragment are dropped.
        QTest::newRow("https de otro host")
            << QStringLiteral("https://cdn.otro.com/img/p.jpg?v=2#f") << QStringLiteral("https://servidor.test/img/p.jpg");
        // Plain http is replaced too, so the result is https.
        QTest::newRow("http") << QStringLiteral("http://otro.com/a/b.png") << QStringLiteral("https://servidor.test/a/b.png");
    }
    void urlCompleta() {
        QFETCH(QString, ruta);
        QFETCH(QString, esperada);
        QCOMPARE(AppConfig::urlCompleta(ruta), esperada);
    }

    void mapsUserAgent() {
        QVERIFY(AppConfig::mapsUserAgent().startsWith(QStringLiteral("Boticel/1.0 ")));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"
