#pragma once

// The settings section's view.

#include "pages/dashboard/seccion.h"

class SeccionConfiguracion final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionConfiguracion(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_configuracionView(PcDashboardPage &pagina);
