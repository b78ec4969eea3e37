#pragma once

// Reaching the server, signing in and out, the password re-check, server
// PINs, the activity heartbeat, users and the administrators' view of active
// sessions. None of them throws: failures come back as reply maps, empty
// lists, false or the empty text.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace ApiService {

// True only when "/api/health" answers 200.
QCoro::Task<bool> servidorActivo();

// The desktop sign-in client id from the public configuration, cached for the
// process once the server gave a non-blank one; the empty text otherwise.
QCoro::Task<QString> obtenerGoogleDesktopClientId();
// The same lookup, telling an unreachable server from one without a client
// id: `error` is the connection text when no reply came.
struct ClienteGoogleDesktop {
    QString id;
    QString error;
};
QCoro::Task<ClienteGoogleDesktop> consultarGoogleDesktopClientId();

// Password sign-in: stores the reply's token (a reply without one deletes the
// stored token) and makes the reply's user, completed from the user list and
// "/api/me", the current user.
QCoro::Task<Json> login(QString identificador, QString password);
QCoro::Task<Json> loginGoogleDesktopCode(QString code, QString codeVerifier, QString redirectUri);

// Re-checks the current user's password before a critical action. Stores no
// token and leaves the current user alone.
QCoro::Task<Json> verificarPasswordActual(QString password);

// Server logout. Whatever the server does, the token, the current user and
// the remembered pharmacy are forgotten afterwards.
QCoro::Task<> cerrarSesion();

// Carries "_status" (0 when no reply came) so the caller can tell the
// server's answer from an unreachable server.
QCoro::Task<Json> validarPinUsuarioServidor(QString pin, Json usuario);
QCoro::Task<Json> guardarPinUsuarioServidor(QString pin, Json usuario);

// The activity heartbeat; its reply refreshes the current record only while
// the same user of the same pharmacy is still current.
QCoro::Task<Json> marcarUsuarioActualEnUso(bool enUso = true);

QCoro::Task<ListaApi> listarUsuarios(QString buscar = QString());
QCoro::Task<ListaApi> listarUsuariosSeleccion();

// `id` and `sucursalId` go out as null when absent; nothing is trimmed here.
QCoro::Task<Json> guardarUsuario(std::optional<qint64> id, QString nombre, QString usuario, QString password,
                                 QString rol, bool activo, bool esPropietarioFarmacia, std::optional<qint64> sucursalId,
                                 Json permisos);
QCoro::Task<Json> activarUsuario(qint64 usuarioId);
QCoro::Task<Json> desactivarUsuario(qint64 usuarioId);

// The same writes, with what came on the wire: one whose answer never came
// may have been carried out (_resultadoDesconocido).
struct DatosUsuario {
    std::optional<qint64> id; // none creates the user
    QString nombre;
    QString usuario;
    QString password;
    QString rol;
    bool activo = true;
    bool esPropietarioFarmacia = false;
    std::optional<qint64> sucursalId;
    Json permisos = Json::object();
};
QCoro::Task<MapaConEstado> _guardarUsuarioConEstado(DatosUsuario usuario);
QCoro::Task<MapaConEstado> _activarUsuarioConEstado(qint64 usuarioId);
QCoro::Task<MapaConEstado> _desactivarUsuarioConEstado(qint64 usuarioId);

// Administrators only; anyone else gets an empty list or a refusal without a
// request.
QCoro::Task<ListaApi> listarSesionesActivas();
QCoro::Task<Json> cerrarSesionActiva(QString sesionId);

} // namespace ApiService
