/*
 * Sends a described request and turns what comes back into a map or a list, so that a caller reads
 * a result instead of catching. _enviar builds the request, has its headers stamped within the
 * time limit, hands it to the network layer and throws when no whole reply comes. _solicitarMapa
 * and _solicitarLista await it, decode the body, judge it with _pasaExito and turn exceptions into
 * error results. _solicitarMapaConEstado also keeps the status, the decoded body and the failure
 * text for the classifiers after it. Those match words of the failure texts written here, so
 * changing a text can change how a failed write is classified.
 */
#include "services/api/api_llamada.h"

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/espera_unica.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/authenticated_http_client.h"
#include "services/api/aviso_sesion.h"
#include "services/api/hilo_red.h"
#include "services/sesion/auth_session_storage.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace ApiService {

namespace {

// Multiplies the limit of requests that start afterwards: with 0.5, a limit of 30000 ms becomes
// 15000 ms. A request under way keeps the limit it worked out at its start.
double &escalaLimites() {
    static double factor = 1.0;
    return factor;
}

std::function<void(const QString &)> &salidaLog() {
    static std::function<void(const QString &)> salida;
    return salida;
}

// _nuncaLlego searches these texts for "Connection refused", "Failed host lookup" and "Network is
// unreachable" and takes them to mean that the server got nothing. The reset and timed out texts
// avoid those phrases, because a write may have been carried out before the connection was lost.
QString textoErrorRed(QNetworkReply::NetworkError error, const QString &detalle) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("SocketException: Connection refused (%1)").arg(detalle);
    case QNetworkReply::RemoteHostClosedError:
    // A write the connection closed on before its answer, which the client
    // would not send again (see HttpClient).
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("SocketException: Connection reset or closed by the server (%1)").arg(detalle);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("SocketException: Failed host lookup (%1)").arg(detalle);
    case QNetworkReply::TimeoutError:
        return QStringLiteral("SocketException: Connection timed out (%1)").arg(detalle);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("SocketException: secure connection failed (%1)").arg(detalle);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("SocketException: Network is unreachable (%1)").arg(detalle);
    default:
        return QStringLiteral("ClientException: %1").arg(detalle);
    }
}

// The errors that, after a status came, say the body did not arrive whole:
// those of the connection and of the stream, not the ones Qt derives from a
// 4xx or 5xx status. A refused redirect keeps its 3xx reply.
bool cuerpoRoto(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError)
        return false;
    // The ranges lean on the numeric order of Qt's enum. ProxyAuthenticationRequiredError comes
    // after ProxyTimeoutError and ContentNotFoundError after both ranges, so a 407 or a 404 still
    // counts as a whole reply.
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError) ||
           (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyTimeoutError) ||
           error == QNetworkReply::ContentReSendError || error == QNetworkReply::ProtocolFailure;
}

QNetworkRequest prepararRequest(const Peticion &p) {
    QByteArray direccion = (AppConfig::baseUrl() + p.ruta.texto).toUtf8();
    if (!p.query.isEmpty())
        direccion += '?' + _codificarQuery(p.query);
    // The path already carries the escapes made by _segmento, so it is parsed as encoded text: a
    // %2F inside an identifier stays part of one segment.
    QNetworkRequest request(QUrl::fromEncoded(direccion));

    Encabezados enc = p.encabezados;
    // The default depends on there being a JSON body. A form is not one; _enviar sets its
    // Content-Type later, replacing any set here.
    if (enc == Encabezados::PorDefecto)
        enc = p.cuerpo ? Encabezados::Ambos : Encabezados::SoloAccept;
    if (enc == Encabezados::Ambos)
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    if (enc == Encabezados::Ambos || enc == Encabezados::SoloAccept)
        request.setRawHeader("Accept", "application/json");
    return request;
}

