#pragma once

// The suppliers section's view; the purchases section shows it under its own
// title. Its header counts every supplier, its metric cards the suppliers,
// the active ones, the products and the low-stock products; the purchase
// actions panel leads to the supplier editor, the purchase entry, the quick
// stock entry and the purchase rules; the table shows the first 90 suppliers
// the top-bar search lets through, each with its actions.

#include "core/json.h"
#include "pages/dashboard/seccion.h"
#include "widgets/marco_seccion.h"

namespace dashboard {
class TablaLimitada;
} // namespace dashboard

class SeccionProveedores final : public PcDashboardSeccion {
    Q_OBJECT
public:
    static constexpr int maximoFilas = 90;

    explicit SeccionProveedores(PcDashboardPage &pagina, const QString &titulo = QStringLiteral("Proveedores"),
                                QWidget *parent = nullptr);

    dashboard::HeroPanel *encabezado() const { return _marco.encabezado(); }
    QString textoBadge() const { return _marco.textoBadge(); }
    dashboard::TablaLimitada *tabla() const { return _tabla; }
    QWidget *acciones() const { return _acciones; }
    QWidget *metricas() const { return _metricas; }

protected:
    void refrescar() override;

private:
    // What the view was built from; another value rebuilds it.
    struct Firma {
        Json proveedores;
        QString busqueda;
        qsizetype productos = 0;
        qsizetype stockBajo = 0;
        bool online = true;
        bool soloConsulta = false;
        QString derechos;
        bool operator==(const Firma &) const = default;
    };
    Firma firmaActual() const;
    void construir();
    QWidget *panelAcciones();
    QWidget *panelTabla();

    QString _titulo;
    dashboard::MarcoSeccion _marco;
    QWidget *_metricas = nullptr;
    QWidget *_acciones = nullptr;
    dashboard::TablaLimitada *_tabla = nullptr;
    QWidget *_panelTabla = nullptr;
    Firma _firma;
};

QWidget *_proveedoresView(PcDashboardPage &pagina, const QString &titulo = QStringLiteral("Proveedores"));
