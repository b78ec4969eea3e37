// The program's one switch: a track with a white knob at the side of its
// state, the same in the settings pages, the branch editor and the users page.

#include "widgets/interruptor.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "pages/usuarios/usuario_form.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"

#include <QImage>
#include <QTest>

namespace {

// Drives the switch through its public geometry and through the pixels it paints. The helper
// renders the widget into an image of the same size and returns one colour, so the tests can
// compare what is drawn at the knob and the track before and after a click. A second test builds a
// settings row and a user form and checks that the switches they hold are this same class.
QColor pixel(Interruptor &interruptor, const QPoint &donde) {
    QImage imagen(interruptor.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it is cleared before the widget paints over it.
    imagen.fill(Qt::transparent);
    interruptor.render(&imagen);
    return QColor(imagen.pixel(donde));
}

} // namespace

class TestInterruptor final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void perillaDelLadoDeSuEstado() {
        Interruptor interruptor(QStringLiteral("Usuario activo"));
        pruebagui::mostrarConAncho(&interruptor, 220);
        const QRect pista = interruptor.pista();
        QVERIFY(!interruptor.isChecked());
        QVERIFY(interruptor.perilla().center().x() < pista.center().x());
        QCOMPARE(pixel(interruptor, interruptor.perilla().center()), QColor(Qt::white));

        QTest::mouseClick(&interruptor, Qt::LeftButton, {}, pista.center());
        QVERIFY(interruptor.isChecked());
        QVERIFY(interruptor.perilla().center().x() > pista.center().x());
        QCOMPARE(pixel(interruptor, interruptor.perilla().center()), QColor(Qt::white));
        // The track is blue where the knob is not.
        const QColor pistaOn = pixel(interruptor, QPoint(pista.left() + 6, pista.center().y()));
        // The sample lies 6 pixels inside the left end, which the knob has left by moving right.
        // Blue must exceed red by more than 80, so a grey or white track fails.
        QVERIFY2(pistaOn.blue() > pistaOn.red() + 80, qPrintable(pistaOn.name()));
    }

    void unaSolaApariencia() {
        ajustes::SwitchFormal ajuste(true, iconos::ajustes, QStringLiteral("Pedir motivo"),
                                     QStringLiteral("Al cancelar"));
        QVERIFY(qobject_cast<Interruptor *>(ajuste.interruptor()));
        FormularioUsuarioWidget formulario(Json::object(), Json::array(), true);
        for (const char *nombre : {"switchActivo", "switchPropietario"})
            QVERIFY2(qobject_cast<Interruptor *>(formulario.findChild<QCheckBox *>(QString::fromLatin1(nombre))),
                     nombre);
    }
};

BOTICEL_PRUEBA_MAIN(TestInterruptor)
#include "test_interruptor.moc"
