#pragma once

// What a screen says of a write whose answer never came (a time-out, a
// dropped connection, a gateway's 502 or 504): not that it failed, but that
// it is not known yet whether it was done, while the record is read again.
// The write is offered again only when a read shows it undone; until a read
// shows the record it stays off (Pendientes).

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace sinrespuesta {

struct Escritura {
    QString accion;  // "la recepcion de la transferencia #7"
    QString quedo;   // "quedo registrada"
    QString lectura; // what is read again: "el tablero"
};

inline const QString kActualiza = QStringLiteral("Actualiza antes de intentarlo de nuevo.");

// While the record is read again.
QString avisoDesconocido(const Escritura &escritura);
// The read failed too: the action stays off. `consejo` says how to show the
// record again.
QString avisoLecturaFallida(const Escritura &escritura, const QString &consejo = kActualiza);
// The read came but cannot tell: "<estado>: aun no se sabe si <accion>
// <quedo>. <consejo>"; the action stays off.
QString avisoSinDecidir(const QString &estado, const Escritura &escritura, const QString &consejo = kActualiza);
// The read shows it undone: "<estado>: <accion> no se registro. Puedes
// intentarlo de nuevo."
QString avisoNoRegistrada(const QString &estado, const QString &accion);
// Asked for again before a read showed the record.
QString avisoPendiente(const Escritura &escritura, const QString &consejo = kActualiza);
// Asked for again while the write is on its way, from another screen.
QString avisoEnCamino(const Escritura &escritura);

// What a read of the record shows of the write.
enum class Desenlace {
    Hecha,
    NoHecha,
    SinSaber, // the read failed, or it cannot tell
};

// The turn a read started in, on one clock for every record: each read
// that may settle a write whose answer did not come takes one as it starts,
// and so does each such write as its outcome becomes unknown. Only a read
// of a later turn may settle the write: one that started before it shows
// the record as it was, whenever its answer lands.
using Turno = quint64;
Turno tomarTurno();

// The last read of a record that landed, by its turn: an older read that
// answers later lands nothing over it.
class UltimaLectura {
public:
    // True when the read of `turno` is newer than every read landed so far;
    // it is then the one landed.
    bool aterrizar(Turno turno) {
        if (turno <= _turno)
            return false;
        _turno = turno;
        return true;
    }

private:
    Turno _turno = 0;
};

// The records whose last write is on its way or not known yet, by a key that
// names the record ("inventario/1/stock/750"). The hold is the record's,
// not the screen's that sent it: a dialog closed and opened again finds it.
// Keys under one prefix are freed together by a read that shows them all,
// when it started after their outcome became unknown.
class Pendientes {
public:
    // The write is on its way: no read frees it, only its answer.
    void enviando(const QString &registro) { _registros.insert(registro, kEnCamino); }
    // Its answer did not come: a read started from now on may free it.
    void marcar(const QString &registro) { _registros.insert(registro, tomarTurno()); }
    bool contiene(const QString &registro) const { return _registros.contains(registro); }
    bool enCamino(const QString &registro) const { return _registros.value(registro) == kEnCamino; }
    void soltar(const QString &registro) { _registros.remove(registro); }
    // A read started at `desde` showed every record under `prefijo`.
    void soltarBajo(const QString &prefijo, Turno desde);
    bool vacio() const { return _registros.isEmpty(); }

private:
    static constexpr Turno kEnCamino = 0;
    QHash<QString, Turno> _registros; // the turn the outcome became unknown in
};

} // namespace sinrespuesta