// A file name that cannot break out of its Content-Disposition header.
QString nombreArchivoSeguro(const QString &nombre) {
    QString limpio;
    // A quote or backslash would end or escape the quoted value, and a CR or LF would start a new
    // header line. They are dropped, so fo"to.jpg becomes foto.jpg; a name with nothing left
    // becomes "archivo". Form field names go through here too.
    for (const QChar c : nombre) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            continue;
        limpio.append(c);
    }
    limpio = limpio.trimmed();
    return limpio.isEmpty() ? QStringLiteral("archivo") : limpio;
}

// The form as its bytes, so that it goes out like any other body (sent
// once). Returns the Content-Type that names its boundary.
QByteArray armarMultipart(const Peticion &p, QByteArray &cuerpo) {
    // The bytes of the files are not searched for the boundary; a fresh UUID for each form is what
    // keeps it from turning up inside them.
    const QByteArray limite = "boticel-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    auto parte = [&](const QByteArray &disposicion, const QByteArray &tipo, const QByteArray &bytes) {
        cuerpo += "--" + limite + "\r\nContent-Disposition: " + disposicion + "\r\n";
        if (!tipo.isEmpty())
            cuerpo += "Content-Type: " + tipo + "\r\n";
        // The empty line ends the headers of the part. The line break after the bytes belongs to
        // the next delimiter, not to the content.
        cuerpo += "\r\n" + bytes + "\r\n";
    };
    for (const auto &[nombre, valor] : p.camposFormulario)
        parte("form-data; name=\"" + nombreArchivoSeguro(nombre).toUtf8() + '"', {}, valor.toUtf8());
    for (const ArchivoMultipart &a : p.archivos) {
        parte("form-data; name=\"" + nombreArchivoSeguro(a.campo).toUtf8() + "\"; filename=\"" +
                  nombreArchivoSeguro(a.nombreArchivo).toUtf8() + '"',
              a.tipoContenido, a.bytes);
    }
    // The two closing dashes tell the server that no further part follows; without them the form
    // reads as cut short.
    cuerpo += "--" + limite + "--\r\n";
    return "multipart/form-data; boundary=\"" + limite + '"';
}

// _nuncaLlego compares a failure with this exact text, so a refused route counts as a write that
// was not sent.
ErrorPeticion errorRutaRehusada() {
    return ErrorPeticion("Identificador invalido");
}

// A read said like a network that is down: every caller then takes the
// road it takes without a server, and nothing was sent.
ErrorPeticion errorTokenRetenido() {
    return ErrorPeticion("SocketException: Network is unreachable (el servidor aun no confirma el PIN de esta sesion)");
}

// A write is not taken for one made offline: whoever knew only this PC's
// digest must not leave changes queued for a later session.
ErrorPeticion errorPinSinConfirmar() {
    return ErrorPeticion(kTextoPinSinConfirmar.toStdString());
}

// A method other than GET or HEAD counts as a write, whatever its letter case.
bool esLectura(const QByteArray &metodo) {
    const QByteArray m = metodo.toUpper();
    return m == "GET" || m == "HEAD";
}

// Holds none of the phrases _nuncaLlego looks for, so a write that ran out of time is reported as
// having an unknown outcome.
ErrorPeticion errorTiempo(std::chrono::milliseconds limite) {
    return ErrorPeticion(
        QStringLiteral("TimeoutException: a timeout occurred, no reply within %1 ms").arg(limite.count()).toStdString());
}

Json resultadoFallo(const LlamadaMapa &llamada, const QString &error) {
    if (!llamada.lineaLog.isEmpty())
        _log(llamada.lineaLog + error);
    // Passed on word for word, ahead of any prefix or rewording, because _esPinSinConfirmar
    // compares the whole text and an altered one would no longer match.
    if (_esPinSinConfirmar(error))
        return Json{{"ok", false}, {"error", error}};
    if (llamada.fallo == FormaFallo::TextoConPrefijo)
        return Json{{"ok", false}, {"error", llamada.prefijoFallo + error}};
    return Json{{"ok", false}, {"error", _mensajeErrorConexion(error)}};
}

