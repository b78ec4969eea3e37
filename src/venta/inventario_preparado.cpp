/*
 * Turns an inventory reply into a sorted list in two stages, so that only montar touches the JSON
 * list in use. prepararLista cuts the reply into byte ranges, matches them by hash and then by
 * bytes against the memory of the load before, and parses only the ranges left over. It merges
 * both kinds in key order and writes the texts, the marks, the local copy and a new memory for the
 * next load. montar then moves each product from the list in use or from the newly parsed ones
 * into its place. The two calls belong together: the positions stored by the first mean something
 * only for the list its memory describes.
 */
#include "venta/inventario_preparado.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/resumen_inicio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace inventario {

namespace {

// One bit each, so a product's marks fit in one byte and are lent to the next load as they are: 5
// is low stock plus created with IA.
constexpr std::uint8_t kStockBajo = 1;
constexpr std::uint8_t kConImagen = 2;
constexpr std::uint8_t kCreadoConIa = 4;
constexpr std::uint8_t kPendienteIa = 8;

// Items parsed at a time, and products worked out or copied at a time, per pool thread.
constexpr std::size_t kItemsPorPieza = 500;
constexpr std::size_t kTramo = 2000;

// Equal hashes only propose a match; mismosBytes decides it.
std::uint64_t huella(const char *desde, std::size_t largo) {
    return std::hash<std::string_view>{}(std::string_view(desde, largo));
}

// The search form of a name or code holds letters, digits and blanks only,
// so its bytes sort as the texts do.
std::string claveDe(const QString &texto) {
    return lectores::_normalizarTextoPc(texto).toStdString();
}

// A row parsed this time, and what is worked out from it.
struct Nuevo {
    Json producto;
    std::string claves;
    std::string texto;
    std::string venta;
    std::optional<fechas::FechaLeida> caducidad;
    std::uint8_t marcas = 0;
};

// Everything is worked out from the normalised product, not the raw row. p refers into c, so the
// product is moved out only as the last step.
Nuevo trabajar(Json fila) {
    productos::CanonicoPc c = productos::_canonicoPc(std::move(fila));
    Nuevo n;
    n.claves = claveDe(c.nombre);
    // The zero byte sorts below every character of a key, so a shorter name comes before a longer
    // one that starts with it, whatever their codes: "ana" goes before "ana b".
    n.claves += '\0';
    n.claves += claveDe(c.codigo);
    n.claves += '\0';
    const Json &p = c.producto;
    n.texto = InventarioDerivado::textoDeBusqueda(p);
    n.venta = venta::CatalogoRapidoPc::textoVentaDe(p);
    // Each sale text carries its own line end, so the texts can be laid end to end in one string
    // and a lent one is copied with its end included.
    n.venta += '\n';
    n.caducidad = productos::_caducidadPc(p);
    // Stock equal to the minimum already counts as low: 5 in stock with a minimum of 5 is marked.
    if (productos::_stock(p) <= productos::_stockMinimo(p))
        n.marcas |= kStockBajo;
    if (!productos::_imagenProductoUrl(p).isEmpty())
        n.marcas |= kConImagen;
    if (inicio::_productoCreadoConIa(p))
        n.marcas |= kCreadoConIa;
    if (!p.empty() && productos::_pendienteValidacionIaPc(p))
        n.marcas |= kPendienteIa;
    n.producto = std::move(c.producto);
    return n;
}

// Whether item `k` of the reply has exactly the bytes of product `j` of `previos`.
bool mismosBytes(const char *texto, const std::pair<std::size_t, std::size_t> &item, const ProductosPreparados &previos,
                 std::size_t j) {
    // Both pairs are begin and end offsets, the first into the reply and the second into
    // previos.filas. Lengths are compared first, so memcmp stays within both rows.
    const auto [desde, hasta] = item;
    const auto [viejoDesde, viejoHasta] = previos.bytes[j];
    return hasta - desde == viejoHasta - viejoDesde &&
           std::memcmp(texto + desde, previos.filas.constData() + viejoDesde, hasta - desde) == 0;
}

} // namespace

