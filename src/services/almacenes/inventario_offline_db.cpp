/*
 * Stores product lists twice: as one row per product, which supplies the picture paths still to be
 * fetched, and as whole JSON lists per branch, which leerCopia hands back. A sync loads the list
 * from the server, replaces both forms in one transaction, then starts the picture download
 * without waiting for it. Copies can also be queued on the pool, so the methods here that touch
 * copies directly drain that queue first. Apart from olvidarFarmacia, the public operations on
 * rows, copies and pictures work on the current pharmacy and do nothing when its id is below 1.
 */
#include "services/almacenes/inventario_offline_db.h"

#include "services/api/api_service.h"

#include "core/app_config.h"
#include "core/reloj.h"
#include "services/api/api_usuario_actual.h"
#include "services/almacenes/local_db.h"

#include <QDateTime>

#include <stdexcept>
#include <utility>

namespace {

const QString kArchivoInventario = QStringLiteral("boticel_inventario_cache.db");

// The position in the list is the schema version: a new file runs both steps and ends at version
// 2, a file at version 1 runs only the second. A schema change has to be appended as a new step,
// since a step already applied to a file is not run there again.
const QList<QStringList> &migracionesInventario() {
    static const QList<QStringList> pasos = {
        {
            QStringLiteral("CREATE TABLE productos ("
                           "farmacia_id INTEGER NOT NULL,"
                           "orden INTEGER NOT NULL,"
                           "producto_id INTEGER,"
                           "imagen_ruta TEXT,"
                           "datos_json TEXT NOT NULL,"
                           "PRIMARY KEY (farmacia_id, orden))"),
            QStringLiteral("CREATE TABLE imagenes ("
                           "farmacia_id INTEGER NOT NULL,"
                           "ruta TEXT NOT NULL,"
                           "tipo_contenido TEXT,"
                           "bytes BLOB NOT NULL,"
                           "guardada_en TEXT,"
                           "PRIMARY KEY (farmacia_id, ruta))"),
        },
        // The last list each load got, whole, per branch it was asked for.
        {
            QStringLiteral("CREATE TABLE copias_inventario ("
                           "farmacia_id INTEGER NOT NULL,"
                           "sucursal_id INTEGER NOT NULL,"
                           "guardada_en TEXT NOT NULL,"
                           "productos_json BLOB NOT NULL,"
                           "PRIMARY KEY (farmacia_id, sucursal_id))"),
        },
    };
    return pasos;
}

// The picture of a product as a path on the server: the first usable image
// reference, reduced to its path (a picture is always fetched from the
// program's own server, so the token never goes elsewhere).
QString rutaImagen(const Json &producto) {
    // The order of the keys is the priority. With "imagen_url" set to "-" and "foto" to a real
    // path, the first is passed over and "foto" is used.
    for (const char *clave : {"imagen_url", "imagenUrl", "imagen", "imagen_ruta", "foto_url", "foto", "ruta_imagen",
                              "url_imagen", "producto_imagen"}) {
        const Json &valor = json::campo(producto, clave);
        if (valor.is_null())
            continue;
        const QString texto = json::texto(valor).trimmed();
        if (texto.isEmpty() || texto == QLatin1String("null") || texto == QLatin1String("-"))
            continue;
        return AppConfig::limpiarRutaImagen(texto);
    }
    // The row is stored without a path, and rutasSinImagen then leaves it out.
    return QString();
}

// The paths are read into a list before returning, so no query stays open while the caller waits
// on the network. The `<> ''` test also drops NULL paths, and DISTINCT makes a picture shared by
// several products one download.
QStringList rutasSinImagen(qint64 farmacia) {
    QSqlQuery q = LocalDb::ejecutar(InventarioOfflineDb::database(),
                                    QStringLiteral("SELECT DISTINCT p.imagen_ruta FROM productos p "
                                                   "WHERE p.farmacia_id = ? AND p.imagen_ruta <> '' "
                                                   "AND NOT EXISTS (SELECT 1 FROM imagenes i WHERE "
                                                   "i.farmacia_id = p.farmacia_id AND i.ruta = p.imagen_ruta) "
                                                   "ORDER BY p.orden"),
                                    {farmacia});
    QStringList rutas;
    while (q.next())
        rutas << q.value(0).toString();
    return rutas;
}

// The key is pharmacy and path, so saving the same picture again replaces its row.
void guardarImagen(qint64 farmacia, const QString &ruta, const ApiService::RespuestaHttp &reply) {
    LocalDb::ejecutar(InventarioOfflineDb::database(),
                      QStringLiteral("INSERT OR REPLACE INTO imagenes (farmacia_id, ruta, tipo_contenido, bytes, "
                                     "guardada_en) VALUES (?, ?, ?, ?, ?)"),
                      {farmacia, ruta, QString::fromLatin1(reply.encabezado("content-type")), reply.cuerpo,
                       QDateTime::currentDateTime().toString(Qt::ISODate)});
}

// Shared by the direct and the queued write, so both replace the single row of a pharmacy and
// branch. It returns no rows, as ejecutarAparte requires.
const QString kGuardarCopia = QStringLiteral(
    "INSERT INTO copias_inventario (farmacia_id, sucursal_id, guardada_en, productos_json) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (farmacia_id, sucursal_id) DO UPDATE SET guardada_en = excluded.guardada_en, "
    "productos_json = excluded.productos_json");

const QString kPrefijoGuardarCopia = QStringLiteral("ERROR GUARDANDO INVENTARIO LOCAL: ");

// Takes the connection from the caller so the write can join a transaction already open on it. The
// time keeps its milliseconds because leerCopia sorts by this text and parses it in the same
// format.
void guardarCopiaEn(const QSqlDatabase &db, qint64 farmacia, qint64 sucursal, const QByteArray &productos) {
    LocalDb::ejecutar(db, kGuardarCopia, {farmacia, sucursal, reloj::ahora().toString(Qt::ISODateWithMs), productos});
}

void registrarFallo(const QString &prefijo, const QString &error) {
    ApiService::_log(prefijo + error);
}

} // namespace

