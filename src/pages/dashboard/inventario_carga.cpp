/*
 * Loads the product list, the stock of a chosen branch and the multi-branch board from the API
 * into the shared page state, with a local copy as fallback when the server is down. The loads are
 * coroutines that wait for the network, prepare rows on another thread and check what still holds
 * before they write. Turns stop an overtaken load from landing, and _generacionInventario counts
 * replacements of the main list, so that notes about an earlier list are recognised as outdated.
 * Products of a full load go through pedirProductos, productosVigentes, rehacerProductos if that
 * check fails, and ponerProductos.
 */
#include "pages/dashboard/inventario_carga.h"

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/lectores.h"
#include "core/memoria.h"
#include "core/productos_pc.h"
#include "core/sucursales_pc.h"
#include "core/tablero_multisucursal.h"
#include "pages/dashboard/state.h"
#include "services/almacenes/inventario_offline_db.h"
#include "services/api/api_inventario.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "services/sesion/permisos_pc.h"
#include "venta/sucursal_venta.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

PcDashboardInventarioCarga::PcDashboardInventarioCarga(PcDashboardPageState &estado, QObject *parent)
    : QObject(parent), _estado(&estado) {}

// Tells whether a result may still be written: the state must exist and, when sigueMostrado is
// set, it must answer true. Without that callback the state alone decides. The answer can change
// during any co_await, so the loads ask again after waiting.
bool PcDashboardInventarioCarga::vigente() const {
    return _estado && (!sigueMostrado || sigueMostrado());
}

Json PcDashboardInventarioCarga::_normalizarInventarioPc(Json filas) {
    return productos::_normalizarInventarioPc(std::move(filas));
}

bool PcDashboardInventarioCarga::inventarioPcSoloConsulta() const {
    return _estado && inventario::inventarioPcSoloConsulta(_estado->sucursalVentaPc);
}

qint64 PcDashboardInventarioCarga::_sucursalInicialPcId() const {
    return inventario::_sucursalInicialPcId(_estado ? _estado->sucursalVentaPc : Json());
}

// An empty result means that no branch can take the load; the user has then already been told
// through snack, so the caller need only stop.
std::optional<qint64> PcDashboardInventarioCarga::_sucursalCargaInventarioPcId() const {
    std::optional<qint64> sucursal =
        inventario::_sucursalCargaInventarioPcId(_estado ? _estado->sucursalVentaPc : Json());
    if (!sucursal && snack)
        snack(inventario::kMensajeSinSucursalCarga, true);
    return sucursal;
}

namespace {

// Gathers the branch ids from the state, the session and the API in one place, so that the base
// branch and the default selections are worked out from the same candidates.
sucursales::CandidatosBase candidatosBase(const PcDashboardPageState &e) {
    return {.busquedaCercanaId = e.sucursalBusquedaCercanaId,
            .inventarioConsultaId = e.sucursalInventarioConsultaId,
            .ventaId = venta::sucursalVentaPcId(e.sucursalVentaPc),
            .usuarioId = permisos::sucursalUsuarioPcId(),
            .usuarioActualId = ApiService::sucursalActualId()};
}

} // namespace

qint64 PcDashboardInventarioCarga::_sucursalBaseMultisucursalPcId() const {
    if (!_estado)
        return 0;
    return sucursales::_sucursalBaseMultisucursalPcId(_estado->listaSucursales, candidatosBase(*_estado));
}

void PcDashboardInventarioCarga::_asegurarSeleccionesMultisucursalPc() {
    if (!_estado)
        return;
    sucursales::_asegurarSeleccionesMultisucursalPc(_estado->listaSucursales, candidatosBase(*_estado),
                                                    _estado->sucursalBusquedaCercanaId,
                                                    _estado->sucursalInventarioConsultaId);
}

namespace {

using InventarioListo = PcDashboardInventarioCarga::InventarioListo;

// What is derived from the list, the quick catalogue's texts and the local
// copy's text, side by side on the pool.
InventarioListo listoDe(Json productos, bool conCopia) {
    InventarioListo listo;
    listo.productos = std::move(productos);
    // The rows are already in their final place when this reference is taken. The parts only read
    // them and each writes a different field of listo, so they need no lock; changing the list
    // inside one part would break that.
    const Json &lista = listo.productos;
    aparte::enParalelo(conCopia ? 3 : 2, [&](std::size_t parte) {
        if (parte == 0)
            listo.derivado = InventarioDerivado::preparar(lista);
        else if (parte == 1)
            listo.catalogo = venta::CatalogoRapidoPc::preparar(lista);
        else
            listo.copia = json::aBytesEnTramos(lista);
    });
    return listo;
}

} // namespace

