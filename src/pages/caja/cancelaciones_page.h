#pragma once

// Where a sale is cancelled or its products returned: the rules in force
// (from the "cancelaciones_devoluciones" settings module) and the latest
// sales, each with its detail, return and cancel actions. The page applies
// the rules on cancelling, returning, the administrator, the reason and the
// time limits; it only shows the stock rule.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

class CancelacionesOperacionPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit CancelacionesOperacionPage(QWidget *parent = nullptr);

    static constexpr int kLimiteVentas = 80;

    bool cargando() const { return _cargando; }
    // A request for that sale is on its way; each keeps its own card busy.
    bool procesando(qint64 ventaId) const { return _procesando.contains(ventaId); }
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
    // The loaded sale of that id; an empty map when none.
    Json ventaDe(qint64 ventaId) const;
    // Who may open the rules page from here.
    static bool puedeEditarReglas();
    QCoro::Task<> abrirReglas();
    QCoro::Task<> abrirDetalle(qint64 ventaId);

    bool _cargando = true;
    QSet<qint64> _procesando;
    TurnosCarga _turnos;
    Json _reglas;
    Json _ventas = Json::array();
    Json _ventaEnfocada; // null: none
};
