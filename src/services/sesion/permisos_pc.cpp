/*
 * Answers what the current user may do by reading flags and the role from the user object that
 * ApiService holds. Most questions go through tienePermisoPc(), which lets administrators and
 * owners pass before it looks at the key. The chain and general inventory rights apply their own
 * tests, because a role or a combination of flags decides there. _puedeAbrirSeccionPc() maps each
 * section to these answers. Nothing is kept between calls, so a change of user shows in the next
 * answer.
 */
#include "services/sesion/permisos_pc.h"

#include "core/lectores.h"
#include "services/api/api_usuario_actual.h"

namespace permisos {

namespace {

bool banderaUsuario(const char *clave) { return lectores::_bool(json::campo(ApiService::usuarioActual(), clave)); }

bool hayUsuario() { return ApiService::usuarioActual().is_object(); }

} // namespace

// The order matters: the user check comes first, so without a user object neither the
// administrator test nor the key can grant anything.
bool tienePermisoPc(const QString &clave) {
    if (!hayUsuario())
        return false;
    if (ApiService::esAdmin() || banderaUsuario("es_propietario_farmacia"))
        return true;
    return lectores::_bool(json::campo(ApiService::usuarioActual(), clave));
}

bool puedeVenderPc() { return tienePermisoPc(QStringLiteral("puede_vender")); }
bool puedeCorteCajaPc() { return tienePermisoPc(QStringLiteral("puede_corte_caja")); }
bool puedeVerReportesPc() { return tienePermisoPc(QStringLiteral("puede_ver_reportes")); }
bool puedeVerInventarioPc() { return tienePermisoPc(QStringLiteral("puede_ver_inventario")); }
bool puedeAgregarStockPc() { return tienePermisoPc(QStringLiteral("puede_agregar_stock")); }
bool puedeEditarProductosPc() { return tienePermisoPc(QStringLiteral("puede_editar_productos")); }
bool puedeBorrarProductosPc() { return tienePermisoPc(QStringLiteral("puede_borrar_productos")); }
bool puedeEntradaProveedorPc() { return tienePermisoPc(QStringLiteral("puede_entrada_proveedor")); }
bool puedeVerProveedoresPc() { return tienePermisoPc(QStringLiteral("puede_ver_proveedores")); }
bool puedeVerClientesPc() { return tienePermisoPc(QStringLiteral("puede_ver_clientes")); }
bool puedeVerMovimientosPc() { return tienePermisoPc(QStringLiteral("puede_ver_movimientos")); }
bool puedeAgregarIaPc() { return tienePermisoPc(QStringLiteral("puede_agregar_ia")); }
bool puedeConfigurarPc() { return tienePermisoPc(QStringLiteral("puede_configuracion")); }

// Either key is enough, so a user who may configure can also manage users without holding the
// specific flag.
bool puedeGestionarUsuariosPc() {
    return tienePermisoPc(QStringLiteral("puede_gestionar_usuarios")) || puedeConfigurarPc();
}

bool puedeCrearProveedorPc() { return puedeConfigurarPc() || puedeEntradaProveedorPc(); }

bool puedeAdministrarCadenaPc() {
    if (!hayUsuario())
        return false;
    return ApiService::esAdmin() || banderaUsuario("es_propietario_farmacia") || banderaUsuario("puede_configuracion");
}

// Whoever administers the chain passes at once. Others need both a branch role and the flag: a
// "cajero" with "puede_multisucursal" passes, while the same flag under another role does not.
bool puedeOperarMultisucursalPc() {
    if (!hayUsuario())
        return false;
    if (puedeAdministrarCadenaPc())
        return true;
    // Lower-casing makes "Cajero" and "CAJERO" match the literals below.
    const QString rol = lectores::_texto(json::campo(ApiService::usuarioActual(), "rol")).toLower();
    const bool rolDeSucursal =
        rol == QLatin1String("caja") || rol == QLatin1String("cajero") || rol == QLatin1String("encargado");
    return rolDeSucursal && banderaUsuario("puede_multisucursal");
}

// Stricter than the chain right: "puede_configuracion" does not count here, and the role text is
// compared directly instead of asking ApiService::esAdmin().
bool puedeVerInventarioGeneralPc() {
    if (!hayUsuario())
        return false;
    const QString rol = lectores::_texto(json::campo(ApiService::usuarioActual(), "rol")).toLower();
    if (rol == QLatin1String("admin") || rol == QLatin1String("administrador") || rol == QLatin1String("propietario"))
        return true;
    return banderaUsuario("es_super_admin") || banderaUsuario("es_propietario_farmacia");
}

qint64 sucursalUsuarioPcId() { return lectores::_entero(json::campo(ApiService::usuarioActual(), "sucursal_id")); }

// A section opens when at least one of its listed rights holds, so opening it does not prove the
// right to each action inside. For example, "puede_agregar_stock" alone opens compras, yet
// puedeEntradaProveedorPc() can still be false; actions need their own test.
bool _puedeAbrirSeccionPc(PcSection seccion) {
    switch (seccion) {
    // The start section needs no right and opens even without a current user.
    case PcSection::inicio:
        return true;
    case PcSection::usuarios:
        return tienePermisoPc(QStringLiteral("puede_gestionar_usuarios")) || puedeConfigurarPc();
    case PcSection::inventario:
        return puedeVerInventarioPc();
    case PcSection::multisucursal:
        return puedeOperarMultisucursalPc();
    case PcSection::compras:
        return puedeEntradaProveedorPc() || puedeVerProveedoresPc() || puedeAgregarStockPc();
    case PcSection::ventas:
        return puedeVenderPc();
    case PcSection::clientes:
        return puedeVerClientesPc();
    case PcSection::proveedores:
        return puedeVerProveedoresPc() || puedeEntradaProveedorPc();
    case PcSection::reportes:
        return puedeVerReportesPc();
    // Sellers reach this section too, without the right to see the inventory.
    case PcSection::controlados:
        return puedeVerInventarioPc() || puedeVenderPc();
    case PcSection::configuracion:
        return puedeConfigurarPc();
    }
    // Reached only by a value that matches no case above; it is refused.
    return false;
}

QString _mensajePermisoSeccionPc(PcSection seccion) {
    return QStringLiteral("No tienes permiso para abrir ") + tituloSeccion(seccion) + QLatin1Char('.');
}

} // namespace permisos
