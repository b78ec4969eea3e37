/*
 * Carries out the actions of the multi-branch board: transfers, product requests and switching
 * branches on or off. Writes on existing rows go through enviarConProcesando(), which holds the
 * page's busy flag and the row's own wait, so that no second action starts meanwhile. When no
 * answer comes, the write is kept in _porConfirmar, and alLeerTablero() settles it from a later
 * board load. The actions are coroutines and the page can go away while they wait, which is why
 * they test yo and sigue() again before they go on.
 */
#include "pages/inventario/multisucursal_acciones.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"
#include "core/tablero_multisucursal.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/dialogos_multisucursal.h"
#include "services/api/api_inventario.h"
#include "services/api/api_usuario_actual.h"
#include "services/inventario/descartes_balanceador.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/confirmacion.h"
#include "widgets/dialogo_modal.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"

#include <algorithm>
#include <utility>

namespace {

using multisucursal::TrasEscritura;
using Parte = PcDashboardPageState::Parte;

// The reply's "error" text, else the action's fallback.
QString errorDe(const Json &respuesta, const QString &fallback) {
    return lectores::_texto(json::campo(respuesta, "error"), fallback);
}

// Only a boolean true counts as success; a missing field, a number or the text "true" does not.
// The type is tested first because get<bool>() needs a boolean.
bool okDe(const Json &respuesta) {
    return json::campo(respuesta, "ok").is_boolean() && json::campo(respuesta, "ok").get<bool>();
}

// Falls back to the branch that ApiService holds as current when the user has none of their own,
// that is, when the id is 0 or less.
qint64 sucursalPropia() {
    const qint64 propia = permisos::sucursalUsuarioPcId();
    return propia > 0 ? propia : ApiService::sucursalActualId();
}

// The rows' keys in their FilasEnEspera. Receiving and cancelling share the
// transfer's, approving and rejecting the request's.
QString llaveRecomendacion(const Json &recomendacion) {
    // The prefix keeps recommendations and transfers apart, because both wait in
    // filasTableroEnEspera.
    return QStringLiteral("recomendacion|") + multisucursal::llaveRecomendacionBalancePc(recomendacion);
}

// Transfer 7 gives "transferencia|7".
QString llaveTransferencia(qint64 id) {
    return QStringLiteral("transferencia|") + QString::number(id);
}

// Goes without a prefix: requests have a waiting list of their own, so the bare id cannot meet
// another kind of key.
QString llaveSolicitud(qint64 id) {
    return QString::number(id);
}

QString llaveSucursal(qint64 id) {
    return QStringLiteral("sucursal|") + QString::number(id);
}

const QString kLecturaTablero = QStringLiteral("el tablero");

// Reads, for example, "de Gasas de Centro a Norte", to be put after a noun such as "la
// transferencia". The three values are filled in by one arg() call, so a percent sign in a
// product's name is not taken for a place to fill.
QString deRecomendacion(const multisucursal::Recomendacion &r) {
    return QStringLiteral("de %1 de %2 a %3").arg(r.producto, r.origen, r.destino);
}

} // namespace

// The page is the parent, so this object lives as long as the page does. The recommendations
// discarded earlier for the current pharmacy are added to the state, and each board read is
// listened to, so that writes left without an answer can be settled.
AccionesMultisucursalPc::AccionesMultisucursalPc(PcDashboardPage &pagina) : QObject(&pagina), _pagina(&pagina) {
    setObjectName(QStringLiteral("accionesMultisucursalPc"));
    estado().recomendacionesDescartadas += inventario::leerRecomendacionesDescartadas(ApiService::farmaciaActualId());
    connect(&pagina.ciclo().inventario(), &PcDashboardInventarioCarga::multisucursalLeido, this,
            &AccionesMultisucursalPc::alLeerTablero);
}

