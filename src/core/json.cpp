#include "core/json.h"

#include "core/aparte.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
template class nlohmann::basic_json<nlohmann::ordered_map>;
#endif

namespace json {

namespace {

// The library's own tree builder, stopped at the first list or map past
// kProfundidadMaxima: the parser keeps its stack on the heap, so nothing
// deeper is ever built and the rest of the text is not read. (The
// library's parse callback could drop deep values too, but it rescans the
// enclosing list at every element it closes, which makes a 50,000-row list
// take minutes.)
class LectorAcotado {
public:
    // `profundidad`: how deep the text parsed sits in the whole reply.
    explicit LectorAcotado(Json &destino, std::size_t profundidad = 0)
        : _destino(destino), _dom(destino, false), _profundidad(profundidad) {}

    bool demasiadoProfundo() const { return _demasiadoProfundo; }

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &texto) { return _dom.number_float(v, texto); }
    bool string(Json::string_t &v) { return _dom.string(v); }
    bool binary(Json::binary_t &v) { return _dom.binary(v); }
    bool key(Json::string_t &v) { return _dom.key(v); }
    bool start_object(std::size_t n) {
        if (!entrar() || !_dom.start_object(n))
            return false;
        Json *nuevo = recienHecho();
        darSitio(nuevo);
        _contenedores.push_back(nuevo);
        return true;
    }
    bool end_object() {
        _contenedores.pop_back();
        return salir() && _dom.end_object();
    }
    bool start_array(std::size_t n) {
        if (!entrar() || !_dom.start_array(n))
            return false;
        _contenedores.push_back(recienHecho());
        return true;
    }
    bool end_array() {
        _contenedores.pop_back();
        return salir() && _dom.end_array();
    }
    bool parse_error(std::size_t posicion, const std::string &ultimo, const nlohmann::detail::exception &e) {
        return _dom.parse_error(posicion, ultimo, e);
    }

private:
    bool entrar() {
        if (++_profundidad > kProfundidadMaxima) {
            _demasiadoProfundo = true;
            return false;
        }
        return true;
    }
    bool salir() {
        --_profundidad;
        return true;
    }

    // The list or map the builder has just made: the root, the last item of
    // a list, or (a key given twice aside) the last entry of a map. Null
    // when it cannot be told.
    Json *recienHecho() const {
        if (_contenedores.empty())
            return &_destino;
        Json *padre = _contenedores.back();
        if (padre && padre->is_array() && !padre->empty())
            return &padre->back();
        if (padre && padre->is_object() && !padre->empty())
            return &padre->get_ref<Json::object_t &>().back().second;
        return nullptr;
    }

    // A map in a list of records starts with the room its previous sibling
    // took, plus what normalising a product adds: 50,000 rows then neither
    // grow 1, 2, 4, 8, 16 while parsed, copying their values each time, nor
    // move into new room when normalised. Only an empty map is given room,
    // so nothing the builder points into ever moves.
    void darSitio(Json *nuevo) const {
        if (!nuevo || !nuevo->is_object() || !nuevo->empty() || _contenedores.empty() || !_contenedores.back())
            return;
        const Json &padre = *_contenedores.back();
        if (!padre.is_array() || padre.size() < 2 || &padre.back() != nuevo)
            return;
        const Json &previo = padre[padre.size() - 2];
        if (previo.is_object() && previo.size() >= kEntradasDeRegistro)
            nuevo->get_ref<Json::object_t &>().reserve(previo.size() + kEntradasDeRegistro);
    }
    static constexpr std::size_t kEntradasDeRegistro = 8;

    Json &_destino;
    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    std::vector<Json *> _contenedores;
    std::size_t _profundidad;
    bool _demasiadoProfundo = false;
};

// The library's printer writing straight into a QByteArray: a printed
// 50,000-product list is not held a second time as a std::string.
class SalidaBytes final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit SalidaBytes(QByteArray &destino) : _destino(destino) {}
    void write_character(char c) override { _destino.append(c); }
    void write_characters(const char *s, std::size_t n) override { _destino.append(s, qsizetype(n)); }

private:
    QByteArray &_destino;
};

} // namespace

