#pragma once

// The supplier editor ("Nuevo proveedor" / "Editar proveedor") and the
// supplier detail with the products it supplied. The editor saves on the
// server while both its actions are disabled, stays open as typed when the
// save fails, and after a save closes, waits for the dashboard's reload and
// says so in green. The detail asks for the purchase history once, when it
// opens, and leads to the editor and to the purchase entry.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

class IndicadorProgreso;
class PcDashboardPage;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class ProveedorDialog final : public QDialog {
    Q_OBJECT
public:
    // `proveedor` null: a new supplier.
    ProveedorDialog(QWidget *parent, const Json &proveedor);

    QLineEdit *nombre() const { return _nombre; }
    QLineEdit *contacto() const { return _contacto; }
    QLineEdit *telefono() const { return _telefono; }
    QLineEdit *correo() const { return _correo; }
    QLineEdit *rfc() const { return _rfc; }
    QPlainTextEdit *direccion() const { return _direccion; }
    QPlainTextEdit *notas() const { return _notas; }
    QPushButton *cancelar() const { return _cancelar; }
    QPushButton *guardar() const { return _guardar; }

    bool guardando() const { return _guardando; }
    void setGuardando(bool guardando);

public Q_SLOTS:
    // Not while saving.
    void reject() override;

Q_SIGNALS:
    void guardarPedido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *_nombre;
    QLineEdit *_contacto;
    QLineEdit *_telefono;
    QLineEdit *_correo;
    QLineEdit *_rfc;
    QPlainTextEdit *_direccion;
    QPlainTextEdit *_notas;
    QPushButton *_cancelar;
    QPushButton *_guardar;
    IndicadorProgreso *_progreso;
    bool _guardando = false;
};

class DetalleProveedorDialog final : public QDialog {
    Q_OBJECT
public:
    DetalleProveedorDialog(QWidget *parent, const Json &proveedor);

    // The purchase rows, once they came.
    void mostrarHistorial(const Json &productos);
    // The rows could not be read: said so, never shown as no purchases.
    void mostrarHistorialFallido();
    bool cargando() const;
    // The table, the "Sin resultados" card, or the card of a failed read;
    // null while loading.
    QWidget *tabla() const { return _tabla; }

    enum Salida { Cerrar = 0, Editar = 2, Entrada = 3 };

private:
    QStackedWidget *_historial;
    QWidget *_tabla = nullptr;
};

// Each completes when its dialog has closed and, after a save, once the
// reload is done and the message shown. `proveedor` null opens the editor
// for a new supplier.
QCoro::Task<> mostrarProveedorPcDialog(PcDashboardPage &pagina, Json proveedor = Json());
QCoro::Task<> mostrarDetalleProveedorPc(PcDashboardPage &pagina, Json proveedor);
