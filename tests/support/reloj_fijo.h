#pragma once

// Pins reloj::ahora() to a fixed instant for the life of the object, then
// gives back the clock the test program runs under.

#include "core/reloj.h"
#include "support/principal/registro_pruebas.h"

class RelojFijo final {
public:
    explicit RelojFijo(const QDateTime &instante) { fijar(instante); }
    ~RelojFijo() { reloj::usarFuente(pruebas::relojDelPrograma()); }
    RelojFijo(const RelojFijo &) = delete;
    RelojFijo &operator=(const RelojFijo &) = delete;

    void fijar(const QDateTime &instante) {
        reloj::usarFuente([instante] { return instante; });
    }
};
