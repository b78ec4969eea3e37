/*
 * Reduces an HTTP reply, or the text of a failed exchange, to a JSON object and a readable
 * message. Decoding tries the raw bytes as JSON, then lenient UTF-8, then the declared character
 * set; what parses goes on to the session check for 401 and 403, and what does not is described by
 * its status and body text. Message choice rests on substring tests over lower-cased text, so the
 * order of the tests decides which message wins.
 */
#include "services/api/api_respuesta.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <array>

namespace ApiService {

namespace {

bool contieneAlguno(const QString &texto, std::initializer_list<const char *> palabras) {
    for (const char *p : palabras) {
        if (texto.contains(QLatin1String(p)))
            return true;
    }
    return false;
}

// Parses text as JSON; a discarded value when it is not JSON or nests too deep.
Json parsear(const QString &texto, bool &profundo) {
    bool esteProfundo = false;
    Json valor = json::desdeBytes(texto.toUtf8(), &esteProfundo);
    // The flag is only ever raised, so a too-deep verdict from an earlier reading survives a later
    // one.
    profundo = profundo || esteProfundo;
    return valor;
}

Json mapaDeFallo(int status, const QString &error) {
    return Json{{"ok", false}, {"status_code", status}, {"error", error}};
}

// The body decoded by the character set its content-type names, strictly:
// nothing when the bytes are not valid in that set.
std::optional<QString> decodificarEstricto(const RespuestaHttp &reply) {
    // Lower-casing covers the charset name too: `text/html; charset="ISO-8859-1"; x` is cut at the
    // semicolon, trimmed and unquoted to `iso-8859-1`.
    const QByteArray tipo = reply.encabezado("content-type").toLower();
    QByteArray charset;
    const qsizetype pos = tipo.indexOf("charset=");
    if (pos >= 0) {
        charset = tipo.mid(pos + 8);
        const qsizetype fin = charset.indexOf(';');
        if (fin >= 0)
            charset = charset.left(fin);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
    }

    // A default-constructed decoder is invalid, so a missing charset and a name Qt does not know
    // both reach the fallback below: UTF-8 for JSON, Latin-1 for the rest.
    QStringDecoder decoder;
    if (!charset.isEmpty())
        decoder = QStringDecoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        const bool json = tipo.contains("application/json");
        decoder = QStringDecoder(json ? QStringConverter::Utf8 : QStringConverter::Latin1,
                                 QStringDecoder::Flag::Stateless);
    }
    QString texto = decoder.decode(reply.cuerpo);
    if (decoder.hasError())
        return std::nullopt;
    return texto;
}

// A copy that keeps every key in its place, overwriting "ok", "status_code"
// and "error" where present and appending them in that order where absent.
Json conSesionCerrada(Json mapa, int status, const QString &error) {
    if (!mapa.is_object())
        mapa = Json::object();
    mapa["ok"] = false;
    mapa["status_code"] = status;
    mapa["error"] = error;
    return mapa;
}

} // namespace

Json _decodeResponse(const RespuestaHttp &reply, bool *rehusada) {
    if (rehusada)
        *rehusada = false;
    auto rehusar = [&](const QString &error) {
        if (rehusada)
            *rehusada = true;
        return mapaDeFallo(reply.status, error);
    };
    // Tested before parsing, so an oversized body costs no parse.
    if (reply.cuerpo.size() > kTamanoMaximoRespuesta)
        return rehusar(kRespuestaDemasiadoGrande);

    // Bytes that parse as they stand are valid UTF-8 and read the same as
    // their decoded text would; anything else takes the text's road.
    bool profundo = false;
    Json valor = json::desdeBytes(reply.cuerpo, &profundo);
    // Too-deep nesting stops the retries. fromUtf8 turns invalid bytes into replacement
    // characters, so a stray byte inside a string no longer blocks the parse.
    if (valor.is_discarded() && !profundo)
        valor = parsear(QString::fromUtf8(reply.cuerpo), profundo);
    if (valor.is_discarded() && !profundo) {
        // UTF-16 bodies, for example, get this far, since their zero bytes are not JSON in the
        // first two readings.
        if (const std::optional<QString> estricto = decodificarEstricto(reply))
            valor = parsear(*estricto, profundo);
    }
    if (profundo)
        return rehusar(kRespuestaInvalida);
    if (valor.is_discarded())
        return mapaDeFallo(reply.status, _mensajeErrorServidor(reply));

    Json mapa;
    if (valor.is_object()) {
        mapa = std::move(valor);
    } else {
        // Callers can rely on an object: a bare `[1,2]` with status 200 becomes "ok" false,
        // "status_code" 200, "data" `[1,2]` and the invalid-reply text.
        mapa = Json::object();
        mapa["ok"] = false;
        mapa["status_code"] = reply.status;
        mapa["data"] = std::move(valor);
        mapa["error"] = kRespuestaInvalida;
    }
    return _normalizarRespuestaSesion(reply, std::move(mapa));
}

