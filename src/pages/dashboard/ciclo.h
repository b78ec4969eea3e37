#pragma once

// The dashboard's life between its start and its end, kept apart from its
// widgets: the three periodic timers, the server health check, the full load
// that fills every list of the state, the profile photo, the pages pushed
// over the dashboard with a reload on their return, the logout and the
// release of resources. The frame owns one and hands it the state.
//
// After every awaited call nothing is touched unless the dashboard is still
// shown: the state still exists, the dashboard has not ended, and the
// frame's own test (when given) holds.

#include "core/json.h"
#include "pages/dashboard/state.h"
#include "pages/dashboard/turnos.h"
#include "venta/cola_codigos.h"
#include "venta/puente_scanner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class PageHost;
class PcDashboardInventarioCarga;
class ScannerCuenta;

class QWidget;

struct PcDashboardPeriodos {
    std::chrono::milliseconds verificarServidor{15000};
    std::chrono::milliseconds scannerCuenta{1000};
    std::chrono::milliseconds usuarioEnUso{30000};
    // How long the end of the dashboard waits for the in-use mark.
    std::chrono::milliseconds esperaMarcaFinal{2000};
};

// What other parts of the dashboard plug into the lifecycle. Each one left
// unset does nothing.
struct PcDashboardEnganches {
    // The local scanner endpoint: opened at the start, closed at the end.
    std::function<void()> iniciarPuenteScanner;
    std::function<void()> cerrarPuenteScanner;
    // One fetch of the server's scan queue, started every tick.
    std::function<QCoro::Task<>()> consumirScannerCuenta;
    // The sale search of one code of the queue (typed or scanned); the next
    // code waits until it completes.
    std::function<QCoro::Task<>(CodigoVenta)> buscarProductoVenta;
    // After the first frame: the start-up update check (with the dashboard as
    // the place for its dialog), then the published-version read.
    std::function<QCoro::Task<>()> revisarActualizacionEnInicio;
    std::function<QCoro::Task<>(bool mostrarMensaje)> cargarVersionPcPublicada;
    // The full load applies the loaded printer settings.
    std::function<void(const Json &configuracionImpresion)> aplicarConfigImpresionPc;
    // After a load reached the server: the client of the sale and the working branch.
    std::function<QCoro::Task<>()> prepararSeleccionesVentaPc;
    // Sends the offline sale queue when the server answers.
    std::function<QCoro::Task<>(bool silencioso)> sincronizarVentasOfflinePc;
    // Feedback of the dashboard (red when `error`).
    std::function<void(const QString &texto, bool error)> snack;
};

class PcDashboardCiclo final : public QObject {
    Q_OBJECT
public:
    // Pushes a page over the dashboard; completes once it has closed.
    using EmpujarPagina = std::function<QCoro::Task<QVariant>(QWidget *pagina)>;
    // Replaces the whole stack by the start-up gate.
    using VolverAlInicio = std::function<void(bool permitirInicioDirecto)>;

    explicit PcDashboardCiclo(PcDashboardPageState &estado, PcDashboardPeriodos periodos = {},
                              QObject *parent = nullptr);
    // Ends the dashboard when that has not happened yet.
    ~PcDashboardCiclo() override;

    PcDashboardEnganches enganches;

    void usarPageHost(PageHost *host);
    void setEmpujarPagina(EmpujarPagina empujar) { _empujar = std::move(empujar); }
    void setVolverAlInicio(VolverAlInicio volver) { _volverAlInicio = std::move(volver); }
    void setSigueMostrado(std::function<bool()> prueba) { _mostrado = std::move(prueba); }

    PcDashboardInventarioCarga &inventario() const { return *_inventario; }

    // The one queue of codes: the search field, the scanner endpoint and the
    // server's scan queue feed it; each code goes to buscarProductoVenta in turn.
    ColaCodigos &colaCodigos() const { return *_cola; }
    // Fills the scanner hooks: the endpoint opens at the start and closes at
    // the end, and every tick polls the server's scan queue.
    void usarPuenteScanner(PuenteScanner::Opciones opciones = {});
    // None while closed or when no port could be opened.
    PuenteScanner *servidorPuenteScanner() const { return _puente; }
    // "http://<address>:<port>/scan", or "No disponible".
    QString direccionPuenteScanner() const;
    QCoro::Task<> consumirScannerCuenta();
    bool sigueMostrado() const;

