#pragma once

// What a screen says of a write whose answer never came (a time-out, a
// dropped connection, a gateway's 502 or 504): not that it failed, but that
// it is not known yet whether it was done, while the record is read again.
// The write is offered again only when a read shows it undone; until a read
// shows the record it stays off (Pendientes).

#include <QSet>
#include <QString>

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

// What a read of the record shows of the write.
enum class Desenlace {
    Hecha,
    NoHecha,
    SinSaber, // the read failed, or it cannot tell
};

// The records whose last write is not known yet, by a key that names the
// record ("inventario/1/stock/750"); keys under one prefix are freed
// together by a read that shows them all.
class Pendientes {
public:
    void marcar(const QString &registro) { _registros.insert(registro); }
    bool contiene(const QString &registro) const { return _registros.contains(registro); }
    void soltar(const QString &registro) { _registros.remove(registro); }
    void soltarBajo(const QString &prefijo);
    bool vacio() const { return _registros.isEmpty(); }

private:
    QSet<QString> _registros;
};

} // namespace sinrespuesta