// Gives one object per page, made on first use. It is found by its object name among the page's
// direct children, so the name here must match the one set in the constructor. Otherwise each call
// would make another object, with its own empty _porConfirmar.
AccionesMultisucursalPc &accionesMultisucursalPc(PcDashboardPage &pagina) {
    if (auto *acciones = pagina.findChild<AccionesMultisucursalPc *>(QStringLiteral("accionesMultisucursalPc"),
                                                                     Qt::FindDirectChildrenOnly))
        return *acciones;
    return *new AccionesMultisucursalPc(pagina);
}

// Tests the pointer before the page is asked. estado() and snack() have no such test, so their
// callers must know that the page still exists.
bool AccionesMultisucursalPc::sigue() const {
    return _pagina && _pagina->ciclo().sigueMostrado();
}

PcDashboardPageState &AccionesMultisucursalPc::estado() const {
    return _pagina->estado();
}

// One flag serves the whole page, so a write on one row holds back the writes on the others. The
// notification lets the widgets that read the flag follow it.
void AccionesMultisucursalPc::ponerProcesando(bool valor) {
    estado().procesandoMultisucursal = valor;
    estado().notificar(Parte::inventario);
}

void AccionesMultisucursalPc::snack(const QString &texto, bool error) {
    _pagina->_snack(texto, error);
}

QCoro::Task<> AccionesMultisucursalPc::recargarTablero() {
    auto carga = _pagina->ciclo().inventario().cargarMultisucursalPc(true);
    co_await carga;
}

bool AccionesMultisucursalPc::recomendacionEnEspera(const Json &recomendacion) const {
    return estado().filasTableroEnEspera.detenida(llaveRecomendacion(recomendacion));
}

bool AccionesMultisucursalPc::transferenciaEnEspera(const Json &transferencia) const {
    return estado().filasTableroEnEspera.detenida(
        llaveTransferencia(multisucursal::leerTransferencia(transferencia).id));
}

bool AccionesMultisucursalPc::solicitudEnEspera(const Json &solicitud) const {
    return estado().solicitudesEnEspera.detenida(llaveSolicitud(multisucursal::leerSolicitud(solicitud).id));
}

bool AccionesMultisucursalPc::sucursalEnEspera(const Json &sucursal) const {
    return estado().sucursalesEnEspera.detenida(llaveSucursal(sucursales::_idSucursalPc(sucursal)));
}

// Finds the waiting list that a row's key belongs to; key and list travel together in FilaEnviada
// because a key means nothing without its list. The result refers into the page's state, so the
// page must still exist.
FilasEnEspera &AccionesMultisucursalPc::enEspera(const FilaEnviada &fila) const {
    switch (fila.lista) {
    case Lista::solicitudes:
        return estado().solicitudesEnEspera;
    case Lista::sucursales:
        return estado().sucursalesEnEspera;
    case Lista::tablero:
        break;
    }
    return estado().filasTableroEnEspera;
}

// Waits for one board write under the busy flag and says how it ended; true
// when the server took it and the board is still shown. The busy flag ends
// with the reply (or, when no answer came, with the read that follows), the
// row's wait only when a later board load replaced it or showed what became
// of a write whose answer never came.
QCoro::Task<bool> AccionesMultisucursalPc::enviarConProcesando(QCoro::Task<ApiService::MapaConEstado> pedido,
                                                               FilaEnviada fila, QString fallo, QString hecho,
                                                               PorConfirmar siNoSeSabe) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    // Row and flag are set before the first wait, so a click handled while the reply is on its way
    // already finds them on.
    enEspera(fila).enviando(fila.llave);
    ponerProcesando(true);
    const ApiService::MapaConEstado envio = co_await pedido;
    // With the page gone its state is gone too, so there is nothing left to release.
    if (!yo || !_pagina)
        co_return false;
    // The row is dealt with before sigue() is asked, because a page that is no longer shown still
    // keeps its waiting rows in the state.
    FilasEnEspera &filas = enEspera(fila);
    // No answer is not a refusal: the server may have carried out the write. The row therefore
    // stays held, so it is not sent twice, and the caller gets false because the reading that
    // follows is done here.
    if (ApiService::_resultadoDesconocido(envio)) {
        filas.sinConfirmar(fila.llave);
        if (!sigue())
            co_return false;
        siNoSeSabe.fila = fila;
        co_await confirmarSinRespuesta(std::move(siNoSeSabe));
        co_return false;
    }
    const Json &respuesta = envio.respuesta;
    // After a success the row waits for the next board load, as until then the board still shows
    // it as it was before the write. After a refusal nothing has changed, so it can be used again
    // at once.
    if (okDe(respuesta))
        filas.esperarCarga(fila.llave, _pagina->ciclo().inventario().siguienteCargaMultisucursal());
    else
        filas.liberar(fila.llave);
    if (!sigue())
        co_return false;
    // The flag falls before the caller reloads, so the other rows can be used during that load,
    // while this one is still held by its own wait.
    ponerProcesando(false);
    if (!okDe(respuesta)) {
        snack(errorDe(respuesta, fallo), true);
        co_return false;
    }
    snack(hecho, false);
    co_return true;
}

