#pragma once

// The reports section's view.

#include "pages/dashboard/seccion.h"

class SeccionReportes final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionReportes(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_reportesView(PcDashboardPage &pagina);
