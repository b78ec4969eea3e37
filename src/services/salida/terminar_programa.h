#pragma once

// The end of the program, while the application is still there: what runs
// beside the window's thread (the network thread, the pool and the writes
// it holds) ends and is waited for, and the local stores close. Left to the
// application's and the libraries' own teardown, the pool and the network
// thread still ran while the widgets, fonts and platform went, and the
// stores closed (SQLite writing its log back) from a library's static
// destructor once the process was ending; on Windows a thread still alive
// when the process ends is cut wherever it is, which left the heap damaged
// or the exit waiting for a lock it held.

namespace salida {

// Called once the window's event loop has returned and the windows are
// gone, before the application object is destroyed. Requests still open
// are aborted (their callers never resume); nothing is sent afterwards.
void terminarPrograma();

// What main returns, once the application and everything of the program
// are gone. On Windows the process ends there with `codigo`: what the C
// runtime's exit runs after main, the libraries' own unloading, at times
// never returned under Wine (libstdc++'s, with one thread left and every
// store closed), which left the process running with no window. Elsewhere
// it returns `codigo`.
int terminarProceso(int codigo);

// Destroyed just before the application it is declared after: runs
// terminarPrograma() then, whatever road leaves the scope.
class AlSalir final {
public:
    AlSalir() = default;
    AlSalir(const AlSalir &) = delete;
    AlSalir &operator=(const AlSalir &) = delete;
    ~AlSalir() { terminarPrograma(); }
};

} // namespace salida
