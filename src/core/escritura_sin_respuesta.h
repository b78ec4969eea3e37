#pragma once

// What a screen says of a write whose answer never came (a time-out, a
// dropped connection, a gateway's 502 or 504): not that it failed, but that
// it is not known yet whether it was done, while the record is read again.

#include <QString>

namespace sinrespuesta {

struct Escritura {
    QString accion;  // "la recepcion de la transferencia #7"
    QString quedo;   // "quedo registrada"
    QString lectura; // what is read again: "el tablero"
};

// While the record is read again.
QString avisoDesconocido(const Escritura &escritura);
// The read failed too: the action stays off.
QString avisoLecturaFallida(const Escritura &escritura);

} // namespace sinrespuesta