// Leaves out the text for the local copy, which suits rows that came from that copy. Pass
// normalizar as false only for rows that are normalised already.
PcDashboardInventarioCarga::InventarioListo PcDashboardInventarioCarga::_prepararInventarioPc(Json filas,
                                                                                              bool normalizar) {
    return listoDe(normalizar ? _normalizarInventarioPc(std::move(filas)) : std::move(filas), false);
}

// Merges the branches' lists into one before normalising, so the normaliser and everything derived
// afterwards see a single list.
PcDashboardInventarioCarga::InventarioListo
PcDashboardInventarioCarga::_prepararInventarioGeneralPc(std::vector<inventario::InventarioDeSucursal> inventarios,
                                                         bool conCopia) {
    return listoDe(_normalizarInventarioPc(inventario::_consolidarInventarioGeneralPc(std::move(inventarios))),
                   conCopia);
}

PcDashboardInventarioCarga::InventarioListo PcDashboardInventarioCarga::_prepararConCopiaPc(Json filas) {
    return listoDe(_normalizarInventarioPc(std::move(filas)), true);
}

// Saving is a side job of a load: an exception is logged and goes no further, so a failed write
// does not keep the new list off the screen.
void PcDashboardInventarioCarga::_guardarCopiaLocalPc(qint64 sucursal, QByteArray copia) {
    if (copia.isEmpty())
        return;
    try {
        InventarioOfflineDb::guardarCopiaAparte(sucursal, std::move(copia));
    } catch (const std::exception &e) {
        ApiService::_log(QStringLiteral("ERROR GUARDANDO INVENTARIO LOCAL: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

QString avisoCopiaLocal(const QDateTime &guardadaEn) {
    if (!guardadaEn.isValid())
        return QStringLiteral("Inventario local: sin conexion");
    return QStringLiteral("Inventario local del ") + guardadaEn.toString(QStringLiteral("dd/MM/yyyy HH:mm")) +
           QStringLiteral(": sin conexion");
}

} // namespace

// Shows the saved list while the server is unreachable. It gives up quietly when there is no copy,
// when reading fails, or when what is on screen is the better list.
QCoro::Task<> PcDashboardInventarioCarga::usarCopiaLocalPc() {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!vigente())
        co_return;
    const qint64 sucursal = _sucursalInicialPcId();
    std::optional<InventarioOfflineDb::Copia> copia;
    try {
        copia = InventarioOfflineDb::leerCopia(sucursal);
    } catch (const std::exception &e) {
        ApiService::_log(QStringLiteral("ERROR LEYENDO INVENTARIO LOCAL: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!copia)
        co_return;
    // The copy found may belong to another branch. With rows on screen, it replaces them only if
    // it is the wanted branch's and they are not: wanting 3 with 5 on screen, a copy of 3 is used
    // and a copy of 7 is ignored. With an empty screen either one is used.
    const bool propia = copia->sucursal == sucursal;
    if (!_estado->productosInventario.empty() && (!propia || _sucursalDeLista == sucursal))
        co_return;
    // No ticket of the loads is taken: a load still running lands over the
    // copy, and a list that landed meanwhile keeps its place.
    const quint64 generacion = _generacionInventario;
    // The shared pointer lets the worker hold the bytes by itself, without touching this object,
    // which may be destroyed while it runs.
    auto bytes = std::make_shared<QByteArray>(std::move(copia->productos));
    auto preparar =
        aparte::enOtroHilo<InventarioListo>([bytes] { return _prepararInventarioPc(json::desdeBytes(*bytes), true); });
    InventarioListo listo = co_await preparar;
    // yo goes first because the other tests read members of an object that may be gone. A changed
    // generation means another list landed during the wait, and a changed branch means the copy is
    // no longer the one wanted.
    if (!yo || !vigente() || _generacionInventario != generacion || _sucursalInicialPcId() != sucursal)
        co_return;
    // The id -1 marks a list that belongs to no wanted branch, so it is never mistaken for a
    // branch's own stock.
    ponerInventario(std::move(listo.productos), propia ? sucursal : -1);
    _estado->usarInventarioPreparado(std::move(listo.derivado), std::move(listo.catalogo));
    // Counting the copy as a replacement also makes preparadosEnUso answer null, so a later reply
    // is not prepared against rows that are no longer shown.
    ++_generacionInventario;
    _sucursalDeLista = propia ? sucursal : -1;
    _estado->avisoInventarioLocal = avisoCopiaLocal(copia->guardadaEn);
    _estado->notificar();
}

// Returns a reference into the state, good only until the next replacement, so do not hold it
// across a co_await. When the flag is set, the branch view borrows the main list instead of
// keeping a second copy of it.
const Json &PcDashboardInventarioCarga::inventarioSucursal() const {
    static const Json ninguno = Json::array();
    if (!_estado)
        return ninguno;
    return _inventarioSucursalEsInventario ? _estado->productosInventario : _estado->inventarioSucursalConsulta;
}

// Callers must have checked _estado, and must raise the generation themselves after this call.
void PcDashboardInventarioCarga::ponerInventario(Json productos, qint64 sucursal) {
    // While the branch view borrows the main list, a list of another branch would change it
    // unasked, so the old rows are handed over first. With the view on 4, a list for 7 leaves it
    // the rows of 4, and a fresh list for 4 is simply shared. The test needs the old
    // _sucursalDelInventario, which is why that is updated only afterwards.
    if (_inventarioSucursalEsInventario && (sucursal != _sucursalDelInventario || sucursal <= 0)) {
        _estado->inventarioSucursalConsulta = std::move(_estado->productosInventario);
        _inventarioSucursalEsInventario = false;
    }
    aparte::soltar(std::exchange(_estado->productosInventario, std::move(productos)));
    _sucursalDelInventario = sucursal;
    _estado->estadoCargaInventario = asistente::EstadoCarga::cargada;
}

// Ids of 0 or less stand for the merged list or a foreign copy, which confirm nothing about one
// branch. desde must be the turn taken before the list was requested, not when it arrived.
void PcDashboardInventarioCarga::inventarioVisto(qint64 sucursal, sinrespuesta::Turno desde) {
    if (sucursal > 0)
        _estado->sinConfirmar.soltarBajo(inventario::prefijoInventario(sucursal), desde);
}

// Puts a full load's list in place without waiting, and leaves a note in _deCargaCompleta that
// lets the next cargarInventarioPc skip the same request.
void PcDashboardInventarioCarga::_reemplazarInventario(Json productos, qint64 sucursal, bool filasVacias,
                                                       std::optional<InventarioDerivado::Preparado> derivado,
                                                       std::optional<venta::CatalogoRapidoPc::Preparado> catalogo,
                                                       sinrespuesta::Turno desde) {
    if (!_estado)
        return;
    // The turn is taken and landed at once, so an inventory load that started earlier can no
    // longer land over this list.
    const quint64 turno = _turnosInventario.tomar();
    _turnosInventario.aterrizar(turno);
    ponerInventario(std::move(productos), sucursal);
    if (derivado)
        _estado->usarInventarioPreparado(std::move(*derivado), std::move(catalogo));
    // The note keeps the new generation number; any later replacement raises the counter and so
    // makes the note useless.
    _deCargaCompleta = DeCargaCompleta{sucursal, filasVacias, ++_generacionInventario, desde};
    _sucursalDeLista = sucursal;
    _estado->avisoInventarioLocal.clear();
    inventarioVisto(sucursal, desde);
}

// Returns the prepared rows only while they still describe the list in the state, and null
// otherwise. The generation catches replacements, the size catches added or removed rows, and the
// array's address catches a list swapped without raising the counter. is_array has to come before
// get_ref, which throws on any other type.
std::shared_ptr<const inventario::ProductosPreparados> PcDashboardInventarioCarga::preparadosEnUso() const {
    if (!_estado || !_preparados || _generacionPreparados != _generacionInventario)
        return nullptr;
    const Json &lista = _estado->productosInventario;
    if (!lista.is_array() || lista.size() != _preparados->size() ||
        &lista.get_ref<const Json::array_t &>() != _listaPreparados)
        return nullptr;
    return _preparados;
}

// Fetches and prepares the products but leaves the list in the state alone, so the caller chooses
// when to put them there. Transport errors are reported through _listaFallida and come back as a
// result without rows, not as an exception.
QCoro::Task<PcDashboardInventarioCarga::ProductosCargados> PcDashboardInventarioCarga::pedirProductos(qint64 sucursal) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    ProductosCargados cargados;
    // Taken before the request leaves, so that whatever happens while it travels counts as later
    // than this list.
    cargados.desde = sinrespuesta::tomarTurno();
    const ApiService::LlamadaLista llamada = ApiService::llamadaMedicamentos(sucursal);
    std::shared_ptr<const ApiService::RespuestaHttp> reply;
    try {
        auto envio = ApiService::_enviar(llamada.peticion);
        reply = std::make_shared<const ApiService::RespuestaHttp>(co_await envio);
    } catch (const std::exception &e) {
        ApiService::_listaFallida(llamada, ApiService::_textoExcepcion(e));
        co_return cargados;
    } catch (...) {
        ApiService::_listaFallida(llamada, QStringLiteral("error desconocido"));
        co_return cargados;
    }
    // Needed before alRecibirProductos, a member of this object; the steps after the later waits
    // use only locals, so they do not test it again.
    if (!yo)
        co_return cargados;
    if (alRecibirProductos)
        alRecibirProductos();
    cargados.tenant = ApiService::tenantActual(llamada.permitirSinTenant);
    cargados.contexto = {.sucursal = sucursal,
                         .farmacia = cargados.tenant.farmacia,
                         .usuario = cargados.tenant.usuario,
                         .servidor = AppConfig::baseUrl()};
    // The same checks the ordinary decode makes first; anything else takes its road.
    if (reply->status == 200 && reply->cuerpo.size() <= ApiService::kTamanoMaximoRespuesta) {
        // preparadosEnUso runs here, in the capture, on the calling thread; the worker gets a
        // shared pointer to the result and never reads the state. The reply and the tenant are
        // captured by value for the same reason.
        auto preparar = aparte::enOtroHilo<std::optional<inventario::ListaPreparada>>(
            [reply, contexto = cargados.contexto, tenant = cargados.tenant, previos = preparadosEnUso(),
             clave = llamada.clave] {
                return inventario::prepararLista(
                    reply->cuerpo, clave, contexto, [&tenant](const Json &fila) { return tenant.pertenece(fila); },
                    previos);
            });
        std::optional<inventario::ListaPreparada> preparada = co_await preparar;
        // An empty result is not yet a failure: reply is still held, and the ordinary decode below
        // gets its turn.
        if (preparada) {
            // The rows kept are in the list's copy now; the reply is let go
            // here, not when the full load ends.
            reply.reset();
            cargados.ok = true;
            cargados.filasVacias = preparada->filasVacias;
            cargados.preparada = std::move(preparada);
            co_return cargados;
        }
    }
    auto lectura = ApiService::_leerLista(std::exchange(reply, nullptr), llamada);
    ApiService::ListaApi filas = co_await lectura;
    cargados.ok = filas.ok;
    // Must be read before the rows are moved out below, or it would describe a list already
    // emptied.
    cargados.filasVacias = filas.filas.empty();
    if (filas.ok) {
        auto crudas = std::make_shared<Json>(std::move(filas.filas));
        auto preparar =
            aparte::enOtroHilo<InventarioListo>([crudas] { return _prepararConCopiaPc(std::move(*crudas)); });
        cargados.listo = co_await preparar;
    }
    co_return cargados;
}

// A list prepared against earlier rows can be assembled only while those same rows are in use,
// hence the comparison of pointers. Without previos the list stands by itself and is always
// current.
bool PcDashboardInventarioCarga::productosVigentes(const ProductosCargados &cargados) const {
    if (!cargados.preparada || !cargados.preparada->previos)
        return true;
    return preparadosEnUso() == cargados.preparada->previos;
}

// Prepares the same reply again with no earlier rows to lean on, for when productosVigentes says
// no. cargados is a reference used after the wait, so the caller must keep it alive until the task
// ends.
QCoro::Task<> PcDashboardInventarioCarga::rehacerProductos(ProductosCargados &cargados) {
    if (!cargados.preparada)
        co_return;
    // The rows kept are all a load from nothing needs: the rest of the
    // reply, and the rows the filter dropped, make nothing.
    const QByteArray filas = QByteArrayLiteral("{\"medicamentos\":") + cargados.preparada->copia + '}';
    const bool filasVacias = cargados.filasVacias;
    auto preparar = aparte::enOtroHilo<std::optional<inventario::ListaPreparada>>(
        [filas, contexto = cargados.contexto, tenant = cargados.tenant] {
            return inventario::prepararLista(
                filas, "medicamentos", contexto, [&tenant](const Json &fila) { return tenant.pertenece(fila); },
                nullptr);
        });
    cargados.preparada = co_await preparar;
    cargados.ok = cargados.preparada.has_value();
    cargados.filasVacias = filasVacias;
}

// Without a prepared list or a decoded one nothing is written, and the rows on screen stay.
void PcDashboardInventarioCarga::ponerProductos(ProductosCargados cargados, qint64 sucursal) {
    if (!_estado)
        return;
    if (cargados.preparada) {
        inventario::ListaPreparada &preparada = *cargados.preparada;
        // montar works from the list still in the state, so it has to run before
        // _reemplazarInventario, and only after productosVigentes has agreed.
        Json lista = inventario::montar(preparada, _estado->productosInventario);
        _guardarCopiaLocalPc(sucursal, std::exchange(preparada.copia, {}));
        _reemplazarInventario(std::move(lista), sucursal, cargados.filasVacias, std::move(preparada.derivado),
                              std::move(preparada.catalogo), cargados.desde);
        // What the list before was made of is freed on the pool.
        aparte::soltar(std::exchange(_preparados, std::move(preparada.memoria)));
        // Both marks are taken after the replacement: it raises the generation, and the array's
        // address is known only once the list sits in the state. Taken earlier, they would never
        // match in preparadosEnUso.
        _generacionPreparados = _generacionInventario;
        _listaPreparados = &_estado->productosInventario.get_ref<const Json::array_t &>();
        return;
    }
    if (!cargados.listo)
        return;
    InventarioListo &listo = *cargados.listo;
    _guardarCopiaLocalPc(sucursal, std::exchange(listo.copia, {}));
    _reemplazarInventario(std::move(listo.productos), sucursal, cargados.filasVacias, std::move(listo.derivado),
                          std::move(listo.catalogo), cargados.desde);
}

// Loads the main list of the current branch, or the merged list of the branches when the dashboard
// only consults. A silent load neither raises the loading flag nor reports a failure through
// snack.
QCoro::Task<> PcDashboardInventarioCarga::cargarInventarioPc(bool silencioso, bool trasCargaCompleta) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!vigente())
        co_return;
    // The full load's note serves once: it is taken out here when asked for and dropped on the
    // next line in any case, so a later refresh asks the server again.
    const std::optional<DeCargaCompleta> deCargaCompleta =
        trasCargaCompleta ? std::exchange(_deCargaCompleta, std::nullopt) : std::nullopt;
    _deCargaCompleta.reset();
    const quint64 turno = _turnosInventario.tomar();
    sinrespuesta::Turno desde = sinrespuesta::tomarTurno();
    const qint64 sucursal = _sucursalInicialPcId();
    const bool general = sucursal == 0 && inventarioPcSoloConsulta();
    // Compares the selection of now with the one this load started for; it is called after the
    // waits, since the user can change branch meanwhile.
    auto mismaSucursal = [&] { return _sucursalInicialPcId() == sucursal && inventarioPcSoloConsulta() == general; };
    if (!silencioso) {
        _estado->cargandoInventario = true;
        _estado->notificar();
    }
    // Call it only while the object and the state stand. It does not land the turn, so the failure
    // replaces no list, and the loading flag falls only if no newer load has taken over.
    auto fallar = [&] {
        if (_turnosInventario.esUltimo(turno))
            _estado->cargandoInventario = false;
        _estado->estadoCargaInventario = PcDashboardPageState::trasCarga(_estado->estadoCargaInventario, false);
        _estado->notificar();
        if (!silencioso && snack)
            snack(QStringLiteral("No se pudo cargar el inventario."), true);
    };
    try {
        auto salud = ApiService::servidorActivo();
        const bool activo = co_await salud;
        if (!yo || !vigente())
            co_return;
        if (!activo) {
            // Only a load that has not been overtaken may declare the page offline and bring in
            // the local copy; an older one just stops.
            const bool aterrizado = _turnosInventario.aterrizar(turno);
            if (aterrizado) {
                _estado->servidorOnline = false;
                _estado->modoOffline = true;
            }
            if (_turnosInventario.esUltimo(turno))
                _estado->cargandoInventario = false;
            _estado->notificar();
            if (aterrizado) {
                auto copia = usarCopiaLocalPc();
                co_await copia;
            }
            co_return;
        }

        // The full load asked the same question a moment ago.
        const bool reutilizar = !general && deCargaCompleta && deCargaCompleta->sucursal == sucursal &&
                                deCargaCompleta->generacion == _generacionInventario;
        // Still empty at the landing, it means that the state already holds the right list and
        // only the connection flags need updating.
        std::optional<InventarioListo> listo;
        if (general) {
            auto pedido = inventario::_pedirInventariosSucursalesPc(_estado->listaSucursales);
            std::optional<std::vector<inventario::InventarioDeSucursal>> inventarios = co_await pedido;
            if (!yo || !vigente())
                co_return;
            if (!inventarios) {
                fallar();
                co_return;
            }
            auto crudos = std::make_shared<std::vector<inventario::InventarioDeSucursal>>(std::move(*inventarios));
            auto preparar = aparte::enOtroHilo<InventarioListo>(
                [crudos] { return _prepararInventarioGeneralPc(std::move(*crudos), true); });
            listo = co_await preparar;
            if (!yo || !vigente())
                co_return;
        } else {
            ApiService::ListaApi filas;
            bool vacias = false;
            if (reutilizar) {
                filas.ok = true;
                vacias = deCargaCompleta->filasVacias;
                // The list is the full load's: asked for when it started.
                desde = deCargaCompleta->desde;
            } else {
                auto pedido = ApiService::obtenerMedicamentos(sucursal);
                filas = co_await pedido;
                vacias = filas.filas.empty();
            }
            // An answer that is good but empty, for a real branch, leads to a second request, this
            // time for the branch's own stock. For a reused list, the flag is the one the full
            // load recorded.
            const bool deSucursal = filas.ok && vacias && sucursal > 0;
            if (deSucursal) {
                auto pedido = ApiService::listarInventarioSucursal(sucursal);
                filas = co_await pedido;
            }
            if (!yo || !vigente())
                co_return;
            if (!filas.ok) {
                fallar();
                co_return;
            }
            // Reused, the state still holds the full load's list, already normalised.
            const bool yaEnEstado = reutilizar && !deSucursal && _generacionInventario == deCargaCompleta->generacion;
            if (!yaEnEstado) {
                auto crudas = std::make_shared<Json>(std::move(filas.filas));
                auto preparar =
                    aparte::enOtroHilo<InventarioListo>([crudas] { return _prepararConCopiaPc(std::move(*crudas)); });
                listo = co_await preparar;
                if (!yo || !vigente())
                    co_return;
            }
        }
        // A list for a branch the dashboard no longer works on is stale,
        // even when no newer load was started.
        if (!mismaSucursal()) {
            if (_turnosInventario.esUltimo(turno))
                _estado->cargandoInventario = false;
            _estado->notificar();
            co_return;
        }
        // Rows, derived data, generation and branch are set together with no wait in between, so
        // no other coroutine sees half of the change.
        if (_turnosInventario.aterrizar(turno)) {
            if (listo) {
                _guardarCopiaLocalPc(sucursal, std::exchange(listo->copia, {}));
                ponerInventario(std::move(listo->productos), general ? 0 : sucursal);
                _estado->usarInventarioPreparado(std::move(listo->derivado), std::move(listo->catalogo));
                ++_generacionInventario;
                _sucursalDeLista = sucursal;
                _estado->avisoInventarioLocal.clear();
                if (!general)
                    inventarioVisto(sucursal, desde);
            }
            _estado->servidorOnline = true;
            _estado->modoOffline = false;
        }
        // An overtaken load leaves the flag to the newer one, which lowers it when it ends.
        if (_turnosInventario.esUltimo(turno))
            _estado->cargandoInventario = false;
        _estado->notificar();
        aparte::devolverLibre();
    } catch (const std::exception &) {
        if (yo && vigente())
            fallar();
    } catch (...) {
        if (yo && vigente())
            fallar();
    }
}

namespace {

const QString kPrefijoErrorMultisucursal = QStringLiteral("No se pudo cargar multisucursal: ");

// A board request that failed answers a map holding only "error".
bool tableroFallido(const Json &tablero) {
    return !tablero.is_object() || (tablero.size() == 1 && tablero.contains("error"));
}

} // namespace

// Refreshes branches, requests and board together, then the consulted branch's stock if that is
// missing or expired. A load shown to the user is refused while another is showing; a silent one
// may run beside it.
QCoro::Task<> PcDashboardInventarioCarga::cargarMultisucursalPc(bool silencioso) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!vigente() || !permisos::puedeOperarMultisucursalPc())
        co_return;
    if (!silencioso && _estado->cargandoMultisucursal)
        co_return;
    const quint64 turno = _turnosMultisucursal.tomar();
    using Parte = PcDashboardPageState::Parte;
    // Only a load shown to the user holds the loading flag.
    bool enCurso = false;
    // Lowers the counter at most once per load, however often it is called, because enCurso is
    // cleared first. With two shown loads running, the first to end leaves 1 and the flag stays
    // up; the second leaves 0 and drops it.
    auto terminar = [&] {
        if (enCurso) {
            enCurso = false;
            --_multisucursalEnCurso;
        }
        _estado->cargandoMultisucursal = _multisucursalEnCurso > 0;
    };
    if (!silencioso) {
        enCurso = true;
        ++_multisucursalEnCurso;
        _estado->cargandoMultisucursal = true;
        _estado->mensajeMultisucursal.clear();
        _estado->notificar(Parte::inventario);
    }
    try {
        auto salud = ApiService::servidorActivo();
        const bool activo = co_await salud;
        if (!yo)
            co_return;
        if (!vigente()) {
            terminar();
            co_return;
        }
        if (!activo) {
            if (_turnosMultisucursal.aterrizar(turno)) {
                _estado->servidorOnline = false;
                _estado->modoOffline = true;
                _estado->mensajeMultisucursal =
                    QStringLiteral("Sin conexion a internet. Multisucursal se sincronizara cuando vuelva el servidor.");
            }
            terminar();
            _estado->notificar(Parte::inventario | Parte::conexion);
            co_return;
        }

        // The board itself is the chain administrators'; any other operator
        // asks for it only to receive what is bound for their own branch.
        const bool administrador = permisos::puedeAdministrarCadenaPc();
        qint64 propia = permisos::sucursalUsuarioPcId();
        if (propia <= 0)
            propia = ApiService::sucursalActualId();
        const bool conTablero = administrador || propia > 0;
        // The tasks are created before the first one is awaited, so the requests can overlap
        // instead of queueing.
        auto sucursalesPedido = ApiService::listarSucursales();
        auto solicitudesPedido = ApiService::listarSolicitudesMultisucursal();
        Json tablero = Json::object();
        if (conTablero) {
            auto tableroPedido = ApiService::obtenerTableroMultisucursal();
            tablero = co_await tableroPedido;
        }
        ApiService::ListaApi sucursales = co_await sucursalesPedido;
        ApiService::ListaApi solicitudes = co_await solicitudesPedido;
        if (!yo)
            co_return;
        if (!vigente()) {
            terminar();
            co_return;
        }
        // Remembered before terminar may lower the flag: a load that was overtaken still has to
        // notify if its end changes what the flag shows.
        const bool cargandoAntes = _estado->cargandoMultisucursal;
        const bool aterrizado = _turnosMultisucursal.aterrizar(turno);
        LecturaMultisucursal leida{.turno = turno};
        if (aterrizado) {
            Json unicas = sucursales::_sucursalesUnicasPc(sucursales.filas);
            // An empty branch list never replaces a filled one, since the selections depend on it;
            // leida then does not report branches as read.
            if (!unicas.empty()) {
                _estado->listaSucursales = std::move(unicas);
                _estado->sucursalesEnEspera.cargaAterrizada(turno);
                leida.sucursales = sucursales.ok;
            }
            // A list that did not come keeps what was shown, and says so.
            QStringList fallos;
            // Each list lands by itself: a failed one keeps its old rows and adds to fallos,
            // without discarding those that came.
            if (solicitudes.ok) {
                _estado->solicitudesMultisucursal = std::move(solicitudes.filas);
                _estado->solicitudesEnEspera.cargaAterrizada(turno);
                leida.solicitudes = true;
            } else
                fallos << (solicitudes.error.isEmpty() ? QStringLiteral("solicitudes sin respuesta")
                                                       : solicitudes.error);
            // Without a board request, tablero is still the empty object, which is no failure; it
            // goes through the branch below, and leida.tablero stays false because nothing was
            // read.
            if (conTablero && tableroFallido(tablero)) {
                fallos << lectores::_texto(json::campo(tablero, "error"), QStringLiteral("tablero sin respuesta"));
            } else {
                if (administrador)
                    _estado->tableroMultisucursal = lectores::_map(tablero);
                else
                    _estado->tableroMultisucursal = multisucursal::tableroDeOperador(tablero, propia);
                _estado->filasTableroEnEspera.cargaAterrizada(turno);
                leida.tablero = conTablero;
            }
            _estado->servidorOnline = true;
            _estado->modoOffline = false;
            // With both missing and no texts from the server, the message ends in "solicitudes sin
            // respuesta; tablero sin respuesta"; with no failures it is cleared.
            _estado->mensajeMultisucursal =
                fallos.isEmpty() ? QString() : kPrefijoErrorMultisucursal + fallos.join(QStringLiteral("; "));
            // Must follow the new listaSucursales, from which the selections are worked out.
            _asegurarSeleccionesMultisucursalPc();
        }
        // Comes before the signal, so that its receivers already find the loading flag settled.
        terminar();
        if (aterrizado) {
            Q_EMIT multisucursalLeido(leida);
            // Slots connected directly run inside the emit and may close the view or delete this
            // object, so both are checked again.
            if (!yo || !vigente())
                co_return;
        }
        // A result overtaken by a newer one changes nothing on screen.
        if (aterrizado || cargandoAntes != _estado->cargandoMultisucursal)
            _estado->notificar(Parte::inventario | Parte::conexion);

        const Json &deSucursal = inventarioSucursal();
        if (_estado->sucursalInventarioConsultaId > 0 &&
            (_consultaVencida || !deSucursal.is_array() || deSucursal.empty())) {
            // Cleared before the wait, so that a mark set while the stock is loading survives for
            // the next round.
            _consultaVencida = false;
            auto inventario = cargarInventarioSucursalPc(true);
            co_await inventario;
        }
    } catch (const std::exception &error) {
        if (yo && vigente()) {
            terminar();
            _estado->mensajeMultisucursal = kPrefijoErrorMultisucursal + QString::fromUtf8(error.what());
            _estado->notificar(Parte::inventario);
        }
    } catch (...) {
        if (yo && vigente()) {
            terminar();
            _estado->mensajeMultisucursal = kPrefijoErrorMultisucursal + QStringLiteral("error desconocido");
            _estado->notificar(Parte::inventario);
        }
    }
}

