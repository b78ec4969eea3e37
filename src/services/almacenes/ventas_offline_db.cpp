/*
 * Keeps offline sales in one SQLite table and hands its rows out as Json. A sale is inserted as
 * pending; the marking methods then move its estado_sync to sent or refused, and sent rows are
 * deleted once they are old enough. Lists and counts of unsent rows share one function that builds
 * their WHERE clause, so they agree on what is pending. That function also leaves out the ids held
 * in an in-memory set, which stands for the sales being sent at that moment.
 */
#include "services/almacenes/ventas_offline_db.h"

#include "services/api/api_usuario_actual.h"
#include "services/almacenes/local_db.h"

#include <QDateTime>
#include <QSet>
#include <QSqlRecord>
#include <QUuid>

namespace {

const QString kArchivoVentas = QStringLiteral("boticel_offline.db");
const QString kSincronizada = QStringLiteral("sincronizada");

// The CREATE TABLE has to go on lacking the seller columns: the second step adds them, and SQLite
// fails when ADD COLUMN names a column that is already there. The UNIQUE on uuid_venta_local is
// what the ON CONFLICT clause in agregarPendiente relies on.
const QList<QStringList> &migracionesVentas() {
    static const QList<QStringList> pasos = {
        {
            QStringLiteral("CREATE TABLE ventas_offline ("
                           "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           "uuid_venta_local TEXT NOT NULL UNIQUE,"
                           "fecha TEXT,"
                           "items_json TEXT,"
                           "productos_ticket_json TEXT,"
                           "cliente_id INTEGER,"
                           "cliente_nombre TEXT,"
                           "farmacia_id INTEGER,"
                           "sucursal_id INTEGER,"
                           "metodo_pago TEXT,"
                           "proveedor_pago TEXT,"
                           "referencia_pago TEXT,"
                           "subtotal_sin_impuesto REAL,"
                           "impuesto_total REAL,"
                           "total_con_impuesto REAL,"
                           "total REAL,"
                           "descuento_total REAL,"
                           "descuento_valor REAL,"
                           "descuento_tipo TEXT,"
                           "descuento_motivo TEXT,"
                           "estado_sync TEXT NOT NULL DEFAULT 'pendiente',"
                           "venta_id_servidor INTEGER,"
                           "fecha_sync TEXT,"
                           "error_sync TEXT)"),
            QStringLiteral("CREATE INDEX ventas_offline_pendientes ON ventas_offline (farmacia_id, estado_sync, id)"),
        },
        // Who made the sale, sent with it instead of whoever is signed in then.
        {
            QStringLiteral("ALTER TABLE ventas_offline ADD COLUMN usuario_id INTEGER"),
            QStringLiteral("ALTER TABLE ventas_offline ADD COLUMN usuario_nombre TEXT"),
            QStringLiteral("ALTER TABLE ventas_offline ADD COLUMN usuario_rol TEXT"),
        },
    };
    return pasos;
}

// The columns a caller gives for a new row, in the table's order.
const QStringList &columnasDeVenta() {
    // uuid_venta_local must stay first: agregarPendiente takes the first bound value as the uuid
    // when it looks up a sale already stored.
    static const QStringList columnas = {
        QStringLiteral("uuid_venta_local"),
        QStringLiteral("fecha"),
        QStringLiteral("items_json"),
        QStringLiteral("productos_ticket_json"),
        QStringLiteral("cliente_id"),
        QStringLiteral("cliente_nombre"),
        QStringLiteral("farmacia_id"),
        QStringLiteral("sucursal_id"),
        QStringLiteral("metodo_pago"),
        QStringLiteral("proveedor_pago"),
        QStringLiteral("referencia_pago"),
        QStringLiteral("subtotal_sin_impuesto"),
        QStringLiteral("impuesto_total"),
        QStringLiteral("total_con_impuesto"),
        QStringLiteral("total"),
        QStringLiteral("descuento_total"),
        QStringLiteral("descuento_valor"),
        QStringLiteral("descuento_tipo"),
        QStringLiteral("descuento_motivo"),
        QStringLiteral("usuario_id"),
        QStringLiteral("usuario_nombre"),
        QStringLiteral("usuario_rol"),
    };
    return columnas;
}

// Fixed-width fields from year down to milliseconds make text order equal to time order, which the
// comparison in eliminarSincronizadasAntiguas depends on. It is local time and carries no offset.
QString ahoraLocal() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariant aVariant(const Json &valor) {
    switch (valor.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        // An invalid QVariant is bound as SQL NULL.
        return {};
    case Json::value_t::boolean:
        return valor.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(valor.get<qint64>());
    case Json::value_t::number_unsigned:
        return QVariant::fromValue(valor.get<quint64>());
    case Json::value_t::number_float:
        return valor.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(valor.get<std::string>());
    case Json::value_t::array:
    case Json::value_t::object:
        // Lists and maps become JSON text, which decodificarLista parses again on the way out.
        return QString::fromUtf8(json::aBytes(valor));
    }
    return {};
}

Json aJson(const QVariant &valor) {
    // Tested before the type, because a NULL from a typed column would otherwise be converted to 0
    // or to an empty text.
    if (valor.isNull())
        return nullptr;
    switch (valor.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return valor.toLongLong();
    case QMetaType::Double:
        return valor.toDouble();
    case QMetaType::QByteArray:
        return valor.toByteArray().toStdString();
    default:
        return valor.toString();
    }
}

// The keys come from the result's own column names, so with SELECT * a column added by a migration
// shows up here without a change. No rows give an empty array.
Json filasDe(QSqlQuery &q) {
    Json filas = Json::array();
    while (q.next()) {
        const QSqlRecord registro = q.record();
        Json fila = Json::object();
        for (int i = 0; i < registro.count(); ++i)
            fila[json::clave(registro.fieldName(i))] = aJson(q.value(i));
        filas.push_back(std::move(fila));
    }
    return filas;
}

// The row's pharmacy as a number: a text that is no number, or none, is 0.
const QString kFarmaciaDeFila = QStringLiteral("COALESCE(CAST(farmacia_id AS INTEGER), 0)");

// Shared by marcarEnEnvio, terminarEnvio and filtroPendientes. As a set it holds an id once, so
// marking a sale twice is undone by a single terminarEnvio.
QSet<qint64> &enEnvio() {
    static QSet<qint64> ids;
    return ids;
}

// Returns the WHERE clause and appends its values in the order of the question marks, so a caller
// may add conditions only at the end, with their values after these. For pharmacy 7 with sales 3
// and 5 being sent, the clause has four marks, bound to the sent state, the two ids and 7.
QString filtroPendientes(std::optional<qint64> farmaciaId, QVariantList &valores) {
    QString donde = QStringLiteral(" WHERE estado_sync <> ?");
    valores << kSincronizada;
    if (!enEnvio().isEmpty()) {
        QStringList marcas;
        for (const qint64 id : std::as_const(enEnvio())) {
            marcas << QStringLiteral("?");
            valores << id;
        }
        donde += QStringLiteral(" AND id NOT IN (%1)").arg(marcas.join(QLatin1Char(',')));
    }
    if (farmaciaId) {
        // The parentheses matter because AND binds tighter than OR: without them a row stored
        // without a pharmacy would match even when already sent.
        donde += QStringLiteral(" AND (%1 = ? OR %1 < 1)").arg(kFarmaciaDeFila);
        valores << *farmaciaId;
    }
    return donde;
}

int contar(const QString &donde, const QVariantList &valores) {
    QSqlQuery q = LocalDb::ejecutar(VentasOfflineDb::database(),
                                    QStringLiteral("SELECT COUNT(*) FROM ventas_offline") + donde, valores);
    return q.next() ? q.value(0).toInt() : 0;
}

Json decodificarLista(const Json &valor) {
    const QString texto = valor.is_null() ? QStringLiteral("[]") : json::texto(valor);
    const Json lista = json::desdeBytes(texto.toUtf8());
    if (!lista.is_array())
        return Json::array();
    // One element that is not an object empties the whole list instead of being dropped: [{"a":1},
    // 5] gives []. The upload skips a sale with no items, so it does not send part of one.
    for (const Json &elemento : lista) {
        if (!elemento.is_object())
            return Json::array();
    }
    return lista;
}

} // namespace

