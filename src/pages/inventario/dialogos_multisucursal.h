#pragma once

// The two dialogs of the requests between branches: "Solicitar producto"
// (which branch asks, an optional origin, product, code, quantity, priority
// and reason) and "Sucursal origen" (where an approved request's product
// leaves from). They only hold what is typed; the board's actions send it.

#include "core/json.h"
#include "services/api/api_inventario.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class SolicitudProductoDialogo final : public QDialog {
    Q_OBJECT
public:
    // `sucursales`: the unique branches, inactive ones included; the asking
    // branch starts on `solicitanteId` when it is one of them.
    SolicitudProductoDialogo(const Json &sucursales, qint64 solicitanteId, QWidget *parent = nullptr);

    // What is typed: the product trimmed, the quantity read as a whole
    // number (0 for a blank, decimal or unreadable text), the origin 0 for
    // "Que el admin decida" or no choice.
    ApiService::SolicitudMultisucursal solicitud() const;
    // While sending, both buttons are disabled and "Enviar" shows a spinner.
    void setEnviando(bool enviando);
    bool enviando() const { return _enviando; }

Q_SIGNALS:
    void enviarPulsado();

private:
    QComboBox *_solicitante;
    QComboBox *_origen;
    QLineEdit *_producto;
    QLineEdit *_codigo;
    QLineEdit *_cantidad;
    QComboBox *_prioridad;
    QPlainTextEdit *_motivo;
    QPushButton *_cancelar;
    QPushButton *_enviar;
    QWidget *_spinner;
    bool _enviando = false;
};

class SucursalOrigenDialogo final : public QDialog {
    Q_OBJECT
public:
    // `candidatos`: the branches offered, the first one preselected.
    explicit SucursalOrigenDialogo(const Json &candidatos, QWidget *parent = nullptr);
    // The branch chosen; 0 for none.
    qint64 elegida() const;

private:
    QComboBox *_sucursal;
    QPushButton *_aceptar;
};
