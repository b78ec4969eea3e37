#pragma once

// Where each test of a program is recorded, for the program's main to find
// (see support/principal_pruebas.h).

namespace pruebas {

using Principal = int (*)(int argc, char **argv);

// Records the test of a file under the file's name (test_dinero for
// tests/core/test_dinero.cpp).
bool registrar(const char *archivo, Principal principal);

// Under Wine, ends the program with the test run's result at once: there
// the teardown that follows (the application, its network and pool
// threads) at times crashes or hangs after every test has passed. Elsewhere
// it returns the result, and the teardown runs and is checked.
int terminarBajoWine(int resultado);

} // namespace pruebas