// Fills the stock view of the consulted branch, with an optional search text. buscar is taken by
// value because a coroutine goes on after its caller's arguments are gone.
QCoro::Task<> PcDashboardInventarioCarga::cargarInventarioSucursalPc(bool silencioso, QString buscar) {
    const QPointer<PcDashboardInventarioCarga> yo(this);
    if (!_estado)
        co_return;
    qint64 sucursal = _estado->sucursalInventarioConsultaId;
    if (sucursal < 1)
        sucursal = _sucursalBaseMultisucursalPcId();
    if (sucursal < 1)
        co_return;
    const quint64 turno = _turnosInventarioSucursal.tomar();
    // Written back so that a fallback branch becomes the selection; the check at the end compares
    // against it.
    _estado->sucursalInventarioConsultaId = sucursal;
    if (!silencioso && vigente()) {
        _estado->cargandoInventarioSucursal = true;
        _estado->notificar(PcDashboardPageState::Parte::inventario);
    }
    // The full load (or the inventory's own load) brought this branch's list.
    const Json &propio = _estado->productosInventario;
    // A silent refresh without a search can borrow the main list when that belongs to this branch
    // and has rows, which saves a request. The view's own list is emptied, and ponerInventario
    // hands the rows over if the main list later changes branch.
    if (silencioso && buscar.trimmed().isEmpty() && sucursal == _sucursalDelInventario && propio.is_array() &&
        !propio.empty()) {
        _turnosInventarioSucursal.aterrizar(turno);
        _estado->inventarioSucursalConsulta = Json::array();
        _inventarioSucursalEsInventario = true;
        if (_turnosInventarioSucursal.esUltimo(turno))
            _estado->cargandoInventarioSucursal = false;
        _estado->notificar(PcDashboardPageState::Parte::inventario);
        co_return;
    }
    std::optional<InventarioListo> listo;
    try {
        auto pedido = ApiService::listarInventarioSucursal(sucursal, buscar.trimmed());
        ApiService::ListaApi filas = co_await pedido;
        if (!yo || !vigente())
            co_return;
        if (filas.ok) {
            auto crudas = std::make_shared<Json>(std::move(filas.filas));
            // The board reads the list alone, nothing derived from it.
            auto preparar = aparte::enOtroHilo<InventarioListo>(
                [crudas] { return InventarioListo{.productos = _normalizarInventarioPc(std::move(*crudas))}; });
            listo = co_await preparar;
            if (!yo || !vigente())
                co_return;
        }
    } catch (...) {
        if (!yo || !vigente())
            co_return;
    }
    // The branch chosen since then decides; an older answer changes nothing.
    const bool vigenteSucursal = _estado->sucursalInventarioConsultaId == sucursal;
    // aterrizar goes last because it marks the turn as landed, which must happen only for an
    // answer that will be used.
    if (listo && vigenteSucursal && _turnosInventarioSucursal.aterrizar(turno)) {
        _estado->inventarioSucursalConsulta = std::move(listo->productos);
        _inventarioSucursalEsInventario = false;
    }
    if (_turnosInventarioSucursal.esUltimo(turno))
        _estado->cargandoInventarioSucursal = false;
    _estado->notificar(PcDashboardPageState::Parte::inventario);
    if (!listo && snack)
        snack(QStringLiteral("No se pudo cargar inventario de sucursal."), true);
}
