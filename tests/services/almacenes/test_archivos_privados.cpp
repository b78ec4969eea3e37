// What the program writes to disk is readable by the user alone on Linux:
// the preferences file, the local stores and their folder, and the folder of
// the map's picture cache, also when an older file was readable by others.

#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/almacenes/ventas_offline_db.h"
#include "services/mapa/fuente_tiles.h"
#include "support/principal_pruebas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks that the files and folders of the stores end up closed to group and others, whether they
// are new or were there before with wider permissions. Each test points a store at a path inside
// one temporary folder, lets it work and then reads the permission bits; kAjenos holds the six
// that must be clear. Preferences and local stores keep their path in static state, so it has to
// be set before use and is reset after each test.
constexpr QFileDevice::Permissions kAjenos = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The owner needs read and write, and no foreign bit may be set: 0600 passes, 0640 does not. A
// missing file fails as well.
bool soloDelUsuario(const QString &ruta) {
    const QFileDevice::Permissions p = QFile::permissions(ruta);
    return QFileInfo::exists(ruta) && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & kAjenos);
}

void abrirATodos(const QString &ruta) {
    QFile archivo(ruta);
    QVERIFY(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    // Sets 0644 explicitly, as a strict umask could have created the file closed already and left
    // nothing to tighten.
    QVERIFY(QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
}

} // namespace

class TestArchivosPrivados final : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta;

private Q_SLOTS:
    void initTestCase() {
#ifndef Q_OS_UNIX
        // A skip in initTestCase skips all tests of the class.
        QSKIP("Only Unix permissions are set.");
#endif
        QVERIFY(carpeta.isValid());
    }
    void cleanup() {
        Preferencias::_usarArchivoDePruebas({});
        LocalDb::fijarCarpeta({});
    }

    void preferencias_data() {
        QTest::addColumn<bool>("existia");
        QTest::newRow("nuevo") << false;
        QTest::newRow("legible por todos") << true;
    }
    void preferencias() {
        QFETCH(bool, existia);
        // The flag becomes 0 or 1 in the folder name, so the row for a new file never meets the
        // one left by the other row.
        const QString ruta = carpeta.filePath(QStringLiteral("prefs-%1/boticel.ini").arg(existia));
        QVERIFY(QDir().mkpath(QFileInfo(ruta).path()));
        if (existia)
            abrirATodos(ruta);
        Preferencias::_usarArchivoDePruebas(ruta);
        Preferencias::abrir()->setValue(QStringLiteral("boticel_prueba"), QStringLiteral("Rosa Diaz"));
        QVERIFY(soloDelUsuario(ruta));
        QCOMPARE(Preferencias::abrir()->value(QStringLiteral("boticel_prueba")).toString(),
                 QStringLiteral("Rosa Diaz"));
        // Checked again because reopening and reading must not widen the file.
        QVERIFY(soloDelUsuario(ruta));
    }

    void almacenesLocales_data() {
        QTest::addColumn<bool>("existia");
        QTest::newRow("nuevos") << false;
        QTest::newRow("legibles por todos") << true;
    }
    void almacenesLocales() {
        QFETCH(bool, existia);
        const QString dir = carpeta.filePath(QStringLiteral("datos-%1").arg(existia));
        QVERIFY(QDir().mkpath(dir));
        // This has to be the name the sales store itself opens, or the check would look at a file
        // the store never touched.
        const QString ventas = QDir(dir).filePath(QStringLiteral("boticel_offline.db"));
        if (existia) {
            abrirATodos(ventas);
            QVERIFY(
                QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        LocalDb::fijarCarpeta(dir);
        VentasOfflineDb::agregarPendiente(Json{{"items_json", Json::array()}, {"cliente_nombre", "Rosa Diaz"}});
        // Forgetting a pharmacy that was never cached is still enough to create the cache file,
        // which the check below requires to exist.
        InventarioOfflineDb::olvidarFarmacia(3);
        QVERIFY(soloDelUsuario(ventas));
        QVERIFY(soloDelUsuario(QDir(dir).filePath(QStringLiteral("boticel_inventario_cache.db"))));
        QVERIFY(!(QFile::permissions(dir) & kAjenos));
    }

    void cacheDelMapa() {
        const QString dir = carpeta.filePath(QStringLiteral("tiles"));
        // Constructing the source alone must create the folder, which does not exist before; no
        // tile is requested.
        FuenteTiles fuente(QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png"), dir);
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(!(QFile::permissions(dir) & kAjenos));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestArchivosPrivados)
#include "test_archivos_privados.moc"
