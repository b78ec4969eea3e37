#include "services/sesion/pines_locales.h"

#include "core/app_config.h"
#include "core/json.h"
#include "services/sesion/digest_pin.h"
#include "services/almacenes/preferencias.h"
#include "services/sesion/secure_store.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QObject>

#include <optional>
#include <vector>

namespace {

// 30 ids of 32 characters keep a page near 1 KB, inside what the Windows
// credential store accepts for one entry even when it counts UTF-16.
constexpr qsizetype kIdsPorPagina = 30;

QByteArray secreto(const QString &claveIdentidad, const QString &pin) {
    // The key is part of the secret, so a digest copied under another user's
    // key never matches there.
    return (claveIdentidad + QLatin1Char('|') + pin.trimmed()).toUtf8();
}

// The index is read, changed and written back across several awaits; two
// saves at once would otherwise lose one another's additions and leave
// entries that nothing could find to delete.
class CerrojoIndice final : public QObject {
    Q_OBJECT
public:
    bool ocupado = false;
Q_SIGNALS:
    void liberado();
};

CerrojoIndice &cerrojo() {
    static CerrojoIndice instancia;
    return instancia;
}

QCoro::Task<> tomarCerrojo() {
    CerrojoIndice &c = cerrojo();
    while (c.ocupado)
        co_await qCoro(&c, &CerrojoIndice::liberado);
    c.ocupado = true;
}

void soltarCerrojo() {
    cerrojo().ocupado = false;
    Q_EMIT cerrojo().liberado();
}

QString clavePagina(qsizetype n) {
    return PinesLocales::_prefijo() + QStringLiteral(".indice.") + QString::number(n);
}

struct Indice {
    QStringList ids;
    QStringList paginas; // each stored page's text, in order
};

QCoro::Task<Indice> leerIndice() {
    Indice indice;
    for (qsizetype n = 0;; ++n) {
        QString clave = clavePagina(n);
        const std::optional<QString> pagina = co_await SecureStore::leer(std::move(clave));
        if (!pagina)
            break;
        indice.paginas << *pagina;
        const Json lista = json::desdeBytes(pagina->toUtf8());
        if (!lista.is_array())
            continue;
        for (const Json &id : lista) {
            if (id.is_string() && !indice.ids.contains(json::texto(id)))
                indice.ids << json::texto(id);
        }
    }
    co_return indice;
}

QCoro::Task<> escribirIndice(QStringList ids, Indice anterior) {
    QStringList paginas;
    for (qsizetype i = 0; i < ids.size(); i += kIdsPorPagina) {
        Json lista = Json::array();
        for (const QString &id : ids.mid(i, kIdsPorPagina))
            lista.push_back(id);
        paginas << QString::fromUtf8(json::aBytes(lista));
    }
    for (qsizetype n = 0; n < paginas.size(); ++n) {
        if (n < anterior.paginas.size() && anterior.paginas.at(n) == paginas.at(n))
            continue;
        QString clave = clavePagina(n);
        co_await SecureStore::escribir(std::move(clave), paginas.at(n));
    }
    for (qsizetype n = paginas.size(); n < anterior.paginas.size(); ++n) {
        QString clave = clavePagina(n);
        co_await SecureStore::borrar(std::move(clave));
    }
}

// A save changes several entries, and a process killed halfway must leave
// one PIN valid, not both. The new digests go first to entries of their own;
// the list of ids under the pending mark is the point where the save takes
// effect: while it is there, those entries are the ones read. The new
// digests are then copied over the old ones and the mark removed. A save
// killed before the mark leaves the old PIN; after it, the new one, which the
// next save completes before its own.
QString claveMarca() {
    return PinesLocales::_prefijo() + QStringLiteral(".pendiente");
}

QString claveNueva(const QString &id) {
    return PinesLocales::_prefijo() + QLatin1Char('.') + id + QStringLiteral(".nuevo");
}

QString claveDeId(const QString &id) {
    return PinesLocales::_prefijo() + QLatin1Char('.') + id;
}

// The ids of a save that took effect but may not have been copied yet.
QCoro::Task<QStringList> leerMarca() {
    const std::optional<QString> marca = co_await SecureStore::leer(claveMarca());
    QStringList ids;
    if (!marca)
        co_return ids;
    const Json lista = json::desdeBytes(marca->toUtf8());
    if (!lista.is_array())
        co_return ids;
    for (const Json &id : lista) {
        if (id.is_string() && !ids.contains(json::texto(id)))
            ids << json::texto(id);
    }
    co_return ids;
}

// Copies a save that took effect over the entries it replaces, then retires
// its mark and its own entries. Killed at any step, it is repeated whole.
QCoro::Task<> completarPendiente() {
    const QStringList ids = co_await leerMarca();
    for (const QString &id : ids) {
        const std::optional<QString> nuevo = co_await SecureStore::leer(claveNueva(id));
        if (nuevo)
            co_await SecureStore::escribir(claveDeId(id), *nuevo);
    }
    co_await SecureStore::borrar(claveMarca());
    for (const QString &id : ids)
        co_await SecureStore::borrar(claveNueva(id));
}

// An earlier form kept the whole map, under weaker digests, in the
// preferences. Those digests are not accepted, and the map must not stay on
// disk in the clear.
void retirarMapaDePreferencias() {
    const auto preferencias = Preferencias::abrir();
    if (preferencias->contains(PinesLocales::_prefijo()))
        preferencias->remove(PinesLocales::_prefijo());
}

QStringList limpias(const QStringList &claves) {
    QStringList resultado;
    for (const QString &clave : claves) {
        if (!clave.isEmpty() && !resultado.contains(clave))
            resultado << clave;
    }
    return resultado;
}

} // namespace

