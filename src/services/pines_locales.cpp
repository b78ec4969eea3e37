/*
 * Keeps a salted, slow digest of a user's PIN under each of the user's identity keys, and checks a
 * PIN against them. Saving derives the digests on pool threads, then takes a lock, extends the
 * paged index and writes the entries. Checking goes straight to the entry of each key, without the
 * index, which serves to list and delete what is stored. Saving and deleting everything share the
 * lock, a plain flag with a signal, so they must run on one event-loop thread.
 */
#include "services/pines_locales.h"

#include "core/app_config.h"
#include "core/json.h"
#include "services/preferencias.h"
#include "services/secure_store.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QFuture>
#include <QObject>
#include <QPasswordDigestor>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString kFormato = QStringLiteral("pbkdf2_sha256");
constexpr int kIteraciones = 60000; // about a tenth of a second per digest on an ordinary PC
// These limits apply both to the count set for tests and to the count read from a stored digest,
// so a damaged entry can ask for neither a trivial nor an endless derivation.
constexpr int kMinIteraciones = 1000;
constexpr int kMaxIteraciones = 10000000;
// Also the shortest salt accepted when checking, while the key length below must match exactly.
// Raising either one makes the digests already stored stop matching.
constexpr qsizetype kBytesSal = 16;
constexpr qsizetype kBytesClave = 32;
// 30 ids of 32 characters keep a page near 1 KB, inside what the Windows
// credential store accepts for one entry even when it counts UTF-16.
constexpr qsizetype kIdsPorPagina = 30;

// Atomic because pool threads read it while deriving.
std::atomic<int> &iteracionesActuales() {
    static std::atomic<int> n{kIteraciones};
    return n;
}

QByteArray secreto(const QString &claveIdentidad, const QString &pin) {
    // The key is part of the secret, so a digest copied under another user's
    // key never matches there.
    return (claveIdentidad + QLatin1Char('|') + pin.trimmed()).toUtf8();
}

bool igualesEnTiempoConstante(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length, with no early exit, so the time taken does
    // not tell where the first one lies. The volatile keeps the compiler from cutting the loop
    // short.
    volatile unsigned char diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diferencia = diferencia | static_cast<unsigned char>(a[i] ^ b[i]);
    return diferencia == 0;
}