Json _normalizarRespuestaSesion(const RespuestaHttp &reply, Json mapa) {
    if (reply.status != 401 && reply.status != 403)
        return mapa;
    QStringList partes;
    for (const char *clave : {"error", "message", "mensaje", "detalle", "codigo", "code"})
        partes << json::textoDe(json::campo(mapa, clave)).toLower();
    const QString texto = partes.join(QLatin1Char(' '));

    // A wrong PIN must be ruled out first: its message may also mention a session or token, and
    // would then be reported as a closed session.
    if (contieneAlguno(texto, {"pin_incorrecto", "pin incorrecto", "pin inválido", "pin invalido"}))
        return mapa;
    // Goes before the general words, because "otra sesion" also contains "sesion". A 403 saying
    // "No tienes permiso" matches neither list and comes back unchanged.
    if (contieneAlguno(texto, {"otro dispositivo", "otra sesion", "otra sesi"}))
        return conSesionCerrada(std::move(mapa), reply.status, kSesionOtroDispositivo);
    if (contieneAlguno(texto, {"token", "expir", "sesion", "sesi", "unauth", "forbidden"}))
        return conSesionCerrada(std::move(mapa), reply.status, kSesionExpirada);
    return mapa;
}

QString _mensajeErrorServidor(const RespuestaHttp &reply) {
    const QString cuerpo = QString::fromUtf8(reply.cuerpo).trimmed();
    const QString bajo = cuerpo.toLower();
    const int status = reply.status;

    // The 522 to 524 tests must precede the general 5xx one, which would otherwise take them.
    // Their body phrases count under any status: a 502 containing "error code: 524" gets this
    // text.
    if (status == 524 || contieneAlguno(bajo, {"error code: 524", "a timeout occurred"}))
        return QStringLiteral("La IA tardo demasiado en responder. Intenta otra vez con fotos claras y cercanas.");
    if (status == 522 || status == 523 || contieneAlguno(bajo, {"connection timed out", "origin is unreachable"}))
        return QStringLiteral("Sin conexión a internet. Revisa internet o espera a que el servidor vuelva.");
    if (status >= 500)
        return QStringLiteral("El servidor no pudo procesar la solicitud. Intenta de nuevo en unos minutos.");
    if (status == 401 || status == 403) {
        if (contieneAlguno(bajo, {"otro dispositivo", "otra sesion", "otra sesi"}))
            return kSesionOtroDispositivo;
        if (contieneAlguno(bajo, {"token", "expir", "sesion", "sesi"}))
            return kSesionExpirada;
        return status == 403 ? QStringLiteral("No tienes permiso para realizar esta accion.")
                             : QStringLiteral("No autorizado. Vuelve a iniciar sesion.");
    }
    if (cuerpo.isEmpty())
        return kRespuestaInvalida;

    // Tags become blanks, not nothing, so words on either side do not join: `<h1>Not  Found</h1>`
    // ends as "Not Found".
    static const QRegularExpression etiqueta(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QString limpio = cuerpo;
    limpio.replace(etiqueta, QStringLiteral(" "));
    limpio.replace(blancos, QStringLiteral(" "));
    limpio = limpio.trimmed();
    if (limpio.isEmpty())
        return kRespuestaInvalida;
    // A text of 180 characters is returned whole; one of 181 becomes its first 180 plus "...".
    if (limpio.size() <= 180)
        return limpio;
    return limpio.left(180) + QStringLiteral("...");
}

bool okVerdadero(const Json &respuesta) {
    const Json &ok = json::campo(respuesta, "ok");
    // The type is tested first because get<bool> throws on a value of another type.
    return ok.is_boolean() && ok.get<bool>();
}

bool _esErrorConexion(const QString &error) {
    const QString bajo = error.toLower();
    return contieneAlguno(bajo, {"socketexception", "timeoutexception", "clientexception", "connection refused",
                                 "connection reset", "connection timed out", "connection closed",
                                 "failed host lookup", "network is unreachable",
                                 "no address associated with hostname", "xmlhttprequest error"});
}

QString _mensajeErrorConexion(const QString &error, const QString &fallback) {
    // The connection test sees the raw text, so "SocketException: x" gives the offline message.
    // Otherwise " PIN malo " is returned trimmed, while a blank text or the word "null" gives the
    // fallback.
    if (_esErrorConexion(error))
        return kTextoSinConexion;
    const QString texto = error.trimmed();
    if (!texto.isEmpty() && texto != QLatin1String("null"))
        return texto;
    return fallback;
}

} // namespace ApiService
