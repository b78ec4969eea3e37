#pragma once

// Reading record dates in the forms the server and older data use, and the
// short, time and long texts the screens show.

#include "core/json.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace fechas {

// ISO 8601 ("2024-01-15", "2024-01-15T10:30:00.5Z", "2024-01-15 10:30"),
// HTTP dates (RFC 7231, always GMT) or day, month name and year with an
// optional time ("Lun, 15 enero 2024 10:30"; Spanish or English months,
// values beyond their range roll over). A date that names its zone ("Z",
// "GMT", "UTC" or an offset) is read in that zone; one without a zone is
// local time. The result is always local time; none when unreadable.
std::optional<QDateTime> _parseFechaFlexible(const QString &texto);

// "fecha", "created_at", "fecha_creacion", "fecha_registro", "updated_at".
const QStringList &clavesFechaPorDefecto();

// The date of the first key whose value reads as one.
std::optional<QDateTime> _fechaItem(const Json &registro, const QStringList &claves = clavesFechaPorDefecto());

// What _fechaItem reads, without building the instant of a plain date
// ("2025-03-14"), whose instant is its local midnight: `instante` is unset
// exactly when the text was one.
struct FechaLeida {
    QDate dia;
    std::optional<QDateTime> instante;
    QDateTime comoInstante() const { return instante ? *instante : QDateTime(dia, QTime(0, 0)); }
};
std::optional<FechaLeida> _fechaLeidaItem(const Json &registro, const QStringList &claves);

// Same calendar day as reloj::ahora().
bool _esHoy(const std::optional<QDateTime> &fecha);

QString _fechaCorta(const QDateTime &fecha); // "2024-03-05"
QString _horaCorta(const QDateTime &fecha);  // "12:05 AM", "1:07 PM"
QString _fechaLarga(const QDateTime &fecha); // "5 de marzo, 2026"

} // namespace fechas
