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
inline const QString kRespuestaInvalida = QStringLiteral("Respuesta invalida del servidor.");
inline const QString kSesionOtroDispositivo = QStringLiteral("Sesion cerrada: se inicio sesion en otro dispositivo.");
inline const QString kSesionExpirada = QStringLiteral("Sesion cerrada o expirada. Vuelve a iniciar sesion.");

Json _decodeResponse(const RespuestaHttp &reply);
Json _normalizarRespuestaSesion(const RespuestaHttp &reply, const Json &mapa);
QString _mensajeErrorServidor(const RespuestaHttp &reply);
bool _esErrorConexion(const QString &error);
QString _mensajeErrorConexion(const QString &error,
                              const QString &fallback = QStringLiteral("No se pudo procesar la solicitud"));

} // namespace ApiService
