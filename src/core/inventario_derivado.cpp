/*
 * Turns one loaded inventory into ready-made search texts, row marks, counts and lists, so that
 * repeated questions don't walk the records again. preparar works everything out in one go, and
 * the constructor takes that result over when its row counts fit. Otherwise it marks only which
 * rows are records, and each other value is worked out on first request and kept in a mutable
 * field. Searches with a valid UTF-16 text go through coincidencias, which looks for the
 * lower-cased query in the stored texts; others are passed to lectores::_filtrar. Kept positions
 * refer to rows of the referenced inventory, so it must not change meanwhile.
 */
#include "core/inventario_derivado.h"

#include "core/aparte.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/resumen_inicio.h"

#include <QStringView>

#include <functional>
#include <string_view>

namespace {

bool esAscii(std::string_view texto) {
    for (const char c : texto) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The value's text in lower case, as QString::toLower gives it, in UTF-8.
void anexarEnMinusculas(std::string &destino, const Json &valor) {
    // Owns the printed form of a number, list or map while `texto` points at it; a string value is
    // read in place, without a copy.
    std::string propio;
    const std::string *texto = nullptr;
    if (valor.is_string()) {
        texto = &valor.get_ref<const std::string &>();
    } else if (valor.is_null()) {
        destino += "null";
        return;
    } else {
        // json::texto's own bytes, without the trip through a QString.
        propio = valor.is_discarded() ? std::string() : valor.dump(-1, ' ', false, Json::error_handler_t::replace);
        texto = &propio;
    }
    // The byte loop below knows only A to Z. A text such as "CAÑA" has a letter of two bytes, so
    // QString lowers it to "caña".
    if (!esAscii(*texto)) {
        destino += QString::fromStdString(*texto).toLower().toStdString();
        return;
    }
    for (const char c : *texto)
        destino += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Only the values are joined, not the keys: {"nombre": "Pan", "precio": 5} gives "pan 5". A search
// may therefore match across two neighbouring values, as "n 5" does here.
std::string InventarioDerivado::textoDeBusqueda(const Json &registro) {
    std::string texto;
    bool primero = true;
    for (const Json &valor : registro) {
        if (!primero)
            texto += ' ';
        primero = false;
        anexarEnMinusculas(texto, valor);
    }
    return texto;
}

namespace {

// A lone surrogate has no UTF-8 form: the record filter itself compares such a search.
bool sinFormaUtf8(const QString &busqueda) {
    return !QStringView(busqueda).isValidUtf16();
}

} // namespace

InventarioDerivado::Textos InventarioDerivado::textosDeBusqueda(const Json &inventario) {
    Textos textos;
    if (!inventario.is_array())
        return textos;
    // Sized before the pieces start, so each one writes only its own slots and the vector never
    // moves under another thread. A row that is no map keeps its empty text.
    textos.resize(inventario.size());
    aparte::enTramos(inventario.size(), 2000, [&](std::size_t desde, std::size_t hasta) {
        for (std::size_t i = desde; i < hasta; ++i) {
            if (inventario[i].is_object())
                textos[i] = textoDeBusqueda(inventario[i]);
        }
    });
    return textos;
}

namespace {

std::optional<std::size_t> primeroCreadoConIa(const Json &inventario) {
    if (inventario.is_array()) {
        for (std::size_t i = 0; i < inventario.size(); ++i) {
            if (inicio::_productoCreadoConIa(inventario[i]))
                return i;
        }
    }
    return std::nullopt;
}

// Empty for anything but a list, which agrees with the row count of 0 the constructor uses then.
std::vector<bool> registros(const Json &inventario) {
    std::vector<bool> esRegistro;
    if (inventario.is_array()) {
        esRegistro.reserve(inventario.size());
        for (const Json &registro : inventario)
            esRegistro.push_back(registro.is_object());
    }
    return esRegistro;
}

} // namespace

// Each part fills a different field of `p` and only reads the inventory, so the parts need no lock
// and no order among them. A new part must keep to that.
InventarioDerivado::Preparado InventarioDerivado::preparar(const Json &inventario) {
    Preparado p;
    // Each part on its own thread (the search texts, the longest, in pieces).
    const std::function<void()> partes[] = {
        [&] { p.textos = std::make_shared<const Textos>(textosDeBusqueda(inventario)); },
        [&] { p.esRegistro = registros(inventario); },
        [&] { p.stockBajo = productos::productosStockBajo(inventario); },
        [&] { p.conImagen = productos::contarConImagen(inventario); },
        [&] { p.caducidades = productos::_caducidadesPc(inventario); },
        [&] { p.creadoConIa = primeroCreadoConIa(inventario); },
        [&] { p.pendientesIa = productos::_pendientesValidacionIaPc(inventario, productos::kPendientesIaPc); },
    };
    // Short lists, and values that are no list, are worked out one part after another on the
    // calling thread.
    if (inventario.is_array() && inventario.size() >= 2000)
        aparte::enParalelo(std::size(partes), [&](std::size_t i) { partes[i](); });
    else
        for (const std::function<void()> &parte : partes)
            parte();
    return p;
}

InventarioDerivado::InventarioDerivado(const Json &inventario, std::optional<Preparado> preparado)
    : _inventario(inventario) {
    const std::size_t filas = inventario.is_array() ? inventario.size() : 0;
    // Only the row counts are compared, not the contents: the caller must hand over what was
    // prepared from this same inventory. On a mismatch the prepared values are dropped and worked
    // out again when needed.
    if (preparado && preparado->textos && preparado->textos->size() == filas && preparado->esRegistro.size() == filas &&
        preparado->caducidades.size() == filas) {
        _textos = std::move(preparado->textos);
        _conTextos = true;
        _esRegistro = std::move(preparado->esRegistro);
        _stockBajo = std::move(preparado->stockBajo);
        _conImagen = preparado->conImagen;
        _caducidades = std::move(preparado->caducidades);
        _creadoConIa = preparado->creadoConIa;
        _pendientesIa = std::move(preparado->pendientesIa);
        return;
    }
    // Filled at once because coincidencias and posiciones index it without checking that it is
    // there.
    _esRegistro = registros(_inventario);
}

// Const, yet it writes the mutable fields without a lock, as the other getters do; calls on one
// object must not overlap between threads.
void InventarioDerivado::prepararTextos() const {
    if (_conTextos)
        return;
    _conTextos = true;
    _textos = std::make_shared<const Textos>(textosDeBusqueda(_inventario));
}

// No value means no filter, while an empty list means that nothing matched. "  PAN " is searched
// as "pan", and a search of blanks alone counts as empty.
std::optional<std::vector<std::size_t>> InventarioDerivado::coincidencias(const QString &busqueda) const {
    const QString consulta = busqueda.trimmed().toLower();
    if (consulta.isEmpty())
        return std::nullopt;
    std::vector<std::size_t> posiciones;
    if (!_inventario.is_array())
        return posiciones;
    prepararTextos();
    const std::string buscado = consulta.toStdString();
    const Textos &textos = *_textos;
    for (std::size_t i = 0; i < textos.size(); ++i) {
        if (_esRegistro[i] && textos[i].find(buscado) != std::string::npos)
            posiciones.push_back(i);
    }
    return posiciones;
}

Json InventarioDerivado::filtrar(const QString &busqueda) const {
    if (sinFormaUtf8(busqueda))
        return lectores::_filtrar(_inventario, busqueda);
    // With an empty search the inventory is copied as it stands, even when it is no list;
    // otherwise the result is a new list.
    const std::optional<std::vector<std::size_t>> posiciones = coincidencias(busqueda);
    if (!posiciones)
        return _inventario;
    Json resultado = Json::array();
    for (const std::size_t i : *posiciones)
        resultado.push_back(_inventario[i]);
    return resultado;
}

qsizetype InventarioDerivado::contar(const QString &busqueda) const {
    if (sinFormaUtf8(busqueda)) {
        const Json filtrada = lectores::_filtrar(_inventario, busqueda);
        return filtrada.is_array() ? static_cast<qsizetype>(filtrada.size()) : 0;
    }
    // Counts positions, so no record is copied on this path.
    const std::optional<std::vector<std::size_t>> posiciones = coincidencias(busqueda);
    if (!posiciones)
        return _inventario.is_array() ? static_cast<qsizetype>(_inventario.size()) : 0;
    return static_cast<qsizetype>(posiciones->size());
}

std::optional<std::vector<std::size_t>> InventarioDerivado::posiciones(const QString &busqueda) const {
    if (!sinFormaUtf8(busqueda))
        return coincidencias(busqueda);
    std::vector<std::size_t> lista;
    if (!_inventario.is_array())
        return lista;
    // Rare: one record at a time through the record filter itself.
    for (std::size_t i = 0; i < _inventario.size(); ++i) {
        // The filter returns records, not positions, so each one is tried in a list of its own,
        // and a result that isn't empty means row i matches.
        if (_esRegistro[i] && !lectores::_filtrar(Json::array({_inventario[i]}), busqueda).empty())
            lista.push_back(i);
    }
    return lista;
}

const Json &InventarioDerivado::stockBajo() const {
    if (!_stockBajo)
        _stockBajo = productos::productosStockBajo(_inventario);
    return *_stockBajo;
}

qsizetype InventarioDerivado::conImagen() const {
    if (!_conImagen)
        _conImagen = productos::contarConImagen(_inventario);
    return *_conImagen;
}

// The dates are kept but the count is made at each call, so it can follow the clock without
// reading the records again.
qsizetype InventarioDerivado::porCaducar() const {
    if (!_caducidades)
        _caducidades = productos::_caducidadesPc(_inventario);
    return productos::contarPorCaducar(*_caducidades);
}

// Two levels of optional: the outer one empty means not looked for yet, the inner one empty means
// looked for and none found, so a fruitless search isn't repeated. The pointer leads into the
// inventory itself.
const Json *InventarioDerivado::creadoConIa() const {
    if (!_creadoConIa)
        _creadoConIa = primeroCreadoConIa(_inventario);
    return *_creadoConIa ? &_inventario[**_creadoConIa] : nullptr;
}

const std::vector<std::size_t> &InventarioDerivado::pendientesIa() const {
    if (!_pendientesIa)
        _pendientesIa = productos::_pendientesValidacionIaPc(_inventario, productos::kPendientesIaPc);
    return *_pendientesIa;
}
