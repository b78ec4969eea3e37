/*
 * Turns HTTP requests into scanned codes handed to a receiver callback. The embedded server calls
 * back twice: revisarEncabezados judges the headers, then atender checks path, allowance, code and
 * queue in that order before calling the receiver. The parsing and address helpers are static and
 * keep no state, so they can be used without a running endpoint. What lasts between requests is
 * the table of per-peer allowances, along with the address that iniciar picks for display.
 */
#include "venta/puente_scanner.h"

#include "core/json.h"
#include "core/lectores.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Pares = ParesFormulario;

// "codigo" when present (even blank), else "code", trimmed.
QString codigoDePares(const Pares &pares) {
    // The outer loop runs over the key names, so the order of the pairs does not matter:
    // "code=7&codigo=8" gives 8. Among repeated keys the first one wins.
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
    // The "<=" gives a trailing dot one more, empty part: "1.2.3." reaches inicio 6 with size 6,
    // finds nothing there and is refused. With "<" that last part would go unseen.
    for (qsizetype inicio = 0; inicio <= texto.size(); ++partes) {
        qsizetype fin = texto.indexOf('.', inicio);
        if (fin < 0)
            fin = texto.size();
        const QByteArrayView parte = texto.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        // Three digits at most keep toInt below from overflowing, and the digit test shuts out the
        // signs and blanks that toInt would accept.
        if (parte.isEmpty() || parte.size() > 3 ||
            !std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (parte.toByteArray().toInt() > 255)
            return false;
    }
    return partes == 4;
}

// What only a web browser sends: its User-Agent, or an Accept asking for a
// page (a navigation) or a picture (an image tag).
bool pareceNavegador(const PeticionHttp &peticion) {
    // Only the values are lowered here; a header's name has to arrive in lower case to match.
    for (const auto &[nombre, valor] : peticion.encabezados) {
        const QByteArray texto = valor.toLower();
        if (nombre == "user-agent" && texto.startsWith("mozilla/"))
            return true;
        if (nombre == "accept" && (texto.contains("text/html") || texto.contains("image/")))
            return true;
    }
    return false;
}

// The timer starts on the first call and is then shared by the whole process. Only differences
// between two readings mean anything.
qint64 relojDelProceso() {
    static const QElapsedTimer inicio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return inicio.elapsed();
}

// Peers remembered for their allowance before idle ones are forgotten.
constexpr qsizetype kCubetasMaximas = 256;

// An empty text passes, since all_of holds for no characters, so "localhost:" reads as a host
// without a port.
bool esPuerto(QByteArrayView texto) {
    return texto.size() <= 5 && std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

PuenteScanner::PuenteScanner(Receptor receptor, QObject *parent)
    : PuenteScanner(std::move(receptor), Opciones{}, parent) {}

// The server's options are built from _opciones, so _opciones must stay declared before _servidor
// in the class. The peer rule is copied into its lambda here, while the other two callbacks go
// through this object.
PuenteScanner::PuenteScanner(Receptor receptor, Opciones opciones, QObject *parent)
    : QObject(parent), _receptor(std::move(receptor)), _opciones(std::move(opciones)),
      _servidor([this](const PeticionHttp &peticion, const QHostAddress &peer) { return atender(peticion, peer); },
                ServidorHttpLocal::Opciones{
                    .limiteConexion = _opciones.limiteConexion,
                    .limites = _opciones.limites,
                    // Without a rule no peer is served.
                    .peerPermitido = [permitido = _opciones.peerPermitido](
                                         const QHostAddress &peer) { return permitido && permitido(peer); },
                    .revisar =
                        [this](const PeticionHttp &peticion) {
                            // Status 0 becomes an empty reply, which means no refusal; any other
                            // status is answered at once and atender is not reached.
                            const int status = revisarEncabezados(peticion);
                            return status ? respuestaHttp(status) : QByteArray();
                        },
                }) {}

PuenteScanner::~PuenteScanner() = default;

bool PuenteScanner::iniciar() {
    // A second call while listening changes nothing, neither the port nor the address.
    if (escuchando())
        return true;
    // Port 0 asks the system for a free one, so after a start the real port is the one puerto()
    // gives, not the one in the options.
    if (!_servidor.escuchar(_opciones.direccion, _opciones.puerto) && !_servidor.escuchar(_opciones.direccion, 0))
        return false;
    // The address is chosen once per start and only feeds the text of direccionPuente; the socket
    // itself is bound to _opciones.direccion.
    _ip = _ipLocalPreferida(direccionesLocales());
    return true;
}

void PuenteScanner::cerrar() {
    _servidor.cerrar();
}

int PuenteScanner::conexionesAbiertas() const {
    return _servidor.conexionesAbiertas();
}

QString PuenteScanner::direccionPuente() const {
    return escuchando() ? _direccionPuenteScanner(_ip, puerto()) : QStringLiteral("No disponible");
}

int PuenteScanner::revisarEncabezados(const PeticionHttp &peticion) const {
    // A page in a web browser must not be able to scan into the sale.
    for (const char *nombre : {"origin", "sec-fetch-site", "sec-fetch-mode", "sec-fetch-dest"}) {
        // The header's presence is enough, whatever its value.
        if (peticion.tiene(nombre))
            return 403;
    }
    if (pareceNavegador(peticion))
        return 403;
    const QString equipo = _opciones.nombreEquipo.isEmpty() ? QHostInfo::localHostName() : _opciones.nombreEquipo;
    // A request without a Host header passes this test. One that has it must address this machine
    // in a known form, so a foreign domain name is refused even when it resolves to this machine.
    if (peticion.tiene("host") && !_hostPermitido(peticion.encabezado("host"), equipo))
        return 403;
    return 0;
}

QByteArray PuenteScanner::atender(const PeticionHttp &peticion, const QHostAddress &peer) {
    // The path is tested before the allowance, so a wrong path costs the peer nothing.
    if (peticion.ruta != "/scan")
        return respuestaHttp(404);
    static const QByteArray kReintentar = "Retry-After: 1\r\n";
    // The allowance is taken before the code is read, so requests with a blank or unacceptable
    // code spend it too.
    if (!dentroDelRitmo(peer))
        return respuestaHttp(429, {}, {}, kReintentar);
    const QString codigo = _codigoDesdeRequestScanner(peticion);
    const bool aceptable = _codigoAceptable(codigo);
    // Only an acceptable code asks about room. A blank or bad one gets its "ok": false reply even
    // while the queue is full, since sending it again would not help.
    if (aceptable && _opciones.colaLlena && _opciones.colaLlena())
        return respuestaHttp(429, {}, {}, kReintentar);
    // A copy: taking the code may end this endpoint.
    const Receptor receptor = _receptor;
    const bool recibido = aceptable && receptor && receptor(codigo);
    // A code that was not taken is still answered with 200, so the client has to read "ok". From
    // the receiver's call on no member is used, as both reply builders work without this object;
    // keep it that way, because the call may have destroyed it.
    return respuestaHttp(200, _respuestaScanner(recibido ? codigo : QString()), "application/json; charset=utf-8");
}

// A token bucket per peer: it refills with time, holds at most one second's worth and gives one
// token for each request let through.
bool PuenteScanner::dentroDelRitmo(const QHostAddress &peer) {
    // With a rate of 0 or less a bucket could never hold a whole token and every request would be
    // refused; the floor keeps one a second.
    const int ritmo = std::max(1, _opciones.peticionesPorSegundo);
    const qint64 ahora = _opciones.relojMs ? _opciones.relojMs() : relojDelProceso();
    // Tokens held now, computed from the last visit without changing the bucket. At 20 a second an
    // empty bucket has 5 after 250 ms, and after 2 s it has 20, not 40.
    const auto llenaA = [&](const Cubeta &c) {
        return std::min<double>(ritmo, c.fichas + (ahora - c.ultimo) * ritmo / 1000.0);
    };
    // Only full buckets are dropped. A peer that returns starts with a full one anyway, so
    // forgetting it gives nobody extra requests; partly spent ones stay whatever the count.
    if (_cubetas.size() >= kCubetasMaximas)
        _cubetas.removeIf([&](QHash<QString, Cubeta>::iterator it) { return llenaA(it.value()) >= ritmo; });
    // Every loopback address is this machine: one allowance for all of them.
    bool esIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&esIpv4);
    const QHostAddress propia = esIpv4 ? QHostAddress(ipv4) : peer;
    const QString clave = propia.isLoopback() ? QStringLiteral("loopback") : propia.toString();
    auto cubeta = _cubetas.find(clave);
    // A new peer starts full and may send a whole second's worth at once.
    if (cubeta == _cubetas.end())
        cubeta = _cubetas.insert(clave, Cubeta{double(ritmo), ahora});
    // The refill reads `ultimo`, so it must come before the line that moves it to now.
    cubeta->fichas = llenaA(*cubeta);
    cubeta->ultimo = ahora;
    // A refused request takes nothing, and the fraction gained so far is kept. At 20 a second, 40
    // ms after running dry the bucket holds 0.8: refused, but 10 ms later there is a whole token.
    if (cubeta->fichas < 1)
        return false;
    cubeta->fichas -= 1;
    return true;
}

// The query is tried first, for any method; the body counts only for a POST whose query gave no
// code.
QString PuenteScanner::_codigoDesdeRequestScanner(const PeticionHttp &peticion) {
    const auto query = paresFormulario(peticion.query);
    // A query that cannot be decoded ends the search, even when the body holds a code.
    if (!query)
        return {};
    if (const QString codigo = codigoDePares(*query); !codigo.isEmpty())
        return codigo;
    if (peticion.metodo.toUpper() != "POST")
        return {};
    // The decoded text serves only as a gate against invalid UTF-8 and blank bodies; the parsers
    // below read the raw bytes.
    const auto texto = utf8Estricto(peticion.cuerpo);
    if (!texto || texto->trimmed().isEmpty())
        return {};
    // "contains" also accepts a type with parameters, such as "application/json; charset=utf-8". A
    // body that does not yield an object goes on to be read as a form.
    if (peticion.encabezado("content-type").toLower().contains("application/json")) {
        const Json datos = json::desdeBytes(peticion.cuerpo);
        if (datos.is_object()) {
            // "code" is read only when "codigo" is null; a "codigo" holding an empty text stands
            // and yields no code.
            const Json &codigo = json::campo(datos, "codigo");
            return lectores::_texto(codigo.is_null() ? json::campo(datos, "code") : codigo);
        }
    }
    const auto formulario = paresFormulario(peticion.cuerpo);
    return formulario ? codigoDePares(*formulario) : QString();
}

bool PuenteScanner::_codigoAceptable(const QString &codigo) {
    // Length is counted in code points, not UTF-16 units, so a character stored as a surrogate
    // pair counts once. 64 points pass, 65 do not.
    const QList<uint> puntos = codigo.toUcs4();
    if (puntos.isEmpty() || puntos.size() > largoMaximoCodigo)
        return false;
    return std::none_of(puntos.begin(), puntos.end(),
                        [](uint c) { return QChar::category(char32_t(c)) == QChar::Other_Control; });
}

bool PuenteScanner::_peerPermitido(const QHostAddress &peer) {
    bool esIpv4 = false;
    const quint32 ip = peer.toIPv4Address(&esIpv4);
    // Outside IPv4, plain or mapped, only the loopback address is let in.
    if (!esIpv4)
        return peer.isLoopback();
    const auto en = [ip](quint32 red, int bits) { return (ip >> (32 - bits)) == (red >> (32 - bits)); };
    return en(0x7F000000, 8) || en(0x0A000000, 8) || en(0xAC100000, 12) || en(0xC0A80000, 16) ||
           en(0xA9FE0000, 16);
}

bool PuenteScanner::_hostPermitido(QByteArrayView host, const QString &nombreEquipo) {
    // Brackets enclose an IPv6 address whose own colons must not be taken for the port's, so this
    // form is split at the bracket.
    if (host.startsWith('[')) {
        const qsizetype cierre = host.indexOf(']');
        if (cierre < 0)
            return false;
        // After the bracket there may be nothing or a colon and a port: "[::1]:60893" leaves
        // ":60893".
        const QByteArrayView resto = host.sliced(cierre + 1);
        if (!resto.isEmpty() && (!resto.startsWith(':') || !esPuerto(resto.sliced(1))))
            return false;
        QHostAddress ip;
        return ip.setAddress(QString::fromLatin1(host.sliced(1, cierre - 1))) &&
               ip.protocol() == QAbstractSocket::IPv6Protocol;
    }
    QByteArrayView nombre = host;
    // An IPv6 address without brackets does not get through: "::1" splits into the name ":" and
    // the port "1", and that name matches nothing below.
    if (const qsizetype dosPuntos = host.lastIndexOf(':'); dosPuntos >= 0) {
        if (!esPuerto(host.sliced(dosPuntos + 1)))
            return false;
        nombre = host.first(dosPuntos);
    }
    if (nombre.isEmpty())
        return false;
    // Any well-formed IPv4 address passes, not just this machine's own.
    if (esIpv4Estricta(nombre))
        return true;
    const QString texto = QString::fromLatin1(nombre).toLower();
    return texto == QLatin1String("localhost") || (!nombreEquipo.isEmpty() && texto == nombreEquipo.toLower());
}

QByteArray PuenteScanner::_respuestaScanner(const QString &codigoRecibido) {
    // An empty code is how atender reports one that was not taken.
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
    // With no preferred prefix, the first address that is not link-local serves.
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
