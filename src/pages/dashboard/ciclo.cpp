/*
 * Runs the life of the dashboard, from its timers, scanner bridge and first load to the end of the
 * turn. verificarServidor() notices when the server comes back and calls cargarTodo(), which fills
 * the shared PcDashboardPageState and tells its listeners which parts changed. After a wait the
 * coroutines ask again whether the object exists and sigueMostrado() holds, because the dashboard
 * may have ended meanwhile. _turnosCarga orders overlapping loads so that an older one does not
 * overwrite a newer. terminar() sets _fin, which makes sigueMostrado() false for good; that mark
 * is shared and outlives the object, so the last in-use message can still be awaited.
 */
#include "pages/dashboard/ciclo.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/memoria.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/config_sync_service.h"
#include "services/almacenes/configuracion_offline_db.h"
#include "services/api/api_service.h"
#include "services/api/aviso_sesion.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "services/sesion/permisos_pc.h"
#include "venta/cobro_venta.h"
#include "venta/scanner_cuenta.h"
#include "widgets/page_host.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using Parte = PcDashboardPageState::Parte;

// The end-of-dashboard in-use mark: done once the server answered or the
// wait ran out, whichever comes first; any number of coroutines may wait.
struct PcDashboardCiclo::FinMarca {
    // Never goes back to false: whoever waits after this point goes straight on.
    bool hecha = false;
    // Suspended coroutines, each resumed once by completar().
    std::vector<std::coroutine_handle<>> esperas;

    void completar();

    // What a coroutine awaits. It shares ownership of the mark, which therefore lives for as long
    // as someone waits on it, even when the dashboard is gone.
    struct Awaiter {
        std::shared_ptr<FinMarca> fin;
        bool await_ready() const noexcept { return fin->hecha; }
        void await_suspend(std::coroutine_handle<> h) { fin->esperas.push_back(h); }
        void await_resume() const noexcept {}
    };
};

namespace {

using FinMarca = PcDashboardCiclo::FinMarca;

// Marks of ended dashboards that are not done yet. The list belongs to no dashboard, since it has
// to be there after they are destroyed.
std::vector<std::shared_ptr<FinMarca>> &marcasPendientes() {
    static std::vector<std::shared_ptr<FinMarca>> pendientes;
    return pendientes;
}

// Takes the pointer by value, so the coroutine keeps the mark alive by itself and needs nothing
// from the dashboard that made it.
QCoro::Task<> esperarFin(std::shared_ptr<FinMarca> fin) {
    FinMarca::Awaiter espera{std::move(fin)};
    co_await espera;
}

// A free function on purpose of lifetime: it runs on after the dashboard is destroyed and touches
// only the mark. A failed request completes the mark too, since nobody should wait for a reply
// that will not come.
QCoro::Task<> enviarMarcaFinal(std::shared_ptr<FinMarca> fin) {
    try {
        auto marca = ApiService::marcarUsuarioActualEnUso(false);
        co_await marca;
    } catch (...) {
    }
    fin->completar();
}

// Owns the page until the host takes it: with the host already gone, the page is deleted here and
// the result is an empty QVariant.
QCoro::Task<QVariant> empujarEnHost(QPointer<PageHost> host, QWidget *pagina) {
    if (!host) {
        delete pagina;
        co_return QVariant();
    }
    auto cierre = host->pushAndWait(pagina);
    co_return co_await cierre;
}

using ApiService::okVerdadero;

// A store that cannot be read counts as nothing pending, so the periodic check goes on. The
// settings are still sent when the server comes back, which does not depend on this count.
int pendientesDeConfiguracion() {
    try {
        return ConfiguracionOfflineDb::contarPendientes();
    } catch (...) {
        return 0;
    }
}

const QString kTextoSinServidor = QStringLiteral(
    "Sin conexion a internet. Modo offline activo; las ventas se sincronizaran cuando vuelva el servidor.");
const QString kPrefijoErrorCarga = QStringLiteral("No se pudo cargar la informacion: ");

} // namespace

// Called by both the end of the request and the time limit; the second call finds hecha set and
// does nothing.
void PcDashboardCiclo::FinMarca::completar() {
    if (hecha)
        return;
    hecha = true;
    auto &pendientes = marcasPendientes();
    // Removes the list's share of this mark. The callers hold a share of their own, so the object
    // is not destroyed in the middle of this method.
    std::erase_if(pendientes, [this](const std::shared_ptr<FinMarca> &f) { return f.get() == this; });
    // The handles are taken out of the member before any of them runs. They are resumed from the
    // event loop and not from here, so that a coroutine which destroys objects does not do it
    // under the caller's feet; without an application there is no loop to post to, and they run
    // directly.
    for (std::coroutine_handle<> h : std::exchange(esperas, {})) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }
}