QString PinesLocales::_prefijo() {
    return AppConfig::namespacedKey(QStringLiteral("usuario_pins_v2"));
}

QString PinesLocales::_idEntrada(const QString &claveIdentidad) {
    const QByteArray hash = QCryptographicHash::hash(claveIdentidad.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(32));
}

QString PinesLocales::_claveEntrada(const QString &claveIdentidad) {
    return _prefijo() + QLatin1Char('.') + _idEntrada(claveIdentidad);
}

QCoro::Task<> PinesLocales::guardar(QStringList claves, QString pin) {
    pin = pin.trimmed();
    claves = limpias(claves);
    if (pin.isEmpty() || claves.isEmpty())
        co_return;

    // Started together, so the pool derives them side by side.
    std::vector<QCoro::Task<QString>> derivaciones;
    for (const QString &clave : claves)
        derivaciones.push_back(DigestPin::derivarAparte(secreto(clave, pin)));
    QStringList digests;
    for (QCoro::Task<QString> &derivacion : derivaciones) {
        const QString digest = co_await std::move(derivacion);
        digests << digest;
    }

    const QString prefijo = _prefijo();
    co_await tomarCerrojo();
    try {
        co_await completarPendiente();
        // The index first: an entry is never written before it can be found.
        const Indice anterior = co_await leerIndice();
        QStringList ids = anterior.ids;
        QStringList propios;
        for (const QString &clave : claves) {
            propios << _idEntrada(clave);
            if (!ids.contains(_idEntrada(clave)))
                ids << _idEntrada(clave);
        }
        co_await escribirIndice(ids, anterior);
        for (qsizetype i = 0; i < propios.size(); ++i)
            co_await SecureStore::escribir(claveNueva(propios.at(i)), digests.at(i));
        Json marca = Json::array();
        for (const QString &id : propios)
            marca.push_back(id);
        co_await SecureStore::escribir(claveMarca(), QString::fromUtf8(json::aBytes(marca)));
        co_await completarPendiente();
        co_await SecureStore::borrar(prefijo);
        retirarMapaDePreferencias();
    } catch (...) {
        soltarCerrojo();
        throw;
    }
    soltarCerrojo();
}

QCoro::Task<bool> PinesLocales::coincide(QStringList claves, QString pin) {
    retirarMapaDePreferencias();
    pin = pin.trimmed();
    const QStringList candidatas = limpias(claves);
    const QStringList pendientes = co_await leerMarca();
    for (const QString &clave : candidatas) {
        std::optional<QString> digest;
        if (pendientes.contains(_idEntrada(clave)))
            digest = co_await SecureStore::leer(claveNueva(_idEntrada(clave)));
        if (!digest)
            digest = co_await SecureStore::leer(_claveEntrada(clave));
        if (!digest)
            continue;
        QString guardado = *digest;
        QByteArray buscado = secreto(clave, pin);
        if (co_await DigestPin::coincideAparte(std::move(guardado), std::move(buscado)))
            co_return true;
    }
    co_return false;
}

QCoro::Task<QSet<QString>> PinesLocales::indice() {
    retirarMapaDePreferencias();
    const Indice leido = co_await leerIndice();
    co_return QSet<QString>(leido.ids.begin(), leido.ids.end());
}

QCoro::Task<> PinesLocales::olvidarTodos() {
    const QString prefijo = _prefijo();
    co_await tomarCerrojo();
    try {
        const Indice leido = co_await leerIndice();
        // The mark last: stopped halfway, no entry is left read in place of one deleted.
        for (const QString &id : leido.ids) {
            co_await SecureStore::borrar(claveDeId(id));
            co_await SecureStore::borrar(claveNueva(id));
        }
        co_await SecureStore::borrar(claveMarca());
        for (qsizetype n = 0; n < leido.paginas.size(); ++n) {
            QString clave = clavePagina(n);
            co_await SecureStore::borrar(std::move(clave));
        }
        co_await SecureStore::borrar(prefijo);
        retirarMapaDePreferencias();
    } catch (...) {
        soltarCerrojo();
        throw;
    }
    soltarCerrojo();
}

QCoro::Task<QStringList> PinesLocales::_entradasSeguras() {
    const Indice leido = co_await leerIndice();
    QStringList claves;
    for (qsizetype n = 0; n < leido.paginas.size(); ++n)
        claves << clavePagina(n);
    for (const QString &id : leido.ids) {
        for (const QString &clave : {claveDeId(id), claveNueva(id)}) {
            const std::optional<QString> valor = co_await SecureStore::leer(clave);
            if (valor)
                claves << clave;
        }
    }
    if (co_await SecureStore::leer(claveMarca()))
        claves << claveMarca();
    const QString prefijo = _prefijo();
    const std::optional<QString> mapaAntiguo = co_await SecureStore::leer(prefijo);
    if (mapaAntiguo)
        claves << prefijo;
    co_return claves;
}

#include "pines_locales.moc"
