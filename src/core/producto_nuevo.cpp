/*
 * Builds the record of a quickly registered product from typed texts, and makes an internal
 * barcode for a product without one. The two parts are independent: the record takes whatever code
 * the fields hold, and the barcode generator relies on the check digit function for its last
 * character.
 */
#include "core/producto_nuevo.h"

#include "core/lectores.h"

#include <memory>
#include <random>

namespace productos {

using lectores::_entero;
using lectores::_numero;

Json _productoNuevoPc(const CamposProductoNuevo &campos, qint64 sucursalId) {
    const qint64 minimoEscrito = _entero(Json(campos.stockMinimo.trimmed()));
    // An empty text, "0", "-2" and "2.5" all end as 5, since the last is not a whole number and
    // reads as 0.
    const qint64 minimo = minimoEscrito > 0 ? minimoEscrito : 5;
    const double precio = _numero(Json(campos.precioVenta.trimmed()));
    Json producto = Json::object();
    producto["codigo"] = campos.codigo.trimmed();
    producto["nombre"] = campos.nombre.trimmed();
    producto["marca"] = campos.marca.trimmed();
    producto["principio_activo"] = campos.principioActivo.trimmed();
    producto["laboratorio"] = campos.laboratorio.trimmed();
    producto["presentacion"] = campos.presentacion.trimmed();
    producto["categoria"] = campos.categoria.trimmed();
    producto["unidad"] = "pieza";
    producto["precio_venta"] = precio;
    producto["precio_unitario"] = precio;
    producto["existencia"] = _entero(Json(campos.stockInicial.trimmed()));
    producto["existencia_minima"] = minimo;
    producto["stock_minimo"] = minimo;
    producto["confianza"] = 0;
    producto["sucursal_id"] = sucursalId;
    return producto;
}

int _digitoControlEan13(const QString &doceDigitos) {
    if (doceDigitos.size() != 12)
        return -1;
    int suma = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = doceDigitos.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Weights alternate 1 and 3 from the left: "750000000000" sums 7 + 15 = 22.
        suma += (c.unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // The outer remainder turns a 10 into 0 when the sum is a multiple of ten; a sum of 22 gives
    // 8.
    return (10 - suma % 10) % 10;
}

QString _generarCodigoInternoPc(const DigitoAlAzar &digito) {
    DigitoAlAzar fuente = digito;
    if (!fuente) {
        // Held by a shared pointer because `std::function` needs a copyable callable; copies then
        // advance the same generator.
        auto generador = std::make_shared<std::mt19937>(std::random_device{}());
        fuente = [generador] { return std::uniform_int_distribution<int>(0, 9)(*generador); };
    }
    QString codigo = QStringLiteral("750");
    // The double remainder folds any integer from `fuente` into one digit, 13 into 3 and -3 into
    // 7, so the check digit below always gets twelve decimal digits.
    for (int i = 0; i < 9; ++i)
        codigo.append(QChar('0' + (fuente() % 10 + 10) % 10));
    codigo.append(QChar('0' + _digitoControlEan13(codigo)));
    return codigo;
}

} // namespace productos
