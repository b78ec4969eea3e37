#pragma once

// The record type of the program: server records, reply maps and request
// bodies are string-keyed maps that keep their key order, and integers stay
// distinct from decimals (7 reads "7", 7.0 reads "7.0").

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A reply's largest list (the root itself, or a value of the root map), found
// in one pass over the text: where each item's bytes are, and the rest of
// the reply parsed with that list left empty. The items themselves are not
// parsed; a caller reads them with leerItem (or takes what it made of the
// same bytes before) and has the whole parse's tree, or, should an item not
// be JSON, knows that the whole is not.
struct ListaPartida {
    Json resto;                   // the reply, the list in it empty
    bool enMapa = false;          // false: the root is the list
    std::string clave;            // the root map's key that holds it
    std::size_t miembro = 0;      // which entry of the root map that is
    std::size_t profundidad = 0;  // how deep the items sit (for leerItem)
    // Each item's bytes, blanks around it left out.
    std::vector<std::pair<std::size_t, std::size_t>> items; // [desde, hasta)
    // The list in `resto` to put the items in.
    Json &lista();
};
// None when the text has no such list, or what is outside it is no JSON, or
// nests too deep, or its root map gives a key twice.
std::optional<ListaPartida> partirLista(const QByteArray &bytes);
// Parses the items `cuales` of such a list (positions in `items`) into
// `valores`, one value each, as the whole parse reads them at that depth;
// false when one is no JSON or nests too deep.
bool leerItems(const char *texto, const std::vector<std::pair<std::size_t, std::size_t>> &items,
               const std::vector<std::size_t> &cuales, std::size_t profundidad, Json::array_t &valores);

inline std::string clave(const QString &s) { return s.toStdString(); }

} // namespace json
