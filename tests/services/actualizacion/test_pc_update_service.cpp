#include "services/actualizacion/pc_update_service.h"

#include "support/principal_pruebas.h"
#include "support/reloj_fijo.h"
#include "support/stand_in_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

namespace {

const QString kManifiesto = QStringLiteral("/descargas/boticel-pc-update.json");
const QString kPaquete = QStringLiteral("/paquetes/boticel-pc.zip");

// Builds 200000 bytes that repeat the alphabet (byte 25 is 'z', byte 26 is 'a' again). The content
// is the same at each call, so a digest taken from one call matches the package served from
// another.
QByteArray paquete() {
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

QString sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file below `carpeta`, relative to it.
QStringList archivosBajo(const QString &carpeta) {
    // Goes down into each folder and puts its name in front of what it finds there, so p.zip
    // inside x comes back as "x/p.zip". A folder without files adds nothing: an empty result means
    // no files are left, not that no folders are.
    QStringList encontrados;
    QDir dir(carpeta);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir()) {
            for (const QString &dentro : archivosBajo(f.absoluteFilePath()))
                encontrados.append(f.fileName() + QLatin1Char('/') + dentro);
        } else {
            encontrados.append(f.fileName());
        }
    }
    return encontrados;
}

} // namespace

class TestPcUpdateService final : public QObject {
    Q_OBJECT

    StandInServer _server;
    QTemporaryDir _temporal;
    // The three lists stand in for starting a process, opening an address and ending the program,
    // so a test can check both what was asked for and that nothing else was.
    QList<std::pair<QString, QStringList>> _lanzados;
    QList<QUrl> _abiertos;
    QList<int> _salidas;

    QString url(const QString &ruta) const { return _server.origin() + ruta; }

