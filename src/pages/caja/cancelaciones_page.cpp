/*
 * Lists recent sales and cancels or returns them under the configured rules. cargar reads the
 * rules and the sales, and redibujar rebuilds the body from the members, one card per sale. A
 * card's buttons start ejecutarAccion, which checks the rules, asks for a reason and sends the
 * request; when no clear answer comes back, confirmarSinRespuesta asks the server for that sale.
 * Replies can land out of order, so each read takes a turn before it is sent and _leidaEn keeps
 * the turn of the copy held. _procesando and _sinConfirmar hold the sales that must not be sent
 * again yet.
 */
#include "pages/caja/cancelaciones_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "core/reloj.h"
#include "pages/caja/detalle_venta_page.h"
#include "pages/caja/reglas_cancelacion_page.h"
#include "services/almacenes/config_sync_service.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_usuario_actual.h"
#include "services/api/api_ventas.h"
#include "services/sesion/permisos_pc.h"
#include "venta/registro_venta.h"
#include "venta/reglas_cancelacion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The key under which cargar asks the configuration service for the cancellation rules.
const QString kModulo = QStringLiteral("cancelaciones_devoluciones");

QWidget *chipRegla(iconos::Icono icono, const QString &texto, QRgb color) {
    auto *chip = new QWidget;
    auto *linea = new QHBoxLayout(chip);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->addWidget(iconos::etiqueta(icono, QColor::fromRgba(color), 18));
    QLabel *etiqueta = caja::texto(texto, 13, color, true);
    etiqueta->setObjectName(QStringLiteral("chipRegla"));
    linea->addWidget(etiqueta, 1);
    return chip;
}

} // namespace

// The page starts with the default rules, so the rules card and the buttons have something to read
// before the configuration arrives. The header buttons are made for the base class and found again
// by their object names, which must match in both places.
CancelacionesOperacionPage::CancelacionesOperacionPage(QWidget *parent)
    : caja::PaginaRegistros(
          QStringLiteral("Cancelaciones"),
          {caja::accionEncabezado(iconos::actualizar, QStringLiteral("Actualizar"), QStringLiteral("accionActualizar")),
           caja::accionEncabezado(iconos::configuracion, QStringLiteral("Configuracion"),
                                  QStringLiteral("accionConfiguracion"))},
          parent),
      _reglas(venta::reglasCancelacionPorDefecto()) {
    setObjectName(QStringLiteral("cancelacionesOperacionPage"));
    connect(botonAccion(QStringLiteral("accionActualizar")), &QPushButton::clicked, this, [this] { tareaVigilada(cargar()); });
    QPushButton *configuracion = botonAccion(QStringLiteral("accionConfiguracion"));
    // The rules decide who may cancel: only who may configure changes them.
    configuracion->setVisible(puedeEditarReglas());
    connect(configuracion, &QPushButton::clicked, this, [this] { tareaVigilada(abrirReglas()); });
    redibujar();
    tareaVigilada(cargar());
}

// Blank text and the literal word "null" count as missing. For example, " Ana " gives "Ana", while
// "  " and "null" give the fallback.
QString CancelacionesOperacionPage::texto(const Json &valor, const QString &fallback) {
    const QString t = json::textoDe(valor).trimmed();
    return t.isEmpty() || t == QLatin1String("null") ? fallback : t;
}

double CancelacionesOperacionPage::totalVenta(const Json &venta) {
    if (!venta.is_object())
        return 0.0;
    bool ok = false;
    const double n = json::textoDe(json::campo(venta, "total"), QStringLiteral("0")).trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0.0;
}

// Reads the flag from the current rules at each call, so the cards and the checks in
// ejecutarAccion follow the same set after a reload.
bool CancelacionesOperacionPage::regla(const char *clave) const {
    return venta::banderaRegistro(json::campo(_reglas, clave), true);
}

// Looks only at the list, not at the focused sale, because cargar needs to know whether the
// server's reply itself held the sale.
bool CancelacionesOperacionPage::enLista(qint64 ventaId) const {
    return std::any_of(_ventas.begin(), _ventas.end(), [ventaId](const Json &v) {
        return v.is_object() && lectores::_entero(json::campo(v, "id")) == ventaId;
    });
}

