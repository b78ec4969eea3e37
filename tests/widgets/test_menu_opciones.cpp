// Where an options menu opens: under its button, its right edge under the
// button's, and moved to stay inside the window however narrow or low the
// window is.

#include "support/principal_pruebas.h"
#include "widgets/menu_opciones.h"

#include <QTest>

// Feeds window and button rectangles to posicionMenuBajo with a fixed menu size of 200x60 and
// compares the top-left corner it returns.
class TestMenuOpciones final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void posicion_data() {
        QTest::addColumn<QRect>("ventana");
        QTest::addColumn<QRect>("boton");
        QTest::addColumn<QPoint>("esquina");
        const QRect ventana(0, 0, 1024, 700);
        // The button's right edge is 960+44=1004, less the 200 of the menu gives 804; its lower
        // edge is 64, and a gap of 4 gives 68.
        QTest::newRow("boton a la derecha") << ventana << QRect(960, 20, 44, 44) << QPoint(804, 68);
        QTest::newRow("boton a la izquierda") << ventana << QRect(10, 20, 44, 44) << QPoint(0, 68);
        // Below would start at 694 and end at 754, past 700, so the menu goes above: 660-4-60=596.
        QTest::newRow("sin sitio debajo") << ventana << QRect(960, 660, 44, 30) << QPoint(804, 596);
        QTest::newRow("ventana desplazada") << QRect(100, 50, 1024, 700) << QRect(1060, 70, 44, 44) << QPoint(904, 118);
        QTest::newRow("boton saliendo por la derecha") << ventana << QRect(1000, 20, 44, 44) << QPoint(824, 68);
        QTest::newRow("ventana mas angosta que el menu")
            << QRect(0, 0, 150, 700) << QRect(100, 20, 44, 44) << QPoint(0, 68);
        // Neither side has room for 60 in a height of 50, so the top edge wins with 0.
        QTest::newRow("ventana mas baja que el menu")
            << QRect(0, 0, 1024, 50) << QRect(960, 2, 44, 44) << QPoint(804, 0);
    }
    void posicion() {
        QFETCH(QRect, ventana);
        QFETCH(QRect, boton);
        QTEST(posicionMenuBajo(boton, QSize(200, 60), ventana), "esquina");
    }
};

BOTICEL_PRUEBA_MAIN(TestMenuOpciones)
#include "test_menu_opciones.moc"