// Says that it is not known yet, reads the board again and leaves the row
// off until a load shows the record: the busy flag ends with this read.
QCoro::Task<> AccionesMultisucursalPc::confirmarSinRespuesta(PorConfirmar porConfirmar) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    // Copied first, because porConfirmar is moved into the list below and the notices still need
    // both.
    const QString llave = porConfirmar.fila.llave;
    const sinrespuesta::Escritura escritura = porConfirmar.escritura;
    // Taken before the reload starts, so that this reload already counts, while a load with a
    // lower turn does not.
    porConfirmar.desde = _pagina->ciclo().inventario().siguienteCargaMultisucursal();
    _porConfirmar.append(std::move(porConfirmar));
    SnackBar::showOn(_pagina, sinrespuesta::avisoDesconocido(escritura), QColor(paleta::ambar));
    // The load reports through multisucursalLeido, so alLeerTablero() may take the entry out of
    // the list while this waits.
    co_await recargarTablero();
    if (!yo || !sigue())
        co_return;
    ponerProcesando(false);
    // An entry that is still listed was not settled by that load, so the user is told and the row
    // stays held for a later one. If it is gone, alLeerTablero() has already shown its outcome.
    const bool sinLeer = std::any_of(_porConfirmar.begin(), _porConfirmar.end(),
                                     [&llave](const PorConfirmar &p) { return p.fila.llave == llave; });
    if (sinLeer)
        snack(sinrespuesta::avisoLecturaFallida(escritura), true);
}

// Tries each unconfirmed write against the load that was just read. An entry stays in the list
// while the load's turn is lower than its own, or while its reader gives no outcome because the
// list it needs did not come. With desde at 5, a load of turn 4 is passed over and one of turn 5
// is read.
void AccionesMultisucursalPc::alLeerTablero(const Lectura &lectura) {
    if (!_pagina)
        return;
    for (qsizetype i = 0; i < _porConfirmar.size();) {
        const PorConfirmar &p = _porConfirmar[i];
        const std::optional<Desenlace> desenlace = lectura.turno >= p.desde ? p.leer(lectura) : std::nullopt;
        if (!desenlace) {
            ++i;
            continue;
        }
        // Taking the entry out moves the next one to the same index, so i grows only for entries
        // that stay: when the first of three is settled, the second is looked at next, again at 0.
        // The reference p must not be used after this.
        const PorConfirmar leido = _porConfirmar.takeAt(i);
        enEspera(leido.fila).liberar(leido.fila.llave);
        SnackBar::showOn(_pagina, desenlace->aviso, QColor(desenlace->deshecha ? paleta::ambar : paleta::verde));
        // A write that did not take effect leaves nothing new to load. The reload is started
        // without waiting for it, because this slot only answers a signal.
        if (!desenlace->deshecha && leido.recargarTodoSiHecha)
            tareaVigilada(recargarTodo());
    }
}

// Asks sigue() itself because it runs as a task of its own, started from a slot that does not wait
// for it.
QCoro::Task<> AccionesMultisucursalPc::recargarTodo() {
    if (!sigue())
        co_return;
    auto todo = _pagina->ciclo().cargarTodo();
    co_await todo;
}

