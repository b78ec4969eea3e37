// What is set aside for the pool: a value released from the window's thread
// is destroyed later, on a thread of the pool, not while the screens redraw,
// and the memory it held goes back to the system.

#include "core/aparte.h"
#include "core/json.h"
#include "core/memoria.h"
#include "support/piscina_ocupada.h"
#include "support/principal_pruebas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// The process's resident memory, in KiB (Linux).
long residenteKb() {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linea : estado.readAll().split('\n')) {
        if (linea.startsWith("VmRSS:"))
            return linea.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// About 40 MB of small blocks, like an inventory's records.
Json inventario(int semilla) {
    Json filas = Json::array();
    for (int i = 0; i < 50000; ++i)
        filas.push_back(Json{{"id", i},
                             {"nombre", "Producto de prueba " + std::to_string(i + semilla)},
                             {"codigo", std::to_string(7500000000000LL + i)},
                             {"laboratorio", "Laboratorios Norte"},
                             {"presentacion", "Caja con 20 piezas"},
                             {"precio_venta", 12.5 + i},
                             {"existencia", i % 200},
                             {"caducidad", "2027-01-01"}});
    return filas;
}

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

    // A list replaced by one made after it leaves its blocks below the new
    // list's, which only a trim gives back; the trim after a load comes
    // before the pool frees the old list, so the pool trims after it.
    void soltarDevuelveLaMemoria() {
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
        memoria::ajustarAsignador();
        Json actual = inventario(0);
        Json nueva = inventario(1);
        const long conAmbas = residenteKb();
        QVERIFY(conAmbas > 0);
        aparte::soltar(std::exchange(actual, std::move(nueva)));
        memoria::devolverLibre();
        // The old list held about 40 MB of it.
        QTRY_VERIFY_WITH_TIMEOUT(residenteKb() < conAmbas - 15 * 1024, 10000);
#else
        QSKIP("reads Linux's resident memory of glibc's heap");
#endif
    }

    // Every piece runs once, and the pieces cover the list in order.
    void enTramosCubreTodo_data() {
        QTest::addColumn<int>("cuantos");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("below two pieces") << 3999;
        QTest::newRow("many pieces") << 100003;
    }
    void enTramosCubreTodo() {
        QFETCH(int, cuantos);
        std::vector<std::atomic<int>> vistas(static_cast<std::size_t>(cuantos));
        aparte::enTramos(vistas.size(), 2000, [&](std::size_t desde, std::size_t hasta) {
            for (std::size_t i = desde; i < hasta; ++i)
                vistas[i].fetch_add(1);
        });
        for (const std::atomic<int> &v : vistas)
            QCOMPARE(v.load(), 1);
        const auto piezas = aparte::tramos(vistas.size(), 2000);
        QVERIFY(!piezas.empty());
        QCOMPARE(piezas.front().first, std::size_t(0));
        QCOMPARE(piezas.back().second, vistas.size());
        for (std::size_t k = 1; k < piezas.size(); ++k)
            QCOMPARE(piezas[k].first, piezas[k - 1].second);
        if (cuantos < 4000)
            QCOMPARE(piezas.size(), std::size_t(1));
    }

    // What a piece throws comes out of the call, once every piece has ended.
    void enParaleloDevuelveElFallo() {
        std::atomic<int> hechas{0};
        bool lanzado = false;
        try {
            aparte::enParalelo(40, [&](std::size_t i) {
                if (i == 17)
                    throw std::runtime_error("pieza 17");
                hechas.fetch_add(1);
            });
        } catch (const std::runtime_error &e) {
            lanzado = std::string(e.what()) == "pieza 17";
        }
        QVERIFY(lanzado);
        QCOMPARE(hechas.load(), 39);
    }

    // With every thread of the pool held, the calling thread does it all
    // instead of waiting for a thread that never comes.
    void enParaleloConElPoolOcupado() {
        PiscinaOcupada ocupada(aparte::piscina());
        std::vector<QThread *> donde(20, nullptr);
        aparte::enParalelo(donde.size(), [&](std::size_t i) { donde[i] = QThread::currentThread(); });
        ocupada.soltar();
        for (QThread *hilo : donde)
            QCOMPARE(hilo, QThread::currentThread());
    }

    // Pictures and the pool's work never wait for each other: each runs
    // while every thread of the other is held.
    void imagenesEnSuCarril() {
        QVERIFY(&aparte::carrilImagenes() != &aparte::piscina());
        auto trabajo = std::make_shared<std::optional<int>>();
        auto imagen = std::make_shared<std::optional<int>>();
        {
            PiscinaOcupada imagenes(aparte::carrilImagenes());
            auto tarea = guardarAlTerminar(aparte::enOtroHilo<int>([] { return 7; }), trabajo);
            QTRY_VERIFY(trabajo->has_value());
        }
        PiscinaOcupada piscina(aparte::piscina());
        auto tarea = guardarAlTerminar(aparte::enCarril<int>(aparte::carrilImagenes(), [] { return 8; }), imagen);
        QTRY_VERIFY(imagen->has_value());
        QCOMPARE(**trabajo, 7);
        QCOMPARE(**imagen, 8);
    }

    // What a print waits for goes before the pictures queued on the lane.
    void elLogoAntesQueLasImagenes() {
        std::vector<int> orden;
        QMutex guarda;
        {
            PiscinaOcupada ocupada(aparte::carrilImagenes());
            for (int i = 0; i < 6; ++i)
                aparte::carrilImagenes().start([&, i] {
                    const QMutexLocker cerrado(&guarda);
                    orden.push_back(i);
                });
            aparte::carrilImagenes().start(
                [&] {
                    const QMutexLocker cerrado(&guarda);
                    orden.push_back(-1);
                },
                aparte::kPrioridadLogo);
        }
        QVERIFY(aparte::carrilImagenes().waitForDone(30000));
        QCOMPARE(orden.size(), std::size_t(7));
        // The freed threads take the logo among the first they take.
        const auto logo = std::find(orden.begin(), orden.end(), -1) - orden.begin();
        QVERIFY2(logo < aparte::carrilImagenes().maxThreadCount(), qPrintable(QString::number(logo)));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestAparte)
#include "test_aparte.moc"