// Joins the parts: the queue hands its codes to atenderCodigo(), and the inventory loader shares
// this object's test of being shown and its messages. Nothing is requested here; that begins with
// iniciar().
PcDashboardCiclo::PcDashboardCiclo(PcDashboardPageState &estado, PcDashboardPeriodos periodos, QObject *parent)
    : QObject(parent), _estado(&estado), _periodos(periodos),
      _inventario(new PcDashboardInventarioCarga(estado, this)), _cola(new ColaCodigos(this)),
      _scannerCuenta(new ScannerCuenta(*_cola, this)) {
    _cola->setConsumidor([this](CodigoVenta codigo) { return atenderCodigo(std::move(codigo)); });
    _inventario->sigueMostrado = [this] { return sigueMostrado(); };
    _inventario->snack = [this](const QString &texto, bool error) {
        // The hook is looked up when a message comes, so it may be set after construction.
        if (enganches.snack)
            enganches.snack(texto, error);
    };
    // The top bar and the sales follow what the server last said of the session.
    ApiService::AvisoSesion &aviso = ApiService::avisoSesion();
    // The session may have been closed before this object began to listen, so the present text is
    // read once by hand.
    estado.sesionCerrada = aviso.textoCerrada();
    if (!estado.sesionCerrada.isEmpty())
        notificar(Parte::conexion);
    connect(&aviso, &ApiService::AvisoSesion::cambio, this, [this] {
        if (!_estado || _fin)
            return;
        const QString texto = ApiService::avisoSesion().textoCerrada();
        // The same text again would only redraw the top bar for nothing.
        if (texto == _estado->sesionCerrada)
            return;
        _estado->sesionCerrada = texto;
        notificar(Parte::conexion);
    });
}

// terminar() does its work during the call, while the members still exist; what remains to be
// awaited uses only the shared mark.
PcDashboardCiclo::~PcDashboardCiclo() {
    if (!_fin)
        tareaVigilada(terminar());
}

// The pushing function holds its own guarded pointer, so a page opened after the host was
// destroyed is deleted by empujarEnHost() and not pushed into a dead widget.
void PcDashboardCiclo::usarPageHost(PageHost *host) {
    _host = host;
    _empujar = [h = QPointer<PageHost>(host)](QWidget *pagina) { return empujarEnHost(h, pagina); };
}

// The test made before and after waits: the state exists, the turn has not ended, and the owner's
// own check agrees. Without such a check the dashboard counts as shown.
bool PcDashboardCiclo::sigueMostrado() const { return _estado && !_fin && (!_mostrado || _mostrado()); }

void PcDashboardCiclo::notificar(PcDashboardPageState::Partes partes) {
    if (_estado)
        _estado->notificar(partes);
}

// The first tick comes after a whole period, so whatever is needed at once has to be called apart,
// as iniciar() does with the heartbeat.
QTimer *PcDashboardCiclo::nuevoTimer(std::chrono::milliseconds periodo, void (PcDashboardCiclo::*accion)()) {
    auto *timer = new QTimer(this);
    timer->setInterval(periodo);
    connect(timer, &QTimer::timeout, this, accion);
    timer->start();
    return timer;
}

// Works once per object: later calls, and calls after terminar(), do nothing. The hooks it uses,
// among them those of usarPuenteScanner(), have to be in place before it.
void PcDashboardCiclo::iniciar() {
    if (_iniciado || _fin || !_estado)
        return;
    _iniciado = true;
    if (enganches.iniciarPuenteScanner)
        enganches.iniciarPuenteScanner();
    _timerVerificarServidor = nuevoTimer(_periodos.verificarServidor, &PcDashboardCiclo::tickVerificarServidor);
    _timerScannerCuenta = nuevoTimer(_periodos.scannerCuenta, &PcDashboardCiclo::tickScannerCuenta);
    // Sent now because the timer made below first ticks a full period later.
    tareaVigilada(latidoEnUso());
    tareaVigilada(cargarFotoPerfilPc());
    _timerUsuarioEnUso = nuevoTimer(_periodos.usuarioEnUso, &PcDashboardCiclo::tickUsuarioEnUso);
    tareaVigilada(cargarTodo());
    // A zero-delay timer runs once the events now pending, the first paint
    // among them, have been handled.
    QTimer::singleShot(0, this, &PcDashboardCiclo::trasPrimerCuadro);
}