QSqlDatabase VentasOfflineDb::database() {
    return LocalDb::abrir(kArchivoVentas, migracionesVentas());
}

qint64 VentasOfflineDb::agregarPendiente(const Json &venta) {
    Json fila = Json::object();
    // Only the known columns are copied, so a caller cannot set estado_sync this way; the new row
    // takes the table's default, 'pendiente'.
    for (const QString &columna : columnasDeVenta())
        fila[json::clave(columna)] = json::campo(venta, columna);
    // The new uuid is random, so the protection against storing a sale twice works only for
    // callers that give their own: two calls without one store two rows.
    if (json::texto(fila["uuid_venta_local"]).trimmed().isEmpty() || fila["uuid_venta_local"].is_null())
        fila["uuid_venta_local"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (fila["fecha"].is_null() || json::texto(fila["fecha"]).trimmed().isEmpty())
        fila["fecha"] = ahoraLocal();
    if (ApiService::_enteroDe(fila["farmacia_id"]) < 1)
        fila["farmacia_id"] = ApiService::farmaciaActualId();

    QVariantList valores;
    QStringList marcas;
    for (const QString &columna : columnasDeVenta()) {
        // Same list and same order as the column names in the INSERT below, which is what pairs
        // each value with its column.
        valores << aVariant(fila[json::clave(columna)]);
        marcas << QStringLiteral("?");
    }
    const QSqlDatabase db = database();
    return LocalDb::enTransaccion(db, [&] {
        QSqlQuery alta = LocalDb::ejecutar(db,
                                           QStringLiteral("INSERT INTO ventas_offline (") +
                                               columnasDeVenta().join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                               marcas.join(QLatin1Char(',')) +
                                               QStringLiteral(") ON CONFLICT (uuid_venta_local) DO NOTHING"),
                                           valores);
        // On a conflict nothing is inserted and SQLite's last insert id still belongs to an
        // earlier row, so it is read only when a row was really added.
        if (alta.numRowsAffected() > 0)
            return alta.lastInsertId().toLongLong();
        // The stored row's id is answered whatever its state, so it may belong to a sale already
        // sent or refused.
        QSqlQuery existente = LocalDb::ejecutar(
            db, QStringLiteral("SELECT id FROM ventas_offline WHERE uuid_venta_local = ?"), {valores.first()});
        if (!existente.next())
            throw LocalDbError("SqliteException: la venta no quedo guardada");
        return existente.value(0).toLongLong();
    });
}

Json VentasOfflineDb::listarPendientes(std::optional<qint64> farmaciaId) {
    QVariantList valores;
    const QString donde = filtroPendientes(farmaciaId, valores);
    // The ids are AUTOINCREMENT, so ordering by them gives the order of storing. Refused rows are
    // in the list too; the uploader filters them with esRechazada.
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("SELECT * FROM ventas_offline") + donde + QStringLiteral(" ORDER BY id"), valores);
    return filasDe(q);
}

