#pragma once

// What the signed-in user may do on the dashboard: the permission test every
// section and action asks, the sections' rights and the chain rights.

#include "core/pc_section.h"

#include <QString>

namespace permisos {

// No current user: no permission. An administrator (ApiService::esAdmin) or a
// user whose "es_propietario_farmacia" reads true has every permission;
// anyone else needs the key to read true.
bool tienePermisoPc(const QString &clave);

bool puedeVenderPc();
bool puedeCorteCajaPc();
bool puedeVerReportesPc();
bool puedeVerInventarioPc();
bool puedeAgregarStockPc();
bool puedeEditarProductosPc();
bool puedeBorrarProductosPc();
bool puedeEntradaProveedorPc();
bool puedeVerProveedoresPc();
bool puedeVerClientesPc();
bool puedeVerMovimientosPc();
bool puedeAgregarIaPc();
bool puedeConfigurarPc();
bool puedeGestionarUsuariosPc(); // "puede_gestionar_usuarios", or else "puede_configuracion"
bool puedeCrearProveedorPc();    // "puede_configuracion", or else "puede_entrada_proveedor"

// Chain rights.
bool puedeAdministrarCadenaPc();
bool puedeOperarMultisucursalPc();
// Who may choose the general inventory (all branches together): an
// administrator or owner by role, or "es_super_admin" or
// "es_propietario_farmacia" reading true.
bool puedeVerInventarioGeneralPc();

// The current user's "sucursal_id", 0 without one.
qint64 sucursalUsuarioPcId();

bool _puedeAbrirSeccionPc(PcSection seccion);

// "No tienes permiso para abrir " + the section's title + ".".
QString _mensajePermisoSeccionPc(PcSection seccion);

} // namespace permisos
