// What is set aside for the pool: a value released from the window's thread
// is destroyed later, on a thread of the pool, not while the screens redraw.

#include "core/aparte.h"
#include "support/principal_pruebas.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

struct Registro {
    QSemaphore destruido;
    std::atomic<QThread *> hilo = nullptr;
};

// Tells its record when, and on which thread, it goes.
struct Testigo {
    std::shared_ptr<Registro> registro;
    explicit Testigo(std::shared_ptr<Registro> r) : registro(std::move(r)) {}
    Testigo(Testigo &&) noexcept = default;
    Testigo &operator=(Testigo &&) noexcept = default;
    ~Testigo() {
        if (registro) {
            registro->hilo = QThread::currentThread();
            registro->destruido.release();
        }
    }
};

} // namespace

class TestAparte final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void soltarDestruyeDespuesEnElPool() {
        auto registro = std::make_shared<Registro>();
        QElapsedTimer reloj;
        reloj.start();
        aparte::soltar(Testigo(registro));
        // Nothing of it goes on the caller's stack, nor while the events
        // that redraw the screens are handled.
        QCOMPARE(registro->destruido.available(), 0);
        QTest::qWait(aparte::kEsperaParaSoltarMs / 5);
        QCOMPARE(registro->destruido.available(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(registro->destruido.available(), 1, 10000);
        QVERIFY(reloj.elapsed() >= aparte::kEsperaParaSoltarMs);
        QVERIFY(registro->hilo.load() != nullptr);
        QVERIFY(registro->hilo.load() != QThread::currentThread());
    }

    // A list of several values goes whole, once.
    void soltarUnaListaEntera() {
        auto registro = std::make_shared<Registro>();
        std::vector<Testigo> lista;
        for (int i = 0; i < 3; ++i)
            lista.emplace_back(registro);
        aparte::soltar(std::move(lista));
        QTRY_COMPARE_WITH_TIMEOUT(registro->destruido.available(), 3, 10000);
        QTest::qWait(50);
        QCOMPARE(registro->destruido.available(), 3);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestAparte)
#include "test_aparte.moc"
