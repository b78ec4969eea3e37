#pragma once

// A local copy of the current pharmacy's products and their pictures
// ("boticel_inventario_cache.db"), refreshed from the server in the
// background and after every inventory load of the dashboard, and read back
// by the dashboard when the server does not answer.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSqlDatabase>

#include <optional>

class InventarioOfflineDb final {
public:
    InventarioOfflineDb() = delete;

    static QSqlDatabase database();

    // Never raises; failures become console lines.
    static QCoro::Task<> sincronizarDesdeServidor();
    // Replaces the current pharmacy's stored products (nothing without one),
    // and its copy of the list asked without a branch.
    // Throws LocalDbError when the store fails.
    static void reemplazarProductos(const Json &productos);

    // One stored list of products: the JSON text of the list, the branch it
    // was loaded for (0: none) and when it was stored (invalid when unknown).
    struct Copia {
        QByteArray productos;
        qint64 sucursal = 0;
        QDateTime guardadaEn;
    };
    // Keeps `productos` (a JSON list) as the current pharmacy's copy of
    // `sucursal`, in place of the one before; nothing without a pharmacy.
    // Throws LocalDbError when the store fails.
    static void guardarCopia(qint64 sucursal, const QByteArray &productos);
    // The same, written on the pool: a 50,000-product copy held the window's
    // thread a quarter of a second. Copies are written one at a time in the
    // order asked, and a copy of the same branch still waiting gives its
    // place to the newer one; every other read or write of the copies waits
    // for them first. Throws LocalDbError when the store cannot be opened;
    // a later failure becomes a console line.
    static void guardarCopiaAparte(qint64 sucursal, QByteArray productos);
    // Returns once every copy asked of guardarCopiaAparte is written or failed.
    static void esperarCopias();
    // The current pharmacy's copy of `sucursal`, else its newest copy of
    // any branch; none without a pharmacy or a copy.
    static std::optional<Copia> leerCopia(qint64 sucursal);
    // Fetches the pictures of stored products that have none yet; the first
    // failure ends it with a console line.
    static QCoro::Task<> cachearImagenesFaltantes();
    // Removes a pharmacy's stored products and pictures. Throws LocalDbError
    // when the store fails.
    static void olvidarFarmacia(qint64 farmaciaId);
};
