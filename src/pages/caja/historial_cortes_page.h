#pragma once

// The saved cash closings of the pharmacy (the latest the server lists) and
// the detail of one of them with the sales it includes. Both only read.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>

class HistorialCortesCajaPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit HistorialCortesCajaPage(QWidget *parent = nullptr);

    bool cargando() const { return _cargando; }
    const Json &cortes() const { return _cortes; }
    // Why the last load failed; empty after one that answered.
    QString error() const { return _error; }

    QCoro::Task<> cargarCortes();

    // The first non-null of "id" and "corte_id" as a whole number; 0 when none.
    static qint64 obtenerId(const Json &fila);

private:
    void redibujar();
    QWidget *tarjetaCorte(const Json &corte);

    bool _cargando = true;
    Json _cortes = Json::array();
    QString _error;
    TurnosCarga _turnos;
};

class DetalleCorteCajaPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit DetalleCorteCajaPage(qint64 corteId, QWidget *parent = nullptr);

    qint64 corteId() const { return _corteId; }
    bool cargando() const { return _cargando; }
    QString error() const { return _error; }
    const Json &corte() const { return _corte; }

    QCoro::Task<> cargarDetalle();

private:
    void redibujar();
    QWidget *tarjetaVenta(const Json &venta);

    qint64 _corteId;
    bool _cargando = true;
    QString _error;
    Json _corte = Json::object();
    TurnosCarga _turnos;
};
