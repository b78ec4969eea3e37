// The shortcut card of the action grids: its picture or flat icon box, its
// one-line texts and its tap.

#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/config_shortcut.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace dashboard;

namespace {

// An empty `asset` asks for the flat icon box; the default `onTap` is an empty function, for tests
// that never tap the card.
ConfigShortcutData datos(const QString &asset, std::function<void()> onTap = {}) {
    return {.icono = iconos::inventario,
            .titulo = QStringLiteral("Agregar stock"),
            .subtitulo = QStringLiteral("Entrada y caducidad"),
            .color = QColor(paleta::verde),
            .onTap = std::move(onTap),
            .asset = asset};
}

// The colour of the flat box a little inside its top-left rounded corner.
QColor colorDeCaja(QWidget *caja) {
    const QImage imagen = caja->grab().toImage();
    // Takes the middle of the width, three pixels down, which avoids both rounded corners and the
    // icon at the centre of the box.
    return imagen.pixelColor(imagen.width() / 2, 3);
}

} // namespace

class TestConfigShortcut final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three different failures, no path, a missing file and a file that does not decode, must end
    // in the same flat box. The picture appears for the valid file alone.
    void cajaDeIcono_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("conImagen");
        QTest::newRow("sin asset") << QString() << false;
        QTest::newRow("asset inexistente") << QStringLiteral("assets/icons/no_existe_3d.png") << false;
        QTest::newRow("asset que no es imagen") << QStringLiteral("prueba_config_shortcut_roto.png") << false;
        QTest::newRow("asset valido") << QStringLiteral("prueba_config_shortcut.png") << true;
    }
    void cajaDeIcono() {
        QFETCH(QString, asset);
        QFETCH(bool, conImagen);
        // The rows name these files without a folder, so the card has to look for them beside the
        // executable; that is why they are written there.
        const QDir carpeta(QCoreApplication::applicationDirPath());
        // Larger than the 50 x 50 shown, so the size check below also proves that the picture was
        // scaled.
        QImage png(64, 64, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QVERIFY(png.save(carpeta.filePath(QStringLiteral("prueba_config_shortcut.png"))));
        QFile roto(carpeta.filePath(QStringLiteral("prueba_config_shortcut_roto.png")));
        QVERIFY(roto.open(QIODevice::WriteOnly));
        roto.write("no es un png");
        roto.close();

        // Built after both files exist on disk, since the card is checked for its picture or its
        // flat box straight after being shown.
        ConfigShortcut tarjeta(datos(asset));
        pruebagui::mostrarConAncho(&tarjeta, 320);
        QCOMPARE(tarjeta.muestraAsset(), conImagen);
        auto *plana = tarjeta.findChild<QWidget *>(QStringLiteral("configShortcutIcono"));
        auto *foto = tarjeta.findChild<QLabel *>(QStringLiteral("configShortcutAsset"));
        // Exactly one of the two children may exist. Checking that the other is absent catches a
        // card that creates both and hides one.
        if (conImagen) {
            QVERIFY(!plana);
            QVERIFY(foto);
            QCOMPARE(foto->size(), QSize(50, 50));
            QCOMPARE(foto->pixmap().size(), QSize(50, 50));
        } else {
            QVERIFY(!foto);
            QVERIFY(plana);
            QCOMPARE(plana->size(), QSize(44, 44));
            // The accent at 12 % over the card: greener than it is red.
            const QColor c = colorDeCaja(plana);
            QVERIFY2(c.green() > c.red() && c.alpha() > 0, qPrintable(c.name(QColor::HexArgb)));
        }
        QFile::remove(carpeta.filePath(QStringLiteral("prueba_config_shortcut.png")));
        QFile::remove(carpeta.filePath(QStringLiteral("prueba_config_shortcut_roto.png")));
    }

    // At 260 pixels neither text fits, so each must stay on one line, report that it was cut and
    // end in the single ellipsis character U+2026, not in three dots.
    void textosLargosEnUnaLinea() {
        ConfigShortcutData d = datos(QString());
        d.titulo = QStringLiteral("Sincronizar todo el inventario de todas las sucursales con el servidor central");
        d.subtitulo = QStringLiteral("Actualizar servidor, proveedores, clientes, ventas y cortes de caja pendientes");
        ConfigShortcut tarjeta(d);
        pruebagui::mostrarConAncho(&tarjeta, 260);
        for (EtiquetaRecortada *e : {tarjeta.titulo(), tarjeta.subtitulo()}) {
            QCOMPARE(e->lineasVisibles().size(), 1);
            QVERIFY(e->recortado());
            QVERIFY(e->lineasVisibles().first().endsWith(QChar(0x2026)));
        }
    }

    void tocarEjecutaLaAccion() {
        int veces = 0;
        ConfigShortcut tarjeta(datos(QString(), [&veces] { ++veces; }));
        pruebagui::mostrarConAncho(&tarjeta, 320);
        QTest::mouseClick(&tarjeta, Qt::LeftButton, {}, tarjeta.rect().center());
        QCOMPARE(veces, 1);
        // A right click must leave the count at 1; the Return key, sent once the card has the
        // focus, then raises it to 2.
        QTest::mouseClick(&tarjeta, Qt::RightButton, {}, tarjeta.rect().center());
        QCOMPARE(veces, 1);
        tarjeta.setFocus();
        QTest::keyClick(&tarjeta, Qt::Key_Return);
        QCOMPARE(veces, 2);
    }

    // A tap may close the page that holds the card, so the card can be deleted while its own
    // action is running. After the action returns, activar() must not touch the card again.
    void laAccionPuedeDestruirLaTarjeta() {
        auto *tarjeta = new ConfigShortcut(datos(QString()));
        bool ejecutada = false;
        // Captures the variable `tarjeta` by reference, so when the action runs it deletes the
        // card assigned below and not the first one.
        ConfigShortcutData d = datos(QString(), [&] {
            ejecutada = true;
            delete tarjeta;
        });
        delete tarjeta;
        tarjeta = new ConfigShortcut(d);
        // No delete follows this call, because the action has already destroyed the card; a second
        // one would free it twice.
        tarjeta->activar();
        QVERIFY(ejecutada);
    }
};

BOTICEL_PRUEBA_MAIN(TestConfigShortcut)
#include "test_config_shortcut.moc"
