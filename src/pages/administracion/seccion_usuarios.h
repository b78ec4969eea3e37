#pragma once

// The users section's view: users and active sessions.

#include "pages/dashboard/seccion.h"

class SeccionUsuarios final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionUsuarios(PcDashboardPage &pagina, QWidget *parent = nullptr);
};

QWidget *_usuariosView(PcDashboardPage &pagina);
