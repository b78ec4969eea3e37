/*
 * Reads dates written in several text forms and formats them for display. A text is tried as ISO,
 * then as an HTTP date, then as day, month and year, and the first form that reads it wins. The
 * ISO and day-month-year readers collect raw fields and leave range checks, rollover and zones to
 * componer, while the HTTP reader checks its own fields. The instants they return are in local
 * time. Record lookups walk a list of keys in order and keep a plain day apart from a full
 * instant.
 */
#include "core/fechas.h"

#include "core/reloj.h"

#include <QHash>
#include <QRegularExpression>

#include <array>
#include <limits>

namespace fechas {

namespace {

using Opciones = QRegularExpression::PatternOption;

// Calendar fields as read, possibly beyond their range.
struct Campos {
    qint64 anio = 0;
    qint64 mes = 1;
    qint64 dia = 1;
    qint64 hora = 0;
    qint64 minuto = 0;
    qint64 segundo = 0;
    qint64 milis = 0;
};

// Digits beyond what qint64 holds read as its end of the same sign, so the
// range guard refuses them like any other part that is too large.
std::optional<qint64> enteroTexto(const QString &texto) {
    static const QRegularExpression entero(QStringLiteral(R"(^[+-]?\d+$)"));
    if (!entero.match(texto).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = texto.toLongLong(&ok, 10);
    if (ok)
        return n;
    // The pattern has already ensured an optional sign and digits, so overflow is the only way the
    // conversion can fail.
    return texto.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                              : std::numeric_limits<qint64>::max();
}

// Without std::llabs, which is undefined for the smallest qint64.
bool dentroDe(qint64 valor, qint64 limite) {
    return valor >= -limite && valor <= limite;
}

// The instant of the fields, rolled over the way a calendar does (day 32 of
// January is 1 February), in the given zone (seconds ahead of UTC) or, with
// none, in local time; always returned in local time.
std::optional<QDateTime> componer(const Campos &c, std::optional<int> zona) {
    constexpr qint64 limite = 100000000; // keeps the arithmetic far from overflow
    // milis is left out because the readers take it from three digits at most. The bound also lets
    // year and month fit in an int below.
    for (const qint64 v : {c.anio, c.mes, c.dia, c.hora, c.minuto, c.segundo})
        if (!dentroDe(v, limite))
            return std::nullopt;
    // QDate has no year 0: year -1 is followed by year 1.
    if (c.anio == 0 || !dentroDe(c.anio, 99999))
        return std::nullopt;
    // Months are added to the first of January, so no day is clipped to a shorter month, and the
    // days come later. For 2024-02-31 this gives 1 February, and 30 more days give 2 March.
    QDate fecha = QDate(static_cast<int>(c.anio), 1, 1).addMonths(static_cast<int>(c.mes - 1));
    const qint64 segundos = c.hora * 3600 + c.minuto * 60 + c.segundo;
    qint64 dias = segundos / 86400;
    qint64 resto = segundos % 86400;
    // Division truncates toward zero, so a negative time must borrow a day. An hour of -1 gives
    // -3600 seconds, which becomes 82800 on the day before, that is 23:00.
    if (resto < 0) {
        resto += 86400;
        --dias;
    }
    // The date already stands on day 1, hence the -1. A time of 24:00 adds one whole day and
    // leaves 00:00.
    fecha = fecha.addDays(c.dia - 1 + dias);
    const QTime hora = QTime::fromMSecsSinceStartOfDay(static_cast<int>(resto * 1000 + c.milis));
    if (!fecha.isValid() || !hora.isValid())
        return std::nullopt;
    // The zone is how far the clock is ahead of UTC, so it is subtracted: 10:30 at +05:30 is 05:00
    // UTC.
    QDateTime instante = zona ? QDateTime(fecha, hora, Qt::UTC).addSecs(-*zona).toLocalTime() : QDateTime(fecha, hora);
    if (!instante.isValid())
        return std::nullopt;
    return instante;
}

// "Z", "GMT", "UTC", an offset "+05", "-0600", "+05:30", or "GMT"/"UTC"
// followed by an offset. Seconds ahead of UTC; none when it is not a zone.
std::optional<int> leerZona(const QString &texto) {
    static const QRegularExpression zona(QStringLiteral(R"(^(?:z|(?:gmt|utc)?(?:([+-])(\d{1,2})(?::?(\d{2}))?)?)$)"),
                                         Opciones::CaseInsensitiveOption);
    // Each part of the pattern's second branch is optional, so empty text would match and be taken
    // for UTC.
    if (texto.isEmpty())
        return std::nullopt;
    const auto m = zona.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    // No sign means a bare "Z", "GMT" or "UTC".
    if (m.captured(1).isEmpty())
        return 0;
    const int horas = m.captured(2).toInt();
    const int minutos = m.captured(3).toInt();
    if (horas > 18 || minutos > 59)
        return std::nullopt;
    // Missing minutes were read as 0. "-0600" gives -21600, and "+530" is split as 5 and 30,
    // giving 19800.
    const int segundos = horas * 3600 + minutos * 60;
    return m.captured(1) == QLatin1String("-") ? -segundos : segundos;
}

// Whether the day's local midnight exists (a clock change at midnight can
// skip it), remembered per day: building the instant is what is slow. The
// memory is a thread's own and trivially destroyed: a thread_local with a
// destructor (a QHash here, once) is freed at the thread's end, and with
// MinGW's runtime that free damaged the heap each time a pool thread ended.
bool medianocheValida(const QDate &dia) {
    struct Visto {
        // A value no valid day has, so an unused slot never passes for a remembered one.
        qint64 dia = std::numeric_limits<qint64>::min();
        bool valida = false;
    };
    thread_local std::array<Visto, 512> vistos{};
    const qint64 juliano = dia.toJulianDay();
    // Each day has one possible slot, and days 512 apart share it. The stored day tells them
    // apart, and the newer one replaces the older.
    Visto &v = vistos[static_cast<std::size_t>(juliano) % vistos.size()];
    if (v.dia != juliano)
        v = {juliano, QDateTime(dia, QTime(0, 0)).isValid()};
    return v.valida;
}

// "YYYY-MM-DD" exactly, a valid date whose midnight exists: what the general reading would give
// as its midnight, without the pattern.
std::optional<QDate> leerDiaIso(QStringView texto) {
    // The length must be tested first, since the index checks after it would run past a shorter
    // text.
    if (texto.size() != 10 || texto[4] != u'-' || texto[7] != u'-')
        return std::nullopt;
    int campos[3] = {0, 0, 0};
    const int inicio[3] = {0, 5, 8};
    const int largo[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (int i = inicio[k]; i < inicio[k] + largo[k]; ++i) {
            const char16_t c = texto[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // Digits build up from the left: "2024" goes through 2, 20 and 202 to 2024.
            campos[k] = campos[k] * 10 + (c - u'0');
        }
    }
    const QDate dia(campos[0], campos[1], campos[2]);
    if (!dia.isValid() || !medianocheValida(dia))
        return std::nullopt;
    return dia;
}

std::optional<QDateTime> leerIso(const QString &texto) {
    if (const std::optional<QDate> dia = leerDiaIso(texto))
        return QDateTime(*dia, QTime(0, 0));
    // A zone is accepted only after a time, so a date followed directly by "Z" does not match.
    // Ranges are not checked here: "2024-01-32" fails the quick reading above, matches this
    // pattern and becomes 1 February in componer.
    static const QRegularExpression iso(
        QStringLiteral(R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[t ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
                       R"(\s*(z|(?:gmt|utc)?(?:[+-]\d{1,2}(?::?\d{2})?)?)?)?$)"),
        Opciones::CaseInsensitiveOption);
    const auto m = iso.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    Campos c;
    c.anio = m.captured(1).toLongLong();
    c.mes = m.captured(2).toLongLong();
    c.dia = m.captured(3).toLongLong();
    // Groups that took no part in the match are empty and read as 0, so a date alone means
    // midnight and "10:30" has 0 seconds.
    c.hora = m.captured(4).toLongLong();
    c.minuto = m.captured(5).toLongLong();
    c.segundo = m.captured(6).toLongLong();
    // Padding and cutting to three digits gives milliseconds without rounding: "5" becomes 500,
    // "123456" becomes 123, and no fraction gives 0.
    c.milis = (m.captured(7) + QStringLiteral("00")).left(3).toLongLong();
    const QString zonaTexto = m.captured(8);
    std::optional<int> zona;
    if (!zonaTexto.isEmpty()) {
        zona = leerZona(zonaTexto);
        // A zone out of range, such as "+19:00", refuses the whole text instead of letting it pass
        // as local time.
        if (!zona)
            return std::nullopt;
    }
    return componer(c, zona);
}

int mesIngles(const QString &abreviatura) {
    static const QStringList meses = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An unknown name gives index -1 and so month 0, but the patterns in leerHttp let only these
    // twelve through.
    return static_cast<int>(meses.indexOf(abreviatura)) + 1;
}

// The three forms of RFC 7231, which are always GMT and always valid dates.
std::optional<QDateTime> leerHttp(const QString &texto) {
    // This piece brings its own capturing group and the weekday piece does not, so the month
    // counts in the group numbers: in imf the day is 1, the month 2 and the year 3. The weekday is
    // matched but not compared with the date.
    static const QString meses = QStringLiteral("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)");
    static const QString dias = QStringLiteral("(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)");
    static const QRegularExpression imf(
        QStringLiteral(R"(^%1, (\d{2}) %2 (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)").arg(dias, meses));
    static const QRegularExpression rfc850(
        QStringLiteral(R"(^(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\d{2})-%1-(\d{2}) )"
                       R"((\d{2}):(\d{2}):(\d{2}) GMT$)")
            .arg(meses));
    static const QRegularExpression asctime(
        QStringLiteral(R"(^%1 %2 ( \d|\d{2}) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)").arg(dias, meses));

    int anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
    if (const auto m = imf.match(texto); m.hasMatch()) {
        dia = m.captured(1).toInt();
        mes = mesIngles(m.captured(2));
        anio = m.captured(3).toInt();
        hora = m.captured(4).toInt();
        minuto = m.captured(5).toInt();
        segundo = m.captured(6).toInt();
    } else if (const auto m2 = rfc850.match(texto); m2.hasMatch()) {
        dia = m2.captured(1).toInt();
        mes = mesIngles(m2.captured(2));
        const int corto = m2.captured(3).toInt();
        // Two-digit years turn at 70: "69" is 2069 and "70" is 1970.
        anio = corto < 70 ? 2000 + corto : 1900 + corto;
        hora = m2.captured(4).toInt();
        minuto = m2.captured(5).toInt();
        segundo = m2.captured(6).toInt();
    } else if (const auto m3 = asctime.match(texto); m3.hasMatch()) {
        mes = mesIngles(m3.captured(1));
        // The asctime form pads a one-digit day with a space.
        dia = m3.captured(2).trimmed().toInt();
        hora = m3.captured(3).toInt();
        minuto = m3.captured(4).toInt();
        segundo = m3.captured(5).toInt();
        anio = m3.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    const QDate fecha(anio, mes, dia);
    const QTime tiempo(hora, minuto, segundo);
    // Nothing rolls over in this reader: 31 February gives no value, and the caller goes on to the
    // next form.
    if (!fecha.isValid() || !tiempo.isValid())
        return std::nullopt;
    return QDateTime(fecha, tiempo, Qt::UTC).toLocalTime();
}

int mesPorNombre(const QString &palabra) {
    static const QHash<QString, int> meses = {{"jan", 1},  {"ene", 1},  {"feb", 2},  {"mar", 3}, {"apr", 4}, {"abr", 4},
                                              {"may", 5},  {"jun", 6},  {"jul", 7},  {"aug", 8}, {"ago", 8}, {"sep", 9},
                                              {"oct", 10}, {"nov", 11}, {"dec", 12}, {"dic", 12}};
    // Three letters are enough for Spanish and English, short or full: "marzo" and "March" both
    // give 3. An unknown word gives 0, which the caller refuses.
    return meses.value(palabra.left(3).toLower(), 0);
}

// "15 ene 2024", "Lun, 15 enero 2024 10:30", "15 Jan 2024 10:30:00 GMT".
std::optional<QDateTime> leerDiaMesAnio(QString texto) {
    // An offset without "GMT" or "UTC" must carry its minutes here, as in "-0600"; leerZona by
    // itself would also take "-06".
    static const QRegularExpression zonaFinal(
        QStringLiteral(R"(\s+((?:gmt|utc)(?:[+-]\d{1,2}(?::?\d{2})?)?|[+-]\d{2}:?\d{2})$)"),
        Opciones::CaseInsensitiveOption);
    // The letter class covers accented letters, so "Sáb, " is removed as well as "Sat, ".
    static const QRegularExpression diaSemana(QStringLiteral(R"(^\p{L}{3},\s*)"));
    static const QRegularExpression blancos(QStringLiteral(R"(\s+)"));

    std::optional<int> zona;
    if (const auto m = zonaFinal.match(texto); m.hasMatch()) {
        zona = leerZona(m.captured(1));
        if (!zona)
            return std::nullopt;
        // The zone is cut off before splitting, so that the remaining pieces are day, month, year
        // and time, in that order.
        texto.truncate(m.capturedStart());
    }
    texto.remove(diaSemana);
    const QStringList piezas = texto.trimmed().split(blancos, Qt::SkipEmptyParts);
    // The time is optional, and pieces after the fourth are ignored.
    if (piezas.size() < 3)
        return std::nullopt;
    const auto dia = enteroTexto(piezas[0]);
    const int mes = mesPorNombre(piezas[1]);
    const auto anio = enteroTexto(piezas[2]);
    if (!dia || mes == 0 || !anio)
        return std::nullopt;
    Campos c;
    c.anio = *anio;
    c.mes = mes;
    c.dia = *dia;
    if (piezas.size() > 3) {
        const QStringList partes = piezas[3].split(QLatin1Char(':'));
        // A part that is missing or not a whole number counts as 0, so "10:30" has 0 seconds.
        c.hora = enteroTexto(partes.value(0)).value_or(0);
        c.minuto = enteroTexto(partes.value(1)).value_or(0);
        c.segundo = enteroTexto(partes.value(2)).value_or(0);
    }
    return componer(c, zona);
}

} // namespace

std::optional<QDateTime> _parseFechaFlexible(const QString &texto) {
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty())
        return std::nullopt;
    if (auto fecha = leerIso(limpio))
        return fecha;
    if (auto fecha = leerHttp(limpio))
        return fecha;
    // The loosest reader goes last. It would also accept an HTTP date, but it rolls values over
    // instead of refusing them.
    return leerDiaMesAnio(limpio);
}

const QStringList &clavesFechaPorDefecto() {
    // The order is the priority: the first key with a readable date wins, so the update time
    // serves only when the others give nothing.
    static const QStringList claves = {QStringLiteral("fecha"), QStringLiteral("created_at"),
                                       QStringLiteral("fecha_creacion"), QStringLiteral("fecha_registro"),
                                       QStringLiteral("updated_at")};
    return claves;
}

std::optional<QDateTime> _fechaItem(const Json &registro, const QStringList &claves) {
    // Sharing the key walk means both functions pick the same field of a record.
    const std::optional<FechaLeida> leida = _fechaLeidaItem(registro, claves);
    if (!leida)
        return std::nullopt;
    return leida->comoInstante();
}

std::optional<FechaLeida> _fechaLeidaItem(const Json &registro, const QStringList &claves) {
    for (const QString &clave : claves) {
        const Json &valor = json::campo(registro, clave);
        if (valor.is_null())
            continue;
        const QString texto = json::texto(valor).trimmed();
        // Blank text, the word "null" and text that no reader understands all pass the turn to the
        // next key. With "fecha" as "null" and a valid "created_at", the latter is used.
        if (texto.isEmpty() || texto == QLatin1String("null"))
            continue;
        // A plain day is returned without an instant, which tells the caller that the text carried
        // no time.
        if (const std::optional<QDate> dia = leerDiaIso(texto))
            return FechaLeida{*dia, std::nullopt};
        if (auto fecha = _parseFechaFlexible(texto))
            return FechaLeida{fecha->date(), std::move(fecha)};
    }
    return std::nullopt;
}

bool _esHoy(const std::optional<QDateTime> &fecha) {
    if (!fecha || !fecha->isValid())
        return false;
    // Each side gives the day in its own zone, so pass an instant in local time, as the readers
    // return it.
    return fecha->date() == reloj::ahora().date();
}

QString _fechaCorta(const QDateTime &fecha) {
    const QDate d = fecha.date();
    // This is the form leerDiaIso reads. The zero padding makes four-digit years sort as text in
    // date order.
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString _horaCorta(const QDateTime &fecha) {
    const QTime t = fecha.time();
    // Hours 0 and 12 both show as 12: 00:05 is "12:05 AM" and 13:07 is "1:07 PM".
    const int hora12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hora12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString _fechaLarga(const QDateTime &fecha) {
    static const QStringList meses = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                      "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    const QDate d = fecha.date();
    // An invalid date has month 0, and value(-1) then gives empty text where plain indexing would
    // go out of range.
    return QStringLiteral("%1 de %2, %3").arg(d.day()).arg(meses.value(d.month() - 1)).arg(d.year());
}

} // namespace fechas