// The headers are stamped on their own: the shared client may first wait on
// the secure store, and a request must not wait past its limit for that.
struct Preparacion {
    // One of the two fields is filled before the wait is completed with true: the stamped request,
    // or the exception that stopped it.
    std::optional<HttpRequest> request;
    std::exception_ptr error;
};

// Everything comes by value and the result goes through the shared Preparacion, because _enviar
// may give up at its limit and end while this is still waiting. A reference into its frame would
// then dangle.
QCoro::Task<> prepararAparte(std::shared_ptr<Preparacion> preparacion, HttpRequest request,
                             EsperaUnica<bool> listo) {
    try {
        preparacion->request = co_await _http().preparar(std::move(request));
    } catch (...) {
        preparacion->error = std::current_exception();
    }
    // Reached after success and after failure. A request without a limit has no timer, so nothing
    // else would wake _enviar.
    listo.completar(true);
}

} // namespace

AuthenticatedHttpClient &_http() {
    // Created on first use and not deleted, so its destructor does not run while the program is
    // closing.
    static AuthenticatedHttpClient *cliente = new AuthenticatedHttpClient;
    return *cliente;
}

// Throws before sending when the route was refused, the token is held back or the limit ran out
// during preparation, and afterwards when no whole reply came. A complete 4xx or 5xx reply is
// returned normally; judging the status is left to the caller.
QCoro::Task<RespuestaHttp> _enviar(Peticion peticion) {
    using std::chrono::milliseconds;
    if (peticion.ruta.rehusada)
        throw errorRutaRehusada();
    const milliseconds limite{
        static_cast<qint64>(static_cast<double>(peticion.limite.count()) * escalaLimites())};
    // Tested on the unscaled value, so a factor of 0 makes a request expire at once instead of
    // running without a limit. A limit of zero or less means none: the deadline is Forever and the
    // timer is not started.
    const bool conLimite = peticion.limite.count() > 0;
    const QDeadlineTimer plazo = conLimite ? QDeadlineTimer(limite) : QDeadlineTimer(QDeadlineTimer::Forever);

    HttpRequest request;
    request.method = peticion.metodo;
    request.request = prepararRequest(peticion);
    // Copied now because the request is moved away below, while the session check and the observer
    // at the end still need its address.
    const QUrl direccion = request.request.url();
    // A held read gets the text of a dead network and a held write gets the PIN text. _nuncaLlego
    // accepts both, but only the second is recognised by _esPinSinConfirmar.
    if (AuthSessionStorage::tokenRetenido() && !AuthenticatedHttpClient::_isPublicAuthEndpoint(direccion))
        throw esLectura(request.method) ? errorTokenRetenido() : errorPinSinConfirmar();
    // A form wins over a JSON body: when there are files or form fields, peticion.cuerpo is not
    // sent.
    if (!peticion.archivos.empty() || !peticion.camposFormulario.isEmpty())
        request.request.setRawHeader("Content-Type", armarMultipart(peticion, request.body));
    else if (peticion.cuerpo)
        request.body = json::aBytes(*peticion.cuerpo);

    auto preparacion = std::make_shared<Preparacion>();
    EsperaUnica<bool> listo;
    QTimer limiteEnvio;
    limiteEnvio.setSingleShot(true);
    if (conLimite) {
        QObject::connect(&limiteEnvio, &QTimer::timeout, &limiteEnvio, [listo]() mutable { listo.completar(false); });
        // Only what is left of the deadline, since building a large form has already used some of
        // it.
        limiteEnvio.start(std::max<qint64>(0, plazo.remainingTime()));
    }
    // Started but not awaited. _enviar waits on listo, which this task completes with true or the
    // timer with false, so slow stamping cannot hold it past the limit.
    QCoro::Task<> enCurso = prepararAparte(preparacion, std::move(request), listo);
    const bool preparado = co_await listo;
    limiteEnvio.stop();
    // Past the limit before it went: it is never sent.
    if (!preparado || (conLimite && plazo.hasExpired()))
        throw errorTiempo(limite);
    if (preparacion->error)
        std::rethrow_exception(preparacion->error);

    red::Limites limites;
    // The same deadline covers preparation and exchange: if stamping took 4 s of a 10 s limit, 6 s
    // remain here.
    limites.plazo = plazo;
    limites.hastaEncabezados = !peticion.archivos.empty() || !peticion.camposFormulario.isEmpty();
    limites.maximo = kTamanoMaximoRespuesta;
    EsperaUnica<std::shared_ptr<red::Llegada>> llegada;
    HttpClient *enLaVentana = peticion.grande ? nullptr : &_http();
    red::enviar(std::move(*preparacion->request), limites, enLaVentana, [llegada](red::Llegada l) mutable {
        llegada.completar(std::make_shared<red::Llegada>(std::move(l)));
    });
    const std::shared_ptr<red::Llegada> vino = co_await llegada;

    // Time and size are tested before the status, so a reply cut short by either is not taken for
    // a whole one even if its status had arrived.
    if (vino->expirado)
        throw errorTiempo(limite);
    if (vino->excedido)
        throw ErrorPeticion(kRespuestaDemasiadoGrande.toStdString());

    // A reply with a status is a reply, whatever Qt thinks of 4xx and 5xx,
    // unless Qt says its body broke off (the connection closed before the
    // announced length, or the stream was malformed): what came is no whole
    // reply, and the caller learns the exchange failed.
    if (!vino->status.isValid() || cuerpoRoto(vino->error))
        throw ErrorPeticion(textoErrorRed(vino->error, vino->detalle).toStdString());

    RespuestaHttp respuesta;
    respuesta.status = vino->status.toInt();
    // Header names are case-insensitive in HTTP, so they are stored in lower case for lookups such
    // as "content-type" in _pasaExito.
    for (const auto &[nombre, valor] : vino->encabezados)
        respuesta.encabezados.insert(nombre.toLower(), valor);
    respuesta.cuerpo = std::move(vino->cuerpo);
    // Sees refusals as well as successes, before the caller does. Failures thrown above do not get
    // here.
    avisoSesion().observar(direccion, respuesta);
    co_return respuesta;
}

