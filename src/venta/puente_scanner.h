#pragma once

// The local scanner endpoint: another device on the shop's network sends a
// code to "/scan" over HTTP and the code joins the sale's queue. It serves
// only peers on this machine or a private network, refuses what a web
// browser sends on a page's behalf (an Origin or Sec-Fetch-* header, a
// browser's User-Agent, an Accept asking for a page or a picture), holds
// every request to small limits, gives each connection a few seconds and
// each peer a few codes a second (all of loopback counting as one peer),
// and answers 429 while the queue is full.
// Several connections are served side by side; the codes themselves go one
// at a time through the queue.

#include "core/lector_peticion_http.h"
#include "core/servidor_http_local.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class PuenteScanner final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 puertoPreferido = 60893;
    // Longer codes, or codes holding control characters, are not taken.
    static constexpr int largoMaximoCodigo = 64;

    struct Opciones {
        QHostAddress direccion = QHostAddress(QHostAddress::AnyIPv4);
        quint16 puerto = puertoPreferido; // when taken, one the system gives
        std::chrono::milliseconds limiteConexion{5000};
        LectorPeticionHttp::Limites limites;
        std::function<bool(const QHostAddress &)> peerPermitido = &PuenteScanner::_peerPermitido;
        QString nombreEquipo; // empty: this machine's name
        // Requests to "/scan" a peer may make in a second (and at once).
        int peticionesPorSegundo = 20;
        // Milliseconds of a steady clock; empty: the process's own.
        std::function<qint64()> relojMs;
        // True while no code from the endpoint would be taken for want of room.
        std::function<bool()> colaLlena;
    };

    // Takes a code (trimmed, not empty, acceptable); true when it was queued.
    using Receptor = std::function<bool(const QString &codigo)>;

    explicit PuenteScanner(Receptor receptor, QObject *parent = nullptr);
    PuenteScanner(Receptor receptor, Opciones opciones, QObject *parent = nullptr);
    ~PuenteScanner() override;

    // Listens at the preferred port, else at one the system gives; false,
    // and nothing listening, when neither can be opened.
    bool iniciar();
    // Stops listening and drops every connection still open.
    void cerrar();

    bool escuchando() const { return _servidor.escuchando(); }
    quint16 puerto() const { return _servidor.puerto(); }
    int conexionesAbiertas() const;
    // "http://<address>:<port>/scan", or "No disponible" when not listening.
    QString direccionPuente() const;

    // The code of a request: trimmed, empty when there is none or when the
    // query or body cannot be decoded.
    static QString _codigoDesdeRequestScanner(const PeticionHttp &peticion);
    static bool _codigoAceptable(const QString &codigo);
    // Loopback, 10/8, 172.16/12, 192.168/16 and 169.254/16.
    static bool _peerPermitido(const QHostAddress &peer);
    // An IP address, "localhost" or the machine's name, with or without a port.
    static bool _hostPermitido(QByteArrayView host, const QString &nombreEquipo);
    // The reply object: "ok", "codigo" and "mensaje", in that order.
    static QByteArray _respuestaScanner(const QString &codigoRecibido);

    // The preferred local address among the machine's addresses, in the order
    // the system lists them; "127.0.0.1" when there is none.
    static QString _ipLocalPreferida(const QStringList &direcciones);
    // The machine's IPv4 addresses, loopback and link-local ones left out.
    static QStringList direccionesLocales();
    static QString _direccionPuenteScanner(const QString &ip, quint16 puerto);

private:
    // 0, or the status that refuses the request once its headers are read.
    int revisarEncabezados(const PeticionHttp &peticion) const;
    QByteArray atender(const PeticionHttp &peticion, const QHostAddress &peer);
    // Takes one request of `peer`'s allowance; false when it is spent.
    bool dentroDelRitmo(const QHostAddress &peer);

    struct Cubeta {
        double fichas = 0;
        qint64 ultimo = 0;
    };

    Receptor _receptor;
    Opciones _opciones;
    ServidorHttpLocal _servidor;
    QString _ip;
    QHash<QString, Cubeta> _cubetas;
};
