#pragma once

// The start of an installed PC and the gate in front of it.
//
// InicioFarmaciaInstalada decides, each time it is built, where the user
// goes: the login page when this PC holds no installation, the dashboard
// straight away when the program has just started and its one selectable
// user is administrator-like, is the only one on the stored selection list
// and holds the stored token, else the user-selection screen. It reads only local state and never fails: a store
// that does not answer in time leads to the login page, a slow user list to
// the selection screen.
//
// SeleccionUsuarioPage shows the pharmacy and one card per user; a user
// enters with a PIN and the dashboard replaces every page. "Cambiar farmacia"
// forgets the installation and leads to the login page.

#include "core/json.h"
#include "pages/inicio/seleccion_usuario_piezas.h"
#include "services/sesion/farmacia_sesion_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class EtiquetaRecortada;
class QStackedLayout;
class QToolButton;

using ConstructorPagina = std::function<QWidget *()>;

// How long the start waits for each local lookup.
struct LimitesInicio {
    std::chrono::milliseconds instalacion{4000};    // the installed flag
    std::chrono::milliseconds usuarioDirecto{8000}; // the direct-start candidate
    std::chrono::milliseconds nombreFarmacia{3000}; // the selection screen's pharmacy name
    std::chrono::milliseconds usuarios{8000};       // the selection screen's users
    // Within both user lookups, the wait for the server's lists before the
    // cached users are taken; shorter than either, so they show in time.
    std::chrono::milliseconds usuariosServidor = FarmaciaSesionService::kLimiteUsuariosServidor;
};

// Where the gate reads the installation from (the installation store unless
// a test puts something slower or failing in its place).
struct FuentesInicio {
    std::function<QCoro::Task<bool>()> tieneInstalacion;
    std::function<QCoro::Task<Json>()> usuarioParaInicioDirecto;
};

struct _InicioFarmaciaEstado {
    bool instalada = false;
    bool inicioDirecto = false; // a user was made current without a PIN
};

// The white card of the start: a small spinner and a bold text in one row.
class _InicioLoading final : public QWidget {
    Q_OBJECT
public:
    explicit _InicioLoading(const QString &texto, QWidget *parent = nullptr);
    QString texto() const { return _texto; }

private:
    QString _texto;
};

class InicioFarmaciaInstalada final : public QWidget {
    Q_OBJECT
public:
    InicioFarmaciaInstalada(ConstructorPagina dashboardBuilder, ConstructorPagina loginBuilder,
                            bool permitirInicioDirecto, LimitesInicio limites = {}, FuentesInicio fuentes = {},
                            QWidget *parent = nullptr);

    bool permitirInicioDirecto() const { return _permitirInicioDirecto; }
    // The page the decision chose, shown in the gate's own place; null while
    // the loading card shows.
    QWidget *paginaElegida() const { return _elegida; }

    // Never fails: any error means not installed.
    static QCoro::Task<_InicioFarmaciaEstado> _estadoInicialSeguro(bool permitirInicioDirecto, LimitesInicio limites,
                                                                   FuentesInicio fuentes = {});

Q_SIGNALS:
    void paginaMostrada(QWidget *pagina);

private:
    QCoro::Task<> decidir();
    void mostrar(QWidget *pagina);

    ConstructorPagina _dashboardBuilder;
    ConstructorPagina _loginBuilder;
    bool _permitirInicioDirecto;
    LimitesInicio _limites;
    FuentesInicio _fuentes;
    QStackedLayout *_lugar;
    QWidget *_cargando;
    QPointer<QWidget> _elegida;
};

struct _SeleccionData {
    QString nombreFarmacia;
    Json usuarios = Json::array();
};

class SeleccionUsuarioPage final : public QWidget {
    Q_OBJECT
public:
    SeleccionUsuarioPage(ConstructorPagina dashboardBuilder, ConstructorPagina loginBuilder, LimitesInicio limites = {},
                         QWidget *parent = nullptr);

    // Never fails: a name or a user list that is late or fails gives
    // "Boticel" or no users.
    static QCoro::Task<_SeleccionData> _cargar(LimitesInicio limites);

    // Starts a new load; the spinner shows until it has finished.
    void _recargar();
    // PIN, access check, activation, dashboard. Started again while a
    // check or a change of pharmacy runs, it does nothing.
    QCoro::Task<> _entrar(Json usuario);
    // Confirmation, forgetting the installation, login page.
    QCoro::Task<> _cambiarCuenta();
    void _snack();
    // What a user who must wait is told.
    static QString _textoEspera(qint64 segundos);

    bool cargando() const { return _cargando; }
    bool ocupado() const { return _ocupado; }
    QString nombreMostrado() const;
    _UsuariosGrid *grid() const { return _grid; }

Q_SIGNALS:
    void cargaTerminada();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> cargarYMostrar();
    void mostrarContenido(QWidget *contenido);

    ConstructorPagina _dashboardBuilder;
    ConstructorPagina _loginBuilder;
    LimitesInicio _limites;
    QWidget *_columna;
    EtiquetaRecortada *_nombre;
    QStackedLayout *_contenido;
    QPointer<_UsuariosGrid> _grid;
    quint64 _carga = 0; // the load whose result is shown; older ones are dropped
    bool _cargando = false;
    bool _ocupado = false;
};
