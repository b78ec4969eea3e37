#pragma once

// Which branch the dashboard's inventory is loaded for and written to, and
// the read-only general inventory: the sum of every active branch's stock,
// asked branch by branch. The dashboard's loader keeps the state; these read
// the working branch record and the signed-in user.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace inventario {

// The general entry is the working branch and the user may use it.
bool inventarioPcSoloConsulta(const Json &sucursalVentaPc);

// 0 for the general inventory; else the working branch, the user's
// "sucursal_id", the user's "sucursal_id" or "sucursalId" as text; else 0.
qint64 _sucursalInicialPcId(const Json &sucursalVentaPc);

// The branch product and stock writes go to: the working branch when above 0
// and not the general entry; none otherwise (show kMensajeSinSucursalCarga).
std::optional<qint64> _sucursalCargaInventarioPcId(const Json &sucursalVentaPc);
extern const QString kMensajeSinSucursalCarga;

// What one branch listed.
struct InventarioDeSucursal {
    qint64 id = 0;
    QString nombre; // "nombre" trimmed, else "Sucursal"
    Json filas = Json::array();
};

// The rows of each active branch (unique ids above 0), one request at a
// time; none as soon as one request fails, so that no branch goes missing
// from the sum unnoticed.
QCoro::Task<std::optional<std::vector<InventarioDeSucursal>>> _pedirInventariosSucursalesPc(Json listaSucursales);

// One row per product (the same code exactly, else the same normalised name
// for rows without id, else the same id), the first branch's canonical row
// with the summed stock, "inventario_general", "fuente" "Boticel" and one
// "sucursales_con_stock" entry per row merged; a missing image or a price
// not above 0 is taken from a later row. In the order products were met.
Json _consolidarInventarioGeneralPc(std::vector<InventarioDeSucursal> inventarios);

// Both of the above; "ok" false when a branch could not be read.
QCoro::Task<ApiService::ListaApi> _cargarInventarioGeneralConsolidadoPc(Json listaSucursales);

} // namespace inventario