QSqlDatabase InventarioOfflineDb::database() {
    return LocalDb::abrir(kArchivoInventario, migracionesInventario());
}

// An inactive server ends the sync silently; a failed load or a store error is caught here and
// becomes one log line.
QCoro::Task<> InventarioOfflineDb::sincronizarDesdeServidor() {
    const QString prefijo = QStringLiteral("ERROR SINCRONIZANDO INVENTARIO DESDE SERVIDOR: ");
    QString falla;
    try {
        const bool activo = co_await ApiService::servidorActivo();
        if (!activo)
            co_return;
        const ApiService::ListaApi lista = co_await ApiService::obtenerMedicamentos();
        // A failed load keeps the copy: an empty answer is not an empty inventory.
        if (!lista.ok)
            throw std::runtime_error(
                (lista.error.isEmpty() ? QStringLiteral("no se pudo cargar el inventario") : lista.error)
                    .toStdString());
        // The rows must be committed before the pictures start, because cachearImagenesFaltantes
        // finds its work by reading them.
        reemplazarProductos(lista.filas);
        // Pictures come afterwards, on their own.
        static_cast<void>(cachearImagenesFaltantes());
        co_return;
    } catch (const std::exception &e) {
        falla = QString::fromUtf8(e.what());
    } catch (...) {
        falla = QStringLiteral("error desconocido");
    }
    registrarFallo(prefijo, falla);
}

void InventarioOfflineDb::reemplazarProductos(const Json &productos) {
    const qint64 farmacia = ApiService::farmaciaActualId();
    if (farmacia < 1)
        return;
    // A queued copy for branch 0 holds an older list; written after this one, it would overwrite
    // it.
    esperarCopias();
    const QSqlDatabase db = database();
    // The delete, the inserts and the copy stand or fall together: if one throws, the previous
    // list is still there.
    LocalDb::enTransaccion(db, [&] {
        LocalDb::ejecutar(db, QStringLiteral("DELETE FROM productos WHERE farmacia_id = ?"), {farmacia});
        Json lista = Json::array();
        int orden = 0;
        static const Json kNinguno = Json::array();
        // Anything that is not an array counts as an empty list, so the stored products are
        // cleared. Elements that are not objects are skipped without using up a position: [A, 5,
        // B] gives A position 0 and B position 1.
        for (const Json &producto : productos.is_array() ? productos : kNinguno) {
            if (!producto.is_object())
                continue;
            lista.push_back(producto);
            // The id is not part of the key, so products with a repeated or missing id still get
            // their own rows. An id of 0 or less is stored as NULL.
            const qint64 productoId = ApiService::_intDesde(
                producto, {QStringLiteral("id"), QStringLiteral("medicamento_id"), QStringLiteral("producto_id")});
            LocalDb::ejecutar(db,
                              QStringLiteral("INSERT INTO productos (farmacia_id, orden, producto_id, imagen_ruta, "
                                             "datos_json) VALUES (?, ?, ?, ?, ?)"),
                              {farmacia, orden++, productoId > 0 ? QVariant(productoId) : QVariant(),
                               rutaImagen(producto), QString::fromUtf8(json::aBytes(producto))});
        }
        // Branch 0 stands for the list asked without a branch. It is built from the same objects
        // as the rows, so the two forms agree.
        guardarCopiaEn(db, farmacia, 0, json::aBytes(lista));
    });
}