// The status and the "ok" of the body are separate signals. A 201 with "ok" true passes
// Status2xxYOk and OkSolo but fails Status200YOk, while a 200 with "ok" false still passes
// Status200Solo.
bool _pasaExito(Exito exito, const RespuestaHttp &reply, const Json &decodificada) {
    const bool ok = okVerdadero(decodificada);
    switch (exito) {
    case Exito::Status200YOk:
        return reply.status == 200 && ok;
    case Exito::OkSolo:
        return ok;
    case Exito::Status2xxYOk:
        return reply.status >= 200 && reply.status <= 299 && ok;
    case Exito::Status200Solo:
        return reply.status == 200;
    case Exito::Status200YPdf:
        // Looks for the type inside the header rather than comparing it whole, since a
        // Content-Type may carry parameters after it.
        return reply.status == 200 && reply.encabezado("content-type").toLower().contains("application/pdf");
    }
    return false;
}

// Builds a new map, so whatever else the server sent is dropped. Its "error" is kept as it came,
// even if it is not a text; the fallback is used when it is null.
Json _rechazo(const Json &decodificada, const QString &fallback) {
    const Json &error = json::campo(decodificada, "error");
    return Json{{"ok", false}, {"error", error.is_null() ? Json(fallback) : error}};
}

// Unlike _rechazo, keeps the other keys of the server: {"codigo": 7} comes out with "codigo" 7,
// "ok" false and the fallback as "error". A body that is not an object is replaced by an empty map
// first.
Json _respuestaOkFalse(Json decodificada, const QString &fallback) {
    if (!decodificada.is_object())
        decodificada = Json::object();
    decodificada["ok"] = false;
    // Indexing creates a missing key as null, so an absent "error" and a null one both take the
    // fallback.
    Json &error = decodificada["error"];
    if (error.is_null())
        error = fallback;
    return decodificada;
}

