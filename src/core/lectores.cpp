/*
 * Reads loosely typed record values as text, numbers, booleans, maps or lists, giving a fallback,
 * zero or an empty container where a value does not fit. The scalar readers look at the JSON type
 * first and otherwise parse the trimmed text from formaTexto, so 7 and "7" read alike. The last
 * functions work on whole texts and lists: one reduces text to plain words, another filters
 * records by a search.
 */
#include "core/lectores.h"

#include "core/dinero.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>
#include <utility>

namespace lectores {

namespace {

// Texts of values the way the readers see them: no value is the empty text.
QString formaTexto(const Json &valor) {
    // Without this, json::texto would give the word "null" for a null value.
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
    // The text "null" counts as missing too, but only in lower case.
    if (texto.isEmpty() || texto == QLatin1String("null"))
        return fallback;
    return texto;
}

QString _primerTexto(const Json &registro, std::initializer_list<const char *> claves, const QString &fallback) {
    for (const char *clave : claves) {
        const QString texto = _texto(json::campo(registro, clave));
        // The test is on the text, so 0 and false ("0", "false") count as found.
        if (!texto.isEmpty())
            return texto;
    }
    return fallback;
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
    // Must come before the next test, since is_number_integer() is also true for unsigned values;
    // those above the qint64 maximum would wrap to negatives there.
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
        // The bound is 2^63, one above the largest qint64, which a double cannot hold exactly.
        // Casting a double that large is undefined, hence >= and the clamp.
        if (n >= 9.2233720368547758e18)
            return Limites::max();
        if (n <= -9.2233720368547758e18)
            return Limites::min();
        return static_cast<qint64>(n);
    }
    // Text takes whole numbers only: "12.5" gives 0 although the number 12.5 gives 12. Text out of
    // range also gives 0, where numbers are clamped.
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
    // An unsigned value too large for qint64 changes in the conversion but never becomes 0, so the
    // answer holds.
    if (valor.is_number_integer() || valor.is_number_unsigned())
        return valor.get<qint64>() != 0;
    if (valor.is_number_float())
        return valor.get<double>() != 0.0;
    const QString texto = formaTexto(valor).trimmed().toLower();
    if (texto.isEmpty())
        return fallback;
    // Other text, "no" for instance, is false and not the fallback; only blank text takes that.
    return texto == QLatin1String("true") || texto == QLatin1String("1") || texto == QLatin1String("si") ||
           texto == QLatin1String("yes") || texto == QLatin1String("activo");
}

// Returns a reference to `valor` itself when it is a map, so the caller must keep that value alive
// while using the result.
const Json &_map(const Json &valor) {
    static const Json vacio = Json::object();
    return valor.is_object() ? valor : vacio;
}

Json _lista(const Json &valor) {
    return valor.is_array() ? valor : Json::array();
}

namespace {

// The base letter of an accented lower-case vowel or of "ñ"; 0 for any other.
char letraPlegada(char16_t c) {
    switch (c) {
    case u'á': case u'à': case u'ä': case u'â': case u'ã':
        return 'a';
    case u'é': case u'è': case u'ë': case u'ê':
        return 'e';
    case u'í': case u'ì': case u'ï': case u'î':
        return 'i';
    case u'ó': case u'ò': case u'ö': case u'ô': case u'õ':
        return 'o';
    case u'ú': case u'ù': case u'ü': case u'û':
        return 'u';
    case u'ñ':
        return 'n';
    default:
        return 0;
    }
}

} // namespace

// "PC-Ñandú  #3 " becomes "pc nandu 3".
QString _normalizarTextoPc(const QString &texto) {
    // One pass: every run of other characters (a surrogate pair included)
    // becomes one blank, and only between words.
    const QString bajo = texto.toLower();
    QString salida;
    salida.reserve(bajo.size());
    bool blanco = false;
    for (const QChar qc : bajo) {
        const char16_t c = qc.unicode();
        char letra = 0;
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            letra = static_cast<char>(c);
        else
            letra = letraPlegada(c);
        if (letra == 0) {
            blanco = true;
            continue;
        }
        // The blank is written only when a next letter or digit comes, so none starts or ends the
        // result.
        if (blanco && !salida.isEmpty())
            salida.append(QLatin1Char(' '));
        blanco = false;
        salida.append(QLatin1Char(letra));
    }
    return salida;
}

QString _dinero(double monto) {
    return Dinero::deMonto(monto).texto();
}

Json _filtrar(const Json &registros, const QString &busqueda) {
    const QString consulta = busqueda.trimmed().toLower();
    // A blank search returns the input as it came, even when it is not a list.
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
        // Only the values are searched, not the record's own keys; nested maps are searched as
        // JSON text, their keys included.
        for (const Json &valor : registro)
            valores.append(json::texto(valor));
        // Joining lets a search run across neighbouring values: "ana li" finds a record holding
        // "Ana" and then "Lima". Accents are not folded here.
        if (valores.join(QLatin1Char(' ')).toLower().contains(consulta))
            resultado.push_back(registro);
    }
    return resultado;
}

} // namespace lectores
