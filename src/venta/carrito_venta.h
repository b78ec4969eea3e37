#pragma once

// The cart of the sale: its lines in the order they were first added, each a
// copy of the product with its "cantidad", merged by the product's key. It
// works on the dashboard's own fields, handed in once; the rebuild and the
// feedback go through the hooks below (each one left unset does nothing).

#include "core/dinero.h"
#include "core/json.h"
#include "venta/selecciones_venta.h"

#include <QString>

#include <functional>

namespace venta {

struct CamposCarrito {
    Json &carritoPc;
    QString &busquedaVenta; // emptied after every add
    QString &cantidadVenta; // what an add adds; back to "1" after it
};

// A line's key: the text of its "id", else of its "codigo". Empty when it
// has neither, and such a line never merges with another.
QString claveLineaCarritoPc(const Json &linea);
// The line's quantity, counted as at least 1.
qint64 cantidadLineaCarritoPc(const Json &linea);
// The line's unit price times its quantity.
Dinero importeLineaCarritoPc(const Json &linea);
// The line's unit price in cents: what the line is charged at and sent as.
Dinero precioLineaCarritoPc(const Json &linea);
// "Cobrar", or "Guardar offline" without server, two blanks and the total.
QString etiquetaCobroPc(bool modoOffline, Dinero total);
// A summary line's amount as the cart panel shows it; a deduction
// (`negativo`) above 0 carries a leading "-".
QString textoResumenCobroPc(Dinero monto, bool negativo = false);

class CarritoPc final {
public:
    explicit CarritoPc(CamposCarrito campos);

    std::function<void()> notificar;                    // one rebuild of the screen
    std::function<void(const QString &, Tono)> mensaje; // the dashboard's feedback
    // A charge runs: the cart is what was sent and changes in no way until
    // it ends (its buttons are off). Unset: never.
    std::function<bool()> enCobro;

    // Adds the quantity of the quantity field (1 when it is not above 0),
    // whatever the product's stock; needs "puede_vender".
    void agregarProductoCarritoPc(const Json &producto);
    // +1 or -1 on a line; at 0 the line goes. Needs "puede_vender".
    void cambiarCantidadCarritoPc(qsizetype indice, qint64 delta);
    // "Vaciar carrito": no message.
    void vaciarCarritoPc();
    // "Cancelar venta": the cart emptied with a green message.
    void cancelarVentaPc();

    const Json &lineas() const { return _campos.carritoPc; }
    bool vacio() const;
    Dinero totalCarritoPc() const;
    qint64 piezasCarritoPc() const;

    bool editable() const { return !enCobro || !enCobro(); }

private:
    void avisar(const QString &texto, Tono tono) const;
    void rehacer() const;

    CamposCarrito _campos;
};

} // namespace venta