// The list's copy wins over the focused one, and an empty object means that the page holds no such
// sale. The result is a copy, so it stays valid when _ventas is replaced during a wait.
Json CancelacionesOperacionPage::ventaDe(qint64 ventaId) const {
    for (const Json &v : _ventas) {
        if (v.is_object() && lectores::_entero(json::campo(v, "id")) == ventaId)
            return v;
    }
    // ventaEnfocadaId gives 0 when nothing is focused, so without the test for a positive id a
    // search for 0 would match and return a null value.
    if (ventaId > 0 && ventaEnfocadaId() == ventaId)
        return _ventaEnfocada;
    return Json::object();
}

bool CancelacionesOperacionPage::puedeEditarReglas() {
    return permisos::puedeConfigurarPc();
}

// Reads the rules first and the sales next, then merges the reply with what the page already
// knows. After each wait it stops if the page is gone or a later load has begun, so of two
// overlapping loads only the last one writes its result.
QCoro::Task<> CancelacionesOperacionPage::cargar() {
    _cargando = true;
    redibujar();
    const QPointer<CancelacionesOperacionPage> yo(this);
    const quint64 turno = _turnos.tomar();
    // `turno` only tells whether this is still the latest load. `lectura` orders this read against
    // the single-sale reads and the marks made after a cancellation. Both are taken before the
    // first wait, so whatever happens meanwhile has a later turn.
    const sinrespuesta::Turno lectura = sinrespuesta::tomarTurno();
    Json defaults = venta::reglasCancelacionPorDefecto();
    const Json modulo = co_await ConfigSyncService::obtenerModulo(std::move(defaults), kModulo);
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    const ApiService::ListaApi ventas = co_await ApiService::obtenerHistorialVentas(kLimiteVentas);
    if (!yo || !_turnos.esUltimo(turno))
        co_return;
    const Json &datos = json::campo(modulo, "data");
    // A reply without a rules object brings back the defaults instead of keeping the rules of an
    // earlier load.
    _reglas = datos.is_object() ? datos : venta::reglasCancelacionPorDefecto();
    // The merge works on a separate list, because ventaDe must still find the old copies in
    // _ventas until the loop ends.
    Json lista = ventas.filas;
    for (Json &v : lista) {
        if (!v.is_object())
            continue;
        const qint64 id = lectores::_entero(json::campo(v, "id"));
        // For example, this load has turn 5 and sale 40 is cancelled at turn 6 while the reply is
        // on its way. The reply may still show the sale as active; since 6 is greater than 5, the
        // marked copy replaces that row.
        if (_leidaEn.value(id) > lectura) {
            // Read after this list was asked for: the newer copy stays.
            if (const Json reciente = ventaDe(id); !reciente.empty())
                v = reciente;
        } else {
            _leidaEn.insert(id, lectura);
        }
    }
    _ventas = std::move(lista);
    // A sale whose last request got no answer is offered again only as the
    // server now shows it.
    QList<qint64> porConsultar;
    // keys() returns a separate list, so removing entries from _sinConfirmar does not disturb the
    // loop.
    for (const qint64 id : _sinConfirmar.keys()) {
        // The list settles a doubt only if it was read well, holds the sale and was asked for
        // after the doubt began. A list of turn 5 says nothing about a request left unanswered at
        // turn 7, so that sale is asked for on its own below.
        if (ventas.ok && enLista(id) && lectura > _sinConfirmar.value(id))
            _sinConfirmar.remove(id);
        else
            porConsultar << id;
    }
    // The spinner goes before the single reads start, so the list can be used while they run. The
    // sales still in doubt keep their buttons disabled through _sinConfirmar.
    _cargando = false;
    redibujar();
    for (const qint64 id : porConsultar) {
        const std::optional<Json> leida = co_await consultarVenta(id);
        if (!yo)
            co_return;
        if (leida)
            redibujar();
    }
}

