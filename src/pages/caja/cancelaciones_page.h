#pragma once

// Where a sale is cancelled or its products returned: the rules in force
// (from the "cancelaciones_devoluciones" settings module) and the latest
// sales, each with its detail, return and cancel actions. The page applies
// the rules on cancelling, returning, the administrator and the reason; it
// only shows the stock rule and the time limits.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"

#include <QCoro/QCoroTask>

#include <optional>

class CancelacionesOperacionPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit CancelacionesOperacionPage(QWidget *parent = nullptr);

    static constexpr int kLimiteVentas = 80;

    bool cargando() const { return _cargando; }
    qint64 procesandoId() const { return _procesandoId; }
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

    // The ten rules of a pharmacy that stored none.
    static Json reglasPorDefecto();
    // Missing: the fallback; a flag itself; a number true when 1; else its
    // text, trimmed and in lower case, is "true", "1", "si" or "sí".
    static bool b(const Json &valor, bool fallback);
    static qint64 entero(const Json &valor, qint64 fallback);
    static QString texto(const Json &valor, const QString &fallback);
    static double totalVenta(const Json &venta);
    static bool ventaCancelada(const Json &venta);

private:
    void redibujar();
    QWidget *tarjetaReglas();
    QWidget *tarjetaVenta(const Json &venta);
    bool regla(const char *clave) const;
    QCoro::Task<> abrirReglas();
    QCoro::Task<> abrirDetalle(qint64 ventaId);

    bool _cargando = true;
    qint64 _procesandoId = 0;
    Json _reglas;
    Json _ventas = Json::array();
    Json _ventaEnfocada; // null: none
};
