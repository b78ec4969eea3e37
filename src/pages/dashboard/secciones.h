#pragma once

// Which view each section of the dashboard shows. A section's own files
// provide its view; this table only names them.

class PcDashboardPage;

void registrarSeccionesPc(PcDashboardPage &pagina);
