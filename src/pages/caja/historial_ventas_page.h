#pragma once

// The latest sales of the pharmacy as the server returns them (at most 100,
// also when the reply holds more), headed by their count and the sum of
// their totals; a sale opens its detail. A failed load says so (in red, with
// "Actualizar"); only a list that came back empty shows the empty card.

#include "core/dinero.h"
#include "core/json.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class EtiquetaRecortada;
class IndicadorProgreso;
class QLabel;
class QVBoxLayout;
class TarjetaTocable;

class HistorialVentasPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int limite = 100;

    explicit HistorialVentasPage(QWidget *parent = nullptr);

    // Readers of a sale as this page reads it.
    static Dinero obtenerTotal(const Json &venta);
    static QString obtenerMetodoPago(const Json &venta);
    static QString obtenerCliente(const Json &venta);
    // The id read for opening: its text as an integer, 0 when it does not parse.
    static qint64 idParaAbrir(const Json &venta);

    bool cargando() const { return _cargando; }
    const Json &ventas() const { return _ventas; }
    QCoro::Task<> cargarVentas();

    EtiquetaRecortada *resumen() const { return _resumen; }
    // One card per sale shown, in the order received.
    QList<TarjetaTocable *> tarjetas() const { return _tarjetas; }
    QWidget *vacio() const { return _vacio; }
    // The red card of a failed load, and why it failed (empty after one that answered).
    QWidget *fallo() const { return _fallo; }
    QString error() const { return _error; }

private:
    void refrescar();
    QWidget *tarjetaVenta(const Json &venta);
    void abrir(const Json &venta);

    bool _cargando = true;
    Json _ventas = Json::array();
    QString _error;
    TurnosCarga _turnos;

    EtiquetaRecortada *_resumen;
    IndicadorProgreso *_spinner;
    QWidget *_vacio;
    QWidget *_fallo = nullptr;
    QLabel *_motivoFallo = nullptr;
    QWidget *_lista;
    QVBoxLayout *_columnaLista;
    QList<TarjetaTocable *> _tarjetas;
};
