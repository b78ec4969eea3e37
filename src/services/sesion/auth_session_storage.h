#pragma once

// The access token and the device id in the secure store, and the
// device-and-platform description that sign-in and PIN requests carry.
// The token and the device id are read from the store once and kept in
// memory until the store changes (a sign-in, a logout, any write or delete),
// so a token saved by a sign-in still takes effect with the very next
// request, without every request asking the store.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class AuthSessionStorage final {
public:
    AuthSessionStorage() = delete;

    static QString _tokenKey();  // namespaced "access_token_v1"
    static QString _deviceKey(); // namespaced "device_id_v1"
    static QString _tokenUsuarioKey(); // namespaced "access_token_usuario_v1"

    static QCoro::Task<QString> token();
    static QCoro::Task<> saveToken(QString token);
    static QCoro::Task<> clearToken();

    // Which user the stored token was issued to, kept beside it as that
    // user's identity key together with a fingerprint of the token. The
    // record only counts while it describes the token stored now, so a token
    // replaced by anyone else is never taken for that user's.
    static QCoro::Task<> marcarUsuarioDelToken(QString claveUsuario);
    // The identity key recorded for the stored token; empty when no token is
    // stored or the record was made for another one.
    static QCoro::Task<QString> usuarioDelToken();
    static QCoro::Task<> olvidarUsuarioDelToken();
    // While a PIN that only this PC's digests accepted waits for the
    // server's word, the stored token is held back: no request that would
    // carry it is sent (the public sign-in and PIN paths still go out).
    static void retenerToken(bool retener);
    static bool tokenRetenido();

    static QCoro::Task<QString> deviceId();
    static QString sessionScope();
    static QCoro::Task<Json> sessionPayload();
};
