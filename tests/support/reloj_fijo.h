#pragma once

// Pins reloj::ahora() to a fixed instant for the life of the object.

#include "core/reloj.h"

class RelojFijo final {
public:
    explicit RelojFijo(const QDateTime &instante) { fijar(instante); }
    ~RelojFijo() { reloj::usarFuente({}); }
    RelojFijo(const RelojFijo &) = delete;
    RelojFijo &operator=(const RelojFijo &) = delete;

    void fijar(const QDateTime &instante) {
        reloj::usarFuente([instante] { return instante; });
    }
};
