/*
 * Turns one typed or scanned code into a product for the cart, and builds the short list of the
 * quick catalogue. Both roads rest on plain functions over JSON rows: one picks the row for a
 * text, another puts a row in its sale form. BusquedaVentaPc is a coroutine that goes from the
 * server to the loaded inventory, and after a wait it checks that the screen and the branch are
 * still the same. CatalogoRapidoPc caches the order and the folded texts in mutable members with
 * no lock, so calls to `productos` on one object must not overlap.
 */
#include "venta/busqueda_venta.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "services/api/api_inventario.h"
#include "services/sesion/permisos_pc.h"
#include "venta/sucursal_venta.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace venta {

using lectores::_texto;

namespace {

QString textoDe(const Json &p, const char *clave) {
    return _texto(json::campo(p, clave));
}

// The second key is read when the first gives an empty text, so a "codigo" that is present but
// empty still gives way to "codigo_barras".
QString textoDe(const Json &p, const char *clave, const char *alterna) {
    const QString t = textoDe(p, clave);
    return t.isEmpty() ? textoDe(p, alterna) : t;
}

// Code, name, substance, maker and description, in lower case.
QString lineaBusqueda(const Json &p) {
    // The blank keeps two fields from running together into a false word, though a text with a
    // blank in it can still match across neighbours: "rina aci" is found in "aspirina acido".
    return QStringList{productos::_codigoProducto(p), productos::_nombreProducto(p),
                       textoDe(p, "principio_activo", "sustancia_activa"), textoDe(p, "laboratorio", "marca"),
                       textoDe(p, "descripcion")}
        .join(QLatin1Char(' '))
        .toLower();
}

// `buscado` is trimmed, in lower case and not empty.
bool codigoIgual(const Json &producto, const QString &buscado) {
    // The whole code must be equal, so "750" does not take a product coded "7501".
    for (const char *clave : {"codigo", "codigo_barras", "barcode", "codigoBarra", "codigo_producto"}) {
        if (textoDe(producto, clave).toLower() == buscado)
            return true;
    }
    return false;
}

} // namespace

Json _productoVentaPcNormalizado(const Json &producto) {
    Json p = producto.is_object() ? producto : Json::object();
    // Without an id above 0 the row keeps whatever "id" it came with.
    if (const int id = productos::_productoId(p); id > 0) {
        p["id"] = id;
        p["medicamento_id"] = id;
    }
    // Written in any case, so "codigo" ends up as a string even when the row held a number or
    // nothing.
    p["codigo"] = textoDe(p, "codigo", "codigo_barras").toStdString();
    p["nombre"] = _texto(json::campo(p, "nombre"), _texto(json::campo(p, "nombre_producto"), QStringLiteral("Producto")))
                      .toStdString();
    const double precio =
        lectores::_numero(productos::_primerPrecio(p, {"precio_venta", "precio_venta_unidad", "precio_unitario",
                                                       "precio", "precio_por_pieza", "precio_publico"}));
    // Both keys get the same number, so whichever one a later reader picks gives the same price. A
    // price of 0 or less leaves the row's own keys alone.
    if (precio > 0) {
        p["precio_venta"] = precio;
        p["precio_unitario"] = precio;
    }
    if (const int stock = productos::_stock(p); stock > 0)
        p["existencia"] = stock;
    return p;
}

bool _codigoExactoVentaPc(const Json &producto, const QString &texto) {
    const QString buscado = texto.trimmed().toLower();
    // An empty text is refused first, since it would equal the empty code of a product that has
    // none.
    return !buscado.isEmpty() && codigoIgual(producto, buscado);
}

FilaParaCodigo _filaParaCodigoVentaPc(const Json &filas, const QString &texto, bool soloCodigoExacto) {
    const QString buscado = texto.trimmed().toLower();
    // Every text contains the empty one, so without this exit a blank search would take the first
    // row.
    if (buscado.isEmpty() || !filas.is_array())
        return {};
    // Stands in for a row that is not an object, so that `p` can be a reference in both cases and
    // no row is copied. The result still points to the real row.
    static const Json vacia = Json::object();
    const Json *parcial = nullptr;
    for (const Json &fila : filas) {
        const Json &p = fila.is_object() ? fila : vacia;
        if (codigoIgual(p, buscado))
            return {&fila, true};
        // The first partial match is kept while the loop goes on, because an equal code may come
        // later. For "123", a row coded "91234" followed by one coded "123" gives the second,
        // marked exact.
        if (!soloCodigoExacto && !parcial && lineaBusqueda(p).contains(buscado))
            parcial = &fila;
    }
    return {parcial, false};
}