int VentasOfflineDb::contarPendientes(std::optional<qint64> farmaciaId) {
    QVariantList valores;
    const QString donde = filtroPendientes(farmaciaId, valores);
    return contar(donde, valores);
}

int VentasOfflineDb::contarPendientesDeOtrasFarmacias(qint64 farmaciaId) {
    QVariantList valores;
    QString donde = filtroPendientes(std::nullopt, valores);
    // Rows without a pharmacy are left out because contarPendientes already counts them as the
    // current one's. With pharmacy 7 and rows of 7, 0 and 9, that count is 2 and this one is 1.
    donde += QStringLiteral(" AND %1 >= 1 AND %1 <> ?").arg(kFarmaciaDeFila);
    valores << farmaciaId;
    return contar(donde, valores);
}

// Needs a terminarEnvio on each way out of the sending: until then the row is neither listed nor
// counted as pending, for as long as the program runs.
void VentasOfflineDb::marcarEnEnvio(qint64 id) {
    enEnvio().insert(id);
}

void VentasOfflineDb::terminarEnvio(qint64 id) {
    enEnvio().remove(id);
}

// The state is tested inside the DELETE itself, so a sale marked as sent just before survives. A
// refused row is removed like a pending one.
void VentasOfflineDb::descartarPendiente(qint64 id) {
    LocalDb::ejecutar(database(), QStringLiteral("DELETE FROM ventas_offline WHERE id = ? AND estado_sync <> ?"),
                      {id, kSincronizada});
}

