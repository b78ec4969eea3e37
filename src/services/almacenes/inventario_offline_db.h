#pragma once

// A local copy of the current pharmacy's products and their pictures
// ("boticel_inventario_cache.db"), refreshed from the server in the
// background. Nothing in the program reads it back yet.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QSqlDatabase>

class InventarioOfflineDb final {
public:
    InventarioOfflineDb() = delete;

    static QSqlDatabase database();

    // Never raises; failures become console lines.
    static QCoro::Task<> sincronizarDesdeServidor();
    // Replaces the current pharmacy's stored products (nothing without one).
    // Throws LocalDbError when the store fails.
    static void reemplazarProductos(const Json &productos);
    // Fetches the pictures of stored products that have none yet; the first
    // failure ends it with a console line.
    static QCoro::Task<> cachearImagenesFaltantes();
    // Removes a pharmacy's stored products and pictures. Throws LocalDbError
    // when the store fails.
    static void olvidarFarmacia(qint64 farmaciaId);
};
