#pragma once

// The sale's selections bound to the dashboard: its fields, its rebuild, its
// inventory and full loads and its feedback.

#include "venta/busqueda_venta.h"
#include "venta/carrito_venta.h"
#include "venta/cobro_venta.h"
#include "venta/selecciones_venta.h"

#include <QObject>

class PcDashboardPage;
class QWidget;

// Made once by the page, owned by its state.
venta::SeleccionesVentaPc *_seleccionesVentaPc(PcDashboardPage &pagina);

// The counter of the sale: the cart, the search road and the checkout with
// its offline queue on the dashboard's fields, with their rebuild and feedback. Made once by the page, owned by
// its state.
class MostradorVentaPc final : public QObject {
public:
    explicit MostradorVentaPc(PcDashboardPage &pagina);

    venta::CarritoPc carrito;
    venta::BusquedaVentaPc busqueda;
    venta::CobroVentaPc cobro;
};

// The dashboard's snack in the colour of the tone (green, red or amber).
void _snackVenta(QWidget *pagina, const QString &texto, venta::Tono tono);