Json _buscarProductoLocal(const Json &inventario, const QString &texto, bool soloCodigoExacto) {
    // The chosen row points into `inventario`; both results below are copies, so they do not
    // depend on how long the inventory lives.
    const FilaParaCodigo elegida = _filaParaCodigoVentaPc(inventario, texto, soloCodigoExacto);
    if (!elegida.fila)
        return Json();
    return elegida.exacta ? *elegida.fila : _productoVentaPcNormalizado(*elegida.fila);
}

Json _elegirProductoSucursalVentaPc(const Json &filas, const QString &texto, bool soloCodigoExacto) {
    // The test for an empty list also covers the `front()` at the end, which needs at least one
    // row.
    if (!filas.is_array() || filas.empty())
        return Json();
    if (const FilaParaCodigo elegida = _filaParaCodigoVentaPc(filas, texto, soloCodigoExacto); elegida.fila)
        return _productoVentaPcNormalizado(*elegida.fila);
    // The server already filtered by the text; a scanned code still needs its own product.
    return soloCodigoExacto ? Json() : _productoVentaPcNormalizado(filas.front());
}

namespace {

// The product's code, name, substance, maker, category, form and
// descriptions, folded as the sale search compares them.
QString textoVentaPc(const Json &producto) {
    QStringList partes{productos::_codigoProducto(producto), productos::_nombreProducto(producto)};
    for (const char *clave : {"codigo_barras", "principio_activo", "sustancia_activa", "laboratorio", "marca",
                              "categoria", "presentacion", "descripcion", "descripcion_ia"})
        partes << textoDe(producto, clave);
    return lectores::_normalizarTextoPc(partes.join(QLatin1Char(' ')));
}

// Shared by the plain function and the class, so both cut the list at the same length.
constexpr std::size_t kMaximoVentaRapida = 12;

} // namespace

bool _productoCoincideBusquedaVentaPc(const Json &producto, const QString &texto) {
    const QString buscado = lectores::_normalizarTextoPc(texto.trimmed());
    // Tested after folding, so a text that folds to nothing matches like an empty field.
    if (buscado.isEmpty())
        return true;
    return textoVentaPc(producto).contains(buscado);
}

Json _productosVentaRapidaPc(const Json &inventario, const QString &busquedaGlobal, const QString &busquedaVenta) {
    const Json ordenados =
        productos::_ordenarProductosInventarioPc(lectores::_filtrar(lectores::_lista(inventario), busquedaGlobal));
    Json lista = Json::array();
    for (const Json &p : ordenados) {
        // The sale form comes before the match, because the match reads the names and codes it
        // fills in: a row with no name is found as "Producto".
        Json venta = _productoVentaPcNormalizado(p);
        if (!_productoCoincideBusquedaVentaPc(venta, busquedaVenta))
            continue;
        lista.push_back(std::move(venta));
        if (lista.size() == kMaximoVentaRapida)
            break;
    }
    return lista;
}

// The folded text holds letters, digits and blanks only.
std::string CatalogoRapidoPc::textoVentaDe(const Json &producto) {
    // Folds the sale form, as the plain function does, so that a cached text matches the same
    // searches.
    return textoVentaPc(_productoVentaPcNormalizado(producto)).toStdString();
}

CatalogoRapidoPc::Preparado CatalogoRapidoPc::preparar(const Json &inventario) {
    Preparado listo;
    // Leaves `textos` null, which the constructor does not accept, so the catalogue works out what
    // it needs by itself.
    if (!inventario.is_array() || inventario.empty())
        return listo;
    listo.orden = productos::_ordenProductosInventarioPc(inventario);
    const std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(listo.orden.size(), 2000);
    std::vector<std::string> juntos(piezas.size());
    std::vector<std::vector<std::size_t>> inicios(piezas.size());
    // A piece writes to its own slots of `juntos` and `inicios`, sized beforehand, so the threads
    // need no lock. The joining below relies on all pieces being finished when this call returns.
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        for (std::size_t j = piezas[k].first; j < piezas[k].second; ++j) {
            inicios[k].push_back(juntos[k].size());
            juntos[k] += textoVentaDe(inventario[listo.orden[j]]);
            juntos[k] += '\n';
        }
    });
    std::size_t largo = 0;
    for (const std::string &pieza : juntos)
        largo += pieza.size();
    auto textos = std::make_shared<Textos>();
    textos->juntos.reserve(largo);
    textos->inicios.reserve(listo.orden.size() + 1);
    for (std::size_t k = 0; k < piezas.size(); ++k) {
        // The starts were counted within their piece and are moved by what is already joined.
        // Pieces "ab\nc\n" and "de\n" have starts 0, 3 and 0; the last becomes 5, and the end
        // added later is 8.
        for (const std::size_t inicio : inicios[k])
            textos->inicios.push_back(textos->juntos.size() + inicio);
        textos->juntos += juntos[k];
        // The swap frees the piece's memory at once, where `clear()` may keep it reserved.
        std::string().swap(juntos[k]);
    }
    textos->inicios.push_back(textos->juntos.size());
    listo.textos = std::move(textos);
    return listo;
}