QString texto(const Json &valor) {
    switch (valor.type()) {
    case Json::value_t::string:
        return QString::fromStdString(valor.get_ref<const std::string &>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::discarded:
        return QString();
    default:
        return QString::fromStdString(valor.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

const Json &campo(const Json &registro, const char *clave) {
    static const Json nulo;
    if (!registro.is_object())
        return nulo;
    const auto it = registro.find(clave);
    return it == registro.end() ? nulo : *it;
}

const Json &campo(const Json &registro, const QString &clave) {
    return campo(registro, clave.toStdString().c_str());
}

const Json &primeroNoNulo(const Json &registro, std::initializer_list<const char *> claves) {
    static const Json nulo;
    for (const char *clave : claves) {
        const Json &valor = campo(registro, clave);
        if (!valor.is_null())
            return valor;
    }
    return nulo;
}

QString textoDe(const Json &valor, const QString &siFalta) {
    return valor.is_null() ? siFalta : texto(valor);
}

namespace {

// As valor.dump(-1, ' ', false, Json::error_handler_t::replace) prints it.
void imprimir(const std::shared_ptr<nlohmann::detail::output_adapter_protocol<char>> &salida, const Json &valor) {
    nlohmann::detail::serializer<Json> impresor(salida, ' ', Json::error_handler_t::replace);
    impresor.dump(valor, false, false, 0);
}

} // namespace

QByteArray aBytes(const Json &valor) {
    QByteArray bytes;
    imprimir(std::make_shared<SalidaBytes>(bytes), valor);
    // The growth's spare room of a large text would be kept for as long as the text.
    if (bytes.capacity() - bytes.size() > 64 * 1024)
        bytes.squeeze();
    return bytes;
}

namespace {

// Counts what a print would write.
class SalidaContada final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit SalidaContada(std::size_t &cuenta) : _cuenta(cuenta) {}
    void write_character(char) override { ++_cuenta; }
    void write_characters(const char *, std::size_t n) override { _cuenta += n; }

private:
    std::size_t &_cuenta;
};

// Writes a print into room already made for it.
class SalidaEnSitio final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit SalidaEnSitio(char *destino) : _destino(destino) {}
    void write_character(char c) override { *_destino++ = c; }
    void write_characters(const char *s, std::size_t n) override {
        std::memcpy(_destino, s, n);
        _destino += n;
    }

private:
    char *_destino;
};

} // namespace

QByteArray aBytesEnTramos(const Json &lista) {
    if (!lista.is_array())
        return aBytes(lista);
    // Each piece measured, then printed straight into its place: the text
    // is never held twice (a 50,000-product list prints to some 30 MB).
    const std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(lista.size(), 2000);
    std::vector<std::size_t> largos(piezas.size(), 0);
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        const auto salida = std::make_shared<SalidaContada>(largos[k]);
        for (std::size_t i = piezas[k].first; i < piezas[k].second; ++i)
            imprimir(salida, lista[i]);
    });
    std::vector<std::size_t> desde(piezas.size(), 0);
    std::size_t largo = 1;
    for (std::size_t k = 0; k < piezas.size(); ++k) {
        desde[k] = largo;
        largo += largos[k];
    }
    // The commas between items, then the brackets.
    largo += (lista.empty() ? 0 : lista.size() - 1) + 1;
    QByteArray bytes(qsizetype(largo), Qt::Uninitialized);
    char *const inicio = bytes.data();
    inicio[0] = '[';
    inicio[largo - 1] = ']';
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        // Each item but the first has its comma before it.
        const std::size_t primero = piezas[k].first;
        char *cursor = inicio + desde[k] + (primero > 0 ? primero - 1 : 0);
        const auto salida = std::make_shared<SalidaEnSitio>(cursor);
        for (std::size_t i = piezas[k].first; i < piezas[k].second; ++i) {
            if (i > 0)
                salida->write_character(',');
            imprimir(salida, lista[i]);
        }
    });
    return bytes;
}

