#pragma once

// The page where the people who run the pharmacy account manage its users:
// the sessions open on other devices, the search, one card per user with
// its role, branch, permission count and active switch, and the user form
// (usuario_form). Creating, editing and switching a user ask for the
// current password first. Pushed over the dashboard without arguments.

#include "core/escritura_sin_respuesta.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ZQFormalPage;

class UsuariosPage final : public QWidget {
    Q_OBJECT
public:
    explicit UsuariosPage(QWidget *parent = nullptr);

    static bool tienePermiso(const char *clave);
    static bool puedeGestionarUsuarios();

    QCoro::Task<> cargarUsuarios();
    QCoro::Task<> cargarSucursales();
    QCoro::Task<> abrirFormularioUsuario(Json usuarioEditando = nullptr);
    QCoro::Task<> cambiarEstadoUsuario(Json usuario);
    QCoro::Task<> cerrarSesionActiva(Json sesion);

    bool cargando() const { return _cargando; }
    const Json &usuarios() const { return _usuarios; }
    const Json &sesionesActivas() const { return _sesionesActivas; }
    const Json &sucursales() const { return _sucursales; }
    bool cerrandoSesion() const { return _cerrandoSesion; }
    // Whether the user's on/off switch has a request on its way.
    bool cambiandoEstado(qint64 usuarioId) const { return _cambiandoEstado.contains(usuarioId); }
    // Whether the user's last switch got no answer and no list has shown it since.
    bool estadoSinConfirmar(qint64 usuarioId) const { return _estadoSinConfirmar.contains(usuarioId); }
    ZQFormalPage *marco() const { return _marco; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void construirBloqueo();
    void construir();
    void reconstruir();
    QWidget *tarjetaUsuario(const Json &usuario);
    QWidget *sesionesActivasCard();
    void snack(const QString &texto, QRgb color);
    void mostrarSinPermiso(const QString &accion);
    void colocarBotonNuevo();
    // A list just read, asked for at `desde`, shows what became of the
    // switches that got no answer before it was asked for.
    void resolverEstadosSinConfirmar(sinrespuesta::Turno desde);

    bool _cargando = true;
    Json _usuarios = Json::array();
    Json _sesionesActivas = Json::array();
    Json _sucursales = Json::array();
    bool _cerrandoSesion = false;
    // Only the latest load's reply is shown.
    quint64 _cargaActual = 0;
    QSet<qint64> _cambiandoEstado;
    struct CambioSinConfirmar {
        bool activoAntes = false;
        QString nombre;
        sinrespuesta::Turno desde = 0; // its outcome became unknown then
    };
    QHash<qint64, CambioSinConfirmar> _estadoSinConfirmar;

    ZQFormalPage *_marco = nullptr;
    QLineEdit *_buscar = nullptr;
    QWidget *_dinamico = nullptr; // sessions card and list, rebuilt on every change
    QVBoxLayout *_columnaDinamica = nullptr;
    QPushButton *_nuevo = nullptr;
};
