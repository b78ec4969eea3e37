#pragma once

// The catalogue section: the controlled-medicines page shown inside the
// dashboard, kept in step with the inventory and the top-bar search.

class PcDashboardPage;
class QWidget;

QWidget *_controladosView(PcDashboardPage &pagina);
