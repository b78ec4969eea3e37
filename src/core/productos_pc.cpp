/*
 * Reads product records whose fields come under varying keys, and normalises, sorts, filters and
 * counts inventories with those readings. The readers at the top try their keys in order;
 * `canonico` merges a row with its nested product, applies the readers and writes the results back
 * under fixed keys. Sorting goes through `ordenPorNombreYCodigo`, which orders positions in pieces
 * on the pool, so records are moved only once the order is known. The expiry functions share one
 * key list and one window class, which keeps lists and counts in agreement.
 */
#include "core/productos_pc.h"

#include "core/aparte.h"
#include "core/app_config.h"
#include "core/fechas.h"
#include "core/lectores.h"
#include "core/reloj.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace productos {

using lectores::_entero;
using lectores::_numero;
using lectores::_texto;

using json::primeroNoNulo;

qint64 _productoId(const Json &producto) {
    // Only null moves on to the next key: a present "id" that does not read as an integer gives 0
    // even when "producto_id" holds a number.
    return _entero(primeroNoNulo(producto, {"id", "medicamento_id", "producto_id"}));
}

QString _codigoProducto(const Json &producto) {
    for (const char *clave : {"codigo", "codigo_barras", "barcode", "codigoBarra", "codigo_producto"}) {
        const QString texto = _texto(json::campo(producto, clave));
        // Unlike a search for the first non-null value, an empty text is passed over too, so a
        // blank "codigo" still lets "barcode" answer.
        if (!texto.isEmpty())
            return texto;
    }
    return QString();
}

QString _nombreProducto(const Json &producto) {
    for (const char *clave :
         {"nombre", "nombre_producto", "producto_nombre", "medicamento_nombre", "producto", "medicamento"}) {
        const Json &v = json::campo(producto, clave);
        // "producto" and "medicamento" can hold a whole nested record, whose text form would not
        // be a name.
        if (v.is_object())
            continue;
        const QString texto = _texto(v);
        if (!texto.isEmpty())
            return texto;
    }
    return QStringLiteral("Producto");
}

// Finds the first value that can be read as a price, so a text such as "N/D" does not hide a
// usable price under a later key. A 0 is readable and ends the search.
const Json &_primerPrecio(const Json &producto, std::initializer_list<const char *> claves) {
    for (const char *clave : claves) {
        const Json &v = json::campo(producto, clave);
        if (v.is_number())
            return v;
        if (v.is_string()) {
            // Only whether the text parses matters here; `_precioProducto` converts the value it
            // gets back.
            bool legible = false;
            (void)QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&legible);
            if (legible)
                return v;
        }
    }
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json nulo;
    return nulo;
}

double _precioProducto(const Json &producto) {
    return _numero(_primerPrecio(producto, {"precio_venta", "precio", "precio_publico", "precio_unitario",
                                            "precio_venta_unidad", "precio_por_pieza"}));
}

qint64 _stock(const Json &producto) {
    // A stock of 0 is a value and ends the search, so an "existencia" of 0 is not replaced by a
    // "cantidad" of 8.
    return _entero(primeroNoNulo(producto, {"existencia", "stock", "cantidad", "stock_sucursal", "cantidad_disponible",
                                            "existencia_actual", "cantidad_actual", "piezas", "piezas_disponibles"}));
}

double _stockMinimo(const Json &producto) {
    const Json &v = primeroNoNulo(producto, {"stock_minimo", "stock_min"});
    // The default of 5 applies only when both keys are null; a minimum that is present but
    // unreadable counts as 0.
    return v.is_null() ? 5.0 : _numero(v);
}

QString _imagenProductoUrl(const Json &producto) {
    for (const char *clave : {"imagen_url", "imagenUrl", "imagen", "imagen_ruta", "foto_url", "foto", "ruta_imagen",
                              "url_imagen", "producto_imagen"}) {
        const QString texto = _texto(json::campo(producto, clave));
        // A lone "-" counts as no image, and the search goes on with the next key.
        if (texto.isEmpty() || texto == QLatin1String("-"))
            continue;
        if (texto.startsWith(QLatin1String("http://")) || texto.startsWith(QLatin1String("https://")))
            return texto;
        // Anything without a web scheme is taken as relative to the configured server.
        return AppConfig::urlCompleta(texto);
    }
    return QString();
}

