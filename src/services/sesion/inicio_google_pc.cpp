/*
 * Runs a Google sign-in through the system browser and a listener that exists for that one
 * attempt. The coroutine opens a loopback port, sends the browser to Google with a fresh state and
 * a code challenge, and suspends on a wait. That wait ends when the listener's handler passes on
 * the redirect, when the timer fires or when the object is destroyed. The code received is then
 * exchanged through ApiService together with the verifier. The handler and the coroutine share the
 * state, the listener and the wait, so these must be ready before the browser opens.
 */
#include "services/sesion/inicio_google_pc.h"

#include "core/servidor_http_local.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_sesion.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

const QString kRutaRedirect = QStringLiteral("/google-auth");
const QString kPrefijoFallo = QStringLiteral("No se pudo iniciar con Google: ");

// The first value under `clave`, trimmed; empty when absent.
QString valorDe(const ParesFormulario &pares, QLatin1String clave) {
    // The first match wins, so a repeated parameter cannot override an earlier one. Callers cannot
    // tell an absent value from a blank one.
    for (const auto &[nombre, valor] : pares) {
        if (nombre == clave)
            return valor.trimmed();
    }
    return {};
}

// Text from the redirect shown to the user: one line, of a sane length.
QString textoAcotado(QString texto) {
    // Control characters become spaces first, so that simplified() can merge them: "a", two bell
    // characters and "b" come out as "a b". The cut comes last and so applies to the cleaned text.
    for (QChar &c : texto) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return texto.simplified().left(InicioGooglePc::largoMaximoError);
}

// The message as the user reads it, without the name of the kind of failure.
InicioGooglePc::Resultado fallo(const QString &mensaje) {
    return {.desenlace = InicioGooglePc::Desenlace::fallido, .mensaje = kPrefijoFallo + mensaje};
}

// The page the browser shows. Nothing of the request goes into it.
QByteArray paginaRespuesta(const QString &mensaje) {
    // The message is inserted without HTML escaping, so pass fixed text only. A percent sign
    // followed by a digit elsewhere in the markup would also be taken as a place for arg().
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Boticel PC</title>"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>"
        "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
        "background:#E8F1FF;font-family:Segoe UI,Arial,sans-serif\">"
        "<div style=\"background:#FFFFFF;border-radius:20px;padding:32px 40px;max-width:440px;text-align:center;"
        "box-shadow:0 10px 30px rgba(15,23,42,0.12)\">"
        "<h1 style=\"color:#1D4ED8;margin:0 0 12px\">Boticel PC</h1>"
        "<p style=\"color:#0F172A;font-size:16px;margin:0\">%1</p></div></body></html>")
                             .arg(mensaje);
    return html.toUtf8();
}

constexpr QByteArrayView kTipoHtml = "text/html; charset=utf-8";

} // namespace

bool InicioGooglePc::_abrirUrlSistema(const QUrl &direccion) {
    return QDesktopServices::openUrl(direccion);
}

InicioGooglePc::InicioGooglePc(QObject *parent) : InicioGooglePc(Opciones{}, parent) {}

InicioGooglePc::InicioGooglePc(Opciones opciones, QObject *parent)
    : QObject(parent), _opciones(std::move(opciones)) {}

InicioGooglePc::~InicioGooglePc() {
    cerrarListener();
    // The waiter resumes later, from the event loop, and sees this is gone.
    _espera.completar(Fin{});
}

// Gives 0 until a first attempt has created a listener. Closing does not discard the listener
// object, so afterwards the answer is whatever that object reports.
quint16 InicioGooglePc::puerto() const {
    return _listener ? _listener->puerto() : 0;
}

void InicioGooglePc::cerrarListener() {
    if (_listener)
        _listener->cerrar();
}

