#include "venta/puente_scanner.h"

#include "core/json.h"
#include "core/lectores.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Pares = QList<std::pair<QString, QString>>;

// What a refused client may still send before its connection is cut.
constexpr qsizetype kDescarteMaximo = 64 * 1024;

std::optional<QString> utf8Estricto(QByteArrayView bytes) {
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

int valorHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name or value of a query or form body: "+" is a blank, "%XX" a byte, and
// the bytes must be UTF-8.
std::optional<QString> decodificarComponente(QByteArrayView texto) {
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            const int alto = i + 2 < texto.size() ? valorHex(texto[i + 1]) : -1;
            const int bajo = alto < 0 ? -1 : valorHex(texto[i + 2]);
            if (bajo < 0)
                return std::nullopt;
            bytes += static_cast<char>(alto * 16 + bajo);
            i += 2;
        } else {
            bytes += c;
        }
    }
    return utf8Estricto(bytes);
}

// Pairs of a name and a value joined by "=", separated by "&".
std::optional<Pares> paresFormulario(QByteArrayView texto) {
    Pares pares;
    for (qsizetype inicio = 0; inicio <= texto.size();) {
        qsizetype fin = texto.indexOf('&', inicio);
        if (fin < 0)
            fin = texto.size();
        const QByteArrayView par = texto.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        if (par.isEmpty())
            continue;
        const qsizetype igual = par.indexOf('=');
        const auto nombre = decodificarComponente(igual < 0 ? par : par.first(igual));
        const auto valor = decodificarComponente(igual < 0 ? QByteArrayView() : par.sliced(igual + 1));
        if (!nombre || !valor)
            return std::nullopt;
        pares.append({*nombre, *valor});
    }
    return pares;
}

// "codigo" when present (even blank), else "code", trimmed.
QString codigoDePares(const Pares &pares) {
    for (const char *clave : {"codigo", "code"}) {
        for (const auto &[nombre, valor] : pares) {
            if (nombre == QLatin1String(clave))
                return valor.trimmed();
        }
    }
    return {};
}

