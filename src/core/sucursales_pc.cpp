/*
 * Reduces a raw JSON branch list to usable records and picks the board's branches from them. The
 * unique pass settles which record stands for an id, and the active filter and the lookup by id
 * both work on its result, so they agree about repeated ids. Nothing is cached: each pass walks
 * the list again and returns its own JSON. The selection functions at the end test ids against
 * those filtered lists.
 */
#include "core/sucursales_pc.h"

#include "core/lectores.h"
#include "core/mercator.h"

#include <QSet>

namespace sucursales {

using lectores::_entero;

qint64 _idSucursalPc(const Json &sucursal) { return _entero(json::campo(sucursal, "id")); }

Json _sucursalesUnicasPc(const Json &lista) {
    Json unicas = Json::array();
    if (!lista.is_array())
        return unicas;
    QSet<qint64> vistas;
    for (const Json &s : lista) {
        if (!s.is_object())
            continue;
        const qint64 id = _idSucursalPc(s);
        if (id <= 0 || vistas.contains(id))
            continue;
        // The id is taken before the active flag is looked at: if branch 5 comes first as inactive
        // and again as active, the inactive record stands for it.
        vistas.insert(id);
        unicas.push_back(s);
    }
    return unicas;
}

bool _sucursalActivaPc(const Json &sucursal) {
    return lectores::_bool(json::primeroNoNulo(sucursal, {"activa", "activo", "estatus"}), true);
}

Json _sucursalesActivasPc(const Json &lista) {
    Json activas = Json::array();
    for (Json &s : _sucursalesUnicasPc(lista)) {
        if (_sucursalActivaPc(s))
            activas.push_back(std::move(s));
    }
    return activas;
}

QString _nombreSucursalPc(const Json &sucursal) {
    return lectores::_texto(json::campo(sucursal, "sucursal"),
                            lectores::_texto(json::campo(sucursal, "nombre"), QStringLiteral("Sucursal")));
}

double _latSucursalPc(const Json &sucursal) {
    return lectores::_numero(json::primeroNoNulo(sucursal, {"latitud", "lat", "latitude"}));
}

double _lngSucursalPc(const Json &sucursal) {
    return lectores::_numero(json::primeroNoNulo(sucursal, {"longitud", "lng", "lon", "longitude"}));
}

bool _coordenadasValidasPc(const Json &sucursal) {
    const double lat = _latSucursalPc(sucursal);
    const double lng = _lngSucursalPc(sucursal);
    return lat != 0.0 && lng != 0.0 && mapa::coordenadaEnRango(lat, lng);
}

Json _sucursalPorIdPc(const Json &lista, qint64 id) {
    if (id <= 0)
        return nullptr;
    for (const Json &s : _sucursalesUnicasPc(lista)) {
        if (_idSucursalPc(s) == id)
            return s;
    }
    return nullptr;
}

namespace {

// Callers pass filtered lists, so an id of 0 or less is not found and an unset choice gets
// replaced.
bool contieneId(const Json &lista, qint64 id) {
    for (const Json &s : lista) {
        if (_idSucursalPc(s) == id)
            return true;
    }
    return false;
}

} // namespace

qint64 _sucursalBaseMultisucursalPcId(const Json &lista, const CandidatosBase &c) {
    const Json activas = _sucursalesActivasPc(lista);
    // With candidates 0, 7, 3 and only 3 and 9 active, 0 is skipped, 7 is not found and 3 wins
    // before any head office is considered.
    for (const qint64 id : {c.busquedaCercanaId, c.inventarioConsultaId, c.ventaId, c.usuarioId, c.usuarioActualId}) {
        if (id > 0 && contieneId(activas, id))
            return id;
    }
    for (const Json &s : activas) {
        if (lectores::_bool(json::campo(s, "matriz")))
            return _idSucursalPc(s);
    }
    return activas.empty() ? 0 : _idSucursalPc(activas.front());
}

void _asegurarSeleccionesMultisucursalPc(const Json &lista, const CandidatosBase &candidatos,
                                         qint64 &sucursalBusquedaCercanaId, qint64 &sucursalInventarioConsultaId) {
    const qint64 base = _sucursalBaseMultisucursalPcId(lista, candidatos);
    if (!contieneId(_sucursalesActivasPc(lista), sucursalBusquedaCercanaId))
        sucursalBusquedaCercanaId = base;
    // An inactive branch 4 still in the list stays as the inventory choice, though it was just
    // replaced as the search origin. With no active branch the base is 0.
    if (!contieneId(_sucursalesUnicasPc(lista), sucursalInventarioConsultaId))
        sucursalInventarioConsultaId = base;
}

} // namespace sucursales
