/*
 * Keeps the replaceable source in a function-local static, built on first use, and converts its
 * answer to local time.
 */
#include "core/reloj.h"

namespace reloj {

namespace {
Fuente &fuenteActual() {
    static Fuente fuente;
    return fuente;
}
} // namespace

QDateTime ahora() {
    const Fuente &fuente = fuenteActual();
    return fuente ? fuente().toLocalTime() : QDateTime::currentDateTime();
}

void usarFuente(Fuente fuente) {
    fuenteActual() = std::move(fuente);
}

} // namespace reloj
