#pragma once

// The summary the controlled-medicines screen shows beside its table: the
// catalogue's totals and counts per legal fraction, and the inventory
// products the server marked as waiting for the assistant's controlled-
// substance validation. Rebuilt on every rebuild of the screen.

#include "core/json.h"
#include "core/productos_pc.h"
#include "services/medicamentos/catalogo_medicamentos_service.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

struct PendienteIa {
    QString nombre;
    QString coincidencia;   // the matched controlled substance
    QString confianzaTexto; // "87%", or "-"

    friend bool operator==(const PendienteIa &, const PendienteIa &) = default;
};

struct FractionData {
    QString etiqueta; // "Fraccion I" ... "Fraccion VI"
    int cantidad = 0;
    QRgb color = 0;

    friend bool operator==(const FractionData &, const FractionData &) = default;
};

// One slice of the fraction ring: where it starts and how far it runs
// (radians, clockwise from the top), already shortened by the gap.
struct ArcoDona {
    double inicio = 0;
    double barrido = 0;
    QRgb color = 0;
};

struct ControladosMetrics {
    int totalCatalogo = 0;
    int totalControlados = 0;
    int totalRequierenReceta = 0;
    int totalVentaLibre = 0;
    QDate ultimaActualizacion;
    QList<PendienteIa> pendientesIa; // at most 8, in inventory order
    QList<FractionData> fracciones;  // I to VI, then the entries still to validate when there are any

    static constexpr int maximoPendientes = static_cast<int>(productos::kPendientesIaPc);

    // `pendientes`, when given, are the positions of the pending products
    // of `productos` (productos::_pendientesValidacionIaPc), worked out
    // beforehand.
    static ControladosMetrics fromCatalogo(const ListaCatalogo &catalogo, const Json &productos,
                                           std::optional<std::vector<std::size_t>> pendientes = std::nullopt);
    static QList<FractionData> _contarFracciones(const ListaCatalogo &catalogo);

    QString ultimaActualizacionLabel() const;
};

namespace controlados {

bool _productoPendienteIa(const Json &producto);
// True for true, 1 and the texts "true", "si" and "1" (any case, trimmed).
bool _valorBool(const Json &valor);
QString _primerTexto(const Json &mapa, std::initializer_list<const char *> claves, const QString &fallback);
QString _confianzaProducto(const Json &producto);
QString _fechaCorta(const QDate &fecha); // "03/07/2026"

// The ring's slices, in the list's order, for a square of side `lado`: the ring runs on
// the square shrunk by `margenDona` on every side.
QList<ArcoDona> _arcosDona(const QList<FractionData> &fracciones);
inline constexpr double margenDona = 13;
inline constexpr double grosorDona = 18;
inline constexpr double huecoDona = 0.03;

} // namespace controlados
