#pragma once

// The balancer recommendations a user hid on this PC, kept in the
// preferences per pharmacy so that they stay hidden after the program starts
// again. Nothing of it is sent to the server.

#include <QSet>
#include <QString>

namespace inventario {

QSet<QString> leerRecomendacionesDescartadas(qint64 farmaciaId);
void guardarRecomendacionesDescartadas(qint64 farmaciaId, const QSet<QString> &llaves);

} // namespace inventario
