/*
 * A landed load frees rows waiting for its turn or an earlier one.
 */
#include "core/filas_en_espera.h"

void FilasEnEspera::cargaAterrizada(quint64 turno) {
    for (auto it = _filas.begin(); it != _filas.end();) {
        if (it.value() != 0 && it.value() <= turno)
            it = _filas.erase(it);
        else
            ++it;
    }
}
