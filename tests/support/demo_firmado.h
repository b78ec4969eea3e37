#pragma once

// The sample pharmacy asked directly, without the network, by a user signed
// in to it: what the tests of the sample server share.

#include "support/servidor_demo.h"

namespace demoprueba {

// A request as the program sends it: `cuerpo` as its JSON body and `token`
// as its bearer, each only when given.
RecordedRequest peticion(const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr,
                         const QByteArray &token = {}, const QByteArray &query = {});

// A reply's body as JSON; discarded when it is not JSON.
Json cuerpoDe(const ScriptedReply &respuesta);

// The token the sample pharmacy hands `quien` at sign-in; empty when refused.
QByteArray entrar(ServidorDemo &demo, const ServidorDemo::Usuario &quien);

// The sample pharmacy on `server` with `quien` signed in.
class Firmado final {
public:
    explicit Firmado(StandInServer &server, const ServidorDemo::Usuario &quien = ServidorDemo::administrador());

    // With the signed-in user's token.
    ScriptedReply pedir(const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr,
                        const QByteArray &query = {});
    // The same, the reply's body as JSON.
    Json leer(const QByteArray &metodo, const QString &ruta, const Json &cuerpo = nullptr,
              const QByteArray &query = {});

    ServidorDemo demo;
    const QByteArray token;
};

} // namespace demoprueba
