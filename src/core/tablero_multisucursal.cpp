/*
 * Reads the board JSON into lists and plain structs, filters them for display, and judges from a
 * later read whether a write took effect. Every list goes through one helper that settles the
 * alternative keys, so the filters, the operator's reduced board and the checks after a write all
 * see the same rows. The row readers fill in display defaults, which is why the code that compares
 * records goes back to the raw fields for names. Nothing is kept between calls; dismissed keys and
 * earlier transfer ids are passed in by the caller.
 */
#include "core/tablero_multisucursal.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"

#include <algorithm>

namespace multisucursal {

using lectores::_entero;
using lectores::_primerTexto;
using lectores::_texto;

namespace {

// The first non-null key decides even when its value is no list: {"balanceador": "x",
// "recomendaciones": [...]} gives an empty list, not the recommendations.
Json listaDe(const Json &tablero, std::initializer_list<const char *> claves) {
    return lectores::_lista(json::primeroNoNulo(lectores::_map(tablero), claves));
}

} // namespace

Json resumenTablero(const Json &tablero) {
    const Json &mapa = lectores::_map(tablero);
    const Json &resumen = json::campo(mapa, "resumen");
    return resumen.is_null() ? mapa : lectores::_map(resumen);
}

double ventasHoyTablero(const Json &tablero) {
    // The summary is a temporary that ends with this statement, so the field is turned into a
    // number within the same expression.
    return lectores::_numero(json::campo(resumenTablero(tablero), "ventas_hoy"));
}

qint64 transferenciasPendientesTablero(const Json &tablero) {
    return _entero(json::campo(resumenTablero(tablero), "transferencias_pendientes"));
}

Json rankingProductosMultisucursalPc(const Json &tablero) {
    return listaDe(tablero, {"ranking_productos", "productos_mas_vendidos"});
}

Json rankingSucursalesMultisucursalPc(const Json &tablero) {
    return listaDe(tablero, {"ranking_sucursales", "ventas_sucursales"});
}

Json transferenciasPendientesMultisucursalPc(const Json &tablero) {
    return listaDe(tablero, {"transferencias_pendientes_detalle", "transferencias", "transferencias_pendientes_lista"});
}

Json balanceadorMultisucursalPc(const Json &tablero) {
    return listaDe(tablero, {"balanceador", "sugerencias_balanceo", "recomendaciones"});
}

bool solicitudPendiente(const Json &solicitud) {
    const QString estado = _texto(json::campo(solicitud, "estado"), QStringLiteral("pendiente")).toLower();
    // Matching on fragments accepts variants such as "Pendiente de envio" and "En revision"
    // without listing each one.
    return estado.contains(QLatin1String("pend")) || estado.contains(QLatin1String("revis"));
}

qint64 solicitudesPendientes(const Json &solicitudes) {
    if (!solicitudes.is_array())
        return 0;
    return std::count_if(solicitudes.begin(), solicitudes.end(),
                         [](const Json &s) { return solicitudPendiente(lectores::_map(s)); });
}

Solicitud leerSolicitud(const Json &valor) {
    const Json &s = lectores::_map(valor);
    Solicitud leida;
    leida.id = _entero(json::campo(s, "id"));
    leida.estado = _texto(json::campo(s, "estado"), QStringLiteral("pendiente"));
    leida.producto = _primerTexto(s, {"producto", "producto_nombre"}, QStringLiteral("Producto"));
    leida.cantidad = _entero(json::primeroNoNulo(s, {"cantidad_solicitada", "cantidad"}));
    // The requester may also come under the destination keys, for its name here and for its id
    // below.
    leida.sucursal = _primerTexto(s, {"sucursal_solicitante", "sucursal_destino"}, QStringLiteral("Sucursal"));
    leida.sucursalOrigenId = _entero(json::campo(s, "sucursal_origen_id"));
    leida.sucursalSolicitanteId = _entero(json::primeroNoNulo(s, {"sucursal_solicitante_id", "sucursal_destino_id"}));
    return leida;
}

Recomendacion leerRecomendacion(const Json &valor) {
    const Json &r = lectores::_map(valor);
    Recomendacion leida;
    leida.producto = _texto(json::campo(r, "producto"), QStringLiteral("Producto"));
    leida.medicamentoId = _entero(json::primeroNoNulo(r, {"medicamento_id", "producto_id"}));
    leida.sucursalOrigenId = _entero(json::campo(r, "sucursal_origen_id"));
    leida.sucursalDestinoId = _entero(json::campo(r, "sucursal_destino_id"));
    leida.cantidad = _entero(json::campo(r, "cantidad"));
    leida.origen = _texto(json::campo(r, "origen"), QStringLiteral("origen"));
    leida.destino = _texto(json::campo(r, "destino"), QStringLiteral("destino"));
    leida.motivo = _texto(json::campo(r, "motivo"), QStringLiteral("Preparada desde balanceador inteligente PC"));
    return leida;
}

QString llaveRecomendacionBalancePc(const Json &valor) {
    const Json &r = lectores::_map(valor);
    const Recomendacion leida = leerRecomendacion(r);
    // The id and product are read raw because leerRecomendacion would put "Producto" in place of a
    // missing name. Product "X" with id text "4", medicine 12, branches 1 to 3 and quantity 5
    // gives "4|X|12|1|3|5". The quantity is part of the key, so a dismissed recommendation shows
    // again if it changes from 5 to 6.
    return QStringList{_texto(json::campo(r, "id")),
                       _texto(json::campo(r, "producto")),
                       QString::number(leida.medicamentoId),
                       QString::number(leida.sucursalOrigenId),
                       QString::number(leida.sucursalDestinoId),
                       QString::number(leida.cantidad)}
        .join(QLatin1Char('|'));
}

Json recomendacionesVisibles(const Json &tablero, const QSet<QString> &descartadas) {
    Json visibles = Json::array();
    for (const Json &fila : balanceadorMultisucursalPc(tablero)) {
        // The limit counts rows kept, not rows read: of 12 rows with the first 3 dismissed, rows 4
        // to 11 are shown.
        if (visibles.size() >= 8)
            break;
        const Json &r = lectores::_map(fila);
        if (!descartadas.contains(llaveRecomendacionBalancePc(r)))
            visibles.push_back(r);
    }
    return visibles;
}

Transferencia leerTransferencia(const Json &valor) {
    const Json &t = lectores::_map(valor);
    Transferencia leida;
    leida.id = _entero(json::primeroNoNulo(t, {"id", "transferencia_id"}));
    leida.estado = _texto(json::campo(t, "estado"));
    leida.producto = _primerTexto(t, {"producto", "producto_nombre"}, QStringLiteral("Transferencia"));
    leida.cantidad = _entero(json::primeroNoNulo(t, {"cantidad", "cantidad_aprobada", "cantidad_enviada"}));
    leida.origen = _texto(json::campo(t, "origen"), QStringLiteral("Origen"));
    leida.destino = _texto(json::campo(t, "destino"), QStringLiteral("Destino"));
    leida.sucursalDestinoId = _entero(json::campo(t, "sucursal_destino_id"));
    return leida;
}

Json transferenciasListadas(const Json &tablero) {
    Json listadas = Json::array();
    for (const Json &fila : transferenciasPendientesMultisucursalPc(tablero)) {
        if (listadas.size() >= 6)
            break;
        const Json &t = lectores::_map(fila);
        // "En transito" becomes "en_transito" before the exact comparison. transferenciaEnEspera
        // applies the same test to a single row; keep both alike, or a transfer still shown here
        // would read as done after a write.
        const QString estado = leerTransferencia(t).estado.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
        if (estado == QLatin1String("pendiente") || estado == QLatin1String("en_transito"))
            listadas.push_back(t);
    }
    return listadas;
}

bool puedeRecibirTransferencia(const Json &transferencia, bool administradorCadena, qint64 sucursalPropia) {
    if (administradorCadena)
        return true;
    // A transfer without a destination reads as branch 0, so the check above 0 keeps a user with
    // no branch from matching it.
    return sucursalPropia > 0 && leerTransferencia(transferencia).sucursalDestinoId == sucursalPropia;
}

Json tableroDeOperador(const Json &tablero, qint64 sucursalPropia) {
    Json propias = Json::array();
    for (const Json &fila : transferenciasPendientesMultisucursalPc(tablero)) {
        // Passing false leaves only the own-branch test, so without a branch of their own the
        // operator gets an empty board.
        if (puedeRecibirTransferencia(fila, false, sucursalPropia))
            propias.push_back(lectores::_map(fila));
    }
    if (propias.empty())
        return Json::object();
    // The rows go under the first key that transferenciasPendientesMultisucursalPc tries, so the
    // reduced board can be read by the same functions as a full one; its other lists read as
    // empty.
    return Json{{"transferencias_pendientes_detalle", std::move(propias)}};
}

namespace {

bool transferenciaEnEspera(const Json &transferencia) {
    const QString estado =
        leerTransferencia(transferencia).estado.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    return estado == QLatin1String("pendiente") || estado == QLatin1String("en_transito");
}

// One part of a transfer against the recommendation's: by id when the
// transfer carries one, else by name; what is not there to compare matches.
bool partePuedeSer(const Json &transferencia, std::initializer_list<const char *> ids, qint64 buscado,
                   std::initializer_list<const char *> nombres, const Json &recomendacion, const char *nombre) {
    // An id on the transfer settles the matter alone: if it differs from the recommendation's,
    // equal names do not help.
    const Json &id = json::primeroNoNulo(transferencia, ids);
    if (!id.is_null())
        return _entero(id) == buscado;
    const QString propio = _primerTexto(transferencia, nombres).trimmed();
    // The name is taken from the raw recommendation, since a default such as "Origen" would count
    // as a real name and fail to match. Left empty, it matches.
    const QString suyo = _texto(json::campo(recomendacion, nombre)).trimmed();
    return propio.isEmpty() || suyo.isEmpty() || propio.compare(suyo, Qt::CaseInsensitive) == 0;
}

} // namespace

TrasEscritura transferenciaTrasEscritura(const Json &tablero, qint64 id) {
    for (const Json &fila : transferenciasPendientesMultisucursalPc(tablero)) {
        const Json &t = lectores::_map(fila);
        // The first row with the id decides. Any state other than the two waiting ones counts as
        // done, a missing state included.
        if (leerTransferencia(t).id == id)
            return transferenciaEnEspera(t) ? TrasEscritura::sigue : TrasEscritura::hecha;
    }
    return TrasEscritura::ausente;
}

TrasEscritura solicitudTrasDecision(const Json &solicitudes, qint64 id, QString *estado) {
    for (const Json &fila : lectores::_lista(solicitudes)) {
        const Json &s = lectores::_map(fila);
        if (leerSolicitud(s).id != id)
            continue;
        // Written only when the request is found; on `ausente` the caller's string keeps what it
        // had.
        if (estado)
            *estado = leerSolicitud(s).estado;
        return solicitudPendiente(s) ? TrasEscritura::sigue : TrasEscritura::hecha;
    }
    return TrasEscritura::ausente;
}

QSet<qint64> idsTransferencias(const Json &tablero) {
    QSet<qint64> ids;
    // Taken before the write, this set lets recomendacionTrasPreparar tell new transfers from old
    // ones. Rows without an id all share the entry 0.
    for (const Json &fila : transferenciasPendientesMultisucursalPc(tablero))
        ids.insert(leerTransferencia(fila).id);
    return ids;
}

TrasEscritura recomendacionTrasPreparar(const Json &tablero, const Json &recomendacion, const QSet<qint64> &antes) {
    const Json &r = lectores::_map(recomendacion);
    const Recomendacion leida = leerRecomendacion(r);
    // New transfers are looked at before the balancer's list, so one that fits counts as done even
    // while the recommendation is still listed.
    for (const Json &fila : transferenciasPendientesMultisucursalPc(tablero)) {
        const Json &t = lectores::_map(fila);
        if (antes.contains(leerTransferencia(t).id))
            continue;
        if (partePuedeSer(t, {"medicamento_id", "producto_id"}, leida.medicamentoId, {"producto", "producto_nombre"}, r,
                          "producto") &&
            partePuedeSer(t, {"sucursal_origen_id"}, leida.sucursalOrigenId, {"origen"}, r, "origen") &&
            partePuedeSer(t, {"sucursal_destino_id"}, leida.sucursalDestinoId, {"destino"}, r, "destino"))
            return TrasEscritura::hecha;
    }
    // The key holds the quantity too, so a recommendation listed again with another quantity is
    // not recognised and the result is `ausente`.
    const QString llave = llaveRecomendacionBalancePc(r);
    for (const Json &fila : balanceadorMultisucursalPc(tablero)) {
        if (llaveRecomendacionBalancePc(fila) == llave)
            return TrasEscritura::sigue;
    }
    return TrasEscritura::ausente;
}

TrasEscritura sucursalTrasActivacion(const Json &lista, qint64 id, bool activaAntes) {
    // The lookup covers inactive branches as well; searching only the active ones would report a
    // branch just deactivated as `ausente` instead of `hecha`.
    const Json sucursal = sucursales::_sucursalPorIdPc(lista, id);
    if (sucursal.is_null())
        return TrasEscritura::ausente;
    return sucursales::_sucursalActivaPc(sucursal) == activaAntes ? TrasEscritura::sigue : TrasEscritura::hecha;
}

} // namespace multisucursal
