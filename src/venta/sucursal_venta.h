#pragma once

// The working branch of the sale: the branch the dashboard sells on (stock
// is deducted there, the sale search and the inventory look at it). These
// are its rules over plain records: which branches may be chosen, how an
// entry is found, the general-inventory entry and the stand-in for a known
// branch the list lacks, the choice made after every full load and the
// choice remembered across starts. The signed-in user is read through
// ApiService.

#include "core/json.h"
#include "venta/alta_servidor.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace venta {

// The active branches with an id of at least 1, in list order; a missing
// active flag means active.
Json _sucursalesVentaPcDisponibles(const Json &listaSucursales);

// Id 0 for a user allowed the general inventory: the first entry whose
// "inventario_general" reads true. Otherwise (or when there is none) the
// first entry whose id equals a positive id or whose name equals `nombre`
// (trimmed, any case). Null when nothing matches.
Json _buscarSucursalVentaPc(qint64 id, const Json &lista, const QString &nombre = QString());

// The whole chain as one virtual entry, id 0, made fresh each time.
Json _inventarioGeneralPcVirtual();

// A stand-in for a known branch id the list lacks. It carries the user's own
// branch name only when it stands for the user's own branch; any other id is
// "Sucursal <id>".
Json _sucursalFallbackPc(qint64 id);

// Readers of the working branch (null: none chosen).
qint64 sucursalVentaPcId(const Json &sucursal); // 0 for none and for the general entry
QString sucursalVentaPcNombre(const Json &sucursal);
bool inventarioGeneralPcSeleccionado(const Json &sucursal);

// The remembered choice: a branch id, or 0 for the general inventory.
QString _keySucursalVentasPc();
std::optional<qint64> _obtenerSucursalPcGuardada(); // none without the key or with a non-integer
void _guardarSucursalPcSeleccionada(qint64 id);     // a negative id writes nothing

// The choice after a full load that reached the server: the dashboard's new
// branch list (the available branches and the stand-ins for known ids) and
// the working branch (null for none).
struct SucursalPreparada {
    Json lista = Json::array();
    Json elegida;
};
// `listaCargada` says the server's list came in with this load. Then a saved
// or current id the list no longer returns as active is dropped instead of
// standing in as a sellable branch; the user's own branch always keeps its
// stand-in. Without the list (a failed request) every known id keeps one, so
// selling still works.
SucursalPreparada _elegirSucursalVentaPc(const Json &listaSucursales, std::optional<qint64> guardada, qint64 actual,
                                         bool listaCargada);

// A new active branch from the sales section (never the head office, no
// coordinates). A reply without "ok" true gives its "error", else
// "No se pudo guardar sucursal.".
struct SucursalNueva {
    QString nombre;
    QString telefono;
    QString encargado;
    QString direccion;
    QString notas;
};
QCoro::Task<AltaEnServidor> guardarSucursalNueva(SucursalNueva datos);

} // namespace venta