std::optional<QDateTime> _fechaCaducidadProductoPc(const Json &producto) {
    static const QStringList claves = {QStringLiteral("caducidad"), QStringLiteral("fecha_caducidad"),
                                       QStringLiteral("fecha_vencimiento"), QStringLiteral("vencimiento")};
    return fechas::_fechaItem(producto, claves);
}

namespace {

// Keys under which a row may carry its product's own record, in order of preference; `canonico`
// takes the first that holds a non-empty map.
const char *const kClavesAnidadas[] = {"producto", "medicamento",      "producto_detalle", "medicamento_detalle",
                                       "catalogo", "producto_catalogo"};

// The first present, non-null value among the keys of the given records, in order.
const Json &primeroEn(std::initializer_list<std::pair<const Json *, const char *>> claves) {
    for (const auto &[registro, clave] : claves) {
        const Json &v = json::campo(*registro, clave);
        if (!v.is_null())
            return v;
    }
    static const Json nulo;
    return nulo;
}

using Canonico = CanonicoPc;

// Takes the row by value so that its contents can be moved into the result. The order inside is
// strict: the id is read first, then the merge is built, then the readers run on the merge and
// their results are written over it.
Canonico canonico(Json fila) {
    Canonico c;
    // Such a row comes back as it was, with an empty name and code.
    if (!fila.is_object() || fila.empty()) {
        c.producto = std::move(fila);
        return c;
    }
    const Json *anidado = nullptr;
    for (const char *clave : kClavesAnidadas) {
        const Json &v = json::campo(fila, clave);
        if (v.is_object() && !v.empty()) {
            anidado = &v;
            break;
        }
    }
    static const Json vacio = Json::object();
    // `n` refers into `fila` when there is a nested record, so it may be read only until the row's
    // values are moved out.
    const Json &n = anidado ? *anidado : vacio;
    // Read from the row as it came, before its entries move into the merge.
    const qint64 id = _entero(primeroEn({{&fila, "medicamento_id"},
                                         {&fila, "producto_id"},
                                         {&n, "medicamento_id"},
                                         {&n, "producto_id"},
                                         {&n, "id"},
                                         {&fila, "id"}}));
    Json m;
    if (anidado) {
        // Copied, not moved, because the row still owns the nested record and passes it on under
        // its own key below.
        m = n;
        // Written before the loop, which moves the nested record away. It keeps the nested
        // product's own id, since "id" may be overwritten further down.
        m["producto_catalogo_id"] = primeroEn({{&n, "id"}, {&n, "medicamento_id"}, {&n, "producto_id"}});
        // The row's own values win; "producto_catalogo_id" of the row too.
        for (auto &[clave, valor] : fila.items())
            m[clave] = std::move(valor);
    } else {
        // A row without room for the keys added below gets it at once, its
        // values moved in: grown by doubling, a record would keep a third of
        // its room unused, 50,000 times over, and each growth would copy
        // every value (the entries' keys are const, so they are never moved).
        std::size_t nuevas = 0;
        // Counts which of the keys that may be written below the row lacks; a comparison adds 0 or
        // 1.
        for (const char *clave : {"id", "medicamento_id", "producto_id", "codigo", "nombre", "precio",
                                  "precio_venta", "precio_unitario", "existencia", "stock", "imagen_url", "fuente"})
            nuevas += !fila.contains(clave);
        Json::object_t &deLaFila = fila.get_ref<Json::object_t &>();
        // With enough room already reserved the whole row moves in one step, without touching its
        // entries.
        if (deLaFila.capacity() >= deLaFila.size() + nuevas) {
            m = std::move(fila);
        } else {
            m = Json::object();
            Json::object_t &entradas = m.get_ref<Json::object_t &>();
            entradas.reserve(deLaFila.size() + nuevas);
            // The row's keys are already unique.
            for (auto &[clave, valor] : deLaFila)
                entradas.emplace_back(clave, std::move(valor));
        }
    }
    // The row's own "id" was the last candidate, as it may number something other than the
    // product: {"id": 900, "producto": {"id": 12}} ends with 12 under all three keys. Without a
    // positive id the three keys stay as the merge left them.
    if (id > 0) {
        m["id"] = id;
        m["medicamento_id"] = id;
        m["producto_id"] = id;
    }
    // Read from the merge, so a code that only the nested record carries is found as well.
    c.codigo = _codigoProducto(m);
    if (!c.codigo.isEmpty())
        m["codigo"] = c.codigo.toStdString();
    c.nombre = _nombreProducto(m);
    // Always written, so a row without any name carries "Producto" from here on.
    m["nombre"] = c.nombre.toStdString();
    // A price above 0 goes under all three keys as a number: {"precio": "12.5"} gets 12.5 in each.
    // Otherwise the price keys keep what they had.
    if (const double precio = _precioProducto(m); precio > 0) {
        m["precio"] = precio;
        m["precio_venta"] = precio;
        m["precio_unitario"] = precio;
    }
    // Taken before either key is written. {"cantidad": "8"} gets 8 under both, and later calls to
    // `_stock` then find "existencia" first.
    const qint64 stock = _stock(m);
    m["existencia"] = stock;
    m["stock"] = stock;
    if (const QString imagen = _imagenProductoUrl(m); !imagen.isEmpty())
        m["imagen_url"] = imagen.toStdString();
    const QString fuente = _texto(json::campo(m, "fuente"));
    m["fuente"] = fuente.isEmpty() ? std::string("Boticel") : fuente.toStdString();
    c.producto = std::move(m);
    return c;
}

// Rows a pool thread takes at a time; below twice this, one thread does it all.
constexpr std::size_t kTramo = 2000;

// Positions sorted by the search form of the name, ties by that of the code;
// each key worked out once. The keys are worked out and sorted in pieces on
// the pool, then the pieces merged in their order: the same order as one
// stable sort of the whole.
std::vector<std::size_t> ordenPorNombreYCodigo(std::size_t cuantos, auto &&nombreYCodigo) {
    // Sort key of one product; `posicion` is its index in the source, which is what the function
    // finally returns.
    struct Clave {
        QString nombre;
        QString codigo;
        std::size_t posicion;
    };
    const auto menor = [](const Clave &a, const Clave &b) {
        const int c = a.nombre.compare(b.nombre);
        return c != 0 ? c < 0 : a.codigo.compare(b.codigo) < 0;
    };
    // Sized in advance so that the pool threads write to separate slots and need no lock.
    std::vector<Clave> claves(cuantos);
    std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(cuantos, kTramo);
    aparte::enParalelo(piezas.size(), [&](std::size_t k) {
        for (std::size_t i = piezas[k].first; i < piezas[k].second; ++i) {
            // Called from several threads at once, so `nombreYCodigo` must only read. The pair may
            // hold references or its own texts; the binding works with both.
            const auto [nombre, codigo] = nombreYCodigo(i);
            claves[i] = {lectores::_normalizarTextoPc(nombre), lectores::_normalizarTextoPc(codigo), i};
        }
        std::stable_sort(claves.begin() + std::ptrdiff_t(piezas[k].first),
                         claves.begin() + std::ptrdiff_t(piezas[k].second), menor);
    });
    // Neighbours merged two by two, the earlier piece first, so equal keys keep their order.
    while (piezas.size() > 1) {
        std::vector<std::pair<std::size_t, std::size_t>> juntas;
        for (std::size_t k = 0; k + 1 < piezas.size(); k += 2)
            juntas.emplace_back(piezas[k].first, piezas[k + 1].second);
        // The pairs cover separate ranges, so they can be merged at the same time. `inplace_merge`
        // needs its two halves to be adjacent and already sorted, which the order of `piezas`
        // ensures.
        aparte::enParalelo(juntas.size(), [&](std::size_t k) {
            const auto inicio = claves.begin();
            std::inplace_merge(inicio + std::ptrdiff_t(piezas[2 * k].first), inicio + std::ptrdiff_t(piezas[2 * k].second),
                               inicio + std::ptrdiff_t(piezas[2 * k + 1].second), menor);
        });
        // An odd piece at the end has no partner and passes unmerged to the next round, still
        // last.
        if (piezas.size() % 2)
            juntas.push_back(piezas.back());
        // Replaced only after the merges have finished, because they read the old bounds.
        piezas = std::move(juntas);
    }
    std::vector<std::size_t> orden;
    orden.reserve(claves.size());
    for (const Clave &c : claves)
        orden.push_back(c.posicion);
    return orden;
}

// The products moved, not copied, into that order.
Json ordenarPorClaves(std::vector<Canonico> &&productos) {
    const std::vector<std::size_t> orden = ordenPorNombreYCodigo(productos.size(), [&](std::size_t i) {
        // The pair type is spelled out to hold references: the texts live in `productos` for the
        // whole sort and need no copy.
        return std::pair<const QString &, const QString &>(productos[i].nombre, productos[i].codigo);
    });
    Json ordenada = Json::array();
    ordenada.get_ref<Json::array_t &>().reserve(orden.size());
    // `orden` holds each position once, so no product is moved from twice.
    for (const std::size_t i : orden)
        ordenada.push_back(std::move(productos[i].producto));
    return ordenada;
}

} // namespace

