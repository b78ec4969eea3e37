#pragma once

// Small helpers shared by the tests.

#include "core/json.h"
#include "support/esperas.h"
#include "support/json_compare.h"
#include "support/stand_in_server.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace testenv {

// Starts `server` and points this process's server routines at it, with time
// limits scaled by `escalaLimites` (1.0 keeps the real ones).
bool usarServidor(StandInServer &server, double escalaLimites = 1.0);

// Points the routines at a loopback port where nothing listens.
void usarServidorApagado();

// Starts every call at once and, once all have ended, gives in the same order
// each one's result and the milliseconds from the common start to its end,
// so a table of time limits costs its longest row, not the sum of its rows.
using Llamada = std::function<QCoro::Task<Json>()>;
std::vector<std::pair<Json, qint64>> medirALaVez(const std::vector<Llamada> &llamadas);

} // namespace testenv