// Gives three kinds of result: an empty string when the rules ask for no reason, nothing when the
// dialog is closed without continuing, and otherwise the trimmed text. `tipo` is taken by value
// because the coroutine still needs it after the caller's argument may be gone.
QCoro::Task<std::optional<QString>> CancelacionesOperacionPage::pedirMotivo(QString tipo, qint64 ventaId) {
    if (!regla("pedir_motivo"))
        co_return QString();
    auto *dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("dialogoMotivo"));
    auto *cuerpo = new QWidget;
    auto *lineas = new QVBoxLayout(cuerpo);
    lineas->setContentsMargins(0, 0, 0, 0);
    const QString deLaVenta = descripcionVenta(ventaId);
    if (!deLaVenta.isEmpty()) {
        QLabel *cual = caja::texto(deLaVenta, 13, paleta::textoGris, true);
        cual->setObjectName(QStringLiteral("motivoVenta"));
        lineas->addWidget(cual);
    }
    auto *campo = new QPlainTextEdit;
    campo->setObjectName(QStringLiteral("campoMotivo"));
    campo->setPlaceholderText(QStringLiteral("Describe el motivo"));
    // Room for three lines of text plus 16 for the margins: with a line spacing of 17 the field is
    // 67 high.
    campo->setFixedHeight(campo->fontMetrics().lineSpacing() * 3 + 16);
    lineas->addWidget(campo);
    QVBoxLayout *columna =
        columnaDialogoDesplazable(dialogo,
                                  tipo == QLatin1String("devolucion") ? QStringLiteral("Motivo de devolucion")
                                                                      : QStringLiteral("Motivo de cancelacion"),
                                  cuerpo, 420, 300);
    auto *cerrar = botonDialogo(QStringLiteral("Cerrar"), QStringLiteral("motivoCerrar"), false, dialogo);
    auto *continuar = botonDialogo(QStringLiteral("Continuar"), QStringLiteral("motivoContinuar"), true, dialogo);
    continuar->setDefault(true);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(cerrar);
    botones->addWidget(continuar);
    columna->addLayout(botones);
    connect(cerrar, &QPushButton::clicked, dialogo, &QDialog::reject);
    connect(continuar, &QPushButton::clicked, dialogo, &QDialog::accept);
    // Read before the dialog is deleted.
    QString motivo;
    // Trimming makes a reason of only spaces empty, and ejecutarAccion then refuses it when a
    // reason is required.
    connect(dialogo, &QDialog::accepted, dialogo, [&motivo, campo] { motivo = campo->toPlainText().trimmed(); });
    const int resultado = co_await abrirYEsperar(dialogo);
    if (resultado != QDialog::Accepted)
        co_return std::nullopt;
    co_return motivo;
}