void InventarioOfflineDb::guardarCopia(qint64 sucursal, const QByteArray &productos) {
    const qint64 farmacia = ApiService::farmaciaActualId();
    if (farmacia < 1)
        return;
    // Without this wait, an older copy of the same branch still in the queue could land later and
    // replace this one.
    esperarCopias();
    guardarCopiaEn(database(), farmacia, sucursal, productos);
}

void InventarioOfflineDb::guardarCopiaAparte(qint64 sucursal, QByteArray productos) {
    const qint64 farmacia = ApiService::farmaciaActualId();
    if (farmacia < 1)
        return;
    // Pharmacy and time are fixed now, not when the write runs. Pharmacy 7 and branch 3 give the
    // key "copia:7:3"; a waiting write with that key is replaced where it stands in the queue.
    // Calling database() here opens and migrates the store first, so the pool's own connection
    // finds the table.
    LocalDb::ejecutarAparte(database(), QStringLiteral("copia:%1:%2").arg(farmacia).arg(sucursal), kGuardarCopia,
                            {farmacia, sucursal, reloj::ahora().toString(Qt::ISODateWithMs), std::move(productos)},
                            [](const QString &error) { registrarFallo(kPrefijoGuardarCopia, error); });
}

// Blocks the calling thread until the whole LocalDb queue is empty, including writes queued for
// other stores.
void InventarioOfflineDb::esperarCopias() {
    LocalDb::esperarAparte();
}

std::optional<InventarioOfflineDb::Copia> InventarioOfflineDb::leerCopia(qint64 sucursal) {
    const qint64 farmacia = ApiService::farmaciaActualId();
    if (farmacia < 1)
        return std::nullopt;
    esperarCopias();
    // The comparison yields 1 for the branch asked for and 0 for the rest, so that branch comes
    // first even when another copy is newer. Asked for 3 with copies of 0 and 5, it returns the
    // newer of those two.
    QSqlQuery q = LocalDb::ejecutar(database(),
                                    QStringLiteral("SELECT sucursal_id, guardada_en, productos_json FROM "
                                                   "copias_inventario WHERE farmacia_id = ? "
                                                   "ORDER BY sucursal_id = ? DESC, guardada_en DESC LIMIT 1"),
                                    {farmacia, sucursal});
    if (!q.next())
        return std::nullopt;
    // The branch comes from the row, so a caller can tell when it was given another branch's list.
    return Copia{.productos = q.value(2).toByteArray(),
                 .sucursal = q.value(0).toLongLong(),
                 .guardadaEn = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs)};
}

QCoro::Task<> InventarioOfflineDb::cachearImagenesFaltantes() {
    // Read once before the first wait, so the pictures stay under the pharmacy whose paths were
    // listed even if the current one changes meanwhile.
    const qint64 farmacia = ApiService::farmaciaActualId();
    if (farmacia < 1)
        co_return;
    QString falla;
    try {
        const QStringList rutas = rutasSinImagen(farmacia);
        for (const QString &ruta : rutas) {
            ApiService::Peticion peticion;
            peticion.ruta = ruta;
            const ApiService::RespuestaHttp reply = co_await ApiService::_enviar(std::move(peticion));
            // Any other status or an empty body stores nothing and moves on to the next path; the
            // picture stays missing and is asked for again on the next run. An exception ends the
            // loop, but pictures already saved remain.
            if (reply.status == 200 && !reply.cuerpo.isEmpty())
                guardarImagen(farmacia, ruta, reply);
        }
        co_return;
    } catch (const std::exception &e) {
        falla = QString::fromUtf8(e.what());
    } catch (...) {
        falla = QStringLiteral("error desconocido");
    }
    registrarFallo(QStringLiteral("ERROR CACHEANDO IMAGENES: "), falla);
}

void InventarioOfflineDb::olvidarFarmacia(qint64 farmaciaId) {
    // A copy of this pharmacy still in the queue would otherwise be written after the deletes and
    // bring its row back.
    esperarCopias();
    const QSqlDatabase db = database();
    LocalDb::enTransaccion(db, [&] {
        LocalDb::ejecutar(db, QStringLiteral("DELETE FROM productos WHERE farmacia_id = ?"), {farmaciaId});
        LocalDb::ejecutar(db, QStringLiteral("DELETE FROM imagenes WHERE farmacia_id = ?"), {farmaciaId});
        LocalDb::ejecutar(db, QStringLiteral("DELETE FROM copias_inventario WHERE farmacia_id = ?"), {farmaciaId});
    });
}
