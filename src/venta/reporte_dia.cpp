#include "venta/reporte_dia.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/resumen_inicio.h"
#include "venta/ventas_hoy.h"

#include <QMap>

#include <algorithm>
#include <optional>
#include <utility>

namespace venta {

namespace {

qint64 unidadesVenta(const Json &v) {
    for (const char *clave : {"productos", "items", "detalle"}) {
        const Json &lineas = json::campo(v, clave);
        if (lineas.is_array() && !lineas.empty()) {
            qint64 unidades = 0;
            for (const Json &l : lineas)
                unidades += std::max<qint64>(1, lectores::_entero(json::campo(l, "cantidad")));
            return unidades;
        }
    }
    return std::max<qint64>(1, lectores::_entero(json::primeroNoNulo(v, {"unidades", "cantidad"})));
}

} // namespace

Dinero gananciaEstimadaHoy(const Json &ventasHoyLista) {
    Dinero total;
    for (const Json &v : lectores::_lista(ventasHoyLista))
        total += montoVenta(v);
    return inicio::gananciaEstimadaHoy(ventasHoyLista, total);
}

QString reporteDiarioIaPc(const DatosReporteDia &datos) {
    const Json ventas = lectores::_lista(datos.ventasHoy);
    Dinero total;
    qint64 unidades = 0;
    std::optional<QDateTime> ultima;
    QList<std::pair<QString, Dinero>> metodos;
    for (const Json &v : ventas) {
        const Dinero monto = montoVenta(v);
        total += monto;
        unidades += unidadesVenta(v);
        const auto fecha = fechas::_fechaItem(v);
        if (fecha && (!ultima || *fecha > *ultima))
            ultima = fecha;
        const QString grupo = _normalizarMetodoPago(metodoPagoVenta(v));
        auto it = std::find_if(metodos.begin(), metodos.end(), [&grupo](const auto &m) { return m.first == grupo; });
        if (it == metodos.end())
            metodos.append({grupo, monto});
        else
            it->second += monto;
    }
    const auto tickets = static_cast<qint64>(ventas.size());
    const Dinero promedio = tickets > 0 ? Dinero::deCentavos(total.centavos() / tickets) : Dinero();
    const Json &inventario = datos.inventario;
    qint64 sinExistencia = 0;
    for (const Json &p : lectores::_lista(inventario))
        sinExistencia += productos::_stock(p) <= 0 ? 1 : 0;

    QStringList lineas;
    lineas << QStringLiteral("Informe diario ") + datos.fecha + QStringLiteral(" - Boticel PC");
    lineas << QStringLiteral("Ventas: %1 ticket(s), %2 unidad(es), total %3.").arg(tickets).arg(unidades).arg(total.texto());
    lineas << QStringLiteral("Ganancia estimada: %1. Ticket promedio: %2.")
                  .arg(gananciaEstimadaHoy(ventas).texto(), promedio.texto());
    lineas << QStringLiteral("Inventario: %1 producto(s), %2 en stock bajo, %3 sin existencia, %4 por caducar.")
                  .arg(lectores::_lista(inventario).size())
                  .arg(productos::productosStockBajo(inventario).size())
                  .arg(sinExistencia)
                  .arg(productos::productosPorCaducar(inventario).size());
    lineas << QStringLiteral("Actividad: apertura aprox. ") + datos.horaApertura + QStringLiteral(", ultimo movimiento ") +
                  (ultima ? fechas::_horaCorta(*ultima) : QStringLiteral("sin ventas registradas")) +
                  QStringLiteral(".");
    lineas << QString();
    if (metodos.isEmpty()) {
        lineas << QStringLiteral("Metodos de pago: sin datos.");
    } else {
        std::stable_sort(metodos.begin(), metodos.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        lineas << QStringLiteral("Metodos de pago:");
        for (const auto &[grupo, monto] : metodos)
            lineas << QStringLiteral("- ") + grupo + QStringLiteral(": ") + monto.texto() + QStringLiteral(".");
    }
    lineas << QString();
    lineas << QStringLiteral("PDF: abre Reportes y usa \"Exportar PDF del dia\" para guardar el informe formal con "
                             "tablas y graficas.");
    return lineas.join(QLatin1Char('\n')).trimmed();
}

} // namespace venta