// Sends a recommendation to the server as a transfer. It starts only with the page shown, the
// right to manage the chain, no other write running and the row not waiting; if one of these is
// missing it ends without a message.
QCoro::Task<> AccionesMultisucursalPc::prepararTransferenciaBalancePc(Json recomendacion) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        recomendacionEnEspera(recomendacion))
        co_return;
    const multisucursal::Recomendacion r = multisucursal::leerRecomendacion(recomendacion);
    // The three ids and the quantity must be at least 1. A quantity of 0, for example, ends here
    // with a message, before the row is held or anything is sent.
    if (r.sucursalOrigenId < 1 || r.sucursalDestinoId < 1 || r.medicamentoId < 1 || r.cantidad < 1) {
        snack(QStringLiteral("La recomendacion no trae datos completos."), true);
        co_return;
    }
    ApiService::TransferenciaBalanceador transferencia{.cantidad = static_cast<int>(r.cantidad),
                                                       .medicamentoId = r.medicamentoId,
                                                       .notas = r.motivo,
                                                       .sucursalDestinoId = r.sucursalDestinoId,
                                                       .sucursalOrigenId = r.sucursalOrigenId};
    // A transfer the server lists afterwards and not now may be this one.
    const QSet<qint64> antes = multisucursal::idsTransferencias(estado().tableroMultisucursal);
    const QString cual = deRecomendacion(r);
    PorConfirmar siNoSeSabe{
        .escritura = {QStringLiteral("la transferencia ") + cual, QStringLiteral("quedo preparada"), kLecturaTablero},
        .leer = [this, recomendacion, antes, cual,
                 producto = r.producto](const Lectura &l) -> std::optional<Desenlace> {
            if (!l.tablero)
                return std::nullopt;
            // The outcomes differ in how much they claim. With sigue the transfer was not prepared
            // and may be tried again; with hecha it is on the server. With ausente only the
            // recommendation is known to be gone, so the message says no more than that, though
            // the write is not counted as undone.
            switch (multisucursal::recomendacionTrasPreparar(estado().tableroMultisucursal, recomendacion, antes)) {
            case TrasEscritura::sigue:
                return Desenlace{true, QStringLiteral("La transferencia %1 no aparece en el servidor: no se preparo. "
                                                      "Puedes intentarlo de nuevo.")
                                           .arg(cual)};
            case TrasEscritura::hecha:
                return Desenlace{false,
                                 QStringLiteral("La transferencia %1 ya aparece preparada en el servidor.").arg(cual)};
            case TrasEscritura::ausente:
                break;
            }
            return Desenlace{false,
                             QStringLiteral("La recomendacion de %1 ya no aparece en el tablero.").arg(producto)};
        }};
    auto pedido = ApiService::_crearTransferenciaBalanceadorConEstado(std::move(transferencia));
    auto envio = enviarConProcesando(
        std::move(pedido), {Lista::tablero, llaveRecomendacion(recomendacion)}, QStringLiteral("No se pudo preparar."),
        QStringLiteral("Transferencia preparada. Se aplicara al confirmar la recepcion fisica."),
        std::move(siNoSeSabe));
    // True comes back only for a write that the server confirmed. The other endings have already
    // been reported, and an unanswered write has had its board read.
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

// Sends nothing to the server. The recommendation's key joins a set stored per pharmacy, which the
// constructor reads back, so the discard is still there when the page is built again.
void AccionesMultisucursalPc::eliminarRecomendacionBalancePc(const Json &recomendacion) {
    if (!_pagina || !permisos::puedeAdministrarCadenaPc())
        return;
    estado().recomendacionesDescartadas.insert(multisucursal::llaveRecomendacionBalancePc(recomendacion));
    inventario::guardarRecomendacionesDescartadas(ApiService::farmaciaActualId(), estado().recomendacionesDescartadas);
    estado().notificar(Parte::inventario);
    snack(QStringLiteral("Recomendacion eliminada."), false);
}

