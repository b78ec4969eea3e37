#pragma once

// Whether the server still knows this PC's sign-in. Every reply of a
// protected path tells: a 401 or 403 that speaks of a closed or expired
// session closes it, any other success of such a path (or a token saved by a
// new sign-in) opens it again. Screens show it and hold back what would only
// be refused, such as the queued sales.

#include "services/api/api_respuesta.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace ApiService {

class AvisoSesion final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The server's reason ("Sesion cerrada o expirada. ..."); empty while the
    // session holds.
    QString textoCerrada() const { return _texto; }
    bool cerrada() const { return !_texto.isEmpty(); }

    void marcarCerrada(const QString &texto);
    void marcarVigente();
    // What one reply of `direccion` says of the session.
    void observar(const QUrl &direccion, const RespuestaHttp &reply);

    // The closed-session text a reply carries, empty when it carries none;
    // also from a reply map already decoded and its status.
    static QString sesionCerradaEn(const RespuestaHttp &reply);
    static QString sesionCerradaEn(int status, const Json &respuesta);

Q_SIGNALS:
    void cambio();

private:
    QString _texto;
};

// The one notice of the process.
AvisoSesion &avisoSesion();

// What the user does about it.
inline const QString kVolverConPin =
    QStringLiteral("Entra de nuevo con tu PIN: las ventas pendientes quedan guardadas para la nueva sesion.");

} // namespace ApiService