Json _normalizarProductoInventarioPc(Json producto) {
    return canonico(std::move(producto)).producto;
}

CanonicoPc _canonicoPc(Json producto) {
    return canonico(std::move(producto));
}

Json _normalizarInventarioPc(Json filas) {
    std::vector<Canonico> productos;
    if (filas.is_array()) {
        // Each row on its own, in pieces on the pool; the kept ones then in their order.
        Json::array_t &todas = filas.get_ref<Json::array_t &>();
        // One slot per row lets the threads store results without coordinating, and a skipped row
        // simply leaves its slot empty.
        std::vector<std::optional<Canonico>> canonicos(todas.size());
        aparte::enTramos(todas.size(), kTramo, [&](std::size_t desde, std::size_t hasta) {
            for (std::size_t i = desde; i < hasta; ++i) {
                // Tested before the call, since `canonico` would hand back an empty or non-map row
                // instead of dropping it.
                if (todas[i].is_object() && !todas[i].empty())
                    canonicos[i] = canonico(std::move(todas[i]));
            }
        });
        productos.reserve(todas.size());
        // Gathered on one thread in row order, so products equal in name and code keep the order
        // in which they came.
        for (std::optional<Canonico> &c : canonicos) {
            if (c)
                productos.push_back(std::move(*c));
        }
    }
    return ordenarPorClaves(std::move(productos));
}

