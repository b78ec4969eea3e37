/*
 * Offers the clients a sale can be made for and finds one among them, with the general client
 * built here rather than taken from the loaded list. Id 0 stands for it throughout, which is why
 * loaded records need an id of at least 1.
 */
#include "venta/cliente_venta.h"

#include "core/lectores.h"

namespace venta {

namespace {

using lectores::_entero;
using lectores::_texto;

const QString kClienteGeneral = QStringLiteral("Cliente general");

} // namespace

Json _clienteGeneralVentaPcVirtual() {
    return Json{{"id", 0}, {"nombre", kClienteGeneral}, {"cliente_general", true}};
}

Json _clientesVentaPcDisponibles(const Json &listaClientes) {
    Json disponibles = Json::array({_clienteGeneralVentaPcVirtual()});
    if (!listaClientes.is_array())
        return disponibles;
    const QString general = kClienteGeneral.toLower();
    for (const Json &valor : listaClientes) {
        const Json &cliente = lectores::_map(valor);
        if (_entero(json::campo(cliente, "id")) < 1)
            continue;
        // Drops a registered record of the same name, so the general client is not offered twice.
        if (_texto(json::campo(cliente, "nombre")).toLower() == general)
            continue;
        disponibles.push_back(cliente);
    }
    return disponibles;
}

Json _buscarClienteVentaPc(qint64 id, const Json &disponibles, const QString &nombre) {
    if (id == 0)
        return _clienteGeneralVentaPcVirtual();
    if (!disponibles.is_array())
        return nullptr;
    const QString buscado = nombre.trimmed().toLower();
    for (const Json &cliente : disponibles) {
        // Both tests run on one client before the next, so list order decides: for id 7 and name
        // "Ana", an "Ana" with id 3 listed before client 7 is returned.
        if (id > 0 && _entero(json::campo(cliente, "id")) == id)
            return cliente;
        if (!buscado.isEmpty() && _texto(json::campo(cliente, "nombre")).toLower() == buscado)
            return cliente;
    }
    return nullptr;
}

qint64 clienteVentaPcId(const Json &cliente) {
    return _entero(json::campo(cliente, "id"));
}

QString clienteVentaPcNombre(const Json &cliente) {
    return _texto(json::campo(cliente, "nombre"), kClienteGeneral);
}

QCoro::Task<AltaEnServidor> guardarClienteNuevo(ApiService::DatosCliente datos) {
    // Trims this function's own copy in place, which must happen before the move below.
    for (QString *texto : {&datos.nombre, &datos.telefono, &datos.email, &datos.direccion, &datos.rfc})
        *texto = texto->trimmed();
    return esperarAlta(ApiService::guardarCliente(std::move(datos)), "cliente_id", "cliente",
                       QStringLiteral("No se pudo guardar cliente."));
}

} // namespace venta
