// The yes/no question: only the yes button answers yes, closing it or losing
// its window answers no, and a test responder answers without a window and
// gives the previous one back.

#include "support/esperas.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/confirmacion.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

// `resultado` has three states: empty while the question is open, then true or false. The tests
// start the question without awaiting it, act on the dialog and watch this field.
class TestConfirmacion final : public QObject {
    Q_OBJECT
    std::optional<bool> resultado;

    // The question is taken by value because the coroutine outlives the call: some callers pass a
    // temporary, and a reference to it would dangle once the dialog is waiting.
    QCoro::Task<> preguntar(QWidget *padre, PreguntaConfirmacion pregunta) {
        resultado = co_await preguntarConfirmacion(padre, std::move(pregunta));
    }

    static QDialog *dialogoAbierto(QWidget *padre) {
        return padre->findChild<QDialog *>(QStringLiteral("dialogoConfirmacion"));
    }

private slots:
    void init() { resultado.reset(); }

    // An empty `accion` means that no button is pressed and the dialog is rejected, as when it is
    // closed.
    void respuestaDelDialogo_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("si") << "confirmarSi" << true;
        QTest::newRow("no") << "confirmarNo" << false;
        QTest::newRow("cerrado") << "" << false;
    }

    void respuestaDelDialogo() {
        QFETCH(QString, accion);
        QFETCH(bool, esperado);
        QWidget ventana;
        ventana.show();
        PreguntaConfirmacion pregunta{QStringLiteral("Eliminar producto"), QStringLiteral("Se eliminara <b>x</b>"),
                                      QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true};
        preguntar(&ventana, pregunta);
        QDialog *dialogo = dialogoAbierto(&ventana);
        QVERIFY(dialogo);
        QCOMPARE(PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("confirmarSi")))->text(), QStringLiteral("Eliminar"));
        QCOMPARE(PRESENTE(dialogo->findChild<QPushButton *>(QStringLiteral("confirmarNo")))->text(), QStringLiteral("Cancelar"));
        // Showing the dialog must not answer by itself; without this check an early false would
        // look like a correct "no".
        QVERIFY(!resultado);
        if (accion.isEmpty())
            dialogo->reject();
        else
            PRESENTE(dialogo->findChild<QPushButton *>(accion))->click();
        // Polls instead of comparing at once, so the answer may also arrive on a later turn of the
        // event loop.
        QTRY_COMPARE(resultado, std::optional<bool>(esperado));
    }

    void ventanaDestruidaEsNo() {
        auto ventana = std::make_unique<QWidget>();
        ventana->show();
        preguntar(ventana.get(), {QStringLiteral("Recibir"), QStringLiteral("¿Recibir?")});
        QVERIFY(dialogoAbierto(ventana.get()));
        // Destroying the window deletes the dialog as its child, with no button pressed. The
        // waiting coroutine must still resume, and with false, or its caller would hang.
        ventana.reset();
        QTRY_COMPARE(resultado, std::optional<bool>(false));
    }

    void responderDePrueba() {
        QWidget ventana;
        QList<QString> vistas;
        {
            RespuestaConfirmaciones afuera([&](const PreguntaConfirmacion &p) {
                vistas << QStringLiteral("afuera:") + p.titulo;
                return false;
            });
            {
                // Installed while `afuera` is active, so it takes the questions until its scope
                // ends, and then `afuera` answers again.
                RespuestaConfirmaciones adentro([&](const PreguntaConfirmacion &p) {
                    vistas << QStringLiteral("adentro:") + p.titulo;
                    return true;
                });
                preguntar(&ventana, {QStringLiteral("A"), QString()});
                // Compared without polling: a responder answers within the call, so the coroutine
                // has finished by the time preguntar() returns.
                QCOMPARE(resultado, std::optional<bool>(true));
            }
            preguntar(&ventana, {QStringLiteral("B"), QString()});
            QCOMPARE(resultado, std::optional<bool>(false));
        }
        // Each question reached exactly one responder; the inner one does not pass its question on
        // to the outer.
        QCOMPARE(vistas, (QList<QString>{QStringLiteral("adentro:A"), QStringLiteral("afuera:B")}));
        QVERIFY(!dialogoAbierto(&ventana));
        // With no responder left a real dialog opens again.
        ventana.show();
        preguntar(&ventana, {QStringLiteral("C"), QString()});
        QVERIFY(dialogoAbierto(&ventana));
    }
};

BOTICEL_PRUEBA_MAIN(TestConfirmacion)
#include "test_confirmacion.moc"