Json _ordenarProductosInventarioPc(const Json &lista) {
    // Both arms are temporaries, so this selects the overload that takes an rvalue and does not
    // call itself. The caller's list stays untouched at the price of a copy.
    return _ordenarProductosInventarioPc(lista.is_array() ? Json(lista) : Json::array());
}

// Empties the list it is given. Entries are only reordered, with nothing normalised or dropped; a
// value that is not a list gives an empty one.
Json _ordenarProductosInventarioPc(Json &&lista) {
    std::vector<Canonico> productos;
    if (lista.is_array()) {
        productos.reserve(lista.size());
        for (Json &p : lista) {
            Canonico c{.producto = std::move(p), .nombre = {}, .codigo = {}};
            // Read from `c.producto`, because `p` has already been moved from.
            c.nombre = _nombreProducto(c.producto);
            c.codigo = _codigoProducto(c.producto);
            productos.push_back(std::move(c));
        }
    }
    return ordenarPorClaves(std::move(productos));
}

Json productosStockBajo(const Json &inventario) {
    Json bajos = Json::array();
    if (!inventario.is_array())
        return bajos;
    for (const Json &p : inventario) {
        // Reaching the minimum counts as low: without a stated minimum, a stock of 5 is listed and
        // 6 is not.
        if (_stock(p) <= _stockMinimo(p))
            bajos.push_back(p);
    }
    return bajos;
}

