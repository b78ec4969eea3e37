/*
 * Stores settings modules as JSON text in a local SQLite table, one row per pharmacy and module,
 * with a mark for saves not yet sent. Writes pass through protegido, which swaps the critical PIN
 * for a salted hash before the map becomes text; reads return the map with that hash still in it.
 * Pending rows are listed oldest first and lose their mark through marcarSincronizada. The same
 * hash lets verificarPinCritico check a typed PIN without the server.
 */
#include "services/configuracion_offline_db.h"

#include "services/local_db.h"

#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

// Applies to new hashes only: each hash carries its own count, so changing this leaves stored ones
// valid.
constexpr int kIteraciones = 100000;
constexpr int kBytesSal = 16;
// _pinCoincide refuses a stored key of any other length, so changing this invalidates every hash
// already saved.
constexpr int kBytesClave = 32;
// Bounds the work a damaged row can ask for: a count of 10000001 is refused before any derivation
// starts.
constexpr int kIteracionesMaximas = 10000000;

// The primary key on pharmacy and module is what the ON CONFLICT clause of guardarCache relies on
// to replace a row instead of adding a second one.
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
    };
}

// The milliseconds let listarPendientes order saves made within the same second.
QString ahora() {
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Hashing and checking both go through here, so the same PIN, salt and count give the same 32
// bytes.
QByteArray derivar(const QString &pin, const QByteArray &sal, int iteraciones) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), sal, iteraciones, kBytesClave);
}

bool igualesEnTiempoConstante(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR and the loop never stops early, so the time taken does not
    // tell where the first unequal byte is. For 0x12 against 0x13 the XOR is 1, and that bit stays
    // set to the end; volatile keeps the loop from being cut short.
    volatile unsigned char diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diferencia = diferencia | static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diferencia == 0;
}

// The map as it may be written: for "seguridad", the PIN is replaced in its
// place by its hash, and a blank PIN is dropped.
Json protegido(const Json &modulo, const QString &nombre) {
    const Json mapa = modulo.is_object() ? modulo : Json::object();
    // A map without a clear PIN is returned as it is, including a hash it may already carry.
    if (nombre != ConfiguracionOfflineDb::kModuloSeguridad || !mapa.contains(ConfiguracionOfflineDb::kClavePin))
        return mapa;
    const QString pin = ConfiguracionOfflineDb::_textoPin(mapa.at(ConfiguracionOfflineDb::kClavePin));
    Json resultado = Json::object();
    for (const auto &[clave, valor] : mapa.items()) {
        // When a PIN is given, an incoming hash is dropped, so the one stored comes from that PIN
        // alone and not from whichever key is visited last.
        if (clave == ConfiguracionOfflineDb::kClaveHashPin)
            continue;
        if (clave == ConfiguracionOfflineDb::kClavePin) {
            // With " 1234 " the hash is made of "1234"; with a PIN of blanks neither key is
            // written, and verificarPinCritico then refuses everything.
            if (!pin.isEmpty())
                resultado[ConfiguracionOfflineDb::kClaveHashPin] = ConfiguracionOfflineDb::_hashPin(pin);
            continue;
        }
        resultado[clave] = valor;
    }
    return resultado;
}

// Stored JSON that is not an object, such as a list, reads as an empty map.
Json decodificar(const QString &texto) {
    const Json valor = json::desdeBytes(texto.toUtf8());
    return valor.is_object() ? valor : Json::object();
}

} // namespace

QString ConfiguracionOfflineDb::archivo() {
    return QStringLiteral("boticel_configuracion_cache.db");
}

QSqlDatabase ConfiguracionOfflineDb::database() {
    return LocalDb::abrir(archivo(), migraciones());
}

// Replaces text, mark and time together. Passing pendienteSync false over a waiting save therefore
// removes it from the queue, so a caller with a server copy must ask estaPendiente first.
void ConfiguracionOfflineDb::guardarCache(const Json &modulo, int farmaciaId, const QString &nombre,
                                          bool pendienteSync) {
    // The PIN is replaced before the map is serialized, so the clear text does not reach the SQL
    // statement. Each hash has a new salt, so saving the same PIN twice gives two different texts.
    const QByteArray datos = json::aBytes(protegido(modulo, nombre));
    LocalDb::ejecutar(database(),
                      QStringLiteral("INSERT INTO configuracion_offline"
                                     " (farmacia_id, modulo, data_json, pendiente_sync, actualizado_en)"
                                     " VALUES (?, ?, ?, ?, ?)"
                                     " ON CONFLICT (farmacia_id, modulo) DO UPDATE SET"
                                     " data_json = excluded.data_json, pendiente_sync = excluded.pendiente_sync,"
                                     " actualizado_en = excluded.actualizado_en"),
                      {farmaciaId, nombre, QString::fromUtf8(datos), pendienteSync ? 1 : 0, ahora()});
}

