/*
 * Keeps settings modules in a local SQLite file, one row per pharmacy and module, where the same
 * row is both the offline copy and, while `pendiente_sync` is 1, the queued save. A queued row
 * leaves the queue either through `marcarSincronizada`, which keeps it as a plain copy, or through
 * `marcarRechazada`, which deletes it and records the error in a second table. Both can be given
 * the text that was sent, so that a row saved again during the upload is left alone. Writes of a
 * module pass through `_sinPinEnClaro` first, which takes the clear PIN out.
 */
#include "services/almacenes/configuracion_offline_db.h"

#include "services/almacenes/local_db.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/auth_session_storage.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Each inner list is one step and their order matters: the third alters tables that the first two
// create. The two columns it adds to `configuracion_offline` have no default, so older rows read
// as null, which `listarPendientesConAutor` reports apart from false.
QList<QStringList> migraciones() {
    return {
        {QStringLiteral("CREATE TABLE configuracion_offline ("
                        " farmacia_id INTEGER NOT NULL,"
                        " modulo TEXT NOT NULL,"
                        " data_json TEXT NOT NULL,"
                        " pendiente_sync INTEGER NOT NULL DEFAULT 0,"
                        " actualizado_en TEXT NOT NULL,"
                        " PRIMARY KEY (farmacia_id, modulo))"),
         QStringLiteral("CREATE INDEX configuracion_offline_pendiente ON configuracion_offline (pendiente_sync)")},
        // The last save of each module that the server turned down, kept for
        // the settings page after the queued row itself is dropped.
        {QStringLiteral("CREATE TABLE configuracion_rechazos ("
                        " farmacia_id INTEGER NOT NULL,"
                        " modulo TEXT NOT NULL,"
                        " error TEXT NOT NULL,"
                        " data_json TEXT NOT NULL,"
                        " rechazado_en TEXT NOT NULL,"
                        " PRIMARY KEY (farmacia_id, modulo))")},
        // Who saved each row, so a queued save never goes out under another
        // user's session; rows from before stay null there.
        {QStringLiteral("ALTER TABLE configuracion_offline ADD COLUMN guardado_por TEXT"),
         QStringLiteral("ALTER TABLE configuracion_offline ADD COLUMN turno_confirmado INTEGER"),
         QStringLiteral("ALTER TABLE configuracion_rechazos ADD COLUMN descartada_aqui INTEGER NOT NULL DEFAULT 0")},
    };
}

// Fixed-width text, so the `ORDER BY actualizado_en` of the pending lists compares clock readings
// correctly as plain strings.
QString ahora() {
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Stored text that parses to something other than an object, such as `[]` or `null`, becomes an
// empty object, so callers can look up keys without checking the type.
Json decodificar(const QString &texto) {
    const Json valor = json::desdeBytes(texto.toUtf8());
    return valor.is_object() ? valor : Json::object();
}

} // namespace

QString ConfiguracionOfflineDb::archivo() {
    return QStringLiteral("boticel_configuracion_cache.db");
}

// Hands over the migration list on each call; the queries below all get their connection here
// rather than opening the file themselves.
QSqlDatabase ConfiguracionOfflineDb::database() {
    return LocalDb::abrir(archivo(), migraciones());
}

// Reads the session as it is at the moment of the call, so take it when the user saves: after a
// wait, another user may be the current one.
ConfiguracionOfflineDb::Autor ConfiguracionOfflineDb::Autor::actual() {
    return Autor{.usuario = ApiService::claveUsuarioActual(), .confirmado = !AuthSessionStorage::tokenRetenido()};
}

// The upsert replaces the whole row, its pending flag and author included. Storing a server copy
// with `pendienteSync` false over a queued save would therefore take that save out of the queue;
// check `estaPendiente` before doing so.
void ConfiguracionOfflineDb::guardarCache(const Json &modulo, qint64 farmaciaId, const QString &nombre,
                                          bool pendienteSync, const Autor &autor) {
    // The empty digest means that a "seguridad" module still holding the clear PIN is stored with
    // neither PIN nor digest. To keep the digest, the caller runs `_sinPinEnClaro` with it
    // beforehand; the result no longer has the PIN key and passes through here unchanged.
    const QByteArray datos = json::aBytes(_sinPinEnClaro(modulo, nombre, QString()));
    LocalDb::ejecutar(database(),
                      QStringLiteral("INSERT INTO configuracion_offline"
                                     " (farmacia_id, modulo, data_json, pendiente_sync, actualizado_en, guardado_por,"
                                     " turno_confirmado)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?)"
                                     " ON CONFLICT (farmacia_id, modulo) DO UPDATE SET"
                                     " data_json = excluded.data_json, pendiente_sync = excluded.pendiente_sync,"
                                     " actualizado_en = excluded.actualizado_en, guardado_por = excluded.guardado_por,"
                                     " turno_confirmado = excluded.turno_confirmado"),
                      {farmaciaId, nombre, QString::fromUtf8(datos), pendienteSync ? 1 : 0, ahora(), autor.usuario,
                       autor.confirmado ? 1 : 0});
}

