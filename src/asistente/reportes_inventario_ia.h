#pragma once

// The assistant's inventory answers, written on the PC from the loaded
// working-branch inventory and sales: low stock, out of stock, about to
// expire, and the sales history of the product a question names.

#include "asistente/reportes_ventas_ia.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace asistente {

QString _generarStockBajoIaPc(const Json &inventario);
QString _generarInexistenciasIaPc(const Json &inventario);
QString _generarCaducidadesIaPc(const Json &inventario);

// The position in the inventory of the product the text names best (its
// code, its whole name, its words of 4 letters or more); none when no
// product scores.
std::optional<std::size_t> _productoMencionadoIaPc(const Json &inventario, const QString &texto);

// The named product's stock, price and the loaded sales that mention it.
QString _generarHistorialProductoIaPc(const DatosAsistentePc &datos, const QString &pregunta);

} // namespace asistente
