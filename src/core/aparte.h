#pragma once

// Work too long for the window's thread (normalising a 50,000-product list),
// run on the global thread pool and awaited, so the window keeps painting.

#include "core/memoria.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace aparte {

// `trabajo` must touch nothing the window's thread may use meanwhile. The
// result is handed over, never copied; what `trabajo` throws is thrown here.
template <typename T>
QCoro::Task<T> enOtroHilo(std::function<T()> trabajo) {
    auto promesa = std::make_shared<QPromise<std::shared_ptr<T>>>();
    QFuture<std::shared_ptr<T>> futuro = promesa->future();
    promesa->start();
    QThreadPool::globalInstance()->start([promesa, trabajo = std::move(trabajo)] {
        try {
            promesa->addResult(std::make_shared<T>(trabajo()));
        } catch (...) {
            promesa->setException(std::current_exception());
        }
        promesa->finish();
    });
    std::shared_ptr<T> resultado = co_await futuro;
    co_return std::move(*resultado);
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
        QThreadPool::globalInstance()->start([suelto = std::move(suelto)]() mutable {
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

} // namespace aparte
