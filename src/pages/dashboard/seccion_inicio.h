#pragma once

// The home section's view.

#include "pages/dashboard/seccion.h"

class SeccionInicio final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionInicio(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_inicioView(PcDashboardPage &pagina);
