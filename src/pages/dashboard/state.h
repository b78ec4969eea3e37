#pragma once

// The one state of the dashboard: every list loaded from the server, the
// selections of the point of sale and the busy flag of every action, for as
// long as the dashboard is open. The data is kept apart from the widgets:
// the sections read these fields and call notificar() after a change, and
// whatever shows a field refreshes on cambio() when a part it shows changed.
//
// Fields keep the names the rest of the program knows them by, grouped by the
// part of the program that writes them. Text fields, focus handles, scroll
// positions, timers and the scanner endpoint belong to the widgets and the
// lifecycle that own them, not here.

#include "asistente/mensaje_ia.h"
#include "asistente/reportes_ventas_ia.h"
#include "core/dinero.h"
#include "core/escritura_sin_respuesta.h"
#include "core/filas_en_espera.h"
#include "core/inventario_derivado.h"
#include "core/json.h"
#include "core/pc_section.h"
#include "services/actualizacion/pc_update_service.h"
#include "venta/busqueda_venta.h"
#include "venta/ventas_hoy.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// One message of the floating assistant chat.
using IaChatMessage = asistente::MensajeIa;

class PcDashboardPageState final : public QObject {
    Q_OBJECT
public:
    explicit PcDashboardPageState(QObject *parent = nullptr);

    // The part of the state a change touched, so that a view refreshes only
    // for what it shows (a heartbeat must not refill the sale under a scanner).
    enum class Parte : unsigned {
        navegacion = 1u << 0,     // seccionActual, busquedaGlobal
        conexion = 1u << 1,       // servidorOnline, modoOffline, sesionCerrada
        carga = 1u << 2,          // cargando, errorCarga
        usuario = 1u << 3,        // the current user, its rights and photo
        venta = 1u << 4,          // cart, search, client, branch, the sale's flags
        inventario = 1u << 5,     // products, branches' stock and requests
        caja = 1u << 6,           // sales history, today's cash summary
        notificaciones = 1u << 7, // admin notifications, support tickets
        listas = 1u << 8,         // clients, suppliers, users, prescriptions, ...
        configuracion = 1u << 9,  // pharmacy and printing settings, version
        asistente = 1u << 10,     // the floating chat, suggestions
    };
    Q_DECLARE_FLAGS(Partes, Parte)
    static constexpr Partes todo() { return Partes::fromInt(~0u); }

    // Frame: navigation and the top-bar search.
    PcSection seccionActual = PcSection::inicio;
    QString busquedaGlobal; // trimmed

    // Lifecycle: the full load and the health check.
    bool cargando = true;
    QString errorCarga;
    bool servidorOnline = true;
    bool modoOffline = false;
    // The server's reason when it closed the session; empty while it holds.
    QString sesionCerrada;
    QString fotoPerfil;
    Json configuracionFarmacia = Json::object();
    // The name of the pharmacy this PC was installed for, read while the
    // server is away (the header's name until the configuration loads).
    QString nombreFarmaciaInstalada;
    Json configuracionImpresion = Json::object();
    Json resumenCorteHoy = Json::object();
    // The turn of the read that put resumenCorteHoy in place: an older
    // summary that answers later lands nothing over it.
    sinrespuesta::UltimaLectura lecturaResumenCorte;
    Json productosInventario = Json::array();
    Json historialVentas = Json::array();
    Json listaClientes = Json::array();
    Json listaProveedores = Json::array();
    Json listaUsuarios = Json::array();
    Json sesionesActivas = Json::array();
    Json notificacionesAdmin = Json::array();
    Json ticketsSoporte = Json::array();
    Json listaRecetas = Json::array();
    Json sugerenciasIa = Json::array();
    Json imagenesPendientes = Json::array();
    Json listaSucursales = Json::array();
    // The last load that reached the server got the branch list (the sale's
    // branch rules trust a list that came in).
    bool listaSucursalesCargada = false;
    // Whether the sales history and the inventory have come (the inventory
    // from the server or its stored copy), for the assistant's reports. A
    // failed reload keeps a list that came before, and so its state.
    asistente::EstadoCarga estadoCargaVentas = asistente::EstadoCarga::cargando;
    asistente::EstadoCarga estadoCargaInventario = asistente::EstadoCarga::cargando;
    // After a load of the list: came, else failed unless an earlier one came.
    static asistente::EstadoCarga trasCarga(asistente::EstadoCarga antes, bool vino) {
        return vino || antes == asistente::EstadoCarga::cargada ? asistente::EstadoCarga::cargada
                                                                : asistente::EstadoCarga::fallida;
    }
    // A load that brought neither list: no server, or it failed as a whole.
    void listasSinCargar() {
        estadoCargaVentas = trasCarga(estadoCargaVentas, false);
        estadoCargaInventario = trasCarga(estadoCargaInventario, false);
    }

    // Assistant: the floating chat.
    bool chatIaFlotanteAbierto = false;
    bool chatIaFlotanteMinimizado = true;
    bool enviandoChatIaFlotante = false;
    std::vector<IaChatMessage> mensajesChatIa;