namespace {

// Parses [desde, hasta) as a whole text; false when it is not JSON or nests
// too deep.
bool leer(const char *desde, const char *hasta, Json &valor, std::size_t profundidad, bool &demasiadoProfundo) {
    LectorAcotado lector(valor, profundidad);
    const bool leido = Json::sax_parse(desde, hasta, &lector);
    demasiadoProfundo = lector.demasiadoProfundo();
    return leido && !demasiadoProfundo;
}

// The reply's largest list, as a first pass over the text finds it: the
// root itself, or a value of the root map. Only its bounds and the commas
// between its items are found here; whether the text is JSON at all is
// left to the parses, but for the list's own closing bracket, which no
// parse reads.
struct ListaGrande {
    std::size_t abre = 0;                   // its '['
    std::size_t cierra = 0;                 // its ']'
    std::size_t miembro = 0;                // which entry of the root map holds it
    std::size_t entradas = 0;               // how many entries the root map has
    bool enMapa = false;                    // false: the root is the list
    std::vector<std::size_t> comas;         // between its items
};

std::optional<ListaGrande> buscarListaGrande(const char *texto, std::size_t largo) {
    std::size_t i = 0;
    while (i < largo && (texto[i] == ' ' || texto[i] == '\t' || texto[i] == '\n' || texto[i] == '\r'))
        ++i;
    if (i == largo || (texto[i] != '{' && texto[i] != '['))
        return std::nullopt;
    const bool enMapa = texto[i] == '{';
    const std::size_t nivelLista = enMapa ? 2 : 1;
    std::optional<ListaGrande> mejor;
    ListaGrande actual;
    actual.enMapa = enMapa;
    bool dentro = false;
    std::size_t nivel = 0;
    std::size_t comasRaiz = 0;
    bool raizVacia = true;
    for (; i < largo; ++i) {
        const char c = texto[i];
        switch (c) {
        case '"':
            for (++i; i < largo && texto[i] != '"'; ++i) {
                if (texto[i] == '\\')
                    ++i;
            }
            if (nivel == 1)
                raizVacia = false;
            break;
        case '[':
        case '{':
            if (nivel == 1)
                raizVacia = false;
            if (++nivel == nivelLista && c == '[') {
                dentro = true;
                actual.abre = i;
                actual.miembro = comasRaiz;
                actual.comas.clear();
            }
            break;
        case ']':
        case '}':
            if (dentro && nivel == nivelLista) {
                // The parses never see this character again: a list closed
                // by a brace is no JSON, which the serial parse then says.
                if (c != ']')
                    return std::nullopt;
                dentro = false;
                actual.cierra = i;
                if (!mejor || actual.cierra - actual.abre > mejor->cierra - mejor->abre)
                    mejor = actual;
            }
            if (nivel == 0)
                return std::nullopt;
            --nivel;
            break;
        case ',':
            if (dentro && nivel == nivelLista)
                actual.comas.push_back(i);
            else if (nivel == 1)
                ++comasRaiz;
            break;
        default:
            if (nivel == 1 && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                raizVacia = false;
            break;
        }
    }
    if (mejor && enMapa)
        mejor->entradas = raizVacia ? 0 : comasRaiz + 1;
    return mejor;
}

// From this size on, and with this many items in its largest list, a reply
// is parsed in pieces on the pool: a whole inventory's parse was one thread's
// work while the user waited.
constexpr qsizetype kTextoEnPiezas = qsizetype(1) << 20;
constexpr std::size_t kItemsPorPieza = 500;

// The list's items parsed in pieces side by side, then the rest of the text
// with the list left empty, and the items put in its place. Nothing when
// any part fails: the whole text is then parsed as one, which tells how.
std::optional<Json> desdeBytesEnPiezas(const QByteArray &bytes) {
    const char *const texto = bytes.constData();
    const std::optional<ListaGrande> lista = buscarListaGrande(texto, std::size_t(bytes.size()));
    if (!lista || lista->comas.size() + 1 < 2 * kItemsPorPieza)
        return std::nullopt;
    const std::size_t items = lista->comas.size() + 1;
    // Item k runs from just after the comma (or bracket) before it to the one after it.
    auto inicio = [&](std::size_t k) { return k == 0 ? lista->abre + 1 : lista->comas[k - 1] + 1; };
    auto fin = [&](std::size_t k) { return k + 1 == items ? lista->cierra : lista->comas[k]; };
    const std::size_t profundidad = lista->enMapa ? 1 : 0;
    const std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(items, kItemsPorPieza);
    std::vector<Json> leidas(piezas.size());
    std::atomic<bool> fallo{false};
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        if (fallo.load(std::memory_order_relaxed))
            return;
        const auto [desde, hasta] = piezas[k];
        std::string pieza;
        pieza.reserve(fin(hasta - 1) - inicio(desde) + 2);
        pieza += '[';
        pieza.append(texto + inicio(desde), fin(hasta - 1) - inicio(desde));
        pieza += ']';
        bool profundo = false;
        // A blank item would leave the list shorter (or the text no JSON).
        if (!leer(pieza.data(), pieza.data() + pieza.size(), leidas[k], profundidad, profundo) ||
            !leidas[k].is_array() || leidas[k].size() != hasta - desde)
            fallo = true;
    });
    if (fallo)
        return std::nullopt;
    std::string resto;
    resto.reserve(std::size_t(bytes.size()) - (lista->cierra - lista->abre) + 1);
    resto.append(texto, lista->abre);
    resto += "[]";
    resto.append(texto + lista->cierra + 1, std::size_t(bytes.size()) - lista->cierra - 1);
    Json valor;
    bool profundo = false;
    if (!leer(resto.data(), resto.data() + resto.size(), valor, 0, profundo))
        return std::nullopt;
    Json *destino = &valor;
    if (lista->enMapa) {
        // A key given twice keeps one entry: the count tells.
        if (!valor.is_object() || valor.size() != lista->entradas)
            return std::nullopt;
        destino = &(valor.get_ref<Json::object_t &>().begin() + std::ptrdiff_t(lista->miembro))->second;
    }
    if (!destino->is_array() || !destino->empty())
        return std::nullopt;
    Json::array_t &juntas = destino->get_ref<Json::array_t &>();
    juntas.reserve(items);
    for (Json &leida : leidas) {
        for (Json &item : leida.get_ref<Json::array_t &>())
            juntas.push_back(std::move(item));
        leida = Json();
    }
    return valor;
}

} // namespace

Json desdeBytes(const QByteArray &bytes, bool *demasiadoProfundo) {
    if (bytes.size() >= kTextoEnPiezas) {
        if (std::optional<Json> valor = desdeBytesEnPiezas(bytes)) {
            if (demasiadoProfundo)
                *demasiadoProfundo = false;
            return std::move(*valor);
        }
    }
    Json valor;
    bool profundo = false;
    const bool leido = leer(bytes.constBegin(), bytes.constEnd(), valor, 0, profundo);
    if (demasiadoProfundo)
        *demasiadoProfundo = profundo;
    if (!leido)
        return Json(Json::value_t::discarded);
    return valor;
}

} // namespace json