// Work that can wait until the window is visible; the dashboard may have ended before the zero
// timer came round.
void PcDashboardCiclo::trasPrimerCuadro() {
    if (!sigueMostrado())
        return;
    if (enganches.revisarActualizacionEnInicio)
        tareaVigilada(enganches.revisarActualizacionEnInicio());
    if (enganches.cargarVersionPcPublicada)
        tareaVigilada(enganches.cargarVersionPcPublicada(false));
}

// nuevoTimer() takes methods that return nothing, so each tick only hands its coroutine to
// tareaVigilada().
void PcDashboardCiclo::tickVerificarServidor() {
    tareaVigilada(verificarServidor());
}

void PcDashboardCiclo::tickScannerCuenta() {
    // The hook is optional, and a tick can still find the dashboard hidden or ended.
    if (enganches.consumirScannerCuenta && sigueMostrado())
        tareaVigilada(enganches.consumirScannerCuenta());
}

void PcDashboardCiclo::tickUsuarioEnUso() {
    tareaVigilada(latidoEnUso());
}

// Only keeps the options and sets the hooks. The bridge is opened by iniciar(), so calling this
// afterwards does not open it.
void PcDashboardCiclo::usarPuenteScanner(PuenteScanner::Opciones opciones) {
    _opcionesPuente = std::move(opciones);
    enganches.iniciarPuenteScanner = [this] { abrirPuenteScanner(); };
    enganches.cerrarPuenteScanner = [this] { cerrarPuenteScanner(); };
    enganches.consumirScannerCuenta = [this] { return consumirScannerCuenta(); };
}

// Opens at most one bridge; a call with one open changes nothing.
void PcDashboardCiclo::abrirPuenteScanner() {
    if (_puente || !sigueMostrado())
        return;
    // The returned bool tells the bridge whether the code was taken: false when the dashboard is
    // not shown or the queue did not accept it.
    auto recibir = [this](const QString &codigo) {
        return sigueMostrado() && _cola->encolar(codigo, OrigenCodigo::puenteLocal);
    };
    // A copy, since the options are moved into the bridge and a later opening needs them again.
    PuenteScanner::Opciones opciones = _opcionesPuente;
    if (!opciones.colaLlena)
        opciones.colaLlena = [cola = QPointer<ColaCodigos>(_cola)] {
            return cola && cola->llenaPara(OrigenCodigo::puenteLocal);
        };
    auto *puente = new PuenteScanner(std::move(recibir), std::move(opciones), this);
    // No port at all: the endpoint does not exist; the poll and the keyboard still work.
    if (!puente->iniciar()) {
        // No one else has this bridge yet, so it can be deleted on the spot.
        delete puente;
        return;
    }
    _puente = puente;
}

// Does nothing without a bridge, so it may be called more than once. The pointer is cleared at
// once while the object goes later, which lets a call still running inside the bridge return
// first.
void PcDashboardCiclo::cerrarPuenteScanner() {
    if (!_puente)
        return;
    _puente->cerrar();
    _puente->deleteLater();
    _puente = nullptr;
}

QString PcDashboardCiclo::direccionPuenteScanner() const {
    return _puente ? _puente->direccionPuente() : QStringLiteral("No disponible");
}

// One query at a time: a tick that comes while the last one is still waiting is dropped, not
// queued.
QCoro::Task<> PcDashboardCiclo::consumirScannerCuenta() {
    if (!sigueMostrado() || _scannerCuenta->consumiendoScannerCuenta())
        co_return;
    // The state is followed by its own guarded pointer because it is a separate object: after the
    // wait this one may be gone while the flag in the state still has to be lowered.
    const QPointer<PcDashboardPageState> estado = _estado;
    estado->consumiendoScannerCuenta = true;
    auto consulta = _scannerCuenta->consumirScannerCuenta(estado->servidorOnline);
    co_await consulta;
    if (estado)
        estado->consumiendoScannerCuenta = false;
}

// Takes the codes of the queue one call each. The signal goes out first, then the search, whose
// end is awaited here, so the queue's consumer is not finished before the search is.
QCoro::Task<> PcDashboardCiclo::atenderCodigo(CodigoVenta codigo) {
    if (!sigueMostrado())
        co_return;
    // A scanned code brings the sale forward; typed text is already there.
    if (codigo.escaneado() && _estado->seccionActual != PcSection::ventas) {
        _estado->seccionActual = PcSection::ventas;
        notificar(Parte::navegacion);
    }
    Q_EMIT codigoParaVenta(codigo);
    // A copy: the search may end the dashboard, and with it the hook.
    const auto buscar = enganches.buscarProductoVenta;
    // Asked again because a receiver of the signal may have ended the dashboard.
    if (buscar && sigueMostrado()) {
        auto busqueda = buscar(std::move(codigo));
        co_await busqueda;
    }
}

