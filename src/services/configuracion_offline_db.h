#pragma once

// The local copy of each settings module, one row per pharmacy and module,
// and the saves made without connection that still wait to be sent
// ("boticel_configuracion_cache.db"). Synchronous over the local SQLite
// file; failures throw LocalDbError and the callers decide what they mean.
//
// The critical PIN ("pin_critico" of "seguridad") never reaches the file: a
// salted PBKDF2 hash is stored under "pin_critico_hash" in its place.

#include "core/json.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class ConfiguracionOfflineDb final {
public:
    ConfiguracionOfflineDb() = delete;

    static QString archivo();
    static QSqlDatabase database();

    static void guardarCache(const Json &modulo, int farmaciaId, const QString &nombre, bool pendienteSync = false);
    static void guardarPendiente(const Json &modulo, int farmaciaId, const QString &nombre);
    // The stored map, or nothing when there is no row.
    static std::optional<Json> obtenerCache(int farmaciaId, const QString &nombre);
    static bool estaPendiente(int farmaciaId, const QString &nombre);
    // Rows still pending, oldest write first, as {"modulo", "farmacia_id", "data"}.
    static Json listarPendientes();
    // With `enviado` (the encoded "data" of a listed row), only while the row
    // still holds what was sent: a newer save made during the upload stays
    // pending.
    static void marcarSincronizada(int farmaciaId, const QString &nombre,
                                   const std::optional<QString> &enviado = std::nullopt);
    static int contarPendientes();

    // Whether `pin`, trimmed, is the critical PIN cached for the pharmacy.
    static bool verificarPinCritico(int farmaciaId, const QString &pin);

    static inline const QString kModuloSeguridad = QStringLiteral("seguridad");
    static constexpr const char *kClavePin = "pin_critico";
    static constexpr const char *kClaveHashPin = "pin_critico_hash";

    // The PIN's text as the cache reads it: trimmed, empty when missing.
    static QString _textoPin(const Json &valor);
    // "pbkdf2_sha256$<iterations>$<salt>$<key>", salt and key in base64.
    static QString _hashPin(const QString &pin);
    // Compares in constant time; a malformed hash never matches.
    static bool _pinCoincide(const QString &pin, const QString &hash);
};