// The URL alphabet lets the result travel in a query unchanged: the bytes FB FF give "-_8", where
// plain Base64 gives "+/8=".
QString InicioGooglePc::_base64UrlSinRelleno(QByteArrayView bytes) {
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString InicioGooglePc::_crearCodeVerifier() {
    QByteArray bytes(64, Qt::Uninitialized);
    // Fills 64 bytes as 16 words of 32 bits. The size must stay a multiple of 4, or the last bytes
    // would remain uninitialized. Encoded, they give 86 characters, within the 43 to 128 that PKCE
    // allows.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return _base64UrlSinRelleno(bytes);
}

// The hash covers the verifier's text, not the random bytes behind it, because the text is what is
// sent at the exchange. The 32-byte digest becomes 43 characters.
QString InicioGooglePc::_crearCodeChallenge(const QString &verifier) {
    return _base64UrlSinRelleno(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString InicioGooglePc::_nonceGoogle() {
    static constexpr QLatin1String alfabeto("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    static_assert(alfabeto.size() == 62);
    // Bytes from 248 up are drawn again, so every character is equally likely.
    constexpr quint32 tope = 256 - 256 % 62;
    QString state;
    while (state.size() < 32) {
        const quint32 byte = QRandomGenerator::system()->generate() & 0xFF;
        // The limit is 248, four full rounds of 62. Byte 247 gives index 61, the character "9";
        // 248 would start a fifth, incomplete round and favour the first letters.
        if (byte < tope)
            state += alfabeto[byte % 62];
    }
    return state;
}

QUrl InicioGooglePc::_direccionAutorizacion(const QString &clientId, const QString &redirectUri,
                                            const QString &state, const QString &codeChallenge) {
    const ApiService::Query query{
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    // The query is already percent-encoded, so the address is parsed as encoded text and the
    // redirect address inside it keeps its escapes.
    return QUrl::fromEncoded("https://accounts.google.com/o/oauth2/v2/auth?" + ApiService::_codificarQuery(query),
                             QUrl::StrictMode);
}

QByteArray InicioGooglePc::_escucharRespuestaGoogle(const PeticionHttp &peticion) {
    if (peticion.ruta != kRutaRedirect.toLatin1())
        return respuestaHttp(404);
    // Any local program or web page can reach this port: only a redirect
    // carrying this attempt's state may end or steer it.
    const std::optional<ParesFormulario> pares = paresFormulario(peticion.query);
    // The empty check matters: the state is cleared between attempts and a missing parameter also
    // reads as empty, so without it the two would match.
    if (!pares || _state.isEmpty() || valorDe(*pares, QLatin1String("state")) != _state)
        return respuestaHttp(400,
                             paginaRespuesta(QStringLiteral("Esta respuesta no corresponde al inicio de sesion en "
                                                            "curso. Vuelve a Boticel PC.")),
                             kTipoHtml);

    QString mensaje = QStringLiteral("Google respondio correctamente. Ya puedes volver a la aplicacion.");
    if (!valorDe(*pares, QLatin1String("error")).isEmpty())
        mensaje = QStringLiteral("Google no completo el inicio de sesion. Vuelve a Boticel PC para ver el motivo.");
    else if (valorDe(*pares, QLatin1String("code")).isEmpty())
        mensaje = QStringLiteral("Google no entrego un codigo de acceso. Vuelve a Boticel PC para ver el motivo.");
    // The waiter resumes from the event loop, not inside this call, so the page below can still be
    // returned. Only listening stops here; the full close comes when the attempt ends.
    _espera.completar(Fin{.llegada = Llegada::respuesta, .respuesta = *pares});
    _listener->dejarDeEscuchar();
    return respuestaHttp(200, paginaRespuesta(mensaje), kTipoHtml);
}

QCoro::Task<InicioGooglePc::Resultado> InicioGooglePc::iniciar(QString clientId) {
    // One attempt at a time per object.
    if (_enCurso)
        co_return Resultado{};
    _enCurso = true;
    const QPointer<InicioGooglePc> yo(this);
    // Whatever way the attempt ends, its listener goes with it.
    struct Cierre {
        QPointer<InicioGooglePc> intento;
        // Runs on every co_return. If the object is already gone, the pointer is null and nothing
        // is touched.
        ~Cierre() {
            if (intento) {
                intento->cerrarListener();
                intento->_state.clear();
                intento->_enCurso = false;
            }
        }
    } cierre{yo};

    _espera = EsperaUnica<Fin>();
    _listener = std::make_unique<ServidorHttpLocal>(
        [this](const PeticionHttp &peticion, const QHostAddress &) { return _escucharRespuestaGoogle(peticion); },
        ServidorHttpLocal::Opciones{
            .limiteConexion = _opciones.limiteConexion,
            .limites = {.encabezados = limitePeticion, .cuerpo = 0},
            .peerPermitido = [](const QHostAddress &peer) { return peer.isLoopback(); },
            .revisar =
                [](const PeticionHttp &peticion) {
                    return peticion.metodo == "GET" ? QByteArray() : respuestaHttp(405, {}, {}, "Allow: GET\r\n");
                },
        });
    // Port 0 lets the system pick a free one, so the redirect address can only be built after this
    // succeeds.
    if (!_listener->escuchar(QHostAddress(QHostAddress::LocalHost), 0))
        co_return fallo(QStringLiteral("No se pudo escuchar la respuesta de Google en este equipo (") +
                        _listener->textoError() + QLatin1Char(')'));
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1%2").arg(_listener->puerto()).arg(kRutaRedirect);

    // Set before the browser opens, since the handler refuses every redirect while the state is
    // empty.
    _state = _nonceGoogle();
    // The verifier stays in this coroutine until the exchange; the browser only gets its hash.
    const QString verifier = _crearCodeVerifier();
    const QUrl autorizacion = _direccionAutorizacion(clientId.trimmed(), redirectUri, _state,
                                                     _crearCodeChallenge(verifier));

    // A copy: the opener may end this attempt.
    const AbridorUrl abrir = _opciones.abrirUrl;
    const bool abierta = abrir && abrir(autorizacion);
    // The opener may have destroyed this object, so this check precedes any further use of
    // members.
    if (!yo)
        co_return Resultado{};
    if (!abierta)
        co_return fallo(QStringLiteral("No se pudo abrir el navegador."));

    // The time limit starts once the browser has opened. The timer holds its own copy of the wait,
    // so one left from an earlier attempt does not end a newer one.
    QTimer::singleShot(_opciones.limiteRespuesta, this,
                       [espera = _espera]() mutable { espera.completar(Fin{.llegada = Llegada::tiempo}); });
    const Fin fin = co_await _espera;
    if (!yo || fin.llegada == Llegada::cancelado)
        co_return Resultado{};
    if (fin.llegada == Llegada::tiempo)
        co_return fallo(QStringLiteral("No se recibio respuesta de Google. Si ves redirect_uri_mismatch, agrega este "
                                       "redirect en Google Cloud: ") +
                        redirectUri);

    const QString error = valorDe(fin.respuesta, QLatin1String("error"));
    // An error is handled before the code is looked for. With "access_denied" and no description,
    // the raw error name is shown; otherwise the description replaces it.
    if (!error.isEmpty()) {
        const QString descripcion = textoAcotado(valorDe(fin.respuesta, QLatin1String("error_description")));
        co_return fallo(descripcion.isEmpty() ? QStringLiteral("Google regreso error: ") + textoAcotado(error)
                                              : descripcion);
    }
    if (valorDe(fin.respuesta, QLatin1String("state")) != _state)
        co_return fallo(QStringLiteral("La respuesta de Google no coincide con esta sesion."));
    const QString code = valorDe(fin.respuesta, QLatin1String("code"));
    if (code.isEmpty())
        co_return fallo(
            QStringLiteral("Google no regreso codigo de acceso. Revisa el OAuth Client ID para escritorio."));

    // The redirect address must be the same one sent in the authorization request, as Google
    // compares them.
    Json respuesta = co_await ApiService::loginGoogleDesktopCode(code, verifier, redirectUri);
    if (!yo)
        co_return Resultado{};
    if (ApiService::okVerdadero(respuesta))
        co_return Resultado{.desenlace = Desenlace::aceptado, .respuesta = std::move(respuesta)};
    // This refers into the reply, so the message is copied out before the reply is moved into the
    // result.
    const Json &errorServidor = json::campo(respuesta, "error");
    QString mensaje =
        errorServidor.is_null() ? QStringLiteral("No se pudo iniciar con Google.") : json::texto(errorServidor);
    co_return Resultado{.desenlace = Desenlace::rechazado, .respuesta = std::move(respuesta), .mensaje = mensaje};
}
