#pragma once

// The branch editor of the chain ("Nueva sucursal" / "Editar sucursal") with
// its on/off chips, for chain administrators. A save sends back what the
// editor does not show (city, zone, hours, count in progress) as the branch
// was loaded, and its coordinates as they were stored, also when they came
// under "lat" / "lng".

#include "core/json.h"
#include "services/api/api_inventario.h"
#include "widgets/iconos.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QString>

class IndicadorProgreso;
class PcDashboardPage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// A 190-wide chip with an icon, a label and a switch: blue while on, slate off.
class SwitchChipPc final : public QFrame {
    Q_OBJECT
public:
    SwitchChipPc(bool valor, iconos::Icono icono, const QString &etiqueta, QWidget *parent = nullptr);
    bool valor() const;
    void setValor(bool valor);
    QCheckBox *interruptor() const { return _interruptor; }

Q_SIGNALS:
    void cambiado(bool valor);

private:
    void pintar();

    iconos::Icono _icono;
    QLabel *_iconoEtiqueta;
    QLabel *_texto;
    QCheckBox *_interruptor;
};

// What the editor's fields hold when "Guardar" is pressed.
struct EdicionSucursalPc {
    QString nombre;
    QString direccion;
    QString telefono;
    QString notas;
    QString latitud;
    QString longitud;
    QString encargado;
    bool activa = true;
    bool matriz = false;
};
// The save of `edicion` for the branch `registro` (null: a new branch).
ApiService::SucursalGuardar _sucursalGuardarPc(const Json &registro, const EdicionSucursalPc &edicion);

class SucursalPcDialog final : public QDialog {
    Q_OBJECT
public:
    // `sucursal` null: a new branch.
    SucursalPcDialog(PcDashboardPage &pagina, Json sucursal, QWidget *parent = nullptr);

    static inline const QString kNuevoUsuario = QStringLiteral("__nuevo__");

    EdicionSucursalPc edicion() const;
    const Json &sucursal() const { return _sucursal; }
    bool guardando() const { return _guardando; }
    void setGuardando(bool guardando);
    // The map preview, shown only while both coordinates are a place.
    QWidget *vistaPrevia() const { return _vistaPrevia; }
    QComboBox *encargado() const { return _encargado; }
    QPushButton *guardar() const { return _guardar; }
    QPushButton *cancelar() const { return _cancelar; }

    // Set when "Nuevo usuario..." closed the dialog.
    bool pidioNuevoUsuario() const { return _nuevoUsuario; }

Q_SIGNALS:
    void guardarPedido();

private:
    void actualizarVistaPrevia();

    Json _sucursal;
    QLineEdit *_nombre;
    QLineEdit *_direccion;
    QLineEdit *_telefono;
    QComboBox *_encargado;
    QLineEdit *_latitud;
    QLineEdit *_longitud;
    QVBoxLayout *_previa;
    QWidget *_vistaPrevia = nullptr;
    QPlainTextEdit *_notas;
    SwitchChipPc *_matriz;
    SwitchChipPc *_activa;
    QPushButton *_cancelar;
    QPushButton *_guardar;
    IndicadorProgreso *_progreso;
    bool _guardando = false;
    bool _nuevoUsuario = false;
    QString _previaDe;
};

// Opens the editor; completes when it has closed and, after a save, once
// the full reload and the silent board load are done.
QCoro::Task<> mostrarSucursalPcDialog(PcDashboardPage &pagina, Json sucursal = nullptr);
