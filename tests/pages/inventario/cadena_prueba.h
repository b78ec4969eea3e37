#pragma once

// What the tests of the chain's panels share: the stand-in server behind the
// routines (tiles included), a dashboard of a given user with the chain's
// branches loaded, and the feedback it showed.

#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_prueba.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>

#include <memory>

namespace cadenaprueba {

inline Json encargado(bool multisucursal = true) {
    return tablero::usuario(
        {{"rol", " Encargado "}, {"nombre", "Eli"}, {"puede_multisucursal", multisucursal ? "1" : "0"}});
}

inline std::unique_ptr<PcDashboardPage> abrir(const Json &quien, const Json &sucursales) {
    ApiService::aplicarUsuarioActual(quien);
    auto pagina = tablero::abrir();
    pagina->estado().listaSucursales = sucursales;
    pagina->estado().notificar();
    tablero::asentar();
    return pagina;
}

inline QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

inline QColor colorSnack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->fondo() : QColor();
}

template <typename T> T *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

inline void cerrarDialogos() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    }
    tablero::asentar();
}

} // namespace cadenaprueba
