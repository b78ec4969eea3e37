#pragma once

// The program's one way to the geocoding service (address search and reverse
// lookup). All requests share one throttle, at most one a second as the
// public service's usage policy asks, and a small cache of answers, so the
// same question is not sent twice.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrlQuery>

struct RespuestaGeo {
    int status = 0;
    Json cuerpo; // decoded for a 200, null otherwise
};

namespace geocodificacion {

inline constexpr int kIntervaloMs = 1000;
inline constexpr int kRespuestasGuardadas = 32;
inline constexpr int kLimiteMs = 12000;

// One GET of `ruta` ("/search", "/reverse") with `query`, after waiting its
// turn. Throws when no reply came (time-out, no connection) or when a 200's
// body is not JSON. A 200's answer is kept and given again without asking.
QCoro::Task<RespuestaGeo> pedir(QString ruta, QUrlQuery query);

// For tests: forgets the kept answers and the last request's time, and sets
// the spacing between requests.
void _reiniciar(int intervaloMs = kIntervaloMs);

} // namespace geocodificacion