// Runs one cancellation or return from the tap to its outcome. Everything that can refuse it comes
// before the request; after the request there are three ways on: unknown result, success, or an
// error told by the server.
QCoro::Task<> CancelacionesOperacionPage::ejecutarAccion(QString tipo, qint64 ventaId) {
    // A sale whose request is on its way, or that reads as cancelled or
    // returned, is not sent again.
    if (ventaId <= 0 || _procesando.contains(ventaId) || _sinConfirmar.contains(ventaId) ||
        venta::ventaRegistroCancelada(ventaDe(ventaId)))
        co_return;
    if (regla("requiere_admin") && !ApiService::esAdmin()) {
        avisar(QStringLiteral("Requiere autorizacion de administrador."), paleta::rojo);
        co_return;
    }
    if (tipo == QLatin1String("cancelacion") && !regla("permitir_cancelaciones")) {
        avisar(QStringLiteral("Las cancelaciones estan desactivadas."), paleta::rojo);
        co_return;
    }
    if (tipo == QLatin1String("devolucion") && !regla("permitir_devoluciones")) {
        avisar(QStringLiteral("Las devoluciones estan desactivadas."), paleta::rojo);
        co_return;
    }
    // The deadline is worked out again with the present time, because the card's buttons were set
    // when it was drawn and the term may have run out since.
    if (const QString fuera = venta::fueraDePlazo(_reglas, ventaDe(ventaId), tipo, reloj::ahora()); !fuera.isEmpty()) {
        avisar(fuera, paleta::rojo);
        co_return;
    }
    const QPointer<CancelacionesOperacionPage> yo(this);
    // No value means that the user closed the dialog, and the action ends without a notice. An
    // empty string is a valid answer when the rules ask for no reason.
    const std::optional<QString> motivo = co_await pedirMotivo(tipo, ventaId);
    if (!yo || !motivo)
        co_return;
    if (regla("pedir_motivo") && motivo->trimmed().isEmpty()) {
        avisar(QStringLiteral("Indica el motivo para continuar."), paleta::rojo);
        co_return;
    }
    // Tested again because the dialog was a wait: another action on the same sale may have been
    // sent in the meantime, and this one would be a second request.
    if (_procesando.contains(ventaId) || _sinConfirmar.contains(ventaId))
        co_return;
    // Marked and redrawn before the request leaves, so that the sale's buttons are disabled while
    // it is on its way.
    _procesando.insert(ventaId);
    redibujar();
    const ApiService::MapaConEstado envio = co_await ApiService::_cancelarVentaConEstado(*motivo, tipo, ventaId);
    if (!yo)
        co_return;
    // The sale stays in _procesando on this path; confirmarSinRespuesta takes it out once its own
    // query has ended.
    if (ApiService::_resultadoDesconocido(envio)) {
        co_await confirmarSinRespuesta(ventaId, tipo);
        co_return;
    }
    _procesando.remove(ventaId);
    const Json &respuesta = envio.respuesta;
    const bool ok = ApiService::okVerdadero(respuesta);
    if (ok) {
        avisar(json::textoDe(json::campo(respuesta, "message"), QStringLiteral("Operacion realizada")), paleta::verde);
        // The reloaded list may not hold this sale: it must not come back as active.
        marcarAnulada(ventaId, tipo, *motivo);
        // This load takes a later turn than the mark just made, so if the server's list holds the
        // sale, its row replaces the local mark.
        co_await cargar();
    } else {
        avisar(json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo procesar la solicitud")),
               paleta::rojo);
        // Needed to enable the buttons again after the refusal; on success cargar does the
        // redrawing.
        redibujar();
    }
}

// Settles a request whose outcome is unknown by reading the sale once. The sale is entered as
// unconfirmed first, and consultarVenta takes it out when it stores the server's copy.
QCoro::Task<> CancelacionesOperacionPage::confirmarSinRespuesta(qint64 ventaId, QString tipo) {
    const QPointer<CancelacionesOperacionPage> yo(this);
    const QString accion = tipo == QLatin1String("devolucion") ? QStringLiteral("la devolucion")
                                                                : QStringLiteral("la cancelacion");
    // The turn tells when the doubt began, and cargar accepts only a list asked for after it as an
    // answer.
    _sinConfirmar.insert(ventaId, sinrespuesta::tomarTurno());
    avisar(QStringLiteral("Sin respuesta del servidor: aun no se sabe si %1 de la venta #%2 quedo registrada. "
                          "Consultando la venta...")
               .arg(accion)
               .arg(ventaId),
           paleta::ambar);
    const std::optional<Json> leida = co_await consultarVenta(ventaId);
    if (!yo)
        co_return;
    // Released only after the query, so the sale is never free between the lost answer and the
    // check. If the query failed, it remains in _sinConfirmar and stays blocked until a later
    // load.
    _procesando.remove(ventaId);
    if (!leida) {
        avisar(QStringLiteral("Sin respuesta del servidor y no se pudo consultar la venta #%1: aun no se sabe si %2 "
                              "quedo registrada. Actualiza antes de intentarlo de nuevo.")
                   .arg(ventaId)
                   .arg(accion),
               paleta::rojo);
    } else if (venta::ventaRegistroCancelada(*leida)) {
        avisar(QStringLiteral("La venta #%1 ya aparece como %2 en el servidor.")
                   .arg(ventaId)
                   .arg(texto(json::campo(*leida, "estado"), QStringLiteral("cancelada"))),
               paleta::verde);
    } else {
        avisar(QStringLiteral("La venta #%1 sigue activa en el servidor: %2 no se registro. Puedes intentarlo de "
                              "nuevo.")
                   .arg(ventaId)
                   .arg(accion),
               paleta::ambar);
    }
    redibujar();
}