// Applies whatever the state was, so a refused row becomes sent as well. fecha_sync is the moment
// from which the retention runs.
void VentasOfflineDb::marcarSincronizada(qint64 id, qint64 ventaIdServidor) {
    LocalDb::ejecutarPreparada(database(),
                      QStringLiteral("UPDATE ventas_offline SET estado_sync = ?, venta_id_servidor = ?, "
                                     "fecha_sync = ?, error_sync = '' WHERE id = ?"),
                      {kSincronizada, ventaIdServidor, ahoraLocal(), id});
}

void VentasOfflineDb::marcarError(qint64 id, const QString &error, bool rechazada) {
    // Only the text changes here: a pending row stays pending and goes out with the next pass.
    if (!rechazada) {
        LocalDb::ejecutar(database(), QStringLiteral("UPDATE ventas_offline SET error_sync = ? WHERE id = ?"),
                          {error, id});
        return;
    }
    // The condition on the state keeps a late refusal from turning a sent sale back into an unsent
    // one.
    LocalDb::ejecutar(database(),
                      QStringLiteral("UPDATE ventas_offline SET error_sync = ?, estado_sync = ? WHERE id = ? "
                                     "AND estado_sync <> ?"),
                      {error, kEstadoRechazada, id, kSincronizada});
}

// error_sync keeps the old reason until the next attempt writes its own outcome.
bool VentasOfflineDb::reintentarRechazada(qint64 id) {
    QSqlQuery q = LocalDb::ejecutar(
        database(), QStringLiteral("UPDATE ventas_offline SET estado_sync = 'pendiente' WHERE id = ? AND estado_sync = ?"),
        {id, kEstadoRechazada});
    return q.numRowsAffected() > 0;
}

// Narrows the same filter as contarPendientes, so these rows are a part of that count and must not
// be added to it.
int VentasOfflineDb::contarRechazadas(qint64 farmaciaId) {
    QVariantList valores;
    QString donde = filtroPendientes(farmaciaId, valores);
    donde += QStringLiteral(" AND estado_sync = ?");
    valores << kEstadoRechazada;
    return contar(donde, valores);
}

bool VentasOfflineDb::esRechazada(const Json &fila) {
    return json::texto(json::campo(fila, "estado_sync")) == kEstadoRechazada;
}

void VentasOfflineDb::eliminarSincronizadasAntiguas() {
    // Written in the same format as fecha_sync, since the two are compared as text. With a
    // retention of 30 days, a row sent 31 days ago goes and one sent 29 days ago stays.
    const QString limite =
        QDateTime::currentDateTime().addDays(-kDiasRetencion).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    LocalDb::ejecutar(database(),
                      QStringLiteral("DELETE FROM ventas_offline WHERE estado_sync = ? AND fecha_sync IS NOT NULL "
                                     "AND fecha_sync < ?"),
                      {kSincronizada, limite});
}

Json VentasOfflineDb::decodificarItems(const Json &valor) {
    return decodificarLista(valor);
}

Json VentasOfflineDb::decodificarProductosTicket(const Json &valor) {
    return decodificarLista(valor);
}

// Builds its own condition instead of using filtroPendientes, so sales being sent are not exempt.
// When pending rows are kept, refused ones stay too, because only the sent state is deleted.
void VentasOfflineDb::olvidarFarmacia(qint64 farmaciaId, bool conservarPendientes) {
    QString sql = QStringLiteral("DELETE FROM ventas_offline WHERE (%1 = ? OR %1 < 1)").arg(kFarmaciaDeFila);
    QVariantList valores{farmaciaId};
    if (conservarPendientes) {
        sql += QStringLiteral(" AND estado_sync = ?");
        valores << kSincronizada;
    }
    LocalDb::ejecutar(database(), sql, valores);
}
