#pragma once

// The rows of a list whose write went out. A row's actions stay off while
// its write is on its way and, once the server took it, until a load of the
// list that started after the reply has replaced the row: until then the
// row on screen is the one the write changed, and a second press would send
// the same write again. A refused write frees its row at once, for a retry;
// one whose outcome is not known keeps it until its caller has read whether
// it was done.

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <limits>

class FilasEnEspera final {
public:
    void enviando(const QString &fila) { _filas.insert(fila, 0); }
    void liberar(const QString &fila) { _filas.remove(fila); }
    // The server took the write: the row waits for a load started at
    // `turno` or later. A load that fails frees nothing.
    void esperarCarga(const QString &fila, quint64 turno) { _filas.insert(fila, turno); }
    // No answer told whether the write was done: no load frees the row,
    // only liberar once a read has shown it.
    void sinConfirmar(const QString &fila) { _filas.insert(fila, kSinConfirmar); }
    // A load started at `turno` replaced the list.
    void cargaAterrizada(quint64 turno);
    bool detenida(const QString &fila) const { return _filas.contains(fila); }
    bool porConfirmar(const QString &fila) const { return _filas.value(fila) == kSinConfirmar; }

private:
    static constexpr quint64 kSinConfirmar = std::numeric_limits<quint64>::max();
    QHash<QString, quint64> _filas; // the turn waited for; 0 while the write is on its way
};