// Puts its own hooks in front of those of the caller, which still run after the values are
// recorded. Without a whole reply the status stays 0 and falla is set. If something throws after
// the reply, for instance alExito, both are set.
QCoro::Task<MapaConEstado> _solicitarMapaConEstado(LlamadaMapa llamada) {
    MapaConEstado resultado;
    auto propio = std::move(llamada.alRecibir);
    // Called while the request below is awaited, so the frame's local is there.
    llamada.alRecibir = [&resultado, propio](const RespuestaHttp &reply, const Json &decodificada) {
        resultado.status = reply.status;
        resultado.decodificada = decodificada;
        if (propio)
            propio(reply, decodificada);
    };
    auto propioFallo = std::move(llamada.alFallar);
    llamada.alFallar = [&resultado, propioFallo](const QString &falla) {
        resultado.falla = falla;
        if (propioFallo)
            propioFallo(falla);
    };
    resultado.respuesta = co_await _solicitarMapa(std::move(llamada));
    co_return resultado;
}

bool _esPinSinConfirmar(const QString &falla) {
    return falla == kTextoPinSinConfirmar;
}

// Any status proves that the server side was reached, so only status 0 can give true. "Connection
// refused" gives true, while a timeout gives false because the request may have gone out.
bool _nuncaLlego(const MapaConEstado &envio) {
    if (envio.status != 0)
        return false;
    if (_esPinSinConfirmar(envio.falla))
        return true;
    for (const char *motivo : {"Connection refused", "Failed host lookup", "Network is unreachable"}) {
        if (envio.falla.contains(QLatin1String(motivo)))
            return true;
    }
    return envio.falla == QString::fromUtf8(errorRutaRehusada().what());
}

bool _resultadoDesconocido(const MapaConEstado &envio) {
    if (envio.status == 0)
        return !_nuncaLlego(envio);
    // A gateway sends 502 or 504 when the server behind it gave a bad answer or none, and that
    // server may still have done the work. A plain 500 is not counted as unknown.
    return envio.status == 502 || envio.status == 504;
}

bool _esRechazoDelServidor(const MapaConEstado &envio) {
    const int status = envio.status;
    // These statuses speak of the session, the timing, the load or a server failure, not of the
    // content of the request, so they are not a refusal of it.
    if (status == 0 || status >= 500 || status == 401 || status == 408 || status == 429)
        return false;
    const Json &errorRespuesta = json::campo(envio.respuesta, "error");
    const QString error = errorRespuesta.is_string() ? json::texto(errorRespuesta) : QString();
    // An ended session is not a refusal of the data either, whatever status it came with.
    if (error == kSesionExpirada || error == kSesionOtroDispositivo)
        return false;
    if (status >= 400)
        return true;
    // Below 400 the server must have said no itself: 200 with "ok" false and "error" "Sin
    // existencias" counts, "ok" false alone does not. This reads the decoded body and not
    // envio.respuesta, where _rechazo may have put a fallback text the server did not send.
    const Json &ok = json::campo(envio.decodificada, "ok");
    const Json &propio = json::campo(envio.decodificada, "error");
    return ok.is_boolean() && !ok.get<bool>() && propio.is_string() && !json::texto(propio).trimmed().isEmpty() &&
           !envio.decodificada.contains("status_code");
}

