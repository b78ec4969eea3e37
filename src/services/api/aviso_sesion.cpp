/*
 * Keeps one process-wide session state out of server replies: observar skips public paths,
 * sesionCerradaEn looks in a 401 or 403 for one of two known errors, and marcarCerrada or
 * marcarVigente then stores or clears the text, emitting cambio only when it changes.
 */
#include "services/api/aviso_sesion.h"

#include "core/json.h"
#include "services/api/authenticated_http_client.h"

namespace ApiService {

void AvisoSesion::marcarCerrada(const QString &texto) {
    // An empty text would read as an open session, so it is ignored.
    if (texto.isEmpty() || texto == _texto)
        return;
    _texto = texto;
    Q_EMIT cambio();
}

void AvisoSesion::marcarVigente() {
    if (_texto.isEmpty())
        return;
    _texto.clear();
    Q_EMIT cambio();
}

QString AvisoSesion::sesionCerradaEn(const RespuestaHttp &reply) {
    if (reply.status != 401 && reply.status != 403)
        return {};
    return sesionCerradaEn(reply.status, _decodeResponse(reply));
}

QString AvisoSesion::sesionCerradaEn(int status, const Json &respuesta) {
    if (status != 401 && status != 403)
        return {};
    const QString error = json::textoDe(json::campo(respuesta, "error"));
    if (error == kSesionExpirada || error == kSesionOtroDispositivo)
        return error;
    return {};
}

void AvisoSesion::observar(const QUrl &direccion, const RespuestaHttp &reply) {
    // Public paths say nothing of the session: a wrong PIN or password is a
    // 401 too, and the health check answers whoever asks.
    if (AuthenticatedHttpClient::_isPublicAuthEndpoint(direccion))
        return;
    // A 500, or a 401 with some other error, leaves the state as it was.
    const QString cerrada = sesionCerradaEn(reply);
    if (!cerrada.isEmpty())
        marcarCerrada(cerrada);
    else if (reply.status >= 200 && reply.status <= 299)
        marcarVigente();
}

AvisoSesion &avisoSesion() {
    // Never deleted, so it stays usable while other statics are destroyed.
    static AvisoSesion *aviso = new AvisoSesion;
    return *aviso;
}

} // namespace ApiService
