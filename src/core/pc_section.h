#pragma once

// The sections of the dashboard, in their order.

#include <QString>

enum class PcSection {
    inicio,
    usuarios,
    inventario,
    multisucursal,
    compras,
    ventas,
    clientes,
    proveedores,
    reportes,
    controlados,
    configuracion,
};

// "Inicio", "Usuarios", ... "Catalogo" for `controlados`.
QString tituloSeccion(PcSection seccion);
