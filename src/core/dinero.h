#pragma once

// The one money type of the program: an amount is a whole number of cents.
// Amounts read from records are rounded to cents once, on reading; sums,
// lines and averages are then exact, the text is formatted in one place and
// a request gets cents / 100.0.

#include "core/json.h"

#include <QString>
#include <QtGlobal>

#include <compare>
#include <limits>

class Dinero final {
public:
    constexpr Dinero() = default;

    static constexpr Dinero deCentavos(qint64 centavos) {
        // Kept symmetric, so every amount can be negated.
        return Dinero(centavos < -std::numeric_limits<qint64>::max() ? -std::numeric_limits<qint64>::max() : centavos);
    }
    // Rounded to cents half away from zero, as the amount reads in its
    // shortest decimal form (2.675 gives 268 cents, not the 267 of its binary
    // value). NaN, infinities and amounts too large for cents give 0.
    static Dinero deMonto(double monto);
    // A record value through the tolerant number reader (a number, else its
    // text as a decimal number, else 0), rounded as above.
    static Dinero leer(const Json &valor);

    constexpr qint64 centavos() const { return _centavos; }
    // What a request sends: cents / 100.0, so 30 cents go out as 0.3.
    double monto() const { return static_cast<double>(_centavos) / 100.0; }
    // "$1234.50", "$-5.00"; zero never carries a sign.
    QString texto() const;

    // The amount split in `partes`, rounded half away from zero; 0 for no parts.
    Dinero dividido(qint64 partes) const;
    // This amount's share of `total`, 0 when the total is not above 0.
    double fraccionDe(Dinero total) const;

    // Saturating, so no sum of server amounts can overflow.
    Dinero &operator+=(Dinero otro);
    Dinero &operator-=(Dinero otro);
    friend Dinero operator+(Dinero a, Dinero b) { return a += b; }
    friend Dinero operator-(Dinero a, Dinero b) { return a -= b; }
    friend Dinero operator*(Dinero precio, qint64 cantidad);
    friend Dinero operator*(qint64 cantidad, Dinero precio) { return precio * cantidad; }
    friend constexpr auto operator<=>(Dinero, Dinero) = default;

private:
    constexpr explicit Dinero(qint64 centavos) : _centavos(centavos) {}
    qint64 _centavos = 0;
};
