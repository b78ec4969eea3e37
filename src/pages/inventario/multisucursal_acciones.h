#pragma once

// What the multi-branch board's panels do: the balancer's "Preparar" and
// "Eliminar", receiving and cancelling a pending transfer, approving and
// rejecting a request between branches, and the dialog "Solicitar producto".
// Decisions and transfer changes run one at a time under the state's
// procesandoMultisucursal and are followed by a silent reload of the board.
// One object per dashboard, living as long as the page (a section may be
// rebuilt or left while an action is on its way).

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class FilasEnEspera;
class PcDashboardPage;
class PcDashboardPageState;
class SolicitudProductoDialogo;

class AccionesMultisucursalPc final : public QObject {
    Q_OBJECT
public:
    explicit AccionesMultisucursalPc(PcDashboardPage &pagina);

    // Balancer.
    QCoro::Task<> prepararTransferenciaBalancePc(Json recomendacion);
    // Hides it here and in this PC's preferences; sends nothing.
    void eliminarRecomendacionBalancePc(const Json &recomendacion);

    // Transfers. Receiving reloads the whole dashboard, then the board.
    QCoro::Task<> recibirTransferenciaMultisucursalPc(Json transferencia);
    QCoro::Task<> eliminarTransferenciaMultisucursalPc(Json transferencia);
    // "Recibir" is offered for it: to a chain administrator, or when it is
    // bound for the signed-in user's own branch.
    static bool puedeRecibir(const Json &transferencia);

    // A row whose write is on its way, or was taken and the board not yet
    // reloaded: its actions are off (one press, one write).
    bool recomendacionEnEspera(const Json &recomendacion) const;
    bool transferenciaEnEspera(const Json &transferencia) const;
    bool solicitudEnEspera(const Json &solicitud) const;

    // Requests between branches.
    QCoro::Task<> mostrarSolicitudMultisucursalPcDialog();
    // The request's origin, else the one chosen in "Sucursal origen"; 0 for none.
    QCoro::Task<qint64> seleccionarSucursalOrigenSolicitudPc(Json solicitud);
    QCoro::Task<> aprobarSolicitudMultisucursalPc(Json solicitud);
    QCoro::Task<> rechazarSolicitudMultisucursalPc(Json solicitud);

private:
    bool sigue() const;
    PcDashboardPageState &estado() const;
    void ponerProcesando(bool valor);
    void snack(const QString &texto, bool error);
    QCoro::Task<> recargarTablero();
    // A row of the board's or of the requests' FilasEnEspera.
    struct FilaEnviada {
        bool solicitud = false;
        QString llave;
    };
    FilasEnEspera &enEspera(const FilaEnviada &fila) const;
    QCoro::Task<bool> enviarConProcesando(QCoro::Task<Json> pedido, FilaEnviada fila, QString fallo, QString hecho);
    QCoro::Task<> enviarSolicitud(QPointer<SolicitudProductoDialogo> dialogo);

    QPointer<PcDashboardPage> _pagina;
};

// The board actions of this dashboard, made at the first call; the dismissed
// recommendations stored for the current pharmacy are read then.
AccionesMultisucursalPc &accionesMultisucursalPc(PcDashboardPage &pagina);
