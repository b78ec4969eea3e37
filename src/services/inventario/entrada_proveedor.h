#pragma once

// A purchase from a supplier as its dialog builds it, without the widgets:
// the chosen supplier, the typed fields, the product found by code with its
// stock in the branch the purchase goes to, the checks before the save in
// their order, the body sent and the save itself.
//
// The found product belongs to the code it was found with: once the code
// field holds another code the product is forgotten, so the purchase never
// adds stock to a product other than the one the code names. A search whose
// answer arrives after the code changed, or after a newer search, is dropped.

#include "core/escritura_sin_respuesta.h"
#include "core/json.h"
#include "services/api/api_inventario.h"
#include "services/inventario/producto_por_codigo.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace inventario {

class EntradaProveedorPc final : public QObject {
    Q_OBJECT
public:
    // `proveedores`: the loaded suppliers; `inicial` the one chosen first
    // (a map, else the first of the list); `sucursalId` the write branch.
    EntradaProveedorPc(const Json &proveedores, const Json &inicial, qint64 sucursalId, QObject *parent = nullptr);

    const Json &proveedores() const { return _proveedores; }
    qint64 proveedorId() const { return _proveedorId; }
    const Json &proveedor() const { return _proveedor; }
    // The first supplier with that id, else the first of the list; 0 clears the id.
    void elegirProveedor(qint64 id);
    qint64 sucursalId() const { return _sucursalId; }

    // Trimmed.
    QString codigo() const { return _busqueda->codigo(); }
    void setCodigo(const QString &codigo) { _busqueda->setCodigo(codigo); }
    QString nombreProducto;
    QString cantidad = QStringLiteral("1");
    QString precioCompra;
    QString lote;
    QString caducidad; // yyyy-MM-dd, or empty
    QString notas;
    bool sumarInventario = true;
    bool actualizarCosto = false;

    // The product found by the current code; null when none.
    const Json &productoEncontrado() const;
    // Its stock in the write branch; none when that branch's list could not be read.
    std::optional<qint64> stockActual() const { return _stockActual; }
    bool buscando() const { return _busqueda->buscando() || _consultandoStock > 0; }
    bool guardando() const { return _guardando; }

    // What a search ended in, for the dialog's message.
    enum class Busqueda {
        SinCodigo,  // nothing sent
        Encontrado, // the name (and an empty price) filled
        NoEncontrado,
        Descartada, // outdated by a newer search or another code
    };
    QCoro::Task<Busqueda> buscar();

    // What says that the last entry of this purchase is not known yet (the
    // text to show), none when it may go; unset, none.
    std::function<std::optional<QString>(const ApiService::CompraProveedor &)> pendiente;
    std::optional<QString> bloqueo() const;

    // The first refusal of the save, in order; none when it may go.
    std::optional<QString> rechazo() const;
    ApiService::CompraProveedor compra() const;

    struct Registro {
        Json respuesta; // the reply map; "ok" false with the refusal when a check failed
        // Hecha, NoHecha or SinSaber: of the write or, when its answer did
        // not come, of what the supplier's purchases show of it.
        sinrespuesta::Desenlace desenlace = sinrespuesta::Desenlace::NoHecha;
        bool sinRespuesta = false; // the answer did not come
        bool leida = false;        // and the purchases could be read again
    };
    // Checks, reads the supplier's purchases, then sends; when the answer
    // does not come, reads them again to tell whether the purchase is among
    // them. One save at a time: the saving flag holds until the end.
    QCoro::Task<Registro> registrar();

Q_SIGNALS:
    // Any of the values above changed.
    void cambio();
    // The answer did not come: the supplier's purchases are being read again.
    void consultando();

private:
    Json _proveedores;
    Json _proveedor;
    qint64 _proveedorId = 0;
    qint64 _sucursalId = 0;
    ProductoPorCodigo *_busqueda;
    std::optional<qint64> _stockActual;
    int _consultandoStock = 0;
    bool _guardando = false;
};

// The text shown after a save that did not go: the reply's "error" when it
// has one, else `fallback`.
QString _errorDeRespuesta(const Json &respuesta, const QString &fallback);

} // namespace inventario
