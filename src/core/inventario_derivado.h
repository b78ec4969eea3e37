#pragma once

// What the dashboard derives from one loaded inventory, worked out once per
// inventory instead of at every keystroke or change of the state: each
// product's search text (the joined values in lower case, as the record
// filter reads them) and the low-stock list of the rail's badge.

#include "core/json.h"
#include "core/productos_pc.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class InventarioDerivado {
public:
    // Each record's search text (empty for a row that is not a map), in
    // UTF-8.
    using Textos = std::vector<std::string>;
    static Textos textosDeBusqueda(const Json &inventario);
    // One record's.
    static std::string textoDeBusqueda(const Json &registro);

    // Everything below worked out at once. Pure: a pool thread works it out
    // along with the list, so the window's thread finds it ready.
    // The texts are shared, never changed: a later load copies those of
    // the products it keeps from them.
    struct Preparado {
        std::shared_ptr<const Textos> textos;
        std::vector<bool> esRegistro;
        Json stockBajo;
        qsizetype conImagen = 0;
        productos::Caducidades caducidades;
        std::optional<std::size_t> creadoConIa;
        std::vector<std::size_t> pendientesIa;
    };
    static Preparado preparar(const Json &inventario);

    // `inventario` must outlive this object and stay as it is. `preparado`,
    // when given, is preparar(inventario).
    explicit InventarioDerivado(const Json &inventario, std::optional<Preparado> preparado = std::nullopt);

    // The same records, in the same order, as lectores::_filtrar(inventario, busqueda).
    Json filtrar(const QString &busqueda) const;
    // The size of that list (0 when it is not a list).
    qsizetype contar(const QString &busqueda) const;
    // The positions of those records; none when the search is empty (then
    // the whole inventory, as it stands).
    std::optional<std::vector<std::size_t>> posiciones(const QString &busqueda) const;
    // productos::productosStockBajo(inventario).
    const Json &stockBajo() const;
    // The home view's figures: how many products have a picture, how many
    // expire from today 00:00 to now + 30 days (their dates read once), and
    // the first product created with the assistant (null when none).
    qsizetype conImagen() const;
    qsizetype porCaducar() const;
    const Json *creadoConIa() const;
    // productos::_pendientesValidacionIaPc(inventario, productos::kPendientesIaPc).
    const std::vector<std::size_t> &pendientesIa() const;

private:
    // Positions of the matching records; none when the search is empty.
    std::optional<std::vector<std::size_t>> coincidencias(const QString &busqueda) const;
    void prepararTextos() const;

    const Json &_inventario;
    mutable bool _conTextos = false;
    mutable std::shared_ptr<const Textos> _textos;
    mutable std::vector<bool> _esRegistro;
    mutable std::optional<Json> _stockBajo;
    mutable std::optional<qsizetype> _conImagen;
    mutable std::optional<productos::Caducidades> _caducidades;
    mutable std::optional<std::optional<std::size_t>> _creadoConIa;
    mutable std::optional<std::vector<std::size_t>> _pendientesIa;
};