    // The start sequence; nothing in it is awaited. Once only.
    void iniciar();

    QCoro::Task<> verificarServidor();
    // Never raises.
    QCoro::Task<> cargarTodo();
    // The in-use mark of the current user (the heartbeat).
    QCoro::Task<> latidoEnUso();
    QCoro::Task<> cargarFotoPerfilPc();
    // Takes the page; reloads everything when it closes. The page closes by
    // itself once the user's rights change so that the section it was opened
    // from no longer allows it, or `derecho`, the right its writes need
    // (empty: the section's alone), no longer holds.
    QCoro::Task<> abrirPaginaPc(QWidget *pagina, std::function<bool()> derecho);
    QCoro::Task<> cerrarSesion();
    // True once the server has taken the PIN that only this PC's digests
    // accepted (at once when there is none). False while it could not
    // answer, and when it refused the PIN: the turn is then ended.
    QCoro::Task<bool> sesionConfirmada();

    // The end of the dashboard: timers cancelled, the user marked as no
    // longer in use, the scanner endpoint closed. Later calls do nothing more.
    // Completes once the mark reached the server or esperaMarcaFinal passed,
    // so a window can hold its quit until then.
    QCoro::Task<> terminar();
    bool terminado() const { return static_cast<bool>(_fin); }

    // Completes once every end-of-dashboard mark of the process reached the
    // server or ran out of time; at once when none is pending.
    static QCoro::Task<> esperarMarcasFinales();
    static bool hayMarcasPendientes();

    QTimer *timerVerificarServidor() const { return _timerVerificarServidor; }
    QTimer *timerScannerCuenta() const { return _timerScannerCuenta; }
    QTimer *timerUsuarioEnUso() const { return _timerUsuarioEnUso; }

    struct FinMarca;

Q_SIGNALS:
    // A code about to be searched: the sale search field shows it.
    void codigoParaVenta(const CodigoVenta &codigo);

private:
    QCoro::Task<> atenderCodigo(CodigoVenta codigo);
    void abrirPuenteScanner();
    void cerrarPuenteScanner();
    QCoro::Task<> sincronizarConfiguracion();
    QTimer *nuevoTimer(std::chrono::milliseconds periodo, void (PcDashboardCiclo::*accion)());
    void tickVerificarServidor();
    void tickScannerCuenta();
    void tickUsuarioEnUso();
    void trasPrimerCuadro();
    void detenerTimers();
    // After the current user's record changed: the rights follow it, and the
    // section and pages they no longer allow close.
    void seguirDerechos();
    void notificar(PcDashboardPageState::Partes partes = PcDashboardPageState::todo());

    QPointer<PcDashboardPageState> _estado;
    PcDashboardPeriodos _periodos;
    PcDashboardInventarioCarga *_inventario;
    EmpujarPagina _empujar;
    QPointer<PageHost> _host;
    struct PaginaAbierta {
        QPointer<QWidget> pagina;
        PcSection seccion;
        std::function<bool()> derecho;
    };
    std::vector<PaginaAbierta> _paginasAbiertas;
    VolverAlInicio _volverAlInicio;
    std::function<bool()> _mostrado;
    ColaCodigos *_cola;
    ScannerCuenta *_scannerCuenta;
    PuenteScanner::Opciones _opcionesPuente;
    QPointer<PuenteScanner> _puente;

    QPointer<QTimer> _timerVerificarServidor;
    QPointer<QTimer> _timerScannerCuenta;
    QPointer<QTimer> _timerUsuarioEnUso;

    TurnosCarga _turnosCarga;
    bool _iniciado = false;
    bool _cerrandoSesion = false;
    bool _sincronizandoConfiguracion = false;
    std::shared_ptr<FinMarca> _fin;
};
