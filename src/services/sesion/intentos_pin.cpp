/*
 * Counts failed PIN entries per key and turns the count into a waiting time. The entries share one
 * JSON object stored under a single preference, each holding a count and the time of the last
 * failure; a change reads the whole object, edits it and writes it back. A caller gets the limit
 * from limite(), asks segundosDeEspera() before a try, then reports the outcome with
 * registrarFallo() or limpiar(). Nothing is cached in memory, so each question is answered from
 * the stored text.
 */
#include "services/sesion/intentos_pin.h"

#include "core/app_config.h"
#include "core/lectores.h"
#include "core/reloj.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/almacenes/preferencias.h"

#include <algorithm>

namespace {

// Missing, blank or non-object text gives an empty object, so callers can look up and insert keys
// without checking the type.
Json leerTodos() {
    const QString texto = Preferencias::abrir()->value(IntentosPin::_key()).toString();
    const Json valor = texto.trimmed().isEmpty() ? Json() : json::desdeBytes(texto.toUtf8());
    return valor.is_object() ? valor : Json::object();
}

void escribirTodos(const Json &todos) {
    const auto preferencias = Preferencias::abrir();
    if (todos.empty())
        preferencias->remove(IntentosPin::_key());
    else
        preferencias->setValue(IntentosPin::_key(), QString::fromUtf8(json::aBytes(todos)));
}

} // namespace

QString IntentosPin::_key() {
    return AppConfig::namespacedKey(QStringLiteral("usuario_intentos_pin_v1"));
}

int IntentosPin::limiteDeModulo(const Json &seguridad) {
    if (!seguridad.is_object() || !ajustes::bandera(json::campo(seguridad, "bloquear_tras_intentos"), true))
        return kLimitePredeterminado;
    // A number outside 1 to 10 is not clamped: 0 and 50 both give the default of 5.
    const qint64 permitidos = ajustes::entero(json::campo(seguridad, "intentos_permitidos"), 0);
    return permitidos >= 1 && permitidos <= 10 ? static_cast<int>(permitidos) : kLimitePredeterminado;
}

int IntentosPin::limite(qint64 farmaciaId) {
    if (farmaciaId < 1)
        return kLimitePredeterminado;
    // A failed cache read must not stop the sign-in, so it counts as having no settings.
    try {
        const auto modulo = ConfiguracionOfflineDb::obtenerCache(farmaciaId, ConfiguracionOfflineDb::kModuloSeguridad);
        return limiteDeModulo(modulo.value_or(Json()));
    } catch (...) {
        return kLimitePredeterminado;
    }
}

// With a limit of 5, the fifth failure gives 30 s, the sixth 60 s and the ninth 480 s; the tenth
// would give 960 s and is cut to 900.
std::chrono::seconds IntentosPin::esperaTras(int fallidos, int limite) {
    if (fallidos < limite)
        return std::chrono::seconds(0);
    // Doubling stops well before the cap could overflow.
    const int duplicaciones = std::min(fallidos - limite, 10);
    return std::min(kEsperaMaxima, kPrimeraEspera * (1 << duplicaciones));
}

int IntentosPin::fallidos(const QString &clave) {
    return static_cast<int>(lectores::_entero(json::campo(json::campo(leerTodos(), clave), "fallidos")));
}

qint64 IntentosPin::segundosDeEspera(const QString &clave, int limite) {
    const Json entrada = json::campo(leerTodos(), clave);
    const int n = static_cast<int>(lectores::_entero(json::campo(entrada, "fallidos")));
    const qint64 espera = esperaTras(n, limite).count();
    if (espera <= 0)
        return 0;
    const QDateTime ultimo = QDateTime::fromString(json::texto(json::campo(entrada, "ultimo")), Qt::ISODateWithMs);
    // Without a readable time the elapsed part is unknown, so the full wait applies.
    if (!ultimo.isValid())
        return espera;
    // A clock set back does not shorten the wait.
    const qint64 pasados = std::max<qint64>(0, ultimo.msecsTo(reloj::ahora()));
    const qint64 restantesMs = espera * 1000 - pasados;
    // Rounds up, so 1 ms left still reads as 1 s and 0 means the wait is over.
    return restantesMs <= 0 ? 0 : (restantesMs + 999) / 1000;
}

// The count survives an expired wait, so the next failure lengthens the wait instead of starting
// again.
void IntentosPin::registrarFallo(const QString &clave) {
    Json todos = leerTodos();
    Json &entrada = todos[json::clave(clave)];
    if (!entrada.is_object())
        entrada = Json::object();
    entrada["fallidos"] = lectores::_entero(json::campo(entrada, "fallidos")) + 1;
    entrada["ultimo"] = reloj::ahora().toUTC().toString(Qt::ISODateWithMs);
    escribirTodos(todos);
}

void IntentosPin::limpiar(const QString &clave) {
    Json todos = leerTodos();
    if (!todos.contains(json::clave(clave)))
        return;
    todos.erase(json::clave(clave));
    escribirTodos(todos);
}

void IntentosPin::olvidarTodos() {
    Preferencias::abrir()->remove(_key());
}

// Zero and negative values show as "1 s".
QString IntentosPin::textoEspera(qint64 segundos) {
    segundos = std::max<qint64>(1, segundos);
    const qint64 minutos = segundos / 60;
    const qint64 resto = segundos % 60;
    if (minutos == 0)
        return QStringLiteral("%1 s").arg(resto);
    if (resto == 0)
        return QStringLiteral("%1 min").arg(minutos);
    return QStringLiteral("%1 min %2 s").arg(minutos).arg(resto);
}