void ConfiguracionOfflineDb::guardarPendiente(const Json &modulo, int farmaciaId, const QString &nombre) {
    guardarCache(modulo, farmaciaId, nombre, true);
}

std::optional<Json> ConfiguracionOfflineDb::obtenerCache(int farmaciaId, const QString &nombre) {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT data_json FROM configuracion_offline WHERE farmacia_id = ? AND modulo = ?"),
        {farmaciaId, nombre});
    // No value means the module was never cached, which differs from a cached empty map.
    if (!q.next())
        return std::nullopt;
    return decodificar(q.value(0).toString());
}

bool ConfiguracionOfflineDb::estaPendiente(int farmaciaId, const QString &nombre) {
    QSqlQuery q = LocalDb::ejecutar(
        database(),
        QStringLiteral("SELECT pendiente_sync FROM configuracion_offline WHERE farmacia_id = ? AND modulo = ?"),
        {farmaciaId, nombre});
    // A module without a row is not pending.
    return q.next() && q.value(0).toInt() == 1;
}

// Oldest save first, with rowid deciding between equal times. The "data" of "seguridad" still
// holds the hash, so the clear PIN must be restored before sending.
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

void ConfiguracionOfflineDb::marcarSincronizada(int farmaciaId, const QString &nombre,
                                                const std::optional<QString> &enviado) {
    // Without the sent text the mark is cleared whatever the row now holds.
    if (!enviado) {
        LocalDb::ejecutar(database(),
                          QStringLiteral("UPDATE configuracion_offline SET pendiente_sync = 0, actualizado_en = ?"
                                         " WHERE farmacia_id = ? AND modulo = ?"),
                          {ahora(), farmaciaId, nombre});
        return;
    }
    // The mark goes only if the row still holds exactly the text that was sent. If A was sent and
    // B saved meanwhile, no row matches and B stays pending. The caller must serialize as
    // guardarCache does, or the comparison fails.
    LocalDb::ejecutar(database(),
                      QStringLiteral("UPDATE configuracion_offline SET pendiente_sync = 0, actualizado_en = ?"
                                     " WHERE farmacia_id = ? AND modulo = ? AND data_json = ?"),
                      {ahora(), farmaciaId, nombre, *enviado});
}

int ConfiguracionOfflineDb::contarPendientes() {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT COUNT(*) FROM configuracion_offline WHERE pendiente_sync = 1"));
    return q.next() ? q.value(0).toInt() : 0;
}

bool ConfiguracionOfflineDb::verificarPinCritico(int farmaciaId, const QString &pin) {
    const std::optional<Json> cache = obtenerCache(farmaciaId, kModuloSeguridad);
    if (!cache)
        return false;
    // A row saved with a blank PIN has no hash, so no PIN is accepted for it.
    const Json &hash = json::campo(*cache, kClaveHashPin);
    return hash.is_string() && _pinCoincide(pin, json::texto(hash));
}

// Null and blank both give an empty text, which protegido and recordarPin take as "no PIN".
// Trimming here matches the trimming in _hashPin and _pinCoincide.
QString ConfiguracionOfflineDb::_textoPin(const Json &valor) {
    if (valor.is_null())
        return QString();
    return json::texto(valor).trimmed();
}

QString ConfiguracionOfflineDb::_hashPin(const QString &pin) {
    QByteArray sal(kBytesSal, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words from the system's generator. kBytesSal must stay a
    // multiple of 4, or the last bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(sal.data()), kBytesSal / 4);
    const QByteArray clave = derivar(pin.trimmed(), sal, kIteraciones);
    // Method, count, salt and key are joined by "$", a character Base64 does not use, so
    // _pinCoincide can split them again into exactly four parts.
    return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
        .arg(kIteraciones)
        .arg(QString::fromLatin1(sal.toBase64()), QString::fromLatin1(clave.toBase64()));
}

bool ConfiguracionOfflineDb::_pinCoincide(const QString &pin, const QString &hash) {
    const QStringList partes = hash.split(QLatin1Char('$'));
    if (partes.size() != 4 || partes.at(0) != QLatin1String("pbkdf2_sha256"))
        return false;
    bool ok = false;
    const int iteraciones = partes.at(1).toInt(&ok);
    if (!ok || iteraciones < 1 || iteraciones > kIteracionesMaximas)
        return false;
    const QByteArray sal = QByteArray::fromBase64(partes.at(2).toLatin1());
    const QByteArray esperada = QByteArray::fromBase64(partes.at(3).toLatin1());
    const QString limpio = pin.trimmed();
    // An empty salt, a key that did not decode to 32 bytes or a blank PIN is a mismatch, decided
    // before the costly derivation.
    if (sal.isEmpty() || esperada.size() != kBytesClave || limpio.isEmpty())
        return false;
    // Derives with the count read from the hash, not with kIteraciones, so hashes made with
    // another count still verify.
    return igualesEnTiempoConstante(derivar(limpio, sal, iteraciones), esperada);
}