// Marks the user as in use, and uses the reply to notice changed rights.
QCoro::Task<> PcDashboardCiclo::latidoEnUso() {
    const QPointer<PcDashboardCiclo> yo(this);
    // Compared with the user after the reply; it has to be a copy, since the request can replace
    // the original.
    const Json antes = ApiService::usuarioActual();
    auto marca = ApiService::marcarUsuarioActualEnUso(true);
    co_await marca;
    // The reply may have refreshed the current user; the rights follow it.
    if (yo && sigueMostrado() && ApiService::usuarioActual() != antes)
        seguirDerechos();
}

// Applies the current user's rights to what is already open: leaves a section no longer allowed
// for the start one, and closes the pages whose section or own condition no longer holds. The
// listeners are told once, at the end.
void PcDashboardCiclo::seguirDerechos() {
    if (!sigueMostrado())
        return;
    PcDashboardPageState::Partes partes = Parte::usuario;
    if (!permisos::_puedeAbrirSeccionPc(_estado->seccionActual)) {
        _estado->seccionActual = PcSection::inicio;
        partes = partes | Parte::navegacion;
    }
    // In the order they were opened; a page above a closing one (opened
    // from it) closes with it.
    std::vector<QPointer<QWidget>> cerrar;
    // Pages closed since the last time are null by now.
    std::erase_if(_paginasAbiertas, [](const PaginaAbierta &p) { return p.pagina.isNull(); });
    // Gathered first and closed afterwards: closing a page can let abrirPaginaPc() go on, and that
    // erases entries from this same list.
    for (const PaginaAbierta &p : _paginasAbiertas) {
        // A page needs the right of the section it was opened from and, when it brought one, its
        // own condition as well.
        if (!permisos::_puedeAbrirSeccionPc(p.seccion) || (p.derecho && !p.derecho()))
            cerrar.push_back(p.pagina);
    }
    for (const QPointer<QWidget> &pagina : cerrar) {
        // It may have closed together with a page below it, in an earlier round.
        if (!pagina)
            continue;
        const qsizetype indice = _host ? _host->pages().indexOf(pagina.data()) : -1;
        // A page the host does not hold cannot be closed through it, so it is deleted directly.
        if (indice < 0) {
            delete pagina.data();
            continue;
        }
        // Closes from the top down. With four pages and the one at index 1 to close, those at 3
        // and 2 are popped, and then page 1 is closed below. The host is tested each time because
        // closing a page may run code that destroys it.
        while (_host && _host->count() - 1 > indice)
            _host->pop();
        if (_host && pagina)
            _host->close(pagina);
    }
    notificar(partes);
}

// Both verificarServidor() ticks and other callers may ask at once; a call during a send returns
// immediately and does not wait for that send.
QCoro::Task<> PcDashboardCiclo::sincronizarConfiguracion() {
    if (_sincronizandoConfiguracion)
        co_return;
    const QPointer<PcDashboardCiclo> yo(this);
    _sincronizandoConfiguracion = true;
    auto envio = ConfigSyncService::sincronizarPendientes();
    co_await envio;
    if (yo)
        _sincronizandoConfiguracion = false;
}

// The periodic check. While things stay online with nothing pending it ends without touching the
// state; when the server is back it sends settings, then offline sales, and reloads last.
QCoro::Task<> PcDashboardCiclo::verificarServidor() {
    const QPointer<PcDashboardCiclo> yo(this);
    if (!sigueMostrado())
        co_return;
    auto salud = ApiService::servidorActivo();
    bool activo = co_await salud;
    if (!yo || !sigueMostrado())
        co_return;
    // A PIN only this PC accepted: the dashboard stays as without a server
    // until the server has taken it.
    if (activo) {
        auto confirmacion = sesionConfirmada();
        activo = co_await confirmacion;
        if (!yo || !sigueMostrado())
            co_return;
    }
    // Read before the flags change below, because it decides whether to send and reload.
    const bool estabaOffline = !_estado->servidorOnline;
    // A check that finds things as they were rebuilds nothing.
    if (_estado->servidorOnline != activo || _estado->modoOffline == activo) {
        // Also reached when the two flags contradict each other: server online and modoOffline
        // still true are put right here, although servidorOnline itself does not change.
        _estado->servidorOnline = activo;
        _estado->modoOffline = !activo;
        notificar(Parte::conexion);
    }
    if (!activo)
        co_return;

    // Settings saved while the server was away go out before the reload reads them.
    if (estabaOffline || pendientesDeConfiguracion() > 0) {
        auto envio = sincronizarConfiguracion();
        co_await envio;
        if (!yo || !sigueMostrado())
            co_return;
    }
    // A closed session would only be refused: the queue waits for the next sign-in.
    const bool recargar =
        estabaOffline || venta::ventasOfflinePorEnviar(_estado->colaVentasOffline) > 0 || !_estado->errorCarga.isEmpty();
    // A reload needs a reason: the server has just come back, sales wait to be sent, or the last
    // load left an error text.
    if (!recargar || !_estado->sesionCerrada.isEmpty())
        co_return;
    if (enganches.sincronizarVentasOfflinePc) {
        // Sent before the load, so that the load asks the server after those sales have gone.
        auto ventas = enganches.sincronizarVentasOfflinePc(true);
        co_await ventas;
        if (!yo || !sigueMostrado())
            co_return;
    }
    auto carga = cargarTodo();
    co_await carga;
}

