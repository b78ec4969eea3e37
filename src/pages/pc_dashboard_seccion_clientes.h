/*
 * Declares the clients section's widget and a function that returns a view for a given page.
 */
#pragma once

// The clients section's view.

#include "pages/pc_dashboard_seccion.h"

class SeccionClientes final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionClientes(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_clientesView(PcDashboardPage &pagina);