std::optional<QByteArray> base64Estricto(const QString &texto) {
    // The default decoding skips invalid characters and would turn damaged text into some other
    // bytes; this option reports an error instead.
    auto resultado = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (resultado.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return *resultado;
}

// Runs the slow derivations away from the event loop.
template <typename R> QFuture<R> enSegundoPlano(std::function<R()> trabajo) {
    // A QPromise can be moved but not copied, so a shared pointer lets the job hold it and keeps
    // it alive after this function has returned.
    auto promesa = std::make_shared<QPromise<R>>();
    QFuture<R> futuro = promesa->future();
    promesa->start();
    QThreadPool::globalInstance()->start([promesa, trabajo = std::move(trabajo)] {
        promesa->addResult(trabajo());
        promesa->finish();
    });
    return futuro;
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
    // A loop, not a single test: one release wakes every waiter, the first to resume takes the
    // lock, and the others must wait again. No await lies between the last test and the
    // assignment, so no other coroutine on this thread can slip in.
    while (c.ocupado)
        co_await qCoro(&c, &CerrojoIndice::liberado);
    c.ocupado = true;
}

void soltarCerrojo() {
    // Cleared before the signal, or the waiters would wake, find it still taken and go back to
    // waiting.
    cerrojo().ocupado = false;
    Q_EMIT cerrojo().liberado();
}

QString clavePagina(qsizetype n) {
    // Gives names ending in ".indice.0", ".indice.1" and so on. Entry ids are 32 hexadecimal
    // digits, so the two kinds of name cannot collide.
    return PinesLocales::_prefijo() + QStringLiteral(".indice.") + QString::number(n);
}

struct Indice {
    QStringList ids;
    // Kept as raw text so that escribirIndice can tell which pages changed and how many there
    // were.
    QStringList paginas; // each stored page's text, in order
};

QCoro::Task<Indice> leerIndice() {
    Indice indice;
    for (qsizetype n = 0;; ++n) {
        QString clave = clavePagina(n);
        const std::optional<QString> pagina = co_await SecureStore::leer(std::move(clave));
        // Pages are numbered without gaps, so the first missing one marks the end of the index.
        if (!pagina)
            break;
        // Recorded before it is parsed: a page that is not a list adds no ids but still counts, so
        // it can later be overwritten or deleted.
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
    // With 65 ids the pages hold 30, 30 and 5. Adding one more changes just the third, and the
    // comparison below skips the first two. Pages are written in ascending order, so a failure
    // while the index grows leaves no gap.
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
    // Old pages beyond the new count must go, or leerIndice would keep reading their ids.
    for (qsizetype n = paginas.size(); n < anterior.paginas.size(); ++n) {
        QString clave = clavePagina(n);
        co_await SecureStore::borrar(std::move(clave));
    }
}

// An earlier form kept the whole map, under weaker digests, in the
// preferences. Those digests are not accepted, and the map must not stay on
// disk in the clear.
void retirarMapaDePreferencias() {
    const auto preferencias = Preferencias::abrir();
    if (preferencias->contains(PinesLocales::_prefijo()))
        preferencias->remove(PinesLocales::_prefijo());
}

// Keeps the first appearance of each key, in order. A repeated key would cost another slow
// derivation for the same entry.
QStringList limpias(const QStringList &claves) {
    QStringList resultado;
    for (const QString &clave : claves) {
        if (!clave.isEmpty() && !resultado.contains(clave))
            resultado << clave;
    }
    return resultado;
}

} // namespace

// The stem of all the stored names: alone it is the older single map, with ".indice." and a number
// an index page, and with "." and an id one key's digest.
QString PinesLocales::_prefijo() {
    return AppConfig::namespacedKey(QStringLiteral("usuario_pins_v2"));
}

QString PinesLocales::_idEntrada(const QString &claveIdentidad) {
    const QByteArray hash = QCryptographicHash::hash(claveIdentidad.toUtf8(), QCryptographicHash::Sha256);
    // Half of the SHA-256 in hexadecimal, 128 bits, gives names of equal length that do not show
    // the identity key. Entries are found by this value, so changing it would orphan the stored
    // ones.
    return QString::fromLatin1(hash.toHex().left(32));
}

QString PinesLocales::_claveEntrada(const QString &claveIdentidad) {
    return _prefijo() + QLatin1Char('.') + _idEntrada(claveIdentidad);
}

int PinesLocales::_iteraciones() {
    return iteracionesActuales().load();
}

void PinesLocales::_fijarIteracionesParaPruebas(int iteraciones) {
    // A request for 1 is stored as 1000. Digests made earlier still check, because each carries
    // its own count.
    iteracionesActuales().store(std::clamp(iteraciones, kMinIteraciones, kMaxIteraciones));
}

QString PinesLocales::_digest(const QString &claveIdentidad, const QString &pin) {
    QByteArray sal(kBytesSal, Qt::Uninitialized);
    QRandomGenerator::system()->generate(sal.begin(), sal.end());
    // Read once, so the count written into the text is the one the derivation used even if the
    // setting changes meanwhile.
    const int iteraciones = _iteraciones();
    const QByteArray derivada = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, secreto(claveIdentidad, pin), sal, iteraciones, kBytesClave);
    // Four fields separated by "$", a sign that base64 does not use, so splitting is unambiguous.
    // At 60000 iterations the text has 13, 5, 24 and 44 characters plus three separators, 89 in
    // all.
    return kFormato + QLatin1Char('$') + QString::number(iteraciones) + QLatin1Char('$') +
           QString::fromLatin1(sal.toBase64()) + QLatin1Char('$') + QString::fromLatin1(derivada.toBase64());
}

bool PinesLocales::_coincideDigest(const QString &digest, const QString &claveIdentidad, const QString &pin) {
    const QStringList partes = digest.trimmed().split(QLatin1Char('$'));
    // Any malformed field gives false, and all of them are checked before the slow derivation
    // starts.
    if (partes.size() != 4 || partes.at(0) != kFormato)
        return false;
    bool ok = false;
    const int iteraciones = partes.at(1).toInt(&ok);
    if (!ok || iteraciones < kMinIteraciones || iteraciones > kMaxIteraciones)
        return false;
    const std::optional<QByteArray> sal = base64Estricto(partes.at(2));
    const std::optional<QByteArray> esperada = base64Estricto(partes.at(3));
    if (!sal || sal->size() < kBytesSal || !esperada || esperada->size() != kBytesClave)
        return false;
    // Uses the salt and count stored with the digest, not the current setting.
    const QByteArray derivada = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, secreto(claveIdentidad, pin), *sal, iteraciones, kBytesClave);
    return igualesEnTiempoConstante(derivada, *esperada);
}