// A second save of the same module replaces the first, so only the latest one waits to be sent.
void ConfiguracionOfflineDb::guardarPendiente(const Json &modulo, qint64 farmaciaId, const QString &nombre,
                                              const Autor &autor) {
    guardarCache(modulo, farmaciaId, nombre, true, autor);
}

std::optional<Json> ConfiguracionOfflineDb::obtenerCache(qint64 farmaciaId, const QString &nombre) {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT data_json FROM configuracion_offline WHERE farmacia_id = ? AND modulo = ?"),
        {farmaciaId, nombre});
    if (!q.next())
        return std::nullopt;
    return decodificar(q.value(0).toString());
}

// A module with no row counts as not pending.
bool ConfiguracionOfflineDb::estaPendiente(qint64 farmaciaId, const QString &nombre) {
    QSqlQuery q = LocalDb::ejecutar(
        database(),
        QStringLiteral("SELECT pendiente_sync FROM configuracion_offline WHERE farmacia_id = ? AND modulo = ?"),
        {farmaciaId, nombre});
    return q.next() && q.value(0).toInt() == 1;
}

// Lists the queue of all pharmacies, oldest save first, with `rowid` settling equal times; the
// caller has to filter by `farmacia_id`.
Json ConfiguracionOfflineDb::listarPendientes() {
    QSqlQuery q = LocalDb::ejecutar(database(), QStringLiteral("SELECT modulo, farmacia_id, data_json"
                                                               " FROM configuracion_offline WHERE pendiente_sync = 1"
                                                               " ORDER BY actualizado_en, rowid"));
    Json filas = Json::array();
    while (q.next()) {
        filas.push_back(Json{{"modulo", q.value(0).toString()},
                             {"farmacia_id", q.value(1).toLongLong()},
                             {"data", decodificar(q.value(2).toString())}});
    }
    return filas;
}

Json ConfiguracionOfflineDb::listarPendientesConAutor() {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT modulo, farmacia_id, data_json, guardado_por, turno_confirmado"
                                   " FROM configuracion_offline WHERE pendiente_sync = 1"
                                   " ORDER BY actualizado_en, rowid"));
    Json filas = Json::array();
    while (q.next()) {
        // Null is kept as JSON null because `toInt()` would turn it into 0, making a row of
        // unknown origin look like one saved in an unconfirmed turn.
        const QVariant por = q.value(3);
        const QVariant confirmado = q.value(4);
        filas.push_back(Json{{"modulo", q.value(0).toString()},
                             {"farmacia_id", q.value(1).toLongLong()},
                             {"data", decodificar(q.value(2).toString())},
                             {"guardado_por", por.isNull() ? Json() : Json(por.toString())},
                             {"turno_confirmado", confirmado.isNull() ? Json() : Json(confirmado.toInt() == 1)}});
    }
    return filas;
}

// With `enviado`, the flag is cleared only if the row still holds exactly that text. If `{"a":1}`
// was sent and the user saved `{"a":2}` meanwhile, nothing matches and the newer save stays
// queued. Without it, the flag is cleared whatever the row holds. Neither path removes an earlier
// refusal; that is left to `borrarRechazo`.
void ConfiguracionOfflineDb::marcarSincronizada(qint64 farmaciaId, const QString &nombre,
                                                const std::optional<QString> &enviado) {
    if (!enviado) {
        LocalDb::ejecutar(database(),
                          QStringLiteral("UPDATE configuracion_offline SET pendiente_sync = 0, actualizado_en = ?"
                                         " WHERE farmacia_id = ? AND modulo = ?"),
                          {ahora(), farmaciaId, nombre});
        return;
    }
    LocalDb::ejecutar(database(),
                      QStringLiteral("UPDATE configuracion_offline SET pendiente_sync = 0, actualizado_en = ?"
                                     " WHERE farmacia_id = ? AND modulo = ? AND data_json = ?"),
                      {ahora(), farmaciaId, nombre, *enviado});
}

