#pragma once

// Where each test of a program is recorded, for the program's main to find
// (see support/principal_pruebas.h).

#include "core/reloj.h"

namespace pruebas {

using Principal = int (*)(int argc, char **argv);

// Records the test of a file under the file's name (test_dinero for
// tests/core/test_dinero.cpp).
bool registrar(const char *archivo, Principal principal);

// The clock the program's test runs under: BOTICEL_RELOJ_PRUEBAS, a local
// instant that stays fixed ("2026-12-31T23:59:59", or a time of today,
// "00:01" or "23:59:58"); empty, the system clock, when it is unset. A
// test that pins the clock for a while gives this one back afterwards.
reloj::Fuente relojDelPrograma();

} // namespace pruebas