// Only peticion is moved out of llamada, because its hooks, texts and log line are needed after
// the wait and in the handlers. Exceptions from decoding or from alRecibir and alExito end in the
// same failure map as network ones.
QCoro::Task<Json> _solicitarMapa(LlamadaMapa llamada) {
    try {
        const RespuestaHttp reply = co_await _enviar(std::move(llamada.peticion));
        Json decodificada = _decodeResponse(reply);
        // Runs before success is judged, so the hook sees refused replies too.
        if (llamada.alRecibir)
            llamada.alRecibir(reply, decodificada);
        if (_pasaExito(llamada.exito, reply, decodificada)) {
            if (llamada.alExito)
                co_return llamada.alExito(decodificada, reply);
            co_return std::move(decodificada);
        }
        switch (llamada.rechazo) {
        case FormaRechazo::Rechazo:
            co_return _rechazo(decodificada, llamada.textoRechazo);
        case FormaRechazo::RespuestaOkFalse:
            co_return _respuestaOkFalse(std::move(decodificada), llamada.textoRechazo);
        // Gives the decoded body back unchanged, without forcing "ok" to false as the other two
        // forms do.
        case FormaRechazo::Respuesta:
            break;
        }
        co_return std::move(decodificada);
    } catch (const std::exception &e) {
        if (llamada.alFallar)
            llamada.alFallar(_textoExcepcion(e));
        co_return resultadoFallo(llamada, _textoExcepcion(e));
    } catch (...) {
        if (llamada.alFallar)
            llamada.alFallar(QStringLiteral("error desconocido"));
        co_return resultadoFallo(llamada, QStringLiteral("error desconocido"));
    }
}

namespace {

// From this size on a reply is parsed on the pool: a whole inventory would
// hold the window thread for a good part of a second.
constexpr qsizetype kCuerpoGrande = qsizetype(256) * 1024;

struct Decodificada {
    Json valor;
    bool rehusada = false;
};

// Runs on a pool thread for large replies, so it must not come to depend on window state such as
// the signed-in user.
Decodificada decodificar(const RespuestaHttp &reply) {
    Decodificada d;
    d.valor = _decodeResponse(reply, &d.rehusada);
    return d;
}

// The tenant filter reads the signed-in user, so it runs on the caller's thread.
ListaApi listaDeDecodificada(const RespuestaHttp &reply, Decodificada d, const LlamadaLista &llamada) {
    ListaApi resultado;
    Json &decodificada = d.valor;
    // A refused body is no answer at all, whatever the status said.
    if (d.rehusada || !_pasaExito(llamada.exito, reply, decodificada)) {
        resultado.error = json::textoDe(json::campo(decodificada, "error"), kRespuestaInvalida);
        return resultado;
    }
    // A successful reply whose list is missing or null is an empty list, not a failure: {"ok":
    // true} gives ok true and no rows.
    if (!decodificada.is_object() || !decodificada.contains(llamada.clave)) {
        resultado.ok = true;
        return resultado;
    }
    Json lista = std::move(decodificada[llamada.clave]);
    if (lista.is_null()) {
        resultado.ok = true;
        return resultado;
    }
    // Any other type under the key is an error and not an empty list. _leerLista catches this and
    // returns it as a failed list.
    if (!lista.is_array())
        throw std::runtime_error("type '" + std::string(lista.type_name()) + "' is not a list");
    resultado.filas =
        llamada.filtrarTenant ? filtrarTenantActual(std::move(lista), llamada.permitirSinTenant) : std::move(lista);
    resultado.ok = true;
    return resultado;
}

} // namespace

// Decodes on the calling thread whatever the size, and lets the exception for a value that is not
// a list through; _leerLista adds the pool and the catching.
ListaApi _listaDeRespuesta(const RespuestaHttp &reply, const LlamadaLista &llamada) {
    return listaDeDecodificada(reply, decodificar(reply), llamada);
}

ListaApi _listaFallida(const LlamadaLista &llamada, const QString &error) {
    if (!llamada.lineaLog.isEmpty())
        _log(llamada.lineaLog + error);
    ListaApi resultado;
    // The text stays as it was thrown, while the map road may pass it through
    // _mensajeErrorConexion or add a prefix.
    resultado.error = error;
    return resultado;
}