namespace {

const QStringList &clavesCaducidad() {
    static const QStringList claves = {QStringLiteral("caducidad"), QStringLiteral("fecha_caducidad"),
                                       QStringLiteral("fecha_vencimiento"), QStringLiteral("vencimiento")};
    return claves;
}

// From today 00:00 to now + 30 days.
class VentanaCaducidad {
public:
    // Reads the clock once, so all products of one walk are judged against the same moment. At
    // 15:00 on 10 March the window runs from 00:00 that day to 15:00 on 9 April.
    VentanaCaducidad()
        : _ahora(reloj::ahora()), _inicioHoy(_ahora.date(), QTime(0, 0)), _limite(_ahora.addDays(30)),
          _primerDia(_inicioHoy.date()), _ultimoDia(_limite.date()) {}

    bool contiene(const fechas::FechaLeida &caducidad) const {
        // A plain date strictly inside or outside the days of the window
        // needs no instant; the first and last days and a time do.
        if (!caducidad.instante && caducidad.dia > _primerDia && caducidad.dia < _ultimoDia)
            return true;
        // Together with the test above this settles plain dates by comparing days alone; in the
        // same example 20 March is in and 10 April is out without building an instant.
        if (!caducidad.instante && (caducidad.dia < _primerDia || caducidad.dia > _ultimoDia))
            return false;
        // What is left is a value with a time, or a plain date on the first or last day, where the
        // hour of the limit can decide.
        const QDateTime instante = caducidad.comoInstante();
        return instante >= _inicioHoy && instante <= _limite;
    }

private:
    // Members are initialised in this order and the later ones are computed from the earlier, so
    // the declarations must not be rearranged.
    QDateTime _ahora;
    QDateTime _inicioHoy;
    QDateTime _limite;
    QDate _primerDia;
    QDate _ultimoDia;
};

// Calls `cada` with each product whose expiry falls in the window.
template <typename F> void recorrerPorCaducar(const Json &inventario, F &&cada) {
    if (!inventario.is_array())
        return;
    // Built once per walk and not per product, which would read the clock again for each one.
    const VentanaCaducidad ventana;
    for (const Json &p : inventario) {
        const std::optional<fechas::FechaLeida> caducidad = fechas::_fechaLeidaItem(p, clavesCaducidad());
        if (caducidad && ventana.contiene(*caducidad))
            cada(p);
    }
}

// Shared by the list and the count of products with an image, so both apply the same test.
template <typename F> void recorrerConImagen(const Json &inventario, F &&cada) {
    if (!inventario.is_array())
        return;
    for (const Json &p : inventario) {
        if (!_imagenProductoUrl(p).isEmpty())
            cada(p);
    }
}

} // namespace

Json productosPorCaducar(const Json &inventario) {
    Json lista = Json::array();
    recorrerPorCaducar(inventario, [&](const Json &p) { lista.push_back(p); });
    return lista;
}

qsizetype contarPorCaducar(const Json &inventario) {
    qsizetype cuantos = 0;
    // Counts on the same walk as the list, without copying any product.
    recorrerPorCaducar(inventario, [&](const Json &) { ++cuantos; });
    return cuantos;
}

Caducidades _caducidadesPc(const Json &inventario) {
    Caducidades caducidades;
    if (!inventario.is_array())
        return caducidades;
    caducidades.reserve(inventario.size());
    // Products without a readable date still add an empty entry, so the position here matches the
    // position in the inventory.
    for (const Json &p : inventario)
        caducidades.push_back(fechas::_fechaLeidaItem(p, clavesCaducidad()));
    return caducidades;
}

