#pragma once

// Work too long for the window's thread (normalising a 50,000-product list),
// run on the program's own thread pool and awaited, so the window keeps
// painting.

#include "core/memoria.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace aparte {

// The pool all of this runs on. Not Qt's global one: Qt paints a large
// antialiased shape in pieces on that pool and the window's thread waits
// for them, so while a load kept every one of its threads busy the window
// froze for as long as the load ran.
QThreadPool &piscina();

// Pictures from outside decode on a lane of their own, never on piscina():
// eight slow product pictures shown at once held every thread of the pool
// while the full load, a PIN check and a ticket waited behind them.
QThreadPool &carrilImagenes();
// What a print waits for (the ticket's logo) goes before the pictures
// queued on the lane.
inline constexpr int kPrioridadLogo = 1;

// `trabajo` runs on `hilos`; it must touch nothing the window's thread may
// use meanwhile. The result is handed over, never copied; what `trabajo`
// throws is thrown here.
template <typename T>
QCoro::Task<T> enCarril(QThreadPool &hilos, std::function<T()> trabajo, int prioridad = 0) {
    auto promesa = std::make_shared<QPromise<std::shared_ptr<T>>>();
    QFuture<std::shared_ptr<T>> futuro = promesa->future();
    promesa->start();
    hilos.start(
        [promesa, trabajo = std::move(trabajo)] {
            try {
                promesa->addResult(std::make_shared<T>(trabajo()));
            } catch (...) {
                promesa->setException(std::current_exception());
            }
            promesa->finish();
        },
        prioridad);
    std::shared_ptr<T> resultado = co_await futuro;
    co_return std::move(*resultado);
}

// enCarril on piscina().
template <typename T>
QCoro::Task<T> enOtroHilo(std::function<T()> trabajo) {
    return enCarril<T>(piscina(), std::move(trabajo));
}

// Runs trabajo(0) to trabajo(cuantas - 1) on the pool's threads and on the
// calling one, and returns once all have run; the first thing one throws is
// thrown here. The calling thread takes its share too, so this ends even
// while every thread of the pool is busy (it is called from pool threads).
inline void enParalelo(std::size_t cuantas, const std::function<void(std::size_t)> &trabajo) {
    if (cuantas <= 1) {
        if (cuantas == 1)
            trabajo(0);
        return;
    }
    struct Reparto {
        std::atomic<std::size_t> siguiente{0};
        std::size_t cuantas = 0;
        const std::function<void(std::size_t)> *trabajo = nullptr;
        std::mutex cerrojo;
        std::condition_variable terminado;
        std::size_t hechas = 0;
        std::exception_ptr error;
        // A helper that starts once all is taken touches nothing but this.
        void tomar() {
            for (std::size_t i = siguiente.fetch_add(1); i < cuantas; i = siguiente.fetch_add(1)) {
                std::exception_ptr fallo;
                try {
                    (*trabajo)(i);
                } catch (...) {
                    fallo = std::current_exception();
                }
                const std::lock_guard<std::mutex> bloqueo(cerrojo);
                if (fallo && !error)
                    error = fallo;
                if (++hechas == cuantas)
                    terminado.notify_all();
            }
        }
    };
    auto reparto = std::make_shared<Reparto>();
    reparto->cuantas = cuantas;
    reparto->trabajo = &trabajo;
    const std::size_t hilos = static_cast<std::size_t>(std::max(1, piscina().maxThreadCount()));
    for (std::size_t i = 1; i < std::min(cuantas, hilos); ++i)
        piscina().start([reparto] { reparto->tomar(); });
    reparto->tomar();
    std::unique_lock<std::mutex> bloqueo(reparto->cerrojo);
    reparto->terminado.wait(bloqueo, [&] { return reparto->hechas == reparto->cuantas; });
    if (reparto->error)
        std::rethrow_exception(reparto->error);
}

// [desde, hasta) pieces covering [0, cuantos) in order, each at least
// `minimo` long (unless there is only one), a few per pool thread so that
// a slow piece does not hold the rest.
inline std::vector<std::pair<std::size_t, std::size_t>> tramos(std::size_t cuantos, std::size_t minimo) {
    const std::size_t hilos = static_cast<std::size_t>(std::max(1, piscina().maxThreadCount()));
    const std::size_t piezas = std::clamp<std::size_t>(cuantos / std::max<std::size_t>(minimo, 1), 1, 4 * hilos);
    std::vector<std::pair<std::size_t, std::size_t>> lista;
    lista.reserve(piezas);
    for (std::size_t k = 0; k < piezas; ++k)
        lista.emplace_back(cuantos * k / piezas, cuantos * (k + 1) / piezas);
    return lista;
}

// enParalelo over tramos(cuantos, minimo): `tramo(desde, hasta)` for each piece.
inline void enTramos(std::size_t cuantos, std::size_t minimo,
                     const std::function<void(std::size_t desde, std::size_t hasta)> &tramo) {
    const auto piezas = tramos(cuantos, minimo);
    enParalelo(piezas.size(), [&](std::size_t k) { tramo(piezas[k].first, piezas[k].second); });
}

// Destroys `valor` on the pool: freeing a 50,000-product tree takes the
// window's thread tens of milliseconds. Nothing may point into it any more.
// The pool starts on it a moment later, once the screens have redrawn with
// what replaced it: millions of blocks freed while they rebuild made every
// allocation of theirs wait on the allocator (its lock, and the sorting of
// what was freed), which doubled the time of a redraw after an inventory
// change. What it held then goes back to the system: the trim after a load
// comes before this. An inventory change releases several values at once;
// the last of them to go trims, once for all.
constexpr int kEsperaParaSoltarMs = 250;

inline std::atomic<int> &sinSoltar() {
    static std::atomic<int> cuantos{0};
    return cuantos;
}

template <typename T>
void soltar(T valor) {
    auto suelto = std::make_shared<T>(std::move(valor));
    sinSoltar().fetch_add(1);
    auto liberar = [suelto = std::move(suelto)]() mutable {
        piscina().start([suelto = std::move(suelto)]() mutable {
            suelto.reset();
            if (sinSoltar().fetch_sub(1) == 1)
                memoria::devolverLibre();
        });
    };
    if (QCoreApplication::instance())
        QTimer::singleShot(kEsperaParaSoltarMs, QCoreApplication::instance(), std::move(liberar));
    else
        liberar();
}

// Memory freed by a load goes back to the system from the pool: trimming
// walks every heap, too long for the window's thread.
inline void devolverLibre() {
    piscina().start([] { memoria::devolverLibre(); });
}

// The window's thread paints, runs its timers and takes input (a scanned
// code) before a long chain of steps goes on.
inline QCoro::Task<> siguienteVuelta() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace aparte
