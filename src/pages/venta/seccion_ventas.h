#pragma once

// The sales section's view: the quick catalogue with the search field at the
// left, the cart panel at the right, today's sales below. The search field
// is built once and never reset by a refresh, so its focus and text survive
// every change of the state.

#include "core/json.h"
#include "pages/dashboard/seccion.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QGridLayout;

class SeccionVentas final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionVentas(PcDashboardPage &pagina, QWidget *parent = nullptr);

    QLineEdit *campoBusqueda() const { return _busqueda; }

protected:
    void refrescar() override;

private:
    void llenarCatalogo();
    void llenarCarrito();
    void llenarVentasHoy();
    QPushButton *botonReimprimir(const Json &venta);

    QLineEdit *_busqueda = nullptr;
    QWidget *_catalogo = nullptr;
    QGridLayout *_rejilla = nullptr;
    QVBoxLayout *_lineas = nullptr;
    QLabel *_piezas = nullptr;
    QLabel *_total = nullptr;
    QPushButton *_cobrar = nullptr;
    QPushButton *_cancelar = nullptr;
    QPushButton *_vaciar = nullptr;
    QVBoxLayout *_ventasHoy = nullptr;
    // What the catalogue and the cart show now.
    Json _catalogoMostrado;
    Json _carritoMostrado;
    bool _catalogoLleno = false;
    bool _catalogoVendible = false;
    bool _carritoLleno = false;
};

QWidget *_ventasView(PcDashboardPage &pagina);
