#pragma once

// The sales section's view: the point-of-sale layout (the quick catalogue
// with the search field, the cart panel beside it or under it), today's sales
// below. The search field is built once and never reset by a refresh or a
// change of layout, so its focus and text survive every change of the state.

#include "core/json.h"
#include "pages/dashboard/seccion.h"

#include <QCoro/QCoroTask>
#include <QList>

class IndicadorProgreso;
class QFrame;
class QHBoxLayout;
class PanelesInferioresVenta;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dashboard {
class EmptyState;
class StatusPill;
} // namespace dashboard

namespace venta {
class CatalogoRapidoPc;
class DisposicionCajaPos;
class VentaNotice;
class MetodoPagoTile;
class ProductoRapidoCard;
class ResumenCobroLinea;
} // namespace venta

class SeccionVentas final : public SeccionProvisional {
    Q_OBJECT
public:
    explicit SeccionVentas(PcDashboardPage &pagina, QWidget *parent = nullptr);

    QLineEdit *campoBusqueda() const { return _busqueda; }
    venta::DisposicionCajaPos *disposicion() const { return _disposicion; }
    // Under the scrolling page: the total, the payment chips and "Cobrar".
    QFrame *barraCobro() const { return _barraCobro; }
    // In the bar: how many scanned codes wait for the next cart; hidden at none.
    dashboard::StatusPill *codigosEnEspera() const { return _enEspera; }
    PanelesInferioresVenta *panelesInferiores() const { return _panelesInferiores; }

    // The scanner types into the search field: it takes the focus back
    // unless a dialog is open or another text field holds it (`forzar`, when
    // the section opens or a window closes over it, takes it from that one too).
    void devolverFocoBusqueda(bool forzar = false);

protected:
    void refrescar() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    QWidget *construirBarraCobro();
    // "Cobrar" beside the chips while the row fits left of the launcher,
    // else on a row of its own; never narrower than its text.
    void acomodarBarra();
    void mostrarEnEspera(qsizetype codigos);
    QCoro::Task<> cobrar();
    void apartarDelAsistente();
    QWidget *panelCatalogo();
    QWidget *panelCarrito();
    void llenarActualizar();
    // The amber notice while the catalogue is the stored copy.
    void llenarAvisoLocal();
    void llenarCatalogo();
    void llenarCarrito();
    // The cart's buttons, off while a charge runs.
    void llenarEdicionCarrito();
    void llenarMetodosPago();
    void llenarVentasHoy();
    QPushButton *botonReimprimir(const Json &venta);

    venta::DisposicionCajaPos *_disposicion = nullptr;
    PanelesInferioresVenta *_panelesInferiores = nullptr;
    QLineEdit *_busqueda = nullptr;
    QVBoxLayout *_columnaCatalogo = nullptr;
    venta::VentaNotice *_avisoLocal = nullptr;
    QPushButton *_actualizar = nullptr;
    IndicadorProgreso *_cargandoInventario = nullptr;
    QWidget *_catalogo = nullptr;
    // The catalogue's cards; the first _tarjetasEnCuadricula are in its grid.
    QList<venta::ProductoRapidoCard *> _tarjetas;
    qsizetype _tarjetasEnCuadricula = 0;
    dashboard::EmptyState *_catalogoVacio = nullptr;
    QVBoxLayout *_columnaCarrito = nullptr;
    dashboard::StatusPill *_piezas = nullptr;
    QWidget *_lineas = nullptr;
    dashboard::EmptyState *_carritoVacio = nullptr;
    venta::ResumenCobroLinea *_subtotal = nullptr;
    QLabel *_total = nullptr;
    QList<venta::MetodoPagoTile *> _metodosPago;
    QPushButton *_cobrar = nullptr;
    QFrame *_barraCobro = nullptr;
    dashboard::StatusPill *_enEspera = nullptr;
    QHBoxLayout *_filaCobro = nullptr;
    QHBoxLayout *_filaBoton = nullptr;
    QPushButton *_cancelar = nullptr;
    QPushButton *_vaciar = nullptr;
    QVBoxLayout *_ventasHoy = nullptr;
    // What the catalogue and the cart show now, and what the catalogue was asked.
    const venta::CatalogoRapidoPc *_catalogoDe = nullptr;
    QString _globalMostrada;
    QString _textoMostrado;
    Json _catalogoMostrado;
    Json _carritoMostrado;
    bool _catalogoLleno = false;
    bool _catalogoVendible = false;
    bool _carritoLleno = false;
};

QWidget *_ventasView(PcDashboardPage &pagina);
