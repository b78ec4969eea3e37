#pragma once

// What a save that creates a record on the server (a client, a branch)
// answers the screen that asked for it.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QString>

namespace venta {

struct AltaEnServidor {
    bool ok = false;
    qint64 id = 0; // 0 when the reply names none
    QString error; // ready to show when not ok
};

// "ok" the boolean true: accepted, with the id of the first not-null of
// `claveId`, "id" and the "id" of the `claveRegistro` map (or, when that is
// null, of the "data" map). Anything else: refused with the reply's "error",
// else `fallback`.
AltaEnServidor altaDesdeRespuesta(const Json &respuesta, const char *claveId, const char *claveRegistro,
                                  const QString &fallback);

// The same for a save still under way.
QCoro::Task<AltaEnServidor> esperarAlta(QCoro::Task<Json> guardado, const char *claveId, const char *claveRegistro,
                                        QString fallback);

} // namespace venta