// Two conditions: the general right to work with the board, and the rule for this one transfer,
// which depends on whether the user manages the chain and on which branch is theirs.
bool AccionesMultisucursalPc::puedeRecibir(const Json &transferencia) {
    return permisos::puedeOperarMultisucursalPc() &&
           multisucursal::puedeRecibirTransferencia(transferencia, permisos::puedeAdministrarCadenaPc(),
                                                    sucursalPropia());
}

QCoro::Task<> AccionesMultisucursalPc::recibirTransferenciaMultisucursalPc(Json transferencia) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !puedeRecibir(transferencia) || estado().procesandoMultisucursal ||
        transferenciaEnEspera(transferencia))
        co_return;
    const multisucursal::Transferencia t = multisucursal::leerTransferencia(transferencia);
    if (t.id <= 0)
        co_return;
    // Reports the transfer's whole quantity as received; there is no partial receipt here.
    auto pedido = ApiService::_actualizarEstadoTransferenciaSucursalConEstado(
        QStringLiteral("recibido"), QStringLiteral("Recibido desde Boticel PC"), t.id, static_cast<int>(t.cantidad));
    auto envio = enviarConProcesando(std::move(pedido), {Lista::tablero, llaveTransferencia(t.id)},
                                     QStringLiteral("No se pudo recibir."),
                                     QStringLiteral("Transferencia recibida y agregada al inventario."),
                                     porConfirmarTransferencia(t.id, QStringLiteral("la recepcion")));
    if (!co_await envio || !yo)
        co_return;
    // A receipt adds to the stock, so the whole dashboard is loaded, and the board after it. A
    // cancellation moves no stock and loads only the board again.
    auto todo = _pagina->ciclo().cargarTodo();
    co_await todo;
    if (!yo || !sigue())
        co_return;
    co_await recargarTablero();
}

// Cancels a pending transfer after a question. The server is sent the state "cancelado", without a
// quantity, so this is a change of state like the receipt and uses the same call.
QCoro::Task<> AccionesMultisucursalPc::eliminarTransferenciaMultisucursalPc(Json transferencia) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        transferenciaEnEspera(transferencia))
        co_return;
    const multisucursal::Transferencia t = multisucursal::leerTransferencia(transferencia);
    if (t.id <= 0)
        co_return;
    PreguntaConfirmacion pregunta{.titulo = QStringLiteral("Eliminar transferencia"),
                                  .texto =
                                      QStringLiteral("Se cancelara la transferencia pendiente sin mover inventario."),
                                  .textoSi = QStringLiteral("Eliminar"),
                                  .textoNo = QStringLiteral("No"),
                                  .destructiva = true};
    auto pregunta_ = preguntarConfirmacion(_pagina, std::move(pregunta));
    const bool si = co_await pregunta_;
    // Another action may have started while the question was open.
    if (!si || !yo || !sigue() || estado().procesandoMultisucursal || transferenciaEnEspera(transferencia))
        co_return;
    auto pedido = ApiService::_actualizarEstadoTransferenciaSucursalConEstado(
        QStringLiteral("cancelado"), QStringLiteral("Cancelada desde Boticel PC"), t.id);
    auto envio = enviarConProcesando(std::move(pedido), {Lista::tablero, llaveTransferencia(t.id)},
                                     QStringLiteral("No se pudo eliminar."), QStringLiteral("Transferencia eliminada."),
                                     porConfirmarTransferencia(t.id, QStringLiteral("la cancelacion")));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

// Opens the dialog for a new request and waits until it closes. The sending runs beside that wait,
// started by the dialog's signal, and gets the dialog as a QPointer because it can be gone before
// the reply comes.
QCoro::Task<> AccionesMultisucursalPc::mostrarSolicitudMultisucursalPcDialog() {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeOperarMultisucursalPc())
        co_return;
    const qint64 base = _pagina->ciclo().inventario()._sucursalBaseMultisucursalPcId();
    auto *dialogo =
        new SolicitudProductoDialogo(sucursales::_sucursalesUnicasPc(estado().listaSucursales), base, _pagina);
    const QPointer<SolicitudProductoDialogo> vivo(dialogo);
    connect(dialogo, &SolicitudProductoDialogo::enviarPulsado, this, [this, vivo] { enviarSolicitud(vivo); });
    auto espera = abrirYEsperar(dialogo);
    co_await espera;
}

