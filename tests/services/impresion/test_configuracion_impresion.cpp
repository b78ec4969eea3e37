// The one reading of the "impresoras" module that the printer page and the
// tickets share: every absent key, the odd stored values, the header and
// footer fallbacks, the logo's decoding and the checks of a chosen logo file.

#include "services/impresion/configuracion_impresion.h"
#include "core/aparte.h"
#include "support/imagen_prueba.h"
#include "support/json_compare.h"
#include "support/piscina_ocupada.h"
#include "support/principal_pruebas.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace impresion;

namespace {

// A picture whose pixel data runs over many bytes, so a cut lands inside it.
QByteArray pngVariado() {
    QImage imagen(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < imagen.height(); ++y) {
        // Each channel wraps at 256, so neighbouring pixels differ and the PNG can't shrink to a
        // few bytes. Pixel (37, 20) gets red 259 & 255 = 3, green 260 & 255 = 4 and blue 740 & 255
        // = 228.
        for (int x = 0; x < imagen.width(); ++x)
            imagen.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, (x * y) & 0xFF));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    imagen.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Each slot with a _data partner runs once per row of that table. The expected values are written
// out in full here, so changing a default or a message in the module means changing the row that
// states it. The logo files are written into one temporary folder that lives as long as the test
// object.
class TestConfiguracionImpresion final : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta;

    // Writes the bytes under the given name and returns the full path, or an empty string when the
    // file can't be opened or is written short. Opening for writing truncates, so a repeated name
    // replaces the earlier file. The file closes when f leaves scope, before a caller reads the
    // path.
    QString archivo(const QString &nombre, const QByteArray &bytes) {
        const QString ruta = carpeta.filePath(nombre);
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return ruta;
    }

private Q_SLOTS:
    // A module without keys reads as what the tickets print without them.
    void absentModule() {
        const Json leido = leerConfiguracionImpresion(Json::object(), Json::object()).toJson();
        // The raw pieces join into one JSON text. The whole object is compared, so a key added to
        // toJson() fails here until it is listed with its default.
        const Json esperado = Json::parse(R"({"nombre_impresora":"","encabezado_ticket":"Boticel",)"
                                          R"("pie_ticket":"Gracias por su compra","tamano_ticket":"58mm",)"
                                          R"("tipo_conexion":"USB","copias":1,"imprimir_logo":true,)"
                                          R"("logo_base64":"","logo_url":"","logo_nombre":"",)"
                                          R"("logo_sin_fondo":false,"imprimir_codigo_barras":true,)"
                                          R"("abrir_cajon":false,"cortar_papel":true})");
        QCOMPARE(leido, esperado);
        // Not a map at all reads the same.
        QCOMPARE(leerConfiguracionImpresion(Json::array({1}), Json("x")).toJson(), esperado);
    }

    // Each row stores one key and states what is read back for that key. Where an odd value is
    // refused, the result is the default that absentModule lists.
    void storedValues_data() {
        QTest::addColumn<Json>("modulo");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<Json>("leido");
        QTest::newRow("80mm") << Json{{"tamano_ticket", "80mm"}} << "tamano_ticket" << Json("80mm");
        // The stored size has to match exactly: capitals or an inner space give 58mm.
        QTest::newRow("80MM") << Json{{"tamano_ticket", "80MM"}} << "tamano_ticket" << Json("58mm");
        QTest::newRow("80 mm") << Json{{"tamano_ticket", "80 mm"}} << "tamano_ticket" << Json("58mm");
        QTest::newRow("Red") << Json{{"tipo_conexion", "Red"}} << "tipo_conexion" << Json("Red");
        // Case counts for the connection too, so "red" reads as USB while "Red" is kept.
        QTest::newRow("red") << Json{{"tipo_conexion", "red"}} << "tipo_conexion" << Json("USB");
        QTest::newRow("Bluetooth") << Json{{"tipo_conexion", "Bluetooth"}} << "tipo_conexion" << Json("Bluetooth");
        QTest::newRow("copies 3") << Json{{"copias", 3}} << "copias" << Json(3);
        // A number stored as text still counts and comes back as a number, not as the string "3".
        QTest::newRow("copies \"3\"") << Json{{"copias", "3"}} << "copias" << Json(3);
        QTest::newRow("copies dos") << Json{{"copias", "dos"}} << "copias" << Json(1);
        // Zero copies would print nothing, so it reads as one, as does text that isn't a number.
        QTest::newRow("copies 0") << Json{{"copias", 0}} << "copias" << Json(1);
        QTest::newRow("logo sí") << Json{{"imprimir_logo", "sí"}} << "imprimir_logo" << Json(true);
        QTest::newRow("logo SÍ") << Json{{"imprimir_logo", "SÍ"}} << "imprimir_logo" << Json(true);
        QTest::newRow("logo no") << Json{{"imprimir_logo", "no"}} << "imprimir_logo" << Json(false);
        // A blank text is not a "no": it reads like an absent key, and for the logo that means
        // true.
        QTest::newRow("logo blank") << Json{{"imprimir_logo", " "}} << "imprimir_logo" << Json(true);
        // The drawer's default is false, so this row shows that the number 1 itself is read as
        // true.
        QTest::newRow("drawer 1") << Json{{"abrir_cajon", 1}} << "abrir_cajon" << Json(true);
        QTest::newRow("cut yes") << Json{{"cortar_papel", "yes"}} << "cortar_papel" << Json(true);
        QTest::newRow("printer trimmed") << Json{{"nombre_impresora", " Termica "}} << "nombre_impresora"
                                         << Json("Termica");
        // The reading keeps the data address prefix; taking it off is left to the decoding, which
        // logoDecoding covers.
        QTest::newRow("logo text kept") << Json{{"logo_base64", "data:image/png;base64,AAA="}} << "logo_base64"
                                        << Json("data:image/png;base64,AAA=");
    }
    void storedValues() {
        QFETCH(Json, modulo);
        QFETCH(QString, clave);
        QFETCH(Json, leido);
        QCOMPARE(leerConfiguracionImpresion(modulo, Json::object()).toJson()[clave.toStdString()], leido);
    }