// Reads one sale and puts it in place of the copies held. No value means that the page is gone,
// the reply was not good or it held no sale; in those cases nothing stored has changed and a doubt
// about the sale remains.
QCoro::Task<std::optional<Json>> CancelacionesOperacionPage::consultarVenta(qint64 ventaId) {
    const QPointer<CancelacionesOperacionPage> yo(this);
    // Taken before the request, so a read or mark that starts during the wait counts as newer than
    // this reply.
    const sinrespuesta::Turno lectura = sinrespuesta::tomarTurno();
    const Json detalle = co_await ApiService::obtenerDetalleVenta(ventaId);
    if (!yo)
        co_return std::nullopt;
    Json venta = lectores::_map(json::campo(detalle, "venta"));
    if (!ApiService::okVerdadero(detalle) || venta.empty())
        co_return std::nullopt;
    if (_leidaEn.value(ventaId) > lectura) {
        // A read that started later already landed: its copy tells the sale's state.
        if (Json reciente = ventaDe(ventaId); !reciente.empty())
            co_return reciente;
    } else {
        _leidaEn.insert(ventaId, lectura);
    }
    // The page finds its copies by id. A reply without one would overwrite them with a sale that
    // ventaDe, enLista and the card's buttons could no longer match.
    if (json::campo(venta, "id").is_null())
        venta["id"] = ventaId;
    // This replaces copies but adds none: a sale that is neither listed nor focused reaches the
    // caller only through the return value.
    ponerVenta(ventaId, venta);
    _sinConfirmar.remove(ventaId);
    co_return venta;
}

// A sale can be held twice, as a row of the list and as the focused sale. Changes go through here
// so that both copies stay equal and neither shows an older state.
void CancelacionesOperacionPage::cadaCopia(qint64 ventaId, const std::function<void(Json &)> &cambio) {
    for (Json &v : _ventas) {
        if (v.is_object() && lectores::_entero(json::campo(v, "id")) == ventaId)
            cambio(v);
    }
    if (ventaEnfocadaId() == ventaId)
        cambio(_ventaEnfocada);
}

void CancelacionesOperacionPage::ponerVenta(qint64 ventaId, const Json &venta) {
    cadaCopia(ventaId, [&venta](Json &v) { v = venta; });
}

// Records an accepted operation in the copies held, without waiting for the server to show it.
void CancelacionesOperacionPage::marcarAnulada(qint64 ventaId, const QString &tipo, const QString &motivo) {
    // Newer than any read already on its way.
    _leidaEn.insert(ventaId, sinrespuesta::tomarTurno());
    cadaCopia(ventaId, [&](Json &v) {
        v["cancelada"] = true;
        // `cancelada` is set for both kinds and `estado` tells them apart: "devolucion" gives
        // "devuelta", and any other kind gives "cancelada". The reason is written only when it is
        // not blank, so an earlier one is not erased.
        v["estado"] = tipo == QLatin1String("devolucion") ? "devuelta" : "cancelada";
        if (!motivo.trimmed().isEmpty())
            v["cancelacion_motivo"] = motivo;
    });
}

// The permission is tested again here because the button's visibility was set once, when the page
// was built. The load afterwards brings in rules that may have changed on the other page.
QCoro::Task<> CancelacionesOperacionPage::abrirReglas() {
    PageHost *host = PageHost::of(this);
    if (!host || !puedeEditarReglas())
        co_return;
    const QPointer<CancelacionesOperacionPage> yo(this);
    co_await host->pushAndWait(new CancelacionesDevolucionesPage);
    if (yo)
        co_await cargar();
}

// The sale may have changed while its detail was open, so everything is read again on return,
// provided the page still exists.
QCoro::Task<> CancelacionesOperacionPage::abrirDetalle(qint64 ventaId) {
    PageHost *host = PageHost::of(this);
    if (!host)
        co_return;
    const QPointer<CancelacionesOperacionPage> yo(this);
    co_await host->pushAndWait(new DetalleVentaPage(ventaId));
    if (yo)
        co_await cargar();
}

