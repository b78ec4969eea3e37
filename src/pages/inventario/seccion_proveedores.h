#pragma once

// The suppliers section's view; the purchases section shows it under its own
// title.

#include "pages/dashboard/seccion.h"

class SeccionProveedores final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionProveedores(PcDashboardPage &pagina, const QString &titulo = QStringLiteral("Proveedores"),
                                QWidget *parent = nullptr);
};

QWidget *_proveedoresView(PcDashboardPage &pagina, const QString &titulo = QStringLiteral("Proveedores"));
