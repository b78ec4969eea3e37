#include "venta/sucursal_venta.h"

#include "core/app_config.h"
#include "core/lectores.h"
#include "services/sesion/permisos_pc.h"
#include "core/sucursales_pc.h"
#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "services/almacenes/preferencias.h"

#include <QList>

namespace venta {

namespace {

using lectores::_bool;
using lectores::_entero;
using lectores::_texto;

qint64 idDe(const Json &entrada) {
    return _entero(json::campo(entrada, "id"));
}

// Either the permissions' branch id or the session's counts as the user's own. The test for a
// positive id comes first, so 0 never matches an id that is unset.
bool esSucursalPropia(qint64 id) {
    return id > 0 && (id == permisos::sucursalUsuarioPcId() || id == ApiService::sucursalActualId());
}

bool listaTiene(const Json &lista, qint64 id) {
    for (const Json &entrada : lista) {
        if (idDe(entrada) == id)
            return true;
    }
    return false;
}

// Gives a null Json, not an empty object, when no entry carries the flag; the callers test for
// that with is_null to move on to their next choice.
Json primeraCon(const Json &lista, const char *bandera) {
    for (const Json &entrada : lista) {
        if (_bool(json::campo(entrada, bandera)))
            return entrada;
    }
    return nullptr;
}

} // namespace

Json _sucursalesVentaPcDisponibles(const Json &listaSucursales) {
    Json disponibles = Json::array();
    if (!listaSucursales.is_array())
        return disponibles;
    for (const Json &valor : listaSucursales) {
        const Json &sucursal = lectores::_map(valor);
        if (idDe(sucursal) >= 1 && sucursales::_sucursalActivaPc(sucursal))
            disponibles.push_back(sucursal);
    }
    return disponibles;
}

Json _buscarSucursalVentaPc(qint64 id, const Json &lista, const QString &nombre) {
    if (!lista.is_array())
        return nullptr;
    // Without a flagged entry or the permission, id 0 goes on to the name search. With no name
    // either, it finds nothing, since the loop compares positive ids only.
    if (id == 0 && permisos::puedeVerInventarioGeneralPc()) {
        Json general = primeraCon(lista, "inventario_general");
        if (!general.is_null())
            return general;
    }
    const QString buscado = nombre.trimmed().toLower();
    // Each entry is tested for id and name before the next one, so list order decides: for id 7
    // and name "Centro", a list holding 3 "Centro" ahead of 7 "Norte" gives 3.
    for (const Json &entrada : lista) {
        if (id > 0 && idDe(entrada) == id)
            return entrada;
        if (!buscado.isEmpty() && _texto(json::campo(entrada, "nombre")).toLower() == buscado)
            return entrada;
    }
    return nullptr;
}

Json _inventarioGeneralPcVirtual() {
    return Json{{"id", 0},
                {"nombre", "Inventario general"},
                {"inventario_general", true},
                {"farmacia_id", ApiService::farmaciaActualId()},
                {"activa", true}};
}

Json _sucursalFallbackPc(qint64 id) {
    const QString nombre = esSucursalPropia(id) ? _texto(json::campo(ApiService::usuarioActual(), "sucursal_nombre"),
                                                         QStringLiteral("Sucursal asignada"))
                                                : QStringLiteral("Sucursal ") + QString::number(id);
    return Json{{"id", id},
                {"nombre", nombre},
                {"farmacia_id", ApiService::farmaciaActualId()},
                {"activa", true},
                {"matriz", id == ApiService::sucursalActualId()}};
}

qint64 sucursalVentaPcId(const Json &sucursal) {
    return idDe(sucursal);
}

bool inventarioGeneralPcSeleccionado(const Json &sucursal) {
    return _bool(json::campo(sucursal, "inventario_general"));
}

// With no branch chosen this still gives a name, the user's own branch or "Sucursal principal",
// although the id then reads 0; a name is therefore no proof that a branch is chosen.
QString sucursalVentaPcNombre(const Json &sucursal) {
    if (inventarioGeneralPcSeleccionado(sucursal) && permisos::puedeVerInventarioGeneralPc())
        return QStringLiteral("Inventario general");
    return _texto(json::campo(sucursal, "nombre"), _texto(json::campo(ApiService::usuarioActual(), "sucursal_nombre"),
                                                          QStringLiteral("Sucursal principal")));
}

QString _keySucursalVentasPc() {
    return AppConfig::namespacedKey(QStringLiteral("sucursal_ventas_id"));
}

// No saved choice and a saved 0 are different answers: 0 asks for the general inventory, an empty
// optional leaves the decision to the later rules.
std::optional<qint64> _obtenerSucursalPcGuardada() {
    const auto preferencias = Preferencias::abrir();
    if (!preferencias->contains(_keySucursalVentasPc()))
        return std::nullopt;
    bool ok = false;
    const qint64 id = preferencias->value(_keySucursalVentasPc()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

void _guardarSucursalPcSeleccionada(qint64 id) {
    if (id < 0)
        return;
    Preferencias::abrir()->setValue(_keySucursalVentasPc(), id);
}

SucursalPreparada _elegirSucursalVentaPc(const Json &listaSucursales, std::optional<qint64> guardada, qint64 actual,
                                         bool listaCargada) {
    const qint64 propia = permisos::sucursalUsuarioPcId();
    const qint64 deSesion = ApiService::sucursalActualId();
    const bool veGeneral = permisos::puedeVerInventarioGeneralPc();
    const bool administraCadena = permisos::puedeAdministrarCadenaPc();

    SucursalPreparada resultado;
    Json &lista = resultado.lista;
    lista = _sucursalesVentaPcDisponibles(listaSucursales);
    QList<qint64> conocidas;
    for (const qint64 id : {propia, guardada.value_or(0), actual, deSesion}) {
        if (id > 0 && !conocidas.contains(id))
            conocidas.append(id);
    }
    for (const qint64 id : std::as_const(conocidas)) {
        if (listaTiene(lista, id))
            continue;
        // A loaded list is the truth about every branch but the user's own.
        if (listaCargada && !esSucursalPropia(id))
            continue;
        lista.push_back(_sucursalFallbackPc(id));
    }

    auto buscar = [&lista](qint64 id) { return _buscarSucursalVentaPc(id, lista); };
    Json &elegida = resultado.elegida;
    // An empty optional does not equal 0, so only an explicitly saved general inventory gets here.
    // The entry is chosen without being added to the list.
    if (veGeneral && guardada == 0)
        elegida = _inventarioGeneralPcVirtual();
    if (elegida.is_null() && !administraCadena && propia > 0)
        elegida = buscar(propia);
    // The current branch outranks the saved one: with current 4 and saved 6 both listed, a reload
    // stays on 4.
    if (elegida.is_null())
        elegida = buscar(actual);
    if (elegida.is_null() && guardada.value_or(0) > 0)
        elegida = buscar(*guardada);
    if (elegida.is_null() && veGeneral && propia > 0)
        elegida = buscar(propia);
    if (elegida.is_null())
        elegida = buscar(deSesion);
    if (elegida.is_null())
        elegida = primeraCon(lista, "matriz");
    if (elegida.is_null() && !lista.empty())
        elegida = lista.front();
    return resultado;
}

QCoro::Task<AltaEnServidor> guardarSucursalNueva(SucursalNueva datos) {
    ApiService::SucursalGuardar sucursal;
    sucursal.activa = true;
    sucursal.nombre = datos.nombre.trimmed();
    sucursal.telefono = datos.telefono.trimmed();
    sucursal.encargado = datos.encargado.trimmed();
    sucursal.direccion = datos.direccion.trimmed();
    sucursal.notas = datos.notas.trimmed();
    // This is no coroutine itself: it passes on the task of esperarAlta, and `datos` is gone once
    // it returns, so the request carries its own trimmed copies.
    return esperarAlta(ApiService::guardarSucursal(std::move(sucursal)), "sucursal_id", "sucursal",
                       QStringLiteral("No se pudo guardar sucursal."));
}

} // namespace venta
