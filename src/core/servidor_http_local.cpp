#include "core/servidor_http_local.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// What a refused client may still send before its connection is cut.
constexpr qsizetype kDescarteMaximo = 64 * 1024;

} // namespace

QByteArray respuestaHttp(int status, const QByteArray &cuerpo, QByteArrayView tipo, QByteArrayView extra) {
    QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + ' ' + textoEstadoHttp(status) + "\r\n";
    if (!tipo.isEmpty())
        r += "Content-Type: " + tipo.toByteArray() + "\r\n";
    r += extra;
    r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
    r += "X-Content-Type-Options: nosniff\r\n";
    r += "Connection: close\r\n\r\n";
    r += cuerpo;
    return r;
}

// One client connection: read under the limits, answered once, then closed.
class ServidorHttpLocal::Conexion final : public QObject {
public:
    Conexion(QTcpSocket *socket, ServidorHttpLocal &servidor)
        : QObject(&servidor), _socket(socket), _servidor(servidor), _lector(servidor._opciones.limites) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        QTimer::singleShot(servidor._opciones.limiteConexion, this, &Conexion::terminarYa);
        connect(socket, &QTcpSocket::readyRead, this, &Conexion::leer);
        const auto &permitido = servidor._opciones.peerPermitido;
        // Refused before reading: whatever the peer sends is thrown away.
        if (permitido && !permitido(socket->peerAddress()))
            responder(respuestaHttp(403), false);
        leer();
    }

    void terminarYa() {
        _socket->abort();
        deleteLater();
    }

private:
    void leer() {
        const QByteArray datos = _socket->readAll();
        if (_respondida) {
            _descartados += datos.size();
            if (_descartados > kDescarteMaximo)
                terminarYa();
            return;
        }
        using Estado = LectorPeticionHttp::Estado;
        const Estado estado = _lector.alimentar(datos);
        if (estado == Estado::rechazada) {
            responder(respuestaHttp(_lector.estadoRechazo()), false);
            return;
        }
        if (estado == Estado::leyendoEncabezados)
            return;
        if (!_encabezadosRevisados) {
            _encabezadosRevisados = true;
            const Revision &revisar = _servidor._opciones.revisar;
            if (const QByteArray rechazo = revisar ? revisar(_lector.peticion()) : QByteArray(); !rechazo.isEmpty()) {
                responder(rechazo, estado == Estado::completa);
                return;
            }
            if (_lector.esperaContinuar())
                _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (estado != Estado::completa)
            return;
        const QPointer<Conexion> yo(this);
        // A copy: answering may end the server.
        const Atencion atender = _servidor._atender;
        const QByteArray respuesta = atender(_lector.peticion(), _socket->peerAddress());
        if (yo)
            responder(respuesta, true);
    }

    // A request read to its end is closed at once. A client refused part way
    // may still be sending: closing now would reset the connection and could
    // lose the refusal, so its bytes are thrown away until it closes or its
    // time is up.
    void responder(const QByteArray &respuesta, bool peticionEntera) {
        _respondida = true;
        _socket->write(respuesta);
        // Out now, so a server closed right after answering drops nothing.
        _socket->flush();
        if (peticionEntera)
            _socket->disconnectFromHost();
    }

    QTcpSocket *_socket;
    ServidorHttpLocal &_servidor;
    LectorPeticionHttp _lector;
    bool _encabezadosRevisados = false;
    bool _respondida = false;
    qsizetype _descartados = 0;
};

ServidorHttpLocal::ServidorHttpLocal(Atencion atender, Opciones opciones, QObject *parent)
    : QObject(parent), _atender(std::move(atender)), _opciones(std::move(opciones)) {
    connect(&_servidor, &QTcpServer::newConnection, this, &ServidorHttpLocal::aceptar);
}

ServidorHttpLocal::~ServidorHttpLocal() {
    _servidor.close();
}

bool ServidorHttpLocal::escuchar(const QHostAddress &direccion, quint16 puerto) {
    return _servidor.listen(direccion, puerto);
}

void ServidorHttpLocal::cerrar() {
    _servidor.close();
    for (const QPointer<Conexion> &conexion : std::exchange(_conexiones, {})) {
        if (conexion)
            conexion->terminarYa();
    }
}

int ServidorHttpLocal::conexionesAbiertas() const {
    return static_cast<int>(std::count_if(_conexiones.begin(), _conexiones.end(),
                                          [](const QPointer<Conexion> &c) { return !c.isNull(); }));
}

void ServidorHttpLocal::aceptar() {
    while (QTcpSocket *socket = _servidor.nextPendingConnection()) {
        _conexiones.removeIf([](const QPointer<Conexion> &c) { return c.isNull(); });
        _conexiones << new Conexion(socket, *this);
    }
}