// Loads everything the dashboard shows. Several loads may overlap; each takes a turn, and the turn
// is judged when the results are to be written. The last one started is the one that lowers
// cargando.
QCoro::Task<> PcDashboardCiclo::cargarTodo() {
    const QPointer<PcDashboardCiclo> yo(this);
    if (!sigueMostrado())
        co_return;
    const quint64 turno = _turnosCarga.tomar();
    // The test for the later steps, after the results have landed: it also fails once this load's
    // turn is no longer the current one.
    auto seguir = [&] { return yo && sigueMostrado() && _turnosCarga.esVigente(turno); };
    try {
        _estado->cargando = true;
        // An error text left here would also make the next server check load again.
        _estado->errorCarga.clear();
        notificar(Parte::carga);

        auto salud = ApiService::servidorActivo();
        bool activo = co_await salud;
        if (!yo || !sigueMostrado())
            co_return;
        // A PIN only this PC accepted goes to the server before anything is
        // loaded under the user's session; until the server takes it the
        // load is the one without a server.
        if (activo) {
            auto confirmacion = sesionConfirmada();
            activo = co_await confirmacion;
            if (!yo || !sigueMostrado())
                co_return;
        }
        if (!activo) {
            // If a newer load has already landed, its online or offline state stands and this one
            // leaves the flags alone.
            if (_turnosCarga.aterrizar(turno)) {
                _estado->servidorOnline = false;
                _estado->modoOffline = true;
                // The counter still sells: the remembered branch, and the
                // stored copy of its inventory.
                if (_estado->sucursalVentaPc.is_null() && enganches.prepararSeleccionesVentaPc) {
                    auto selecciones = enganches.prepararSeleccionesVentaPc();
                    co_await selecciones;
                    if (!yo || !sigueMostrado())
                        co_return;
                }
                auto copia = _inventario->usarCopiaLocalPc();
                co_await copia;
                if (!yo || !sigueMostrado())
                    co_return;
                auto nombre = FarmaciaSesionService::nombreFarmacia();
                const QString instalada = co_await nombre;
                if (!yo || !sigueMostrado())
                    co_return;
                _estado->nombreFarmaciaInstalada = instalada;
            }
            // With a newer load still running, the loading sign stays up and that load lowers it.
            if (_turnosCarga.esUltimo(turno)) {
                _estado->cargando = false;
                // The notice that there is no connection is for an empty inventory; when the
                // stored copy filled it, the text stays empty and the products are shown.
                _estado->errorCarga = _estado->productosInventario.empty() ? kTextoSinServidor : QString();
                // The stored copy, when there was one, put the inventory in.
                _estado->listasSinCargar();
            }
            notificar(Parte::carga | Parte::conexion);
            auto foto = cargarFotoPerfilPc();
            co_await foto;
            co_return;
        }

        // All sixteen go out at once; each task runs from its call on.
        const qint64 sucursal = _inventario->_sucursalInicialPcId();
        // The calls do not wait for one another, so the load takes about as long as its slowest
        // request: replies of 1, 3 and 2 seconds are all in after 3, not 6.
        auto tResumenInicio = ApiService::obtenerResumenInicioCompleto();
        auto tMedicamentos = _inventario->pedirProductos(sucursal);
        auto tHistorial = ApiService::obtenerHistorialVentas(100);
        auto tClientes = ApiService::listarClientes();
        auto tProveedores = ApiService::listarProveedores();
        auto tUsuarios = ApiService::listarUsuarios();
        auto tTickets = ApiService::listarTicketsSoporte();
        auto tSugerencias = ApiService::obtenerSugerenciasIA();
        auto tImagenes = ApiService::listarImagenesProductoPendientes();
        auto tSucursales = ApiService::listarSucursales();
        auto tConfiguracion = ApiService::obtenerConfiguracionFarmacia();
        const QString moduloImpresoras = QStringLiteral("impresoras");
        auto tImpresoras = ApiService::obtenerConfiguracionModulo(moduloImpresoras);
        // Taken just before the request goes out, so that this reading is ordered by when it was
        // asked and not by when it was answered.
        const sinrespuesta::Turno turnoCorte = sinrespuesta::tomarTurno();
        auto tCorte = ApiService::obtenerResumenCorteCajaHoy();
        auto tRecetas = ApiService::listarRecetas();
        auto tSesiones = ApiService::listarSesionesActivas();
        auto tNotificaciones = ApiService::obtenerNotificacionesAdmin();

        co_await tResumenInicio;
        // Awaited in a fixed order, although the replies come in any. The results stay in locals
        // and the state is not touched, so one check after the last of them is enough.
        PcDashboardInventarioCarga::ProductosCargados medicamentos = co_await tMedicamentos;
        const ApiService::ListaApi historial = co_await tHistorial;
        const ApiService::ListaApi clientes = co_await tClientes;
        const ApiService::ListaApi proveedores = co_await tProveedores;
        const ApiService::ListaApi usuarios = co_await tUsuarios;
        const ApiService::ListaApi tickets = co_await tTickets;
        const ApiService::ListaApi sugerencias = co_await tSugerencias;
        const ApiService::ListaApi imagenes = co_await tImagenes;
        const ApiService::ListaApi sucursales = co_await tSucursales;
        const Json configuracion = co_await tConfiguracion;
        const Json impresoras = co_await tImpresoras;
        const Json corte = co_await tCorte;
        const ApiService::ListaApi recetas = co_await tRecetas;
        const ApiService::ListaApi sesiones = co_await tSesiones;
        const ApiService::ListaApi notificaciones = co_await tNotificaciones;
        if (!yo || !sigueMostrado())
            co_return;
        // Made while the list in place was another one: made again without it.
        if (!_inventario->productosVigentes(medicamentos)) {
            auto rehacer = _inventario->rehacerProductos(medicamentos);
            co_await rehacer;
            if (!yo || !sigueMostrado())
                co_return;
        }
        // An older load that ends after a newer one landed changes nothing.
        if (!_turnosCarga.aterrizar(turno))
            co_return;

        // A request that failed leaves its field as it was: one time-out must
        // not turn today's figures into zeros.
        PcDashboardPageState &e = *_estado;
        if (medicamentos.ok) {
            // The branch given is the one the request was made for, which need not be the one
            // chosen by now.
            _inventario->ponerProductos(std::move(medicamentos), sucursal);
        } else {
            _inventario->_descartarCargaCompleta();
            e.estadoCargaInventario = PcDashboardPageState::trasCarga(e.estadoCargaInventario, false);
        }
        // A good reply with no rows empties the field; a failed one leaves the rows from before.
        auto guardarLista = [](Json &campo, const ApiService::ListaApi &lista) {
            if (lista.ok)
                campo = lectores::_lista(lista.filas);
        };
        guardarLista(e.historialVentas, historial);
        e.estadoCargaVentas = PcDashboardPageState::trasCarga(e.estadoCargaVentas, historial.ok);
        guardarLista(e.listaClientes, clientes);
        guardarLista(e.listaProveedores, proveedores);
        guardarLista(e.listaUsuarios, usuarios);
        guardarLista(e.ticketsSoporte, tickets);
        guardarLista(e.sugerenciasIa, sugerencias);
        guardarLista(e.imagenesPendientes, imagenes);
        guardarLista(e.listaSucursales, sucursales);
        // Unlike the list, which is kept, this tells whether the latest request worked.
        e.listaSucursalesCargada = sucursales.ok;
        guardarLista(e.listaRecetas, recetas);
        guardarLista(e.sesionesActivas, sesiones);
        guardarLista(e.notificacionesAdmin, notificaciones);
        if (okVerdadero(configuracion))
            e.configuracionFarmacia = lectores::_map(json::campo(configuracion, "configuracion"));
        if (okVerdadero(impresoras)) {
            // The settings are taken from "data", and from "configuracion" when that is null.
            const Json &data = json::campo(impresoras, "data");
            e.configuracionImpresion =
                lectores::_map(data.is_null() ? json::campo(impresoras, "configuracion") : data);
        }
        // The panel may have read a newer summary meanwhile.
        if (okVerdadero(corte) && e.lecturaResumenCorte.aterrizar(turnoCorte))
            e.resumenCorteHoy = lectores::_map(json::campo(corte, "resumen"));
        // Applied after a failed request too, with the configuration kept from before.
        if (enganches.aplicarConfigImpresionPc)
            enganches.aplicarConfigImpresionPc(e.configuracionImpresion);
        e.servidorOnline = true;
        e.modoOffline = false;
        if (_turnosCarga.esUltimo(turno))
            e.cargando = false;
        // Without arguments, as nearly all the state may have changed.
        notificar();
        aparte::devolverLibre();
        // What landed is painted before the rest of the load goes on.
        auto vuelta = aparte::siguienteVuelta();
        co_await vuelta;
        if (!seguir())
            co_return;

        // From here on each step is optional: a load that is no longer current stops between them,
        // leaving what has already landed.
        auto foto = cargarFotoPerfilPc();
        co_await foto;
        if (!seguir())
            co_return;
        if (enganches.prepararSeleccionesVentaPc) {
            auto selecciones = enganches.prepararSeleccionesVentaPc();
            co_await selecciones;
            if (!seguir())
                co_return;
        }
        auto inventario = _inventario->cargarInventarioPc(true, true);
        co_await inventario;
        if (!seguir())
            co_return;
        // Asked for only when the user may work with several branches.
        if (permisos::puedeOperarMultisucursalPc()) {
            auto multisucursal = _inventario->cargarMultisucursalPc(true);
            co_await multisucursal;
        }
    } catch (const std::exception &error) {
        // Only the latest load reports its failure; an older one stays quiet, as a newer is still
        // to decide what is shown.
        if (yo && sigueMostrado() && _turnosCarga.esUltimo(turno)) {
            // Marks the turn as landed even though it failed, so an older load that ends later
            // does not write over the error.
            _turnosCarga.aterrizar(turno);
            _estado->cargando = false;
            _estado->errorCarga = kPrefijoErrorCarga + QString::fromUtf8(error.what());
            _estado->listasSinCargar();
            notificar();
        }
    } catch (...) {
        // The same end for a thrown value without a text to show.
        if (yo && sigueMostrado() && _turnosCarga.esUltimo(turno)) {
            _turnosCarga.aterrizar(turno);
            _estado->cargando = false;
            _estado->errorCarga = kPrefijoErrorCarga + QStringLiteral("error desconocido");
            _estado->listasSinCargar();
            notificar();
        }
    }
}

