#pragma once

// How the multi-branch board reads what the server sends: the board map with
// its alternative keys, the requests between branches, the balancer's
// recommendations and the pending transfers. Every reader is tolerant: a
// missing or malformed value gives the default named beside it.

#include "core/json.h"

#include <QSet>
#include <QString>

namespace multisucursal {

// The board's summary: "resumen" when it is not null (a map, else empty),
// otherwise the board map itself.
Json resumenTablero(const Json &tablero);
double ventasHoyTablero(const Json &tablero);
qint64 transferenciasPendientesTablero(const Json &tablero);

// The board's lists, each a new list from the first of its keys that is not
// null; a value that is not a list reads as empty.
Json rankingProductosMultisucursalPc(const Json &tablero);         // "ranking_productos", "productos_mas_vendidos"
Json rankingSucursalesMultisucursalPc(const Json &tablero);        // "ranking_sucursales", "ventas_sucursales"
Json transferenciasPendientesMultisucursalPc(const Json &tablero); // "..._detalle", "transferencias", "..._lista"
Json balanceadorMultisucursalPc(const Json &tablero); // "balanceador", "sugerencias_balanceo", "recomendaciones"

// A request is pending when its state (default "pendiente"), in lower case,
// contains "pend" or "revis".
bool solicitudPendiente(const Json &solicitud);
qint64 solicitudesPendientes(const Json &solicitudes);

struct Solicitud {
    qint64 id = 0;
    QString estado;
    QString producto;
    qint64 cantidad = 0;
    QString sucursal; // the requesting branch's name
    qint64 sucursalOrigenId = 0;
    qint64 sucursalSolicitanteId = 0;
};
Solicitud leerSolicitud(const Json &solicitud);

struct Recomendacion {
    QString producto; // "Producto" when missing
    qint64 medicamentoId = 0;
    qint64 sucursalOrigenId = 0;
    qint64 sucursalDestinoId = 0;
    qint64 cantidad = 0;
    QString origen;
    QString destino;
    QString motivo;
};
Recomendacion leerRecomendacion(const Json &recomendacion);

// "id|producto|product id|origin|destination|quantity", the texts empty and
// the numbers 0 when missing: what a dismissal remembers.
QString llaveRecomendacionBalancePc(const Json &recomendacion);

// The recommendations not dismissed, at most the first 8.
Json recomendacionesVisibles(const Json &tablero, const QSet<QString> &descartadas);

struct Transferencia {
    qint64 id = 0;
    QString estado;
    QString producto;
    qint64 cantidad = 0;
    QString origen;
    QString destino;
    qint64 sucursalDestinoId = 0;
};
Transferencia leerTransferencia(const Json &transferencia);

// Pending transfers in the state "pendiente" or "en_transito" (lower case,
// blanks as "_"), at most the first 6.
Json transferenciasListadas(const Json &tablero);

// Who may confirm a transfer's arrival: a chain administrator any transfer,
// anyone else only one bound for their own branch, since receiving moves stock.
bool puedeRecibirTransferencia(const Json &transferencia, bool administradorCadena, qint64 sucursalPropia);

// What a board operator who is not a chain administrator keeps of a board:
// only the pending transfers bound for their own branch (nothing when they
// have none); the rest of the board is the administrators'.
Json tableroDeOperador(const Json &tablero, qint64 sucursalPropia);

// What a read made after a write whose answer never came shows of it.
enum class TrasEscritura {
    sigue,   // the record is as it was before: the write was not done
    hecha,   // the record shows the write done
    ausente, // the record is no longer listed
};

// Whether the transfer still waits, as the board lists pending transfers
// (the whole list, not only the first 6).
TrasEscritura transferenciaTrasEscritura(const Json &tablero, qint64 id);
// Whether the request still waits for a decision; `estado` gets its state as read.
TrasEscritura solicitudTrasDecision(const Json &solicitudes, qint64 id, QString *estado = nullptr);
// The ids of the board's transfers, whatever their state.
QSet<qint64> idsTransferencias(const Json &tablero);
// A transfer not among `antes` that may be the recommendation's shows it
// prepared: product, origin and destination are each compared only when the
// transfer carries them, so a doubt reads as done. Otherwise the
// recommendation still listed shows it not prepared.
TrasEscritura recomendacionTrasPreparar(const Json &tablero, const Json &recomendacion, const QSet<qint64> &antes);
// Whether the branch keeps the active flag it had before the write.
TrasEscritura sucursalTrasActivacion(const Json &lista, qint64 id, bool activaAntes);

} // namespace multisucursal
