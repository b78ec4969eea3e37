#include "core/dinero.h"

#include "core/lectores.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr qint64 kMaximo = std::numeric_limits<qint64>::max();

// Kept symmetric, as in deCentavos.
qint64 acotar(qint64 centavos) {
    return centavos < -kMaximo ? -kMaximo : centavos;
}

qint64 saturar(bool desborda, qint64 valor, bool haciaArriba) {
    if (!desborda)
        return acotar(valor);
    return haciaArriba ? kMaximo : -kMaximo;
}

} // namespace

Dinero Dinero::deMonto(double monto) {
    // Beyond about 9.2e16 the cents no longer fit; such a value is no amount.
    if (!std::isfinite(monto) || std::fabs(monto) >= 9.0e16)
        return Dinero();
    // The shortest text that reads back as the same double is what the
    // server or the user wrote; it is rounded as decimal text.
    const QString cifra = QString::number(std::fabs(monto), 'f', QLocale::FloatingPointShortest);
    const qsizetype punto = cifra.indexOf(QLatin1Char('.'));
    const QString entera = punto < 0 ? cifra : cifra.left(punto);
    const QString decimales = punto < 0 ? QString() : cifra.mid(punto + 1);
    auto digito = [&decimales](qsizetype i) { return i < decimales.size() ? decimales.at(i).digitValue() : 0; };
    qint64 centavos = entera.toLongLong() * 100 + digito(0) * 10 + digito(1);
    if (digito(2) >= 5)
        ++centavos;
    return Dinero(monto < 0 ? -centavos : centavos);
}

Dinero Dinero::leer(const Json &valor) {
    return deMonto(lectores::_numero(valor));
}

QString Dinero::texto() const {
    const qint64 absoluto = _centavos < 0 ? -_centavos : _centavos;
    QString cifra = QString::number(absoluto / 100) + QLatin1Char('.') +
                    QStringLiteral("%1").arg(absoluto % 100, 2, 10, QLatin1Char('0'));
    if (_centavos < 0)
        cifra.prepend(QLatin1Char('-'));
    return QLatin1Char('$') + cifra;
}

Dinero Dinero::dividido(qint64 partes) const {
    if (partes <= 0)
        return Dinero();
    const qint64 absoluto = _centavos < 0 ? -_centavos : _centavos;
    qint64 cociente = absoluto / partes;
    // Half away from zero: the remainder counts when it is at least half a part.
    if (absoluto % partes >= partes - absoluto % partes)
        ++cociente;
    return Dinero(_centavos < 0 ? -cociente : cociente);
}

double Dinero::fraccionDe(Dinero total) const {
    if (total._centavos <= 0)
        return 0.0;
    return static_cast<double>(_centavos) / static_cast<double>(total._centavos);
}

Dinero &Dinero::operator+=(Dinero otro) {
    qint64 suma = 0;
    const bool desborda = __builtin_add_overflow(_centavos, otro._centavos, &suma);
    _centavos = saturar(desborda, suma, otro._centavos > 0);
    return *this;
}

Dinero &Dinero::operator-=(Dinero otro) {
    qint64 resta = 0;
    const bool desborda = __builtin_sub_overflow(_centavos, otro._centavos, &resta);
    _centavos = saturar(desborda, resta, otro._centavos < 0);
    return *this;
}

Dinero operator*(Dinero precio, qint64 cantidad) {
    qint64 producto = 0;
    const bool desborda = __builtin_mul_overflow(precio._centavos, cantidad, &producto);
    return Dinero(saturar(desborda, producto, (precio._centavos < 0) == (cantidad < 0)));
}