QCoro::Task<> PinesLocales::guardar(QStringList claves, QString pin) {
    pin = pin.trimmed();
    claves = limpias(claves);
    if (pin.isEmpty() || claves.isEmpty())
        co_return;

    // All derivations start before the first is awaited, so they can run side by side, and they
    // finish before the lock is taken, so other saves are not held up by them.
    QList<QFuture<QString>> derivaciones;
    for (const QString &clave : claves)
        derivaciones << enSegundoPlano<QString>([clave, pin] { return _digest(clave, pin); });
    QStringList digests;
    // Awaited in the order they were started, whichever ends first, so digests.at(i) belongs to
    // claves.at(i).
    for (const QFuture<QString> &derivacion : derivaciones) {
        const QString digest = co_await derivacion;
        digests << digest;
    }

    const QString prefijo = _prefijo();
    co_await tomarCerrojo();
    try {
        // The index first: an entry is never written before it can be found.
        const Indice anterior = co_await leerIndice();
        QStringList ids = anterior.ids;
        for (const QString &clave : claves) {
            // A key saved before keeps its place in the index, and its entry is simply
            // overwritten.
            if (!ids.contains(_idEntrada(clave)))
                ids << _idEntrada(clave);
        }
        co_await escribirIndice(ids, anterior);
        for (qsizetype i = 0; i < claves.size(); ++i) {
            QString clave = _claveEntrada(claves.at(i));
            co_await SecureStore::escribir(std::move(clave), digests.at(i));
        }
        // The older map goes after the new entries are in place; a failed write above leaves it
        // untouched.
        co_await SecureStore::borrar(prefijo);
        retirarMapaDePreferencias();
    } catch (...) {
        // Without this release, every later save or deletion would wait forever.
        soltarCerrojo();
        throw;
    }
    soltarCerrojo();
}

QCoro::Task<bool> PinesLocales::coincide(QStringList claves, QString pin) {
    retirarMapaDePreferencias();
    pin = pin.trimmed();
    const QStringList candidatas = limpias(claves);
    // Each key with an entry costs one derivation, and the first match ends the search. With no
    // usable keys the answer is false.
    for (const QString &clave : candidatas) {
        QString entrada = _claveEntrada(clave);
        const std::optional<QString> digest = co_await SecureStore::leer(std::move(entrada));
        if (!digest)
            continue;
        const QString guardado = *digest;
        // The job takes copies because it runs on another thread.
        const QFuture<bool> comparacion =
            enSegundoPlano<bool>([guardado, clave, pin] { return _coincideDigest(guardado, clave, pin); });
        if (co_await comparacion)
            co_return true;
    }
    co_return false;
}

QCoro::Task<QSet<QString>> PinesLocales::indice() {
    retirarMapaDePreferencias();
    const Indice leido = co_await leerIndice();
    // These are ids, not identity keys, so a caller has to pass a key through _idEntrada before
    // looking it up.
    co_return QSet<QString>(leido.ids.begin(), leido.ids.end());
}

QCoro::Task<> PinesLocales::olvidarTodos() {
    const QString prefijo = _prefijo();
    co_await tomarCerrojo();
    try {
        const Indice leido = co_await leerIndice();
        // Entries go before the index pages: if a deletion fails here, the index still names what
        // is left and a new call can finish the work.
        for (const QString &id : leido.ids) {
            QString entrada = prefijo + QLatin1Char('.') + id;
            co_await SecureStore::borrar(std::move(entrada));
        }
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
        const QString clave = _prefijo() + QLatin1Char('.') + id;
        // guardar writes the index before the entries, so an id may be listed with nothing stored
        // under it; reading the entry leaves such ids out.
        const std::optional<QString> valor = co_await SecureStore::leer(clave);
        if (valor)
            claves << clave;
    }
    const QString prefijo = _prefijo();
    const std::optional<QString> mapaAntiguo = co_await SecureStore::leer(prefijo);
    if (mapaAntiguo)
        claves << prefijo;
    co_return claves;
}

#include "pines_locales.moc"
