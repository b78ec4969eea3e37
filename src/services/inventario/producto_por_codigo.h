#pragma once

// The product a stock or purchase entry works on, found by its code. The
// product belongs to the code it was found with: editing the code forgets
// it, so an entry never goes to a product other than the one on screen, and
// the code sent is the product's own. Of two searches, the newer one wins.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace inventario {

class ProductoPorCodigo final : public QObject {
    Q_OBJECT
public:
    explicit ProductoPorCodigo(QObject *parent = nullptr);

    enum class Busqueda {
        SinCodigo,    // the code is blank: nothing was asked
        Encontrado,   // producto() is the answer
        NoEncontrado, // no product has it; a product found before is forgotten
        Superada,     // a newer search or an edit of the code came first
    };

    // The code field's text. Any change of the trimmed code forgets the product.
    void setCodigo(const QString &codigo);
    QString codigo() const { return _codigo; }

    // A product known beforehand (a catalogue row): the code becomes its code.
    void usarProducto(const Json &producto);

    QCoro::Task<Busqueda> buscar();
    bool buscando() const { return _buscando > 0; }

    const std::optional<Json> &producto() const { return _producto; }
    // The code an entry sends: the found product's own code, else (a product
    // listed without one) the code it was found with; empty without a product.
    QString codigoParaEnviar() const;

Q_SIGNALS:
    // The product, the code or the searching flag changed.
    void cambio();

private:
    QString _codigo;         // trimmed
    QString _codigoProducto; // the trimmed code the product was found with
    std::optional<Json> _producto;
    quint64 _turno = 0;
    int _buscando = 0;
};

} // namespace inventario
