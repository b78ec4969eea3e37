#include "core/json.h"

namespace json {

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

QByteArray aBytes(const Json &valor) {
    return QByteArray::fromStdString(valor.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json desdeBytes(const QByteArray &bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

} // namespace json
