#pragma once

// The sale's selections bound to the dashboard: its fields, its rebuild, its
// inventory and full loads and its feedback.

#include "venta/selecciones_venta.h"

class PcDashboardPage;
class QWidget;

// Made once by the page, owned by its state.
venta::SeleccionesVentaPc *_seleccionesVentaPc(PcDashboardPage &pagina);

// The dashboard's snack in the colour of the tone (green, red or amber).
void _snackVenta(QWidget *pagina, const QString &texto, venta::Tono tono);
