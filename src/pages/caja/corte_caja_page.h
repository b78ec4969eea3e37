#pragma once

// Today's cash register reviewed and closed: the server's summary of today's
// sales (count, total, the split by payment method, estimated profit and
// whether the register is already closed), optional observations and the
// closing request. The summary is read through this page's own key lists
// ("total_ventas" is a count here, an amount on the dashboard), but "closed"
// reads as on the dashboard's closing panel. Before a closing the offline
// sales still on this PC are sent. It prints nothing and asks for no counted
// cash.

#include "core/dinero.h"
#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>
#include <QString>
#include <QWidget>

class EtiquetaRecortada;
class IndicadorProgreso;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CorteCajaPage final : public QWidget {
    Q_OBJECT
public:
    explicit CorteCajaPage(QWidget *parent = nullptr);

    // The summary's figures as this page reads them.
    struct Cifras {
        qint64 ventas = 0;
        Dinero total;
        Dinero efectivo;
        Dinero tarjeta;
        Dinero transferencia;
        Dinero mixto;
        Dinero ganancia;
        QString corteId; // empty: none
        bool cerrada = false;
    };
    static Cifras leer(const Json &resumen);
    // Flag test of the summary: a number only when it is 1; a text when it is
    // "true", "1", "si" or "sí" (trimmed, any case).
    static bool _toBool(const Json &valor);
    // The closing question, naming the offline sales that still wait (none:
    // the store could not be read).
    static QString textoConfirmacion(std::optional<qsizetype> ventasOfflinePendientes);

    bool cargando() const { return _cargando; }
    bool cerrando() const { return _cerrando; }
    // A closing went out and no answer told whether it was recorded: no
    // other goes until a summary read shows whether today is closed.
    bool sinConfirmar() const { return _sinConfirmar; }
    const Json &resumen() const { return _resumen; }
    QString error() const { return _error; }

    QCoro::Task<> cargarResumen();
    QCoro::Task<> confirmarCerrarCaja();
    QCoro::Task<> cerrarCaja();

    QPlainTextEdit *observaciones() const { return _observaciones; }
    QPushButton *botonCerrar() const { return _botonCerrar; }
    QLabel *avisoCerrada() const { return _avisoCerrada; }
    QLabel *avisoSinConfirmar() const { return _avisoSinConfirmar; }
    QLabel *cajaError() const { return _cajaError; }
    // The six figure cards' values, in their order.
    QList<EtiquetaRecortada *> valores() const { return _valores; }
    EtiquetaRecortada *ganancia() const { return _ganancia; }
    // The summary's figures, observations and buttons; hidden while loading
    // and after a failed load.
    QWidget *cuerpo() const { return _cuerpo; }

private:
    void refrescar();
    void abrirHistorialCortes();
    void avisar(const QString &texto, bool error);
    // Sends this pharmacy's offline sales; answers how many still wait
    // (none when the store cannot be read).
    QCoro::Task<std::optional<qsizetype>> enviarVentasOffline();
    // Only a summary that was read may lead to a closing; otherwise says why not.
    bool resumenLeido();
    QCoro::Task<> confirmarSinRespuesta();
    // A summary just read, asked for at `leida`, shows whether the
    // unconfirmed closing was recorded when it was asked for after it.
    void resolverSinConfirmar(sinrespuesta::Turno leida);

    bool _cargando = true;
    bool _cerrando = false;
    bool _sinConfirmar = false;
    sinrespuesta::Turno _sinConfirmarDesde = 0;
    Json _resumen = Json::object();
    QString _error;
    bool _almacenIlegible = false;
    TurnosCarga _turnos;

    IndicadorProgreso *_spinner;
    QLabel *_cajaError;
    QWidget *_cuerpo;
    QLabel *_avisoAlmacen;
    QLabel *_avisoCerrada;
    QLabel *_avisoSinConfirmar;
    QList<EtiquetaRecortada *> _valores;
    EtiquetaRecortada *_ganancia;
    QPlainTextEdit *_observaciones;
    QPushButton *_botonCerrar;
    IndicadorProgreso *_spinnerBoton;
};
