#pragma once

// The user form shown in a sheet over the users page: name, login, PIN, role,
// branch, the active and owner switches, the role templates and one check
// box per permission. Saving sends the user and, when a PIN was typed, hands
// it to the PIN stores; the sheet then closes with true.

#include "core/json.h"
#include "services/usuarios/usuarios_pc.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FormularioUsuarioWidget final : public QWidget {
    Q_OBJECT
public:
    // `sucursales`: the branches offered (already the active ones);
    // `editorPropietario`: the one editing is the pharmacy's owner, the only
    // one who may give what carries user management (ownership, the role
    // "admin", the configuration and users rights).
    FormularioUsuarioWidget(const Json &usuarioEditando, const Json &sucursales, bool editorPropietario,
                            QWidget *parent = nullptr);

    const usuarios::FormularioUsuario &estado() const { return _f; }
    bool guardando() const { return _guardando; }
    // A save went out and no answer told whether the server kept it: no
    // other goes until the users list shows it.
    bool sinConfirmar() const { return _sinConfirmar; }

    QCoro::Task<> guardar();

Q_SIGNALS:
    void sinConfirmarCambio(bool sinConfirmar);

private:
    void sincronizar();
    void mostrarError(const QString &texto);
    void ponerSinConfirmar(bool valor);
    QCoro::Task<> confirmarSinRespuesta(usuarios::FormularioUsuario::Cuerpo cuerpo);
    // After the server kept the user: the PIN stores, then the sheet closes.
    QCoro::Task<> terminarGuardado(usuarios::FormularioUsuario::Cuerpo cuerpo, Json respuesta);

    usuarios::FormularioUsuario _f;
    bool _guardando = false;
    bool _sinConfirmar = false;
    QLineEdit *_nombre;
    QLineEdit *_usuario;
    QLineEdit *_pin;
    QComboBox *_rol;
    QComboBox *_sucursal;
    QCheckBox *_activo;
    QCheckBox *_propietario;
    QHash<QString, QCheckBox *> _permisos;
    QHash<QString, QWidget *> _filasPermiso;
    QList<QPushButton *> _plantillas;
    QLabel *_avisoSinConfirmar;
    QPushButton *_guardar;
};

// How the form closed: `guardado` after the server took the user; `aviso`
// when something after that failed (the PIN not kept on this PC);
// `sinConfirmar` when it closed before a read showed what became of a save
// whose answer never came.
struct ResultadoFormularioUsuario {
    bool guardado = false;
    QString aviso;
    bool sinConfirmar = false;
};

inline const QString kAvisoPinNoGuardado =
    QStringLiteral("Usuario guardado, pero el PIN no se guardó en esta PC. Vuelve a escribirlo para guardarlo.");

// Opens the form over `contexto`.
QCoro::Task<ResultadoFormularioUsuario> abrirFormularioUsuarioSheet(QWidget *contexto, Json usuarioEditando,
                                                                    Json sucursales);
