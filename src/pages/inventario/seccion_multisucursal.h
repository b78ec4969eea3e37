#pragma once

// The multi-branch board's view.

#include "pages/dashboard/seccion.h"

class SeccionMultisucursal final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionMultisucursal(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_multisucursalView(PcDashboardPage &pagina);
