#pragma once

// Sends the pending rows of the offline sales store to the server, one by
// one, and records each outcome in the store. One pass at a time.

#include "core/json.h"

#include <QCoro/QCoroTask>

class SincronizadorVentas final {
public:
    SincronizadorVentas() = delete;

    // Sends the current pharmacy's pending rows in queue order. Answers
    // "ok", "sincronizadas", "errores", "pendientes" and, when the pass could
    // not run or broke off, "mensaje" or "error". Raises only when the store
    // cannot even count its rows after a failure.
    static QCoro::Task<Json> sincronizarPendientes();

private:
    static inline bool _sincronizando = false;
};
