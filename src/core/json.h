#pragma once

// The record type of the program: server records, reply maps and request
// bodies are string-keyed maps that keep their key order, and integers stay
// distinct from decimals (7 reads "7", 7.0 reads "7.0").

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>

using Json = nlohmann::ordered_json;

#ifdef Q_OS_WIN
class QDebug;
// Qt for Windows declares `QDebug << MSG` with MSG left incomplete; Qt's
// check whether a record prints to QDebug (for every signal carrying one)
// would weigh the record's conversion to MSG, which cannot compile.
template <>
struct QTypeTraits::has_ostream_operator<QDebug, Json> : std::false_type {};
#else
// Built once, in the core library: every file that uses a record would
// otherwise instantiate and compile the whole class again. (The Windows
// release build, made once per release, compiles it where it is used.)
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
#endif

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJson>
    static void from_json(const BasicJson &j, QString &s) {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
} // namespace nlohmann

namespace json {

// The value's text form: a text as it is, 7 as "7", 7.0 as "7.0", true as
// "true", null as "null", lists and maps as compact JSON.
QString texto(const Json &valor);

// The value under `clave`, or null when the record is not a map or lacks it.
// Never throws, whatever the server sent.
const Json &campo(const Json &registro, const char *clave);
const Json &campo(const Json &registro, const QString &clave);

// The value of the first of `claves` that is present and not null; null when
// none is. Never the field named "".
const Json &primeroNoNulo(const Json &registro, std::initializer_list<const char *> claves);

// The value's text form (see texto), or `siFalta` when it is missing or null.
QString textoDe(const Json &valor, const QString &siFalta = QString());

// Compact UTF-8 JSON of `valor`, in its key order.
QByteArray aBytes(const Json &valor);
// The same for a list, its items printed in pieces on the pool: the same bytes.
QByteArray aBytesEnTramos(const Json &lista);

// Deepest nesting of lists and maps a parse accepts. Deeper text is refused
// before it is built: copying, printing or comparing such a tree recurses
// once per level and would run out of stack.
inline constexpr std::size_t kProfundidadMaxima = 64;

// Parses UTF-8 JSON; a discarded value (is_discarded()) when it is not JSON
// or nests deeper than kProfundidadMaxima. `demasiadoProfundo`, when given,
// tells the second case apart.
Json desdeBytes(const QByteArray &bytes, bool *demasiadoProfundo = nullptr);

inline std::string clave(const QString &s) { return s.toStdString(); }

} // namespace json
