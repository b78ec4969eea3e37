#pragma once

// What the multi-branch board's panels do: the balancer's "Preparar" and
// "Eliminar", receiving and cancelling a pending transfer, approving and
// rejecting a request between branches, activating a branch, and the dialog
// "Solicitar producto". Decisions, transfer changes and activations run one
// at a time under the state's procesandoMultisucursal and are followed by a
// silent reload of the board. A write whose answer never came keeps its row
// off until a board load started after it shows whether it was done.
// One object per dashboard, living as long as the page (a section may be
// rebuilt or left while an action is on its way).

#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "pages/dashboard/inventario_carga.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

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

    // Activates an inactive branch or deactivates an active one; the whole
    // dashboard is reloaded after it.
    QCoro::Task<> alternarSucursalActivaPc(Json sucursal);

    // A row whose write is on its way, or was taken and the board not yet
    // reloaded, or whose outcome is not known yet: its actions are off (one
    // press, one write).
    bool recomendacionEnEspera(const Json &recomendacion) const;
    bool transferenciaEnEspera(const Json &transferencia) const;
    bool solicitudEnEspera(const Json &solicitud) const;
    bool sucursalEnEspera(const Json &sucursal) const;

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
    using Lectura = PcDashboardInventarioCarga::LecturaMultisucursal;
    // A row of the board's, the requests' or the branches' FilasEnEspera.
    enum class Lista { tablero, solicitudes, sucursales };
    struct FilaEnviada {
        Lista lista = Lista::tablero;
        QString llave;
    };
    FilasEnEspera &enEspera(const FilaEnviada &fila) const;
    // What a board load showed of a write whose answer never came.
    struct Desenlace {
        bool deshecha = false; // the record is as before: the action is offered again
        QString aviso;
    };
    // How such a write is read back.
    struct PorConfirmar {
        FilaEnviada fila;
        sinrespuesta::Escritura escritura;
        // None while the load did not bring the list that tells.
        std::function<std::optional<Desenlace>(const Lectura &)> leer;
        // Done, it is followed as after a success: the whole dashboard reloaded.
        bool recargarTodoSiHecha = false;
        quint64 desde = 0; // the first board load that may tell
    };
    QCoro::Task<bool> enviarConProcesando(QCoro::Task<ApiService::MapaConEstado> pedido, FilaEnviada fila,
                                          QString fallo, QString hecho, PorConfirmar siNoSeSabe);
    QCoro::Task<> confirmarSinRespuesta(PorConfirmar porConfirmar);
    // Receiving or cancelling a transfer ("la recepcion", "la cancelacion").
    PorConfirmar porConfirmarTransferencia(qint64 id, QString accion);
    PorConfirmar porConfirmarSolicitud(qint64 id, QString accion, QString quedo);
    void alLeerTablero(const Lectura &lectura);
    QCoro::Task<> recargarTodo();
    QCoro::Task<> enviarSolicitud(QPointer<SolicitudProductoDialogo> dialogo);

    QPointer<PcDashboardPage> _pagina;
    QList<PorConfirmar> _porConfirmar;
};

// The board actions of this dashboard, made at the first call; the dismissed
// recommendations stored for the current pharmacy are read then.
AccionesMultisucursalPc &accionesMultisucursalPc(PcDashboardPage &pagina);
