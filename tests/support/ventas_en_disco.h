#pragma once

// Every row of the offline sales store, sent or not, as "<uuid> <estado_sync>":
// what is on this PC's disk whatever the store's own lists leave out.

#include "services/almacenes/local_db.h"
#include "services/almacenes/ventas_offline_db.h"

#include <QSqlQuery>
#include <QStringList>

namespace pruebas {

inline QStringList ventasEnDisco() {
    QSqlQuery q = LocalDb::ejecutar(VentasOfflineDb::database(),
                                    QStringLiteral("SELECT uuid_venta_local, estado_sync FROM ventas_offline"));
    QStringList filas;
    while (q.next())
        filas << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    return filas;
}

} // namespace pruebas
