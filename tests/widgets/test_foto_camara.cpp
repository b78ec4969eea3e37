// The PC's "camera": a picker over the pictures of the computer that opens
// in the user's Pictures folder; the chosen file's path comes back (one with
// a space and an accent), none when the picker is closed.

#include "widgets/foto_camara.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <optional>

// Opens the picture picker over a real window and answers it as a user would, once by choosing a
// file and once by closing it. tomar runs the coroutine and stores its result in `elegida`, whose
// outer optional is empty until the picker is answered and whose inner one is empty when nothing
// was chosen. init clears it before each row, since the rows share the object.
class TestFotoCamara final : public QObject {
    Q_OBJECT
    std::optional<std::optional<QString>> elegida;

    QCoro::Task<> tomar(QWidget *padre) { elegida = co_await camara::tomarFoto(padre, QStringLiteral("Foto")); }

private Q_SLOTS:
    void init() { elegida.reset(); }

    void eligeUnaImagen_data() {
        QTest::addColumn<bool>("aceptar");
        QTest::newRow("elegida") << true;
        QTest::newRow("cerrado") << false;
    }

    void eligeUnaImagen() {
        QFETCH(bool, aceptar);
        const QString imagenes = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(QDir().mkpath(imagenes));
        // 0xF1 is the letter ñ, built by code so that the source's encoding plays no part.
        const QString ruta = QDir(imagenes).filePath(QStringLiteral("Caja de aspirina %1.png").arg(QChar(0xF1)));
        QImage imagen(8, 8, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        QVERIFY(imagen.save(ruta));
        // Failed checks return early; the guard still removes the picture from the user's folder.
        const auto borrar = qScopeGuard([&ruta] { QFile::remove(ruta); });

        QWidget ventana;
        ventana.show();
        tomar(&ventana);
        // No wait is needed: the coroutine runs inside the call above until it first suspends,
        // with the picker already made.
        auto *selector = ventana.findChild<QFileDialog *>(QStringLiteral("selectorFoto"));
        QVERIFY(selector);
        QTRY_VERIFY(selector->isVisible());
        QCOMPARE(selector->windowTitle(), QStringLiteral("Foto"));
        // Canonical paths, because the same folder may be reached through a symbolic link.
        QCOMPARE(QFileInfo(selector->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(imagenes).canonicalFilePath());
        QVERIFY(!elegida);
        if (aceptar) {
            selector->selectFile(ruta);
            // accept() is protected in QFileDialog but public in QDialog, and being virtual it
            // still runs the file dialog's version.
            static_cast<QDialog *>(selector)->accept(); // QFileDialog's own, which checks the file
        } else {
            selector->reject();
        }
        QTRY_VERIFY(elegida);
        if (!aceptar) {
            QCOMPARE(*elegida, std::nullopt);
            return;
        }
        QVERIFY(elegida->has_value());
        QCOMPARE(QFileInfo(**elegida).canonicalFilePath(), QFileInfo(ruta).canonicalFilePath());
        QCOMPARE(QImage(**elegida).pixelColor(0, 0), QColor(Qt::red));
    }
};

BOTICEL_PRUEBA_MAIN(TestFotoCamara)
#include "test_foto_camara.moc"