// Counts across pharmacies, so the figure can exceed what the current one is able to send.
int ConfiguracionOfflineDb::contarPendientes() {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT COUNT(*) FROM configuracion_offline WHERE pendiente_sync = 1"));
    return q.next() ? q.value(0).toInt() : 0;
}

QString ConfiguracionOfflineDb::_textoPin(const Json &valor) {
    if (valor.is_null())
        return QString();
    return json::texto(valor).trimmed();
}

// Without the PIN key, or for another module, the object comes back as it is, an existing digest
// included. With the key, even if its value is null, the PIN is dropped and `digest` takes its
// place; an empty `digest` leaves neither key.
Json ConfiguracionOfflineDb::_sinPinEnClaro(const Json &modulo, const QString &nombre, const QString &digest) {
    const Json mapa = modulo.is_object() ? modulo : Json::object();
    if (nombre != kModuloSeguridad || !mapa.contains(kClavePin))
        return mapa;
    Json resultado = Json::object();
    for (const auto &[clave, valor] : mapa.items()) {
        // The incoming digest may belong to an earlier PIN, and copied after the new one it would
        // overwrite it.
        if (clave == kClaveHashPin)
            continue;
        if (clave == kClavePin) {
            if (!digest.isEmpty())
                resultado[kClaveHashPin] = digest;
            continue;
        }
        resultado[clave] = valor;
    }
    return resultado;
}

// Records the refusal and drops the queued row in one transaction, so the save does not vanish
// without its error. `enviado` must be the row's stored text, already without the clear PIN,
// because it is written here as given. Returns true if the row was deleted; false means it had
// changed or was no longer pending, and the refusal is recorded all the same.
bool ConfiguracionOfflineDb::marcarRechazada(qint64 farmaciaId, const QString &nombre, const QString &error,
                                             const QString &enviado, bool descartadaAqui) {
    return LocalDb::enTransaccion(database(), [&] {
        const QString cuando = ahora();
        LocalDb::ejecutar(database(),
                          QStringLiteral("INSERT INTO configuracion_rechazos"
                                         " (farmacia_id, modulo, error, data_json, rechazado_en, descartada_aqui)"
                                         " VALUES (?, ?, ?, ?, ?, ?)"
                                         " ON CONFLICT (farmacia_id, modulo) DO UPDATE SET"
                                         " error = excluded.error, data_json = excluded.data_json,"
                                         " rechazado_en = excluded.rechazado_en,"
                                         " descartada_aqui = excluded.descartada_aqui"),
                          {farmaciaId, nombre, error, enviado, cuando, descartadaAqui ? 1 : 0});
        QSqlQuery borrada = LocalDb::ejecutar(
            database(),
            QStringLiteral("DELETE FROM configuracion_offline"
                           " WHERE farmacia_id = ? AND modulo = ? AND pendiente_sync = 1 AND data_json = ?"),
            {farmaciaId, nombre, enviado});
        return borrada.numRowsAffected() > 0;
    });
}

// Gives nullopt when the module has no refusal; the refused data stays in the table and is not
// part of the answer.
std::optional<Json> ConfiguracionOfflineDb::ultimoRechazo(qint64 farmaciaId, const QString &nombre) {
    QSqlQuery q =
        LocalDb::ejecutar(database(),
                          QStringLiteral("SELECT error, rechazado_en, descartada_aqui FROM configuracion_rechazos"
                                         " WHERE farmacia_id = ? AND modulo = ?"),
                          {farmaciaId, nombre});
    if (!q.next())
        return std::nullopt;
    return Json{{"modulo", nombre},
                {"farmacia_id", farmaciaId},
                {"error", q.value(0).toString()},
                {"rechazado_en", q.value(1).toString()},
                {"descartada_aqui", q.value(2).toInt() == 1}};
}

void ConfiguracionOfflineDb::borrarRechazo(qint64 farmaciaId, const QString &nombre) {
    LocalDb::ejecutar(database(),
                      QStringLiteral("DELETE FROM configuracion_rechazos WHERE farmacia_id = ? AND modulo = ?"),
                      {farmaciaId, nombre});
}

// Deletes queued saves along with plain copies, so unsent changes of that pharmacy are lost. The
// secure store is not touched here.
void ConfiguracionOfflineDb::olvidarFarmacia(qint64 farmaciaId) {
    LocalDb::enTransaccion(database(), [&] {
        LocalDb::ejecutar(database(), QStringLiteral("DELETE FROM configuracion_offline WHERE farmacia_id = ?"),
                          {farmaciaId});
        LocalDb::ejecutar(database(), QStringLiteral("DELETE FROM configuracion_rechazos WHERE farmacia_id = ?"),
                          {farmaciaId});
    });
}
