#pragma once

// What the inventory section's tests share: the dashboard on the inventory
// section with two branches, the first the working one, and a catalogue.

#include "core/productos_pc.h"
#include "pages/inventario/seccion_inventario.h"
#include "pages/venta/venta_prueba.h"
#include "widgets/snack_bar.h"

#include <cstdio>
#include <memory>

namespace inventarioprueba {

inline const Json &sucursales() {
    static const Json lista = Json::parse(R"([{"id":1,"nombre":"Centro","activa":true},
                                              {"id":2,"nombre":"Norte","activa":true}])");
    return lista;
}

// `n` products whose names sort in the reverse of their order here.
inline Json catalogo(int n) {
    Json lista = Json::array();
    for (int i = n - 1; i >= 0; --i) {
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "Producto %03d", i);
        lista.push_back({{"id", i + 1},
                         {"codigo", "75" + std::to_string(1000 + i)},
                         {"nombre", nombre},
                         {"existencia", i % 4},
                         {"precio", 10.5}});
    }
    return productos::_normalizarInventarioPc(std::move(lista));
}

inline std::unique_ptr<PcDashboardPage> abrir(const Json &quien, Json inventario,
                                              const Json &trabajo = sucursales()[0]) {
    return tablero::enSeccion(
        PcSection::inventario, quien,
        [&](PcDashboardPage &p) {
            PcDashboardPageState &e = p.estado();
            e.listaSucursales = sucursales();
            e.listaSucursalesCargada = true;
            e.sucursalVentaPc = trabajo;
            e.productosInventario = std::move(inventario);
            e.notificar();
        },
        1400, 900);
}

inline SeccionInventario *seccion(const PcDashboardPage &pagina) {
    return pagina.findChild<SeccionInventario *>();
}

inline QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

} // namespace inventarioprueba