// Sends what the dialog holds while it stays open. It does not use enviarConProcesando(), since a
// new request has no row to hold yet; the dialog's own enviando() keeps a second press from
// sending it again.
QCoro::Task<> AccionesMultisucursalPc::enviarSolicitud(QPointer<SolicitudProductoDialogo> vivo) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!vivo || vivo->enviando() || !sigue())
        co_return;
    ApiService::SolicitudMultisucursal solicitud = vivo->solicitud();
    // An incomplete request leaves the dialog open as typed, so that it can be completed.
    if (solicitud.sucursalSolicitanteId <= 0 || solicitud.productoNombre.isEmpty() || solicitud.cantidad <= 0) {
        snack(QStringLiteral("Completa sucursal, producto y cantidad."), true);
        co_return;
    }
    vivo->setEnviando(true);
    auto pedido = ApiService::crearSolicitudMultisucursal(std::move(solicitud));
    const Json respuesta = co_await pedido;
    if (!yo || !sigue())
        co_return;
    if (vivo)
        vivo->setEnviando(false);
    if (okDe(respuesta) && vivo) {
        vivo->accept();
        snack(QStringLiteral("Solicitud enviada al administrador."), false);
        co_await recargarTablero();
        co_return;
    }
    snack(errorDe(respuesta, QStringLiteral("No se pudo crear solicitud.")), true);
}

// Gives the branch that is to supply a request. When the request already names one, it comes back
// without a dialog. A result of 0 means that nothing was chosen or that the page is no longer
// shown, and the caller then stops.
QCoro::Task<qint64> AccionesMultisucursalPc::seleccionarSucursalOrigenSolicitudPc(Json solicitud) {
    const multisucursal::Solicitud s = multisucursal::leerSolicitud(solicitud);
    if (s.sucursalOrigenId > 0)
        co_return s.sucursalOrigenId;
    if (!sigue())
        co_return 0;
    Json candidatos = Json::array();
    // The branch that asks is not offered as its own source: with branches 1, 2 and 3 active and a
    // request from 2, the choice is between 1 and 3.
    for (const Json &sucursal : sucursales::_sucursalesActivasPc(estado().listaSucursales)) {
        if (sucursales::_idSucursalPc(sucursal) != s.sucursalSolicitanteId)
            candidatos.push_back(sucursal);
    }
    auto *dialogo = new SucursalOrigenDialogo(candidatos, _pagina);
    const QPointer<SucursalOrigenDialogo> vivo(dialogo);
    // Read before the dialog is deleted.
    qint64 elegida = 0;
    // The variable lives in the coroutine's frame, which remains while it waits below, so the slot
    // can write to it by reference.
    connect(dialogo, &QDialog::accepted, dialogo, [&elegida, dialogo] { elegida = dialogo->elegida(); });
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    co_return resultado == QDialog::Accepted ? elegida : qint64{0};
}

