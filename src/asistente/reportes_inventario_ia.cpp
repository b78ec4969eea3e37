#include "asistente/reportes_inventario_ia.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "venta/ventas_hoy.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace asistente {

namespace {

QString lista(const QString &encabezado, const QStringList &lineas, const QString &siVacia) {
    if (lineas.isEmpty())
        return siVacia;
    return (encabezado + QLatin1Char('\n') + lineas.join(QLatin1Char('\n'))).trimmed();
}

// Every value of the record in text form, joined with blanks and normalised.
QString textoNormalizado(const Json &registro) {
    QStringList partes;
    if (registro.is_object())
        for (const auto &[clave, valor] : registro.items())
            partes << json::texto(valor);
    return lectores::_normalizarTextoPc(partes.join(QLatin1Char(' ')));
}

QString textoOFalta(const Json &registro, std::initializer_list<const char *> claves, const QString &siFalta) {
    for (const char *clave : claves) {
        const QString t = lectores::_texto(json::campo(registro, clave));
        if (!t.isEmpty())
            return t;
    }
    return siFalta;
}

} // namespace

QString _generarStockBajoIaPc(const Json &inventario) {
    const Json productosBajos = productos::_ordenarProductosInventarioPc(productos::productosStockBajo(inventario));
    QStringList lineas;
    for (const Json &p : productosBajos) {
        if (lineas.size() == 12)
            break;
        const Json &minimo = json::primeroNoNulo(p, {"stock_minimo", "stock_min"});
        lineas << QStringLiteral("- %1: stock %2, minimo %3.")
                      .arg(productos::_nombreProducto(p))
                      .arg(productos::_stock(p))
                      .arg(minimo.is_null() ? 5 : lectores::_entero(minimo));
    }
    return lista(QStringLiteral("Productos con stock bajo:"), lineas,
                 QStringLiteral("No detecte productos con stock bajo en los datos cargados."));
}

QString _generarInexistenciasIaPc(const Json &inventario) {
    QStringList lineas;
    for (const Json &p : productos::_productosSinExistenciaPc(inventario)) {
        if (lineas.size() == 12)
            break;
        QString codigo = productos::_codigoProducto(p).trimmed();
        if (codigo.isEmpty() || codigo == QLatin1String("null"))
            codigo = QStringLiteral("sin codigo");
        lineas << QStringLiteral("- %1 (%2).").arg(productos::_nombreProducto(p), codigo);
    }
    return lista(QStringLiteral("Productos sin existencia:"), lineas,
                 QStringLiteral("No detecte productos en inexistencia con los datos cargados."));
}

QString _generarCaducidadesIaPc(const Json &inventario) {
    struct Caduca {
        const Json *producto;
        std::optional<QDateTime> fecha;
    };
    const Json porCaducar = productos::productosPorCaducar(inventario);
    std::vector<Caduca> filas;
    for (const Json &p : porCaducar)
        filas.push_back({&p, productos::_fechaCaducidadProductoPc(p)});
    std::stable_sort(filas.begin(), filas.end(), [](const Caduca &a, const Caduca &b) {
        if (a.fecha && b.fecha)
            return *a.fecha < *b.fecha;
        return a.fecha.has_value() && !b.fecha.has_value();
    });
    QStringList lineas;
    for (const Caduca &c : filas) {
        if (lineas.size() == 10)
            break;
        lineas << QStringLiteral("- %1: %2, stock %3.")
                      .arg(productos::_nombreProducto(*c.producto),
                           c.fecha ? fechas::_fechaCorta(*c.fecha) : QStringLiteral("sin fecha"))
                      .arg(productos::_stock(*c.producto));
    }
    return lista(QStringLiteral("Productos proximos a caducar:"), lineas,
                 QStringLiteral("No detecte productos proximos a caducar en los datos cargados de la PC."));
}

