#pragma once

// A value that arrives once, awaited by one coroutine: a page that closes,
// a sheet that is dismissed. The waiter is resumed from the event loop, never
// from inside the call that completes it, so whoever completes it (even a
// destructor) is done before the waiter runs.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

template <typename T> class EsperaUnica {
    struct Estado {
        std::optional<T> valor;
        std::coroutine_handle<> espera;
    };

public:
    EsperaUnica() : _estado(std::make_shared<Estado>()) {}

    bool completada() const { return _estado->valor.has_value(); }

    // The first value wins; later calls do nothing.
    void completar(T valor) {
        if (_estado->valor)
            return;
        _estado->valor = std::move(valor);
        if (auto espera = std::exchange(_estado->espera, {})) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [espera] { espera.resume(); }, Qt::QueuedConnection);
            else
                espera.resume();
        }
    }

    struct Awaiter {
        std::shared_ptr<Estado> estado;
        bool await_ready() const noexcept { return estado->valor.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { estado->espera = h; }
        T await_resume() { return *estado->valor; }
    };

    Awaiter operator co_await() const { return Awaiter{_estado}; }

private:
    std::shared_ptr<Estado> _estado;
};
