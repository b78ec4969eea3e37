#include "pages/venta/seccion_ventas.h"

#include "pages/dashboard/state.h"
#include "pages/venta/selectores_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/tarjeta.h"

#include <QVBoxLayout>

SeccionVentas::SeccionVentas(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Ventas"),
                          .subtitulo = QStringLiteral("Venta de mostrador."),
                          .lista = &PcDashboardPageState::productosInventario,
                          .nombreRegistros = QStringLiteral("productos")},
                         parent) {
    setObjectName(QStringLiteral("seccion_ventas"));
    // The top of the cart panel: who the sale is for and where it sells.
    if (auto *paginaSeccion = findChild<dashboard::PaginaSeccion *>()) {
        auto *carrito = new Tarjeta;
        carrito->setObjectName(QStringLiteral("panelCarritoVenta"));
        auto *columna = new QVBoxLayout(carrito);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->addWidget(venta::_clienteSucursalVentaPcPanel(pagina));
        paginaSeccion->agregar(dashboard::_espacio(18));
        paginaSeccion->agregar(carrito);
    }
}

QWidget *_ventasView(PcDashboardPage &pagina) {
    return new SeccionVentas(pagina);
}
