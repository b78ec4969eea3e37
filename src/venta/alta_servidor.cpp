/*
 * Turns the server's reply to a creation into an AltaEnServidor with either the new id or an error
 * text; esperarAlta awaits the save and hands its reply to altaDesdeRespuesta.
 */
#include "venta/alta_servidor.h"

#include "core/lectores.h"

namespace venta {

namespace {

// The first id that is not null wins: `claveId`, "id", then the "id" inside `claveRegistro`, or
// inside "data" when that record is missing.
qint64 idDeAlta(const Json &respuesta, const char *claveId, const char *claveRegistro) {
    for (const char *clave : {claveId, "id"}) {
        const Json &id = json::campo(respuesta, clave);
        if (!id.is_null())
            return lectores::_entero(id);
    }
    const Json &registro = json::campo(respuesta, claveRegistro);
    return lectores::_entero(json::campo(registro.is_null() ? json::campo(respuesta, "data") : registro, "id"));
}

} // namespace

AltaEnServidor altaDesdeRespuesta(const Json &respuesta, const char *claveId, const char *claveRegistro,
                                  const QString &fallback) {
    AltaEnServidor alta;
    const Json &ok = json::campo(respuesta, "ok");
    // Only a boolean true counts; a 1 or "true" takes the error path.
    alta.ok = ok.is_boolean() && ok.get<bool>();
    if (alta.ok)
        alta.id = idDeAlta(respuesta, claveId, claveRegistro);
    else
        alta.error = lectores::_texto(json::campo(respuesta, "error"), fallback);
    return alta;
}

QCoro::Task<AltaEnServidor> esperarAlta(QCoro::Task<Json> guardado, const char *claveId, const char *claveRegistro,
                                        QString fallback) {
    const Json respuesta = co_await guardado;
    AltaEnServidor alta = altaDesdeRespuesta(respuesta, claveId, claveRegistro, fallback);
    co_return alta;
}

} // namespace venta
