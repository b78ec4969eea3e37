/*
 * Classifies the outcome of a write and builds the Spanish messages shown while that outcome is
 * unknown, with quedo making the verb agree with the gender of the noun.
 */
#include "services/api/escritura_sin_respuesta.h"

#include "services/api/api_respuesta.h"

namespace sinrespuesta {

namespace {

QString quedo(const Escritura &escritura) {
    return escritura.femenina ? QStringLiteral("quedo registrada") : QStringLiteral("quedo registrado");
}

} // namespace

Desenlace desenlace(const ApiService::MapaConEstado &envio) {
    // Success is tested first; of the rest, only an unknown result may become SinSaber, and a
    // plain refusal falls to NoHecha.
    if (ApiService::okVerdadero(envio.respuesta))
        return Desenlace::Hecha;
    return ApiService::_resultadoDesconocido(envio) ? Desenlace::SinSaber : Desenlace::NoHecha;
}

QString consultando(const Escritura &escritura, const QString &registro) {
    // One arg call fills the three places in a single pass, so a "%1" inside a name is not
    // replaced.
    return QStringLiteral("Sin respuesta del servidor: aun no se sabe si %1 %2. Consultando %3...")
        .arg(escritura.nombre, quedo(escritura), registro);
}

QString sinConsulta(const Escritura &escritura, const QString &registro, const QString &consejo) {
    return QStringLiteral("Sin respuesta del servidor y no se pudo consultar %1: aun no se sabe si %2 %3. %4")
        .arg(registro, escritura.nombre, quedo(escritura), consejo);
}

QString sinDecidir(const QString &estado, const Escritura &escritura, const QString &consejo) {
    return QStringLiteral("%1: aun no se sabe si %2 %3. %4").arg(estado, escritura.nombre, quedo(escritura), consejo);
}

QString noRegistrada(const QString &estado, const Escritura &escritura) {
    return QStringLiteral("%1: %2 no se registro. Puedes intentarlo de nuevo.").arg(estado, escritura.nombre);
}

QString pendiente(const Escritura &escritura, const QString &consejo) {
    return QStringLiteral("Aun no se sabe si %1 %2. %3").arg(escritura.nombre, quedo(escritura), consejo);
}

void Pendientes::soltarBajo(const QString &prefijo) {
    // The match is plain text: "inventario/1" would also free "inventario/10/stock/5", so end the
    // prefix with its slash.
    _registros.removeIf([&prefijo](const QString &registro) { return registro.startsWith(prefijo); });
}

} // namespace sinrespuesta
