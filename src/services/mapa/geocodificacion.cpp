/*
 * Sends geocoding requests one at a time at a set spacing and remembers the latest good answers. A
 * call looks in the cache, reserves a departure time, waits for it, looks in the cache again and
 * only then goes to the network. The cache, the clock and the next free time live in one static
 * state that all calls share. Nothing here takes a lock, so calls must come from a single thread.
 */
#include "services/mapa/geocodificacion.h"

#include "core/app_config.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace geocodificacion {

namespace {

struct Estado {
    QElapsedTimer reloj;
    // When, on `reloj`, the next request may go out.
    qint64 siguiente = 0;
    int intervaloMs = kIntervaloMs;
    // Oldest first.
    QList<std::pair<QString, RespuestaGeo>> guardadas;
    QPointer<QNetworkAccessManager> red;
};

// The clock starts at the first use and is not restarted by _reiniciar, so reserved times are
// comparable for the whole run.
Estado &estado() {
    static Estado e;
    if (!e.reloj.isValid())
        e.reloj.start();
    return e;
}

// The program's own: replies outlive the view that asked for them.
QNetworkAccessManager *red() {
    Estado &e = estado();
    // The application owns the manager. If it was destroyed with an earlier application, the
    // pointer is null and a new one is made.
    if (!e.red)
        e.red = new QNetworkAccessManager(QCoreApplication::instance());
    return e.red;
}

std::optional<RespuestaGeo> guardada(const QString &clave) {
    auto &lista = estado().guardadas;
    for (qsizetype i = 0; i < lista.size(); ++i) {
        if (lista[i].first == clave) {
            // A hit moves to the end of the list, so the entry at the front, which guardar drops
            // first, is the one unused for longest.
            auto entrada = lista.takeAt(i);
            lista.append(entrada);
            return entrada.second;
        }
    }
    return std::nullopt;
}

void guardar(const QString &clave, const RespuestaGeo &respuesta) {
    auto &lista = estado().guardadas;
    lista.append({clave, respuesta});
    while (lista.size() > kRespuestasGuardadas)
        lista.removeFirst();
}

// The wait before a new request, its slot reserved at once so requests that
// wait together go out one interval apart.
qint64 reservarTurno() {
    Estado &e = estado();
    const qint64 ahora = e.reloj.elapsed();
    // Idle time earns no credit: a free time already past counts as now. With a spacing of 1000,
    // three calls at 5000 wait 0, 1000 and 2000, and the next free time becomes 8000.
    const qint64 salida = std::max(ahora, e.siguiente);
    e.siguiente = salida + e.intervaloMs;
    return salida - ahora;
}

// A coarse timer may fire a little early; the spacing is a lower bound.
QCoro::Task<> esperar(qint64 ms) {
    // The timer lives in the coroutine's frame, so it lasts exactly as long as the wait.
    QTimer reloj;
    reloj.setTimerType(Qt::PreciseTimer);
    reloj.setSingleShot(true);
    reloj.start(std::chrono::milliseconds(ms));
    co_await qCoro(&reloj, &QTimer::timeout);
}

} // namespace

QCoro::Task<RespuestaGeo> pedir(QString ruta, QUrlQuery query) {
    QUrl url(AppConfig::baseGeocodificacion() + ruta);
    url.setQuery(query);
    // The full address is the key, so the same parameters in another order count as another
    // question.
    const QString clave = url.toString(QUrl::FullyEncoded);
    if (std::optional<RespuestaGeo> r = guardada(clave))
        co_return *r;
    if (const qint64 espera = reservarTurno(); espera > 0) {
        co_await esperar(espera);
        // Asked and answered while this one waited.
        if (std::optional<RespuestaGeo> r = guardada(clave))
            co_return *r;
    }

    QNetworkRequest peticion(url);
    peticion.setRawHeader("Accept", "application/json");
    peticion.setRawHeader("User-Agent", AppConfig::mapsUserAgent().toUtf8());
    // Owned by this coroutine, so the reply is released on every way out, including the throws
    // below.
    std::unique_ptr<QNetworkReply> respuesta(red()->get(peticion));
    QPointer<QNetworkReply> vigilada(respuesta.get());
    // The limit runs from the sending and leaves out the wait for a turn. With the reply as its
    // context, the timer does nothing once the reply is gone.
    QTimer::singleShot(kLimiteMs, respuesta.get(), [vigilada] {
        if (vigilada)
            vigilada->abort();
    });
    co_await qCoro(respuesta.get()).waitForFinished();
    const int status = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status means that no answer arrived, as after a time-out or a failed connection.
    if (status == 0)
        throw std::runtime_error(respuesta->errorString().toStdString());
    // A status other than 200 is returned to the caller with a null body and is not kept, so the
    // same question goes out again next time.
    RespuestaGeo r{status, Json()};
    if (status == 200) {
        r.cuerpo = json::desdeBytes(respuesta->readAll());
        if (r.cuerpo.is_discarded())
            throw std::runtime_error("la respuesta no es JSON");
        guardar(clave, r);
    }
    co_return r;
}

// Calls already waiting keep the delay they were given; only later reservations see the new
// spacing.
void _reiniciar(int intervaloMs) {
    Estado &e = estado();
    e.guardadas.clear();
    e.siguiente = 0;
    e.intervaloMs = intervaloMs;
}

} // namespace geocodificacion
