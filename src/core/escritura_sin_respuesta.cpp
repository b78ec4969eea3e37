/*
 * Words the notices for a write with an unknown outcome, and hands out the turns that decide which
 * reads may free a held record. The notices only fill in text; the state is the turn counter and
 * the table in Pendientes.
 */
#include "core/escritura_sin_respuesta.h"

namespace sinrespuesta {

QString avisoDesconocido(const Escritura &e) {
    return QStringLiteral("Sin respuesta del servidor: aun no se sabe si %1 %2. Consultando %3...")
        .arg(e.accion, e.quedo, e.lectura);
}

QString avisoLecturaFallida(const Escritura &e, const QString &consejo) {
    return QStringLiteral("Sin respuesta del servidor y no se pudo consultar %1: aun no se sabe si %2 %3. %4")
        .arg(e.lectura, e.accion, e.quedo, consejo);
}

QString avisoSinDecidir(const QString &estado, const Escritura &e, const QString &consejo) {
    return QStringLiteral("%1: aun no se sabe si %2 %3. %4").arg(estado, e.accion, e.quedo, consejo);
}

QString avisoNoRegistrada(const QString &estado, const QString &accion) {
    return QStringLiteral("%1: %2 no se registro. Puedes intentarlo de nuevo.").arg(estado, accion);
}

QString avisoPendiente(const Escritura &e, const QString &consejo) {
    return QStringLiteral("Aun no se sabe si %1 %2. %3").arg(e.accion, e.quedo, consejo);
}

QString avisoEnCamino(const Escritura &e) {
    return QStringLiteral("Enviando %1: espera la respuesta del servidor.").arg(e.accion);
}

Turno tomarTurno() {
    // Screens read and write on the window's thread only.
    static Turno ultimo = 0;
    // The first turn is 1, which leaves 0 free to mean "on its way" in Pendientes.
    return ++ultimo;
}

void Pendientes::soltarBajo(const QString &prefijo, Turno desde) {
    for (auto it = _registros.begin(); it != _registros.end();) {
        // A record marked at turn 5 stays for a read begun at 4 and goes for one begun at 6. The
        // prefix is compared as plain text, so end it with "/" or "inventario/1" also matches
        // "inventario/10".
        if (it.value() != kEnCamino && it.value() < desde && it.key().startsWith(prefijo))
            it = _registros.erase(it);
        else
            ++it;
    }
}

} // namespace sinrespuesta
