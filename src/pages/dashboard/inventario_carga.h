#pragma once

// The dashboard's inventory and multi-branch loads: what the full load and
// the branch selectors call to fill the inventory, the branches, the requests
// between branches and the multi-branch board of the dashboard state.
//
// Every load checks, after each awaited call, that the dashboard is still
// shown; a list whose request failed keeps what it held; and of two
// overlapping runs of one load, the newer result wins.

#include "core/inventario_derivado.h"
#include "core/json.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class PcDashboardPageState;

class PcDashboardInventarioCarga final : public QObject {
    Q_OBJECT
public:
    explicit PcDashboardInventarioCarga(PcDashboardPageState &estado, QObject *parent = nullptr);

    // Whether the dashboard is still shown; unset means as long as the state lives.
    std::function<bool()> sigueMostrado;
    // Feedback of the dashboard (a red snack when `error`); unset shows nothing.
    std::function<void(const QString &texto, bool error)> snack;

    // One canonical product ("id", "codigo", "nombre", "precio_venta",
    // "existencia") per map row that names a product, sorted by name.
    static Json _normalizarInventarioPc(Json filas);
    // The rows of one product (same code, else same id) as one row holding
    // the sum of their stock (held at the ends of qint64 rather than wrapping
    // round), in the order of their first row.
    static Json _consolidarInventarioGeneralPc(const Json &productos);

    // A list made ready away from the window's thread: normalised (when
    // `normalizar`), consolidated (when `consolidar`), with its search texts.
    struct InventarioListo {
        Json productos;
        InventarioDerivado::Textos textos;
    };
    static InventarioListo _prepararInventarioPc(Json filas, bool normalizar, bool consolidar);

    // The branch of the inventory to load; 0 for the general inventory or
    // when no branch is known.
    qint64 _sucursalInicialPcId() const;
    // The working branch is the general inventory and the user may see it.
    bool _inventarioGeneralPcActivo() const;

    // `trasCargaCompleta`: the load that follows a full load, which takes the
    // products that load has just fetched when they are of the same branch
    // and nothing has replaced them since, instead of asking again.
    QCoro::Task<> cargarInventarioPc(bool silencioso = false, bool trasCargaCompleta = false);
    QCoro::Task<> cargarMultisucursalPc(bool silencioso = false);

    // For the full load: its own inventory rows (those asked for `sucursal`,
    // 0 for none; `filasVacias` when the server listed none) replace the
    // inventory and outdate every inventory load still running.
    void _reemplazarInventario(Json productos, qint64 sucursal = 0, bool filasVacias = false,
                               std::optional<InventarioDerivado::Textos> textos = std::nullopt);
    // For a full load whose product request failed: nothing to reuse.
    void _descartarCargaCompleta() { _deCargaCompleta.reset(); }

private:
    bool vigente() const;
    // The products of the full load, for the inventory load right after it.
    struct DeCargaCompleta {
        qint64 sucursal = 0;
        bool filasVacias = false;
        quint64 generacion = 0;
    };

    QPointer<PcDashboardPageState> _estado;
    TurnosCarga _turnosInventario;
    TurnosCarga _turnosMultisucursal;
    std::optional<DeCargaCompleta> _deCargaCompleta;
    quint64 _generacionInventario = 0; // grows at every list this object puts in the state
    int _multisucursalEnCurso = 0;
};