// Shows the rules in force as text; it is built anew at each redraw, so it changes together with
// the buttons that obey the same rules.
QWidget *CancelacionesOperacionPage::tarjetaReglas() {
    const bool cancelaciones = regla("permitir_cancelaciones");
    const bool devoluciones = regla("permitir_devoluciones");
    const bool admin = regla("requiere_admin");
    const bool stock = regla("regresar_stock");
    QLabel *limites = caja::texto(QStringLiteral("Cancelar hasta %1 h | Devolver hasta %2 dias")
                                      .arg(venta::horasCancelacion(_reglas))
                                      .arg(venta::diasDevolucion(_reglas)),
                                  13, paleta::textoOscuro, true);
    limites->setObjectName(QStringLiteral("limitesReglas"));
    Tarjeta *carta = caja::tarjeta(
        {chipRegla(iconos::cancelar,
                   cancelaciones ? QStringLiteral("Cancelaciones: activas")
                                 : QStringLiteral("Cancelaciones: desactivadas"),
                   cancelaciones ? paleta::verde : paleta::rojo),
         chipRegla(iconos::devolucion,
                   devoluciones ? QStringLiteral("Devoluciones: activas")
                                : QStringLiteral("Devoluciones: desactivadas"),
                   devoluciones ? paleta::verde : paleta::rojo),
         chipRegla(iconos::catalogo,
                   admin ? QStringLiteral("Requiere administrador") : QStringLiteral("Permite cajero autorizado"),
                   admin ? paleta::ambar : paleta::azul),
         chipRegla(iconos::inventarioSucursal,
                   stock ? QStringLiteral("Regresa stock automaticamente") : QStringLiteral("No regresa stock"),
                   stock ? paleta::verde : paleta::pizarra),
         limites});
    carta->setObjectName(QStringLiteral("tarjetaReglas"));
    return carta;
}

// Keeps a sale to be shown first, even when the recent list does not hold it. It is stored apart
// from _ventas, so a reload of the list does not drop it.
void CancelacionesOperacionPage::enfocarVenta(const Json &venta) {
    _ventaEnfocada = lectores::_map(venta);
    redibujar();
}

// 0 stands for no focused sale, and callers compare against it or ask for a positive id.
qint64 CancelacionesOperacionPage::ventaEnfocadaId() const {
    return _ventaEnfocada.is_null() ? 0 : lectores::_entero(json::campo(_ventaEnfocada, "id"));
}

QString CancelacionesOperacionPage::descripcionVenta(qint64 ventaId) const {
    if (ventaId <= 0)
        return {};
    const Json venta = ventaDe(ventaId);
    QString descripcion = QStringLiteral("Venta #%1").arg(ventaId);
    // ventaDe gives an empty object for a sale that is not held. The id then does not match and
    // only the number is shown, such as "Venta #52", instead of a made-up total and customer.
    if (lectores::_entero(json::campo(venta, "id")) == ventaId) {
        descripcion += QStringLiteral(" - ") + lectores::_dinero(totalVenta(venta)) + QStringLiteral(" - ") +
                       texto(json::campo(venta, "cliente_nombre"), QStringLiteral("Cliente general"));
    }
    return descripcion;
}

