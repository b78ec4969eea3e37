#pragma once

// Starts a task that nobody awaits without losing its failure: an exception
// that ends it is caught and reported (a console line naming where the task
// was started) instead of vanishing with the task. A screen that shows its
// own messages can have the failure shown there too, in red.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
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

// What a screen shows of a failed task; the console line has the detail.
QString mensajeFallo();

// A screen's way to show a failure: `mostrar` runs while `pantalla` lives.
struct AvisoPantalla {
    QPointer<QObject> pantalla;
    std::function<void(const QString &)> mostrar;
};

template <typename T>
QCoro::Task<> _correr(QCoro::Task<T> tarea, std::source_location donde, AvisoPantalla aviso = {}) {
    try {
        co_await std::move(tarea);
    } catch (...) {
        _informar(donde, std::current_exception());
        if (aviso.pantalla && aviso.mostrar)
            aviso.mostrar(mensajeFallo());
    }
}

} // namespace tarea_vigilada

template <typename T>
void tareaVigilada(QCoro::Task<T> tarea, std::source_location donde = std::source_location::current()) {
    // The wrapper catches everything, so dropping its handle loses nothing.
    (void)tarea_vigilada::_correr(std::move(tarea), donde);
}

// The same, and a failure is also handed to `mostrar` (the screen's red
// message, which may also end a busy state) while `pantalla` lives.
template <typename T>
void tareaVigilada(QCoro::Task<T> tarea, QObject *pantalla, std::function<void(const QString &)> mostrar,
                   std::source_location donde = std::source_location::current()) {
    (void)tarea_vigilada::_correr(std::move(tarea), donde, tarea_vigilada::AvisoPantalla{pantalla, std::move(mostrar)});
}
