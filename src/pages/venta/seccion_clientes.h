/*
 * Declares a thin SeccionProvisional subclass and a factory returning it as a plain QWidget.
 */
#pragma once

// The clients section's view.

#include "pages/dashboard/seccion.h"

class SeccionClientes final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionClientes(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_clientesView(PcDashboardPage &pagina);
