// The program window speaks Spanish (Mexico) on a machine set to English:
// the window's own locale, the default every widget it makes takes, and the
// date picker it opens name months and days in Spanish.

#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/ventana_prueba.h"
#include "services/almacenes/local_db.h"
#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/idioma_pc.h"
#include "widgets/selector_caducidad.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace inicio_prueba;

// Sets the process default to English, lets the program's own set-up replace it, then opens the
// real window and reads its locale, the page inside it and the expiry date picker. The order
// matters: the default has to be in place before any widget is built. The stores and the server
// are reset before each test, while the database folder lasts for the whole run.
class TestIdiomaVentana final : public QObject {
    Q_OBJECT
    StandInServer server;
    Almacenes almacenes;
    QTemporaryDir bases;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(bases.isValid());
        QVERIFY(testenv::usarServidor(server));
        LocalDb::fijarCarpeta(bases.path());
        ApiService::_fijarSalidaLog([](const QString &) {});
        // The machine says English; the program's start sets Spanish up.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(idioma::usarEspanol(*qApp));
    }

    void init() {
        almacenes.reiniciar();
        server.reset();
    }

    void ventanaEnEspanol() {
        BoticelPcApp ventana;
        ventana.resize(1280, 800);
        ventana.show();
        QTRY_VERIFY(ventana_prueba::visibleComo<PcLoginPage>(ventana));
        const QLocale mexico(QLocale::Spanish, QLocale::Mexico);
        QCOMPARE(ventana.locale(), mexico);
        QCOMPARE(PRESENTE(ventana_prueba::visible(ventana))->locale(), mexico);
        // A default-constructed QLocale takes the process default, so this checks the replacement
        // beyond the widgets.
        QCOMPARE(QLocale(), mexico);
        QCOMPARE(ventana.locale().toString(QDate(2027, 12, 17), QStringLiteral("dddd d 'de' MMMM")),
                 QStringLiteral("viernes 17 de diciembre"));
        // Mexican Spanish groups with a comma and uses a decimal point; Spain's locale would fail
        // here.
        QCOMPARE(ventana.locale().toString(1234.5, 'f', 2), QStringLiteral("1,234.50"));

        // The expiry date picker, opened from the window.
        auto eleccion = caducidad::elegirCaducidad(&ventana);
        // The picker's task stays pending while its dialog is open, so the event loop runs until
        // the dialog shows.
        QTRY_VERIFY(dialogoVisible(QStringLiteral("selectorCaducidad")));
        QDialog *dialogo = dialogoVisible(QStringLiteral("selectorCaducidad"));
        QVERIFY(dialogo);
        QCOMPARE(dialogo->window()->parentWidget(), &ventana);
        auto *calendario = dialogo->findChild<QCalendarWidget *>(QStringLiteral("calendarioCaducidad"));
        QVERIFY(calendario);
        QCOMPARE(calendario->locale(), mexico);
        // A fixed page makes the month button's text independent of today's date.
        calendario->setCurrentPage(2027, 12);
        auto *mes = calendario->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(mes);
        QCOMPARE(mes->text(), QStringLiteral("diciembre"));
        // Qt numbers weekdays from Monday as 1, so 7 is Sunday.
        QCOMPARE(calendario->locale().dayName(7, QLocale::ShortFormat), QStringLiteral("dom"));
        dialogo->reject();
        // Rejecting the dialog completes the task with no date; it is awaited while the parent
        // window still exists.
        QCOMPARE(QCoro::waitFor(eleccion), std::nullopt);
    }
};

BOTICEL_PRUEBA_MAIN(TestIdiomaVentana)
#include "test_idioma_ventana.moc"
