#include "pages/dashboard/state.h"

PcDashboardPageState::PcDashboardPageState(QObject *parent) : QObject(parent) {
    // Connected first, so every view reads what the change left.
    connect(this, &PcDashboardPageState::cambio, this, [this](Partes partes) {
        if (partes & Parte::inventario)
            _derivado.reset();
    });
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

const InventarioDerivado &PcDashboardPageState::inventarioDerivado() const {
    const void *datos = productosInventario.is_array()
                            ? static_cast<const void *>(productosInventario.get_ref<const Json::array_t &>().data())
                            : nullptr;
    const std::size_t tamano = productosInventario.is_array() ? productosInventario.size() : 0;
    if (!_derivado || datos != _derivadoDe || tamano != _derivadoTamano) {
        _derivado = std::make_unique<InventarioDerivado>(productosInventario);
        _derivadoDe = datos;
        _derivadoTamano = tamano;
    }
    return *_derivado;
}
