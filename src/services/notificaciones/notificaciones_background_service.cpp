/*
 * Runs two background tasks chosen by name: sending and refreshing offline data, and fetching the
 * administrators' notifications. The dispatcher opens the preferences, keeps them open for the
 * whole run and passes them by reference to the chosen task. Both tasks first check the enable
 * flag, the pharmacy and the stored token, and count a missing one as success with nothing to do.
 * The sync then rebuilds the current user before its three steps, while the fetch makes one
 * request and hands the list to the local notifications. A false result means a step failed or
 * threw.
 */
#include "services/notificaciones/notificaciones_background_service.h"

#include "core/app_config.h"
#include "core/lectores.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/almacenes/preferencias.h"
#include "services/almacenes/sincronizador_ventas.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/gestor_red_propio.h"
#include "services/sesion/auth_session_storage.h"
#include "services/sesion/farmacia_sesion_service.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

constexpr std::chrono::milliseconds kLimiteNotificaciones{12000};

bool activas(const QSettings &p) {
    return p.value(BackgroundNotificationsService::keyActivas(), false).toBool();
}

// A stored value that is not a number reads as 0, the same as a missing one, and callers treat ids
// of 0 or less as absent.
qint64 entero(const QSettings &p, const QString &clave) {
    return p.value(clave, 0).toLongLong();
}

} // namespace

// The texts in these six functions name values already stored, so changing one would leave its old
// value unread.
QString BackgroundNotificationsService::keyActivas() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_enabled_v1"));
}
QString BackgroundNotificationsService::keyFarmaciaId() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_farmacia_id_v1"));
}
QString BackgroundNotificationsService::keyEsAdmin() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_admin_v1"));
}
QString BackgroundNotificationsService::keyUsuarioId() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_usuario_id_v1"));
}
QString BackgroundNotificationsService::keySucursalId() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_sucursal_id_v1"));
}
QString BackgroundNotificationsService::keyUsuarioNombre() {
    return AppConfig::namespacedKey(QStringLiteral("background_notifications_usuario_nombre_v1"));
}

void BackgroundNotificationsService::desactivar() {
    // Clears the flag and leaves the ids in place. The settings object lives just for this
    // statement, and its destructor writes the change out.
    Preferencias::abrir()->setValue(keyActivas(), false);
}

QCoro::Task<> BackgroundNotificationsService::_restaurarContextoUsuario(QSettings &preferencias) {
    // Without a pharmacy the current user is left as it was.
    const qint64 farmacia = entero(preferencias, keyFarmaciaId());
    if (farmacia <= 0)
        co_return;
    // These values are read before the first await, so the whole record describes one moment of
    // the preferences.
    const qint64 usuario = entero(preferencias, keyUsuarioId());
    const qint64 sucursal = entero(preferencias, keySucursalId());
    const QString nombre = preferencias.value(keyUsuarioNombre(), QString()).toString();

    bool administrador = false;
    const Json guardado = co_await FarmaciaSesionService::usuarioBaseInstalacion();
    // The ids must agree on both user and pharmacy: with user 7 of pharmacy 3 in the preferences,
    // a record for user 7 of pharmacy 4 leaves the role at "cajero". Requiring a positive user
    // keeps a missing id from being compared as 0.
    if (guardado.is_object() && usuario > 0 && ApiService::_enteroDe(json::campo(guardado, "id")) == usuario &&
        ApiService::_intDesde(guardado, {QStringLiteral("farmacia_id"), QStringLiteral("tenant_id")}) == farmacia) {
        const bool suyo = co_await FarmaciaSesionService::tieneTokenDeUsuario(guardado);
        administrador = suyo && FarmaciaSesionService::_esAdminLike(guardado);
    }

    // Each value goes in under two names, so a reader of either one finds it.
    Json registro{{"id", usuario},          {"usuario_id", usuario},  {"nombre", nombre},
                  {"usuario", nombre},      {"farmacia_id", farmacia}, {"tenant_id", farmacia}};
    // A branch of 0 means none is known, so the field is left out instead of being sent as 0.
    if (sucursal > 0)
        registro["sucursal_id"] = sucursal;
    registro["rol"] = administrador ? "administrador" : "cajero";
    ApiService::aplicarUsuarioActual(registro);
}

