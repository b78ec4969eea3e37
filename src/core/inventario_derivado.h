#pragma once

// What the dashboard derives from one loaded inventory, worked out once per
// inventory instead of at every keystroke or change of the state: each
// product's search text (the joined values in lower case, as the record
// filter reads them) and the low-stock list of the rail's badge.

#include "core/json.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class InventarioDerivado {
public:
    // `inventario` must outlive this object and stay as it is.
    explicit InventarioDerivado(const Json &inventario);

    // The same records, in the same order, as lectores::_filtrar(inventario, busqueda).
    Json filtrar(const QString &busqueda) const;
    // The size of that list (0 when it is not a list).
    qsizetype contar(const QString &busqueda) const;
    // productos::productosStockBajo(inventario).
    const Json &stockBajo() const;

private:
    // Positions of the matching records; none when the search is empty.
    std::optional<std::vector<std::size_t>> coincidencias(const QString &busqueda) const;
    void prepararTextos() const;

    const Json &_inventario;
    mutable bool _conTextos = false;
    mutable std::vector<std::string> _textos; // UTF-8; empty for a row that is not a map
    mutable std::vector<bool> _esRegistro;
    mutable std::optional<Json> _stockBajo;
};
