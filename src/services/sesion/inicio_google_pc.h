#pragma once

// One desktop sign-in with Google: the authorization-code flow for installed
// programs with PKCE (S256) and a redirect to a listener on 127.0.0.1. The
// system browser does the talking to Google; the code, the verifier and the
// redirect address go to the central server, which answers as the password
// sign-in does. Nothing of an attempt is stored or logged.

#include "core/espera_unica.h"
#include "core/json.h"
#include "core/lector_peticion_http.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class ServidorHttpLocal;

class InicioGooglePc final : public QObject {
    Q_OBJECT
public:
    // Opens an address in the system's browser; false when that failed.
    using AbridorUrl = std::function<bool(const QUrl &)>;
    static bool _abrirUrlSistema(const QUrl &direccion);

    static constexpr qsizetype limitePeticion = 16 * 1024;
    // Longer error texts from the redirect are cut.
    static constexpr qsizetype largoMaximoError = 200;

    struct Opciones {
        std::chrono::milliseconds limiteRespuesta{120000};
        std::chrono::milliseconds limiteConexion{5000};
        AbridorUrl abrirUrl = &InicioGooglePc::_abrirUrlSistema;
    };

    enum class Desenlace {
        aceptado,  // the server signed the user in: `respuesta` is its reply
        rechazado, // the server refused the code: `mensaje` is its error
        fallido,   // the attempt failed before the exchange: `mensaje` says why
        cancelado, // the attempt was destroyed while it ran
    };
    struct Resultado {
        Desenlace desenlace = Desenlace::cancelado;
        Json respuesta;
        QString mensaje;
    };

    explicit InicioGooglePc(QObject *parent = nullptr);
    InicioGooglePc(Opciones opciones, QObject *parent = nullptr);
    // Closes the listener; a running attempt ends as cancelled.
    ~InicioGooglePc() override;

    // One attempt with the (not empty) client id the server gave; a second
    // call while one runs ends at once as cancelled. The listener is closed
    // when the attempt ends, whatever the outcome.
    QCoro::Task<Resultado> iniciar(QString clientId);

    // The listener's port while it listens, else 0.
    quint16 puerto() const;

    static QString _base64UrlSinRelleno(QByteArrayView bytes);
    // 64 random bytes: 86 characters.
    static QString _crearCodeVerifier();
    // The SHA-256 digest of the verifier: 43 characters.
    static QString _crearCodeChallenge(const QString &verifier);
    // 32 letters and digits.
    static QString _nonceGoogle();
    static QUrl _direccionAutorizacion(const QString &clientId, const QString &redirectUri, const QString &state,
                                       const QString &codeChallenge);

private:
    enum class Llegada { respuesta, tiempo, cancelado };
    struct Fin {
        Llegada llegada = Llegada::cancelado;
        ParesFormulario respuesta;
    };

    // The reply to one request on the listener; a redirect of this attempt
    // completes the wait.
    QByteArray _escucharRespuestaGoogle(const PeticionHttp &peticion);
    void cerrarListener();

    Opciones _opciones;
    std::unique_ptr<ServidorHttpLocal> _listener;
    QString _state;
    EsperaUnica<Fin> _espera;
    bool _enCurso = false;
};
