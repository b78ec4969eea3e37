#pragma once

// The sales section's view.

#include "pages/dashboard/seccion.h"

class SeccionVentas final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionVentas(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_ventasView(PcDashboardPage &pagina);