// Rebuilds the whole body from the members and keeps no card from before. Any change to the rules,
// the sales, _procesando or _sinConfirmar therefore shows only after a call to this.
void CancelacionesOperacionPage::redibujar() {
    QList<QWidget *> piezas{
        new ZQSectionTitle(QStringLiteral("Operacion"),
                           QStringLiteral("Cancela ventas o registra devoluciones segun tus reglas.")),
        tarjetaReglas(),
        new ZQSectionTitle(QStringLiteral("Ventas recientes"),
                           QStringLiteral("Selecciona una venta para cancelar o devolver."))};
    // While loading, the sales already held are hidden too, so no action starts from a card that
    // is about to be replaced.
    if (_cargando) {
        piezas << caja::girando();
    } else if (_ventas.empty() && _ventaEnfocada.is_null()) {
        piezas << new dashboard::EmptyState(iconos::recibo, QString(),
                                            QStringLiteral("No hay ventas recientes para mostrar."));
    } else {
        // The sale this page was opened for comes first, as the list has it
        // when it is there.
        const qint64 enfocada = ventaEnfocadaId();
        if (enfocada > 0)
            piezas << tarjetaVenta(ventaDe(enfocada));
        // The latest the page asked for, also when the reply holds more.
        const std::size_t mostradas = std::min<std::size_t>(_ventas.size(), kLimiteVentas);
        for (std::size_t i = 0; i < mostradas; ++i) {
            // Skips the row already shown on top. With no focused sale every row passes, also one
            // whose id reads as 0, which would otherwise match the 0 that means none.
            if (enfocada <= 0 || lectores::_entero(json::campo(_ventas[i], "id")) != enfocada)
                piezas << tarjetaVenta(_ventas[i]);
        }
    }
    ponerCuerpo(piezas);
}

