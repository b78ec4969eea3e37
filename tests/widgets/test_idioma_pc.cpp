// Qt's own dialogs speak Spanish whatever the machine's language: the
// catalogues ship inside the program and the Spanish locale names the months.

#include "widgets/idioma_pc.h"
#include "support/principal_pruebas.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>

// Sets the default locale to American English, asks the program to switch to Spanish, then checks
// the result from three sides: translated strings of Qt's dialogs, the text of a standard button,
// and the default locale with its month names. The switch happens once in initTestCase, so the
// other tests depend on it and only read the application state it leaves behind.
class TestIdiomaPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The machine says English; the program must not follow it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(idioma::usarEspanol(*qApp));
    }

    void dialogosDelSistemaEnEspanol_data() {
        QTest::addColumn<QString>("contexto");
        QTest::addColumn<QString>("ingles");
        QTest::addColumn<QString>("espanol");
        QTest::newRow("imprimir") << "QPrintDialog"
                                  << "Print"
                                  << "Imprimir";
        QTest::newRow("archivo") << "QFileDialog"
                                 << "&Open"
                                 << "&Abrir";
    }

    void dialogosDelSistemaEnEspanol() {
        QFETCH(QString, contexto);
        QFETCH(QString, ingles);
        QFETCH(QString, espanol);
        // When no catalogue has an entry, translate returns the source text, so an unloaded
        // catalogue shows up here as "Print" against "Imprimir".
        QString traducido = QCoreApplication::translate(contexto.toLatin1().constData(), ingles.toLatin1().constData());
        // Catalogues may place the keyboard mnemonic on another letter, so the ampersand is
        // dropped from both sides.
        QCOMPARE(traducido.remove(QLatin1Char('&')), espanol.remove(QLatin1Char('&')));
    }

    void botonesEstandarEnEspanol() {
        QDialogButtonBox botones(QDialogButtonBox::Cancel);
        QCOMPARE(botones.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
    }

    void fechasEnEspanol() {
        QCOMPARE(QLocale().language(), QLocale::Spanish);
        QCOMPARE(QLocale().monthName(1), QStringLiteral("enero"));
        QCalendarWidget calendario;
        QCOMPARE(calendario.locale().language(), QLocale::Spanish);
    }
};

BOTICEL_PRUEBA_MAIN(TestIdiomaPc)
#include "test_idioma_pc.moc"
