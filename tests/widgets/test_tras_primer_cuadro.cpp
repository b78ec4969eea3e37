// Work deferred to the first frame runs once, after the window's first
// paint, whether the window was new or already on screen, and never for a
// widget that went first.

#include "widgets/tras_primer_cuadro.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

enum class Caso { VentanaNueva, VentanaEnPantalla, MostradoDespues };

// A window whose native side can be thrown away and made again.
struct VentanaRehecha : QWidget {
    using QWidget::destroy;
};

} // namespace

class TestTrasPrimerCuadro final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unaVezTrasElCuadro_data() {
        QTest::addColumn<Caso>("caso");
        QTest::newRow("ventana nueva") << Caso::VentanaNueva;
        QTest::newRow("ventana ya en pantalla") << Caso::VentanaEnPantalla;
        QTest::newRow("pieza mostrada despues") << Caso::MostradoDespues;
    }
    void unaVezTrasElCuadro() {
        QFETCH(Caso, caso);
        QWidget ventana;
        ventana.resize(400, 300);
        new QVBoxLayout(&ventana);
        if (caso != Caso::VentanaNueva) {
            ventana.show();
            QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        }
        auto *pieza = new QWidget;
        if (caso == Caso::MostradoDespues)
            pieza->hide();
        int corridas = 0;
        int antesDelCuadro = -1;
        pruebagui::PrimerPintado primero(&ventana, [&] {
            if (antesDelCuadro < 0)
                antesDelCuadro = corridas;
        });
        cuadro::trasPrimerCuadro(pieza, [&] { ++corridas; });
        ventana.layout()->addWidget(pieza);
        ventana.show();
        if (caso == Caso::MostradoDespues) {
            QTest::qWait(50);
            QCOMPARE(corridas, 0); // not while the widget stays hidden
            pieza->show();
        }
        QTRY_COMPARE(corridas, 1);
        if (caso == Caso::VentanaNueva)
            QCOMPARE(antesDelCuadro, 0);

        // Shown again, or the window exposed again: nothing more runs.
        pieza->hide();
        pieza->show();
        ventana.hide();
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTest::qWait(20);
        QCOMPARE(corridas, 1);
    }

    // A window made again before it came on screen still gets the work done,
    // once.
    void ventanaRehecha() {
        VentanaRehecha ventana;
        ventana.resize(400, 300);
        new QVBoxLayout(&ventana);
        auto *pieza = new QWidget;
        ventana.layout()->addWidget(pieza);
        int corridas = 0;
        cuadro::trasPrimerCuadro(pieza, [&] { ++corridas; });
        ventana.show();
        QPointer<QWindow> primera = ventana.windowHandle();
        QVERIFY(primera && !primera->isExposed());
        ventana.hide();
        ventana.destroy();
        QVERIFY(!primera);
        ventana.show();
        QTRY_COMPARE(corridas, 1);
        QTest::qWait(20);
        QCOMPARE(corridas, 1);
    }

    // A widget deleted before its window comes on screen runs nothing.
    void piezaBorradaAntes() {
        QWidget ventana;
        ventana.resize(400, 300);
        new QVBoxLayout(&ventana);
        QPointer<QWidget> pieza = new QWidget;
        ventana.layout()->addWidget(pieza);
        int corridas = 0;
        cuadro::trasPrimerCuadro(pieza, [&] { ++corridas; });
        ventana.show();
        delete pieza;
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTest::qWait(20);
        QCOMPARE(corridas, 0);
    }
};

BOTICEL_PRUEBA_MAIN(TestTrasPrimerCuadro)
#include "test_tras_primer_cuadro.moc"
