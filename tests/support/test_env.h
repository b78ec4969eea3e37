#pragma once

// Small helpers shared by the tests.

#include "support/json_compare.h"
#include "support/stand_in_server.h"

#include <QString>

namespace testenv {

// Starts `server` and points this process's server routines at it, with time
// limits scaled by `escalaLimites` (1.0 keeps the real ones).
bool usarServidor(StandInServer &server, double escalaLimites = 1.0);

// Points the routines at a loopback port where nothing listens.
void usarServidorApagado();

} // namespace testenv
