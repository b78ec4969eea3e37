#pragma once

// The local store of sales the server did not take, one row per sale
// ("boticel_offline.db"). A row stays pending until the server takes it, so a
// closed program loses no sale. Failures of the store throw LocalDbError.

#include "core/json.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class VentasOfflineDb final {
public:
    VentasOfflineDb() = delete;

    // Sent rows are kept this long after their upload, then cleaned.
    static constexpr int kDiasRetencion = 30;
    // A row the server turned down: still pending, with its reason in
    // "error_sync", but no upload sends it until the user asks again.
    static inline const QString kEstadoRechazada = QStringLiteral("rechazada");

    static QSqlDatabase database();

    // Stores a pending sale given by its columns ("uuid_venta_local", "fecha",
    // "items_json", "productos_ticket_json", "cliente_id", "cliente_nombre",
    // "farmacia_id", "sucursal_id", the payment, amount and discount columns,
    // "usuario_id", "usuario_nombre", "usuario_rol" of its seller);
    // lists and maps are stored as JSON text. A blank uuid gets a new one, a
    // blank date the current one and a pharmacy below 1 the current pharmacy.
    // Answers the row id; a uuid already stored answers that row's id and adds
    // nothing, so the same sale is never queued twice.
    static qint64 agregarPendiente(const Json &venta);

    // Pending rows (all columns) in the order they were stored; with a
    // pharmacy, only that pharmacy's rows and those stored without one
    // (below 1), which belong to whichever pharmacy works on this PC.
    static Json listarPendientes(std::optional<qint64> farmaciaId = std::nullopt);
    static int contarPendientes(std::optional<qint64> farmaciaId = std::nullopt);
    // Pending rows of every other pharmacy: they wait for their own.
    static int contarPendientesDeOtrasFarmacias(qint64 farmaciaId);

    // A sale its own checkout is sending: uploads skip it and the lists and
    // counts above leave it out until terminarEnvio. Kept in memory only, so
    // after a restart the row is pending like any other and goes out again
    // under its uuid, for the server to tell whether it already has it.
    static void marcarEnEnvio(qint64 id);
    static void terminarEnvio(qint64 id);

    static void marcarSincronizada(qint64 id, qint64 ventaIdServidor);
    // Removes a row the server has not taken (a sale refused while its cart
    // is still on screen); a sent row stays.
    static void descartarPendiente(qint64 id);
    // Keeps the error; a refused row (`rechazada`) is also set apart from
    // what uploads send, until reintentarRechazada.
    static void marcarError(qint64 id, const QString &error, bool rechazada = false);
    // A refused row goes back to what uploads send; false when it was not refused.
    static bool reintentarRechazada(qint64 id);
    static int contarRechazadas(qint64 farmaciaId);
    static bool esRechazada(const Json &fila);
    // Removes rows sent longer ago than the retention; pending rows stay.
    static void eliminarSincronizadasAntiguas();
    // A pharmacy leaves this PC: its sent rows go, and its pending ones too
    // unless they are kept for a later sign-in to it. Rows stored without a
    // pharmacy count as its own, as for listarPendientes.
    static void olvidarFarmacia(qint64 farmaciaId, bool conservarPendientes);

    // A stored JSON list of objects; anything else gives an empty list.
    static Json decodificarItems(const Json &valor);
    static Json decodificarProductosTicket(const Json &valor);
};
