/*
 * Reads supplier records and purchase rows through the lenient readers of lectores and json, so a
 * missing value becomes a default here and the screens need no checks of their own.
 * _camposProveedorPc fills the editor from a record, and _proveedorAGuardarPc turns the edited
 * fields back into what is saved. The email goes through the same reader wherever it is needed.
 */
#include "core/proveedores_pc.h"

#include "core/lectores.h"

namespace proveedores {

using lectores::_entero;
using lectores::_texto;

qint64 _idProveedorPc(const Json &proveedor) {
    return _entero(json::campo(proveedor, "id"));
}

QString _nombreProveedorPc(const Json &proveedor) {
    return _texto(json::campo(proveedor, "nombre"), QStringLiteral("Proveedor"));
}

bool _proveedorActivoPc(const Json &proveedor) {
    return lectores::_bool(json::campo(proveedor, "activo"), true);
}

qsizetype _proveedoresActivosPc(const Json &lista) {
    qsizetype activos = 0;
    if (!lista.is_array())
        return activos;
    for (const Json &proveedor : lista) {
        if (_proveedorActivoPc(proveedor))
            ++activos;
    }
    return activos;
}

// One rule for the table, the detail and the editor: an "email" left blank
// must not hide the "correo" the server kept, or the editor would save it away.
QString _correoProveedorPc(const Json &proveedor) {
    return _texto(json::campo(proveedor, "email"), _texto(json::campo(proveedor, "correo")));
}

Json _proveedoresVisiblesPc(const Json &lista, const QString &busqueda, qsizetype maximo) {
    // The filter runs before the cut, so a match far down the list is still found: with 120
    // matches and a `maximo` of 90, positions 90 to 119 go. `maximo` must not be negative, as it
    // is an offset from begin().
    Json visibles = lectores::_filtrar(lectores::_lista(lista), busqueda);
    if (visibles.is_array() && static_cast<qsizetype>(visibles.size()) > maximo)
        visibles.erase(visibles.begin() + maximo, visibles.end());
    return visibles;
}

CamposProveedor _camposProveedorPc(const Json &proveedor) {
    const auto texto = [&proveedor](const char *clave) { return _texto(json::campo(proveedor, clave)); };
    return {
        .nombre = texto("nombre"),
        .contacto = texto("contacto"),
        .telefono = texto("telefono"),
        .email = _correoProveedorPc(proveedor),
        .direccion = texto("direccion"),
        .rfc = texto("rfc"),
        .notas = texto("notas"),
    };
}

ProveedorAGuardar _proveedorAGuardarPc(const CamposProveedor &campos, const Json *editado) {
    // The inner values are positional and must follow the order of CamposProveedor; all are
    // QString, so two swapped ones would still compile.
    ProveedorAGuardar guardar{
        .id = std::nullopt,
        .campos = {campos.nombre.trimmed(), campos.contacto.trimmed(), campos.telefono.trimmed(),
                   campos.email.trimmed(), campos.direccion.trimmed(), campos.rfc.trimmed(), campos.notas.trimmed()},
    };
    // A null `editado` means a new supplier and leaves the id unset; an edited record without an
    // id gives 0 instead.
    if (editado)
        guardar.id = _idProveedorPc(*editado);
    return guardar;
}

CompraHistorial _compraHistorialPc(const Json &fila) {
    const qint64 cantidad = _entero(json::campo(fila, "cantidad"));
    return {
        .producto = _texto(json::campo(fila, "nombre_producto"), QStringLiteral("Producto")),
        .codigo = _texto(json::campo(fila, "codigo"), QStringLiteral("-")),
        .cantidad = cantidad,
        .compra = Dinero::leer(json::campo(fila, "precio_compra")) * cantidad,
        .fecha = _texto(json::campo(fila, "fecha"), _texto(json::campo(fila, "created_at"), QStringLiteral("-"))),
        .sumada = lectores::_bool(json::campo(fila, "sumar_inventario")),
        .existenciaNueva = _entero(json::campo(fila, "existencia_nueva")),
    };
}

} // namespace proveedores
