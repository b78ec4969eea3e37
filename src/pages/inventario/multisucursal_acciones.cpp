#include "pages/inventario/multisucursal_acciones.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"
#include "core/tablero_multisucursal.h"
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

#include <utility>

namespace {

using Parte = PcDashboardPageState::Parte;

// The reply's "error" text, else the action's fallback.
QString errorDe(const Json &respuesta, const QString &fallback) {
    return lectores::_texto(json::campo(respuesta, "error"), fallback);
}

bool okDe(const Json &respuesta) {
    return json::campo(respuesta, "ok").is_boolean() && json::campo(respuesta, "ok").get<bool>();
}

qint64 sucursalPropia() {
    const qint64 propia = permisos::sucursalUsuarioPcId();
    return propia > 0 ? propia : ApiService::sucursalActualId();
}

// The rows' keys in their FilasEnEspera. Receiving and cancelling share the
// transfer's, approving and rejecting the request's.
QString llaveRecomendacion(const Json &recomendacion) {
    return QStringLiteral("recomendacion|") + multisucursal::llaveRecomendacionBalancePc(recomendacion);
}

QString llaveTransferencia(qint64 id) {
    return QStringLiteral("transferencia|") + QString::number(id);
}

QString llaveSolicitud(qint64 id) {
    return QString::number(id);
}

} // namespace

AccionesMultisucursalPc::AccionesMultisucursalPc(PcDashboardPage &pagina) : QObject(&pagina), _pagina(&pagina) {
    setObjectName(QStringLiteral("accionesMultisucursalPc"));
    estado().recomendacionesDescartadas += inventario::leerRecomendacionesDescartadas(ApiService::farmaciaActualId());
}

AccionesMultisucursalPc &accionesMultisucursalPc(PcDashboardPage &pagina) {
    if (auto *acciones = pagina.findChild<AccionesMultisucursalPc *>(QStringLiteral("accionesMultisucursalPc"),
                                                                     Qt::FindDirectChildrenOnly))
        return *acciones;
    return *new AccionesMultisucursalPc(pagina);
}

bool AccionesMultisucursalPc::sigue() const {
    return _pagina && _pagina->ciclo().sigueMostrado();
}

PcDashboardPageState &AccionesMultisucursalPc::estado() const {
    return _pagina->estado();
}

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

FilasEnEspera &AccionesMultisucursalPc::enEspera(const FilaEnviada &fila) const {
    return fila.solicitud ? estado().solicitudesEnEspera : estado().filasTableroEnEspera;
}

// Waits for one board write under the busy flag and says how it ended; true
// when the server took it and the board is still shown. The busy flag ends
// with the reply, the row's wait only when a later board load replaced it.
QCoro::Task<bool> AccionesMultisucursalPc::enviarConProcesando(QCoro::Task<Json> pedido, FilaEnviada fila,
                                                               QString fallo, QString hecho) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    enEspera(fila).enviando(fila.llave);
    ponerProcesando(true);
    const Json respuesta = co_await pedido;
    if (!yo || !_pagina)
        co_return false;
    FilasEnEspera &filas = enEspera(fila);
    if (okDe(respuesta))
        filas.esperarCarga(fila.llave, _pagina->ciclo().inventario().siguienteCargaMultisucursal());
    else
        filas.liberar(fila.llave);
    if (!sigue())
        co_return false;
    ponerProcesando(false);
    if (!okDe(respuesta)) {
        snack(errorDe(respuesta, fallo), true);
        co_return false;
    }
    snack(hecho, false);
    co_return true;
}

QCoro::Task<> AccionesMultisucursalPc::prepararTransferenciaBalancePc(Json recomendacion) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!sigue() || !permisos::puedeAdministrarCadenaPc() || estado().procesandoMultisucursal ||
        recomendacionEnEspera(recomendacion))
        co_return;
    const multisucursal::Recomendacion r = multisucursal::leerRecomendacion(recomendacion);
    if (r.sucursalOrigenId < 1 || r.sucursalDestinoId < 1 || r.medicamentoId < 1 || r.cantidad < 1) {
        snack(QStringLiteral("La recomendacion no trae datos completos."), true);
        co_return;
    }
    ApiService::TransferenciaBalanceador transferencia{.cantidad = static_cast<int>(r.cantidad),
                                                       .medicamentoId = r.medicamentoId,
                                                       .notas = r.motivo,
                                                       .sucursalDestinoId = r.sucursalDestinoId,
                                                       .sucursalOrigenId = r.sucursalOrigenId};
    auto pedido = ApiService::crearTransferenciaBalanceador(std::move(transferencia));
    auto envio = enviarConProcesando(
        std::move(pedido), {false, llaveRecomendacion(recomendacion)}, QStringLiteral("No se pudo preparar."),
        QStringLiteral("Transferencia preparada. Se aplicara al confirmar la recepcion fisica."));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