QCoro::Task<ListaApi> _leerLista(std::shared_ptr<const RespuestaHttp> reply, LlamadaLista llamada) {
    try {
        // A body of 262143 bytes is parsed right here; one of 262144 goes to the pool.
        if (reply->cuerpo.size() < kCuerpoGrande)
            co_return _listaDeRespuesta(*reply, llamada);
        // The lambda holds its own reference to the reply, so the bytes stay alive while the other
        // thread parses them.
        auto enPiscina = aparte::enOtroHilo<Decodificada>([reply] { return decodificar(*reply); });
        Decodificada d = co_await enPiscina;
        co_return listaDeDecodificada(*reply, std::move(d), llamada);
    } catch (const std::exception &e) {
        co_return _listaFallida(llamada, _textoExcepcion(e));
    } catch (...) {
        co_return _listaFallida(llamada, QStringLiteral("error desconocido"));
    }
}

QCoro::Task<ListaApi> _solicitarLista(LlamadaLista llamada) {
    std::shared_ptr<const RespuestaHttp> reply;
    try {
        // Sending has its own handlers because _leerLista already catches its own failures. Moving
        // only peticion leaves the log line in place for _listaFallida.
        reply = std::make_shared<const RespuestaHttp>(co_await _enviar(std::move(llamada.peticion)));
    } catch (const std::exception &e) {
        co_return _listaFallida(llamada, _textoExcepcion(e));
    } catch (...) {
        co_return _listaFallida(llamada, QStringLiteral("error desconocido"));
    }
    auto lectura = _leerLista(std::move(reply), std::move(llamada));
    co_return co_await lectura;
}

// Percent-encoding leaves dots alone, and "." or ".." as a segment would be resolved away and
// point to another route; an empty one would leave a hole in the path. Other text is escaped
// whole: "A/B 1" becomes "A%2FB%201".
std::optional<QString> _segmento(const QString &identificador) {
    if (identificador.isEmpty() || identificador == QLatin1String(".") || identificador == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(identificador));
}

// Fills each {} in order: "/x/{}/y/{}" with 7 and "a b" gives "/x/7/y/a%20b". An identifier that
// _segmento refuses, one too few or one too many marks the route as refused, and _enviar then
// throws before sending.
Ruta _ruta(const QString &patron, std::initializer_list<Identificador> identificadores) {
    Ruta ruta;
    const auto *siguiente = identificadores.begin();
    qsizetype desde = 0;
    for (qsizetype hueco = patron.indexOf(QLatin1String("{}")); hueco >= 0;
         hueco = patron.indexOf(QLatin1String("{}"), desde)) {
        ruta.texto += QStringView(patron).mid(desde, hueco - desde);
        // The search goes on in the pattern and not in the text built so far, so an identifier
        // cannot add a hole of its own.
        desde = hueco + 2;
        const std::optional<QString> segmento =
            siguiente != identificadores.end() ? _segmento(siguiente++->texto) : std::nullopt;
        if (!segmento)
            ruta.rehusada = true;
        else
            ruta.texto += *segmento;
    }
    ruta.texto += QStringView(patron).mid(desde);
    if (siguiente != identificadores.end())
        ruta.rehusada = true;
    return ruta;
}

QByteArray _codificarQuery(const Query &query) {
    QByteArrayList partes;
    auto componente = [](const QString &s) {
        // Form encoding, where a space becomes a plus and a real plus is escaped: "a b+c" gives
        // "a+b%2Bc". Replacing after the escaping is unambiguous, because a "%20" typed by the
        // user is already "%2520".
        return QUrl::toPercentEncoding(s, "*").replace("%20", "+");
    };
    for (const auto &[clave, valor] : query)
        partes << componente(clave) + '=' + componente(valor);
    return partes.join('&');
}

QString _textoExcepcion(const std::exception &e) { return QString::fromUtf8(e.what()); }

void _log(const QString &linea) {
    if (salidaLog()) {
        salidaLog()(linea);
        return;
    }
    std::fputs(linea.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed on each line, so the log is not left in the buffer if the program ends abruptly.
    std::fflush(stdout);
}

// Passing an empty function sends the log back to stdout.
void _fijarSalidaLog(std::function<void(const QString &)> salida) { salidaLog() = std::move(salida); }

void _fijarEscalaLimites(double factor) { escalaLimites() = factor; }

} // namespace ApiService
