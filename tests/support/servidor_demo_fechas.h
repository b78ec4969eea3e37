#pragma once

// The sample pharmacy's dates. They follow the program's clock (a test that
// pins it sees the sample at that hour), and what the sample holds as
// today's stays today's at any hour, just after midnight too.

#include "core/reloj.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace demo {

inline QDateTime ahora() {
    return reloj::ahora();
}

// Today as the sample's records write it, "yyyy-MM-dd".
inline QString hoy() {
    return ahora().date().toString(Qt::ISODate);
}

inline bool esDeHoy(const QString &fecha) {
    return fecha.startsWith(hoy());
}

// A moment of today `minutos` before now. Early in the day, when the
// sample's spread of hours would reach back to yesterday, the whole spread
// is squeezed between midnight and now, in the same order.
inline QDateTime momentoDeHoy(int minutos) {
    // Longer than any of the sample's "minutes ago".
    constexpr qint64 kHorizonte = 300 * 60;
    const QDateTime actual = ahora();
    const qint64 transcurridos = actual.date().startOfDay().secsTo(actual);
    qint64 atras = 60LL * minutos;
    if (transcurridos < kHorizonte)
        atras = atras * transcurridos / kHorizonte;
    return actual.addSecs(-atras);
}

// momentoDeHoy() written as "yyyy-MM-ddTHH:mm:ss", or with `separador`
// between the date and the time.
inline QString haceMinutos(int minutos, QChar separador = QLatin1Char('T')) {
    return momentoDeHoy(minutos).toString(QStringLiteral("yyyy-MM-dd") + separador + QStringLiteral("HH:mm:ss"));
}

// The hour the register opened: 08:00, or earlier when the day's first
// record (`primera`, null for none) or now come before it.
inline QString horaApertura(const QDateTime &primera) {
    QTime apertura(8, 0);
    const QDateTime actual = ahora();
    if (actual.time() < apertura)
        apertura = actual.time();
    if (primera.isValid() && primera.date() == actual.date() && primera.time() < apertura)
        apertura = primera.time();
    return apertura.toString(QStringLiteral("HH:mm"));
}

} // namespace demo