void AccionesMultisucursalPc::eliminarRecomendacionBalancePc(const Json &recomendacion) {
    if (!_pagina || !permisos::puedeAdministrarCadenaPc())
        return;
    estado().recomendacionesDescartadas.insert(multisucursal::llaveRecomendacionBalancePc(recomendacion));
    inventario::guardarRecomendacionesDescartadas(ApiService::farmaciaActualId(), estado().recomendacionesDescartadas);
    estado().notificar(Parte::inventario);
    snack(QStringLiteral("Recomendacion eliminada."), false);
}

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
    auto pedido = ApiService::actualizarEstadoTransferenciaSucursal(
        QStringLiteral("recibido"), QStringLiteral("Recibido desde Boticel PC"), t.id, static_cast<int>(t.cantidad));
    auto envio =
        enviarConProcesando(std::move(pedido), {false, llaveTransferencia(t.id)}, QStringLiteral("No se pudo recibir."),
                            QStringLiteral("Transferencia recibida y agregada al inventario."));
    if (!co_await envio || !yo)
        co_return;
    auto todo = _pagina->ciclo().cargarTodo();
    co_await todo;
    if (!yo || !sigue())
        co_return;
    co_await recargarTablero();
}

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
    auto pedido = ApiService::actualizarEstadoTransferenciaSucursal(QStringLiteral("cancelado"),
                                                                    QStringLiteral("Cancelada desde Boticel PC"), t.id);
    auto envio =
        enviarConProcesando(std::move(pedido), {false, llaveTransferencia(t.id)},
                            QStringLiteral("No se pudo eliminar."), QStringLiteral("Transferencia eliminada."));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}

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

QCoro::Task<> AccionesMultisucursalPc::enviarSolicitud(QPointer<SolicitudProductoDialogo> vivo) {
    const QPointer<AccionesMultisucursalPc> yo(this);
    if (!vivo || vivo->enviando() || !sigue())
        co_return;
    ApiService::SolicitudMultisucursal solicitud = vivo->solicitud();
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

QCoro::Task<qint64> AccionesMultisucursalPc::seleccionarSucursalOrigenSolicitudPc(Json solicitud) {
    const multisucursal::Solicitud s = multisucursal::leerSolicitud(solicitud);
    if (s.sucursalOrigenId > 0)
        co_return s.sucursalOrigenId;
    if (!sigue())
        co_return 0;
    Json candidatos = Json::array();
    for (const Json &sucursal : sucursales::_sucursalesActivasPc(estado().listaSucursales)) {
        if (sucursales::_idSucursalPc(sucursal) != s.sucursalSolicitanteId)
            candidatos.push_back(sucursal);
    }
    auto *dialogo = new SucursalOrigenDialogo(candidatos, _pagina);
    const QPointer<SucursalOrigenDialogo> vivo(dialogo);
    // Read before the dialog is deleted.
    qint64 elegida = 0;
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
    if (origen <= 0 || !yo || !sigue() || estado().procesandoMultisucursal || solicitudEnEspera(solicitud))
        co_return;
    const multisucursal::Solicitud s = multisucursal::leerSolicitud(solicitud);
    ApiService::CambioEstadoSolicitud cambio{.crearTransferencia = true,
                                             .estado = QStringLiteral("aprobada"),
                                             .notasAdmin = QStringLiteral("Aprobada desde Boticel PC"),
                                             .solicitudId = s.id,
                                             .cantidadAprobada = static_cast<int>(s.cantidad),
                                             .sucursalOrigenId = origen};
    auto pedido = ApiService::cambiarEstadoSolicitudMultisucursal(std::move(cambio));
    auto envio =
        enviarConProcesando(std::move(pedido), {true, llaveSolicitud(s.id)}, QStringLiteral("No se pudo aprobar."),
                            QStringLiteral("Solicitud aprobada. La transferencia quedo preparada."));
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
    ApiService::CambioEstadoSolicitud cambio{.crearTransferencia = false,
                                             .estado = QStringLiteral("rechazada"),
                                             .notasAdmin = QStringLiteral("Rechazada desde Boticel PC"),
                                             .solicitudId = s.id};
    auto pedido = ApiService::cambiarEstadoSolicitudMultisucursal(std::move(cambio));
    auto envio = enviarConProcesando(std::move(pedido), {true, llaveSolicitud(s.id)},
                                     QStringLiteral("No se pudo rechazar."), QStringLiteral("Solicitud rechazada."));
    if (!co_await envio || !yo)
        co_return;
    co_await recargarTablero();
}
