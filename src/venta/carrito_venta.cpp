/*
 * Keeps the sale's lines in a JSON array that belongs to the caller, and works out their amounts.
 * The free functions read the key, quantity and price of one line; the class merges by that key
 * and adds up those amounts. An edit passes its checks first, then changes the array, and then
 * asks for the rebuild, so the screen is redrawn from the new lines. The fields are held by
 * reference and must outlive the cart.
 */
#include "venta/carrito_venta.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "services/sesion/permisos_pc.h"

#include <algorithm>

namespace venta {

using lectores::_entero;
using lectores::_texto;

QString claveLineaCarritoPc(const Json &linea) {
    const QString id = _texto(json::campo(linea, "id"));
    return id.isEmpty() ? _texto(json::campo(linea, "codigo")) : id;
}

qint64 cantidadLineaCarritoPc(const Json &linea) {
    // A missing or zero quantity counts as 1 here; the line itself is not changed.
    return std::max<qint64>(1, _entero(json::campo(linea, "cantidad")));
}

Dinero precioLineaCarritoPc(const Json &linea) {
    return Dinero::deMonto(productos::_precioProducto(linea));
}

Dinero importeLineaCarritoPc(const Json &linea) {
    // The price is already in cents when multiplied, so 3 pieces at 10.50 make 31.50, with no
    // fraction of a cent carried along.
    return precioLineaCarritoPc(linea) * cantidadLineaCarritoPc(linea);
}

QString etiquetaCobroPc(bool modoOffline, Dinero total) {
    return (modoOffline ? QStringLiteral("Guardar offline") : QStringLiteral("Cobrar")) + QStringLiteral("  ") +
           total.texto();
}

QString textoResumenCobroPc(Dinero monto, bool negativo) {
    if (negativo && monto > Dinero())
        return QStringLiteral("-") + monto.texto();
    return monto.texto();
}

CarritoPc::CarritoPc(CamposCarrito campos) : _campos(campos) {
    if (!_campos.carritoPc.is_array())
        _campos.carritoPc = Json::array();
}

void CarritoPc::agregarProductoCarritoPc(const Json &producto) {
    if (!permisos::puedeVenderPc()) {
        avisar(QStringLiteral("No tienes permiso para vender."), Tono::error);
        return;
    }
    if (!editable())
        return;
    if (!_campos.carritoPc.is_array())
        _campos.carritoPc = Json::array();
    qint64 cantidad = _entero(Json(_campos.cantidadVenta.toStdString()));
    if (cantidad <= 0)
        cantidad = 1;
    const QString clave = claveLineaCarritoPc(producto);
    auto linea = std::find_if(_campos.carritoPc.begin(), _campos.carritoPc.end(), [&](const Json &l) {
        // Without the test for an empty key, two products with neither "id" nor "codigo" would
        // become one line.
        return !clave.isEmpty() && claveLineaCarritoPc(l) == clave;
    });
    // A merge changes the quantity alone: 2 pieces plus 3 become 5, and the line keeps the price
    // and name of its first add.
    if (linea != _campos.carritoPc.end()) {
        (*linea)["cantidad"] = _entero(json::campo(*linea, "cantidad")) + cantidad;
    } else {
        Json nueva = producto.is_object() ? producto : Json::object();
        nueva["cantidad"] = cantidad;
        _campos.carritoPc.push_back(std::move(nueva));
    }
    _campos.busquedaVenta.clear();
    _campos.cantidadVenta = QStringLiteral("1");
    rehacer();
    avisar(QStringLiteral("Agregado: ") + productos::_nombreProducto(producto), Tono::exito);
}

void CarritoPc::cambiarCantidadCarritoPc(qsizetype indice, qint64 delta) {
    if (!permisos::puedeVenderPc()) {
        avisar(QStringLiteral("No tienes permiso para modificar ventas."), Tono::error);
        return;
    }
    if (!editable())
        return;
    Json &lineas = _campos.carritoPc;
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (!lineas.is_array() || indice < 0 || static_cast<size_t>(indice) >= lineas.size())
        return;
    // A line at 1 with a delta of -1 reaches 0 and is erased; the lines after it move down one
    // index, so indices held from before no longer fit.
    const qint64 nueva = _entero(json::campo(lineas[indice], "cantidad")) + delta;
    if (nueva > 0)
        lineas[indice]["cantidad"] = nueva;
    else
        lineas.erase(lineas.begin() + indice);
    rehacer();
}

void CarritoPc::vaciarCarritoPc() {
    if (vacio() || !editable())
        return;
    _campos.carritoPc = Json::array();
    rehacer();
}

void CarritoPc::cancelarVentaPc() {
    // An empty cart leaves before the rebuild and the message.
    if (vacio() || !editable())
        return;
    _campos.carritoPc = Json::array();
    rehacer();
    avisar(QStringLiteral("Venta actual cancelada."), Tono::exito);
}

bool CarritoPc::vacio() const {
    return !_campos.carritoPc.is_array() || _campos.carritoPc.empty();
}

Dinero CarritoPc::totalCarritoPc() const {
    Dinero total;
    if (_campos.carritoPc.is_array()) {
        for (const Json &l : _campos.carritoPc)
            total += importeLineaCarritoPc(l);
    }
    return total;
}

qint64 CarritoPc::piezasCarritoPc() const {
    qint64 piezas = 0;
    if (_campos.carritoPc.is_array()) {
        for (const Json &l : _campos.carritoPc)
            piezas += cantidadLineaCarritoPc(l);
    }
    return piezas;
}

void CarritoPc::avisar(const QString &texto, Tono tono) const {
    if (mensaje)
        mensaje(texto, tono);
}

void CarritoPc::rehacer() const {
    if (notificar)
        notificar();
}

} // namespace venta
