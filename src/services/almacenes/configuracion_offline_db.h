#pragma once

// The local copy of each settings module, one row per pharmacy and module,
// and the saves made without connection that still wait to be sent
// ("boticel_configuracion_cache.db"). Synchronous over the local SQLite
// file; failures throw LocalDbError and the callers decide what they mean.
//
// The critical PIN ("pin_critico" of "seguridad") never reaches the file:
// callers put its DigestPin under "pin_critico_hash" in its place
// (_sinPinEnClaro), and a clear PIN given here is dropped.

#include "core/json.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class ConfiguracionOfflineDb final {
public:
    ConfiguracionOfflineDb() = delete;

    static QString archivo();
    static QSqlDatabase database();

    // Who saved a row: the signed-in user (ApiService::claveUsuarioActual)
    // and whether the server had confirmed the PIN of that turn. A queued
    // save is sent only under the same user's confirmed session.
    struct Autor {
        QString usuario;
        bool confirmado = false;
        static Autor actual();
    };

    static void guardarCache(const Json &modulo, qint64 farmaciaId, const QString &nombre, bool pendienteSync = false,
                             const Autor &autor = Autor::actual());
    static void guardarPendiente(const Json &modulo, qint64 farmaciaId, const QString &nombre,
                                 const Autor &autor = Autor::actual());
    // The stored map, or nothing when there is no row.
    static std::optional<Json> obtenerCache(qint64 farmaciaId, const QString &nombre);
    static bool estaPendiente(qint64 farmaciaId, const QString &nombre);
    // Rows still pending, oldest write first, as {"modulo", "farmacia_id", "data"}.
    static Json listarPendientes();
    // The same rows with who saved them: "guardado_por" (text) and
    // "turno_confirmado" (flag), each null for a row stored before this PC
    // recorded them.
    static Json listarPendientesConAutor();
    // With `enviado` (the encoded "data" of a listed row), only while the row
    // still holds what was sent: a newer save made during the upload stays
    // pending.
    static void marcarSincronizada(qint64 farmaciaId, const QString &nombre,
                                   const std::optional<QString> &enviado = std::nullopt);
    static int contarPendientes();

    // A queued save the server turned down: records `error` as the module's
    // last refusal and, while the row still holds `enviado` (the encoded
    // "data" of the listed row), drops the row, so it is neither sent again
    // nor served as a copy. False when a newer save replaced the row. With
    // `descartadaAqui` it was this PC that would not send it.
    static bool marcarRechazada(qint64 farmaciaId, const QString &nombre, const QString &error, const QString &enviado,
                                bool descartadaAqui = false);
    // {"modulo", "farmacia_id", "error", "rechazado_en", "descartada_aqui"}, or nothing.
    static std::optional<Json> ultimoRechazo(qint64 farmaciaId, const QString &nombre);
    static void borrarRechazo(qint64 farmaciaId, const QString &nombre);

    // Every row and refusal of the pharmacy.
    static void olvidarFarmacia(qint64 farmaciaId);

    static inline const QString kModuloSeguridad = QStringLiteral("seguridad");
    static constexpr const char *kClavePin = "pin_critico";
    static constexpr const char *kClaveHashPin = "pin_critico_hash";

    // The PIN's text as the cache reads it: trimmed, empty when missing.
    static QString _textoPin(const Json &valor);
    // The map as it may be written: for "seguridad", the clear PIN gives way,
    // in its place, to `digest` (nothing when `digest` is empty).
    static Json _sinPinEnClaro(const Json &modulo, const QString &nombre, const QString &digest);
};
