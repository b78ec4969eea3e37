#include "core/json.h"

#include <memory>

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
    explicit LectorAcotado(Json &destino) : _dom(destino, false) {}

    bool demasiadoProfundo() const { return _demasiadoProfundo; }

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &texto) { return _dom.number_float(v, texto); }
    bool string(Json::string_t &v) { return _dom.string(v); }
    bool binary(Json::binary_t &v) { return _dom.binary(v); }
    bool key(Json::string_t &v) { return _dom.key(v); }
    bool start_object(std::size_t n) { return entrar() && _dom.start_object(n); }
    bool end_object() { return salir() && _dom.end_object(); }
    bool start_array(std::size_t n) { return entrar() && _dom.start_array(n); }
    bool end_array() { return salir() && _dom.end_array(); }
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

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    std::size_t _profundidad = 0;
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

QByteArray aBytes(const Json &valor) {
    QByteArray bytes;
    // As valor.dump(-1, ' ', false, Json::error_handler_t::replace) prints it.
    nlohmann::detail::serializer<Json> impresor(std::make_shared<SalidaBytes>(bytes), ' ',
                                                Json::error_handler_t::replace);
    impresor.dump(valor, false, false, 0);
    // The growth's spare room of a large text would be kept for as long as the text.
    if (bytes.capacity() - bytes.size() > 64 * 1024)
        bytes.squeeze();
    return bytes;
}

Json desdeBytes(const QByteArray &bytes, bool *demasiadoProfundo) {
    Json valor;
    LectorAcotado lector(valor);
    const bool leido = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &lector);
    if (demasiadoProfundo)
        *demasiadoProfundo = lector.demasiadoProfundo();
    if (!leido || lector.demasiadoProfundo())
        return Json(Json::value_t::discarded);
    return valor;
}

} // namespace json