    // Header and footer are resolved separately: the module's own text first, then the pharmacy's,
    // then the fixed text. One of them may come from the pharmacy while the other falls through to
    // the fixed text.
    void headerAndFooterFallbacks_data() {
        QTest::addColumn<Json>("modulo");
        QTest::addColumn<Json>("farmacia");
        QTest::addColumn<QString>("encabezado");
        QTest::addColumn<QString>("pie");
        const Json sol{{"nombre_farmacia", "Farmacia Sol"}, {"mensaje_ticket", "Vuelva pronto"}};
        QTest::newRow("own texts") << Json{{"encabezado_ticket", "Mi Botica"}, {"pie_ticket", "Adios"}} << sol
                                   << "Mi Botica"
                                   << "Adios";
        QTest::newRow("absent, pharmacy") << Json::object() << sol << "Farmacia Sol"
                                          << "Vuelva pronto";
        // Spaces alone and an empty string both count as no text, so they don't hide the
        // pharmacy's values.
        QTest::newRow("blank, pharmacy") << Json{{"encabezado_ticket", "  "}, {"pie_ticket", ""}} << sol
                                         << "Farmacia Sol"
                                         << "Vuelva pronto";
        QTest::newRow("pharmacy nombre, mensaje_gracias")
            << Json::object() << Json{{"nombre", "Botica Luz"}, {"mensaje_gracias", "Gracias!"}} << "Botica Luz"
            << "Gracias!";
        // The pharmacy has a name but no message here, so the header stops at the second step and
        // the footer goes on to the third.
        QTest::newRow("pharmacy farmacia") << Json::object() << Json{{"farmacia", "La Cruz"}} << "La Cruz"
                                           << "Gracias por su compra";
        QTest::newRow("nothing") << Json{{"encabezado_ticket", ""}} << Json::object() << "Boticel"
                                 << "Gracias por su compra";
    }
    void headerAndFooterFallbacks() {
        QFETCH(Json, modulo);
        QFETCH(Json, farmacia);
        QFETCH(QString, encabezado);
        QFETCH(QString, pie);
        const ConfiguracionImpresion c = leerConfiguracionImpresion(modulo, farmacia);
        QCOMPARE(c.encabezado, encabezado);
        QCOMPARE(c.pie, pie);
    }

    void logoDecoding_data() {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<bool>("imagen");
        const QString datos = QString::fromLatin1(pngPrueba().toBase64());
        QTest::newRow("plain") << datos << true;
        QTest::newRow("data address") << QStringLiteral("data:image/png;base64,") + datos << true;
        QTest::newRow("empty") << QString() << false;
        // The percent signs lie outside the base64 alphabet. The whole text is refused rather than
        // skipping them and decoding the valid picture that follows.
        QTest::newRow("broken base64") << QStringLiteral("%%%") + datos << false;
        QTest::newRow("not a picture") << QString::fromLatin1(QByteArray("hola mundo").toBase64()) << false;
        // Four characters longer than the limit on the encoded text.
        QTest::newRow("past the ticket's limit")
            << QString::fromLatin1(QByteArray(kLogoMaximoBase64, 'A')) + QStringLiteral("AAAA") << false;
    }
    void logoDecoding() {
        QFETCH(QString, base64);
        QFETCH(bool, imagen);
        // A null image is the one sign of failure, whatever the cause.
        QCOMPARE(!decodificarLogo(base64).isNull(), imagen);
    }

