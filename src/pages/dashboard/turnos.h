#pragma once

// Order among overlapping runs of one load: each run takes a ticket when it
// starts, and its result lands only when no newer run has landed before it,
// so an older run that ends later changes nothing.

#include <QtGlobal>

class TurnosCarga final {
public:
    quint64 tomar() { return ++_iniciado; }
    // The ticket the next run will take.
    quint64 siguiente() const { return _iniciado + 1; }
    // Lands the run's result; false when a newer run already landed.
    bool aterrizar(quint64 turno) {
        if (turno <= _aterrizado)
            return false;
        _aterrizado = turno;
        return true;
    }
    // The run started last: the one whose end settles the busy flags.
    bool esUltimo(quint64 turno) const { return turno == _iniciado; }
    // Still the last result that landed.
    bool esVigente(quint64 turno) const { return turno == _aterrizado; }

private:
    quint64 _iniciado = 0;
    quint64 _aterrizado = 0;
};
