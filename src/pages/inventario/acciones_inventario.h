#pragma once

// The inventory's writes from the dashboard: the stock entry "Agregar stock"
// (from the inventory actions or a catalogue row), the deletion of a product
// after its question, the quick "Nuevo producto" with an optional internal
// code, and the search focus of the inventory actions. Each checks its right
// first and then the write branch; on success the dialog closes, the full
// reload runs and is awaited, and only then the green message shows.

#include "core/json.h"
#include "core/producto_nuevo.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class IndicadorProgreso;
class PcDashboardPage;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dashboard {
class ProductThumb;
}
namespace inventario {
class ProductoPorCodigo;
}

class AgregarStockDialog final : public QDialog {
    Q_OBJECT
public:
    AgregarStockDialog(QWidget *parent, const std::optional<Json> &productoInicial);

    inventario::ProductoPorCodigo &producto() const { return *_producto; }
    QLineEdit *codigo() const { return _codigo; }
    QLineEdit *cantidad() const { return _cantidad; }
    QLineEdit *caducidad() const { return _caducidad; }
    QPushButton *buscar() const { return _buscar; }
    QPushButton *cancelar() const { return _cancelar; }
    QPushButton *guardar() const { return _guardar; }
    // The grey box of the product found, shown while there is one.
    QWidget *cajaProducto() const { return _cajaProducto; }
    QString textoStockActual() const;

    bool guardando() const { return _guardando; }
    void setGuardando(bool guardando);

    // The text that keeps the save off for the product found and the code
    // it goes under (a last entry not known yet); empty lets it go.
    std::function<QString(const Json &producto, const QString &codigo)> bloqueo;
    // The notice of that text, shown while it holds.
    QLabel *avisoBloqueo() const { return _avisoBloqueo; }
    // Asks `bloqueo` again.
    void refrescar() { mostrarProducto(); }

Q_SIGNALS:
    void buscarPedido();
    void guardarPedido();
    void caducidadPedida();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void mostrarProducto();

    inventario::ProductoPorCodigo *_producto;
    QLineEdit *_codigo;
    QPushButton *_buscar;
    IndicadorProgreso *_buscando;
    QWidget *_cajaProducto;
    QWidget *_miniatura = nullptr;
    QLabel *_nombreProducto;
    QLabel *_stockActual;
    QLineEdit *_cantidad;
    QLineEdit *_caducidad;
    QLabel *_avisoBloqueo;
    QPushButton *_cancelar;
    QPushButton *_guardar;
    IndicadorProgreso *_guardandoIndicador;
    bool _enfocarCodigo;
    bool _guardando = false;
};

class ProductoNuevoDialog final : public QDialog {
    Q_OBJECT
public:
    ProductoNuevoDialog(QWidget *parent, const QString &codigoInicial);

    productos::CamposProductoNuevo campos() const;
    // By objectName: "codigoProducto", "nombreProducto", "marcaProducto",
    // "laboratorioProducto", "presentacionProducto", "principioActivoProducto",
    // "categoriaProducto", "precioVentaProducto", "stockInicialProducto",
    // "stockMinimoProducto".
    QLineEdit *campo(const QString &nombre) const;
    QPushButton *cancelar() const { return _cancelar; }
    QPushButton *guardar() const { return _guardar; }
    bool guardando() const { return _guardando; }
    void setGuardando(bool guardando);

    // The text that keeps the save off for the product typed (a last save
    // not known yet); empty lets it go.
    std::function<QString(const productos::CamposProductoNuevo &campos)> bloqueo;
    QLabel *avisoBloqueo() const { return _avisoBloqueo; }
    // Asks `bloqueo` again.
    void refrescar();

Q_SIGNALS:
    void guardarPedido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<QLineEdit *> _campos;
    QLabel *_avisoBloqueo;
    QPushButton *_cancelar;
    QPushButton *_guardar;
    IndicadorProgreso *_indicador;
    bool _guardando = false;
};

// Each completes when its dialog has closed and, after a write, once the
// reload is done and the message shown.
QCoro::Task<> mostrarAgregarStockPcDialog(PcDashboardPage &pagina, std::optional<Json> productoInicial = std::nullopt);
QCoro::Task<> confirmarEliminarProductoPc(PcDashboardPage &pagina, Json producto);
QCoro::Task<> mostrarProductoRapidoPcDialog(PcDashboardPage &pagina, QString codigoInicial = QString());
// `digito` draws the internal code's digits (a fresh generator when empty).
QCoro::Task<> crearProductoConCodigoInternoPc(PcDashboardPage &pagina, productos::DigitoAlAzar digito = {});
void enfocarBusquedaInventario(PcDashboardPage &pagina);
// The inventory rules page, from the inventory's "Configurar" and the
// suppliers' "Reglas de compras": the right is tested at the tap, against the
// current user of that moment (the tile was built for an earlier one).
void abrirReglasInventarioPc(PcDashboardPage &pagina);
inline const QString kSinPermisoReglasInventario = QStringLiteral("No tienes permiso para configurar inventario.");