// A photo that cannot be read leaves the one in place, and the failure is not reported, so the
// load that waits for this goes on.
QCoro::Task<> PcDashboardCiclo::cargarFotoPerfilPc() {
    const QPointer<PcDashboardCiclo> yo(this);
    if (!sigueMostrado())
        co_return;
    // Copied, as the current user may change while the photo is read.
    const Json usuario = ApiService::usuarioActual();
    QString foto;
    try {
        auto lectura = FarmaciaSesionService::fotoPerfilUsuario(usuario);
        foto = co_await lectura;
    } catch (...) {
        co_return;
    }
    if (!yo || !sigueMostrado())
        co_return;
    _estado->fotoPerfil = foto.trimmed();
    notificar(Parte::usuario);
}

// Takes ownership of the page from the call on: it is deleted when it cannot be shown. Otherwise
// the coroutine lasts until the page closes and then reloads the dashboard, so that changes made
// there are seen.
QCoro::Task<> PcDashboardCiclo::abrirPaginaPc(QWidget *pagina, std::function<bool()> derecho) {
    const QPointer<PcDashboardCiclo> yo(this);
    if (!pagina)
        co_return;
    if (!_empujar || !sigueMostrado()) {
        delete pagina;
        co_return;
    }
    // Noted before the push, so seguirDerechos() can find the page for as long as it is open. The
    // section is the one shown now, whose right the page goes on needing.
    _paginasAbiertas.push_back(PaginaAbierta{pagina, _estado->seccionActual, std::move(derecho)});
    auto cierre = _empujar(pagina);
    co_await cierre;
    if (yo)
        std::erase_if(_paginasAbiertas, [](const PaginaAbierta &p) { return p.pagina.isNull(); });
    if (!yo || !sigueMostrado())
        co_return;
    auto carga = cargarTodo();
    co_await carga;
}

