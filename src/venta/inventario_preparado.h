#pragma once

// An inventory reply made ready for the dashboard (normalised, sorted, its
// search and sale texts, its figures, the local copy's text), reusing what
// the load before made of every product whose bytes have not changed: after
// a sale only the sold products' stock differs, and only they are parsed
// and worked out again. The result is the one a load from nothing gives.

#include "core/inventario_derivado.h"
#include "core/json.h"
#include "venta/busqueda_venta.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inventario {

// Whom a list is loaded for: what was made of a product's bytes holds only
// under the same (the tenant filter keeps rows by pharmacy and user, and
// picture addresses are made absolute on the server).
struct ContextoCarga {
    qint64 sucursal = 0;
    qint64 farmacia = 0;
    qint64 usuario = 0;
    QString servidor;
    bool operator==(const ContextoCarga &) const = default;
};

// What one load made of its products, in the list's order, kept for the
// next load. Never changed once made: the next load reads it on the pool
// while the window shows the list it describes.
struct ProductosPreparados {
    ContextoCarga contexto;
    std::size_t profundidad = 0; // where the items sat in their reply
    // The rows as they came (the local copy's text, shared with it, not the
    // whole reply), and per product of the list its row's bytes in it and
    // their hash.
    QByteArray filas;
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
    std::vector<std::uint64_t> huellas;
    // (hash, position), sorted, to find a product by its bytes.
    std::vector<std::pair<std::uint64_t, std::size_t>> indice;
    std::shared_ptr<const InventarioDerivado::Textos> textos;
    std::shared_ptr<const venta::CatalogoRapidoPc::Textos> textosVenta;
    // The normalised name and code it is sorted by, "name\0code\0" each.
    std::string claves;
    std::vector<std::size_t> inicioClaves;
    productos::Caducidades caducidades;
    std::vector<std::uint8_t> marcas; // see ListaPreparada's

    std::size_t size() const { return bytes.size(); }
};

// A list made ready away from the window's thread, not yet put together.
struct ListaPreparada {
    // Each product of the list, in order: one of `nuevos`, or the product at
    // that position of the list `previos` was made for.
    struct Origen {
        bool previo = false;
        std::size_t indice = 0;
    };
    std::vector<Origen> origen;
    Json::array_t nuevos;
    InventarioDerivado::Preparado derivado; // its low-stock list comes with montar
    std::vector<std::size_t> stockBajo;     // positions
    venta::CatalogoRapidoPc::Preparado catalogo;
    // The local copy's text: the rows kept, as the server sent them (a copy
    // is normalised again when read).
    QByteArray copia;
    std::shared_ptr<const ProductosPreparados> memoria;
    std::shared_ptr<const ProductosPreparados> previos; // what was reused; null when nothing
    bool filasVacias = false;                           // the reply listed no row at all
};

// The products under `clave` of a reply (a map) whose largest list they are,
// tenant-filtered by `pertenece`. None when the reply has another shape or
// an item is not JSON: the ordinary parse then decides. `previos`, when it
// is of the same context, lends what it made of bytes seen again.
std::optional<ListaPreparada> prepararLista(const QByteArray &respuesta, const std::string &clave,
                                            const ContextoCarga &contexto,
                                            const std::function<bool(const Json &)> &pertenece,
                                            std::shared_ptr<const ProductosPreparados> previos);

// The list itself. `enUso` must be the list `lista.previos` was made for,
// as it was then: the products taken from it are moved out, not copied.
Json montar(ListaPreparada &lista, Json &enUso);

} // namespace inventario
