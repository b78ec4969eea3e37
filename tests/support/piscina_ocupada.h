#pragma once

// Every thread of a pool held until this goes out of scope: what must not
// wait for that pool shows it does not.

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <optional>

class PiscinaOcupada {
public:
    explicit PiscinaOcupada(QThreadPool &piscina)
        : _piscina(piscina), _hilos(piscina.maxThreadCount()), _soltar(std::make_shared<QSemaphore>()) {
        auto ocupados = std::make_shared<QSemaphore>();
        for (int i = 0; i < _hilos; ++i)
            _piscina.start([soltar = _soltar, ocupados] {
                ocupados->release();
                soltar->acquire();
            });
        ocupados->acquire(_hilos);
    }
    ~PiscinaOcupada() { soltar(); }
    PiscinaOcupada(const PiscinaOcupada &) = delete;
    PiscinaOcupada &operator=(const PiscinaOcupada &) = delete;

    void soltar() {
        if (_hilos == 0)
            return;
        _soltar->release(_hilos);
        _hilos = 0;
        _piscina.waitForDone(30000);
    }

private:
    QThreadPool &_piscina;
    int _hilos;
    std::shared_ptr<QSemaphore> _soltar;
};

// What `tarea` gives lands in `destino` once it ends, for a QTRY_ check:
// a task stuck behind a held pool fails the check instead of holding the test.
template <typename T>
QCoro::Task<> guardarAlTerminar(QCoro::Task<T> tarea, std::shared_ptr<std::optional<T>> destino) {
    T valor = co_await std::move(tarea);
    *destino = std::move(valor);
}
