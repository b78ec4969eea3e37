/*
 * Works out the home view's daily figures from loosely typed lists of sales and prescriptions. The
 * one-argument gananciaEstimadaHoy totals the sales and hands list and total to the other
 * overload, whose result can then go to margenEstimadoHoy with the same total. The prescription
 * counters give 0 for anything that is not a list. No state is kept between calls.
 */
#include "core/resumen_inicio.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/monto_venta.h"

#include <algorithm>
#include <initializer_list>

namespace inicio {

namespace {

// Matches case as written, so callers lower the text first and pass lower-case parts.
bool textoContieneAlguno(const QString &texto, std::initializer_list<const char *> partes) {
    return std::any_of(partes.begin(), partes.end(),
                       [&](const char *parte) { return texto.contains(QLatin1String(parte)); });
}

} // namespace

Dinero gananciaEstimadaHoy(const Json &ventasHoyLista, Dinero ventasHoy) {
    Dinero suma;
    // A sale without profit data counts at the estimate's 26 % of its amount,
    // so each sale charged on the PC adds to a day whose other sales had costs.
    Dinero montoSinDatos;
    bool conDatos = false;
    if (ventasHoyLista.is_array()) {
        for (const Json &fila : ventasHoyLista) {
            const Json &venta = lectores::_map(fila);
            const Dinero ganancia =
                Dinero::leer(json::primeroNoNulo(venta, {"ganancia", "utilidad", "ganancia_estimada", "profit"}));
            // A profit of 0 or less counts as no data, and the sale goes on to the cost rule.
            if (ganancia > Dinero()) {
                suma += ganancia;
                conDatos = true;
                continue;
            }
            const Dinero monto = venta::montoVenta(venta);
            const Dinero costo = Dinero::leer(json::primeroNoNulo(venta, {"costo_total", "total_costo", "costo_compra"}));
            if (monto > Dinero() && costo > Dinero()) {
                // May be negative: an amount of 80 with a cost of 100 takes 20 off the day.
                suma += monto - costo;
                conDatos = true;
            } else {
                montoSinDatos += monto;
            }
        }
    }
    // Uses the caller's total, not the list, so an empty list with 200 in sales still gives 52.
    if (!conDatos)
        return (ventasHoy * 26).dividido(100);
    // A profit of 30, a sale of 100 costing 60 and one of 50 without data give 30 + 40 + 13 = 83.
    return std::max(suma + (montoSinDatos * 26).dividido(100), Dinero());
}

Dinero gananciaEstimadaHoy(const Json &ventasHoyLista) {
    Dinero total;
    for (const Json &v : lectores::_lista(ventasHoyLista))
        total += venta::montoVenta(v);
    return gananciaEstimadaHoy(ventasHoyLista, total);
}

double margenEstimadoHoy(Dinero ganancia, Dinero ventasHoy) {
    // Also keeps the division below away from a total of 0.
    if (ventasHoy <= Dinero())
        return 0.0;
    return std::clamp(ganancia.fraccionDe(ventasHoy) * 100.0, 0.0, 100.0);
}

qint64 recetasHoy(const Json &recetas, const reloj::Fuente &reloj) {
    if (!recetas.is_array())
        return 0;
    // Read once, so every row is compared with the same day even if midnight passes during the
    // loop.
    const QDate hoy = (reloj ? reloj() : reloj::ahora()).date();
    qint64 deHoy = 0;
    bool algunaConFecha = false;
    for (const Json &fila : recetas) {
        const auto fecha = fechas::_fechaLeidaItem(lectores::_map(fila), fechas::clavesFechaPorDefecto());
        if (!fecha)
            continue;
        algunaConFecha = true;
        if (fecha->dia == hoy)
            ++deHoy;
    }
    // Three undated records give 3, but if one of them is dated yesterday the result is 0.
    if (deHoy > 0 || algunaConFecha)
        return deHoy;
    return static_cast<qint64>(recetas.size());
}

qint64 recetasPendientes(const Json &recetas) {
    if (!recetas.is_array())
        return 0;
    qint64 pendientes = 0;
    for (const Json &fila : recetas) {
        const Json &receta = lectores::_map(fila);
        const QString estado =
            lectores::_texto(json::campo(receta, "estado"), lectores::_texto(json::campo(receta, "estatus"))).toLower();
        if (textoContieneAlguno(estado, {"pend", "revis", "valid"}))
            ++pendientes;
    }
    return pendientes;
}

bool _productoCreadoConIa(const Json &producto) {
    const Json &p = lectores::_map(producto);
    const QString fuente =
        lectores::_texto(json::campo(p, "fuente"), lectores::_texto(json::campo(p, "origen"))).toLower();
    return fuente.contains(QLatin1String("ia")) || lectores::_bool(json::campo(p, "creado_con_ia")) ||
           lectores::_bool(json::campo(p, "generado_ia")) || !lectores::_texto(json::campo(p, "descripcion_ia")).isEmpty();
}

} // namespace inicio
