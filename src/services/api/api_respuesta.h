#pragma once

// Turning an HTTP reply, or a failure to get one, into a reply map and a text
// a pharmacist can read. Pure functions; none of them throws.

#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ApiService {

// A reply as the decoder sees it. Header names are kept in lower case.
struct RespuestaHttp {
    int status = 0;
    QHash<QByteArray, QByteArray> encabezados;
    QByteArray cuerpo;

    QByteArray encabezado(const QByteArray &nombre) const { return encabezados.value(nombre.toLower()); }
};

inline const QString kTextoSinConexion = QStringLiteral(
    "Sin conexión a internet. La información local seguirá disponible y Boticel se actualizará cuando vuelva "
    "internet.");
// What a write answers while the server has not confirmed the PIN of the
// turn: nothing was sent. Only sales wait on this PC meanwhile.
inline const QString kTextoPinSinConfirmar = QStringLiteral(
    "El PIN de esta sesión debe confirmarse con el servidor antes de guardar cambios. Mientras tanto solo las "
    "ventas se guardan en este equipo.");
inline const QString kRespuestaInvalida = QStringLiteral("Respuesta invalida del servidor.");
inline const QString kSesionOtroDispositivo = QStringLiteral("Sesion cerrada: se inicio sesion en otro dispositivo.");
inline const QString kSesionExpirada = QStringLiteral("Sesion cerrada o expirada. Vuelve a iniciar sesion.");
inline const QString kRespuestaDemasiadoGrande = QStringLiteral("La respuesta del servidor es demasiado grande.");

// The largest reply body read: far above the biggest inventory a pharmacy
// chain lists (50,000 products are about 20 MiB of JSON).
inline constexpr qsizetype kTamanoMaximoRespuesta = qsizetype(64) * 1024 * 1024;

// Never fails. A body over kTamanoMaximoRespuesta or nested deeper than
// json::kProfundidadMaxima is refused unread: "ok" false, "status_code" and
// "error", with `rehusada` (when given) set so a caller can tell it from a
// reply the server meant.
Json _decodeResponse(const RespuestaHttp &reply, bool *rehusada = nullptr);
Json _normalizarRespuestaSesion(const RespuestaHttp &reply, Json mapa);
QString _mensajeErrorServidor(const RespuestaHttp &reply);

// The map's "ok" is the boolean true; a text "true" or the number 1 is not.
bool okVerdadero(const Json &respuesta);
bool _esErrorConexion(const QString &error);
QString _mensajeErrorConexion(const QString &error,
                              const QString &fallback = QStringLiteral("No se pudo procesar la solicitud"));

} // namespace ApiService
