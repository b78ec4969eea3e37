#pragma once

// Waits for a task at most a given time. The task is not cancelled when the
// time passes: it runs to its end and its late answer is dropped. An error the
// task raises before the limit reaches the caller; one raised after it is
// dropped with the answer.

#include "core/espera_unica.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace detalle_limite {

template <typename T> struct Desenlace {
    std::optional<T> valor;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<> correr(QCoro::Task<T> tarea, EsperaUnica<Desenlace<T>> fin) {
    std::optional<T> valor;
    std::exception_ptr error;
    try {
        valor = co_await std::move(tarea);
    } catch (...) {
        error = std::current_exception();
    }
    Desenlace<T> desenlace{std::move(valor), error};
    fin.completar(std::move(desenlace));
}

} // namespace detalle_limite

// The task's answer, or no value when `limite` passed first.
template <typename T> QCoro::Task<std::optional<T>> conLimite(QCoro::Task<T> tarea, std::chrono::milliseconds limite) {
    using Fin = detalle_limite::Desenlace<T>;
    EsperaUnica<Fin> fin;
    // Runs on by itself once started; the handle can go.
    detalle_limite::correr<T>(std::move(tarea), fin);
    if (!fin.completada()) {
        QTimer::singleShot(limite, QCoreApplication::instance(), [fin]() mutable { fin.completar(Fin{}); });
    }
    const Fin desenlace = co_await fin;
    if (desenlace.error)
        std::rethrow_exception(desenlace.error);
    co_return desenlace.valor;
}