CatalogoRapidoPc::CatalogoRapidoPc(const Json &inventario, const InventarioDerivado &derivado,
                                   std::optional<Preparado> preparado)
    : _inventario(inventario), _derivado(derivado) {
    const std::size_t filas = inventario.is_array() ? inventario.size() : 0;
    // A preparation whose sizes do not fit the inventory is ignored. The sizes are all that is
    // compared, so one made from another inventory of equal length would be taken.
    if (preparado && filas > 0 && preparado->orden.size() == filas && preparado->textos &&
        preparado->textos->inicios.size() == filas + 1) {
        // Order and joined texts go in together, since a start means nothing without its order.
        // `_textos` stays empty, which holds because a search does not call `textoVenta` once
        // `_juntos` is set.
        _orden = std::move(preparado->orden);
        _juntos = std::move(preparado->textos);
    }
}

// `posicion` counts in the inventory, not in the sorted order, and `_textos` must already have its
// size. The reference lasts until `juntarTextos` empties the vector.
const std::string &CatalogoRapidoPc::textoVenta(std::size_t posicion) const {
    std::optional<std::string> &texto = _textos[posicion];
    if (!texto) {
        texto = textoVentaDe(_inventario[posicion]);
        ++_conTexto;
    }
    return *texto;
}

// Reads the optional texts without testing them, so it may run only when `_conTexto` has reached
// the size of the order.
void CatalogoRapidoPc::juntarTextos() const {
    std::size_t largo = 0;
    for (const std::size_t i : *_orden)
        largo += _textos[i]->size() + 1;
    auto textos = std::make_shared<Textos>();
    textos->juntos.reserve(largo);
    textos->inicios.reserve(_orden->size() + 1);
    for (const std::size_t i : *_orden) {
        textos->inicios.push_back(textos->juntos.size());
        textos->juntos += *_textos[i];
        textos->juntos += '\n';
    }
    textos->inicios.push_back(textos->juntos.size());
    _juntos = std::move(textos);
    // 50,000 strings take a while to free.
    aparte::soltar(std::exchange(_textos, {}));
}

Json CatalogoRapidoPc::productos(const QString &busquedaGlobal, const QString &busquedaVenta) const {
    Json lista = Json::array();
    if (!_inventario.is_array())
        return lista;
    if (!_orden) {
        _orden = productos::_ordenProductosInventarioPc(_inventario);
        _textos.assign(_inventario.size(), std::nullopt);
    }
    // The filtered list sorted stably is the inventory's order kept to its records.
    const std::optional<std::vector<std::size_t>> filtradas = _derivado.posiciones(busquedaGlobal);
    // One flag per inventory position, so asking whether a product passed the top-bar filter does
    // not walk the filtered list again.
    std::vector<bool> dentro;
    if (filtradas) {
        dentro.assign(_inventario.size(), false);
        for (const std::size_t i : *filtradas)
            dentro[i] = true;
    }
    const std::string buscado = lectores::_normalizarTextoPc(busquedaVenta.trimmed()).toStdString();
    const auto fuera = [&](std::size_t i) { return filtradas && !dentro[i]; };
    // True once the list is full.
    const auto tomar = [&](std::size_t i) {
        lista.push_back(_productoVentaPcNormalizado(_inventario[i]));
        return lista.size() == kMaximoVentaRapida;
    };
    if (!buscado.empty() && _juntos) {
        const std::string &juntos = _juntos->juntos;
        const std::vector<std::size_t> &inicios = _juntos->inicios;
        // The searcher holds iterators into `buscado`, which must stay alive and unchanged while
        // the loop runs.
        const std::boyer_moore_horspool_searcher buscador(buscado.begin(), buscado.end());
        auto desde = juntos.cbegin();
        while (true) {
            const auto hallado = std::search(desde, juntos.cend(), buscador);
            if (hallado == juntos.cend())
                break;
            // Finds the first start beyond the hit; the product is the one before it. With starts
            // 0, 3, 5 and end 8, a hit at 6 gives 8, at index 3, so the third product in the
            // order.
            const auto siguiente = std::upper_bound(inicios.cbegin(), inicios.cend(),
                                                    static_cast<std::size_t>(hallado - juntos.cbegin()));
            const std::size_t i = (*_orden)[static_cast<std::size_t>(siguiente - inicios.cbegin()) - 1];
            if (!fuera(i) && tomar(i))
                break;
            // Jumping to the next text lists a product once however many hits it has. After the
            // last one this is the buffer's end, and the next search finds nothing.
            desde = juntos.cbegin() + static_cast<std::ptrdiff_t>(*siguiente);
        }
        return lista;
    }
    for (const std::size_t i : *_orden) {
        // The filter is asked first, so no text is worked out for a product that it leaves out.
        if (fuera(i) || (!buscado.empty() && textoVenta(i).find(buscado) == std::string::npos))
            continue;
        if (tomar(i))
            break;
    }
    // A search that fills the list early leaves later texts undone, so the count may take several
    // searches to be complete. An empty order would pass as complete with 0 texts, hence its own
    // test.
    if (!_juntos && !_orden->empty() && _conTexto == _orden->size())
        juntarTextos();
    return lista;
}

