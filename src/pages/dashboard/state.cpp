/*
 * Works out figures from the lists held in the state. The day's figures are recomputed from
 * historialVentas and listaRecetas on every call, so they can't go stale. What comes from
 * productosInventario is cached instead: a fingerprint of the list tells when the derived data,
 * and the quick catalogue built over it, must be made again, using work prepared beforehand if its
 * fingerprint matches. Const getters fill these caches without a lock, so keep the calls on one
 * thread.
 */
#include "pages/dashboard/state.h"

#include "core/aparte.h"
#include "core/resumen_inicio.h"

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

Dinero PcDashboardPageState::gananciaEstimadaHoy() const {
    return inicio::gananciaEstimadaHoy(ventasHoyLista());
}

double PcDashboardPageState::margenEstimadoHoy() const {
    return inicio::margenEstimadoHoy(gananciaEstimadaHoy(), ventasHoy());
}

qint64 PcDashboardPageState::recetasHoy() const {
    return inicio::recetasHoy(listaRecetas);
}

qint64 PcDashboardPageState::recetasPendientes() const {
    return inicio::recetasPendientes(listaRecetas);
}

// Anything but an array gives the null value _derivadoDe starts with, which is why
// inventarioDerivado() tests _derivado too. An edit in place, such as a new price in row 3,
// changes none of the three parts and goes unnoticed.
PcDashboardPageState::Huella PcDashboardPageState::huellaInventario() const {
    if (!productosInventario.is_array())
        return {nullptr, nullptr, 0};
    const auto &filas = productosInventario.get_ref<const Json::array_t &>();
    return {static_cast<const void *>(&filas), static_cast<const void *>(filas.data()), filas.size()};
}

// The reference returned lasts until a later call finds another list.
const InventarioDerivado &PcDashboardPageState::inventarioDerivado() const {
    const auto huella = huellaInventario();
    if (!_derivado || huella != _derivadoDe) {
        std::optional<InventarioDerivado::Preparado> preparado;
        std::optional<venta::CatalogoRapidoPc::Preparado> catalogo;
        if (huella == _preparadoDe) {
            preparado = std::move(_preparado);
            catalogo = std::move(_catalogoPreparado);
        }
        _preparado.reset();
        // Keeps a matching prepared catalogue for catalogoRapido() and lets go of one made for
        // another list.
        aparte::soltar(std::exchange(_catalogoPreparado, std::move(catalogo)));
        // What was derived from the list replaced goes on the pool: 50,000
        // search texts take a while to free.
        aparte::soltar(std::move(_catalogoRapido));
        aparte::soltar(std::move(_derivado));
        _derivado = std::make_unique<InventarioDerivado>(productosInventario, std::move(preparado));
        _derivadoDe = huella;
    }
    return *_derivado;
}

const venta::CatalogoRapidoPc &PcDashboardPageState::catalogoRapido() const {
    const InventarioDerivado &derivado = inventarioDerivado();
    // The call above must come first: it drops the catalogue of an older list, leaving null here.
    // The exchange spends the prepared part once.
    if (!_catalogoRapido)
        _catalogoRapido = std::make_unique<venta::CatalogoRapidoPc>(productosInventario, derivado,
                                                                    std::exchange(_catalogoPreparado, std::nullopt));
    return *_catalogoRapido;
}

void PcDashboardPageState::usarInventarioPreparado(InventarioDerivado::Preparado preparado,
                                                   std::optional<venta::CatalogoRapidoPc::Preparado> catalogo) {
    _preparado = std::move(preparado);
    aparte::soltar(std::exchange(_catalogoPreparado, std::move(catalogo)));
    // Taken from the list in place now, so productosInventario must be assigned before this call.
    _preparadoDe = huellaInventario();
}
