#pragma once

// Sends the pending rows of the offline sales store to the server, one by
// one, and records each outcome in the store. One pass at a time.

#include "core/json.h"

#include <QCoro/QCoroTask>

class SincronizadorVentas final {
public:
    SincronizadorVentas() = delete;

    // Sends the current pharmacy's pending rows, and those stored without a
    // pharmacy, in queue order. Answers "ok", "sincronizadas", "errores",
    // "pendientes" (this pharmacy's rows still waiting), when rows of other
    // pharmacies wait for them "pendientes_otra_farmacia", and, when the pass
    // could not run or broke off, "mensaje" or "error". Raises only when the
    // store cannot even count its rows after a failure.
    static QCoro::Task<Json> sincronizarPendientes();

private:
    static inline bool _sincronizando = false;
};
