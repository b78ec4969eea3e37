#pragma once

// Sends the pending rows of the offline sales store to the server, one by
// one, and records each outcome in the store. One pass at a time.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>

class SincronizadorVentas final {
public:
    SincronizadorVentas() = delete;

    struct Opciones {
        // Stop at the first row the server did not answer (no connection, a
        // time-out, a 5xx): the rows after it wait for the next pass.
        bool detenerSinConexion = false;
    };

    // Sends the current pharmacy's pending rows, and those stored without a
    // pharmacy, in queue order, each with its own seller and local time. A
    // row the server refuses is set apart with its reason and skipped by
    // later passes; the rows after it go on. Answers "ok", "sincronizadas",
    // "errores", "pendientes" (this pharmacy's rows still waiting), when rows
    // of other pharmacies wait for them "pendientes_otra_farmacia", when some
    // are set apart "rechazadas", when it stopped for want of a server
    // "detenida" true, when it stopped because the server closed the session
    // "sesion_cerrada" with the server's reason, and, when the pass could not run or broke off,
    // "mensaje" or "error". Raises only when the store cannot even count its
    // rows after a failure.
    static QCoro::Task<Json> sincronizarPendientes(Opciones opciones);
    static QCoro::Task<Json> sincronizarPendientes() { return sincronizarPendientes(Opciones{}); }
    static bool sincronizando() { return _sincronizando; }

private:
    static inline bool _sincronizando = false;
};

// Says when a pass over the store ended, whoever ran it (the dashboard, a
// sale, a page), so a page that lists the store follows it as it empties.
class AvisosVentasOffline final : public QObject {
    Q_OBJECT
public:
    static AvisosVentasOffline &instancia();

Q_SIGNALS:
    void pasadaTerminada();

private:
    AvisosVentasOffline() = default;
};