QCoro::Task<bool> BackgroundNotificationsService::sincronizarOfflineSeguro(QSettings &preferencias) {
    if (!activas(preferencias) || entero(preferencias, keyFarmaciaId()) <= 0)
        co_return true;
    const QString token = co_await AuthSessionStorage::token();
    if (token.isEmpty())
        co_return true;
    co_await _restaurarContextoUsuario(preferencias);
    // The steps run in sequence and a failure ends the run: if the sales do not go through,
    // neither the settings nor the inventory is tried this time.
    const Json ventas = co_await SincronizadorVentas::sincronizarPendientes();
    if (!ApiService::okVerdadero(ventas))
        co_return false;
    const Json configuracion = co_await ConfigSyncService::sincronizarPendientes();
    if (!ApiService::okVerdadero(configuracion))
        co_return false;
    // Reports its own failures on the console only.
    co_await InventarioOfflineDb::sincronizarDesdeServidor();
    co_return true;
}

QCoro::Task<bool> BackgroundNotificationsService::buscarNotificacionesAdmin(QSettings &preferencias) {
    const qint64 farmacia = entero(preferencias, keyFarmaciaId());
    // The administrator preference just decides whether to ask; the request itself carries the
    // stored token.
    if (!activas(preferencias) || farmacia < 1 || !preferencias.value(keyEsAdmin(), false).toBool())
        co_return true;
    const QString token = co_await AuthSessionStorage::token();
    if (token.isEmpty())
        co_return true;

    QUrl url(AppConfig::baseUrl() + QStringLiteral("/api/notificaciones/admin"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("farmacia_id"), QString::number(farmacia));
    url.setQuery(query);
    // A plain request of its own: not the shared client, so none of its headers.
    GestorRedPropio red;
    QNetworkRequest peticion(url);
    peticion.setRawHeader("Accept", "application/json");
    peticion.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Declared after red, so the reply is destroyed before it when the coroutine ends.
    std::unique_ptr<QNetworkReply> respuesta(red->get(peticion));
    QPointer<QNetworkReply> vigilada(respuesta.get());
    // Aborting finishes the reply, which lets the wait below resume instead of hanging on a silent
    // server. The reply is also the timer's context object, so the callback does not run once the
    // reply is gone.
    QTimer::singleShot(kLimiteNotificaciones, respuesta.get(), [vigilada] {
        if (vigilada)
            vigilada->abort();
    });
    co_await qCoro(respuesta.get()).waitForFinished();
    // With no HTTP status at all, as when the connection fails, the attribute reads 0 and the task
    // fails here.
    if (respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return false;
    const Json cuerpo = json::desdeBytes(respuesta->readAll());
    if (!cuerpo.is_object() || !ApiService::okVerdadero(cuerpo))
        co_return false;
    Json lista = lectores::_lista(json::campo(cuerpo, "notificaciones"));
    co_await NotificacionesLocalesService::mostrarNotificacionesAdmin(std::move(lista));
    // True says that the fetch worked, not that anything was shown.
    co_return true;
}

background::RutinaTarea boticelBackgroundDispatcher() {
    // The lambda captures nothing, and the name arrives by value: a coroutine keeps its parameters
    // across awaits, but captures would stay in the closure, which may be gone by then.
    return [](QString nombre) -> QCoro::Task<bool> {
        // Nothing to prepare for a background context on the desktop.
        try {
            // Held here until the awaited task ends, since the tasks use it through a reference.
            std::unique_ptr<QSettings> preferencias = Preferencias::abrir();
            if (nombre == background::tareaSincronizar) {
                const bool hecho = co_await BackgroundNotificationsService::sincronizarOfflineSeguro(*preferencias);
                co_return hecho;
            }
            if (nombre == background::tareaNotificaciones) {
                const bool hecho = co_await BackgroundNotificationsService::buscarNotificacionesAdmin(*preferencias);
                co_return hecho;
            }
            co_return true;
        } catch (...) {
            co_return false;
        }
    };
}

QCoro::Task<> NotificacionesLocalesService::mostrarNotificacionesAdmin(Json notificaciones) {
    // The busy flag is shared by all callers, and a call that finds it set is dropped, not queued.
    if (_ocupado || !notificaciones.is_array() || notificaciones.empty())
        co_return;
    _ocupado = true;
    inicializar();
    // Nothing ever makes local notifications available on the desktop.
    _ocupado = false;
}

void NotificacionesLocalesService::inicializar() {
    // Later calls return here, so repeating the call is harmless.
    if (_inicializado)
        return;
    _inicializado = true;
    _disponibles = false;
}