    // The digest is passed in apart from the path, so a test can announce a wrong one, an empty
    // one or one in upper case for the same package.
    PcUpdateInfo info(const QString &ruta, const QString &digest) const {
        PcUpdateInfo i;
        i.version = QStringLiteral("1.0.1");
        i.build = 88;
        i.urlDescarga = url(ruta);
        i.sha256 = digest;
        return i;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.listen()); }

    void init() {
        _server.reset();
        // The reset comes before the hooks are set, so that a limit or hook changed by one test
        // does not reach the next and the replacements below stay in force.
        PcUpdateService::_restablecer();
        PcUpdateEntorno &e = PcUpdateService::entorno();
        e.direccionManifiesto = [this] { return url(kManifiesto); };
        e.carpetaTemporal = [this] { return _temporal.path(); };
        e.lanzar = [this](const QString &programa, const QStringList &argumentos) {
            _lanzados.append({programa, argumentos});
            return true;
        };
        e.abrirSistema = [this](const QUrl &u) {
            _abiertos.append(u);
            return true;
        };
        e.salir = [this](int codigo) { _salidas.append(codigo); };
        // Installing waits this long before it asks to exit, and the tests wait with it, so the
        // pause is kept short.
        e.pausaSalida = std::chrono::milliseconds(10);
        e.aceptarHttpLocal = true;
        _lanzados.clear();
        _abiertos.clear();
        _salidas.clear();
        // Emptied for each test because some of them require that no file at all is left here. The
        // removal takes the folder itself too, so it has to be made again.
        QDir(_temporal.path()).removeRecursively();
        QDir().mkpath(_temporal.path());
    }

    // The hooks capture this test object, so they are taken out of the static service before the
    // object goes away.
    void cleanupTestCase() { PcUpdateService::_restablecer(); }

    // Each row gives a status and a body, then what must be read from them. Where hay is false the
    // remaining columns are only fillers, since manifiesto() returns before it looks at them.
    void manifiesto_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("hay");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QStringList>("notas");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("requerida");

        const QString u = QStringLiteral("https://descargas.example/p.zip");
        // A manifest that says nothing about ok is accepted; the next row shows that a false there
        // rejects it even with a good address.
        QTest::newRow("sin ok") << 200 << QByteArray("{\"version\":\"1.2.0\",\"build\":90,\"url\":\"https://descargas.example/p.zip\"}")
                                << true << "1.2.0" << qint64(90) << u << QStringList() << "" << false;
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false,\"build\":90,\"url\":\"https://descargas.example/p.zip\"}")
                                  << false << "" << qint64(0) << "" << QStringList() << "" << false;
        // Only the boolean false rejects: the text "false" lets the manifest through. This row
        // also shows the defaults, version 1.0.0 and build 0 when both are absent.
        QTest::newRow("ok texto false") << 200 << QByteArray("{\"ok\":\"false\",\"url\":\"https://descargas.example/p.zip\"}")
                                        << true << "1.0.0" << qint64(0) << u << QStringList() << "" << false;
        QTest::newRow("Windows") << 200 << QByteArray("{\"platform\":\"Windows\",\"url\":\"https://descargas.example/p.zip\"}")
                                 << true << "1.0.0" << qint64(0) << u << QStringList() << "" << false;
        QTest::newRow("android") << 200 << QByteArray("{\"platform\":\"android\",\"url\":\"https://descargas.example/p.zip\"}")
                                 << false << "" << qint64(0) << "" << QStringList() << "" << false;
        // A null counts as absent, so the second key is consulted and its "android" rejects the
        // manifest.
        QTest::newRow("plataforma si platform es null")
            << 200 << QByteArray("{\"platform\":null,\"plataforma\":\"android\",\"url\":\"https://descargas.example/p.zip\"}")
            << false << "" << qint64(0) << "" << QStringList() << "" << false;
        // An empty text, unlike a null, counts as present: download_url wins over the good url
        // after it, no address remains and the manifest gives nothing.
        QTest::newRow("download_url vacio decide")
            << 200 << QByteArray("{\"download_url\":\"\",\"url\":\"https://descargas.example/p.zip\"}") << false << ""
            << qint64(0) << "" << QStringList() << "" << false;
        QTest::newRow("download_url null cede")
            << 200 << QByteArray("{\"download_url\":null,\"downloadUrl\":\"https://descargas.example/p.zip\"}") << true
            << "1.0.0" << qint64(0) << u << QStringList() << "" << false;
        // Blanks around the address are trimmed, here from both ends.
        QTest::newRow("installer_url") << 200 << QByteArray("{\"installer_url\":\" https://descargas.example/p.zip \"}")
                                       << true << "1.0.0" << qint64(0) << u << QStringList() << "" << false;
        // A build written as text is read as a number, and it goes before version_code: the result
        // is 88, not 5.
        QTest::newRow("build texto, version_code")
            << 200 << QByteArray("{\"build\":\"88\",\"version_code\":5,\"url\":\"https://descargas.example/p.zip\"}") << true
            << "1.0.0" << qint64(88) << u << QStringList() << "" << false;
        QTest::newRow("version_code si build falta")
            << 200 << QByteArray("{\"version_code\":91,\"url\":\"https://descargas.example/p.zip\"}") << true << "1.0.0"
            << qint64(91) << u << QStringList() << "" << false;
        // The text must be a whole number: "88a" gives 0 and is not cut down to 88.
        QTest::newRow("build no entero") << 200 << QByteArray("{\"build\":\"88a\",\"url\":\"https://descargas.example/p.zip\"}")
                                         << true << "1.0.0" << qint64(0) << u << QStringList() << "" << false;
        // Entries are trimmed, null and empty ones dropped and numbers turned into text, so four
        // entries become "uno" and "2".
        QTest::newRow("notas lista") << 200
                                     << QByteArray("{\"url\":\"https://descargas.example/p.zip\",\"notes\":[\" uno \",null,\"\",2]}")
                                     << true << "1.0.0" << qint64(0) << u << QStringList{"uno", "2"} << "" << false;
        // A single text is accepted in place of a list and becomes a list of one note.
        QTest::newRow("changelog texto") << 200
                                         << QByteArray("{\"url\":\"https://descargas.example/p.zip\",\"changelog\":\" solo \"}")
                                         << true << "1.0.0" << qint64(0) << u << QStringList{"solo"} << "" << false;
        // The digest is trimmed but keeps its upper case, so it is the comparison after the
        // download that has to ignore case.
        QTest::newRow("digest y requerida")
            << 200
            << QByteArray("{\"url\":\"https://descargas.example/p.zip\",\"hash_sha256\":\" AB12 \",\"required\":\"true\",\"mandatory\":true}")
            << true << "1.0.0" << qint64(0) << u << QStringList() << "AB12" << true;
        // A number does not count as true: 1 leaves the update optional.
        QTest::newRow("requerida solo si es booleano")
            << 200 << QByteArray("{\"url\":\"https://descargas.example/p.zip\",\"requerida\":1}") << true << "1.0.0"
            << qint64(0) << u << QStringList() << "" << false;
        QTest::newRow("lista") << 200 << QByteArray("[1]") << false << "" << qint64(0) << "" << QStringList() << ""
                               << false;
        QTest::newRow("no es JSON") << 200 << QByteArray("<html>") << false << "" << qint64(0) << "" << QStringList()
                                    << "" << false;
        // The body would be valid with a 200, so it is the status alone that rejects it.
        QTest::newRow("404") << 404 << QByteArray("{\"url\":\"https://descargas.example/p.zip\"}") << false << ""
                             << qint64(0) << "" << QStringList() << "" << false;
    }

    void manifiesto() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, hay);
        _server.on("GET", kManifiesto, ScriptedReply::raw(estado, cuerpo, "application/json"));

        const std::optional<PcUpdateInfo> info = QCoro::waitFor(PcUpdateService::obtenerVersionPublicada());
        QCOMPARE(info.has_value(), hay);
        const RecordedRequest peticion = _server.last();
        // Both headers ask caches on the way not to answer with a stored manifest, which could
        // hide a new version.
        QCOMPARE(peticion.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(peticion.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(peticion.header("User-Agent"), QByteArray("Boticel-PC/1.0.0+87"));
        QVERIFY(!peticion.hasHeader("Authorization"));
        // Without a manifest there is no value to look into, and the optional must not be
        // dereferenced.
        if (!hay)
            return;
        QTEST(info->version, "version");
        QTEST(info->build, "build");
        QTEST(info->urlDescarga, "direccion");
        QTEST(info->notas, "notas");
        QTEST(info->sha256, "digest");
        QTEST(info->requerida, "requerida");
    }

    void manifiestoSinDireccionNoPide() {
        // With no address configured the answer is empty at once, and the request count shows that
        // the server was not contacted.
        PcUpdateService::entorno().direccionManifiesto = [] { return QString(); };
        QVERIFY(!QCoro::waitFor(PcUpdateService::obtenerVersionPublicada()).has_value());
        QCOMPARE(_server.requests().size(), 0);
    }

    void manifiestoQueNoLlega() {
        _server.on("GET", kManifiesto, ScriptedReply::silent());
        // The server accepts the request but never answers, so only this limit ends the wait; 300
        // ms keeps the test short.
        PcUpdateService::entorno().limiteManifiesto = std::chrono::milliseconds(300);
        QVERIFY(!QCoro::waitFor(PcUpdateService::obtenerVersionPublicada()).has_value());
    }

    // The running program is 1.0.0 build 87, as its User-Agent says. The build decides first: 88
    // is newer even with version 0.1, and 86 is not even with 2.0.0. Only at an equal build of 87
    // are the versions compared.
    void reglaDeVersion_data() {
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("nueva");
        QTest::newRow("88 cualquier version") << qint64(88) << "0.1" << true;
        QTest::newRow("86 con 2.0.0") << qint64(86) << "2.0.0" << false;
        QTest::newRow("87 con 1.0.1") << qint64(87) << "1.0.1" << true;
        QTest::newRow("87 con 1.0") << qint64(87) << "1.0" << false;
        QTest::newRow("87 con 1.0.0") << qint64(87) << "1.0.0" << false;
        QTest::newRow("87 con 1.0.0.1") << qint64(87) << "1.0.0.1" << true;
        QTest::newRow("87 con 1.0.x") << qint64(87) << "1.0.x" << false;
        // Parts that are not numbers are dropped, not read as 0: 1.x.1 becomes 1.1, above 1.0.0,
        // while 1.0.x above becomes 1.0, which is equal to it.
        QTest::newRow("87 con 1.x.1: x se quita") << qint64(87) << "1.x.1" << true;
        // A leading blank, a "v" and a "+5" suffix do not keep 1.0.2 from being recognised as
        // newer.
        QTest::newRow("87 con v1.0.2+5") << qint64(87) << " v1.0.2+5" << true;
        QTest::newRow("87 con 0.9.9") << qint64(87) << "0.9.9" << false;
    }

    void reglaDeVersion() {
        QFETCH(qint64, build);
        QFETCH(QString, version);
        PcUpdateInfo i;
        i.build = build;
        i.version = version;
        QTEST(PcUpdateService::esActualizacionDisponible(i), "nueva");
    }

    // Here reading and deciding are joined: buscarActualizacion() fetches the manifest and gives a
    // value only if the version rule calls it newer. The build must weigh the same as a number and
    // as text.
    void buildDelManifiestoComoNumeroOTexto_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("nueva");
        QTest::newRow("88 numero") << QByteArray("{\"build\":88,\"version\":\"0.0.1\",\"url\":\"https://x.example/a.zip\"}") << true;
        QTest::newRow("88 texto") << QByteArray("{\"build\":\"88\",\"url\":\"https://x.example/a.zip\"}") << true;
        QTest::newRow("87 misma version") << QByteArray("{\"build\":87,\"version\":\"1.0.0\",\"url\":\"https://x.example/a.zip\"}")
                                          << false;
    }

    void buildDelManifiestoComoNumeroOTexto() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, nueva);
        _server.on("GET", kManifiesto, ScriptedReply::raw(200, cuerpo, "application/json"));
        QCOMPARE(QCoro::waitFor(PcUpdateService::buscarActualizacion()).has_value(), nueva);
    }

    void nombreArchivo_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("nombre");
        // The blank and both brackets each become an underscore, so the " (" in the middle gives
        // two in a row.
        QTest::newRow("zip") << "https://x.example/d/Boticel PC (1).zip" << "Boticel_PC__1_.zip";
        // The address is decoded first: %C3%B3 is one accented letter, and so becomes one
        // underscore and not several.
        QTest::newRow("acentos") << "https://x.example/d/actualizaci%C3%B3n.exe" << "actualizaci_n.exe";
        // A last part without a dot is not used as a name; a fixed one with the clock's
        // milliseconds and .exe takes its place. The ending matters later, since
        // instalarActualizacion() treats a zip differently from other files.
        QTest::newRow("sin punto") << "https://x.example/d/descargar" << "boticel-pc-update-1772874000000.exe";
        QTest::newRow("sin ruta") << "https://x.example" << "boticel-pc-update-1772874000000.exe";
        QTest::newRow("con consulta") << "https://x.example/d/p.msi?token=1" << "p.msi";
    }

    void nombreArchivo() {
        QFETCH(QString, direccion);
        // The fallback name contains the current time, so the clock is pinned for the name to be
        // predictable.
        RelojFijo reloj(QDateTime::fromMSecsSinceEpoch(1772874000000));
        QTEST(PcUpdateService::_nombreArchivo(QUrl(direccion)), "nombre");
    }

    void descargaConLongitud() {
        const QByteArray bytes = paquete();
        _server.on("GET", kPaquete, ScriptedReply::raw(200, bytes, "application/zip"));
        QList<std::optional<double>> avances;
        // Written in upper case in the manifest: it still matches.
        const PcUpdateResultado r = QCoro::waitFor(PcUpdateService::descargarActualizacion(
            info(kPaquete, sha256(bytes).toUpper()), [&](std::optional<double> f) { avances.append(f); }));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        QCOMPARE(QFileInfo(r.archivo).fileName(), QStringLiteral("boticel-pc.zip"));
        QFile f(r.archivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(_server.last().header("User-Agent"), QByteArray("Boticel-PC/1.0.0+87"));
        QVERIFY(!_server.last().hasHeader("Authorization"));

        // A fresh folder of its own inside the temporary folder, for this user only.
        const QFileInfo carpeta(QFileInfo(r.archivo).absolutePath());
        // Both sides are made canonical, because the temporary folder may be reached through a
        // symbolic link and the same folder would then have two spellings.
        QCOMPARE(QFileInfo(carpeta.absolutePath()).canonicalFilePath(), QFileInfo(_temporal.path()).canonicalFilePath());
#ifndef Q_OS_WIN
        // On Windows the user's temporary folder is private by its ACL, which permissions() does not read.
        QCOMPARE(carpeta.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
#endif

        // With a known length each report carries a fraction, never smaller than the one before,
        // and the last is 1. For example, 50000 of the 200000 bytes would be 0.25.
        QVERIFY(!avances.isEmpty());
        for (qsizetype i = 0; i < avances.size(); ++i) {
            QVERIFY(avances.at(i).has_value());
            if (i > 0)
                QVERIFY(*avances.at(i) >= *avances.at(i - 1));
        }
        QCOMPARE(*avances.last(), 1.0);
    }

    void descargaSinLongitud() {
        const QByteArray bytes = paquete();
        ScriptedReply r = ScriptedReply::raw(200, bytes, "application/zip");
        // Without a length there is no total to divide by, so progress is still reported but with
        // no fraction; the download itself succeeds all the same.
        r.withoutLength = true;
        _server.on("GET", kPaquete, r);
        QList<std::optional<double>> avances;
        const PcUpdateResultado res = QCoro::waitFor(PcUpdateService::descargarActualizacion(
            info(kPaquete, sha256(bytes)), [&](std::optional<double> f) { avances.append(f); }));
        QVERIFY2(res.ok(), qPrintable(res.mensaje));
        QVERIFY(!avances.isEmpty());
        for (const auto &a : avances)
            QVERIFY(!a.has_value());
    }

    void descargaFallida_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("mensaje");
        const QString bueno = sha256(paquete());
        QString primerByte = bueno;
        // Changes the first hexadecimal digit to another valid one ('0' to '1', any other to '0'),
        // so the digest keeps its form and length and fails only by its value.
        primerByte[0] = primerByte[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        // The digest is right in the two rows with an error status, so the failure can come only
        // from the status.
        QTest::newRow("404") << 404 << bueno << "DescargaFallida" << "Descarga no disponible (404).";
        QTest::newRow("500") << 500 << bueno << "DescargaFallida" << "Descarga no disponible (500).";
        QTest::newRow("otro digest") << 200 << primerByte << "HashInvalido"
                                     << "El archivo descargado no coincide con el hash.";
        // A missing digest does not skip the check: it fails just like a wrong one.
        QTest::newRow("sin digest") << 200 << "" << "HashInvalido" << "El archivo descargado no coincide con el hash.";
    }

    void descargaFallida() {
        QFETCH(int, estado);
        QFETCH(QString, digest);
        _server.on("GET", kPaquete, ScriptedReply::raw(estado, paquete(), "application/zip"));
        // An empty progress callback is allowed, so the caller need not follow the download.
        const PcUpdateResultado r =
            QCoro::waitFor(PcUpdateService::descargarActualizacion(info(kPaquete, digest), {}));
        QVERIFY(!r.ok());
        QTEST(r.tipoFallo, "tipo");
        QTEST(r.mensaje, "mensaje");
        QVERIFY(r.archivo.isEmpty());
        // Nothing of the attempt is left, above all not the package that failed.
        QCOMPARE(archivosBajo(_temporal.path()), QStringList());
    }

    void cuerpoDetenido() {
        // The headers promise more than ever comes.
        ScriptedReply r = ScriptedReply::raw(200, paquete().left(1000), "application/zip");
        r.withoutLength = true;
        r.headers.append({QByteArray("Content-Length"), QByteArray("200000")});
        // The connection stays open after the body, so the download has to end through its limit
        // without data and not through a disconnection.
        r.stallAfterBody = true;
        _server.on("GET", kPaquete, r);
        PcUpdateService::entorno().limiteSinDatos = std::chrono::milliseconds(400);
        QElapsedTimer reloj;
        reloj.start();
        QList<std::optional<double>> avances;
        const PcUpdateResultado res = QCoro::waitFor(PcUpdateService::descargarActualizacion(
            info(kPaquete, sha256(paquete())), [&](std::optional<double> f) { avances.append(f); }));
        // The limit is 400 ms; checking for 350 leaves room for a timer that fires a little early,
        // yet still proves that the service waited.
        QVERIFY(reloj.elapsed() >= 350);
        QVERIFY(!res.ok());
        QVERIFY2(res.mensaje.startsWith(QStringLiteral("La descarga se detuvo")), qPrintable(res.mensaje));
        // Only one piece arrived, so there is one report: 1000 of 200000 bytes, or 0.005. The
        // partial file must be gone too.
        QCOMPARE(avances.size(), 1);
        QCOMPARE(*avances.first(), 1000.0 / 200000.0);
        QCOMPARE(archivosBajo(_temporal.path()), QStringList());
    }

    void direccionNoSegura_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("httpLocal");
        // The flag for local http is on here, but it does not extend to another host: plain http
        // to descargas.example is still refused.
        QTest::newRow("http") << "http://descargas.example/p.exe" << true;
        QTest::newRow("http a 127.0.0.1 fuera de pruebas") << QString() << false;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << true;
        QTest::newRow("ruta local") << "C:\\Windows\\System32\\calc.exe" << true;
        QTest::newRow("programa") << "calc.exe" << true;
        QTest::newRow("ftp") << "ftp://descargas.example/p.zip" << true;
        // The https scheme is not enough by itself: an address without a host is refused as well.
        QTest::newRow("https sin host") << "https:///p.zip" << true;
    }

    void direccionNoSegura() {
        QFETCH(QString, direccion);
        QFETCH(bool, httpLocal);
        if (direccion.isEmpty())
            direccion = url(kPaquete);
        PcUpdateService::entorno().aceptarHttpLocal = httpLocal;
        // A good package is on offer, so a request that went out by mistake would be answered and
        // counted below.
        _server.on("GET", kPaquete, ScriptedReply::raw(200, paquete(), "application/zip"));
        PcUpdateInfo i = info(kPaquete, sha256(paquete()));
        i.urlDescarga = direccion;
        const PcUpdateResultado r = QCoro::waitFor(PcUpdateService::descargarActualizacion(i, {}));
        QCOMPARE(r.tipoFallo, QStringLiteral("DireccionNoSegura"));
        // Opening in the browser follows the same rule as downloading, so a refused address must
        // not reach the system by that way either.
        QVERIFY(!PcUpdateService::abrirUrlDescarga(direccion));
        QCOMPARE(_abiertos, QList<QUrl>());
        QCOMPARE(_server.requests().size(), 0);
    }

    void abreDireccionHttps() {
        QVERIFY(PcUpdateService::abrirUrlDescarga(QStringLiteral("https://descargas.example/p.zip")));
        QCOMPARE(_abiertos, QList<QUrl>{QUrl(QStringLiteral("https://descargas.example/p.zip"))});
    }

    void scriptDeInstalacion() {
        // The script is compared as a whole. It waits for the program to end before unpacking,
        // since Windows does not let the files of a running program be overwritten. With 'Stop', a
        // failed extraction ends the script before Start-Process. The parameter names must match
        // the arguments checked in instalaZip().
        const QStringList lineas{
            "param(",
            "  [Parameter(Mandatory = $true)][int]$pidBoticel,",
            "  [Parameter(Mandatory = $true)][string]$zip,",
            "  [Parameter(Mandatory = $true)][string]$destino,",
            "  [Parameter(Mandatory = $true)][string]$exe",
            ")",
            "$ErrorActionPreference = 'Stop'",
            "",
            "while (Get-Process -Id $pidBoticel -ErrorAction SilentlyContinue) {",
            "  Start-Sleep -Milliseconds 500",
            "}",
            "",
            "Expand-Archive -LiteralPath $zip -DestinationPath $destino -Force",
            "Start-Process -FilePath $exe",
            "",
        };
        // The empty last entry of the list makes the script end with a line break.
        QCOMPARE(PcUpdateService::_scriptInstalacionZip(), lineas.join(QLatin1Char('\n')));
    }

    void instalaZip() {
        RelojFijo reloj(QDateTime::fromMSecsSinceEpoch(1772874000123));
        const QByteArray bytes = paquete();
        // A user name with an accent and a quote in the folder's path.
        const QString base = QDir(_temporal.path()).filePath(QStringLiteral("José O'Brien"));
        QVERIFY(QDir().mkpath(base));
        // Set before the download, because the package's folder is created below this one and the
        // script is later written beside the package.
        PcUpdateService::entorno().carpetaTemporal = [base] { return base; };
        _server.on("GET", kPaquete, ScriptedReply::raw(200, bytes, "application/zip"));
        const PcUpdateResultado d =
            QCoro::waitFor(PcUpdateService::descargarActualizacion(info(kPaquete, sha256(bytes)), {}));
        QVERIFY2(d.ok(), qPrintable(d.mensaje));

        const PcUpdateResultado r = QCoro::waitFor(PcUpdateService::instalarActualizacion(d.archivo));
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        // The program asks to exit with code 0 once the script is launched; the script waits for
        // that exit before it touches any file.
        QCOMPARE(_salidas, QList<int>{0});
        QCOMPARE(_lanzados.size(), 1);
        QCOMPARE(_lanzados.first().first, QStringLiteral("powershell.exe"));
        const QString carpeta = QFileInfo(d.archivo).absolutePath();
        // The script's name carries the milliseconds of the pinned clock, which is why its full
        // path can be known here.
        const QString script = QDir(carpeta).filePath(QStringLiteral("boticel_pc_update_1772874000123.ps1"));
        const QString exe = QCoreApplication::applicationFilePath();
        // The destination is the folder of the running program and exe is that same program, so
        // the update is unpacked over it and then started again. Each path is an argument of its
        // own and needs no quoting, even with a blank or an apostrophe in it.
        const QStringList esperados{"-NoProfile",
                                    "-ExecutionPolicy",
                                    "Bypass",
                                    "-WindowStyle",
                                    "Hidden",
                                    "-File",
                                    QDir::toNativeSeparators(script),
                                    "-pidBoticel",
                                    QString::number(QCoreApplication::applicationPid()),
                                    "-zip",
                                    QDir::toNativeSeparators(d.archivo),
                                    "-destino",
                                    QDir::toNativeSeparators(QFileInfo(exe).absolutePath()),
                                    "-exe",
                                    QDir::toNativeSeparators(exe)};
        QCOMPARE(_lanzados.first().second, esperados);

        QFile f(script);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray escrito = f.readAll();
        // These three bytes are the UTF-8 mark. Windows PowerShell reads a script without it in
        // the system's code page; mid(3) skips it to compare the text alone.
        QVERIFY(escrito.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(escrito.mid(3)), PcUpdateService::_scriptInstalacionZip());
        // The paths travel only as arguments. Written into the script, the apostrophe of this
        // folder could end a quoted text early.
        QVERIFY(!escrito.contains("José"));
        QCOMPARE(_abiertos, QList<QUrl>());
    }

    void instaladorSeAbreConElSistema() {
        RelojFijo reloj(QDateTime::fromMSecsSinceEpoch(1772874000000));
        const QByteArray bytes = paquete();
        // The path has no dot, so the file gets the fallback name ending in .exe. That ending
        // leads to the other way of installing: the file is opened with the system, no script is
        // launched, and the program still exits with 0.
        _server.on("GET", QStringLiteral("/descargar"), ScriptedReply::raw(200, bytes, "application/octet-stream"));
        const PcUpdateResultado d = QCoro::waitFor(
            PcUpdateService::descargarActualizacion(info(QStringLiteral("/descargar"), sha256(bytes)), {}));
        QVERIFY2(d.ok(), qPrintable(d.mensaje));
        QCOMPARE(QFileInfo(d.archivo).fileName(), QStringLiteral("boticel-pc-update-1772874000000.exe"));
        const PcUpdateResultado r = QCoro::waitFor(PcUpdateService::instalarActualizacion(d.archivo));
        QVERIFY(r.ok());
        QCOMPARE(_abiertos, QList<QUrl>{QUrl::fromLocalFile(d.archivo)});
        QCOMPARE(_lanzados.size(), 0);
        QCOMPARE(_salidas, QList<int>{0});
    }

    void instalacionQueNoArranca() {
        // Replaces the hook set by init() with one that reports that the process could not be
        // started.
        PcUpdateService::entorno().lanzar = [](const QString &, const QStringList &) { return false; };
        // The upper-case ending must still count as a zip: otherwise the file would be opened with
        // the system, whose hook succeeds, and there would be no failure. An empty file is enough
        // because the launch fails before anything is unpacked.
        const QString zip = QDir(_temporal.path()).filePath(QStringLiteral("p.ZIP"));
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const PcUpdateResultado r = QCoro::waitFor(PcUpdateService::instalarActualizacion(zip));
        QCOMPARE(r.textoFallo(), QStringLiteral("InstalacionFallida: No se pudo iniciar la instalacion."));
        // No exit is asked for, so the program keeps running when the installation could not
        // start.
        QCOMPARE(_salidas, QList<int>());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestPcUpdateService)
#include "test_pc_update_service.moc"