    // Point of sale.
    bool buscandoProductoVenta = false;
    bool cobrandoVenta = false;
    bool sincronizandoVentasOffline = false;
    bool imprimiendo = false;
    bool cerrandoCaja = false;
    bool consumiendoScannerCuenta = false;
    QString metodoPagoVentaPc = QStringLiteral("Efectivo");
    Json clienteVentaPc;  // null: none chosen
    Json sucursalVentaPc; // null: none chosen
    Json carritoPc = Json::array();
    Json colaVentasOffline = Json::array();
    // What the sale search field and the quantity field hold.
    QString busquedaVenta;
    QString cantidadVenta = QStringLiteral("1");

    // Today's figures from the loaded sales history, computed on every read.
    Json ventasHoyLista() const;
    Dinero ventasHoy() const;
    qint64 ticketsHoy() const;
    Dinero ticketPromedioHoy() const;
    Dinero ventasTotal() const;
    QList<venta::PaymentMethodData> metodosPagoHoy() const;

    // The home view's figures, from today's sales and the prescriptions.
    Dinero gananciaEstimadaHoy() const;
    double margenEstimadoHoy() const; // percent, 0 to 100
    qint64 recetasHoy() const;
    qint64 recetasPendientes() const;

    // Printing settings as applied to tickets.
    QString impresoraNombreController;
    QString ticketEncabezadoController = QStringLiteral("Boticel");
    QString ticketPieController = QStringLiteral("Gracias por su compra");
    QString impresionCopiasController = QStringLiteral("1");
    QString impresionTamanoTicket = QStringLiteral("58mm");
    QString impresionTipoConexion = QStringLiteral("USB");
    int impresionCopias = 1;
    bool impresionLogo = true;
    bool impresionCodigoBarras = true;
    bool impresionCortarPapel = true;
    bool impresionAbrirCajon = false;
    // Applies a loaded "impresoras" module to the fields above; the
    // pharmacy configuration must be stored first (header and footer fallbacks).
    void _aplicarConfigImpresionPc(const Json &config);
    // The settings map the tickets are laid out with.
    Json _configImpresionPcJson() const;

    // Inventory, suppliers and branches.
    bool cargandoInventario = false;
    // The amber notice while productosInventario is the stored copy (no
    // server); empty once the server gave the list.
    QString avisoInventarioLocal;
    bool cargandoMultisucursal = false;
    bool buscandoProductoCercano = false;
    bool cargandoInventarioSucursal = false;
    bool procesandoMultisucursal = false;
    QString mensajeMultisucursal;
    QString mensajeProductoCercano;
    qint64 sucursalBusquedaCercanaId = 0;
    qint64 sucursalInventarioConsultaId = 0;
    Json solicitudesMultisucursal = Json::array();
    Json resultadosProductoCercano = Json::array();
    Json inventarioSucursalConsulta = Json::array();
    Json tableroMultisucursal = Json::object();
    QSet<QString> recomendacionesDescartadas;
    // The board's rows (transfers, recommendations) and the requests whose
    // write went out; the board load frees them as it replaces them.
    FilasEnEspera filasTableroEnEspera;
    FilasEnEspera solicitudesEnEspera;
    // The branches whose activation went out, freed as the board load
    // replaces the branch list.
    FilasEnEspera sucursalesEnEspera;
    // Stock entries, deletions, new products and purchases whose answer did
    // not come: each stays off until a read shows its record (a load of the
    // branch's inventory, the supplier's purchases).
    sinrespuesta::Pendientes sinConfirmar;

    // Administration and settings.
    bool cerrandoSesionActiva = false;
    bool revisandoVersion = false;
    QString errorVersion;
    std::optional<PcUpdateInfo> versionPublicada; // none: none read

    // What is derived from productosInventario (search texts, low stock),
    // worked out again once another list has been put in the field (the
    // list is replaced whole, never edited in place).
    const InventarioDerivado &inventarioDerivado() const;
    // What is derived from the list just put in productosInventario, worked
    // out away from the window's thread (InventarioDerivado::preparar and,
    // when given, venta::CatalogoRapidoPc::preparar).
    void usarInventarioPreparado(InventarioDerivado::Preparado preparado,
                                 std::optional<venta::CatalogoRapidoPc::Preparado> catalogo = std::nullopt);
    // The sale's quick catalogue over productosInventario, on the same terms.
    const venta::CatalogoRapidoPc &catalogoRapido() const;

    // Tells the views that show `partes` to refresh; with no argument, all.
    void notificar(Partes partes = todo()) { Q_EMIT cambio(partes); }

Q_SIGNALS:
    void cambio(PcDashboardPageState::Partes partes);

private:
    // The list's object, its storage and its size, which tell another list apart.
    using Huella = std::tuple<const void *, const void *, std::size_t>;
    Huella huellaInventario() const;

    mutable std::unique_ptr<InventarioDerivado> _derivado;
    mutable Huella _derivadoDe{nullptr, nullptr, 0};
    mutable std::unique_ptr<venta::CatalogoRapidoPc> _catalogoRapido; // of _derivado
    mutable std::optional<InventarioDerivado::Preparado> _preparado;
    // Of the list _preparado was given for; once _derivado is of that list,
    // of _derivado's, until the catalogue is made.
    mutable std::optional<venta::CatalogoRapidoPc::Preparado> _catalogoPreparado;
    Huella _preparadoDe{nullptr, nullptr, 0};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PcDashboardPageState::Partes)
