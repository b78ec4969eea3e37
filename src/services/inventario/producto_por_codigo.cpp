/*
 * Keeps a typed code and the product found for it in step while searches run asynchronously. Each
 * edit, direct choice or new search advances a turn number, and a search stores its answer only if
 * its turn is still the current one. Views follow the state through the cambio signal, and an
 * entry takes its code from codigoParaEnviar.
 */
#include "services/inventario/producto_por_codigo.h"

#include "core/productos_pc.h"
#include "services/api/api_inventario.h"

#include <QPointer>

namespace inventario {

ProductoPorCodigo::ProductoPorCodigo(QObject *parent) : QObject(parent) {}

void ProductoPorCodigo::setCodigo(const QString &codigo) {
    const QString limpio = codigo.trimmed();
    // Text that differs only in outer spaces is the same code, so it neither forgets the product
    // nor overtakes a running search.
    if (limpio == _codigo)
        return;
    _codigo = limpio;
    if (_producto && _codigo != _codigoProducto)
        _producto.reset();
    // A search still running was for the code before the edit.
    ++_turno;
    Q_EMIT cambio();
}

void ProductoPorCodigo::usarProducto(const Json &producto) {
    // Makes a search still running stale, so its late answer cannot replace the product chosen
    // here.
    ++_turno;
    _codigo = productos::_codigoProducto(producto).trimmed();
    _codigoProducto = _codigo;
    _producto = producto.is_object() ? std::optional<Json>(producto) : std::nullopt;
    Q_EMIT cambio();
}

QCoro::Task<ProductoPorCodigo::Busqueda> ProductoPorCodigo::buscar() {
    const QString codigo = _codigo;
    if (codigo.isEmpty())
        co_return Busqueda::SinCodigo;
    const quint64 turno = ++_turno;
    // A count rather than a flag, because searches can overlap: when the older of two ends, the
    // newer one still keeps buscando() true.
    ++_buscando;
    Q_EMIT cambio();
    // The object may be destroyed during the wait, so no member may be touched afterwards until
    // this pointer has been checked.
    const QPointer<ProductoPorCodigo> yo(this);
    const Json respuesta = co_await ApiService::buscarPorCodigo(codigo);
    if (!yo)
        co_return Busqueda::Superada;
    // Lowered before the turn is checked, so an overtaken search also gives back its count. It
    // signals the change as well, since buscando() may just have become false.
    --_buscando;
    if (turno != _turno) {
        Q_EMIT cambio();
        co_return Busqueda::Superada;
    }
    const bool encontrado = respuesta.is_object();
    if (encontrado) {
        _producto = respuesta;
        // The code that was searched for, kept for products whose own record carries none.
        _codigoProducto = codigo;
    } else {
        _producto.reset();
    }
    Q_EMIT cambio();
    co_return encontrado ? Busqueda::Encontrado : Busqueda::NoEncontrado;
}

QString ProductoPorCodigo::codigoParaEnviar() const {
    if (!_producto)
        return QString();
    const QString propio = productos::_codigoProducto(*_producto).trimmed();
    return propio.isEmpty() ? _codigoProducto : propio;
}

} // namespace inventario
