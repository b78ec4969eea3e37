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

bool blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

Json &ListaPartida::lista() {
    if (!enMapa)
        return resto;
    return (resto.get_ref<Json::object_t &>().begin() + std::ptrdiff_t(miembro))->second;
}

std::optional<ListaPartida> partirLista(const QByteArray &bytes) {
    const char *const texto = bytes.constData();
    const std::size_t largo = std::size_t(bytes.size());
    const std::optional<ListaGrande> lista = buscarListaGrande(texto, largo);
    if (!lista)
        return std::nullopt;
    ListaPartida partida;
    partida.enMapa = lista->enMapa;
    partida.miembro = lista->miembro;
    partida.profundidad = lista->enMapa ? 1 : 0;
    std::string resto;
    resto.reserve(largo - (lista->cierra - lista->abre) + 1);
    resto.append(texto, lista->abre);
    resto += "[]";
    resto.append(texto + lista->cierra + 1, largo - lista->cierra - 1);
    bool profundo = false;
    if (!leer(resto.data(), resto.data() + resto.size(), partida.resto, 0, profundo))
        return std::nullopt;
    if (lista->enMapa) {
        // A key given twice keeps one entry: the count tells.
        if (!partida.resto.is_object() || partida.resto.size() != lista->entradas)
            return std::nullopt;
        partida.clave = (partida.resto.get_ref<Json::object_t &>().begin() + std::ptrdiff_t(lista->miembro))->first;
    }
    const Json &vacia = partida.lista();
    if (!vacia.is_array() || !vacia.empty())
        return std::nullopt;
    // Item k runs from just after the comma (or bracket) before it to the one after it.
    const std::size_t cuantos = lista->comas.size() + 1;
    partida.items.reserve(cuantos);
    for (std::size_t k = 0; k < cuantos; ++k) {
        std::size_t desde = k == 0 ? lista->abre + 1 : lista->comas[k - 1] + 1;
        std::size_t hasta = k + 1 == cuantos ? lista->cierra : lista->comas[k];
        while (desde < hasta && blanco(texto[desde]))
            ++desde;
        while (hasta > desde && blanco(texto[hasta - 1]))
            --hasta;
        if (desde == hasta) {
            // "[ ]" holds nothing; any other blank item makes the text no JSON.
            if (cuantos == 1)
                break;
            return std::nullopt;
        }
        partida.items.emplace_back(desde, hasta);
    }
    return partida;
}

bool leerItems(const char *texto, const std::vector<std::pair<std::size_t, std::size_t>> &items,
               const std::vector<std::size_t> &cuales, std::size_t profundidad, Json::array_t &valores) {
    std::size_t largo = 2;
    for (const std::size_t k : cuales)
        largo += items[k].second - items[k].first + 1;
    std::string pieza;
    pieza.reserve(largo);
    pieza += '[';
    for (const std::size_t k : cuales) {
        if (pieza.size() > 1)
            pieza += ',';
        pieza.append(texto + items[k].first, items[k].second - items[k].first);
    }
    pieza += ']';
    Json leidas;
    bool profundo = false;
    // Fewer values than items: one of them was blank.
    if (!leer(pieza.data(), pieza.data() + pieza.size(), leidas, profundidad, profundo) || !leidas.is_array() ||
        leidas.size() != cuales.size())
        return false;
    for (Json &leida : leidas.get_ref<Json::array_t &>())
        valores.push_back(std::move(leida));
    return true;
}

namespace {

// From this size on, and with this many items in its largest list, a reply
// is parsed in pieces on the pool: a whole inventory's parse was one thread's
// work while the user waited.
constexpr qsizetype kTextoEnPiezas = qsizetype(1) << 20;
constexpr std::size_t kItemsPorPieza = 500;

// The list's items parsed in pieces side by side, the rest of the text with
// the list left empty, and the items put in its place. Nothing when any
// part fails: the whole text is then parsed as one, which tells how.
std::optional<Json> desdeBytesEnPiezas(const QByteArray &bytes) {
    std::optional<ListaPartida> partida = partirLista(bytes);
    if (!partida || partida->items.size() < 2 * kItemsPorPieza)
        return std::nullopt;
    const std::size_t items = partida->items.size();
    const std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(items, kItemsPorPieza);
    std::vector<Json::array_t> leidas(piezas.size());
    std::atomic<bool> fallo{false};
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        if (fallo.load(std::memory_order_relaxed))
            return;
        std::vector<std::size_t> cuales;
        cuales.reserve(piezas[k].second - piezas[k].first);
        for (std::size_t i = piezas[k].first; i < piezas[k].second; ++i)
            cuales.push_back(i);
        leidas[k].reserve(cuales.size());
        if (!leerItems(bytes.constData(), partida->items, cuales, partida->profundidad, leidas[k]))
            fallo = true;
    });
    if (fallo)
        return std::nullopt;
    Json::array_t &juntas = partida->lista().get_ref<Json::array_t &>();
    juntas.reserve(items);
    for (Json::array_t &leida : leidas) {
        for (Json &item : leida)
            juntas.push_back(std::move(item));
        Json::array_t().swap(leida);
    }
    return std::move(partida->resto);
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
