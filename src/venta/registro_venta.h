#pragma once

// How the sales-record pages (the sales history and a sale's detail) read a
// sale: its date as written, the colour of its payment method and whether it
// was cancelled. These readings are their own: the dashboard's figures read
// the same records more loosely.

#include "core/json.h"

#include <QRgb>
#include <QString>

namespace venta {

// dd/MM/yyyy HH:mm of the date as written (a blank may stand for the "T"); a
// zone designator gives the UTC time. Blank or "null": "Sin fecha"; a text
// that does not parse comes back trimmed.
QString fechaRegistroVenta(const Json &valor);

// Green for cash, else blue for card, else teal for transfer, else dark
// slate; tested in that order on the text in lower case.
QRgb colorMetodoPagoRegistro(const QString &metodo);

// The flag test of the sales and cash records: a flag itself; a number only
// when it is 1; a text (trimmed, any case) when it is "true", "1", "si" or
// "sí"; missing or null gives `siFalta`.
bool banderaRegistro(const Json &valor, bool siFalta = false);

// The one reading of a cancelled or returned sale, for every page and the
// day's figures: "cancelada" reads true by banderaRegistro, or "estado"
// (trimmed) is "cancelada" or "devuelta" in any case. Not a map: false.
bool ventaRegistroCancelada(const Json &venta);

// A cancelled or returned sale as its ticket says it: "CANCELADA", or
// "DEVUELTA" when its "estado" says returned, with the date of that (as
// fechaRegistroVenta shows it) and the reason when the record has them.
struct AnulacionVenta {
    QString estado; // empty: the sale stands
    QString fecha;
    QString motivo;
};
AnulacionVenta anulacionVenta(const Json &venta);

// The stored amount of a sale's line, read the one way the sale's detail and
// its ticket both read it: "subtotal", "total", "importe", the first not null.
const Json &importeLineaVenta(const Json &linea);

// The unit price a sale's line was sold at, read the one way the detail and
// the ticket both read it: "precio_venta", "precio_unitario", "precio",
// "precio_publico", the first not null. The client sends the charged price
// as "precio_venta"; "precio" and "precio_publico" may be a list price.
const Json &precioLineaVenta(const Json &linea);

} // namespace venta
