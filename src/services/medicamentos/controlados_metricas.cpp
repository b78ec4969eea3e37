/*
 * Reduces a catalogue and a JSON product list to the figures and ring slices of a summary.
 * fromCatalogo drives the work: it turns pending products into display rows through _primerTexto
 * and _confianzaProducto, then takes the fraction counts from _contarFracciones and the totals
 * from the catalogue service. Those counts are what _arcosDona later converts to angles. Nothing
 * here keeps mutable state between calls, so the result depends on the arguments and on what the
 * called helpers return.
 */
#include "services/medicamentos/controlados_metricas.h"

#include "core/productos_pc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace controlados {

bool _valorBool(const Json &valor) {
    return productos::_valorVerdaderoPc(valor);
}

bool _productoPendienteIa(const Json &producto) {
    return productos::_pendienteValidacionIaPc(producto);
}

// The order of `claves` is the priority: a blank or whitespace-only text gives way to the next
// key, and `fallback` is returned untrimmed when none is left.
QString _primerTexto(const Json &mapa, std::initializer_list<const char *> claves, const QString &fallback) {
    for (const char *clave : claves) {
        const QString texto = json::textoDe(json::campo(mapa, clave)).trimmed();
        if (!texto.isEmpty())
            return texto;
    }
    return fallback;
}

QString _confianzaProducto(const Json &producto) {
    for (const char *clave : {"confianza_controlado", "confianza_ia", "score_ia", "porcentaje_confianza"}) {
        const Json &valor = json::campo(producto, clave);
        if (valor.is_null())
            continue;
        if (valor.is_number()) {
            double numero = valor.get<double>();
            // Values up to 1 are read as ratios and larger ones as percentages, so 0.87 and 87
            // both give "87%", and exactly 1 gives "100%".
            if (numero <= 1)
                numero *= 100;
            return QString::number(std::round(numero), 'f', 0) + QLatin1Char('%');
        }
        // Text isn't rescaled like a number: "87" only gains the sign, and "87%" stays as it is.
        // Blank text lets the next key be tried.
        const QString texto = json::texto(valor).trimmed();
        if (texto.isEmpty())
            continue;
        return texto.endsWith(QLatin1Char('%')) ? texto : texto + QLatin1Char('%');
    }
    return QStringLiteral("-");
}

// A null QDate, the field's default, comes out as "00/00/0", since its parts are all 0.
QString _fechaCorta(const QDate &fecha) {
    return QStringLiteral("%1/%2/%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.year());
}

QList<ArcoDona> _arcosDona(const QList<FractionData> &fracciones) {
    int total = 0;
    for (const FractionData &f : fracciones)
        total += f.cantidad;
    QList<ArcoDona> arcos;
    double inicio = -std::numbers::pi / 2;
    for (const FractionData &f : fracciones) {
        // With no entries at all the share is 0, which avoids dividing by zero.
        const double barrido = total > 0 ? static_cast<double>(f.cantidad) / total * 2 * std::numbers::pi : 0.0;
        arcos.push_back({inicio, barrido - huecoDona, f.color});
        // The start advances by the full sweep, not the shortened one, so gaps don't accumulate.
        // Counts 1 and 3 start at -pi/2 and 0, with sweeps of pi/2 - 0.03 and 3pi/2 - 0.03.
        inicio += barrido;
    }
    return arcos;
}

} // namespace controlados

QList<FractionData> ControladosMetrics::_contarFracciones(const ListaCatalogo &catalogo) {
    static const std::array<const char *, 6> romanos = {"I", "II", "III", "IV", "V", "VI"};
    // Paired with `romanos` by index, so both arrays and `cuentas` must keep the same order and
    // length.
    static const std::array<QRgb, 6> colores = {0xFF2563EB, 0xFF14B8A6, 0xFFF59E0B, 0xFF9333EA, 0xFF22C55E, 0xFF64748B};
    std::array<int, 6> cuentas{};
    int porValidar = 0;
    for (const CatalogoMedicamento &entrada : catalogo) {
        const QString corta = entrada.fraccionCorta();
        const auto romano =
            std::find_if(romanos.begin(), romanos.end(), [&corta](const char *r) { return corta == QLatin1String(r); });
        // Each entry lands in exactly one counter, so the slices add up to the catalogue's size.
        if (romano != romanos.end())
            ++cuentas[static_cast<std::size_t>(romano - romanos.begin())];
        else
            ++porValidar;
    }
    // The six numerals are listed even at zero, which keeps their positions fixed.
    QList<FractionData> fracciones;
    for (std::size_t i = 0; i < romanos.size(); ++i)
        fracciones.push_back({QStringLiteral("Fraccion ") + QLatin1String(romanos[i]), cuentas[i], colores[i]});
    // Controlled or prescription entries whose fraction is still unknown,
    // apart from the free-sale slice.
    if (porValidar > 0)
        fracciones.push_back({QStringLiteral("Fraccion por validar"), porValidar, 0xFFCBD5E1});
    return fracciones;
}

ControladosMetrics ControladosMetrics::fromCatalogo(const ListaCatalogo &catalogo, const Json &productos,
                                                    std::optional<std::vector<std::size_t>> pendientes) {
    ControladosMetrics m;
    // Anything but an array leaves the pending list empty, whatever `pendientes` holds; the
    // catalogue figures are still filled in.
    if (productos.is_array()) {
        if (!pendientes)
            pendientes = productos::_pendientesValidacionIaPc(productos, maximoPendientes);
        for (const std::size_t i : *pendientes) {
            if (m.pendientesIa.size() >= maximoPendientes)
                break;
            // Positions worked out beforehand may not match this `productos`, so each is checked
            // for range before indexing and for still being pending. Skipped ones don't use up the
            // limit.
            if (i >= productos.size() || !controlados::_productoPendienteIa(productos[i]))
                continue;
            const Json &producto = productos[i];
            m.pendientesIa.push_back(
                {controlados::_primerTexto(producto,
                                           {"nombre", "nombre_producto", "medicamento", "producto", "descripcion"},
                                           QStringLiteral("Producto sin nombre")),
                 controlados::_primerTexto(
                     producto,
                     {"controlado_coincidencia", "sustancia_detectada", "sustancia_activa", "principio_activo"},
                     QStringLiteral("Sin coincidencia registrada")),
                 controlados::_confianzaProducto(producto)});
        }
    }
    m.fracciones = _contarFracciones(catalogo);
    m.totalCatalogo = static_cast<int>(catalogo.size());
    m.totalControlados = CatalogoMedicamentosService::contarControlados(catalogo);
    m.totalRequierenReceta = CatalogoMedicamentosService::contarRequierenReceta(catalogo);
    m.totalVentaLibre = CatalogoMedicamentosService::contarVentaLibre(catalogo);
    m.ultimaActualizacion = QDate(2026, 7, 3);
    return m;
}

QString ControladosMetrics::ultimaActualizacionLabel() const {
    return controlados::_fechaCorta(ultimaActualizacion);
}
