#pragma once

// The client of the sale: the general client every sale is made for unless
// a registered client is chosen, which loaded clients may be chosen, how one
// is found, and what a client save on the server answers.

#include "core/json.h"
#include "services/api/api_ventas.h"
#include "venta/alta_servidor.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace venta {

// {"id": 0, "nombre": "Cliente general", "cliente_general": true}, made fresh each time.
Json _clienteGeneralVentaPcVirtual();

// The general client first, then every loaded client with an id of at least
// 1 whose name is not "cliente general" (trimmed, any case), unchanged and in
// list order.
Json _clientesVentaPcDisponibles(const Json &listaClientes);

// Id 0 gives a new general client. Otherwise the first offered client whose
// id equals a positive id or whose name equals `nombre` (trimmed, any case);
// a negative id is looked up by name alone. Null when nothing matches.
Json _buscarClienteVentaPc(qint64 id, const Json &disponibles, const QString &nombre = QString());

// Readers of the client of the sale (null: none chosen, which reads as the general client).
qint64 clienteVentaPcId(const Json &cliente);
QString clienteVentaPcNombre(const Json &cliente);

// Saves a new client (each text trimmed). A reply without "ok" true gives
// its "error", else "No se pudo guardar cliente.".
QCoro::Task<AltaEnServidor> guardarClienteNuevo(ApiService::DatosCliente datos);

} // namespace venta
