#pragma once

// The assistant's local rules: the keyword match they share, the request for
// a support ticket, the fixed quick answers, the report period of a question
// and the operational answers read from the loaded lists under the user's
// permissions.

#include "asistente/reportes_ventas_ia.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace asistente {

// The runs of a-z and 0-9 of the lower-cased text; no accent folding, so
// "vendió" gives "vendi".
QSet<QString> _tokensChatIa(const QString &texto);

// A keyword without a blank matches a whole token; one with a blank matches
// anywhere in the lower-cased text.
bool _chatIaContiene(const QString &texto, const QStringList &claves);

// An operational question that names one of the reports the assistant
// builds ("ventas", "inventario", "stock", "caducidad", "historial", or any
// word of the expiry and out-of-stock lists: "vencidos", "agotados"...).
bool _chatIaPideReporte(const QString &texto);
// An explicit request for a support ticket or for contact with support; a
// request for a report never is one.
bool _chatIaSolicitaTicket(const QString &texto);
// A complaint ("no funciona", "hay un error", ...): answered with an offer of
// a ticket, never a ticket by itself.
bool _chatIaReportaFalla(const QString &texto);

// The answer to a complaint, else the first quick answer whose keywords
// match, else the empty text.
QString _respuestaRapidaChatIa(const QString &texto);

// "semanal", "mensual" or "diario".
QString _periodoReporteIaPc(const QString &texto);

using PermisoPc = std::function<bool(const QString &)>;

// The operational rule of the most specific report the question names
// decides: its report when the user holds its permission, else its refusal.
// The sales report answers a question that names the sales, or that asks
// for a report and names no other. None when no rule matches.
std::optional<QString> _respuestaOperativaChatIaPc(const QString &texto, const DatosAsistentePc &datos,
                                                   const PermisoPc &tienePermiso);

} // namespace asistente
