#pragma once

// Readers of the pharmacy's supplier records and of the rows of a supplier's
// purchase history, and the save body of the supplier editor. None of them
// fails on any value.

#include "core/dinero.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace proveedores {

// "id" read as a whole number; 0 when none.
qint64 _idProveedorPc(const Json &proveedor);
// "nombre", else "Proveedor".
QString _nombreProveedorPc(const Json &proveedor);
// "activo" as a flag; missing, null or blank counts as active.
bool _proveedorActivoPc(const Json &proveedor);
// The suppliers that read as active.
qsizetype _proveedoresActivosPc(const Json &lista);
// "email" when its text is not empty, else "correo"; empty when neither.
QString _correoProveedorPc(const Json &proveedor);

// The first `maximo` supplier maps of `lista` that the top-bar search lets
// through, in the list's order.
Json _proveedoresVisiblesPc(const Json &lista, const QString &busqueda, qsizetype maximo = 90);

// What the editor's seven fields hold when it opens (empty for a new supplier).
struct CamposProveedor {
    QString nombre;
    QString contacto;
    QString telefono;
    QString email;
    QString direccion;
    QString rfc;
    QString notas;
};
CamposProveedor _camposProveedorPc(const Json &proveedor);

// The save body's values, each field trimmed; `id` only when editing (the
// supplier's "id" read as a whole number).
struct ProveedorAGuardar {
    std::optional<qint64> id;
    CamposProveedor campos;
};
ProveedorAGuardar _proveedorAGuardarPc(const CamposProveedor &campos, const Json *editado);

// One row of a supplier's purchase history.
struct CompraHistorial {
    QString producto; // "nombre_producto", else "Producto"
    QString codigo;   // "codigo", else "-"
    qint64 cantidad = 0;
    Dinero compra; // unit "precio_compra" times the quantity
    QString fecha; // "fecha", else "created_at", else "-"
    bool sumada = false;
    qint64 existenciaNueva = 0;
};
CompraHistorial _compraHistorialPc(const Json &fila);

} // namespace proveedores