// Tells whether the server may be used under this user's session. False makes the callers behave
// as without a server, even though it answers. Without a PIN to confirm it asks nothing.
QCoro::Task<bool> PcDashboardCiclo::sesionConfirmada() {
    // A refused turn still on its way out is no session either.
    if (!FarmaciaSesionService::hayPinPorConfirmar())
        co_return !FarmaciaSesionService::turnoSinConfirmar();
    const QPointer<PcDashboardCiclo> yo(this);
    // The value kept when the question throws, so a failure counts as no answer and not as a
    // refusal, which would end the session.
    ConfirmacionPin confirmacion = ConfirmacionPin::sinRespuesta;
    try {
        auto pregunta = FarmaciaSesionService::confirmarPinPendiente();
        confirmacion = co_await pregunta;
    } catch (...) {
    }
    if (!yo || !sigueMostrado())
        co_return false;
    // No answer, or a failure of the server's own: still unconfirmed, and
    // asked again at the next check.
    if (confirmacion == ConfirmacionPin::sinRespuesta)
        co_return false;
    // The server's record of the user replaced this PC's copy.
    if (confirmacion == ConfirmacionPin::confirmada)
        seguirDerechos();
    // All but a refusal end here.
    if (confirmacion != ConfirmacionPin::rechazada)
        co_return !FarmaciaSesionService::turnoSinConfirmar();
    // The server refused the PIN the digest took: the turn ends as a
    // refused PIN would have kept it from starting.
    if (enganches.snack)
        enganches.snack(QStringLiteral("PIN incorrecto. El servidor no acepto el PIN; la sesion se cerro."), true);
    // Closing may take the dashboard with it, so nothing of this object is used afterwards.
    auto cierre = cerrarSesion();
    co_await cierre;
    co_return false;
}