std::optional<fechas::FechaLeida> _caducidadPc(const Json &producto) {
    return fechas::_fechaLeidaItem(producto, clavesCaducidad());
}

qsizetype contarPorCaducar(const Caducidades &caducidades) {
    // The window is taken at the time of the call, so dates read once can be counted again later
    // against the new day without parsing the inventory.
    const VentanaCaducidad ventana;
    return std::count_if(caducidades.begin(), caducidades.end(),
                         [&](const std::optional<fechas::FechaLeida> &c) { return c && ventana.contiene(*c); });
}

Json productosConImagen(const Json &inventario) {
    Json lista = Json::array();
    recorrerConImagen(inventario, [&](const Json &p) { lista.push_back(p); });
    return lista;
}

qsizetype contarConImagen(const Json &inventario) {
    qsizetype cuantos = 0;
    recorrerConImagen(inventario, [&](const Json &) { ++cuantos; });
    return cuantos;
}

Json _productosSinExistenciaPc(const Json &inventario) {
    Json sinExistencia = Json::array();
    if (!inventario.is_array())
        return sinExistencia;
    for (const Json &p : inventario) {
        // A product with no stock field reads as 0 and is listed too, as are negative stocks.
        if (_stock(p) < 1)
            sinExistencia.push_back(p);
    }
    // The list already holds copies, so it can be handed over and its records moved into order.
    return _ordenarProductosInventarioPc(std::move(sinExistencia));
}

std::vector<std::size_t> _ordenProductosInventarioPc(const Json &lista) {
    if (!lista.is_array())
        return {};
    return ordenPorNombreYCodigo(lista.size(), [&](std::size_t i) {
        // These texts are made on the spot, so the pair must own them; references would point to
        // destroyed temporaries.
        return std::pair<QString, QString>(_nombreProducto(lista[i]), _codigoProducto(lista[i]));
    });
}

// Stricter than `lectores::_bool`: a number counts only when it is exactly 1, so 2 is false, and
// the texts "yes" and "activo" are false as well.
bool _valorVerdaderoPc(const Json &valor) {
    // Missing is the common case, checked on every product.
    if (valor.is_null())
        return false;
    if (valor.is_boolean())
        return valor.get<bool>();
    if (valor.is_number())
        return valor.get<double>() == 1.0;
    const QString texto = json::texto(valor).trimmed().toLower();
    return texto == QLatin1String("true") || texto == QLatin1String("si") || texto == QLatin1String("1");
}

bool _pendienteValidacionIaPc(const Json &producto) {
    static const std::array<std::string_view, 4> claves = {"pendiente_revision_ia", "pendiente_validacion_ia",
                                                           "controlado_pendiente_revision",
                                                           "requiere_revision_controlado"};
    if (!producto.is_object())
        return false;
    // One walk over the record's keys, not one search per flag.
    for (const auto &[clave, valor] : producto.items()) {
        // The key is tested first, so only the values of these flags are interpreted. A flag that
        // is false does not end the walk, since another may still be true.
        if (std::find(claves.begin(), claves.end(), std::string_view(clave)) != claves.end() &&
            _valorVerdaderoPc(valor))
            return true;
    }
    return false;
}

std::vector<std::size_t> _pendientesValidacionIaPc(const Json &inventario, std::size_t cuantos) {
    std::vector<std::size_t> posiciones;
    if (!inventario.is_array())
        return posiciones;
    // Stops as soon as `cuantos` positions are found, so a short preview need not visit the whole
    // inventory. The positions come out in ascending order, and a `cuantos` of 0 gives none.
    for (std::size_t i = 0; i < inventario.size() && posiciones.size() < cuantos; ++i) {
        const Json &producto = inventario[i];
        if (!producto.empty() && _pendienteValidacionIaPc(producto))
            posiciones.push_back(i);
    }
    return posiciones;
}

} // namespace productos
