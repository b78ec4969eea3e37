#pragma once

// One sale with its lines: client, payment method, date, state, the reason
// of a cancelled or returned sale and every product line. It only reads;
// its ticket is reprinted by the dashboard's reprint of a sale, and a sale
// that is not cancelled can be taken to the cancellations page.

#include "core/dinero.h"
#include "core/json.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class IndicadorProgreso;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZQFormalHeader;

// A label and value line of the detail.
class _FilaDetalle final : public QWidget {
    Q_OBJECT
public:
    _FilaDetalle(const QString &etiqueta, const QString &valor, QWidget *parent = nullptr);
    QString etiqueta() const { return _etiqueta; }
    QString valor() const { return _valor; }

private:
    QString _etiqueta;
    QString _valor;
};

class DetalleVentaPage final : public QWidget {
    Q_OBJECT
public:
    explicit DetalleVentaPage(qint64 ventaId, QWidget *parent = nullptr);

    // A line of the sale as this page reads it.
    struct Linea {
        QString nombre;
        qint64 cantidad = 0;
        Dinero precio;
        Dinero importe;
    };
    static Linea leerLinea(const Json &linea);
    // The value's text ("0" when missing) as an integer; 0 when it does not parse ("2.0" does not).
    static qint64 convertirInt(const Json &valor);

    qint64 ventaId() const { return _ventaId; }
    bool cargando() const { return _cargando; }
    QString error() const { return _error; }
    const Json &venta() const { return _venta; }
    const Json &productos() const { return _productos; }
    bool cancelada() const;

    QCoro::Task<> cargarDetalle();
    // The same reprint as a sale of "Ventas de hoy", by the dashboard this
    // page was opened over.
    QCoro::Task<> reimprimirTicket();
    QCoro::Task<> cancelarODevolver();

    QString titulo() const;
    // The label and value lines, in their order.
    QList<_FilaDetalle *> filas() const;
    // The button that offers the cancellation; null when not shown.
    QPushButton *botonCancelar() const;

private:
    void refrescar();
    QWidget *construirContenido();

    qint64 _ventaId;
    bool _cargando = true;
    QString _error;
    Json _venta = Json::object();
    Json _productos = Json::array();
    TurnosCarga _turnos;

    ZQFormalHeader *_encabezado = nullptr;
    QVBoxLayout *_cuerpo;
    QWidget *_contenido = nullptr;
};
