#pragma once

// The cancellation and return rules of the pharmacy (the settings module
// "cancelaciones_devoluciones") as the cancellations page applies them: the
// defaults of a pharmacy that stored none, the time limits read as whole
// numbers and a sale's age held against them.

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace venta {

// The ten rules of a pharmacy that stored none.
Json reglasCancelacionPorDefecto();

// A time limit as a whole number: an integer, or a number or text whose value
// is whole ("24", 24.0, "24.0"); none for anything else ("48.5", "24h").
std::optional<qint64> limiteRegla(const Json &valor);
std::optional<qint64> limiteDeTexto(const QString &texto);

// "horas_cancelacion" (24 when unreadable) and "dias_devolucion" (7).
qint64 horasCancelacion(const Json &reglas);
qint64 diasDevolucion(const Json &reglas);

// Why `venta` may no longer be cancelled ("cancelacion": more hours than
// "horas_cancelacion" since its "fecha") or returned ("devolucion": more days
// than "dias_devolucion") at `ahora`; empty while it may. A sale without a
// readable date is left to the server.
QString fueraDePlazo(const Json &reglas, const Json &venta, const QString &tipo, const QDateTime &ahora);

} // namespace venta
