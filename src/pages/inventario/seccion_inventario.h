#pragma once

// The inventory section's view.

#include "pages/dashboard/seccion.h"

class SeccionInventario final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionInventario(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_inventarioView(PcDashboardPage &pagina);
