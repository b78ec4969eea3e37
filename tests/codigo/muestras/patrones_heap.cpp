// What the co_await check must flag and must let through. A line the check
// flags ends in "// flagged". Read by clang-query only, never compiled.
#include <array>
#include <coroutine>
#include <string>
#include <utility>

namespace {

// The least a coroutine's return type needs to parse. It keeps no handle, and neither end
// suspends.
struct Tarea {
    struct promise_type {
        Tarea get_return_object() { return {}; }
        std::suspend_never initial_suspend() { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};

// Resumes with an int, so that a co_await can stand as a member's value or as an argument in the
// samples.
struct Espera {
    bool await_ready() { return true; }
    void await_suspend(std::coroutine_handle<>) {}
    int await_resume() { return 1; }
};

// An aggregate whose string gives it a destructor that does real work: both traits matter to the
// samples.
struct Datos {
    std::string nombre;
    int cantidad = 0;
    int total() const { return cantidad; }
};

Espera esperar() { return {}; }
Espera guardar(Datos) { return {}; }
template <class F> Espera correr(F) { return {}; }
int sumar(const Datos &, int n) { return n; }

Tarea argumentoDelCoAwait() {
    co_await guardar({.nombre = "Luis", .cantidad = 2}); // flagged
}

Tarea construidoConCoAwait() {
    Datos d{.nombre = "Ana", .cantidad = co_await esperar()}; // flagged
}

Tarea juntoAlCoAwait() {
    sumar(Datos{"Eva", 1}, co_await esperar()); // flagged
}

Tarea lambdaQueCaptura(std::string nombre) {
    co_await correr([nombre] { return nombre.size(); }); // flagged
}

Tarea dentroDeUnaLambda() {
    auto f = []() -> Tarea { sumar(Datos{"Eva", 1}, co_await esperar()); }; // flagged
    f();
}

Tarea nombradoAntes() {
    // The aggregate is finished in a statement of its own, and the awaiting one only moves from
    // it.
    Datos d{.nombre = "Luis", .cantidad = 2};
    co_await guardar(std::move(d));
}

Tarea lambdaSinCapturas() {
    co_await correr([] { return 1; });
}

Tarea coAwaitSoloEnElCuerpoDeLaLambda() {
    // The co_await belongs to the lambda's body, not to the expression that creates the lambda.
    auto f = [](int) -> Tarea { co_await esperar(); };
    f(Datos{"Eva", 1}.total());
    co_await esperar();
}

Tarea parConConstructor() {
    // std::pair is built through a constructor, so it is no aggregate despite the braces.
    std::pair<std::string, int> p{"Eva", co_await esperar()};
}

int recordadoPorHilo(int n) {
    thread_local std::string visto; // flagged
    // An array of int has a trivial destructor, so nothing runs for it at the thread's end.
    thread_local std::array<int, 8> vistos{};
    visto = std::to_string(n);
    return vistos[n % 8] = n;
}

} // namespace
