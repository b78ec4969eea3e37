#pragma once

// Today's cash-closing summary as the screens read it, and the closing of
// today's register. The summary's keys vary between server versions, so every
// figure is the first present of a list of alternative keys.

#include "core/dinero.h"
#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "venta/selecciones_venta.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

namespace venta {

// The value of the first key present with a non-null value; null when none.
const Json &_valorCorte(const Json &resumen, std::initializer_list<const char *> claves);

qint64 ventasCorte(const Json &resumen);
Dinero totalCorte(const Json &resumen);
Dinero efectivoResumenCorte(const Json &resumen);
// The closing id as the summary gives it; empty when there is none.
QString corteIdCorte(const Json &resumen);

// The one reading of "closed" for the dashboard's panel and the closing
// page: a state text containing "cerr", any of "caja_cerrada", "cerrado",
// "existe_corte", "ya_cerrada" reading true (banderaRegistro), or a closing
// id of at least 1.
bool cajaCerradaHoyPc(const Json &resumen);
bool cajaAbierta(const Json &resumen);
// A time with a zone is shown in local time; without a time, the text as
// written; "-" when there is none.
QString horaAperturaCaja(const Json &resumen);
// The summary's cashier, else `usuarioActual`, else "Administrador".
QString cajeroCaja(const Json &resumen, const QString &usuarioActual);
// The summary's cash when above 0, else the sum of today's sales paid in
// cash (0 when none was).
Dinero efectivoCaja(const Json &resumen, const Json &ventasHoyLista);
// What a closing question adds when offline sales still wait: the count and
// that the closing leaves them out; empty when none wait.
QString avisoVentasOfflineSinEnviar(qsizetype pendientes);
// "El corte del dia ya fue guardado." with the closing id when there is one.
QString avisoCorteGuardado(const Json &resumen);

// The closing of today's register as the messages of a closing whose answer
// never came name it (core/escritura_sin_respuesta).
const sinrespuesta::Escritura &escrituraCorteCaja();

struct CamposCorte {
    Json &resumenCorteHoy;
    bool &cerrandoCaja;
    const Json &colaVentasOffline;
    // The turn of the read that put resumenCorteHoy in place, shared with
    // every other read of it (the full load's).
    sinrespuesta::UltimaLectura &lecturaResumen;
};

class CorteCajaPc final : public QObject {
    Q_OBJECT
public:
    explicit CorteCajaPc(CamposCorte campos, QObject *parent = nullptr);

    // Each hook left unset does nothing (sigueMostrado: as long as this
    // lives; confirmar: declines).
    std::function<bool()> sigueMostrado;
    std::function<void()> notificar;
    std::function<void(const QString &, Tono)> mensaje;
    // The closing's question with its text; true for "Cerrar caja".
    std::function<QCoro::Task<bool>(QString texto)> confirmar;
    // Sends the offline queue before a closing; never raises.
    std::function<QCoro::Task<>()> sincronizarVentasOffline;
    // Prints the closing ticket from `resumenCorteHoy` and the notes.
    std::function<QCoro::Task<>()> imprimirResumenCorte;
    std::function<QCoro::Task<>()> cargarTodo;
    std::function<QString()> observaciones;
    std::function<void()> limpiarObservaciones;

    static QString textoConfirmacion(qsizetype ventasOfflinePendientes);

    QCoro::Task<> cargarResumenCortePc();
    QCoro::Task<> cerrarCajaPc();

private:
    bool mostrado() const;
    void avisar(const QString &texto, Tono tono) const;
    void rehacer() const;
    // Reads the summary again; false when the reply was not ok. A summary
    // asked for before a newer one landed lands nothing. A closing whose
    // answer never came is settled by the first summary that comes of those
    // asked for after it: an older one shows the register as it was.
    QCoro::Task<bool> leerResumen();

    CamposCorte _campos;
    // The last closing sent got no answer of the server: it stays off
    // (cerrandoCaja) until a summary shows whether the register closed.
    bool _sinConfirmar = false;
    sinrespuesta::Turno _sinConfirmarDesde = 0;
};

} // namespace venta