std::optional<ListaPreparada> prepararLista(const QByteArray &respuesta, const std::string &clave,
                                            const ContextoCarga &contexto,
                                            const std::function<bool(const Json &)> &pertenece,
                                            std::shared_ptr<const ProductosPreparados> previos) {
    std::optional<json::ListaPartida> partida = json::partirLista(respuesta);
    if (!partida || !partida->enMapa || partida->clave != clave)
        return std::nullopt;
    // Items are offsets into this buffer, so the reply has to stay unchanged until the rows are
    // copied out below.
    const char *const texto = respuesta.constData();
    const std::vector<std::pair<std::size_t, std::size_t>> &items = partida->items;
    const std::size_t n = items.size();

    std::vector<std::uint64_t> huellas(n);
    aparte::enTramos(n, kTramo, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t k = desde; k < hasta; ++k)
            huellas[k] = huella(texto + items[k].first, items[k].second - items[k].first);
    });

    // Each product of the list before is lent once, to an item of the same bytes.
    if (previos && (!(previos->contexto == contexto) || previos->profundidad != partida->profundidad))
        previos.reset();
    // The position in previos that lends item k, or -1 when the item has to be parsed.
    std::vector<std::ptrdiff_t> previo(n, -1);
    std::size_t prestados = 0;
    if (previos) {
        // montar moves a lent product out of the old list, so lending it twice would leave one of
        // the two rows without its data. If a row now comes twice and was there once, the first
        // takes the old product and the second is parsed.
        std::vector<bool> tomado(previos->size(), false);
        const auto menor = [](const std::pair<std::uint64_t, std::size_t> &a, const std::pair<std::uint64_t, std::size_t> &b) {
            return a.first < b.first;
        };
        for (std::size_t k = 0; k < n; ++k) {
            // The search looks at the hash alone; the 0 is a filler that menor ignores. It needs
            // indice sorted by hash.
            const auto [desde, hasta] = std::equal_range(previos->indice.begin(), previos->indice.end(),
                                                         std::pair<std::uint64_t, std::size_t>(huellas[k], 0), menor);
            for (auto it = desde; it != hasta; ++it) {
                if (!tomado[it->second] && mismosBytes(texto, items[k], *previos, it->second)) {
                    tomado[it->second] = true;
                    previo[k] = std::ptrdiff_t(it->second);
                    ++prestados;
                    break;
                }
            }
        }
        // With nothing lent the old list is not needed, and dropping it here frees montar from any
        // demand on the list in use.
        if (prestados == 0)
            previos.reset();
    }

    // The other items parsed, filtered and worked out, in pieces side by side.
    std::vector<std::size_t> porLeer;
    porLeer.reserve(n - prestados);
    // Rows the tenant filter dropped earlier are not in previos, so they are parsed and filtered
    // again on each load. porLeer stays ascending, which the merge below relies on.
    for (std::size_t k = 0; k < n; ++k) {
        if (previo[k] < 0)
            porLeer.push_back(k);
    }
    // Entry m belongs to item porLeer[m] and stays empty when that row is filtered out or is an
    // empty map.
    std::vector<std::optional<Nuevo>> nuevos(porLeer.size());
    // Bytes rather than vector<bool>: packed bits would make threads writing neighbouring entries
    // race.
    std::vector<std::uint8_t> deLaFila(porLeer.size(), 0); // kept by the tenant filter
    const std::vector<std::pair<std::size_t, std::size_t>> piezas = aparte::tramos(porLeer.size(), kItemsPorPieza);
    std::atomic<bool> fallo{false};
    aparte::enParalelo(piezas.size(), [&](std::size_t p) {
        // Only a shortcut: a thread that sees the flag late does some needless work, and the
        // result is dropped anyway.
        if (fallo.load(std::memory_order_relaxed))
            return;
        const auto [desde, hasta] = piezas[p];
        const std::vector<std::size_t> cuales(porLeer.begin() + std::ptrdiff_t(desde),
                                              porLeer.begin() + std::ptrdiff_t(hasta));
        Json::array_t valores;
        valores.reserve(cuales.size());
        // One unreadable item gives up the whole list, not just its piece.
        if (!json::leerItems(texto, items, cuales, partida->profundidad, valores)) {
            fallo = true;
            return;
        }
        for (std::size_t m = desde; m < hasta; ++m) {
            Json &fila = valores[m - desde];
            // pertenece is called from several pool threads at once, so it must bear concurrent
            // calls.
            if (!fila.is_object() || !pertenece(fila))
                continue;
            deLaFila[m] = 1;
            // An empty map passes the filter but is no product.
            if (!fila.empty())
                nuevos[m] = trabajar(std::move(fila));
        }
    });
    if (fallo)
        return std::nullopt;

    // The products in the list's order: by name, then code, else as they came.
    struct Fila {
        // A view into previos->claves or into the row's entry in nuevos; neither may be moved or
        // freed before the key is copied into memoria.
        std::string_view claves;
        std::size_t item;
        std::size_t fuente; // in previos, or in nuevos
        bool previo;
    };
    std::vector<Fila> filas;
    filas.reserve(n);
    // Items without a lender come up here in the same order as in porLeer, so a plain counter
    // finds their entry, including the empty ones.
    std::size_t siguienteNuevo = 0;
    bool algunaFila = prestados > 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (previo[k] >= 0) {
            const std::size_t j = std::size_t(previo[k]);
            const std::size_t desde = previos->inicioClaves[j];
            filas.push_back({std::string_view(previos->claves).substr(desde, previos->inicioClaves[j + 1] - desde), k,
                             j, true});
            continue;
        }
        const std::size_t m = siguienteNuevo++;
        algunaFila = algunaFila || deLaFila[m];
        if (nuevos[m])
            filas.push_back({std::string_view(nuevos[m]->claves), k, m, false});
    }
    // Stable, so rows with the same name and code keep the reply's order, whether they were lent
    // or parsed.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila &a, const Fila &b) { return a.claves < b.claves; });

    const std::size_t total = filas.size();
    ListaPreparada lista;
    // Also true when rows came but the filter kept none. A lone empty map that passes the filter
    // makes it false, though the list has no product.
    lista.filasVacias = !algunaFila;
    lista.previos = previos;
    lista.origen.resize(total);
    auto memoria = std::make_shared<ProductosPreparados>();
    memoria->contexto = contexto;
    memoria->profundidad = partida->profundidad;
    memoria->bytes.resize(total);
    memoria->huellas.resize(total);
    memoria->caducidades.resize(total);
    memoria->marcas.resize(total);
    auto textos = std::make_shared<InventarioDerivado::Textos>(total);
    auto venta = std::make_shared<venta::CatalogoRapidoPc::Textos>();

    // Where each product's texts and its copy row go.
    std::vector<std::size_t> inicioVenta(total + 1, 0), inicioClaves(total + 1, 0), inicioCopia(total + 1, 1);
    // Without previos no row is lent and this is not read; inicioVenta merely gives the reference
    // something to bind to.
    const std::vector<std::size_t> &ventaPrevia = previos ? previos->textosVenta->inicios : inicioVenta;
    for (std::size_t i = 0; i < total; ++i) {
        const Fila &f = filas[i];
        const std::size_t largoVenta = f.previo ? ventaPrevia[f.fuente + 1] - ventaPrevia[f.fuente]
                                                : nuevos[f.fuente]->venta.size();
        inicioVenta[i + 1] = inicioVenta[i] + largoVenta;
        inicioClaves[i + 1] = inicioClaves[i] + f.claves.size();
        // Offsets start at 1, after the bracket, and each row but the first counts its comma. Rows
        // of 10 and 20 bytes give 1, 11, 32: the closing bracket lands at 32 and the copy has 33
        // bytes. No rows give "[]".
        inicioCopia[i + 1] = inicioCopia[i] + (i > 0 ? 1 : 0) + (items[f.item].second - items[f.item].first);
    }
    venta->juntos.resize(inicioVenta[total]);
    memoria->claves.resize(inicioClaves[total]);
    lista.copia = QByteArray(qsizetype(inicioCopia[total] + 1), Qt::Uninitialized);
    char *const copia = lista.copia.data();
    copia[0] = '[';
    copia[inicioCopia[total]] = ']';
    // The new products move into their own list, in the list's order.
    std::vector<std::size_t> posicionNueva(nuevos.size(), 0);
    // Slots are handed out before the parallel pass, so each thread knows where its product goes
    // without counting.
    for (std::size_t i = 0; i < total; ++i) {
        if (!filas[i].previo) {
            posicionNueva[filas[i].fuente] = lista.nuevos.size();
            lista.nuevos.emplace_back();
        }
    }
    // All sizes and starts are fixed by now and each i writes only its own slots and byte ranges,
    // so the threads need no lock.
    aparte::enTramos(total, kTramo, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t i = desde; i < hasta; ++i) {
            const Fila &f = filas[i];
            const auto [itemDesde, itemHasta] = items[f.item];
            memoria->huellas[i] = huellas[f.item];
            std::memcpy(memoria->claves.data() + inicioClaves[i], f.claves.data(), f.claves.size());
            // The key has just been copied, so its own string can go; f.claves must not be read
            // after this.
            if (!f.previo)
                std::string().swap(nuevos[f.fuente]->claves);
            char *fila = copia + inicioCopia[i];
            if (i > 0)
                *fila++ = ',';
            std::memcpy(fila, texto + itemDesde, itemHasta - itemDesde);
            const std::size_t enCopia = std::size_t(fila - copia);
            // Offsets into the copy, not the reply, and without the comma: the second row of the
            // example above gets 12 to 32.
            memoria->bytes[i] = {enCopia, enCopia + (itemHasta - itemDesde)};
            char *const enVenta = venta->juntos.data() + inicioVenta[i];
            if (f.previo) {
                const std::size_t j = f.fuente;
                (*textos)[i] = (*previos->textos)[j];
                std::memcpy(enVenta, previos->textosVenta->juntos.data() + ventaPrevia[j],
                            inicioVenta[i + 1] - inicioVenta[i]);
                memoria->caducidades[i] = previos->caducidades[j];
                memoria->marcas[i] = previos->marcas[j];
                lista.origen[i] = {true, j};
            } else {
                Nuevo &nuevo = *nuevos[f.fuente];
                (*textos)[i] = std::move(nuevo.texto);
                std::memcpy(enVenta, nuevo.venta.data(), nuevo.venta.size());
                // Let go at once: a list from nothing holds every text twice otherwise.
                std::string().swap(nuevo.venta);
                memoria->caducidades[i] = nuevo.caducidad;
                memoria->marcas[i] = nuevo.marcas;
                const std::size_t m = posicionNueva[f.fuente];
                lista.nuevos[m] = std::move(nuevo.producto);
                lista.origen[i] = {false, m};
            }
        }
    });
    // QByteArray shares its buffer, so the memory and the copy hold the rows once.
    memoria->filas = lista.copia;
    memoria->inicioClaves = std::move(inicioClaves);
    venta->inicios = std::move(inicioVenta);
    memoria->indice.reserve(total);
    for (std::size_t i = 0; i < total; ++i)
        memoria->indice.emplace_back(memoria->huellas[i], i);
    // Ordered by hash, then position, as the next load's equal_range needs.
    std::sort(memoria->indice.begin(), memoria->indice.end());

    // What is derived from the list, as a load from nothing works it out.
    InventarioDerivado::Preparado &derivado = lista.derivado;
    derivado.esRegistro.assign(total, true);
    derivado.caducidades = memoria->caducidades;
    // Run in list order on one thread, so stockBajo comes out ascending and pendientesIa takes the
    // earliest positions up to its limit.
    for (std::size_t i = 0; i < total; ++i) {
        const std::uint8_t marcas = memoria->marcas[i];
        if (marcas & kStockBajo)
            lista.stockBajo.push_back(i);
        derivado.conImagen += (marcas & kConImagen) ? 1 : 0;
        if ((marcas & kCreadoConIa) && !derivado.creadoConIa)
            derivado.creadoConIa = i;
        if ((marcas & kPendienteIa) && derivado.pendientesIa.size() < productos::kPendientesIaPc)
            derivado.pendientesIa.push_back(i);
    }
    memoria->textos = textos;
    derivado.textos = std::move(textos);
    if (total > 0) {
        // The list is already in the catalogue's order.
        lista.catalogo.orden.resize(total);
        std::iota(lista.catalogo.orden.begin(), lista.catalogo.orden.end(), std::size_t(0));
        memoria->textosVenta = venta;
        lista.catalogo.textos = std::move(venta);
    } else {
        memoria->textosVenta = std::move(venta);
    }
    lista.memoria = std::move(memoria);
    return lista;
}

