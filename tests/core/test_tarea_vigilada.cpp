// A task started without anyone awaiting it: its failure, thrown before or
// after its first wait, is reported once with where it was started; one that
// ends well reports nothing.

#include "core/tarea_vigilada.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace {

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
};

QTEST_GUILESS_MAIN(TestTareaVigilada)
#include "test_tarea_vigilada.moc"
