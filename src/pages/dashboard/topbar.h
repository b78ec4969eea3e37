#pragma once

// The dashboard's top bar: the global search, the server chip, "Recargar",
// the administrator's bell, the signed-in user and "Cerrar sesion". It
// follows the state at every change; its buttons only say what was asked.

#include "core/json.h"

#include <QFrame>
#include <QString>
#include <QUrl>

class EtiquetaRecortada;
class PcDashboardPageState;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace dashboard {

class AvatarUsuario;

// The picture source of the profile photo (fuente_foto::fuenteFoto).
QUrl _imagenPerfilPc(const QString &fotoPerfil);

// The user's "nombre", else "Administrador".
QString nombreVisibleUsuario(const Json &usuario);
// The user's "correo", else "usuario", else empty.
QString cuentaUsuario(const Json &usuario);

// The top bar's server status: a dot and the text on a pale rounded box,
// green online, amber offline in offline mode, red offline otherwise.
class ServerChip final : public QFrame {
    Q_OBJECT
public:
    explicit ServerChip(QWidget *parent = nullptr);
    void mostrar(const QString &texto, bool online, bool offline);
    QString texto() const;
    QColor colorPunto() const { return _color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtiquetaRecortada *_texto;
    QColor _color;
};

// Under the top bar while the server has closed the session: its reason and
// what to do, with the way back to the PIN.
class AvisoSesionCerrada final : public QFrame {
    Q_OBJECT
public:
    explicit AvisoSesionCerrada(PcDashboardPageState &estado, QWidget *parent = nullptr);
    QString texto() const;
    QPushButton *botonPin() const { return _pin; }

Q_SIGNALS:
    void iniciarSesion();

private:
    void refrescar();

    PcDashboardPageState &_estado;
    QLabel *_texto;
    QPushButton *_pin;
};

} // namespace dashboard

class PcDashboardTopbar final : public QFrame {
    Q_OBJECT
public:
    explicit PcDashboardTopbar(PcDashboardPageState &estado, QWidget *parent = nullptr);

    static int altoPara(bool compacto) { return compacto ? 68 : 78; }

    void setCompacto(bool compacto);
    bool compacto() const { return _compacto; }

    // The search field (its text and cursor) and its clear button.
    QLineEdit *busquedaGlobalController() const { return _busqueda; }
    QToolButton *botonLimpiar() const { return _limpiar; }
    // Empties the field; busquedaGlobal follows.
    void limpiarBusqueda();

    dashboard::ServerChip *chip() const { return _chip; }
    QToolButton *botonRecargar() const { return _recargar; }
    QToolButton *botonNotificaciones() const { return _campana; }
    QLabel *badgeNotificaciones() const { return _badgeCampana; }
    QToolButton *botonCerrarSesion() const { return _salir; }
    dashboard::AvatarUsuario *avatar() const { return _avatar; }
    EtiquetaRecortada *nombreUsuario() const { return _nombre; }
    EtiquetaRecortada *cuenta() const { return _cuenta; }
    QWidget *bloqueUsuario() const { return _bloqueUsuario; }

Q_SIGNALS:
    void recargar();
    void cerrarSesion();
    void abrirNotificaciones();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refrescar();
    void alEscribir(const QString &texto);
    void refrescarUsuario();

    PcDashboardPageState &_estado;
    bool _compacto = false;
    QHBoxLayout *_fila;
    QFrame *_campo;
    QLineEdit *_busqueda;
    QToolButton *_limpiar;
    dashboard::ServerChip *_chip;
    QToolButton *_recargar;
    QToolButton *_campana;
    QLabel *_badgeCampana;
    QWidget *_bloqueUsuario;
    QHBoxLayout *_filaUsuario;
    dashboard::AvatarUsuario *_avatar = nullptr;
    QString _avatarNombre;
    QString _avatarFoto;
    EtiquetaRecortada *_nombre;
    EtiquetaRecortada *_cuenta;
    QToolButton *_salir;
};