// Uses up both arguments: lent products are moved out of enUso and the parsed ones out of lista,
// so it can run only once per prepared list.
Json montar(ListaPreparada &lista, Json &enUso) {
    // Only the size is compared, so a different list of equal length passes; giving the right one
    // is up to the caller. Without previos, enUso is not touched.
    if (lista.previos && (!enUso.is_array() || enUso.size() != lista.previos->size()))
        throw std::logic_error("the list in use is not the one its products are taken from");
    Json productos = Json::array();
    Json::array_t &todos = productos.get_ref<Json::array_t &>();
    todos.resize(lista.origen.size());
    Json bajos = Json::array();
    Json::array_t &copias = bajos.get_ref<Json::array_t &>();
    copias.resize(lista.stockBajo.size());
    Json::array_t *viejos = lista.previos ? &enUso.get_ref<Json::array_t &>() : nullptr;
    // This runs on the window's thread: the pool's threads share it (the
    // low-stock list's copies are most of it).
    aparte::enTramos(todos.size(), 4 * kTramo, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t i = desde; i < hasta; ++i) {
            const ListaPreparada::Origen &origen = lista.origen[i];
            // Each old position and each new one appears once in origen, so no two threads move
            // the same product.
            todos[i] = origen.previo ? std::move((*viejos)[origen.indice]) : std::move(lista.nuevos[origen.indice]);
        }
    });
    aparte::enTramos(copias.size(), 200, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t k = desde; k < hasta; ++k)
            copias[k] = todos[lista.stockBajo[k]];
    });
    Json::array_t().swap(lista.nuevos);
    lista.derivado.stockBajo = std::move(bajos);
    return productos;
}

} // namespace inventario
