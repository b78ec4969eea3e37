#pragma once

// Where a sale is cancelled or its products returned: the rules in force
// (from the "cancelaciones_devoluciones" settings module) and the latest
// sales, each with its detail, return and cancel actions. The page applies
// the rules on cancelling, returning, the administrator, the reason and the
// time limits; it only shows the stock rule.

#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "pages/caja/piezas_registros.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

class CancelacionesOperacionPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit CancelacionesOperacionPage(QWidget *parent = nullptr);

    static constexpr int kLimiteVentas = 80;

    bool cargando() const { return _cargando; }
    // A request for that sale is on its way; each keeps its own card busy.
    bool procesando(qint64 ventaId) const { return _procesando.contains(ventaId); }
    // The last request for that sale got no answer and the server has not
    // yet shown the sale since: its actions stay off.
    bool sinConfirmar(qint64 ventaId) const { return _sinConfirmar.contains(ventaId); }
    const Json &reglas() const { return _reglas; }
    const Json &ventas() const { return _ventas; }

    QCoro::Task<> cargar();
    // `tipo` is "cancelacion" or "devolucion".
    QCoro::Task<> ejecutarAccion(QString tipo, qint64 ventaId);
    // The reason typed, an empty text when none is asked for, none when the
    // dialog was closed. The dialog names the sale it is for.
    QCoro::Task<std::optional<QString>> pedirMotivo(QString tipo, qint64 ventaId = 0);
    // Opened from a sale's detail: that sale first, whether or not it is
    // among the latest.
    void enfocarVenta(const Json &venta);
    qint64 ventaEnfocadaId() const;
    // "Venta #31 - $45.00 - Cliente general", or empty for an unknown sale.
    QString descripcionVenta(qint64 ventaId) const;

    static QString texto(const Json &valor, const QString &fallback);
    static double totalVenta(const Json &venta);

private:
    void redibujar();
    QWidget *tarjetaReglas();
    QWidget *tarjetaVenta(const Json &venta);
    bool regla(const char *clave) const;
    // The sale of that id as drawn: from the loaded list, else the one this
    // page was opened for; an empty map when none.
    Json ventaDe(qint64 ventaId) const;
    bool enLista(qint64 ventaId) const;
    // Every copy of that sale the page holds becomes `venta`.
    void ponerVenta(qint64 ventaId, const Json &venta);
    // The server said it is done: every copy held reads so.
    void marcarAnulada(qint64 ventaId, const QString &tipo, const QString &motivo);
    // Every copy the page holds of that sale: its list entry and the one the detail handed over.
    void cadaCopia(qint64 ventaId, const std::function<void(Json &)> &cambio);
    // Reads the sale from the server and holds it as read; none when it
    // could not be read. A read that a newer one overtook lands nothing and
    // answers the copy held.
    QCoro::Task<std::optional<Json>> consultarVenta(qint64 ventaId);
    // After a request without an answer: what the server shows decides.
    QCoro::Task<> confirmarSinRespuesta(qint64 ventaId, QString tipo);
    // Who may open the rules page from here.
    static bool puedeEditarReglas();
    QCoro::Task<> abrirReglas();
    QCoro::Task<> abrirDetalle(qint64 ventaId);

    bool _cargando = true;
    QSet<qint64> _procesando;
    // By the turn the outcome became unknown in: only a read that started
    // later shows what became of it.
    QHash<qint64, sinrespuesta::Turno> _sinConfirmar;
    TurnosCarga _turnos;
    Json _reglas;
    Json _ventas = Json::array();
    Json _ventaEnfocada; // null: none
    // Each read of the server (list or one sale) takes its turn when it
    // starts (core/escritura_sin_respuesta); a sale's copy remembers the
    // turn of the read it came from, so an older read arriving later does
    // not land over it.
    QHash<qint64, sinrespuesta::Turno> _leidaEn;
};
