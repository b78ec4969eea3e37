#pragma once

// What the reports show of the day, built on the PC from the loaded lists:
// the estimated profit and the short daily report the reports section shows
// and hands to the assistant's chat.

#include "core/dinero.h"
#include "core/json.h"

#include <QString>

namespace venta {

// The sales' own profit figures, else amount less cost; without any, 26 % of
// the day's total. Never below 0.
Dinero gananciaEstimadaHoy(const Json &ventasHoyLista);

struct DatosReporteDia {
    QString fecha;          // "2026-12-16"
    Json ventasHoy;         // today's sales
    Json inventario;        // the working branch's products
    QString horaApertura;   // as the closing summary reads
};

// One trimmed multi-line text: title, sales, profit and average ticket,
// inventory counts, activity, payment methods and the hint to the PDF.
QString reporteDiarioIaPc(const DatosReporteDia &datos);

} // namespace venta