QCoro::Task<> AccionesMultisucursalPc::aprobarSolicitudMultisucursalPc(Json solicitud) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        solicitudEnEspera(solicitud))
        co_return;
    auto eleccion = seleccionarSucursalOrigenSolicitudPc(solicitud);
    const qint64 origen = co_await eleccion;
    // The earlier conditions are tested again because the choice of a branch can keep a dialog
    // open, and another action may have started or held this row meanwhile.
    if (origen <= 0 || !yo || !sigue() || estado().procesandoMultisucursal || solicitudEnEspera(solicitud))
        co_return;
    const multisucursal::Solicitud s = multisucursal::leerSolicitud(solicitud);
    // The approval also asks for the transfer to be created, from the chosen branch and for the
    // whole quantity requested.
    ApiService::CambioEstadoSolicitud cambio{.crearTransferencia = true,
                                             .estado = QStringLiteral("aprobada"),
                                             .notasAdmin = QStringLiteral("Aprobada desde Boticel PC"),
                                             .solicitudId = s.id,
                                             .cantidadAprobada = static_cast<int>(s.cantidad),
                                             .sucursalOrigenId = origen};
    auto pedido = ApiService::_cambiarEstadoSolicitudMultisucursalConEstado(std::move(cambio));
    auto envio = enviarConProcesando(
        std::move(pedido), {Lista::solicitudes, llaveSolicitud(s.id)}, QStringLiteral("No se pudo aprobar."),
        QStringLiteral("Solicitud aprobada. La transferencia quedo preparada."),
        porConfirmarSolicitud(s.id, QStringLiteral("la aprobacion"), QStringLiteral("quedo registrada")));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

QCoro::Task<> AccionesMultisucursalPc::rechazarSolicitudMultisucursalPc(Json solicitud) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        solicitudEnEspera(solicitud))
        co_return;
    const multisucursal::Solicitud s = multisucursal::leerSolicitud(solicitud);
    // A rejection asks for no transfer, so neither a source branch nor a quantity goes with it.
    ApiService::CambioEstadoSolicitud cambio{.crearTransferencia = false,
                                             .estado = QStringLiteral("rechazada"),
                                             .notasAdmin = QStringLiteral("Rechazada desde Boticel PC"),
                                             .solicitudId = s.id};
    auto pedido = ApiService::_cambiarEstadoSolicitudMultisucursalConEstado(std::move(cambio));
    auto envio = enviarConProcesando(
        std::move(pedido), {Lista::solicitudes, llaveSolicitud(s.id)}, QStringLiteral("No se pudo rechazar."),
        QStringLiteral("Solicitud rechazada."),
        porConfirmarSolicitud(s.id, QStringLiteral("el rechazo"), QStringLiteral("quedo registrado")));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

// Serves the receipt and the cancellation alike, because either one ends the pending state. A
// transfer still listed as pending means that the write did not take. Otherwise the message says
// only that it is no longer pending, since this reading does not show which of the two ended it.
AccionesMultisucursalPc::PorConfirmar AccionesMultisucursalPc::porConfirmarTransferencia(qint64 id, QString accion) {
    return {
        .escritura = {QStringLiteral("%1 de la transferencia #%2").arg(accion).arg(id),
                      QStringLiteral("quedo registrada"), kLecturaTablero},
        .leer = [this, id, accion](const Lectura &l) -> std::optional<Desenlace> {
            if (!l.tablero)
                return std::nullopt;
            if (multisucursal::transferenciaTrasEscritura(estado().tableroMultisucursal, id) == TrasEscritura::sigue)
                return Desenlace{true, QStringLiteral("La transferencia #%1 sigue pendiente en el servidor: %2 no se "
                                                      "registro. Puedes intentarlo de nuevo.")
                                           .arg(id)
                                           .arg(accion)};
            return Desenlace{false,
                             QStringLiteral("La transferencia #%1 ya no aparece pendiente en el servidor.").arg(id)};
        },
        // A receipt moves stock: read as after one the server confirmed.
        .recargarTodoSiHecha = accion == QLatin1String("la recepcion"),
    };
}

