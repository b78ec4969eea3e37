/*
 * Gives a dashboard section its fixed title through one switch.
 */
#include "core/pc_section.h"

QString tituloSeccion(PcSection seccion) {
    switch (seccion) {
    case PcSection::inicio:
        return QStringLiteral("Inicio");
    case PcSection::usuarios:
        return QStringLiteral("Usuarios");
    case PcSection::inventario:
        return QStringLiteral("Inventario");
    case PcSection::multisucursal:
        return QStringLiteral("Multisucursal");
    case PcSection::compras:
        return QStringLiteral("Compras");
    case PcSection::ventas:
        return QStringLiteral("Ventas");
    case PcSection::clientes:
        return QStringLiteral("Clientes");
    case PcSection::proveedores:
        return QStringLiteral("Proveedores");
    case PcSection::reportes:
        return QStringLiteral("Reportes");
    case PcSection::controlados:
        return QStringLiteral("Catalogo");
    case PcSection::configuracion:
        return QStringLiteral("Configuracion");
    }
    // Reached only by a value outside the enumerators. The switch has no `default`, so a compiler
    // that warns about unhandled enumerators can point at a section added without a title.
    return QString();
}
