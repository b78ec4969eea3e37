#pragma once

// "Entrada de proveedor": the dialog over one purchase from a supplier
// (inventario::EntradaProveedorPc). It shows the purchase's values and
// writes what is typed or chosen back into it; the search and the save run
// through the dashboard, which shows their messages.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class IndicadorProgreso;
class PcDashboardPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dashboard {
class ProductThumb;
}
namespace inventario {
class EntradaProveedorPc;
}

class EntradaProveedorDialog final : public QDialog {
    Q_OBJECT
public:
    // Takes `entrada`.
    EntradaProveedorDialog(QWidget *parent, inventario::EntradaProveedorPc *entrada);

    inventario::EntradaProveedorPc &entrada() const { return *_entrada; }
    QComboBox *proveedor() const { return _proveedor; }
    QLineEdit *codigo() const { return _codigo; }
    QPushButton *buscar() const { return _buscar; }
    QLineEdit *producto() const { return _producto; }
    QWidget *encontrado() const { return _encontrado; }
    QLabel *textoEncontrado() const { return _textoEncontrado; }
    QLineEdit *cantidad() const { return _cantidad; }
    QLineEdit *precio() const { return _precio; }
    QLineEdit *lote() const { return _lote; }
    QLineEdit *caducidad() const { return _caducidad; }
    QLineEdit *notas() const { return _notas; }
    QCheckBox *sumar() const { return _sumar; }
    QCheckBox *actualizarCosto() const { return _actualizarCosto; }
    QLabel *seleccionado() const { return _seleccionado; }
    QPushButton *registrar() const { return _registrar; }
    QPushButton *cancelar() const { return _cancelar; }
    // The notice that the last entry of this purchase is not known yet,
    // shown (with "Registrar entrada" off) while it holds.
    QLabel *avisoBloqueo() const { return _avisoBloqueo; }
    void mostrarBloqueo();

    // Opens the picker on the present date plus 365 days, from today to
    // today plus 3,650 days; a chosen date replaces the expiry.
    QCoro::Task<> elegirCaducidad();

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void buscarPedido();
    void registrarPedido();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void mostrar();

    inventario::EntradaProveedorPc *_entrada;
    QComboBox *_proveedor;
    QLineEdit *_codigo;
    QPushButton *_buscar;
    IndicadorProgreso *_buscando;
    QLineEdit *_producto;
    QWidget *_encontrado;
    dashboard::ProductThumb *_miniatura = nullptr;
    QLabel *_textoEncontrado;
    QLineEdit *_cantidad;
    QLineEdit *_precio;
    QLineEdit *_lote;
    QLineEdit *_caducidad;
    QLineEdit *_notas;
    QCheckBox *_sumar;
    QCheckBox *_actualizarCosto;
    QLabel *_seleccionado;
    QLabel *_avisoBloqueo;
    QPushButton *_cancelar;
    QPushButton *_registrar;
    IndicadorProgreso *_guardando;
    Json _productoMostrado;
};

// Completes when the dialog has closed and, after a save, once the reload
// is done and the message shown. `proveedorInicial` null chooses the first
// supplier.
QCoro::Task<> mostrarEntradaProveedorPcDialog(PcDashboardPage &pagina, Json proveedorInicial = Json());
