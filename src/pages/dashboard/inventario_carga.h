#pragma once

// The dashboard's inventory and multi-branch loads: what the full load and
// the branch selectors call to fill the inventory, the branches, the requests
// between branches and the multi-branch board of the dashboard state.
//
// Every load checks, after each awaited call, that the dashboard is still
// shown; a list whose request failed keeps what it held; and of two
// overlapping runs of one load, the newer result wins.

#include "core/escritura_sin_respuesta.h"
#include "core/inventario_derivado.h"
#include "core/json.h"
#include "pages/dashboard/turnos.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/carga_inventario.h"
#include "venta/busqueda_venta.h"
#include "venta/inventario_preparado.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PcDashboardPageState;

class PcDashboardInventarioCarga final : public QObject {
    Q_OBJECT
public:
    explicit PcDashboardInventarioCarga(PcDashboardPageState &estado, QObject *parent = nullptr);

    // Whether the dashboard is still shown; unset means as long as the state lives.
    std::function<bool()> sigueMostrado;
    // Feedback of the dashboard (a red snack when `error`); unset shows nothing.
    std::function<void(const QString &texto, bool error)> snack;

    // The canonical products of the rows, sorted (productos::_normalizarInventarioPc).
    static Json _normalizarInventarioPc(Json filas);

    // A list made ready away from the window's thread: normalised (when
    // `normalizar`) and sorted, with what is derived from it.
    struct InventarioListo {
        Json productos;
        InventarioDerivado::Preparado derivado;
        venta::CatalogoRapidoPc::Preparado catalogo;
        QByteArray copia; // the list as the local copy keeps it; empty when not asked
    };
    static InventarioListo _prepararInventarioPc(Json filas, bool normalizar);
    // The general inventory consolidated from what each branch listed, then
    // normalised and sorted like any list.
    static InventarioListo _prepararInventarioGeneralPc(std::vector<inventario::InventarioDeSucursal> inventarios,
                                                        bool conCopia = false);
    // A list from the server, normalised, with its text for the local copy.
    static InventarioListo _prepararConCopiaPc(Json filas);

    // The branch of the inventory to load; 0 for the general inventory or
    // when no branch is known.
    qint64 _sucursalInicialPcId() const;
    // The general inventory is chosen and allowed: read-only.
    bool inventarioPcSoloConsulta() const;
    // The branch writes go to; none after the red message.
    std::optional<qint64> _sucursalCargaInventarioPcId() const;

    // The board's base branch and the repair of its two branch choices.
    qint64 _sucursalBaseMultisucursalPcId() const;
    void _asegurarSeleccionesMultisucursalPc();

    // `trasCargaCompleta`: the load that follows a full load, which takes the
    // products that load has just fetched when they are of the same branch
    // and nothing has replaced them since, instead of asking again.
    QCoro::Task<> cargarInventarioPc(bool silencioso = false, bool trasCargaCompleta = false);
    QCoro::Task<> cargarMultisucursalPc(bool silencioso = false);
    // The turn of the next board load: a row whose write the server took
    // now waits for it (FilasEnEspera).
    quint64 siguienteCargaMultisucursal() const { return _turnosMultisucursal.siguiente(); }
    // What a board load that landed put in the state: each list only when
    // its request answered (a branch list, only when it held branches).
    struct LecturaMultisucursal {
        quint64 turno = 0;
        bool sucursales = false;
        bool solicitudes = false;
        bool tablero = false;
    };
    // The inventory of the board's branch (else the base branch) into
    // inventarioSucursalConsulta; `buscar` is the panel's search text, which
    // the server applies. A silent load without a search, of the branch
    // whose list the inventory already holds, takes that list instead of
    // downloading it again.
    QCoro::Task<> cargarInventarioSucursalPc(bool silencioso = false, QString buscar = QString());
    // A write changed stock (an entry, a purchase, a deletion, a sale): the
    // next board load reads the board's branch inventory again.
    void stockCambiado() { _consultaVencida = true; }

