#pragma once

// The one pattern every endpoint wrapper follows: build the address, send
// through the shared client under a time limit, decode, apply the success
// test, shape the result, and turn every failure into a value. A wrapper is a
// few declarative lines over `_solicitarMapa` or `_solicitarLista`.

#include "core/json.h"
#include "services/api/api_respuesta.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class AuthenticatedHttpClient;

namespace ApiService {

using namespace std::chrono_literals;

// A failed exchange: its text carries the words `_esErrorConexion` looks for
// ("SocketException", "TimeoutException", "ClientException").
class ErrorPeticion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Query = QList<std::pair<QString, QString>>;

// Which of "Content-Type" and "Accept" the wrapper itself gives.
enum class Encabezados {
    PorDefecto, // both with a JSON body, "Accept" alone without one
    Ambos,
    SoloAccept,
    Ninguno,
};

struct ArchivoMultipart {
    QString campo;
    QString nombreArchivo;
    QByteArray tipoContenido;
    QByteArray bytes;
};

// A request path, beginning "/api/". One built by _ruta is refused when an
// identifier in it cannot stand as a path segment; a refused path is never
// sent, and the wrapper answers its failure value.
struct Ruta {
    Ruta() = default;
    Ruta(QString fija) : texto(std::move(fija)) {}
    QString texto;
    bool rehusada = false;
};

struct Peticion {
    QByteArray metodo = "GET";
    Ruta ruta;
    Query query;
    std::optional<Json> cuerpo;
    Encabezados encabezados = Encabezados::PorDefecto;
    // Zero means no limit. For multipart uploads the limit runs until the
    // reply's headers arrive; otherwise it covers the whole exchange.
    std::chrono::milliseconds limite = 12s;
    Query camposFormulario;
    std::vector<ArchivoMultipart> archivos; // non-empty: a multipart form body
    // A reply that may run to megabytes (a whole products list): taken in on
    // the network thread, so its pieces never reach the window's thread.
    bool grande = false;
};

enum class Exito {
    Status200YOk,
    OkSolo,
    Status2xxYOk,
    Status200Solo,
    Status200YPdf,
};

// What a wrapper returns when the reply fails its success test.
enum class FormaRechazo {
    Rechazo,          // exactly "ok" false and "error"
    RespuestaOkFalse, // the reply with "ok" false and "error"
    Respuesta,        // the decoded reply as it came
};

// What a wrapper returns when the exchange itself fails.
enum class FormaFallo {
    TextoConexion,   // "error" is _mensajeErrorConexion(error)
    TextoConPrefijo, // "error" is the prefix followed by the error's text
};

struct LlamadaMapa {
    Peticion peticion;
    Exito exito = Exito::Status200YOk;
    // Builds the result from the decoded reply when the test passes; unset
    // returns the decoded reply itself.
    std::function<Json(const Json &decodificada, const RespuestaHttp &reply)> alExito;
    FormaRechazo rechazo = FormaRechazo::Rechazo;
    QString textoRechazo; // used when the reply's "error" is missing or null
    FormaFallo fallo = FormaFallo::TextoConexion;
    QString prefijoFallo;
    QString lineaLog; // console prefix written on a caught failure; empty writes nothing
    // Sees every reply that arrived, decoded, before the result is shaped:
    // for a caller that must tell a refusal from a failure to answer.
    std::function<void(const RespuestaHttp &reply, const Json &decodificada)> alRecibir;
    // Sees the text of a failed exchange (no reply came) before it is shaped.
    std::function<void(const QString &falla)> alFallar;
};

struct LlamadaLista {
    Peticion peticion;
    Exito exito = Exito::Status200YOk;
    std::string clave; // key of the list in the reply
    bool filtrarTenant = false;
    bool permitirSinTenant = false;
    QString lineaLog; // e.g. "ERROR LISTANDO USUARIOS: "; empty is silent
};

// A list wrapper's answer: `filas` is what the screens show (empty on any
// failure); `ok` and `error` let a caller tell a failure from an empty list.
struct ListaApi {
    Json filas = Json::array();
    bool ok = false;
    QString error;
};

AuthenticatedHttpClient &_http();

// Sends and waits within the limit. Throws ErrorPeticion when no reply came,
// when the path was refused (nothing is sent) and when the body grows past
// kTamanoMaximoRespuesta (the reply is aborted there). While the token is
// held (a PIN the server has not confirmed) nothing that would carry it is
// sent: a read fails as without network, a write with kTextoPinSinConfirmar.
QCoro::Task<RespuestaHttp> _enviar(Peticion peticion);

QCoro::Task<Json> _solicitarMapa(LlamadaMapa llamada);

// A map wrapper's answer with what came on the wire: the status (0 when no
// reply came) and the decoded reply, for a caller that must tell a refusal
// from a failure to answer.
struct MapaConEstado {
    Json respuesta;
    int status = 0;
    Json decodificada;
    QString falla; // the failure's own text when no reply came
};
QCoro::Task<MapaConEstado> _solicitarMapaConEstado(LlamadaMapa llamada);

// Whether the server turned the request down on its merits, so that sending
// it again cannot help: a 4xx, or a reply of its own saying "ok" false with an
// error (the decoder's maps for a body it could not read carry "status_code").
// No reply, time-outs, 5xx, and answers about the session, the wait or the
// rate (401, a 403 read as a closed session, 408, 429) are not refusals.
bool _esRechazoDelServidor(const MapaConEstado &envio);
// Whether a failure's text is the refusal of a write under a held token.
bool _esPinSinConfirmar(const QString &falla);
// Whether the request surely never reached a server: no reply, and the
// connection was refused, the host not found or the network down (or the
// path refused, or the write held, here). A time-out, a closed connection or any reply may mean
// the server has it.
bool _nuncaLlego(const MapaConEstado &envio);
// Whether a write may have been carried out though no answer of the server
// itself came: no reply (unless it surely never left), or a gateway's 502 or
// 504, which say the server behind it did not answer.
bool _resultadoDesconocido(const MapaConEstado &envio);
QCoro::Task<ListaApi> _solicitarLista(LlamadaLista llamada);
// Its second half, for a caller that sent the request itself and looked at
// the reply first: the list `llamada` reads from a reply that came (a large
// one decoded on the pool), failures logged as _solicitarLista logs them.
QCoro::Task<ListaApi> _leerLista(std::shared_ptr<const RespuestaHttp> reply, LlamadaLista llamada);
// The list when no reply came: `error` logged under the call's line.
ListaApi _listaFallida(const LlamadaLista &llamada, const QString &error);
// What _solicitarLista makes of a reply that came: the list under the
// call's key, tenant-filtered when asked. Throws when the key holds no list.
ListaApi _listaDeRespuesta(const RespuestaHttp &reply, const LlamadaLista &llamada);

bool _pasaExito(Exito exito, const RespuestaHttp &reply, const Json &decodificada);
// "ok" false and "error": the reply's own "error" unless missing or null.
Json _rechazo(const Json &decodificada, const QString &fallback);
Json _respuestaOkFalse(Json decodificada, const QString &fallback);

// An identifier as one percent-encoded path segment; none for "", "." and
// "..", which leave no segment or are taken as a step along the path (the
// network layer resolves them even when encoded).
std::optional<QString> _segmento(const QString &identificador);

// What may fill a "{}" of a path: a text, or a whole number as its digits.
struct Identificador {
    Identificador(QString valor) : texto(std::move(valor)) {}
    Identificador(qint64 numero) : texto(QString::number(numero)) {}
    QString texto;
};

// `patron` with each "{}", in order, replaced by the identifier through
// _segmento: _ruta("/api/ventas/{}/cancelar", {ventaId}).
Ruta _ruta(const QString &patron, std::initializer_list<Identificador> identificadores);

// The query as form components (UTF-8, a blank as "+"), in its order.
QByteArray _codificarQuery(const Query &query);

QString _textoExcepcion(const std::exception &e);

// Console lines are the only log.
void _log(const QString &linea);

// Test-only seams: where console lines go, and a factor applied to every time
// limit so a test can watch a 12-second limit pass in a fraction of a second.
void _fijarSalidaLog(std::function<void(const QString &)> salida);
void _fijarEscalaLimites(double factor);

} // namespace ApiService
