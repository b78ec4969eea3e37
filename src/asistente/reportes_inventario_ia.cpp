/*
 * Writes the assistant's inventory lists and the sales history of one product as plain text, from
 * the JSON already loaded. The three lists work alike: the productos helpers select the products,
 * each function formats a limited number of lines, and lista() adds the heading or returns a
 * sentence for an empty result. The history first finds the product in the question by score, then
 * collects the sales that have a line for it. It stops with a notice when the inventory or the
 * sales were not loaded, so that missing data is not reported as an absence. The data passed in is
 * only read.
 */
#include "asistente/reportes_inventario_ia.h"

#include "core/fechas.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "venta/registro_venta.h"
#include "venta/ventas_hoy.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace asistente {

namespace {

// With no lines the heading is dropped too, and only siVacia is returned.
QString lista(const QString &encabezado, const QStringList &lineas, const QString &siVacia) {
    if (lineas.isEmpty())
        return siVacia;
    return (encabezado + QLatin1Char('\n') + lineas.join(QLatin1Char('\n'))).trimmed();
}

// The sale line is the product: by id when both carry one, else by code when
// both carry one, else by name; each field on its own, never the text of the
// whole sale, where a code "10" is found in a total of 10 or a folio F-2010.
bool lineaEsProducto(const Json &linea, qint64 id, const QString &codigoN, const QString &nombreN) {
    // The id may stand under any of three names; the first one that is not null is used.
    const qint64 idLinea =
        lectores::_entero(json::primeroNoNulo(linea, {"medicamento_id", "producto_id", "id_producto"}));
    // Two ids settle the matter in both directions: lines with ids 7 and 8 are different products
    // even if their code or name agree. A value of 0 or less counts as no id and falls through to
    // the code.
    if (id > 0 && idLinea > 0)
        return idLinea == id;
    const QString codigoLinea = lectores::_normalizarTextoPc(productos::_codigoProducto(linea));
    if (!codigoN.isEmpty() && !codigoLinea.isEmpty())
        return codigoLinea == codigoN;
    const QString nombreLinea = lectores::_normalizarTextoPc(_nombreLineaVentaIaPc(linea));
    // An empty name never matches, so a nameless product does not collect every nameless line.
    return !nombreN.isEmpty() && nombreLinea == nombreN;
}

// The added blanks let a match stand at either end of the text: "dame 5" becomes " dame 5 ", which
// contains " 5 ". Both arguments should already be normalised, because only blanks count as word
// borders here.
bool contienePalabras(const QString &texto, const QString &palabras) {
    return (QLatin1Char(' ') + texto + QLatin1Char(' ')).contains(QLatin1Char(' ') + palabras + QLatin1Char(' '));
}

// The order of claves is the order of preference; a field with empty text is passed over like a
// missing one.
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
    // Sorted before the cut to 12 lines, so the order decides which products are shown when there
    // are more.
    const Json productosBajos = productos::_ordenarProductosInventarioPc(productos::productosStockBajo(inventario));
    QStringList lineas;
    for (const Json &p : productosBajos) {
        if (lineas.size() == 12)
            break;
        // The minimum the list compared with, so 3.5 is not written as 0.
        lineas << QStringLiteral("- ") + productos::_nombreProducto(p) + QStringLiteral(": stock ") +
                      QString::number(productos::_stock(p)) + QStringLiteral(", minimo ") +
                      QString::number(productos::_stockMinimo(p), 'g', 15) + QLatin1Char('.');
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
        // A code that arrives as the text "null" is shown as missing and not printed.
        if (codigo.isEmpty() || codigo == QLatin1String("null"))
            codigo = QStringLiteral("sin codigo");
        lineas << QStringLiteral("- ") + productos::_nombreProducto(p) + QStringLiteral(" (") + codigo +
                      QStringLiteral(").");
    }
    return lista(QStringLiteral("Productos sin existencia:"), lineas,
                 QStringLiteral("No detecte productos en inexistencia con los datos cargados."));
}

// The rows point into porCaducar and do not copy the products, so that array must stay unchanged
// and alive until the lines are written.
QString _generarCaducidadesIaPc(const Json &inventario) {
    struct Caduca {
        const Json *producto;
        std::optional<QDateTime> fecha;
    };
    const Json porCaducar = productos::productosPorCaducar(inventario);
    std::vector<Caduca> filas;
    for (const Json &p : porCaducar)
        filas.push_back({&p, productos::_fechaCaducidadProductoPc(p)});
    // Earliest date first, undated products last, and undated ones keep their order among
    // themselves. Rows without date, 5 March and 1 February come out as 1 February, 5 March,
    // without date. Two undated rows compare false both ways, as the sort requires.
    std::stable_sort(filas.begin(), filas.end(), [](const Caduca &a, const Caduca &b) {
        if (a.fecha && b.fecha)
            return *a.fecha < *b.fecha;
        return a.fecha.has_value() && !b.fecha.has_value();
    });
    QStringList lineas;
    for (const Caduca &c : filas) {
        // The cut comes after the sort, so the ten products that expire first are the ones kept.
        if (lineas.size() == 10)
            break;
        lineas << QStringLiteral("- ") + productos::_nombreProducto(*c.producto) + QStringLiteral(": ") +
                      (c.fecha ? fechas::_fechaCorta(*c.fecha) : QStringLiteral("sin fecha")) +
                      QStringLiteral(", stock ") + QString::number(productos::_stock(*c.producto)) + QLatin1Char('.');
    }
    return lista(QStringLiteral("Productos proximos a caducar:"), lineas,
                 QStringLiteral("No detecte productos proximos a caducar en los datos cargados de la PC."));
}

