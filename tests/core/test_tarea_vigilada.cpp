// A task started without anyone awaiting it: its failure, thrown before or
// after its first wait, is reported once with where it was started; one that
// ends well reports nothing. Started for a screen, the failure also reaches
// the screen's message, unless the screen is gone by then.

#include "core/tarea_vigilada.h"
#include "support/principal_pruebas.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

// The task starts running as soon as it is called. Without the wait it throws before it ever
// suspends; with it, only once the event loop resumes it. The flag is set through a pointer, so it
// must outlive the task.
QCoro::Task<int> tarea(bool esperar, bool fallar, bool *terminada) {
    if (esperar)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fallar)
        throw std::runtime_error("se cayo la tienda");
    *terminada = true;
    co_return 7;
}

} // namespace

class TestTareaVigilada final : public QObject {
    Q_OBJECT
    QStringList avisos;

private Q_SLOTS:
    // Runs before every row, so no report carries over to the next. The output function captures
    // this object, which is why cleanup has to remove it again.
    void init() {
        avisos.clear();
        tarea_vigilada::_fijarSalida([this](const QString &linea) { avisos << linea; });
    }
    void cleanup() { tarea_vigilada::_fijarSalida({}); }

    void fallosInformados_data() {
        QTest::addColumn<bool>("esperar");
        QTest::newRow("falla antes de esperar") << false;
        QTest::newRow("falla tras esperar") << true;
    }
    void fallosInformados() {
        QFETCH(bool, esperar);
        bool terminada = false;
        // The report names the line of the call, so the call must stay directly below this one;
        // anything put between them makes the expected number wrong.
        const int linea = __LINE__ + 1;
        tareaVigilada(tarea(esperar, true, &terminada));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 10000);
        QCOMPARE(avisos.first(),
                 QStringLiteral("ERROR EN TAREA (test_tarea_vigilada.cpp:%1): se cayo la tienda").arg(linea));
        QVERIFY(!terminada);
    }

    void terminadaSinAviso() {
        bool terminada = false;
        tareaVigilada(tarea(true, false, &terminada));
        QTRY_VERIFY_WITH_TIMEOUT(terminada, 10000);
        // The wrapper reports right after the task ends, in the same turn.
        QCoreApplication::processEvents();
        QVERIFY(avisos.isEmpty());
    }

    void avisoEnPantalla_data() {
        QTest::addColumn<bool>("esperar");
        QTest::addColumn<bool>("fallar");
        QTest::addColumn<bool>("cerrarPantalla");
        QTest::addColumn<int>("mostrados");
        QTest::newRow("falla antes de esperar") << false << true << false << 1;
        QTest::newRow("falla tras esperar") << true << true << false << 1;
        // The task can only resume in the event loop, which does not run before the screen is
        // destroyed. The failure is therefore sure to find it gone: the report is still written,
        // but no message is shown.
        QTest::newRow("falla con la pantalla ya cerrada") << true << true << true << 0;
        QTest::newRow("termina bien") << true << false << false << 0;
    }
    void avisoEnPantalla() {
        QFETCH(bool, esperar);
        QFETCH(bool, fallar);
        QFETCH(bool, cerrarPantalla);
        QFETCH(int, mostrados);
        auto pantalla = std::make_unique<QObject>();
        QStringList mensajes;
        bool terminada = false;
        tareaVigilada(tarea(esperar, fallar, &terminada), pantalla.get(),
                      [&mensajes](const QString &mensaje) { mensajes << mensaje; });
        if (cerrarPantalla)
            pantalla.reset();
        // A failing task never sets its flag, so the report is awaited instead.
        if (fallar)
            QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(terminada, 10000);
        // Handles whatever is still queued, so that a late or second message would be counted
        // below.
        QCoreApplication::processEvents();
        QCOMPARE(mensajes.size(), mostrados);
        // The screen gets the fixed failure text, not the text of the exception, which goes only
        // to the report.
        for (const QString &mensaje : std::as_const(mensajes))
            QCOMPARE(mensaje, tarea_vigilada::mensajeFallo());
        if (!fallar)
            QVERIFY(avisos.isEmpty());
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestTareaVigilada)
#include "test_tarea_vigilada.moc"