// Ends the session at the user's wish or after a refused PIN: timers, then the service, then this
// dashboard, and last the way back to the start. A second call while the first is under way does
// nothing.
QCoro::Task<> PcDashboardCiclo::cerrarSesion() {
    if (_cerrandoSesion || !sigueMostrado())
        co_return;
    const QPointer<PcDashboardCiclo> yo(this);
    _cerrandoSesion = true;
    // No heartbeat may mark the user in use again while the turn ends.
    detenerTimers();
    try {
        auto cierre = FarmaciaSesionService::cerrarUsuarioActual();
        co_await cierre;
    } catch (...) {
        // The token and the current user are forgotten in every case.
    }
    if (!yo || !sigueMostrado())
        co_return;
    // Copied out because the call may destroy this object, and the function being run must not go
    // with it.
    const VolverAlInicio volver = _volverAlInicio;
    // Not awaited: the way back does not have to wait for the last in-use mark.
    tareaVigilada(terminar());
    if (volver)
        volver(false);
}

// May be called twice, as happens when cerrarSesion() is followed by terminar(): the pointers are
// null by then and are skipped.
void PcDashboardCiclo::detenerTimers() {
    for (QPointer<QTimer> *timer : {&_timerVerificarServidor, &_timerScannerCuenta, &_timerUsuarioEnUso}) {
        if (*timer) {
            (*timer)->stop();
            delete timer->data();
        }
        *timer = nullptr;
    }
}

// An ordinary function that returns a task: all the work is done before it returns, and only the
// wait is left to the task. A caller may therefore drop the task, and a later call starts nothing
// new but waits for the same mark.
QCoro::Task<> PcDashboardCiclo::terminar() {
    if (!_fin) {
        // Set first, so sigueMostrado() is already false for whatever the steps below set off.
        _fin = std::make_shared<FinMarca>();
        detenerTimers();
        marcasPendientes().push_back(_fin);
        // The limit hangs from the application and not from this object, so that it still fires
        // once the dashboard is destroyed. If the reply came first, completar() ignores it.
        if (QCoreApplication *app = QCoreApplication::instance())
            QTimer::singleShot(_periodos.esperaMarcaFinal, app, [fin = _fin] { fin->completar(); });
        tareaVigilada(enviarMarcaFinal(_fin));
        _cola->cerrar();
        if (enganches.cerrarPuenteScanner)
            enganches.cerrarPuenteScanner();
    }
    return esperarFin(_fin);
}

// True from terminar() until the reply or the time limit of the last ended dashboard.
bool PcDashboardCiclo::hayMarcasPendientes() {
    return !marcasPendientes().empty();
}

QCoro::Task<> PcDashboardCiclo::esperarMarcasFinales() {
    // A copy, since each mark takes itself off the shared list when done. Marks added during the
    // wait are not waited for.
    const std::vector<std::shared_ptr<FinMarca>> pendientes = marcasPendientes();
    for (const std::shared_ptr<FinMarca> &fin : pendientes) {
        // Waiting one after another costs no extra time: a mark completed meanwhile lets the loop
        // pass without suspending.
        FinMarca::Awaiter espera{fin};
        co_await espera;
    }
}
