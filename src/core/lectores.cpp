#include "core/lectores.h"

#include "core/dinero.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace lectores {

namespace {

// Texts of values the way the readers see them: no value is the empty text.
QString formaTexto(const Json &valor) {
    if (valor.is_null() || valor.is_discarded())
        return QString();
    return json::texto(valor);
}

double finitoOCero(double x) {
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

QString _texto(const Json &valor, const QString &fallback) {
    const QString texto = formaTexto(valor).trimmed();
    if (texto.isEmpty() || texto == QLatin1String("null"))
        return fallback;
    return texto;
}

double _numero(const Json &valor) {
    if (valor.is_number())
        return finitoOCero(valor.get<double>());
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    const QString texto = formaTexto(valor).trimmed();
    if (!decimal.match(texto).hasMatch())
        return 0.0;
    bool ok = false;
    const double n = texto.toDouble(&ok);
    return ok ? finitoOCero(n) : 0.0;
}

qint64 _entero(const Json &valor) {
    using Limites = std::numeric_limits<qint64>;
    if (valor.is_number_unsigned()) {
        const auto n = valor.get<quint64>();
        return n > static_cast<quint64>(Limites::max()) ? Limites::max() : static_cast<qint64>(n);
    }
    if (valor.is_number_integer())
        return valor.get<qint64>();
    if (valor.is_number_float()) {
        const double n = std::trunc(valor.get<double>());
        if (!std::isfinite(n))
            return 0;
        if (n >= 9.2233720368547758e18)
            return Limites::max();
        if (n <= -9.2233720368547758e18)
            return Limites::min();
        return static_cast<qint64>(n);
    }
    static const QRegularExpression entero(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString texto = formaTexto(valor).trimmed();
    if (!entero.match(texto).hasMatch())
        return 0;
    bool ok = false;
    const qint64 n = texto.toLongLong(&ok, 10);
    return ok ? n : 0;
}

bool _bool(const Json &valor, bool fallback) {
    if (valor.is_null() || valor.is_discarded())
        return fallback;
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number_integer() || valor.is_number_unsigned())
        return valor.get<qint64>() != 0;
    if (valor.is_number_float())
        return valor.get<double>() != 0.0;
    const QString texto = formaTexto(valor).trimmed().toLower();
    if (texto.isEmpty())
        return fallback;
    return texto == QLatin1String("true") || texto == QLatin1String("1") || texto == QLatin1String("si") ||
           texto == QLatin1String("yes") || texto == QLatin1String("activo");
}

const Json &_map(const Json &valor) {
    static const Json vacio = Json::object();
    return valor.is_object() ? valor : vacio;
}

Json _lista(const Json &valor) {
    return valor.is_array() ? valor : Json::array();
}

QString _normalizarTextoPc(const QString &texto) {
    // The fold table: each accented vowel and "ñ" to its base letter.
    static const QHash<char32_t, char> pliegues = [] {
        const std::pair<char, std::u16string_view> filas[] = {{'a', u"áàäâã"}, {'e', u"éèëê"}, {'i', u"íìïî"},
                                                              {'o', u"óòöôõ"}, {'u', u"úùüû"}, {'n', u"ñ"}};
        QHash<char32_t, char> tabla;
        for (const auto &[base, acentuadas] : filas)
            for (const char16_t c : acentuadas)
                tabla.insert(c, base);
        return tabla;
    }();
    QString salida;
    const QList<uint> puntos = texto.toLower().toUcs4();
    salida.reserve(puntos.size());
    for (const uint punto : puntos) {
        char letra = pliegues.value(punto, ' ');
        if ((punto >= 'a' && punto <= 'z') || (punto >= '0' && punto <= '9'))
            letra = static_cast<char>(punto);
        salida.append(QLatin1Char(letra));
    }
    return salida.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString _dinero(double monto) {
    return Dinero::deMonto(monto).texto();
}

Json _filtrar(const Json &registros, const QString &busqueda) {
    const QString consulta = busqueda.trimmed().toLower();
    if (consulta.isEmpty())
        return registros;
    Json resultado = Json::array();
    if (!registros.is_array())
        return resultado;
    for (const Json &registro : registros) {
        if (!registro.is_object())
            continue;
        QStringList valores;
        valores.reserve(static_cast<qsizetype>(registro.size()));
        for (const Json &valor : registro)
            valores.append(json::texto(valor));
        if (valores.join(QLatin1Char(' ')).toLower().contains(consulta))
            resultado.push_back(registro);
    }
    return resultado;
}

} // namespace lectores
