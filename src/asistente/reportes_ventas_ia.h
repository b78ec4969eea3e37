#pragma once

// The assistant's sales reports, written on the PC from the lists the
// dashboard has already loaded (never asking the server): the sales of a
// day, week or month among the loaded ones, their figures and the plain-text
// report; and the readers of a sale's lines the product history shares.

#include "core/dinero.h"
#include "core/json.h"
#include "core/reloj.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace asistente {

// Whether a list the reports read has come: one that never came is not an
// empty list, and its report says so instead of giving zeros.
enum class EstadoCarga { cargando, cargada, fallida };

// What the reports read, as the dashboard holds it at the moment of the
// question. The lists must outlive the call.
struct DatosAsistentePc {
    const Json &historialVentas;
    const Json &inventario;           // the working branch's products
    QString sucursalNombre;           // the working branch's display name
    QString horaApertura;             // of today's register
    QDateTime ahora = reloj::ahora(); // local
    EstadoCarga estadoVentas = EstadoCarga::cargada;
    EstadoCarga estadoInventario = EstadoCarga::cargada;
};

// What a report says in place of the figures of a list that has not come,
// with how to try again; empty once it came.
QString avisoVentasNoCargadas(EstadoCarga estado);
QString avisoInventarioNoCargado(EstadoCarga estado);

// "diario", "semanal" or "mensual"; anything else reads as "diario".
QString periodoValido(const QString &periodo);

// The loaded sales of the period, in loaded order, cancelled and returned
// ones left out. When no loaded sale has a readable date, all of them.
Json _ventasPeriodoIaPc(const DatosAsistentePc &datos, const QString &periodo);
// "Informe diario 2026-12-16", "Informe semanal al 2026-12-16", "Informe mensual 2026-12".
QString _tituloPeriodoIaPc(const QString &periodo, const QDateTime &ahora);

Dinero _totalVentasIaPc(const Json &ventas);
// Each sale's profit above 0, else amount less cost when both are above 0;
// with no such sale 26 % of the total; never below 0.
Dinero _gananciaVentasIaPc(const Json &ventas);
// A sale's line quantities (each at least 1), else its own units, at least 1.
qint64 _unidadesVentaIaPc(const Json &venta);
qint64 _unidadesVendidasIaPc(const Json &ventas);
// The time of the latest dated sale, "sin ventas registradas" without one.
QString _ultimoMovimientoVentasIaPc(const Json &ventas);

QString _resumenProductosVendidosIaPc(const Json &ventas);
QString _resumenAgrupadoVentasIaPc(const Json &ventas, const QString &titulo,
                                   const std::function<QString(const Json &)> &clave);
QString _resumenMetodosPagoIaPc(const Json &ventas);

// The sale's branch ("sucursal_nombre", else "sucursal", else the working
// branch) and user ("usuario_nombre", else "cajero", else "usuario", else "Caja").
QString sucursalVentaIaPc(const Json &venta, const QString &sucursalTrabajo);
QString usuarioVentaIaPc(const Json &venta);

// A line's name: the first of "nombre", "producto", "nombre_producto" that
// is not blank; empty when none is.
QString _nombreLineaVentaIaPc(const Json &linea);

// The sale's lines: from the first of its line keys that decodes to a
// non-empty list, else one line for the product the sale names, else none.
Json _productosVentaIaPc(const Json &venta);
// A list, a map holding one, or the JSON text of either, as line maps.
Json _decodificarProductosVentaIaPc(const Json &valor);

// The whole plain-text report of the period; without the sales, the title,
// why they are missing and the inventory line.
QString _generarReporteIaPc(const DatosAsistentePc &datos, const QString &periodo);

} // namespace asistente
