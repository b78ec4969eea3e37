#pragma once

// The sale search: one code of the queue turned into one product of the
// working branch, added to the cart. With the server: the branch's
// inventory, then the lookup by code; then (and without the server, alone)
// the loaded inventory. A scanned code only takes a product whose code is
// exactly that code; typed text may also match by name, code or maker, but
// a product whose code is the text comes before any that merely contains it.
// Also the quick catalogue's products and its match.
//
// After every awaited call nothing is touched unless the dashboard is still
// shown.

#include "core/inventario_derivado.h"
#include "core/json.h"
#include "venta/carrito_venta.h"
#include "venta/cola_codigos.h"
#include "venta/selecciones_venta.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace venta {

struct CamposBusqueda {
    const Json &sucursalVentaPc; // null: none chosen
    const bool &servidorOnline;  // the last health check's result
    const Json &productosInventario;
    bool &buscandoProductoVenta;
};

// The product as the sale keeps it: "id" and "medicamento_id", "codigo",
// "nombre", the sale price and "existencia" filled from their alternative keys.
Json _productoVentaPcNormalizado(const Json &producto);

// The row the text stands for: the first whose code (any of its codes)
// equals it, wherever it stands; else, for typed text only, the first whose
// code, name, substance, maker or description contains it. `fila` points
// into `filas`; null when none.
struct FilaParaCodigo {
    const Json *fila = nullptr;
    bool exacta = false;
};
FilaParaCodigo _filaParaCodigoVentaPc(const Json &filas, const QString &texto, bool soloCodigoExacto);

// The loaded product for the text: the row itself for an exact code, else
// in its sale form. Null when none.
Json _buscarProductoLocal(const Json &inventario, const QString &texto, bool soloCodigoExacto);

// Among rows the server returned for the text: the row for it, else, for
// typed text, the first row. In its sale form; null when none.
Json _elegirProductoSucursalVentaPc(const Json &filas, const QString &texto, bool soloCodigoExacto);

// Any of the product's codes equals the text (trimmed, any case).
bool _codigoExactoVentaPc(const Json &producto, const QString &texto);

// The quick catalogue: the inventory filtered by the top-bar search, sorted,
// in its sale form, matching the search field's text; at most 12.
Json _productosVentaRapidaPc(const Json &inventario, const QString &busquedaGlobal, const QString &busquedaVenta);
bool _productoCoincideBusquedaVentaPc(const Json &producto, const QString &texto);

// The same quick catalogue from one inventory and what is derived from it,
// with the order and each product's sale text worked out once per inventory
// (the text as each product is first looked at). `inventario` and `derivado`
// must outlive this object and stay as they are.
class CatalogoRapidoPc {
public:
    // The order and every product's sale text, end to end, worked out at
    // once (in pieces on the pool), as a pool thread prepares a list: the
    // first search then finds them ready instead of working them out on the
    // window's thread.
    // The texts in the catalogue's order, each ended by a line break (which
    // no folded text holds), and where each starts, then the end. Shared,
    // never changed: a later load copies those of the products it keeps.
    struct Textos {
        std::string juntos;
        std::vector<std::size_t> inicios;
    };
    struct Preparado {
        std::vector<std::size_t> orden;
        std::shared_ptr<const Textos> textos;
    };
    static Preparado preparar(const Json &inventario);
    // One product's sale text, as the catalogue folds and compares it.
    static std::string textoVentaDe(const Json &producto);

    // `preparado`, when given, is preparar(inventario).
    CatalogoRapidoPc(const Json &inventario, const InventarioDerivado &derivado,
                     std::optional<Preparado> preparado = std::nullopt);
    Json productos(const QString &busquedaGlobal, const QString &busquedaVenta) const;

private:
    const std::string &textoVenta(std::size_t posicion) const;
    // Once every product has its text: all of them end to end, so a search
    // (a scanned code matches one product) is one pass through one buffer.
    void juntarTextos() const;

    const Json &_inventario;
    const InventarioDerivado &_derivado;
    mutable std::optional<std::vector<std::size_t>> _orden;
    mutable std::vector<std::optional<std::string>> _textos;
    mutable std::size_t _conTexto = 0;
    // All of them end to end (see Textos); none until every product has its text.
    mutable std::shared_ptr<const Textos> _juntos;
};

class BusquedaVentaPc final : public QObject {
    Q_OBJECT
public:
    BusquedaVentaPc(CamposBusqueda campos, CarritoPc &carrito, QObject *parent = nullptr);

    std::function<bool()> sigueMostrado;                // unset: as long as this object lives
    std::function<void()> notificar;                    // one rebuild of the screen
    std::function<void(const QString &, Tono)> mensaje; // the dashboard's feedback
    // While a charge runs the cart stays as it was sent: a product found
    // then is not added, its code goes back to wait for the charge's end
    // (true). Unset: no charge ever runs.
    std::function<bool(const CodigoVenta &)> devolverSiCobrando;

    // The search road for one code; adds what it finds or tells it is missing.
    QCoro::Task<> buscarProductoVenta(CodigoVenta codigo);
    // A branch was chosen, or a full load changed it: the searches still
    // running add nothing (the cart started over, or their rows are
    // another branch's).
    void sucursalCambiada() { ++_cambiosSucursal; }
    // The working branch's inventory on the server, filtered by the text.
    QCoro::Task<Json> _buscarProductoSucursalVentaPc(QString texto, bool soloCodigoExacto);

private:
    bool mostrado() const;
    void avisar(const QString &texto, Tono tono) const;
    void rehacer() const;

    CamposBusqueda _campos;
    CarritoPc &_carrito;
    quint64 _cambiosSucursal = 0;
};

} // namespace venta
