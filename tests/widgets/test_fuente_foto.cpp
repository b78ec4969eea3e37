// Every screen reads a profile photo text the same way: an address on the
// program's server in any case of its scheme, a server path, a local file
// that exists; never another host, nor a path on a network share, whichever
// slashes it begins with.

#include "core/app_config.h"
#include "pages/dashboard/topbar.h"
#include "pages/inicio/seleccion_usuario_piezas.h"
#include "widgets/dashboard_piezas.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Feeds each photo text to the three functions that turn it into a picture's address, one per
// screen, and requires the same answer from all of them. A row gives the text, a file to create
// first, and the expected source in a short notation that the test expands into a QUrl. Local
// files are looked up from the current folder, so each row runs inside a temporary one. An empty
// source means that no picture may be loaded.
class TestFuenteFoto final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fuenteDeLaFoto_data() {
        QTest::addColumn<QString>("foto");
        QTest::addColumn<QString>("archivo"); // written first, relative to the test's folder
        QTest::addColumn<QString>("fuente");  // "local:" a file of the folder, "servidor:" a path, or an address

        QTest::newRow("vacia") << "  "
                               << ""
                               << "";
        // The word itself, as a missing JSON value looks once turned into text, counts as no
        // photo.
        QTest::newRow("null") << "null"
                              << ""
                              << "";
        // Only the program's server is asked for a picture.
        const QUrl servidor(AppConfig::baseUrl());
        // RemovePath keeps the scheme, host and port, so the address stays on the configured
        // server whatever its port is.
        const QString enServidor = servidor.toString(QUrl::RemovePath) + QStringLiteral("/uploads/u1.png");
        QString esquemaEnMayusculas = enServidor;
        esquemaEnMayusculas.replace(0, servidor.scheme().size(), servidor.scheme().toUpper());
        // The blanks around the address must be dropped, not taken as part of it.
        QTest::newRow("direccion del servidor") << QStringLiteral(" %1 ").arg(enServidor) << "" << enServidor;
        // Only the scheme's letters change; QUrl lowers them when parsing, so the expected address
        // is the ordinary one.
        QTest::newRow("esquema en mayusculas") << esquemaEnMayusculas << "" << enServidor;
        QTest::newRow("direccion de otro host") << " https://cdn.test/u1.png "
                                                << ""
                                                << "";
        QTest::newRow("otro host en mayusculas") << "HTTPS://cdn.test/u1.png"
                                                 << ""
                                                 << "";
        QTest::newRow("http de otro host") << "Http://cdn.test/u1.png"
                                           << ""
                                           << "";
        // Same scheme and host but port 1: the port is part of what makes it the program's server.
        QTest::newRow("el servidor en otro puerto")
            << QStringLiteral("%1://%2:1/u1.png").arg(servidor.scheme(), servidor.host()) << ""
            << "";
        // What stands before the @ is a user name, so the host here is cdn.test even though the
        // text begins like the server's address.
        QTest::newRow("el servidor como usuario de otro host")
            << QStringLiteral("%1://%2@cdn.test/u1.png").arg(servidor.scheme(), servidor.host()) << ""
            << "";
        // Beginning with the letters http does not make an address; with no scheme in it, this is
        // the name of a file that exists.
        QTest::newRow("archivo que empieza por http") << "httpfotos.png"
                                                      << "httpfotos.png"
                                                      << "local:httpfotos.png";
        QTest::newRow("ruta del servidor") << "/uploads/u1.png"
                                           << ""
                                           << "servidor:/uploads/u1.png";
        QTest::newRow("archivo que existe") << "fotos/u1.png"
                                            << "fotos/u1.png"
                                            << "local:fotos/u1.png";
        // No file is written for this row, so the relative path leads nowhere and gives no source.
        QTest::newRow("archivo que no existe") << "fotos/no.png"
                                               << ""
                                               << "";
        // At run time the text begins with two backslashes. Where the system allows such a name
        // for an ordinary file, finding one must still not turn the path into a source.
        QTest::newRow("compartida") << "\\\\srv\\fotos\\u1.png"
                                    << pruebagui::archivoDeCompartida("\\\\srv\\fotos\\u1.png")
                                    << "";
        QTest::newRow("compartida con barras") << "//srv/fotos/u1.png"
                                               << ""
                                               << "";
        // Mixed slashes count too, because Windows takes either kind at the start of a share's
        // path.
        QTest::newRow("barra inversa y barra") << "\\/srv/u1.png"
                                               << pruebagui::archivoDeCompartida("\\/srv/u1.png")
                                               << "";
        QTest::newRow("barra y barra inversa") << "/\\srv\\u1.png"
                                               << ""
                                               << "";
        // The share must be recognized after the blanks are dropped; a check on the raw first
        // characters would miss it.
        QTest::newRow("compartida tras blancos") << "  \\\\srv\\u2.png"
                                                 << pruebagui::archivoDeCompartida("\\\\srv\\u2.png")
                                                 << "";
        // A file address with a host names a share on that host, not a file of this PC.
        QTest::newRow("file con servidor") << "file://srv/fotos/u1.png"
                                           << ""
                                           << "";
    }
    void fuenteDeLaFoto() {
        QFETCH(QString, foto);
        QFETCH(QString, archivo);
        QFETCH(QString, fuente);
        QTemporaryDir carpeta;
        const QString anterior = QDir::currentPath();
        // Relative names, both those written here and those the functions look up, resolve against
        // this folder.
        QVERIFY(QDir::setCurrent(carpeta.path()));
        if (!archivo.isEmpty()) {
            QDir().mkpath(QFileInfo(archivo).path());
            QFile escrito(archivo);
            // The file closes at the end of this block, so it is complete on disk before the
            // functions run.
            QVERIFY(escrito.open(QIODevice::WriteOnly) && escrito.write("png") > 0);
        }
        QUrl esperada;
        // mid(6) skips "local:" and mid(9) below skips "servidor:". The absolute path has to be
        // taken now, while the temporary folder is current.
        if (fuente.startsWith(QLatin1String("local:")))
            esperada = QUrl::fromLocalFile(QFileInfo(fuente.mid(6)).absoluteFilePath());
        else if (fuente.startsWith(QLatin1String("servidor:")))
            esperada = QUrl(AppConfig::urlCompleta(fuente.mid(9)));
        else if (!fuente.isEmpty())
            esperada = QUrl(fuente);

        // All three results are taken before the folder changes back, since a relative photo would
        // no longer be found afterwards.
        const QUrl seleccion = _imagenPerfilUsuario(foto);
        const QUrl topbar = dashboard::_imagenPerfilPc(foto);
        const QUrl avatar = dashboard::AvatarUsuario::fuenteFoto(foto);
        // Restored before the comparisons: a failing QCOMPARE returns at once and would leave the
        // next row in a folder that is being deleted.
        QDir::setCurrent(anterior);
        QCOMPARE(seleccion, esperada);
        QCOMPARE(topbar, esperada);
        QCOMPARE(avatar, esperada);
    }
};

BOTICEL_PRUEBA_MAIN(TestFuenteFoto)
#include "test_fuente_foto.moc"