// Four decimal parts from 0 to 255, nothing else.
bool esIpv4Estricta(QByteArrayView texto) {
    int partes = 0;
    for (qsizetype inicio = 0; inicio <= texto.size(); ++partes) {
        qsizetype fin = texto.indexOf('.', inicio);
        if (fin < 0)
            fin = texto.size();
        const QByteArrayView parte = texto.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        if (parte.isEmpty() || parte.size() > 3 ||
            !std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (parte.toByteArray().toInt() > 255)
            return false;
    }
    return partes == 4;
}

bool esPuerto(QByteArrayView texto) {
    return texto.size() <= 5 && std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QByteArray respuestaHttp(int status, const QByteArray &cuerpo, QByteArrayView tipo) {
    QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + ' ' + textoEstadoHttp(status) + "\r\n";
    if (!tipo.isEmpty())
        r += "Content-Type: " + tipo.toByteArray() + "\r\n";
    r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
    r += "X-Content-Type-Options: nosniff\r\n";
    r += "Connection: close\r\n\r\n";
    r += cuerpo;
    return r;
}

// One client connection: read under the limits, answered once, then closed.
class PuenteScanner::Conexion final : public QObject {
public:
    Conexion(QTcpSocket *socket, PuenteScanner &puente)
        : QObject(&puente), _socket(socket), _puente(puente), _lector(puente._opciones.limites) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        QTimer::singleShot(puente._opciones.limiteConexion, this, &Conexion::terminarYa);
        connect(socket, &QTcpSocket::readyRead, this, &Conexion::leer);
        const auto &permitido = puente._opciones.peerPermitido;
        // Refused before reading: whatever the peer sends is thrown away.
        if (!permitido || !permitido(socket->peerAddress()))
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
            if (const int status = _puente.revisarEncabezados(_lector.peticion())) {
                responder(respuestaHttp(status), estado == Estado::completa);
                return;
            }
            if (_lector.esperaContinuar())
                _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (estado != Estado::completa)
            return;
        const QPointer<Conexion> yo(this);
        const QByteArray respuesta = _puente.atender(_lector.peticion());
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
        if (peticionEntera)
            _socket->disconnectFromHost();
    }

    QTcpSocket *_socket;
    PuenteScanner &_puente;
    LectorPeticionHttp _lector;
    bool _encabezadosRevisados = false;
    bool _respondida = false;
    qsizetype _descartados = 0;
};

PuenteScanner::PuenteScanner(Receptor receptor, QObject *parent)
    : PuenteScanner(std::move(receptor), Opciones{}, parent) {}

PuenteScanner::PuenteScanner(Receptor receptor, Opciones opciones, QObject *parent)
    : QObject(parent), _receptor(std::move(receptor)), _opciones(std::move(opciones)) {
    connect(&_servidor, &QTcpServer::newConnection, this, &PuenteScanner::aceptar);
}

PuenteScanner::~PuenteScanner() {
    _servidor.close();
}

bool PuenteScanner::iniciar() {
    if (escuchando())
        return true;
    if (!_servidor.listen(_opciones.direccion, _opciones.puerto) && !_servidor.listen(_opciones.direccion, 0))
        return false;
    _ip = _ipLocalPreferida(direccionesLocales());
    return true;
}

void PuenteScanner::cerrar() {
    _servidor.close();
    for (const QPointer<Conexion> &conexion : std::exchange(_conexiones, {})) {
        if (conexion)
            conexion->terminarYa();
    }
}

int PuenteScanner::conexionesAbiertas() const {
    return static_cast<int>(std::count_if(_conexiones.begin(), _conexiones.end(),
                                          [](const QPointer<Conexion> &c) { return !c.isNull(); }));
}

QString PuenteScanner::direccionPuente() const {
    return escuchando() ? _direccionPuenteScanner(_ip, puerto()) : QStringLiteral("No disponible");
}

void PuenteScanner::aceptar() {
    while (QTcpSocket *socket = _servidor.nextPendingConnection()) {
        _conexiones.removeIf([](const QPointer<Conexion> &c) { return c.isNull(); });
        _conexiones << new Conexion(socket, *this);
    }
}

int PuenteScanner::revisarEncabezados(const PeticionHttp &peticion) const {
    // A page in a web browser must not be able to scan into the sale.
    for (const char *nombre : {"origin", "sec-fetch-site", "sec-fetch-mode"}) {
        if (peticion.tiene(nombre))
            return 403;
    }
    const QString equipo = _opciones.nombreEquipo.isEmpty() ? QHostInfo::localHostName() : _opciones.nombreEquipo;
    if (peticion.tiene("host") && !_hostPermitido(peticion.encabezado("host"), equipo))
        return 403;
    return 0;
}

QByteArray PuenteScanner::atender(const PeticionHttp &peticion) {
    if (peticion.ruta != "/scan")
        return respuestaHttp(404);
    const QString codigo = _codigoDesdeRequestScanner(peticion);
    // A copy: taking the code may end this endpoint.
    const Receptor receptor = _receptor;
    const bool recibido = _codigoAceptable(codigo) && receptor && receptor(codigo);
    return respuestaHttp(200, _respuestaScanner(recibido ? codigo : QString()), "application/json; charset=utf-8");
}

QString PuenteScanner::_codigoDesdeRequestScanner(const PeticionHttp &peticion) {
    const auto query = paresFormulario(peticion.query);
    if (!query)
        return {};
    if (const QString codigo = codigoDePares(*query); !codigo.isEmpty())
        return codigo;
    if (peticion.metodo.toUpper() != "POST")
        return {};
    const auto texto = utf8Estricto(peticion.cuerpo);
    if (!texto || texto->trimmed().isEmpty())
        return {};
    if (peticion.encabezado("content-type").toLower().contains("application/json")) {
        const Json datos = json::desdeBytes(peticion.cuerpo);
        if (datos.is_object()) {
            const Json &codigo = json::campo(datos, "codigo");
            return lectores::_texto(codigo.is_null() ? json::campo(datos, "code") : codigo);
        }
    }
    const auto formulario = paresFormulario(peticion.cuerpo);
    return formulario ? codigoDePares(*formulario) : QString();
}

bool PuenteScanner::_codigoAceptable(const QString &codigo) {
    const QList<uint> puntos = codigo.toUcs4();
    if (puntos.isEmpty() || puntos.size() > largoMaximoCodigo)
        return false;
    return std::none_of(puntos.begin(), puntos.end(),
                        [](uint c) { return QChar::category(char32_t(c)) == QChar::Other_Control; });
}

bool PuenteScanner::_peerPermitido(const QHostAddress &peer) {
    bool esIpv4 = false;
    const quint32 ip = peer.toIPv4Address(&esIpv4);
    if (!esIpv4)
        return peer.isLoopback();
    const auto en = [ip](quint32 red, int bits) { return (ip >> (32 - bits)) == (red >> (32 - bits)); };
    return en(0x7F000000, 8) || en(0x0A000000, 8) || en(0xAC100000, 12) || en(0xC0A80000, 16) ||
           en(0xA9FE0000, 16);
}

bool PuenteScanner::_hostPermitido(QByteArrayView host, const QString &nombreEquipo) {
    if (host.startsWith('[')) {
        const qsizetype cierre = host.indexOf(']');
        if (cierre < 0)
            return false;
        const QByteArrayView resto = host.sliced(cierre + 1);
        if (!resto.isEmpty() && (!resto.startsWith(':') || !esPuerto(resto.sliced(1))))
            return false;
        QHostAddress ip;
        return ip.setAddress(QString::fromLatin1(host.sliced(1, cierre - 1))) &&
               ip.protocol() == QAbstractSocket::IPv6Protocol;
    }
    QByteArrayView nombre = host;
    if (const qsizetype dosPuntos = host.lastIndexOf(':'); dosPuntos >= 0) {
        if (!esPuerto(host.sliced(dosPuntos + 1)))
            return false;
        nombre = host.first(dosPuntos);
    }
    if (nombre.isEmpty())
        return false;
    if (esIpv4Estricta(nombre))
        return true;
    const QString texto = QString::fromLatin1(nombre).toLower();
    return texto == QLatin1String("localhost") || (!nombreEquipo.isEmpty() && texto == nombreEquipo.toLower());
}

QByteArray PuenteScanner::_respuestaScanner(const QString &codigoRecibido) {
    const bool ok = !codigoRecibido.isEmpty();
    const Json respuesta{
        {"ok", ok},
        {"codigo", codigoRecibido},
        {"mensaje", ok ? "Codigo recibido en Boticel PC" : "No se recibio codigo"},
    };
    return json::aBytes(respuesta);
}

QString PuenteScanner::_ipLocalPreferida(const QStringList &direcciones) {
    for (const char *prefijo : {"192.168.", "10.", "172."}) {
        for (const QString &direccion : direcciones) {
            if (direccion.startsWith(QLatin1String(prefijo)))
                return direccion;
        }
    }
    for (const QString &direccion : direcciones) {
        if (!direccion.isEmpty() && !direccion.startsWith(QLatin1String("169.254.")))
            return direccion;
    }
    return QStringLiteral("127.0.0.1");
}

QStringList PuenteScanner::direccionesLocales() {
    QStringList lista;
    for (const QNetworkInterface &interfaz : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entrada : interfaz.addressEntries()) {
            const QHostAddress ip = entrada.ip();
            // The endpoint listens on IPv4 only.
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !ip.isLinkLocal())
                lista << ip.toString();
        }
    }
    return lista;
}

QString PuenteScanner::_direccionPuenteScanner(const QString &ip, quint16 puerto) {
    return QStringLiteral("http://%1:%2/scan").arg(ip).arg(puerto);
}
