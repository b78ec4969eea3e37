#pragma once

// Starts a task that nobody awaits without losing its failure: an exception
// that ends it is caught and reported (a console line naming where the task
// was started) instead of vanishing with the task.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <source_location>
#include <utility>

namespace tarea_vigilada {

// Writes the failure of a task started at `donde`.
void _informar(const std::source_location &donde, std::exception_ptr error);

// Where failure reports go (a console line by default); for tests.
void _fijarSalida(std::function<void(const QString &)> salida);

template <typename T> QCoro::Task<> _correr(QCoro::Task<T> tarea, std::source_location donde) {
    try {
        co_await std::move(tarea);
    } catch (...) {
        _informar(donde, std::current_exception());
    }
}

} // namespace tarea_vigilada

template <typename T>
void tareaVigilada(QCoro::Task<T> tarea, std::source_location donde = std::source_location::current()) {
    // The wrapper catches everything, so dropping its handle loses nothing.
    (void)tarea_vigilada::_correr(std::move(tarea), donde);
}
