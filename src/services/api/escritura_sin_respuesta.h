#pragma once

// A write that carries no id the server could hold once, and whose answer
// did not come (a time-out, a dropped connection, a gateway's 502 or 504),
// is not known yet: the screen says so in these words, reads the record
// again, and offers the write again only when that read shows it undone.
// While no read has shown the record, the write stays off (Pendientes).

#include "services/api/api_llamada.h"

#include <QSet>
#include <QString>

namespace sinrespuesta {

// What became of a write, or what a read of its record shows of it.
enum class Desenlace {
    Hecha,    // the server took it
    NoHecha,  // refused, surely never sent, or the read shows it undone
    SinSaber, // not known yet
};

// Of a write: "ok" true is Hecha, no answer of the server itself
// (ApiService::_resultadoDesconocido) is SinSaber, anything else NoHecha.
Desenlace desenlace(const ApiService::MapaConEstado &envio);

// The write as the messages name it, with its article:
// {"la entrada de stock de \"Gasas\""}, {"el corte de caja", false}.
struct Escritura {
    QString nombre;
    bool femenina = true; // "quedo registrada", else "quedo registrado"
};

inline const QString kActualiza = QStringLiteral("Actualiza antes de intentarlo de nuevo.");

// "Sin respuesta del servidor: aun no se sabe si <escritura> quedo
// registrada. Consultando <registro>..."
QString consultando(const Escritura &escritura, const QString &registro);
// The read failed as well: "Sin respuesta del servidor y no se pudo
// consultar <registro>: aun no se sabe si <escritura> quedo registrada. "
// followed by `consejo`.
QString sinConsulta(const Escritura &escritura, const QString &registro, const QString &consejo = kActualiza);
// The read came but cannot tell: "<estado>: aun no se sabe si <escritura>
// quedo registrada. " followed by `consejo`.
QString sinDecidir(const QString &estado, const Escritura &escritura, const QString &consejo = kActualiza);
// The read shows it undone: "<estado>: <escritura> no se registro. Puedes
// intentarlo de nuevo."
QString noRegistrada(const QString &estado, const Escritura &escritura);
// Asked for again before a read showed the record: "Aun no se sabe si
// <escritura> quedo registrada. " followed by `consejo`.
QString pendiente(const Escritura &escritura, const QString &consejo = kActualiza);

// The records whose last write is not known yet, by a key that names the
// record ("inventario/1/stock/750"); keys that share a prefix are freed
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