// Gives the position of the product that best fits the question, valid only for this same array,
// or none when nothing scores. Suppose the normalised question is "historial de paracetamol 500
// mg". The name "paracetamol 500" earns 80 for the full name and 8 for "paracetamol", 88 in all,
// as "500" is too short to count as a word; "paracetamol 250" earns only 8.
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
        // A code counts only as whole words: "5" is not found in "500".
        if (!codigo.isEmpty() && contienePalabras(pregunta, codigo))
            puntaje += 100;
        const QString nombre = lectores::_normalizarTextoPc(productos::_nombreProducto(p));
        if (!nombre.isEmpty() && pregunta.contains(nombre))
            puntaje += 80;
        // Words under four characters are ignored, since short ones such as "de" or "mg" occur in
        // many questions. Longer ones match even inside another word.
        for (const QString &palabra : nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (palabra.size() >= 4 && pregunta.contains(palabra))
                puntaje += 8;
        // The strict comparison keeps the first of equally scored products, and a score of 0 never
        // becomes a result.
        if (puntaje > mejorPuntaje) {
            mejorPuntaje = puntaje;
            mejor = i;
        }
    }
    return mejor;
}

QString _generarHistorialProductoIaPc(const DatosAsistentePc &datos, const QString &pregunta) {
    if (const QString sinInventario = avisoInventarioNoCargado(datos.estadoInventario); !sinInventario.isEmpty())
        return sinInventario;
    // Without a recognised product the reply asks for its name or code and does not guess one.
    const auto posicion = _productoMencionadoIaPc(datos.inventario, pregunta);
    if (!posicion)
        return QStringLiteral("Dime el nombre o codigo del producto y te desgloso su historial con ventas, existencia, "
                              "fechas y usuarios registrados en la PC.");
    const Json &producto = datos.inventario[*posicion];
    const QString nombre = productos::_nombreProducto(producto);
    const QString codigo = productos::_codigoProducto(producto);
    const qint64 id = productos::_productoId(producto);
    // Normalised once here, because every line of every sale is compared with these two values.
    const QString nombreN = lectores::_normalizarTextoPc(nombre);
    const QString codigoN = lectores::_normalizarTextoPc(codigo);

    QString texto = QStringLiteral("Historial de ") + nombre + QLatin1Char('\n');
    texto +=
        QStringLiteral("Codigo: ") + (codigo.isEmpty() ? QStringLiteral("no visible") : codigo) + QStringLiteral(".\n");
    // Stock and price come from the inventory alone, so this part is still returned when the
    // notice about the sales follows.
    texto += QStringLiteral("Existencia actual: ") + QString::number(productos::_stock(producto)) +
             QStringLiteral(". Precio: ") + Dinero::deMonto(productos::_precioProducto(producto)).texto() +
             QStringLiteral(".\n");
    // Sales that never came are not a product that never sold.
    if (const QString sinVentas = avisoVentasNoCargadas(datos.estadoVentas); !sinVentas.isEmpty())
        return (texto + sinVentas).trimmed();

    Json coincidentes = Json::array();
    for (const Json &v : lectores::_lista(datos.historialVentas)) {
        const Json &venta = lectores::_map(v);
        // Cancelled and returned sales are left out, as in the period reports.
        if (venta::ventaRegistroCancelada(venta))
            continue;
        const Json lineas = _productosVentaIaPc(venta);
        // any_of adds a sale once even if several of its lines are this product, so the number of
        // tickets is not inflated.
        if (std::any_of(lineas.begin(), lineas.end(),
                        [&](const Json &l) { return lineaEsProducto(l, id, codigoN, nombreN); }))
            coincidentes.push_back(venta);
    }

    if (coincidentes.empty()) {
        texto += QStringLiteral("No encontre ventas de este producto en el historial cargado. Revisa movimientos o "
                                "cortes si sospechas perdida fisica.");
        return texto.trimmed();
    }
    texto += QStringLiteral("Ventas detectadas: ") + QString::number(coincidentes.size()) +
             QStringLiteral(" ticket(s), ") + QString::number(_unidadesVendidasIaPc(coincidentes)) +
             QStringLiteral(" unidad(es), total ") + _totalVentasIaPc(coincidentes).texto() + QStringLiteral(".\n");
    texto += QStringLiteral("Desglose reciente:\n");
    // Shows at most eight sales, in the order in which the loop above collected them; the counts
    // in the line before cover all of them. With 3 matches, std::min keeps the loop at three
    // lines.
    for (std::size_t i = 0; i < std::min<std::size_t>(8, coincidentes.size()); ++i) {
        const Json &venta = coincidentes[i];
        // A sale without a readable date stays in the list as "sin fecha", so the lines still
        // agree with the count.
        const auto fecha = fechas::_fechaItem(venta);
        const QString cuando = fecha ? fechas::_fechaCorta(*fecha) + QLatin1Char(' ') + fechas::_horaCorta(*fecha)
                                     : QStringLiteral("sin fecha");
        // The user's name is preferred, then the cashier field, and "Caja" stands in when both are
        // empty.
        texto += QStringLiteral("- ") + cuando + QStringLiteral(": ") + venta::montoVenta(venta).texto() +
                 QStringLiteral(", usuario ") +
                 textoOFalta(venta, {"usuario_nombre", "cajero"}, QStringLiteral("Caja")) + QStringLiteral(".\n");
    }
    return texto.trimmed();
}

} // namespace asistente
