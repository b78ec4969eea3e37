#pragma once

// A small HTTP server for peers that are not trusted, under the strict
// request reader: each connection is read to its limits, answered once and
// closed, and gets a few seconds in all; connections are served side by
// side, so an idle one holds up nobody. What a request means is its owner's.

#include "core/lector_peticion_http.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>

class ServidorHttpLocal final : public QObject {
    Q_OBJECT
public:
    // Empty to go on, or the whole reply that refuses a request once its
    // headers are read.
    using Revision = std::function<QByteArray(const PeticionHttp &)>;
    // The whole reply to a complete request from `peer`.
    using Atencion = std::function<QByteArray(const PeticionHttp &, const QHostAddress &peer)>;

    struct Opciones {
        std::chrono::milliseconds limiteConexion{5000};
        LectorPeticionHttp::Limites limites;
        // A peer it refuses gets 403 and nothing of what it sends is read.
        std::function<bool(const QHostAddress &)> peerPermitido;
        Revision revisar;
    };

    ServidorHttpLocal(Atencion atender, Opciones opciones, QObject *parent = nullptr);
    ~ServidorHttpLocal() override;

    bool escuchar(const QHostAddress &direccion, quint16 puerto);
    // No new connections; those open are served to their end.
    void dejarDeEscuchar() { _servidor.close(); }
    // Stops listening and drops every connection still open.
    void cerrar();

    bool escuchando() const { return _servidor.isListening(); }
    quint16 puerto() const { return escuchando() ? _servidor.serverPort() : 0; }
    QString textoError() const { return _servidor.errorString(); }
    int conexionesAbiertas() const;

private:
    class Conexion;

    void aceptar();

    Atencion _atender;
    Opciones _opciones;
    QTcpServer _servidor;
    QList<QPointer<Conexion>> _conexiones;
};

// A whole HTTP/1.1 reply that closes its connection.
// `extra` holds whole header lines, each ending in CRLF.
QByteArray respuestaHttp(int status, const QByteArray &cuerpo = {}, QByteArrayView tipo = {},
                         QByteArrayView extra = {});
