#include "pages/dashboard/state.h"

PcDashboardPageState::PcDashboardPageState(QObject *parent) : QObject(parent) {
    mensajesChatIa.push_back({QStringLiteral("Hola, soy ZQ IA. Preguntame sobre inventario, ventas, clientes, soporte o "
                                             "configuracion de tu farmacia."),
                              false, false});
}

Json PcDashboardPageState::ventasHoyLista() const {
    return venta::VentasHoy().ventasHoyLista(historialVentas);
}

Dinero PcDashboardPageState::ventasHoy() const {
    return venta::VentasHoy().ventasHoy(historialVentas);
}

qint64 PcDashboardPageState::ticketsHoy() const {
    return venta::VentasHoy().ticketsHoy(historialVentas);
}

Dinero PcDashboardPageState::ticketPromedioHoy() const {
    return venta::VentasHoy().ticketPromedioHoy(historialVentas);
}

Dinero PcDashboardPageState::ventasTotal() const {
    return venta::VentasHoy::ventasTotal(historialVentas);
}

QList<venta::PaymentMethodData> PcDashboardPageState::metodosPagoHoy() const {
    return venta::VentasHoy().metodosPagoHoy(historialVentas);
}
