#pragma once

// Readers of the chain's branch records (the server's "sucursales", the
// board's branch states, the branches of a nearest-stock reply) and the
// board's two branch choices. None of them fails on any value.

#include "core/json.h"

#include <QString>

namespace sucursales {

// "id" read as a whole number (7.9 is 7, the text "7.0" is 0); 0 when none.
qint64 _idSucursalPc(const Json &sucursal);

// The map entries with an id above 0, the first of each id, in list order.
Json _sucursalesUnicasPc(const Json &lista);

// The first non-null of "activa", "activo", "estatus" read as a flag;
// missing, null or blank means active.
bool _sucursalActivaPc(const Json &sucursal);
// The active ones among the unique branches, in order.
Json _sucursalesActivasPc(const Json &lista);

// "sucursal", else "nombre", else "Sucursal".
QString _nombreSucursalPc(const Json &sucursal);
double _latSucursalPc(const Json &sucursal); // "latitud", "lat", "latitude": the first non-null
double _lngSucursalPc(const Json &sucursal); // "longitud", "lng", "lon", "longitude"
// Neither coordinate is exactly 0, and both are a place on Earth (a
// latitude of 95 is not).
bool _coordenadasValidasPc(const Json &sucursal);

// The unique branch with that id, active or not; null for none or an id below 1.
Json _sucursalPorIdPc(const Json &lista, qint64 id);

// The branch ids the board's base branch is chosen from, in order of preference.
struct CandidatosBase {
    qint64 busquedaCercanaId = 0;
    qint64 inventarioConsultaId = 0;
    qint64 ventaId = 0;         // the working branch
    qint64 usuarioId = 0;       // the user's "sucursal_id"
    qint64 usuarioActualId = 0; // the user's "sucursal_id" or "sucursalId" as text
};
// The first candidate above 0 that is an active branch, else the first active
// head office ("matriz"), else the first active branch, else 0.
qint64 _sucursalBaseMultisucursalPcId(const Json &lista, const CandidatosBase &candidatos);

// The board's choices after a board load: a nearest-stock origin that is no
// active branch, and a branch inventory that is no branch of the list at all,
// both become the base branch worked out before either changes.
void _asegurarSeleccionesMultisucursalPc(const Json &lista, const CandidatosBase &candidatos,
                                         qint64 &sucursalBusquedaCercanaId, qint64 &sucursalInventarioConsultaId);

} // namespace sucursales