// The closing phrase is passed in because it must agree with the action's gender: "la aprobacion"
// goes with "quedo registrada", but "el rechazo" with "quedo registrado".
AccionesMultisucursalPc::PorConfirmar AccionesMultisucursalPc::porConfirmarSolicitud(qint64 id, QString accion,
                                                                                     QString quedo) {
    return {
        .escritura = {QStringLiteral("%1 de la solicitud #%2").arg(accion).arg(id), quedo,
                      QStringLiteral("las solicitudes")},
        .leer = [this, id, accion](const Lectura &l) -> std::optional<Desenlace> {
            if (!l.solicitudes)
                return std::nullopt;
            QString estadoLeido;
            // estadoLeido carries the state found on the server into the message, which therefore
            // names what was read and not what was sent.
            switch (multisucursal::solicitudTrasDecision(estado().solicitudesMultisucursal, id, &estadoLeido)) {
            case TrasEscritura::sigue:
                return Desenlace{true, QStringLiteral("La solicitud #%1 sigue pendiente en el servidor: %2 no se "
                                                      "registro. Puedes intentarlo de nuevo.")
                                           .arg(id)
                                           .arg(accion)};
            case TrasEscritura::hecha:
                return Desenlace{
                    false,
                    QStringLiteral("La solicitud #%1 ya aparece como %2 en el servidor.").arg(id).arg(estadoLeido)};
            case TrasEscritura::ausente:
                break;
            }
            return Desenlace{false, QStringLiteral("La solicitud #%1 ya no aparece pendiente en el servidor.").arg(id)};
        },
    };
}

QCoro::Task<> AccionesMultisucursalPc::alternarSucursalActivaPc(Json sucursal) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        sucursalEnEspera(sucursal))
        co_return;
    const qint64 id = lectores::_entero(json::campo(sucursal, "id"));
    if (id <= 0)
        co_return;
    // The state before the write decides everything below: the request, the wording and what a
    // later reading is compared with. For an active branch the request deactivates it, antes is
    // "activa" and despues is "inactiva".
    const bool activa = sucursales::_sucursalActivaPc(sucursal);
    const QString nombre = sucursales::_nombreSucursalPc(sucursal);
    const QString accion = activa ? QStringLiteral("la desactivacion") : QStringLiteral("la activacion");
    const QString antes = activa ? QStringLiteral("activa") : QStringLiteral("inactiva");
    const QString despues = activa ? QStringLiteral("inactiva") : QStringLiteral("activa");
    PorConfirmar siNoSeSabe{
        .escritura = {QStringLiteral("%1 de la sucursal %2").arg(accion, nombre), QStringLiteral("quedo registrada"),
                      QStringLiteral("las sucursales")},
        .leer = [this, id, activa, nombre, accion, antes, despues](const Lectura &l) -> std::optional<Desenlace> {
            // Only a load that brought the branches can settle this; after any other the entry
            // waits on.
            if (!l.sucursales)
                return std::nullopt;
            // Gets the state from before the write, so that a branch still in it can be told from
            // one that has changed.
            switch (multisucursal::sucursalTrasActivacion(estado().listaSucursales, id, activa)) {
            case TrasEscritura::sigue:
                return Desenlace{true, QStringLiteral("La sucursal %1 sigue %2 en el servidor: %3 no se registro. "
                                                      "Puedes intentarlo de nuevo.")
                                           .arg(nombre, antes, accion)};
            case TrasEscritura::hecha:
                return Desenlace{false,
                                 QStringLiteral("La sucursal %1 ya aparece %2 en el servidor.").arg(nombre, despues)};
            case TrasEscritura::ausente:
                break;
            }
            return Desenlace{false, QStringLiteral("La sucursal %1 ya no aparece en el servidor.").arg(nombre)};
        },
        .recargarTodoSiHecha = true,
    };
    auto pedido = activa ? ApiService::_desactivarSucursalConEstado(id) : ApiService::_activarSucursalConEstado(id);
    auto envio = enviarConProcesando(
        std::move(pedido), {Lista::sucursales, llaveSucursal(id)}, QStringLiteral("No se pudo actualizar."),
        activa ? QStringLiteral("Sucursal desactivada.") : QStringLiteral("Sucursal activada."), std::move(siNoSeSabe));
    if (!co_await envio || !yo)
        co_return;
    // A branch switched on or off matters beyond the board, so everything is loaded first.
    auto todo = _pagina->ciclo().cargarTodo();
    co_await todo;
    // The user may have moved to another section during the full load, and then the board is not
    // read again.
    if (!yo || !sigue() || estado().seccionActual != PcSection::multisucursal)
        co_return;
    co_await recargarTablero();
}
