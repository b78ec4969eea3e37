#pragma once

// The PC's memory of which pharmacy it belongs to and who may work on it:
// the installation and its owner, the users offered on the selection screen,
// PIN checks (the server first, this PC's digests only when the server could
// not answer), profile photos, and the start and end of a user's turn. It
// keeps no state of its own: preferences, the secure store and the current
// user of ApiService hold everything.
//
// "None" is a null Json throughout: a record argument left null means the
// current user where a routine says so, and a null result means no record.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

struct _PinServidorResultado {
    Json usuario;               // the user the server accepted, or null
    bool permitirLocal = false; // whether this PC's digests may decide
};

// What a PIN accepted only by this PC's digests came to once the server
// could be asked again.
enum class ConfirmacionPin {
    ninguna,      // nothing was waiting for the server
    confirmada,   // the server took the PIN
    rechazada,    // the server refused it: the turn must end
    sinRespuesta, // the server could not answer; asked again later
};

class FarmaciaSesionService final {
public:
    FarmaciaSesionService() = delete;

    // Storage keys, namespaced.
    static QString _keyInstalada();
    static QString _keyOwner();
    static QString _keyUsuariosSeleccion();
    static QString _keyPins();
    static QString _keyFotosPerfil();
    static QString _keyRespuestasSecretas();

    // Installation.
    static QCoro::Task<bool> tieneInstalacion();
    static QCoro::Task<Json> usuarioBaseInstalacion();
    // After a successful e-mail or Google sign-in, once ApiService holds the
    // signed-in user. Also records that the stored token is that user's.
    static QCoro::Task<> guardarInstalacionDesdeLogin(Json respuestaLogin);
    static QCoro::Task<QString> nombreFarmacia();
    // Forgets the installation, every local PIN and what this PC keeps of the
    // pharmacy's settings (cache, queued saves, critical PIN), inventory and
    // pictures, and its sales: the sent ones, and the pending ones unless
    // `conservarVentasPendientes`. Then signs out on the server. The device
    // id and the working branch stay.
    static QCoro::Task<> olvidarInstalacion(bool conservarVentasPendientes = true);

    // Users. The server's lists are waited for at most `limiteServidor`;
    // then this PC's cache and the owner are offered, so a network that
    // never answers still leaves someone to pick within the screens' limits.
    static constexpr std::chrono::milliseconds kLimiteUsuariosServidor{5000};
    static QCoro::Task<Json> usuariosParaSeleccion(std::chrono::milliseconds limiteServidor = kLimiteUsuariosServidor);
    // The one administrator-like user to start with without a PIN: only when
    // the stored selection list is there, readable and names that user alone.
    static QCoro::Task<Json>
    usuarioParaInicioDirecto(std::chrono::milliseconds limiteServidor = kLimiteUsuariosServidor);
    static QStringList usuarioKeys(const Json &usuario);
    static QString usuarioKey(const Json &usuario);
    static QString nombreUsuario(const Json &usuario);
    static QString rolUsuario(const Json &usuario);
    static QString preguntaSecretaUsuario(const Json &usuario);
    static bool _esAdminLike(const Json &usuario);
    static Json _conTenantBase(const Json &base, const Json &usuario);

    // The identity keys under which a stored digest or token may stand for
    // `usuario`: a display name, or the "usuario:local" fallback, is shared
    // by too many people to stand for a record that has an id, user name or
    // e-mail address, so for such a record only those keys (and the Google
    // one) count.
    static QStringList _clavesComparables(const Json &usuario);

    // PINs. Failed entries are counted per user (IntentosPin); while a user
    // must wait, no PIN of theirs is checked at all.
    // A PIN the server accepts gives the picked record with the server's
    // record over it, role and rights from the server alone (see
    // confirmarPinPendiente); one only this PC's digests accept gives the
    // picked record and starts a turn without the server's word.
    static QCoro::Task<Json> validarAccesoUsuario(Json usuario, QString pin);
    static QString _claveIntentos(const Json &usuario);
    // Seconds `usuario` must wait before a PIN is checked; 0 when free.
    static qint64 segundosDeEsperaPin(const Json &usuario);
    // A PIN that only this PC's digests accepted is held in memory (never
    // stored) until the server has been asked about it.
    static bool hayPinPorConfirmar();
    // Whether the current turn has no word of the server on its PIN: it
    // waits for it, or the server refused it and the turn has not ended.
    // Meanwhile nothing goes out under the stored token.
    static bool turnoSinConfirmar();
    // Once the server takes the PIN, the current user becomes the server's
    // record of that user: its role and rights replace those of this PC's
    // copy (from the PIN reply, or a fresh read of the user when the reply
    // names no role). A refusal keeps the token held until the turn ends.
    static QCoro::Task<ConfirmacionPin> confirmarPinPendiente();
    static QCoro::Task<_PinServidorResultado> _validarPinEnServidor(Json usuario, QString pin);
    static QCoro::Task<bool> _validarPinLocal(Json usuario, QString pin);
    static QCoro::Task<> guardarPinUsuarioActualizado(QString pin, Json usuario, Json usuarioAnterior = Json());
    static QCoro::Task<bool> tienePinUsuario(Json usuario);
    static QCoro::Task<bool> _tienePinLocal(Json usuario);
    static QCoro::Task<> _actualizarUsuarioBaseSiCoincide(Json anterior, Json usuario);

    // Photos. A photo from a server record is only ever an address on a
    // server; local files come only from this PC's own photo map.
    static QCoro::Task<QString> fotoPerfilUsuario(Json usuario = Json());
    static QString fotoPerfilDesdeUsuario(const Json &usuario = Json());

    // A user's turn.
    static QCoro::Task<> activarUsuario(Json usuario);
    // Marks the user as no longer in use (not for a turn without the
    // server's word on its PIN), then forgets the token and the user.
    static QCoro::Task<> cerrarUsuarioActual();
    // Whether the stored bearer token was issued to `usuario` (the start-up
    // gate allows the direct start only then).
    static QCoro::Task<bool> tieneTokenDeUsuario(Json usuario);

    // Cache of selectable users, per pharmacy id.
    static Json _usuariosSeleccionCache(qint64 farmaciaId);
    static void _guardarUsuariosSeleccionCache(qint64 farmaciaId, const Json &filas);
};
