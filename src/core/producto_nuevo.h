#pragma once

// The record of the quick product registration and the internal barcode
// given to a product that carries none.

#include "core/json.h"

#include <QString>

#include <functional>

namespace productos {

// The dialog's fields as typed.
struct CamposProductoNuevo {
    QString codigo;
    QString nombre;
    QString marca;
    QString principioActivo;
    QString laboratorio;
    QString presentacion;
    QString categoria;
    QString precioVenta;
    QString stockInicial;
    QString stockMinimo;
};

// The new product for the branch `sucursalId`: texts trimmed, the price read
// as a number (0.0 otherwise), the initial stock as a whole number (0
// otherwise), the minimum stock when it is a whole number above 0 (else 5)
// under "existencia_minima" and also "stock_minimo", the key the inventory's
// low-stock list reads.
Json _productoNuevoPc(const CamposProductoNuevo &campos, qint64 sucursalId);

// A digit from 0 to 9.
using DigitoAlAzar = std::function<int()>;

// "750", nine digits from `digito` (a plain generator seeded for this call
// when none is given) and the EAN-13 check digit: 13 digits.
QString _generarCodigoInternoPc(const DigitoAlAzar &digito = {});

// The EAN-13 check digit of 12 decimal digits; -1 for anything else.
int _digitoControlEan13(const QString &doceDigitos);

} // namespace productos
