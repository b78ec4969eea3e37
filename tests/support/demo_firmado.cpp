/*
 * Builds requests by hand and passes them straight to ServidorDemo::responder, so no socket is
 * involved. Firmado signs in once while it is constructed and puts that token on each request
 * pedir sends; leer goes through pedir and parses the reply.
 */
#include "support/demo_firmado.h"

#include "core/lectores.h"

namespace demoprueba {

RecordedRequest peticion(const QByteArray &metodo, const QString &ruta, const Json &cuerpo, const QByteArray &token,
                         const QByteArray &query) {
    RecordedRequest r;
    r.method = metodo;
    r.path = ruta;
    r.rawPath = ruta.toUtf8();
    r.rawQuery = query;
    if (!token.isEmpty())
        r.headers.append({"Authorization", "Bearer " + token});
    // A null cuerpo leaves the body empty, while an empty object still sends "{}".
    if (!cuerpo.is_null())
        r.body = QByteArray::fromStdString(cuerpo.dump());
    return r;
}

Json cuerpoDe(const ScriptedReply &respuesta) {
    return Json::parse(respuesta.body.toStdString(), nullptr, false);
}

QByteArray entrar(ServidorDemo &demo, const ServidorDemo::Usuario &quien) {
    const Json login = cuerpoDe(demo.responder(peticion(
        "POST", QStringLiteral("/api/login"), Json{{"usuario", quien.usuario}, {"password", quien.password}})));
    return lectores::_texto(json::campo(login, "token")).toUtf8();
}

// demo is declared before token in the class, and must stay so: entrar signs in through demo.
Firmado::Firmado(StandInServer &server, const ServidorDemo::Usuario &quien)
    : demo(server), token(entrar(demo, quien)) {}

ScriptedReply Firmado::pedir(const QByteArray &metodo, const QString &ruta, const Json &cuerpo,
                             const QByteArray &query) {
    return demo.responder(peticion(metodo, ruta, cuerpo, token, query));
}

Json Firmado::leer(const QByteArray &metodo, const QString &ruta, const Json &cuerpo, const QByteArray &query) {
    return cuerpoDe(pedir(metodo, ruta, cuerpo, query));
}

} // namespace demoprueba
