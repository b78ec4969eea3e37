#pragma once

// The rows of a list whose write went out. A row's actions stay off while
// its write is on its way and, once the server took it, until a load of the
// list that started after the reply has replaced the row: until then the
// row on screen is the one the write changed, and a second press would send
// the same write again. A failed write frees its row at once, for a retry.

#include <QHash>
#include <QString>
#include <QtGlobal>

class FilasEnEspera final {
public:
    void enviando(const QString &fila) { _filas.insert(fila, 0); }
    void liberar(const QString &fila) { _filas.remove(fila); }
    // The server took the write: the row waits for a load started at
    // `turno` or later. A load that fails frees nothing.
    void esperarCarga(const QString &fila, quint64 turno) { _filas.insert(fila, turno); }
    // A load started at `turno` replaced the list.
    void cargaAterrizada(quint64 turno);
    bool detenida(const QString &fila) const { return _filas.contains(fila); }

private:
    QHash<QString, quint64> _filas; // the turn waited for; 0 while the write is on its way
};
