#pragma once

// The multi-branch board's view: its header, four figures, the status
// notice and three rows of panels. It sends nothing itself; the panels'
// actions go through the board's actions (multisucursal_acciones.h).

#include "pages/dashboard/seccion.h"
#include "widgets/dashboard_kit.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace multisucursal {

// One panel of the board, built again at every refresh of the section.
using PanelTablero = std::function<QWidget *(PcDashboardPage &)>;

// A row of the board: two panels side by side at 3 : 4 from 1040 of width,
// one above the other below that.
struct FilaTablero {
    PanelTablero primero;
    PanelTablero segundo;
};

// The rows of the board, in order. A panel built in its own file takes its
// place here (its builder replaces the `panelPorConstruir` entry).
QList<FilaTablero> filasTablero();

// A titled panel that says it is not there yet.
QWidget *panelPorConstruir(const QString &titulo);

} // namespace multisucursal

class SeccionMultisucursal final : public PcDashboardSeccion {
    Q_OBJECT
public:
    explicit SeccionMultisucursal(PcDashboardPage &pagina, QWidget *parent = nullptr);
    dashboard::PaginaSeccion *paginaActual() const { return _pagina; }

protected:
    void refrescar() override;

private:
    void construir();

    QPointer<dashboard::PaginaSeccion> _pagina;
};

QWidget *_multisucursalView(PcDashboardPage &pagina);