std::optional<std::size_t> _productoMencionadoIaPc(const Json &inventario, const QString &texto) {
    if (!inventario.is_array())
        return std::nullopt;
    const QString pregunta = lectores::_normalizarTextoPc(texto);
    std::optional<std::size_t> mejor;
    int mejorPuntaje = 0;
    for (std::size_t i = 0; i < inventario.size(); ++i) {
        const Json &p = inventario[i];
        if (!p.is_object())
            continue;
        int puntaje = 0;
        const QString codigo = lectores::_normalizarTextoPc(productos::_codigoProducto(p));
        if (!codigo.isEmpty() && pregunta.contains(codigo))
            puntaje += 100;
        const QString nombre = lectores::_normalizarTextoPc(productos::_nombreProducto(p));
        if (!nombre.isEmpty() && pregunta.contains(nombre))
            puntaje += 80;
        for (const QString &palabra : nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (palabra.size() >= 4 && pregunta.contains(palabra))
                puntaje += 8;
        if (puntaje > mejorPuntaje) {
            mejorPuntaje = puntaje;
            mejor = i;
        }
    }
    return mejor;
}

QString _generarHistorialProductoIaPc(const DatosAsistentePc &datos, const QString &pregunta) {
    const auto posicion = _productoMencionadoIaPc(datos.inventario, pregunta);
    if (!posicion)
        return QStringLiteral("Dime el nombre o codigo del producto y te desgloso su historial con ventas, existencia, "
                              "fechas y usuarios registrados en la PC.");
    const Json &producto = datos.inventario[*posicion];
    const QString nombre = productos::_nombreProducto(producto);
    const QString codigo = productos::_codigoProducto(producto);
    const QString nombreN = lectores::_normalizarTextoPc(nombre);
    const QString codigoN = lectores::_normalizarTextoPc(codigo);
    auto menciona = [&](const QString &texto) {
        return (!codigoN.isEmpty() && texto.contains(codigoN)) || (!nombreN.isEmpty() && texto.contains(nombreN));
    };

    Json coincidentes = Json::array();
    for (const Json &v : lectores::_lista(datos.historialVentas)) {
        const Json &venta = lectores::_map(v);
        bool coincide = menciona(textoNormalizado(venta));
        if (!coincide) {
            const Json lineas = _productosVentaIaPc(venta);
            coincide =
                std::any_of(lineas.begin(), lineas.end(), [&](const Json &l) { return menciona(textoNormalizado(l)); });
        }
        if (coincide)
            coincidentes.push_back(venta);
    }

    QString texto = QStringLiteral("Historial de ") + nombre + QLatin1Char('\n');
    texto +=
        QStringLiteral("Codigo: ") + (codigo.isEmpty() ? QStringLiteral("no visible") : codigo) + QStringLiteral(".\n");
    texto += QStringLiteral("Existencia actual: %1. Precio: %2.\n")
                 .arg(productos::_stock(producto))
                 .arg(Dinero::deMonto(productos::_precioProducto(producto)).texto());
    if (coincidentes.empty()) {
        texto += QStringLiteral("No encontre ventas de este producto en el historial cargado. Revisa movimientos o "
                                "cortes si sospechas perdida fisica.");
        return texto.trimmed();
    }
    texto += QStringLiteral("Ventas detectadas: %1 ticket(s), %2 unidad(es), total %3.\n")
                 .arg(coincidentes.size())
                 .arg(_unidadesVendidasIaPc(coincidentes))
                 .arg(_totalVentasIaPc(coincidentes).texto());
    texto += QStringLiteral("Desglose reciente:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(8, coincidentes.size()); ++i) {
        const Json &venta = coincidentes[i];
        const auto fecha = fechas::_fechaItem(venta);
        const QString cuando = fecha ? fechas::_fechaCorta(*fecha) + QLatin1Char(' ') + fechas::_horaCorta(*fecha)
                                     : QStringLiteral("sin fecha");
        texto += QStringLiteral("- %1: %2, usuario %3.\n")
                     .arg(cuando, venta::montoVenta(venta).texto(),
                          textoOFalta(venta, {"usuario_nombre", "cajero"}, QStringLiteral("Caja")));
    }
    return texto.trimmed();
}

} // namespace asistente