BusquedaVentaPc::BusquedaVentaPc(CamposBusqueda campos, CarritoPc &carrito, QObject *parent)
    : QObject(parent), _campos(campos), _carrito(carrito) {}

// `texto` is taken by value so that it lives in the coroutine while the server answers. Nothing of
// the object is read after the wait, which leaves the caller free to check whether it still
// exists.
QCoro::Task<Json> BusquedaVentaPc::_buscarProductoSucursalVentaPc(QString texto, bool soloCodigoExacto) {
    const qint64 sucursal = venta::sucursalVentaPcId(_campos.sucursalVentaPc);
    auto consulta = ApiService::listarInventarioSucursal(sucursal, texto);
    const ApiService::ListaApi lista = co_await consulta;
    Json elegido = _elegirProductoSucursalVentaPc(lista.filas, texto, soloCodigoExacto);
    co_return elegido;
}

QCoro::Task<> BusquedaVentaPc::buscarProductoVenta(CodigoVenta codigo) {
    if (!permisos::puedeVenderPc()) {
        avisar(QStringLiteral("No tienes permiso para vender."), Tono::error);
        co_return;
    }
    const QString texto = codigo.codigo.trimmed();
    if (texto.isEmpty())
        co_return;
    if (venta::sucursalVentaPcId(_campos.sucursalVentaPc) <= 0) {
        avisar(QStringLiteral("Selecciona una sucursal para vender."), Tono::error);
        co_return;
    }
    const bool exacto = codigo.escaneado();
    const QPointer<BusquedaVentaPc> yo(this);
    // A branch chosen while the server answers: what it finds is not for this cart.
    const quint64 sucursalAlEmpezar = _cambiosSucursal;
    _campos.buscandoProductoVenta = true;
    rehacer();
    // Lowers the flag raised above. The exits for a screen that is gone skip it, since it touches
    // the dashboard's fields.
    const auto terminar = [this] {
        _campos.buscandoProductoVenta = false;
        rehacer();
    };

    Json producto;
    if (_campos.servidorOnline) {
        auto sucursal = _buscarProductoSucursalVentaPc(texto, exacto);
        producto = co_await sucursal;
        // `yo` goes first: `mostrado()` reads a member, which a destroyed object no longer has.
        if (!yo || !mostrado())
            co_return;
        if (_cambiosSucursal != sucursalAlEmpezar) {
            terminar();
            co_return;
        }
        if (producto.is_null()) {
            auto porCodigo = ApiService::buscarPorCodigo(texto);
            Json encontrado = co_await porCodigo;
            if (!yo || !mostrado())
                co_return;
            if (_cambiosSucursal != sucursalAlEmpezar) {
                terminar();
                co_return;
            }
            // A scanned code must be among the codes of the product found; otherwise `producto`
            // stays null and the loaded inventory is tried.
            if (encontrado.is_object() && (!exacto || _codigoExactoVentaPc(encontrado, texto)))
                producto = std::move(encontrado);
        }
    }
    if (producto.is_null())
        producto = _buscarProductoLocal(_campos.productosInventario, texto, exacto);

    terminar();
    // Asked after the waits, as a charge may have started meanwhile, and only for a product found:
    // a missing one is reported instead of going back to the queue.
    if (!producto.is_null() && devolverSiCobrando && devolverSiCobrando(codigo))
        co_return;
    if (producto.is_null()) {
        avisar(QStringLiteral("Producto no encontrado: ") + texto, Tono::error);
        co_return;
    }
    _carrito.agregarProductoCarritoPc(producto);
}

bool BusquedaVentaPc::mostrado() const {
    return !sigueMostrado || sigueMostrado();
}

void BusquedaVentaPc::avisar(const QString &texto, Tono tono) const {
    if (mensaje)
        mensaje(texto, tono);
}

void BusquedaVentaPc::rehacer() const {
    if (notificar)
        notificar();
}

} // namespace venta