    // The logo decodes on the pictures' lane: with every thread of the
    // program's pool held (a full load), a ticket's logo and a chosen file's
    // check still end.
    void logoWithThePoolHeld() {
        // The file is written before the pool is held, so the two tasks below are the work being
        // tested under load.
        const QString ruta = archivo(QStringLiteral("ocupada.png"), pngPrueba());
        auto logo = std::make_shared<std::optional<QImage>>();
        auto revision = std::make_shared<std::optional<QString>>();
        PiscinaOcupada ocupada(aparte::piscina());
        auto decodificacion =
            guardarAlTerminar(decodificarLogoAparte(QString::fromLatin1(pngPrueba().toBase64()), QSize(64, 64)), logo);
        auto revisionTarea = guardarAlTerminar(revisarArchivoLogoAparte(ruta), revision);
        // The shared optionals stay empty until their task ends. QTRY_VERIFY keeps the event loop
        // running while it waits and fails on its timeout if either task is stuck behind the held
        // threads.
        QTRY_VERIFY(logo->has_value() && revision->has_value());
        // The 64 x 64 box is an upper bound: the picture comes back as 6 x 4, not stretched to
        // fill it.
        QCOMPARE((*logo)->size(), QSize(6, 4));
        // An empty message means the file was accepted.
        QCOMPARE(**revision, QString());
    }

    void chosenLogoFile_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fallo");
        // Zero bytes after a complete PNG bring the file to one byte over the limit here and
        // exactly to it in the next, so size is what separates the two rows.
        QByteArray grande = pngPrueba();
        grande.append(QByteArray(kLogoMaximoBytes - grande.size() + 1, '\0'));
        QByteArray justo = pngPrueba();
        justo.append(QByteArray(kLogoMaximoBytes - justo.size(), '\0'));
        QTest::newRow("picture") << "logo.png" << pngPrueba() << "";
        QTest::newRow("exactly 5 MiB") << "justo.png" << justo << "";
        QTest::newRow("over 5 MiB") << "grande.png" << grande
                                    << "El logo pesa más de 5 MB. Elige una imagen más ligera.";
        QTest::newRow("text named .png") << "texto.png" << QByteArray("no soy una imagen")
                                         << "El archivo elegido no es una imagen.";
        QTest::newRow("empty file") << "vacio.png" << QByteArray() << "El archivo elegido no es una imagen.";
        // What only looks like a picture from its first bytes.
        QTest::newRow("gif of 17 bytes") << "falso.gif" << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00", 17)
                                         << "El archivo elegido no es una imagen.";
        // 33 bytes are the 8-byte PNG signature plus the 25-byte IHDR chunk: the size can be read,
        // but there are no pixels.
        QTest::newRow("png header only") << "cabecera.png" << pngPrueba().left(33)
                                         << "El archivo elegido no es una imagen.";
        // The cut at three fifths must be refused and the same bytes uncut accepted, which shows
        // that the check decodes the pixels and doesn't stop at the header.
        const QByteArray variado = pngVariado();
        QTest::newRow("png cut short") << "cortado.png" << variado.left(variado.size() * 3 / 5)
                                       << "El archivo elegido no es una imagen.";
        QTest::newRow("whole png of many colours") << "variado.png" << variado << "";
    }
    void chosenLogoFile() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fallo);
        const QString ruta = archivo(nombre, bytes);
        // Stops the row if the file couldn't be written, so a full disk isn't mistaken for a wrong
        // verdict.
        QVERIFY(!ruta.isEmpty());
        QCOMPARE(revisarArchivoLogo(ruta), fallo);
        // A path with no file behind it gets its own message, different from the one for a file
        // that isn't a picture.
        QCOMPARE(revisarArchivoLogo(carpeta.filePath(QStringLiteral("no-existe.png"))),
                 QStringLiteral("No se pudo leer el archivo del logo."));
    }
};

// The Q_OBJECT class is declared in a .cpp, so its moc file has to be included after it.
BOTICEL_PRUEBA_GUILESS_MAIN(TestConfiguracionImpresion)
#include "test_configuracion_impresion.moc"
