#include "services/sesion/auth_session_storage.h"

#include "core/app_config.h"
#include "services/api/aviso_sesion.h"
#include "services/sesion/secure_store.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QObject>
#include <QUuid>

#include <exception>
#include <memory>

namespace {

// Several requests may ask for the device id of a fresh installation at the
// same moment; only the first makes one, the others wait for it and read it.
class CreacionDeviceId final : public QObject {
    Q_OBJECT
public:
    bool enCurso = false;
Q_SIGNALS:
    void terminada();
};

CreacionDeviceId &creacion() {
    static CreacionDeviceId instancia;
    return instancia;
}

// A read of the store under way. The store runs its jobs one at a time, so
// the sixteen requests of a full load after a sign-in, each asking for the
// token, went out one store round trip after another (the last ones as the
// first replies came back); those that ask while the store is unchanged wait
// for the read already under way instead.
class Lectura final : public QObject {
    Q_OBJECT
public:
    explicit Lectura(quint64 desde) : generacion(desde) {}
    const quint64 generacion;
    QString valor;
    std::exception_ptr error;
Q_SIGNALS:
    void terminada();
};

// A value read from the store, good while the store has not changed since
// the read began.
struct Recordado {
    QString valor;
    quint64 generacion = 0;
    bool leido = false;
    std::shared_ptr<Lectura> enCurso;

    const QString *vigente() const { return leido && generacion == SecureStore::generacion() ? &valor : nullptr; }
};

QCoro::Task<QString> leerRecordado(Recordado &recordado, QString clave) {
    if (const QString *valor = recordado.vigente())
        co_return *valor;
    const quint64 antes = SecureStore::generacion();
    if (std::shared_ptr<Lectura> otra = recordado.enCurso; otra && otra->generacion == antes) {
        co_await qCoro(otra.get(), &Lectura::terminada);
        if (otra->error)
            std::rethrow_exception(otra->error);
        // A copy: co_return moves from whatever it is given, and the others
        // read the same value.
        co_return QString(otra->valor);
    }
    auto lectura = std::make_shared<Lectura>(antes);
    recordado.enCurso = lectura;
    try {
        const std::optional<QString> guardado = co_await SecureStore::leer(std::move(clave));
        lectura->valor = guardado.value_or(QString()).trimmed();
    } catch (...) {
        lectura->error = std::current_exception();
    }
    if (recordado.enCurso == lectura)
        recordado.enCurso.reset();
    if (!lectura->error && SecureStore::generacion() == antes) {
        recordado.valor = lectura->valor;
        recordado.generacion = antes;
        recordado.leido = true;
    }
    Q_EMIT lectura->terminada();
    if (lectura->error)
        std::rethrow_exception(lectura->error);
    co_return QString(lectura->valor);
}

Recordado &tokenRecordado() {
    static Recordado recordado;
    return recordado;
}

bool &retenido() {
    static bool valor = false;
    return valor;
}

Recordado &deviceIdRecordado() {
    static Recordado recordado;
    return recordado;
}

QCoro::Task<QString> leerDeviceId() {
    return leerRecordado(deviceIdRecordado(), AuthSessionStorage::_deviceKey());
}

QString huellaDe(const QString &token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString AuthSessionStorage::_tokenKey() { return AppConfig::namespacedKey(QStringLiteral("access_token_v1")); }

QString AuthSessionStorage::_deviceKey() { return AppConfig::namespacedKey(QStringLiteral("device_id_v1")); }

QCoro::Task<QString> AuthSessionStorage::token() {
    return leerRecordado(tokenRecordado(), _tokenKey());
}

QCoro::Task<> AuthSessionStorage::saveToken(QString token) {
    const QString limpio = token.trimmed();
    if (limpio.isEmpty()) {
        co_await clearToken();
        co_return;
    }
    co_await SecureStore::escribir(_tokenKey(), limpio);
    // A new sign-in: whatever the old token was told is past.
    ApiService::avisoSesion().marcarVigente();
}

QCoro::Task<> AuthSessionStorage::clearToken() {
    co_await SecureStore::borrar(_tokenKey());
    ApiService::avisoSesion().marcarVigente();
}

QString AuthSessionStorage::_tokenUsuarioKey() {
    return AppConfig::namespacedKey(QStringLiteral("access_token_usuario_v1"));
}

QCoro::Task<> AuthSessionStorage::marcarUsuarioDelToken(QString claveUsuario) {
    const QString actual = co_await token();
    if (actual.isEmpty() || claveUsuario.trimmed().isEmpty()) {
        co_await olvidarUsuarioDelToken();
        co_return;
    }
    const Json registro{{"usuario", claveUsuario.trimmed()}, {"token", huellaDe(actual)}};
    QString clave = _tokenUsuarioKey();
    QString texto = QString::fromUtf8(json::aBytes(registro));
    co_await SecureStore::escribir(std::move(clave), std::move(texto));
}

QCoro::Task<QString> AuthSessionStorage::usuarioDelToken() {
    const QString actual = co_await token();
    if (actual.isEmpty())
        co_return QString();
    QString clave = _tokenUsuarioKey();
    const std::optional<QString> guardado = co_await SecureStore::leer(std::move(clave));
    if (!guardado)
        co_return QString();
    const Json registro = json::desdeBytes(guardado->toUtf8());
    const Json &huella = json::campo(registro, "token");
    const Json &usuario = json::campo(registro, "usuario");
    if (!huella.is_string() || !usuario.is_string() || json::texto(huella) != huellaDe(actual))
        co_return QString();
    co_return json::texto(usuario);
}

QCoro::Task<> AuthSessionStorage::olvidarUsuarioDelToken() {
    QString clave = _tokenUsuarioKey();
    co_await SecureStore::borrar(std::move(clave));
}

QCoro::Task<QString> AuthSessionStorage::deviceId() {
    QString id = co_await leerDeviceId();
    if (!id.isEmpty())
        co_return id;

    // Claim the creation before reading again, so concurrent first callers
    // queue behind one another instead of each making an id.
    CreacionDeviceId &c = creacion();
    while (c.enCurso)
        co_await qCoro(&c, &CreacionDeviceId::terminada);
    c.enCurso = true;
    // Told from the event loop: a waiter may end at once (a remembered id) and
    // release again inside this very signal, which would wake the others twice.
    auto liberar = [&c] {
        c.enCurso = false;
        QMetaObject::invokeMethod(
            &c, [&c] { Q_EMIT c.terminada(); }, Qt::QueuedConnection);
    };
    try {
        id = co_await leerDeviceId();
        if (id.isEmpty()) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            co_await SecureStore::escribir(_deviceKey(), id);
        }
    } catch (...) {
        liberar();
        throw;
    }
    liberar();
    co_return id;
}

QString AuthSessionStorage::sessionScope() { return QStringLiteral("pc_windows"); }

QCoro::Task<Json> AuthSessionStorage::sessionPayload() {
    const QString id = co_await deviceId();
    co_return Json{
        {"dispositivo_id", id},
        {"device_id", id},
        {"plataforma", "windows"},
        {"platform", "windows"},
        {"tipo_dispositivo", "pc"},
        {"session_type", "pc"},
        {"session_scope", sessionScope()},
        {"permitir_una_sesion_por_plataforma", true},
    };
}

void AuthSessionStorage::retenerToken(bool retener) {
    retenido() = retener;
}

bool AuthSessionStorage::tokenRetenido() {
    return retenido();
}

#include "auth_session_storage.moc"