    // For the full load: its own inventory rows (those asked for `sucursal`,
    // 0 for none; `filasVacias` when the server listed none) replace the
    // inventory and outdate every inventory load still running. `desde` is
    // the turn their request started in (0: it settles no held write).
    void _reemplazarInventario(Json productos, qint64 sucursal = 0, bool filasVacias = false,
                               std::optional<InventarioDerivado::Preparado> derivado = std::nullopt,
                               std::optional<venta::CatalogoRapidoPc::Preparado> catalogo = std::nullopt,
                               sinrespuesta::Turno desde = 0);
    // The board's branch inventory: inventarioSucursalConsulta, or the
    // inventory itself while the board took the same branch's list from it
    // (kept once, not twice; inventarioSucursalConsulta stays empty then).
    const Json &inventarioSucursal() const;
    bool inventarioSucursalEsInventario() const { return _inventarioSucursalEsInventario; }

    // The full load's products: asked, then made ready on the pool, each
    // product whose bytes the list in place was made of taking what was
    // made of it then.
    struct ProductosCargados {
        bool ok = false;
        bool filasVacias = false;
        std::optional<InventarioListo> listo;                // a reply read the ordinary way
        std::optional<inventario::ListaPreparada> preparada; // a reply read in pieces
        inventario::ContextoCarga contexto;
        ApiService::TenantFijo tenant;
        sinrespuesta::Turno desde = 0; // the turn the request started in
    };
    QCoro::Task<ProductosCargados> pedirProductos(qint64 sucursal);
    // Told as the products' reply has come whole (the benchmark times from there).
    std::function<void()> alRecibirProductos;
    // Whether they can be put in place as they are: what they took from
    // the list in place is still there.
    bool productosVigentes(const ProductosCargados &cargados) const;
    // Made again from their reply alone, when that list has been replaced since.
    QCoro::Task<> rehacerProductos(ProductosCargados &cargados);
    // Puts them in place (see _reemplazarInventario) and writes the local copy.
    void ponerProductos(ProductosCargados cargados, qint64 sucursal);

    // For a full load whose product request failed: nothing to reuse.
    void _descartarCargaCompleta() { _deCargaCompleta.reset(); }

    // Keeps a list the server gave for `sucursal` as the local copy, written
    // on the pool; a store that fails only writes a console line.
    static void _guardarCopiaLocalPc(qint64 sucursal, QByteArray copia);
    // Without the server: the stored copy of the working branch's inventory
    // (else the pharmacy's newest) in place of an empty list or of another
    // branch's, with the notice of its date. A list the server gave for the
    // branch stays.
    QCoro::Task<> usarCopiaLocalPc();

Q_SIGNALS:
    // After the state took the lists of a board load, before it is told.
    void multisucursalLeido(const PcDashboardInventarioCarga::LecturaMultisucursal &lectura);

private:
    bool vigente() const;
    // Puts the list of `sucursal` (0: general or unknown) in the state; a
    // board that was showing the old list as its own keeps it.
    void ponerInventario(Json productos, qint64 sucursal);
    // The server listed that branch's products, asked for at `desde`: the
    // writes to it whose answer had not come by then are offered again as
    // the list shows them; a list asked for earlier shows none of them.
    void inventarioVisto(qint64 sucursal, sinrespuesta::Turno desde);
    // The products of the full load, for the inventory load right after it.
    struct DeCargaCompleta {
        qint64 sucursal = 0;
        bool filasVacias = false;
        quint64 generacion = 0;
        sinrespuesta::Turno desde = 0;
    };

    QPointer<PcDashboardPageState> _estado;
    TurnosCarga _turnosInventario;
    TurnosCarga _turnosMultisucursal;
    TurnosCarga _turnosInventarioSucursal;
    std::optional<DeCargaCompleta> _deCargaCompleta;
    quint64 _generacionInventario = 0; // grows at every list this object puts in the state
    qint64 _sucursalDeLista = -1;      // the branch of the list in the state; -1 when not one branch's
    qint64 _sucursalDelInventario = 0; // the branch of that list; 0: general or unknown
    bool _inventarioSucursalEsInventario = false;
    // What the list in place was made of, while it is that list: the
    // generation it landed at, and its storage.
    std::shared_ptr<const inventario::ProductosPreparados> _preparados;
    quint64 _generacionPreparados = 0;
    const void *_listaPreparados = nullptr;
    std::shared_ptr<const inventario::ProductosPreparados> preparadosEnUso() const;
    int _multisucursalEnCurso = 0;
    bool _consultaVencida = false;
};
