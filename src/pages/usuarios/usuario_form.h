#pragma once

// The user form shown in a sheet over the users page: name, login, PIN, role,
// branch, the active and owner switches, the role templates and one check
// box per permission. Saving sends the user and, when a PIN was typed, hands
// it to the PIN stores; the sheet then closes with true.

#include "core/json.h"
#include "services/usuarios/usuarios_pc.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class FormularioUsuarioWidget final : public QWidget {
    Q_OBJECT
public:
    // `sucursales`: the branches offered (already the active ones).
    FormularioUsuarioWidget(const Json &usuarioEditando, const Json &sucursales, QWidget *parent = nullptr);

    const usuarios::FormularioUsuario &estado() const { return _f; }
    bool guardando() const { return _guardando; }

    QCoro::Task<> guardar();

private:
    void sincronizar();
    void mostrarError(const QString &texto);

    usuarios::FormularioUsuario _f;
    bool _guardando = false;
    QLineEdit *_nombre;
    QLineEdit *_usuario;
    QLineEdit *_pin;
    QComboBox *_rol;
    QComboBox *_sucursal;
    QCheckBox *_activo;
    QCheckBox *_propietario;
    QHash<QString, QCheckBox *> _permisos;
    QHash<QString, QWidget *> _filasPermiso;
    QPushButton *_guardar;
};

// Opens the form over `contexto`; true after a successful save.
QCoro::Task<bool> abrirFormularioUsuarioSheet(QWidget *contexto, Json usuarioEditando, Json sucursales);
