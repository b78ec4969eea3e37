#pragma once

// The reports section: today's badge, the export of the server's daily PDF,
// the counts of the loaded lists, the local daily report with its hand-over
// to the assistant's chat, the sales chart and the recent activity.

#include "pages/dashboard/seccion.h"

namespace dashboard {
class PaginaSeccion;
}

class SeccionReportes final : public PcDashboardSeccion {
    Q_OBJECT
public:
    explicit SeccionReportes(PcDashboardPage &pagina, QWidget *parent = nullptr);

    dashboard::PaginaSeccion *paginaSeccion() const { return _pagina; }

protected:
    void refrescar() override;

private:
    dashboard::PaginaSeccion *construir();

    dashboard::PaginaSeccion *_pagina = nullptr;
};

// The assistant's daily report the section shows, from the dashboard's lists.
QString _reporteDiarioPc(const PcDashboardPage &pagina);
// Opens the floating chat and adds the daily report to it as the assistant's.
void enviarReporteAlChatPc(PcDashboardPage &pagina);

QWidget *_reportesView(PcDashboardPage &pagina);
