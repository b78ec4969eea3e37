#include "core/escritura_sin_respuesta.h"

namespace sinrespuesta {

QString avisoDesconocido(const Escritura &e) {
    return QStringLiteral("Sin respuesta del servidor: aun no se sabe si %1 %2. Consultando %3...")
        .arg(e.accion, e.quedo, e.lectura);
}

QString avisoLecturaFallida(const Escritura &e) {
    return QStringLiteral("Sin respuesta del servidor y no se pudo consultar %1: aun no se sabe si %2 %3. Actualiza "
                          "antes de intentarlo de nuevo.")
        .arg(e.lectura, e.accion, e.quedo);
}

} // namespace sinrespuesta
