#pragma once

// Failed PIN entries per user on this PC, kept in the preferences with the
// time of the last one, so closing the program resets nothing. Past the
// pharmacy's limit the user waits before the next try: 30 seconds, twice as
// long after each further failure, at most 15 minutes. A correct PIN clears
// the count.

#include "core/json.h"

#include <QString>

#include <chrono>

class IntentosPin final {
public:
    IntentosPin() = delete;

    static constexpr int kLimitePredeterminado = 5;
    static constexpr std::chrono::seconds kPrimeraEspera{30};
    static constexpr std::chrono::seconds kEsperaMaxima{15 * 60};

    static QString _key();

    // Failures allowed before the first wait: "intentos_permitidos" (1 to 10)
    // of the pharmacy's cached security settings while "bloquear_tras_intentos"
    // is on; 5 when nothing usable is cached. Switching the lock off keeps the
    // default limit: the local digests would otherwise be open to guessing.
    static int limite(qint64 farmaciaId);
    static int limiteDeModulo(const Json &seguridad);

    // The wait after `fallidos` failures under `limite`: none below it.
    static std::chrono::seconds esperaTras(int fallidos, int limite);
    // Seconds `clave` must still wait; 0 when it may try.
    static qint64 segundosDeEspera(const QString &clave, int limite);
    static int fallidos(const QString &clave);
    static void registrarFallo(const QString &clave);
    static void limpiar(const QString &clave);
    static void olvidarTodos();

    // "45 s", "2 min", "1 min 30 s".
    static QString textoEspera(qint64 segundos);
};
