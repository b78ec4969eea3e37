/*
 * Interprets the day's register summary, whose values may come under several names, and runs the
 * closing of the register. The free functions turn the summary into typed values, while
 * CorteCajaPc reads it from the server and sends the closing. A closing first uploads offline
 * sales, then asks the user, sends the request and reads the summary again. If the outcome is
 * unknown, `_sinConfirmar` blocks another closing until a summary requested after that moment
 * settles it.
 */
#include "venta/corte_caja.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "services/api/api_llamada.h"
#include "services/api/api_respuesta.h"
#include "services/api/api_ventas.h"
#include "services/sesion/permisos_pc.h"
#include "venta/registro_venta.h"
#include "venta/ventas_hoy.h"

#include <QDateTime>
#include <QPointer>

namespace venta {

using lectores::_texto;

namespace {

// Lower case lets the callers look for "cerr" alone, which matches "Cerrada" as well as "CERRADO".
QString estadoCorte(const Json &resumen) {
    return _texto(_valorCorte(resumen, {"estado", "estatus", "estado_caja"})).toLower();
}

const Json &idCorte(const Json &resumen) { return _valorCorte(resumen, {"corte_id", "id"}); }

} // namespace

// The order of `claves` is the priority: the first key with a value that is not null wins. The
// result is a reference, so the summary must outlive its use.
const Json &_valorCorte(const Json &resumen, std::initializer_list<const char *> claves) {
    return json::primeroNoNulo(resumen, claves);
}

qint64 ventasCorte(const Json &resumen) {
    return lectores::_entero(
        _valorCorte(resumen, {"ventas", "total_ventas_count", "numero_ventas", "cantidad_ventas", "ventas_count"}));
}

Dinero totalCorte(const Json &resumen) {
    return Dinero::leer(_valorCorte(resumen, {"total", "total_ventas", "monto_total", "ventas_total", "ingresos"}));
}

Dinero efectivoResumenCorte(const Json &resumen) {
    return Dinero::leer(_valorCorte(resumen, {"efectivo", "total_efectivo"}));
}

// Text is taken out directly because dump() would keep its quotes; a numeric id such as 15 goes
// through dump() and becomes "15".
QString corteIdCorte(const Json &resumen) {
    const Json &id = idCorte(resumen);
    if (id.is_null())
        return {};
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
}

// Any one sign is enough: the state text, one of the flags, or an id of at least 1. A summary
// without a state but with corte_id 4 counts as closed.
bool cajaCerradaHoyPc(const Json &resumen) {
    if (estadoCorte(resumen).contains(QLatin1String("cerr")))
        return true;
    for (const char *clave : {"caja_cerrada", "cerrado", "existe_corte", "ya_cerrada"}) {
        const Json &v = json::campo(resumen, clave);
        if (banderaRegistro(v))
            return true;
    }
    const Json &id = idCorte(resumen);
    return !id.is_null() && lectores::_entero(id) >= 1;
}

// Not the plain opposite of cajaCerradaHoyPc(): the closing id and the closed flags are not looked
// at, and a summary that says nothing counts as open.
bool cajaAbierta(const Json &resumen) {
    if (estadoCorte(resumen).contains(QLatin1String("cerr")))
        return false;
    const Json &abierta = _valorCorte(resumen, {"caja_abierta", "abierta", "activa"});
    return abierta.is_null() || lectores::_bool(abierta, true);
}

QString horaAperturaCaja(const Json &resumen) {
    const QString texto =
        _texto(_valorCorte(resumen, {"hora_apertura", "apertura", "fecha_apertura", "created_at"})).trimmed();
    if (texto.isEmpty())
        return QStringLiteral("-");
    QDateTime momento = QDateTime::fromString(texto, Qt::ISODateWithMs);
    // Text that does not parse is shown as it came. So is a bare date: it would parse as midnight
    // and appear as an opening hour nobody recorded.
    if (!momento.isValid() || !texto.contains(QLatin1Char(':')))
        return texto;
    // A zone in the text names a moment; the register's opening is read on this PC's clock.
    if (momento.timeSpec() != Qt::LocalTime)
        momento = momento.toLocalTime();
    return fechas::_horaCorta(momento);
}

QString cajeroCaja(const Json &resumen, const QString &usuarioActual) {
    const QString cajero = _texto(_valorCorte(resumen, {"cajero", "cajero_nombre", "usuario_nombre", "usuario"}));
    if (!cajero.isEmpty())
        return cajero;
    return usuarioActual.isEmpty() ? QStringLiteral("Administrador") : usuarioActual;
}

// The summary's cash is used only when above zero. Otherwise it is added up from the day's sales
// whose method contains "efect": 100 in "Efectivo" and 50 by card give 100.
Dinero efectivoCaja(const Json &resumen, const Json &ventasHoyLista) {
    const Dinero delResumen = efectivoResumenCorte(resumen);
    if (delResumen > Dinero())
        return delResumen;
    Dinero efectivo;
    for (const Json &v : lectores::_lista(ventasHoyLista)) {
        if (metodoPagoVenta(v).toLower().contains(QLatin1String("efect")))
            efectivo += montoVenta(v);
    }
    return efectivo;
}

QString avisoCorteGuardado(const Json &resumen) {
    const QString id = corteIdCorte(resumen);
    QString aviso = QStringLiteral("El corte del dia ya fue guardado.");
    if (!id.isEmpty())
        aviso += QStringLiteral(" Corte #") + id;
    return aviso;
}

CorteCajaPc::CorteCajaPc(CamposCorte campos, QObject *parent) : QObject(parent), _campos(campos) {}

bool CorteCajaPc::mostrado() const { return !sigueMostrado || sigueMostrado(); }

void CorteCajaPc::avisar(const QString &texto, Tono tono) const {
    if (mensaje)
        mensaje(texto, tono);
}

void CorteCajaPc::rehacer() const {
    if (notificar)
        notificar();
}

// Built once and shared, so the notices about an unconfirmed closing all describe the action in
// the same words.
const sinrespuesta::Escritura &escrituraCorteCaja() {
    static const sinrespuesta::Escritura cierre{QStringLiteral("el corte de caja de hoy"),
                                                QStringLiteral("quedo registrado"), QStringLiteral("el resumen de hoy")};
    return cierre;
}

// Starts with a blank line because it is appended to the confirmation question; with nothing
// pending it adds no text.
QString avisoVentasOfflineSinEnviar(qsizetype pendientes) {
    if (pendientes <= 0)
        return {};
    return QStringLiteral("\n\nHay ") + QString::number(pendientes) +
           QStringLiteral(" venta(s) offline sin enviar al servidor; el corte no las incluira.");
}

QString CorteCajaPc::textoConfirmacion(qsizetype ventasOfflinePendientes) {
    return QStringLiteral("Seguro que quieres cerrar la caja? Se guardara el corte del dia.") +
           avisoVentasOfflineSinEnviar(ventasOfflinePendientes);
}

// Returns true whenever a good reply came, even if a newer summary was already in place, and false
// when the read failed or the dashboard is gone.
QCoro::Task<bool> CorteCajaPc::leerResumen() {
    const QPointer<CorteCajaPc> yo(this);
    // Taken before the request leaves, so summaries are ordered by when they were asked for, not
    // by when their replies arrive.
    const sinrespuesta::Turno turno = sinrespuesta::tomarTurno();
    auto pedido = ApiService::obtenerResumenCorteCajaHoy();
    const Json respuesta = co_await pedido;
    if (!yo || !mostrado() || !ApiService::okVerdadero(respuesta))
        co_return false;
    // An older summary than the one in place lands nothing; the one in
    // place, newer still, tells what this one would.
    const bool nueva = _campos.lecturaResumen.aterrizar(turno);
    if (nueva) {
        const Json &resumen = json::campo(respuesta, "resumen");
        // A good reply without a summary object lands as an empty object, so the field still holds
        // something the readers can search.
        _campos.resumenCorteHoy = resumen.is_object() ? resumen : Json::object();
    }
    // With the doubt noted at, say, turn 5, a read from turn 4 may show the register as it was
    // before the closing and decides nothing; one from turn 6 does.
    const bool decide = _sinConfirmar && turno > _sinConfirmarDesde;
    if (decide) {
        _sinConfirmar = false;
        _campos.cerrandoCaja = false;
        if (cajaCerradaHoyPc(_campos.resumenCorteHoy))
            avisar(QStringLiteral("La caja de hoy ya fue cerrada."), Tono::exito);
        else
            avisar(sinrespuesta::avisoNoRegistrada(QStringLiteral("El resumen de hoy muestra la caja abierta"),
                                                   escrituraCorteCaja().accion),
                   Tono::aviso);
    }
    if (nueva || decide)
        rehacer();
    co_return true;
}

QCoro::Task<> CorteCajaPc::cargarResumenCortePc() {
    if (!permisos::puedeCorteCajaPc())
        co_return;
    co_await leerResumen();
}

QCoro::Task<> CorteCajaPc::cerrarCajaPc() {
    if (!permisos::puedeCorteCajaPc()) {
        avisar(QStringLiteral("No tienes permiso para cerrar caja."), Tono::error);
        co_return;
    }
    // After an unknown outcome this also stops a new attempt, until leerResumen() clears the flag.
    if (_campos.cerrandoCaja || _sinConfirmar)
        co_return;
    if (cajaCerradaHoyPc(_campos.resumenCorteHoy)) {
        avisar(QStringLiteral("La caja de hoy ya fue cerrada."), Tono::exito);
        co_await cargarResumenCortePc();
        co_return;
    }
    const QPointer<CorteCajaPc> yo(this);
    // Sales still on this PC would be missing from the day's closing.
    if (!lectores::_lista(_campos.colaVentasOffline).empty() && sincronizarVentasOffline) {
        // On during the upload to turn away a second press, and off again before the question,
        // since the user may decline.
        _campos.cerrandoCaja = true;
        rehacer();
        auto envio = sincronizarVentasOffline();
        co_await envio;
        if (!yo || !mostrado())
            co_return;
        _campos.cerrandoCaja = false;
        rehacer();
    }
    // Counted after the upload, so it holds what is really left, refused rows included.
    const auto pendientes = static_cast<qsizetype>(lectores::_lista(_campos.colaVentasOffline).size());
    // Without a `confirmar` hook this stays false and the register is not closed.
    bool acepta = false;
    if (confirmar) {
        QString pregunta = textoConfirmacion(pendientes);
        auto respuestaUsuario = confirmar(std::move(pregunta));
        acepta = co_await respuestaUsuario;
    }
    // `cerrandoCaja` is tested again because another closing may have started while the question
    // was open.
    if (!yo || !mostrado() || !acepta || _campos.cerrandoCaja)
        co_return;

    _campos.cerrandoCaja = true;
    rehacer();
    const QString notas = observaciones ? observaciones().trimmed() : QString();
    auto pedido = ApiService::_cerrarCajaConEstado(notas);
    const ApiService::MapaConEstado envio = co_await pedido;
    if (!yo || !mostrado())
        co_return;
    if (ApiService::_resultadoDesconocido(envio)) {
        // The register may have closed: never offered again blind.
        _sinConfirmar = true;
        // Taken after the reply, so reads already under way cannot settle the doubt.
        // `cerrandoCaja` stays on as well; a failed read leaves both flags for a later one to
        // clear.
        _sinConfirmarDesde = sinrespuesta::tomarTurno();
        avisar(sinrespuesta::avisoDesconocido(escrituraCorteCaja()), Tono::aviso);
        if (!co_await leerResumen() && yo && mostrado())
            avisar(sinrespuesta::avisoLecturaFallida(escrituraCorteCaja()), Tono::error);
        co_return;
    }
    const Json &respuesta = envio.respuesta;
    _campos.cerrandoCaja = false;
    rehacer();

    if (ApiService::okVerdadero(respuesta)) {
        avisar(QStringLiteral("Corte de caja guardado."), Tono::exito);
        // The ticket carries what the server saved; the figures shown are
        // only the fallback when it cannot be read.
        co_await leerResumen();
        if (!yo || !mostrado())
            co_return;
        if (imprimirResumenCorte) {
            auto impresion = imprimirResumenCorte();
            co_await impresion;
        }
        if (!yo || !mostrado())
            co_return;
        // Reached only after a saved closing, so notes typed for a failed one are kept for the
        // next try.
        if (limpiarObservaciones)
            limpiarObservaciones();
        if (cargarTodo) {
            auto carga = cargarTodo();
            co_await carga;
        }
        co_return;
    }
    const QString error = _texto(json::campo(respuesta, "error"));
    // A closing that already exists is treated as done, whether the server names its id or only
    // says so in the error text. The summary is then read again so the screen catches up.
    if (!json::campo(respuesta, "corte_existente_id").is_null() || error.toLower().contains(QLatin1String("ya existe"))) {
        avisar(QStringLiteral("La caja de hoy ya fue cerrada."), Tono::exito);
        co_await cargarResumenCortePc();
        co_return;
    }
    avisar(error.isEmpty() ? QStringLiteral("No se pudo cerrar caja.") : error, Tono::error);
}

} // namespace venta
