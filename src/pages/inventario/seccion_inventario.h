#pragma once

// The inventory section: the header with the product count, the catalogue
// table of the working branch (or of the read-only general inventory) with
// its branch selector and row actions, the metric cards and the inventory
// actions. A top-bar keystroke only refills the table's model and the
// search hint; any other change rebuilds the page where it was scrolled.

#include "pages/dashboard/seccion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/tabla_limitada.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class SeccionInventario final : public PcDashboardSeccion {
    Q_OBJECT
public:
    explicit SeccionInventario(PcDashboardPage &pagina, QWidget *parent = nullptr);

    static constexpr int kFilasCatalogo = 80;

    dashboard::PaginaSeccion *paginaActual() const { return _pagina; }
    dashboard::TablaLimitada *tabla() const { return _tabla; }
    QComboBox *selectorSucursal() const { return _selector; }
    QString textoBadge() const;
    // The search hint of the actions panel as shown.
    QString textoFiltro() const;

protected:
    void refrescar() override;

private:
    void construir();
    void filtrar();
    QWidget *catalogo();
    QWidget *selectorInline();
    QWidget *acciones();
    QWidget *pistaBusqueda();
    void accionDeFila(const QString &id, const Json &producto);

    QPointer<dashboard::PaginaSeccion> _pagina;
    QPointer<dashboard::TablaLimitada> _tabla;
    QPointer<QComboBox> _selector;
    QPointer<QLabel> _filtro;
    QPointer<QPushButton> _limpiar;
};

QWidget *_inventarioView(PcDashboardPage &pagina);