// Builds one card from the sale and the state of this moment. Its buttons do not change by
// themselves; the next redraw makes new ones.
QWidget *CancelacionesOperacionPage::tarjetaVenta(const Json &venta) {
    bool idOk = false;
    // The whole text must be a number: " 52 " gives 52, while "52a" or a missing id gives 0, and
    // the card is then shown without usable actions.
    qint64 id = json::textoDe(json::campo(venta, "id"), QStringLiteral("0")).trimmed().toLongLong(&idOk);
    if (!idOk)
        id = 0;
    const bool cancelada = venta::ventaRegistroCancelada(venta);
    // A card without a usable id stays busy: no request can go for it.
    const bool ocupada = id <= 0 || _procesando.contains(id) || _sinConfirmar.contains(id);
    const bool pasaAdmin = !regla("requiere_admin") || ApiService::esAdmin();
    // One reading of the clock serves both deadlines, so cancelling and returning are judged at
    // the same moment.
    const QDateTime ahora = reloj::ahora();
    const QString fueraCancelar = venta::fueraDePlazo(_reglas, venta, QStringLiteral("cancelacion"), ahora);
    const QString fueraDevolver = venta::fueraDePlazo(_reglas, venta, QStringLiteral("devolucion"), ahora);

    auto *cabeza = new QWidget;
    auto *linea = new QHBoxLayout(cabeza);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(12);
    linea->addWidget(cancelada ? caja::insignia(iconos::bloquear, paleta::rojo)
                               : caja::insignia(iconos::recibo, paleta::azul));
    auto *datos = new QVBoxLayout;
    QLabel *titulo = caja::texto(QStringLiteral("Venta #%1").arg(id), 15, paleta::textoOscuro, true);
    titulo->setObjectName(QStringLiteral("tituloVenta"));
    datos->addWidget(titulo);
    auto *sub =
        new EtiquetaRecortada(texto(json::campo(venta, "fecha"), QStringLiteral("Sin fecha")) + QStringLiteral(" - ") +
                                  texto(json::campo(venta, "cliente_nombre"), QStringLiteral("Cliente general")),
                              2);
    sub->setColor(QColor::fromRgba(paleta::textoGris));
    datos->addWidget(sub);
    linea->addLayout(datos, 1);
    linea->addWidget(caja::texto(lectores::_dinero(totalVenta(venta)), 15, paleta::textoOscuro, true, false), 0,
                     Qt::AlignTop);

    QList<QWidget *> piezas{cabeza};
    if (cancelada) {
        QLabel *estado =
            caja::texto(QStringLiteral("Estado: ") + texto(json::campo(venta, "estado"), QStringLiteral("activa")), 13,
                        paleta::rojo, true);
        estado->setObjectName(QStringLiteral("estadoVenta"));
        piezas << estado;
    }
    if (regla("requiere_admin") && !ApiService::esAdmin() && !cancelada) {
        QLabel *aviso =
            caja::texto(QStringLiteral("Requiere administrador para cancelar o devolver."), 13, paleta::ambar, true);
        aviso->setObjectName(QStringLiteral("avisoAdmin"));
        piezas << aviso;
    }
    // During confirmarSinRespuesta the sale is in both sets. The notice waits until _procesando
    // lets it go, so it does not ask for a reload while the page is still querying.
    if (_sinConfirmar.contains(id) && !_procesando.contains(id)) {
        QLabel *aviso = caja::texto(QStringLiteral("Resultado sin confirmar: actualiza para consultar la venta en el "
                                                   "servidor antes de intentarlo de nuevo."),
                                    13, paleta::ambar, true);
        aviso->setObjectName(QStringLiteral("avisoSinConfirmar"));
        piezas << aviso;
    }
    QStringList plazos;
    // Each operation has its own term, so there may be no line, one or two, with cancelling first.
    // A sale past only its cancelling term shows one line and can still be returned.
    for (const QString &fuera : {fueraCancelar, fueraDevolver}) {
        if (!fuera.isEmpty())
            plazos << fuera;
    }
    if (!cancelada && !plazos.isEmpty()) {
        QLabel *plazo = caja::texto(plazos.join(QLatin1Char('\n')), 13, paleta::ambar, true);
        plazo->setObjectName(QStringLiteral("avisoPlazo"));
        piezas << plazo;
    }

    auto *detalle = new QPushButton(QStringLiteral("Detalle"));
    detalle->setObjectName(QStringLiteral("botonDetalle"));
    darEstiloSecundario(detalle);
    iconos::ponerEn(detalle, iconos::recibo, QColor::fromRgba(paleta::azul), 18);
    auto *devolver = new QPushButton(QStringLiteral("Devolver"));
    devolver->setObjectName(QStringLiteral("botonDevolver"));
    darEstiloSecundario(devolver);
    if (_procesando.contains(id)) {
        // The progress ring stands where the icon would be, 12 from the left edge, and the stretch
        // keeps it there.
        auto *dentro = new QHBoxLayout(devolver);
        dentro->setContentsMargins(12, 0, 0, 0);
        dentro->addWidget(new IndicadorProgreso(16));
        dentro->addStretch(1);
    } else {
        iconos::ponerEn(devolver, iconos::devolucion, QColor::fromRgba(paleta::azul), 18);
    }
    // All conditions must hold at once. The tooltip carries the deadline message, and is empty
    // when the term is not the obstacle.
    devolver->setEnabled(!cancelada && regla("permitir_devoluciones") && pasaAdmin && !ocupada &&
                         fueraDevolver.isEmpty());
    devolver->setToolTip(fueraDevolver);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar venta"));
    cancelar->setObjectName(QStringLiteral("botonCancelar"));
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 10px; "
                                           "padding: 8px; font-weight: bold; } QPushButton:disabled { background: "
                                           "#FCA5A5; }"));
    // Same test as for returning, but with its own rule and its own term, so one button can be
    // enabled while the other is not.
    cancelar->setEnabled(!cancelada && regla("permitir_cancelaciones") && pasaAdmin && !ocupada &&
                         fueraCancelar.isEmpty());
    cancelar->setToolTip(fueraCancelar);
    // The handlers keep only the id, not the sale, so ejecutarAccion looks up the copy held at the
    // time of the click.
    connect(detalle, &QPushButton::clicked, this, [this, id] { tareaVigilada(abrirDetalle(id)); });
    connect(devolver, &QPushButton::clicked, this,
            [this, id] { tareaVigilada(ejecutarAccion(QStringLiteral("devolucion"), id)); });
    connect(cancelar, &QPushButton::clicked, this,
            [this, id] { tareaVigilada(ejecutarAccion(QStringLiteral("cancelacion"), id)); });
    piezas << dashboard::_buttonPair(detalle, devolver) << cancelar;

    Tarjeta *carta = caja::tarjeta(piezas);
    carta->setObjectName(QStringLiteral("venta_%1").arg(id));
    if (cancelada)
        carta->setBorde(QColor::fromRgba(paleta::rojo));
    return carta;
}
